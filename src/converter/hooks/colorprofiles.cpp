// The output intent of the copy, the ICC profile streams of the device families and the
// substitutes of device colour spaces that no output intent covers.
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/lcms.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

// Settles which output intent the copy gets, and makes the ICC profile streams and substitute
// spaces for device colour. One family index, 0 gray, 1 RGB, 2 CMYK, runs through these tables and
// through m_profilePaths, m_profileStreams and m_substitutes. The two profile setters only check a
// file and keep its path, so they have to run before PrepareOutputIntent, which prefers the
// input's own intent to the configured file. A non-null m_outputIntentColorSpace means that an
// intent is settled and stops a further one. Profile streams are kept per family, so that an
// intent and an ICCBased space can share one.
const char* const kProfileFamilyTexts[3] = {"gray", "RGB", "CMYK"};
const char* const kDeviceNames[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};

// The highest ICC version that the target accepts (0: no limit).
uint32_t ProfileVersionLimit(const CCompliance& compliance) {
    if (!compliance.IsPDFA())
        return 0;
    // The low 24 bits are all set, so every minor version of the major one passes: 0x02400000 is
    // accepted for part 1, while 0x04200000 exceeds 0x02FFFFFF and is accepted only for the other
    // parts.
    return compliance.GetPart() == 1 ? 0x02FFFFFFu : 0x04FFFFFFu;
}

// The device family of a profile's colour space: 0 gray, 1 RGB, 2 CMYK, -1 other.
int ProfileFamily(const DOC::ClcmsProfile& profile) {
    switch (profile.GetColorSpace()) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// Keeps event texts free of directories: "/a/b.icc" gives "b.icc", and a path without a slash
// comes back whole.
std::string FileNameOfPath(const std::string& path) {
    const size_t n = path.find_last_of('/');
    return n == std::string::npos ? path : path.substr(n + 1);
}

// The family of a usable profile file, or -1 (reported).
int ReadProfileSetting(BSE::IErrorContext* pContext, const CCompliance& compliance, const char* szPath) {
    // A null or empty path gives -1 without a report; the failures below each report one.
    if (szPath == nullptr || *szPath == 0)
        return -1;
    // The profile below is built over this stream and declared after it, so it is destroyed first
    // and the stream outlives it.
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, pContext));
    if (!pFile->IsValid()) {
        BSE::ReportError(pContext, new CError(MSG::kFileCouldntBeOpened));
        return -1;
    }
    DOC::ClcmsProfile profile(pFile.Get());
    if (!profile.IsValid()) {
        BSE::ReportError(pContext, new CError(MSG::kEmbeddedICCProfileCouldntBeRead));
        return -1;
    }
    const uint32_t nLimit = ProfileVersionLimit(compliance);
    if (nLimit != 0 && profile.GetVersion() > nLimit) {
        BSE::ReportError(pContext, new CError(MSG::kEmbeddedICCProfilesVersionIsNot));
        return -1;
    }
    // A readable profile of another colour space has no slot in the family tables, so it is
    // refused with the same message as an unreadable one.
    const int nFamily = ProfileFamily(profile);
    if (nFamily < 0)
        BSE::ReportError(pContext, new CError(MSG::kEmbeddedICCProfileCouldntBeRead));
    return nFamily;
}

} // namespace

// Only the path is stored, under the family read from the profile itself, and the file is opened
// again when its data is needed. A second profile of the same family replaces the first; a refused
// one leaves the earlier path in place.
bool CConverter::SetColorSpaceProfile(const char* szPath) {
    const int nFamily = ReadProfileSetting(m_pErrorContext, m_compliance, szPath);
    if (nFamily < 0)
        return false;
    m_profilePaths[static_cast<size_t>(nFamily)] = szPath;
    return true;
}

bool CConverter::SetOutputIntentProfile(const char* szPath) {
    if (!SetColorSpaceProfile(szPath))
        return false;
    // SetColorSpaceProfile doesn't return the family, so the slot is found again by comparing the
    // path's text. The file therefore serves both as output intent and as the profile of its
    // family.
    for (int i = 0; i < 3; ++i)
        if (m_profilePaths[static_cast<size_t>(i)] == szPath)
            m_outputIntentProfileKind = i;
    return true;
}

