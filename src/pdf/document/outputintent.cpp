// Output intents and developer extensions of the catalog.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text.h"

#include "colour/lcms.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"

namespace PDF {

namespace {

constexpr int kNoOutputIntent = 11;

// The ICC colour model as the output-intent model: gray 0, RGB 2, CMYK 4; none usable 11.
int ModelOfColorSpace(int nColorSpace) {
    switch (nColorSpace) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 4;
    default: return kNoOutputIntent;
    }
}

std::vector<unsigned short> Utf16Of(const char* szText) {
    if (szText == nullptr)
        szText = "";
    // The first call only measures and the second fills the buffer. The extra unit holds the
    // terminating zero, so null or empty text gives one zero unit.
    const size_t n = BSE::Utf8ToUtf16(szText, BSE::kZeroTerminated, nullptr, 0);
    std::vector<unsigned short> text(n + 1, 0);
    BSE::Utf8ToUtf16(szText, BSE::kZeroTerminated, text.data(), n);
    text.back() = 0;
    return text;
}

} // namespace

// Embeds an ICC profile and adds an output intent that refers to it. The result is the profile's
// stream object, not the intent, and null on failure. The profile is checked before the first
// object is created, so one that is unreadable or neither RGB nor CMYK adds nothing to the file.
CObjectPtr CDocument::CreateOutputIntent(BSE::IBasicStream<unsigned char>* pProfile) {
    if (BSE::IsNull(pProfile) || !pProfile->IsValid() || m_pFile == nullptr || m_catalog.IsNull())
        return CObjectPtr();
    DOC::ClcmsProfile profile(pProfile);
    if (!profile.IsValid())
        return CObjectPtr();
    const int nModel = profile.GetColorSpace();
    if (nModel != 2 && nModel != 3)
        return CObjectPtr();
    const char* szDescription = profile.GetDescription();
    const uint32_t nVersion = profile.GetVersion();

    CObjectPtr pStream = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    // The profile reader has already used this stream, so it is reset before its bytes are
    // encoded.
    pProfile->Reset();
    pStream->Encode(pProfile, "FlateDecode", nullptr);
    // N is the number of colour components: 3 for RGB, 4 for CMYK.
    pStream->AddEntry("N", CObjectPtr(new CIntegerObject(nModel == 2 ? 3 : 4)));

    CTextString description(Utf16Of(szDescription).data());
    CObjectPtr pText(new CStringObject(description));
    CObjectPtr pIntent = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pIntent.IsNull())
        return CObjectPtr();
    pIntent->AddEntry("Type", CObjectPtr(new CNameObject("OutputIntent")));
    // GetOutputIntentProfile searches for this same subtype, so the two names must stay equal.
    pIntent->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFA1")));
    pIntent->AddEntry("OutputCondition", pText);
    pIntent->AddEntry("OutputConditionIdentifier", pText);
    pIntent->AddEntry("Info", pText);
    pIntent->AddEntry("DestOutputProfile", pStream);
    pIntent->Flush(true);
    if (!AddOutputIntent(pIntent, nVersion, nModel))
        return CObjectPtr();
    return pStream;
}

// A missing path or a file that cannot be opened gives null, just like a rejected profile.
CObjectPtr CDocument::CreateOutputIntentFromFile(const char* szPath) {
    if (szPath == nullptr || *szPath == 0)
        return CObjectPtr();
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szPath, 1, m_pFile));
    if (!pFile->IsValid())
        return CObjectPtr();
    return CreateOutputIntent(pFile.Get());
}

bool CDocument::AddOutputIntent(const CObjectPtr& pIntent, uint32_t nICCVersion, int nColorModel) {
    const CCompliance* pCompliance = GetCompliance();
    if (pCompliance->IsPDFA()) {
        // The ICC version has its major number in the top byte, so the limits admit 2.x for part 1
        // and 4.x for the other parts: 0x04200000 is refused for part 1 and accepted for part 2.
        const uint32_t nLimit = pCompliance->GetPart() == 1 ? 0x02FFFFFFu : 0x04FFFFFFu;
        if (nICCVersion > nLimit)
            return false;
    }
    // The argument uses the profile reader's numbering, the member the output-intent numbering:
    // CMYK comes in as 3 and is stored as 4.
    int nModel;
    if (nColorModel == 2)
        nModel = 2;
    else if (nColorModel == 3)
        nModel = 4;
    else
        return false;
    // The last check before anything changes: a refused intent leaves the catalog and the stored
    // model as they were.
    if (pIntent.IsNull() || m_catalog.IsNull())
        return false;
    m_outputIntentModel = nModel;
    m_bOutputIntentKnown = true;
    CObjectPtr pIntents = m_catalog["OutputIntents"];
    // An entry that is not an array is replaced, not extended.
    if (pIntents.IsNull() || !pIntents->IsArray()) {
        pIntents = new CArrayObject();
        m_catalog->AddEntry("OutputIntents", pIntents);
    }
    pIntents->Add(pIntent);
    m_bChanged = true;
    return true;
}

