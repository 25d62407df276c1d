// The image and XObject checks: image dictionaries, masks and soft masks, their sample data
// (read once per image, in blocks) and colour spaces.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "images/object/image.h"
#include "pdf/objects/streamdata.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

const CValidator::KeySpec kImageKeys[] = {
    {"Type", kName, 0, "XObject"},
    {"Subtype", kName | kRequired, 0, "Image"},
    {"Width", kInteger | kRequired, 0, nullptr},
    {"Height", kInteger | kRequired, 0, nullptr},
    {"ColorSpace", kName | kArray, 0, nullptr},
    {"BitsPerComponent", kInteger, 0, nullptr},
    {"Intent", kName, 0x1100, nullptr},
    {"ImageMask", kBoolean, 0, nullptr},
    {"Mask", kStream | kArrayOfInt, 0x1300, nullptr},
    {"Decode", kArrayOfReal, 0, nullptr},
    {"Interpolate", kBoolean, 0, nullptr},
    {"Alternates", kArray, 0x1300, nullptr},
    {"SMask", kStream, 0x1400, nullptr},
    {"SMaskInData", kInteger, 0x1500, nullptr},
    {"Name", kName, 0, nullptr},
    {"StructParent", kInteger, 0x1300, nullptr},
    {"ID", kString, 0x1300, nullptr},
    {"OPI", kDict, 0x1200, nullptr},
    {"Metadata", kStream, 0x1400, nullptr},
    {"OC", kDict, 0x1500, nullptr},
};

const CValidator::KeySpec kThumbnailKeys[] = {
    {"Type", kName, 0, "XObject"},
    {"Subtype", kName, 0, "Image"},
    {"Width", kInteger | kRequired, 0, nullptr},
    {"Height", kInteger | kRequired, 0, nullptr},
    {"ColorSpace", kName | kArray, 0, nullptr},
    {"BitsPerComponent", kInteger, 0, nullptr},
    {"Decode", kArrayOfReal, 0, nullptr},
    {"Intent", kName | kNotRecommended, 0x1100, nullptr},
    {"ImageMask", kBoolean | kNotRecommended, 0, nullptr},
    {"Mask", kStream | kArrayOfInt | kNotRecommended, 0x1300, nullptr},
    {"Interpolate", kBoolean | kNotRecommended, 0, nullptr},
    {"Alternates", kArray | kNotRecommended, 0x1300, nullptr},
    {"SMask", kStream | kNotRecommended, 0x1400, nullptr},
    {"SMaskInData", kInteger | kNotRecommended, 0x1500, nullptr},
    {"Name", kName | kNotRecommended, 0, nullptr},
    {"StructParent", kInteger | kNotRecommended, 0x1300, nullptr},
    {"ID", kString | kNotRecommended, 0x1300, nullptr},
    {"OPI", kDict | kNotRecommended, 0x1200, nullptr},
    {"Metadata", kStream | kNotRecommended, 0x1400, nullptr},
    {"OC", kDict | kNotRecommended, 0x1500, nullptr},
};

const CValidator::KeySpec kMaskKeys[] = {
    {"Mask", kStream | kArrayOfInt | kNotRecommended, 0x1300, nullptr},
    {"SMask", kStream | kNotRecommended, 0x1400, nullptr},
    {"SMaskInData", kInteger | kNotRecommended, 0x1500, nullptr},
    {"Name", kName | kNotRecommended, 0, nullptr},
    {"StructParent", kInteger | kNotRecommended, 0x1300, nullptr},
    {"ID", kString | kNotRecommended, 0x1300, nullptr},
    {"OPI", kDict | kNotRecommended, 0x1200, nullptr},
    {"Metadata", kStream | kNotRecommended, 0x1400, nullptr},
    {"OC", kDict | kNotRecommended, 0x1500, nullptr},
};

// Sample data are read in blocks of at most this size.
constexpr size_t kMaxSampleBlock = size_t(1) << 16;

} // namespace

bool CValidator::OnImage(const CObjectPtr& pImage) { return CheckImage(pImage, false, false, false); }