bool CConverter::SetOutputIntent() {
    // Registration stands before the early returns, so it happens on the first call even if the
    // input has no usable intent, and the flag keeps later calls from repeating it.
    if (!m_intentFilesRegistered) {
        RegisterFiles();
        m_intentFilesRegistered = true;
    }
    if (m_outputIntentColorSpace != nullptr)
        return false;
    CObjectPtr pIntents = GetEntry(GetInput()->GetCatalog().Get(), "OutputIntents");
    if (pIntents.IsNull() || !pIntents->IsArray())
        return false;
    const uint32_t nLimit = ProfileVersionLimit(m_compliance);
    const int n = pIntents->GetSize();
    // The first intent that passes all checks is copied and ends the loop; those with another S,
    // no profile data or an unusable profile are skipped.
    for (int i = 0; i < n; ++i) {
        CObjectPtr pIntent = (*pIntents)[i];
        if (!IsName(GetEntry(pIntent.Get(), "S").Get(), "GTS_PDFA1"))
            continue;
        CObjectPtr pProfileStream = GetEntry(pIntent.Get(), "DestOutputProfile");
        // The decoded data is a new stream (count 0) that this pointer holds.
        BSE::CObjectPtr<IByteStream> pData(pProfileStream.IsNull() ? nullptr : pProfileStream->GetStream());
        if (!pData)
            continue;
        DOC::ClcmsProfile profile(pData.Get());
        // (Only a profile the analysis reads: one whose data Little CMS reads but cannot make a
        // transform from, or of another colour space, is no output intent.)
        if (!profile.IsValid() || (nLimit != 0 && profile.GetVersion() > nLimit) ||
            ReadableProfileFamily(pProfileStream.Get(), true) < 0)
            continue;
        const int nFamily = ProfileFamily(profile);
        // Must precede the Traverse below: while the intent's entries are converted,
        // ConvertDocumentEntry looks at these two members and, from part 2 on, points
        // DestOutputProfile to the family's stream in m_profileStreams if there is one.
        if (nFamily >= 0) {
            m_outputIntentColorSpace = GetOutput()->GetStandardColorSpace(nFamily);
            m_outputIntentKind = nFamily;
        }
        CObjectPtr pCopy;
        {
            // The tag is a member, so it is put back on the normal path and on an exception alike;
            // otherwise whatever is traversed next would still run under OutputIntentKeys.
            const void* pSaved = m_keyTag;
            m_keyTag = OutputIntentKeys;
            try {
                pCopy = Traverse(pIntent.Get());
            } catch (...) {
                m_keyTag = pSaved;
                throw;
            }
            m_keyTag = pSaved;
        }
        if (pCopy.IsNull())
            return false;
        CObjectPtr pCatalog = GetOutput()->GetCatalog();
        CObjectPtr pOutIntents = GetEntry(pCatalog.Get(), "OutputIntents");
        // An OutputIntents array already in the output catalog is extended, not replaced.
        if (pOutIntents.IsNull() || !pOutIntents->IsArray()) {
            pOutIntents = new CArrayObject();
            pCatalog->AddEntry("OutputIntents", pOutIntents);
        }
        pOutIntents->Add(pCopy);
        return true;
    }
    return false;
}

void CConverter::PrepareOutputIntent() {
    SetOutputIntent();
    if (m_outputIntentColorSpace != nullptr) {
        const char* szFamily = m_outputIntentKind >= 0 && m_outputIntentKind <= 2
                                   ? kProfileFamilyTexts[m_outputIntentKind]
                                   : "other";
        ReportEvent(4, 0x03000000, MSG::kCopyOutputIntentFromInputDocument, "cs", szFamily);
        return;
    }
    // The kind is out of range as long as no output intent profile was set. The copy then has no
    // intent at this point, though GetSubstituteColorSpace may still create a CMYK one.
    const int nKind = m_outputIntentProfileKind;
    if (nKind < 0 || nKind > 2 || m_profilePaths[static_cast<size_t>(nKind)].empty())
        return;
    const std::string& path = m_profilePaths[static_cast<size_t>(nKind)];
    CObjectPtr pStream = GetOutput()->CreateOutputIntentFromFile(path.c_str());
    if (pStream.IsNull())
        return;
    pStream->AddEntry("Alternate", CObjectPtr(new CNameObject(kDeviceNames[nKind])));
    m_outputIntentKind = nKind;
    // Kept here so that GetDeviceProfile returns this very stream instead of embedding the same
    // profile a second time.
    m_profileStreams[static_cast<size_t>(nKind)] = pStream;
    m_outputIntentColorSpace = GetOutput()->GetStandardColorSpace(nKind);
    ReportEvent(4, 0x03000001, MSG::kSetOutputIntentProfile, "cs", kProfileFamilyTexts[nKind], "file",
                FileNameOfPath(path).c_str());
}