void CDocument::GetOutputIntentProfile() {
    // Set first, so that each early return below means "looked up, none usable" and not "not
    // looked up yet".
    m_outputIntentModel = kNoOutputIntent;
    m_bOutputIntentKnown = true;
    CObjectPtr pIntents = GetEntry(m_catalog, "OutputIntents");
    if (pIntents.IsNull() || !pIntents->IsArray())
        return;
    const int n = pIntents->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pIntent = pIntents[i];
        // The first intent of this subtype decides: if its profile is missing or unreadable the
        // search ends, and later intents are not tried.
        if (!IsName(GetEntry(pIntent, "S"), "GTS_PDFA1"))
            continue;
        CObjectPtr pProfile = GetEntry(pIntent, "DestOutputProfile");
        if (pProfile.IsNull())
            return;
        BSE::CObjectPtr<IByteStream> pData(pProfile->OnGetDecodedStream());
        if (pData.IsNull() || !pData->IsValid())
            return;
        DOC::ClcmsProfile profile(pData.Get());
        if (profile.IsValid())
            m_outputIntentModel = ModelOfColorSpace(profile.GetColorSpace());
        return;
    }
}

// Records an extension under its prefix and only ever raises what is there: a base version or
// level that is already high enough stays.
void CDocument::AddExtension(const char* szPrefix, const CVersion& version, int nLevel) {
    if (szPrefix == nullptr || *szPrefix == 0 || m_catalog.IsNull())
        return;
    RequireVersion(version.m_nMajor, version.m_nMinor);
    CObjectPtr pExtensions = m_catalog["Extensions"];
    if (pExtensions.IsNull() || !pExtensions->IsDictionary()) {
        pExtensions = new CDictionaryObject();
        m_catalog->AddEntry("Extensions", pExtensions);
    }
    CObjectPtr pEntry = pExtensions[szPrefix];
    if (pEntry.IsNull() || !pEntry->IsDictionary()) {
        pEntry = new CDictionaryObject();
        pExtensions->AddEntry(szPrefix, pEntry);
    }
    bool bWritten = false;
    unsigned nMajor = 0, nMinor = 0;
    CObjectPtr pBase = pEntry["BaseVersion"];
    const char* szBase = !pBase.IsNull() && pBase->IsName() ? pBase->GetName() : nullptr;
    // Both numbers must parse: "1.7" gives 1 and 7, while "1" counts as no version and is
    // replaced.
    const bool bParsed = szBase != nullptr && std::sscanf(szBase, "%u.%u", &nMajor, &nMinor) == 2;
    // Compared as numbers, not text: an existing 1.7 is kept when 1.3 or 1.7 is asked for and
    // replaced for 2.0, and 1.10 ranks above 1.9.
    const bool bKeep = bParsed && (nMajor > static_cast<unsigned>(version.m_nMajor) ||
                                   (nMajor == static_cast<unsigned>(version.m_nMajor) &&
                                    nMinor >= static_cast<unsigned>(version.m_nMinor)));
    if (!bKeep) {
        char szVersion[32];
        std::snprintf(szVersion, sizeof szVersion, "%d.%d", version.m_nMajor, version.m_nMinor);
        pEntry->AddEntry("BaseVersion", CObjectPtr(new CNameObject(szVersion)));
        bWritten = true;
    }
    CObjectPtr pLevel = pEntry["ExtensionLevel"];
    // A missing level counts as -1, so that level 0 is still written.
    const int64_t nOld = !pLevel.IsNull() && pLevel->IsInteger() ? pLevel->GetIntegerValue() : -1;
    if (nOld < nLevel) {
        pEntry->AddEntry("ExtensionLevel", CObjectPtr(new CIntegerObject(nLevel)));
        bWritten = true;
    }
    // Repeating a call with the same values ends here and does not mark the document changed.
    if (!bWritten)
        return;
    m_bChanged = true;
    // A direct dictionary is written as part of the object that contains it, so the nearest
    // container is marked instead: Extensions if it is indirect, otherwise the catalog.
    if (!pEntry->IsIndirect()) {
        if (pExtensions->IsIndirect())
            pExtensions->SetDirty(true);
        else
            m_catalog->SetDirty(true);
    }
}

} // namespace PDF
