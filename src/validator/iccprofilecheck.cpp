// The output-intent and ICC profile checks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "base/hash.h"
#include "base/messagecodes.h"
#include "colour/cms.h"
#include "colour/lcms.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/string.h"
#include "validator/contentchecks.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// The profiles whose transform test is remembered per thread.
constexpr size_t kTransformableCacheSize = 1024;

// Info and DestOutputProfile are optional in the table; OnOutputIntents asks for them itself when
// the condition identifier is empty or Custom.
const CValidator::KeySpec kOutputIntentKeys[] = {
    {"Type", kName, 0, "OutputIntent"},
    {"S", kName | kRequired, 0, nullptr},
    {"OutputCondition", kString, 0, nullptr},
    {"OutputConditionIdentifier", kString | kRequired, 0, nullptr},
    {"RegistryName", kString, 0, nullptr},
    {"Info", kString, 0, nullptr},
    {"DestOutputProfile", kStream, 0, nullptr},
};

// The Little CMS system the profile check builds its test transforms with, made once per thread.
DOC::CCMS* ProfileCMS() {
    // Built on the first call in each thread and owned by the thread, so callers must not delete
    // the pointer. It can be null, which ReadTransformableProfile tests for.
    thread_local std::unique_ptr<DOC::CCMS> pCMS(DOC::CreateCms("lcms", nullptr, nullptr));
    return pCMS.get();
}

// Packs four characters with the first in the highest byte, the way ICC headers store signatures:
// mntr becomes 0x6D6E7472. The text must have at least four characters.
uint32_t Signature(const char* sz) {
    return (uint32_t(uint8_t(sz[0])) << 24) | (uint32_t(uint8_t(sz[1])) << 16) | (uint32_t(uint8_t(sz[2])) << 8) |
           uint32_t(uint8_t(sz[3]));
}

// An absent entry or one that is not a string counts as empty.
bool StringIsEmptyOrCustom(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return true;
    const CString& s = p->GetStringValue();
    // The length is compared first, so memcmp never reads past a shorter string. The match is
    // exact, so custom in lower case is not taken for Custom.
    return s.GetLength() == 0 || (s.GetLength() == 6 && std::memcmp(s.GetData(), "Custom", 6) == 0);
}

// The profile of the stream's decoded data where Little CMS reads it and can make a transform
// from it to RGB, else null. Whether a transform can be made is remembered by the digest of the
// data: making one costs far more than reading the profile, and files repeat a profile per image.
std::unique_ptr<DOC::CColorProfile> ReadTransformableProfile(CObject* pStream) {
    DOC::CCMS* pCMS = ProfileCMS();
    if (pCMS == nullptr || pStream == nullptr || !pStream->IsStream())
        return nullptr;
    std::unique_ptr<DOC::CColorProfile> pProfile;
    std::string digest;
    {
        // The inner block ends the use of the decoded data before the transform test, which needs
        // only the profile.
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
        if (!pData || !pData->IsValid())
            return nullptr;
        unsigned char md5[16];
        BSE::CHashMD5 hash;
        // If the digest cannot be computed it stays empty. The profile is then tested each time
        // and the result is not stored, so unrelated profiles never share an entry.
        if (hash.ComputeStream(pData.Get(), md5))
            digest.assign(reinterpret_cast<const char*>(md5), sizeof md5);
        pProfile.reset(pCMS->CreateProfile(pData.Get()));
    }
    if (!pProfile || !pProfile->IsValid())
        return nullptr;
    thread_local std::map<std::string, bool> transformable;
    // The end iterator stands both for no digest and for a digest not yet seen, so one test below
    // covers both.
    auto it = digest.empty() ? transformable.end() : transformable.find(digest);
    bool bReadable;
    if (it != transformable.end())
        bReadable = it->second;
    else {
        // The transform serves only as a test and is dropped at the end of this block; the caller
        // gets the profile.
        std::unique_ptr<DOC::CColorTransform> pTransform(
            pCMS->CreateTransform(pProfile.get(), pCMS->GetRGBProfile(), DOC::ePixelProfile, DOC::ePixelBGRA,
                                  DOC::eIntentRelative, false, false));
        bReadable = pTransform && pTransform->IsValid();
        if (!digest.empty()) {
            // A full cache is emptied as a whole. That loses no correctness, since a forgotten
            // profile is simply tested again.
            if (transformable.size() >= kTransformableCacheSize)
                transformable.clear();
            // Failures are stored too, so a broken profile repeated across many images costs one
            // transform attempt while its entry lasts.
            transformable.emplace(digest, bReadable);
        }
    }
    return bReadable ? std::move(pProfile) : nullptr;
}

} // namespace

// Gives 0 for gray, 1 for RGB, 2 for CMYK and 3 for Lab, or -1 where the profile cannot be used.
// Lab is usable for images but not as an output intent.
int ReadableProfileFamily(CObject* pStream, bool bOutputIntent) {
    std::unique_ptr<DOC::CColorProfile> pProfile = ReadTransformableProfile(pStream);
    if (!pProfile)
        return -1;
    switch (pProfile->GetColorSpace()) {
    case DOC::eProfileGray: return 0;
    case DOC::eProfileRGB: return 1;
    case DOC::eProfileCMYK: return 2;
    case DOC::eProfileLab: return bOutputIntent ? -1 : 3;
    default: return -1;
    }
}