// Tries, in this order, the stream already made, the configured file, the library's profile and
// the built-in one. Returns null for an index outside 0 to 2 or when no stream can be made.
CObjectPtr CConverter::GetDeviceProfile(int nFamily) {
    if (nFamily < 0 || nFamily > 2)
        return CObjectPtr();
    const auto nIndex = static_cast<size_t>(nFamily);
    if (!m_profileStreams[nIndex].IsNull())
        return m_profileStreams[nIndex];
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData;
    std::string path = m_profilePaths[nIndex];
    if (!path.empty()) {
        // A file that passed the setter's check may no longer open; pData then stays null and the
        // next source is tried.
        BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        if (pFile->IsValid())
            pData = pFile.Get();
    }
    // Gray has no library path here, so without a configured file it goes straight to the built-in
    // profile.
    if (!pData && m_useLibraryProfiles && nFamily != 0) {
        if (auto* pCMS = dynamic_cast<DOC::Clcms*>(GetOutput()->GetCMS(false))) {
            path = nFamily == 1 ? pCMS->GetRGBProfilePath() : pCMS->GetCMYKProfilePath();
            if (!path.empty()) {
                BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
                if (pFile->IsValid())
                    pData = pFile.Get();
            }
        }
    }
    if (pData) {
        ReportEvent(4, 0x3000003, MSG::kUseColorProfileFrom, "cs", kProfileFamilyTexts[nFamily], "file",
                    FileNameOfPath(path).c_str());
    } else {
        DOC::ClcmsProfile* pBuiltIn = nFamily == 0   ? DOC::Clcms::CreateBuiltInGrayProfile()
                                      : nFamily == 1 ? DOC::Clcms::CreateBuiltInRGBProfile()
                                                     : DOC::Clcms::CreateBuiltInCMYKProfile();
        if (pBuiltIn == nullptr)
            return CObjectPtr();
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(0, 8192));
        const bool bWritten = pBuiltIn->Write(pMemory.Get());
        // The built-in profile is a raw pointer owned here; deleting it before the result is
        // checked frees it on the failing path too.
        delete pBuiltIn;
        if (!bWritten || pMemory->GetLength() == 0)
            return CObjectPtr();
        pData = pMemory.Get();
        ReportEvent(4, 0x3000004, MSG::kGenerateGenericColorProfile, "cs", kProfileFamilyTexts[nFamily]);
    }
    CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    // Writing leaves the memory stream at its end, so it is rewound first; otherwise the encoder
    // would find nothing to read.
    pData->Reset();
    pStream->Encode(pData.Get(), "FlateDecode", nullptr);
    static const int kComponents[3] = {1, 3, 4};
    pStream->AddEntry("N", CObjectPtr(new CIntegerObject(kComponents[nFamily])));
    pStream->AddEntry("Alternate", CObjectPtr(new CNameObject(kDeviceNames[nFamily])));
    // Stored only once complete: after an earlier failure the slot is still null and the next call
    // tries again.
    m_profileStreams[nIndex] = pStream;
    return pStream;
}

// Returns true only if this call made the intent: gray, an index out of range or an intent already
// settled gives false.
bool CConverter::CreateGenericOutputIntent(int nFamily) {
    if (m_outputIntentColorSpace != nullptr || (nFamily != 1 && nFamily != 2))
        return false;
    const char* szFamily = kProfileFamilyTexts[nFamily];
    CObjectPtr pStream;
    std::string path;
    if (m_useLibraryProfiles) {
        if (auto* pCMS = dynamic_cast<DOC::Clcms*>(GetOutput()->GetCMS(false)))
            path = nFamily == 1 ? pCMS->GetRGBProfilePath() : pCMS->GetCMYKProfilePath();
        if (!path.empty())
            pStream = GetOutput()->CreateOutputIntentFromFile(path.c_str());
        if (!pStream.IsNull())
            ReportEvent(4, 0x3000001, MSG::kSetOutputIntentProfile, "cs", szFamily, "file", FileNameOfPath(path).c_str());
    }
    // Reached with a null stream when library profiles are off, have no path for the family, or
    // their file gave no intent.
    if (pStream.IsNull()) {
        // The built-in profile with its description, which names the output condition.
        DOC::ClcmsProfile* pBuiltIn =
            nFamily == 1 ? DOC::Clcms::CreateBuiltInRGBProfile() : DOC::Clcms::CreateBuiltInCMYKProfile();
        if (pBuiltIn != nullptr) {
            BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(0, 8192));
            const bool bWritten = pBuiltIn->Write(pMemory.Get());
            delete pBuiltIn;
            if (bWritten && pMemory->GetLength() > 0) {
                pMemory->Reset();
                pStream = GetOutput()->CreateOutputIntent(pMemory.Get());
            }
        }
        if (!pStream.IsNull())
            ReportEvent(4, 0x3000002, MSG::kGenerateGenericOutputIntent, "cs", szFamily);
    }
    if (pStream.IsNull())
        return false;
    // From here on GetDeviceProfile finds the intent's stream for this family, and further calls
    // of this method return false.
    m_outputIntentKind = nFamily;
    m_profileStreams[static_cast<size_t>(nFamily)] = pStream;
    m_outputIntentColorSpace = GetOutput()->GetStandardColorSpace(nFamily);
    return true;
}