bool CValidator::CheckImage(const CObjectPtr& pImage, bool bThumbnail, bool bSoftMask, bool bStencilMask) {
    OnCheckpoint();
    if (pImage.IsNull() || !pImage->IsDictionary())
        return true;
    CObjectScope scope(this, pImage.Get());
    CImageContextDescription desc(&m_pContextDesc, pImage.Get(), bSoftMask ? 2 : bStencilMask ? 1 : bThumbnail ? 3 : 0);
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    const TPDFCompliance nCode = m_Compliance.GetCode();
    CheckKeys(bThumbnail ? MakeKeyTable(kThumbnailKeys) : MakeKeyTable(kImageKeys), pImage.Get(), 0x2);
    if (bPDFA) {
        if (!pImage["Alternates"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x20, "key", "Alternates");
        if (!pImage["OPI"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "OPI");
        if (IsTrue(pImage["Interpolate"])) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x10, "key", "Interpolate");
            p->Add("v1", "true");
            p->Add("v2", "false");
            BSE::ReportError(this, p);
        }
    }
    if (const char* szIntent = NameOf(pImage["Intent"]))
        OnRenderingIntent(szIntent);
    CObjectPtr pSMask = pImage["SMask"];
    if (!pSMask.IsNull() && !IsName(pSMask.Get(), "None")) {
        if (pSMask->IsStream())
            m_bTransparency = true;
        if (nPart == 1) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", "SMask");
            p->Add("v1", pSMask->IsName() ? pSMask->GetName() : "an image");
            p->Add("v2", "None");
            BSE::ReportError(this, p);
        }
    }
    if (IntegerOr(pImage["SMaskInData"], 0) > 0)
        m_bTransparency = true;
    const bool bMaskKey = IsTrue(pImage["ImageMask"]) || IsTrue(pImage["IM"]);
    // Sample data, once per image object.
    const int nObj = ObjectNumber(pImage.Get());
    if (!(nObj != 0 && (GetObjectFlags(nObj) & 0x8000))) {
        if (nObj != 0)
            SetObjectFlags(nObj, 0x8000);
        CImage image(pImage);
        const int64_t nExpected = image.GetDataSize();
        BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(this);
        if (pHandler != nullptr) {
            pHandler->SetLastCode(0);
            pHandler->SetReportedCodes(0);
        }
        int64_t nRead = 0;
        if (nExpected > 0) {
            BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pImage.Get()));
            if (pData && pData->IsValid()) {
                size_t nBlock = pData->GetBlockSize();
                if (nBlock == 0 || nBlock > kMaxSampleBlock)
                    nBlock = kMaxSampleBlock;
                std::vector<unsigned char> buffer(nBlock);
                while (nRead < nExpected) {
                    const size_t nWant = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(nBlock), nExpected - nRead));
                    const size_t n = pData->Read(buffer.data(), nWant);
                    if (n == 0)
                        break;
                    nRead += static_cast<int64_t>(n);
                }
            }
        }
        if (nExpected <= 0 || nRead < nExpected) {
            BSE::CError* p = NewIssue(MSG::kImagesSampleStreamsComputedLengthIs, 0x1);
            if (nExpected > 0) {
                p->Add("l1", std::to_string(nExpected).c_str());
            } else
                p->Add("l1", "unknown");
            p->Add("l2", std::to_string(nRead).c_str());
            BSE::ReportError(this, p);
            if (m_bMarkErrorObjects && nObj != 0)
                SetObjectFlags(nObj, 0x100);
        }
        if (m_bMarkErrorObjects && nObj != 0 && pHandler != nullptr) {
            const int32_t nCodes = static_cast<int32_t>(pHandler->GetReportedCodes());
            if (nCodes < 0 || (bPDFA && (nCodes & 0x8000)))
                SetObjectFlags(nObj, 0x80);
        }
        CObjectPtr pBits = pImage["BitsPerComponent"];
        if (!pBits.IsNull()) {
            const int64_t n = IntegerOr(pBits, -1);
            const bool bAccepted = n == 1 || n == 2 || n == 4 || n == 8 || (n == 16 && nCode > 0x14FF);
            if (!bAccepted) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "BitsPerComponent");
                p->Add("v1", std::to_string(n).c_str());
                p->Add("v2", n == 16 ? "1, 2, 4 or 8" : "1, 2, 4, 8 or 16");
                BSE::ReportError(this, p);
            }
        } else if (!bMaskKey && !bStencilMask)
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "BitsPerComponent");
    }
    CObjectPtr pMask = nCode > 0x12FF ? pImage["Mask"] : CObjectPtr();
    if (nCode <= 0x13FF)
        pSMask = nullptr;
    bool bIsMask = bSoftMask || bStencilMask;
    if (bMaskKey) {
        const int64_t nBits = IntegerOr(pImage["BitsPerComponent"], 1);
        if (nBits != 1 || !pImage["ColorSpace"].IsNull() || !pMask.IsNull() || (!pSMask.IsNull() && !IsName(pSMask.Get(), "None"))) {
            BSE::CError* p = NewIssue(MSG::kKeyIsInconsistentWithTheKey, 0x2, "key1", "ImageMask");
            p->Add("key2", "ColorSpace or Mask or SMask or BitsPerComponent");
            BSE::ReportError(this, p);
        }
        bIsMask = true;
    } else if (!bStencilMask) {
        CObjectPtr pCS = pImage["ColorSpace"];
        if (pCS.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "ColorSpace");
        else if (bSoftMask) {
            const char* sz = pCS->IsArray() ? NameOf(pCS[0]) : NameOf(pCS);
            if (sz == nullptr || std::string(sz) != "DeviceGray") {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "ColorSpace");
                p->Add("v1", sz != nullptr ? sz : "");
                p->Add("v2", "DeviceGray");
                BSE::ReportError(this, p);
            }
        } else
            CheckColorSpaceObject(pCS, !bThumbnail, false);
    }
    for (const char* szAbbreviation : {"BPC", "CS", "D", "H", "IM", "I", "W"})
        if (!pImage[szAbbreviation].IsNull())
            Issue(MSG::kAbbreviationNotAllowedOutsideOfInline, 0, "name", szAbbreviation);
    if (!pMask.IsNull() && pMask->IsStream()) {
        if (bIsMask)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "Mask");
        else {
            CScopedLock lock(pMask.Get());
            if (lock.IsEntered()) {
                CObjectScope maskScope(this, pMask.Get());
                CheckKeys(MakeKeyTable(kMaskKeys), pMask.Get(), 0x2);
                if (!IsTrue(pMask["ImageMask"])) {
                    BSE::CError* p = NewIssue(MSG::kKeyIsInconsistentWithTheKey, 0x2, "key1", "ImageMask");
                    p->Add("key2", "Mask of referring image");
                    BSE::ReportError(this, p);
                }
                if (!CheckImage(pMask, false, false, true))
                    return false;
            }
        }
    }
    if (!pSMask.IsNull() && pSMask->IsStream() && nPart != 1) {
        if (bIsMask)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "SMask");
        else {
            CScopedLock lock(pSMask.Get());
            if (lock.IsEntered()) {
                CObjectScope maskScope(this, pSMask.Get());
                CheckKeys(MakeKeyTable(kMaskKeys), pSMask.Get(), 0x2);
                if (!CheckImage(pSMask, false, true, false))
                    return false;
            }
        }
    }
    if (nObj != 0)
        SetObjectFlags(nObj, bSoftMask ? 0x4000 : (bIsMask ? 0x2000 : 0x1000));
    CObjectPtr pStructParent = pImage["StructParent"];
    if (m_bStructTreeUsable && !pStructParent.IsNull() && pStructParent->IsInteger())
        LookupParentTree(static_cast<int>(pStructParent->GetIntegerValue()), pImage, false);
    return true;
}