// Keeps two separate records: pFirstProfile compares the profiles of all intents in the array for
// PDF/A, while m_pOutputIntentProfile holds the one chosen from a GTS_PDFA1 intent for use by
// later checks.
bool CValidator::OnOutputIntents(const CObjectPtr& pIntents) {
    OnCheckpoint();
    if (pIntents.IsNull() || !pIntents->IsArray())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "output intents");
    const bool bPDFA = m_Compliance.IsPDFA();
    CObjectPtr pFirstProfile;
    for (int i = 0, n = pIntents->GetSize(); i < n; ++i) {
        CObjectPtr pIntent = pIntents[i];
        if (pIntent.IsNull() || !pIntent->IsDictionary())
            continue;
        CObjectScope scope(this, pIntent.Get());
        CheckKeys(MakeKeyTable(kOutputIntentKeys), pIntent.Get(), 0x2);
        CObjectPtr pProfile = pIntent["DestOutputProfile"];
        // An empty or Custom identifier names no known printing condition, so the intent has to
        // describe itself through Info and an embedded profile.
        if (StringIsEmptyOrCustom(pIntent["OutputConditionIdentifier"])) {
            CObjectPtr pInfo = pIntent["Info"];
            if (pInfo.IsNull() || !pInfo->IsString() || pInfo->GetStringValue().GetLength() == 0)
                Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Info");
            if (pProfile.IsNull() || !pProfile->IsStream())
                Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "DestOutputProfile");
        }
        // Stays 0 when there is no profile or it cannot be read, which the range test for
        // GTS_PDFA1 below turns into an issue.
        int nModel = 0;
        if (!pProfile.IsNull()) {
            if (bPDFA) {
                // Indirect profiles are the same if their object numbers match; direct ones have
                // number 0 and are compared by pointer. Intents that both refer to object 12
                // agree, while 12 and 15 give an issue.
                if (pFirstProfile.IsNull())
                    pFirstProfile = pProfile;
                else if (ObjectNumber(pFirstProfile.Get()) != ObjectNumber(pProfile.Get()) ||
                         (ObjectNumber(pProfile.Get()) == 0 && pFirstProfile.Get() != pProfile.Get()))
                    Issue(MSG::kFileMustNotContainDifferentOutput, 0x8);
            }
            // False comes only from a failed metadata check; the rest of this intent is then
            // skipped and the loop goes on with the next.
            if (!CheckIccProfile(pProfile, nModel, true))
                continue;
        }
        const char* szS = NameOf(pIntent["S"]);
        if (szS == nullptr)
            continue;
        if (std::strcmp(szS, "GTS_PDFA1") == 0) {
            if (m_pOutputIntentProfile.IsNull()) {
                // The model has to be 1, 2 or 3 because one less than it is the index of the
                // standard colour space. A profile that fails here sets nothing, so a later
                // GTS_PDFA1 intent can still supply it.
                if (nModel >= 1 && nModel <= 3 && !pProfile.IsNull()) {
                    m_pOutputIntentColorSpace = m_pDocument->GetStandardColorSpace(nModel - 1);
                    m_pOutputIntentProfile = pProfile;
                } else
                    Issue(MSG::kEmbeddedICCProfileCouldntBeRead, 0x2);
            } else if (!(pProfile.Get() == m_pOutputIntentProfile.Get() ||
                         (ObjectNumber(pProfile.Get()) != 0 &&
                          ObjectNumber(pProfile.Get()) == ObjectNumber(m_pOutputIntentProfile.Get()))))
                Issue(MSG::kDocumentHasMultiplePDFAOutput, 0x8);
        } else if (std::strcmp(szS, "GTS_PDFX") == 0) {
            if (m_Compliance.GetPart() >= 2 && !pIntent["DestOutputProfileRef"].IsNull())
                Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "DestOutputProfileRef");
        }
    }
    return true;
}