// The result is not returned but left in m_substitutes; true means that the slot is filled. Later
// calls reuse it, so the substitute is built and its event reported once per family.
bool CConverter::GetSubstituteColorSpace(int nFamily) {
    if (nFamily < 0 || nFamily > 2)
        return false;
    const auto nIndex = static_cast<size_t>(nFamily);
    if (!m_substitutes[nIndex].IsNull())
        return true;
    CObjectPtr pSubstitute;
    // DeviceRGB without a profile becomes a calibrated RGB space. DeviceGray becomes the gray
    // profile (the built-in one has the sRGB tone curve), not a calibrated gray of gamma 2.2:
    // viewers draw DeviceGray with the sRGB curve, and poppler draws calibrated grays tinted.
    if (m_profilePaths[nIndex].empty() && nFamily == 1) {
        CObjectPtr pArray = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (pArray.IsNull())
            return false;
        auto numbers = [](std::initializer_list<double> values) {
            CObjectPtr p(new CArrayObject());
            for (double v : values)
                p->Add(CObjectPtr(new CRealObject(v)));
            return p;
        };
        CObjectPtr pParameters(new CDictionaryObject());
        pParameters->AddEntry("WhitePoint", numbers({0.9505, 1.0, 1.089}));
        CObjectPtr pValue(new CArrayObject());
        pParameters->AddEntry("Gamma", numbers({2.2, 2.2, 2.2}));
        // The values stand in triples, the XYZ of red, green and blue. Their sums give the white
        // point above: X 0.4124 + 0.3576 + 0.1805 = 0.9505, Y 0.2126 + 0.7152 + 0.0722 = 1.0, Z
        // 0.0193 + 0.1192 + 0.9505 = 1.089. Change one set only together with the other, or full
        // RGB no longer maps to white.
        pParameters->AddEntry("Matrix",
                              numbers({0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505}));
        pValue->Add(CObjectPtr(new CNameObject("CalRGB")));
        pValue->Add(pParameters);
        pArray->SetValueObject(pValue);
        ReportEvent(4, 0x3000005, MSG::kCreateCalibratedColorSpaceSubstituteFor, "cs", kDeviceNames[nFamily]);
        pSubstitute = pArray;
    } else {
        // DeviceCMYK without any profile: the output gets a CMYK output intent.
        if (nFamily == 2 && m_profilePaths[nIndex].empty() && m_outputIntentColorSpace == nullptr)
            CreateGenericOutputIntent(2);
        // Tested after the attempt above, which may just have set the kind to 2. With a CMYK
        // intent the plain device name is enough; if the attempt failed, the intent is of another
        // family (kind 1, say) or a CMYK file is configured, an ICCBased array around the profile
        // is built instead.
        if (nFamily == 2 && m_outputIntentKind == 2 && m_profilePaths[nIndex].empty()) {
            pSubstitute = new CNameObject("DeviceCMYK");
        } else {
            CObjectPtr pProfile = GetDeviceProfile(nFamily);
            if (pProfile.IsNull())
                return false;
            CObjectPtr pArray = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (pArray.IsNull())
                return false;
            CObjectPtr pValue(new CArrayObject());
            pValue->Add(CObjectPtr(new CNameObject("ICCBased")));
            pValue->Add(pProfile);
            pArray->SetValueObject(pValue);
            pSubstitute = pArray;
        }
    }
    m_substitutes[nIndex] = pSubstitute;
    return true;
}

} // namespace PDF