bool CValidator::OnXObject(const CObjectPtr& pXObject) {
    OnCheckpoint();
    if (pXObject.IsNull() || !pXObject->IsDictionary())
        return true;
    CObjectScope scope(this, pXObject.Get());
    const char* szSubtype = NameOf(pXObject["Subtype"]);
    int nKind = 0; // 1 form, 2 image
    if (szSubtype != nullptr && std::string(szSubtype) == "Form")
        nKind = 1;
    else if (szSubtype != nullptr && std::string(szSubtype) == "Image")
        nKind = 2;
    else if (szSubtype == nullptr || std::string(szSubtype) != "PS") {
        CObjectPtr pBBox = pXObject["BBox"];
        if (!pBBox.IsNull() && pBBox->IsArray())
            nKind = 1;
        else if (!pXObject["Width"].IsNull() && pXObject["Width"]->IsInteger())
            nKind = 2;
    }
    if (nKind == 1) {
        if (!OnForm(pXObject))
            return false;
    } else if (nKind == 2) {
        if (!OnImage(pXObject))
            return false;
    } else {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Subtype");
        p->Add("v1", szSubtype != nullptr ? szSubtype : "");
        p->Add("v2", "Form or Image");
        BSE::ReportError(this, p);
    }
    if (nKind != 0 && ObjectNumber(pXObject.Get()) != 0)
        SetObjectFlags(ObjectNumber(pXObject.Get()), 0x1000000);
    CObjectPtr pMetadata = pXObject["Metadata"];
    if (!pMetadata.IsNull() && !OnMetadata(pMetadata))
        return false;
    CObjectPtr pAF = pXObject["AF"];
    if (!pAF.IsNull())
        CheckAssociatedFiles(pAF);
    if (pXObject->IsIndirect() && !pXObject->IsLocked())
        pXObject->Unload();
    return true;
}

} // namespace PDF