// Reports each fault as it is found and also gathers them in nFlags: 0x8 for an unusable profile,
// 0x10 for its version or class, 0x20 for a wrong N and 0x40 for Alternate. These faults do not
// make the result false; only the metadata check does.
bool CValidator::CheckIccProfile(const CObjectPtr& pStream, int& nModel, bool bOutputIntent) {
    // Cleared first, so the caller reads 0 on each early return.
    nModel = 0;
    if (pStream.IsNull() || !pStream->IsStream())
        return true;
    CObjectScope scope(this, pStream.Get());
    CObjectPtr pMetadata = pStream["Metadata"];
    if (!pMetadata.IsNull() && !OnMetadata(pMetadata))
        return false;
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    const int64_t nN = IntegerOr(pStream["N"], 0);
    uint32_t nFlags = 0;
    // Stays at -1 while the number of components is unknown, which switches off the comparisons
    // with N and Alternate below.
    int nComponents = -1;
    std::unique_ptr<DOC::CColorProfile> pProfile = ReadTransformableProfile(pStream.Get());
    const bool bReadable = pProfile != nullptr;
    if (!bReadable) {
        Issue(MSG::kEmbeddedICCProfileCouldntBeRead, 0x2);
        nFlags |= 0x8;
    } else {
        auto* pLcms = dynamic_cast<DOC::ClcmsProfile*>(pProfile.get());
        if (bPDFA && pLcms != nullptr) {
            const uint32_t nVersion = pLcms->GetVersion();
            // The version holds its major number in the top byte, so the limits admit up to 2.x
            // for part 1 and up to 4.x from part 2 on. Version 4.2 is 0x4200000: too high for part
            // 1, accepted for part 2.
            if ((nPart == 1 && nVersion > 0x2FFFFFF) || (nPart >= 2 && nVersion > 0x4FFFFFF)) {
                Issue(MSG::kEmbeddedICCProfilesVersionIsNot, 0x2);
                nFlags |= 0x10;
            }
        }
        nModel = pProfile->GetColorSpace();
        switch (nModel) {
        case DOC::eProfileGray: nComponents = 1; break;
        case DOC::eProfileRGB: nComponents = 3; break;
        case DOC::eProfileCMYK: nComponents = 4; break;
        case DOC::eProfileLab:
            nComponents = 3;
            // Lab is a valid source for images but not for an output intent. The component count
            // is set all the same, so N is still compared.
            if (bOutputIntent) {
                Issue(MSG::kEmbeddedICCProfileCouldntBeRead, 0x2);
                nFlags |= 0x8;
            }
            break;
        default:
            Issue(MSG::kEmbeddedICCProfileCouldntBeRead, 0x2);
            nFlags |= 0x8;
            break;
        }
        // A missing N was read as 0 and is reported here too. An RGB profile with an N of 4 gives
        // v1 as 4 and v2 as 3.
        if (nComponents > 0 && nN != nComponents) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "N");
            p->Add("v1", std::to_string(nN).c_str());
            p->Add("v2", std::to_string(nComponents).c_str());
            BSE::ReportError(this, p);
            nFlags |= 0x20;
        }
        if (pLcms != nullptr) {
            const uint32_t nClass = pLcms->GetDeviceClass();
            const bool bDisplayOrOutput = nClass == Signature("mntr") || nClass == Signature("prtr");
            const bool bInputOrSpace = nClass == Signature("scnr") || nClass == Signature("spac");
            // Display and output profiles are accepted anywhere. Input and colour-space profiles
            // are refused only as the output intent of part 2 or later; other classes are refused
            // throughout.
            if (!(bDisplayOrOutput || (bInputOrSpace && !(bOutputIntent && nPart >= 2)))) {
                // Undoes the packing of Signature, so the message can show the class as its four
                // characters.
                char sz[5] = {char(nClass >> 24), char(nClass >> 16), char(nClass >> 8), char(nClass), 0};
                Issue(MSG::kEmbeddedICCProfilesDeviceClassIs, 0x2, "cls", sz);
                nFlags |= 0x10;
            }
        }
        CObjectPtr pAlternate = pStream["Alternate"];
        // An Alternate that leads back to a profile whose check is under way (an Indexed space
        // whose base is this profile's space, say) is checked once, where the chain began:
        // checking it again would recurse without end.
        const bool bLoops = !pAlternate.IsNull() && std::find(m_profilesInCheck.begin(), m_profilesInCheck.end(),
                                                              pStream.Get()) != m_profilesInCheck.end();
        if (bLoops) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "Alternate");
            p->Add("val", ReferenceText(pAlternate.Get()).GetData());
            BSE::ReportError(this, p);
            nFlags |= 0x40;
        } else if (!pAlternate.IsNull()) {
            // The stream is on the list while its Alternate is created and checked, because that
            // check can lead back into this method. The pop must match the push, or a later check
            // of the same profile would be taken for a loop.
            m_profilesInCheck.push_back(pStream.Get());
            CColorSpace* pSpace = CreateColorSpace(m_pDocument, pAlternate.Get());
            if (pSpace != nullptr)
                CheckColorSpace(pSpace, false, false);
            m_profilesInCheck.pop_back();
            // The space must exist and, where the profile's count is known, have as many
            // components: a DeviceCMYK alternate on an RGB profile has 4 instead of 3.
            if (pSpace == nullptr || (nComponents > 0 && pSpace->GetComponentCount() != nComponents)) {
                char szType[64];
                std::snprintf(szType, sizeof szType, "color space with %d components", nComponents > 0 ? nComponents : 0);
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Alternate");
                p->Add("type", szType);
                BSE::ReportError(this, p);
                nFlags |= 0x40;
            }
        }
    }
    // Results are kept by object number, so a direct stream with number 0 has nowhere to store
    // them. The low three bits carry the component count, or N where the count is unknown: an RGB
    // profile with a wrong N is stored as 0x23.
    if (nFlags != 0 && ObjectNumber(pStream.Get()) != 0)
        SetObjectFlags(ObjectNumber(pStream.Get()),
                       nFlags | static_cast<uint32_t>(nComponents > 0 ? nComponents & 7 : nN & 7));
    return true;
}

} // namespace PDF
