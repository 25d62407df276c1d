// Images, stencil masks, soft-mask images, form XObjects and thumbnails: the entries PDF/A
// prohibits removed, masks validated, the device spaces masks and thumbnails need, images
// whose dropped interpolation would show resampled with interpolation (or reported), and, for
// PDF/A-1, every soft mask turned into a stencil mask by thresholding or dithering.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/upsample.h"
#include "converter/reporting.h"
#include "images/filters/bitonal.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/content/contentparser.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "converter/content/contentconverter.h"
#include "streams/invert.h"
#include "streams/memorystream.h"
#include "base/limits.h"

namespace PDF {

namespace {

constexpr uint32_t kFlagUsedAsSoftMask = 0x4000;

bool IsTrueValue(CObject* p) {
    CObjectPtr v = DirectValue(p);
    return !v.IsNull() && v->GetType() == eBoolean && v->GetBooleanValue();
}

bool IsNameIn(CObject* p, std::initializer_list<const char*> names) {
    CObjectPtr v = DirectValue(p);
    if (v.IsNull() || !v->IsName())
        return false;
    for (const char* s : names)
        if (std::string(v->GetName()) == s)
            return true;
    return false;
}

// Whether a Filter entry (a name or an array of names) names JPXDecode, whose decoded data
// may hold more channels than the colour space.
bool NamesJPXFilter(CObject* pFilter) {
    CObjectPtr pValue = DirectValue(pFilter);
    if (pValue.IsNull() || !pValue->IsArray())
        return IsNameIn(pValue.Get(), {"JPXDecode"});
    for (int i = 0; i < pValue->GetSize(); ++i)
        if (IsNameIn((*pValue)[i].Get(), {"JPXDecode"}))
            return true;
    return false;
}

void ImageEvent(CConverter* pConverter, int32_t nCategory, uint32_t nMessage) {
    const BSE::CError text(nMessage);
    pConverter->AddConversionEvent(nCategory, 1, ErrorMessage(&text));
}

// A colour-key Mask array as viewers read it. kKeep: it fits the image as it is. kRepaired: the
// first two values a component (viewers ignore more), each an integer (a real truncated) limited
// to 0..2^bits-1, in pRepaired. kMasksNothing: a component's range holds no sample value (the key
// matches no pixel). kUnread: fewer than two values a component, a value that is no number, or an
// image without the colour space or bits the key needs: viewers disagree on what it masks.
enum class EColorKey { kKeep, kRepaired, kMasksNothing, kUnread };

EColorKey ReadColorKeyMask(CObject* pArray, CObject* pImage, CObjectPtr& pRepaired) {
    CObjectPtr pSpace = DirectValue(GetEntry(pImage, "ColorSpace").Get());
    const int n = pSpace.IsNull() ? 0 : GetColorSpaceComponents(pSpace.Get());
    CObjectPtr pBits = DirectValue(GetEntry(pImage, "BitsPerComponent").Get());
    const int64_t nBits = pBits.IsNull() || pBits->GetType() != eInteger ? 0 : pBits->GetIntegerValue();
    if (n <= 0 || n > 32 || nBits < 1 || nBits > 16 || pArray->GetSize() < 2 * n)
        return EColorKey::kUnread;
    const int64_t nTop = (int64_t{1} << nBits) - 1;
    bool bChanged = pArray->GetSize() != 2 * n, bEmpty = false;
    pRepaired = new CArrayObject();
    for (int i = 0; i < 2 * n; ++i) {
        CObjectPtr v = DirectValue((*pArray)[i].Get());
        if (v.IsNull() || !(v->GetType() == eInteger || v->GetType() == eReal) || !std::isfinite(v->GetRealValue()))
            return EColorKey::kUnread;
        const double d = std::trunc(v->GetRealValue());
        const int64_t k = d < 0 ? 0 : (d > static_cast<double>(nTop) ? nTop : static_cast<int64_t>(d));
        bChanged = bChanged || v->GetType() != eInteger || static_cast<double>(k) != v->GetRealValue();
        pRepaired->Add(CObjectPtr(new CIntegerObject(k)));
    }
    for (int i = 0; i < n; ++i) {
        const double lo = (*pArray)[2 * i]->GetRealValue(), hi = (*pArray)[2 * i + 1]->GetRealValue();
        bEmpty = bEmpty || std::trunc(lo) > std::trunc(hi) || std::trunc(hi) < 0 ||
                 std::trunc(lo) > static_cast<double>(nTop);
    }
    if (bEmpty)
        return EColorKey::kMasksNothing;
    return bChanged ? EColorKey::kRepaired : EColorKey::kKeep;
}

// The space a thumbnail's colour space (or the base of its Indexed space) is written as, null
// to keep it: the device space of an ICCBased array by its profile's N. For a PDF/A output only
// a device space that the output intent covers, since one it does not cover makes the output
// fail: the ICCBased array stays then, and a device name becomes the substitute the name hook
// gives it.
CObjectPtr ThumbnailSpace(CConverter* pConverter, CObject* pSpace) {
    const bool bPdfA = pConverter->m_compliance.GetPart() > 0;
    CObjectPtr pValue = DirectValue(pSpace);
    if (pValue.IsNull())
        return CObjectPtr();
    if (DeviceFamilyOfName(pValue.Get()) >= 0) {
        if (!bPdfA)
            return CObjectPtr();
        ScopedObjectAssignment<const void*> role(pConverter->m_keyTag, ColorSpaceTag);
        CObjectPtr pResult = pConverter->Traverse(pValue.Get());
        return pResult.IsNull() || pResult->IsName() ? CObjectPtr() : pResult;
    }
    if (!pValue->IsArray() || pValue->GetSize() < 2 || !IsNameIn((*pValue)[0].Get(), {"ICCBased"}))
        return CObjectPtr();
    CObjectPtr pN = DirectValue(GetEntry((*pValue)[1].Get(), "N").Get());
    const int64_t n = pN.IsNull() || pN->GetType() != eInteger ? 0 : pN->GetIntegerValue();
    const int nFamily = CConverter::DeviceFamilyOf(n);
    if (nFamily < 0 || (bPdfA && !pConverter->IsDeviceFamilyCovered(nFamily)))
        return CObjectPtr();
    return CObjectPtr(new CNameObject(DeviceNameOfFamily(nFamily)));
}

// The Mask of an image (not of a stencil mask, which viewers draw without one) as viewers read
// it, each change reported: a colour key repaired to the samples it can match (dropped when it
// matches none); a mask stream that is no stencil mask (no ImageMask true) but an image of gray
// values, which viewers apply as a soft mask, written as one (PDF/A-1 allows none: it becomes a
// stencil mask as a soft mask does); a value viewers disagree on, or that none applies, dropped.
int ConvertImageMaskEntry(CConverter* pConverter, CObject* pValue, CObject* pDictionary, CObject* pReferring,
                          CObject* pCopy, CObjectPtr& pResult) {
    CObjectPtr pDirect = DirectValue(pValue);
    if (pDirect.IsNull() || IsTrueValue(GetEntry(pDictionary, "ImageMask").Get()))
        return 1;
    // An SMask stream of the image makes viewers ignore the Mask: nothing changes on the page.
    CObjectPtr pSoftMask = GetEntry(pDictionary, "SMask");
    if (!pSoftMask.IsNull() && pSoftMask->IsStream())
        return 1;
    // The value's fault with what it must be, or without them that it was left out.
    auto report = [pConverter](const char* szValue = nullptr, const char* szExpected = nullptr) {
        BSE::CError text(szValue != nullptr ? MSG::kValueOfTheKeyIsButMustBe_80410607 : MSG::kKeyWasIgnored, "key",
                         "Mask");
        if (szValue != nullptr) {
            text.Add("v1", szValue);
            text.Add("v2", szExpected);
        }
        pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
    };
    if (pDirect->IsArray()) {
        switch (ReadColorKeyMask(pDirect.Get(), pDictionary, pResult)) {
        case EColorKey::kKeep:
            return 0;
        case EColorKey::kRepaired:
            report("a colour key beyond the image's samples",
                   "two integers a colour component within the samples' range");
            return 2;
        case EColorKey::kMasksNothing:
        case EColorKey::kUnread:
            report();
            return 1;
        }
    }
    // A stencil mask (also one that says so with the abbreviation IM, as viewers read it).
    if (pValue->IsStream() && CImage(pValue).IsImageMask())
        return 0;
    if (pValue->IsStream() && pCopy != nullptr && !CImage(pDictionary).GetMaskAppliedAsSoftMask().IsNull()) {
        report("an image of gray values", "a stencil mask");
        if (pConverter->m_compliance.GetPart() == 1) {
            CObjectPtr pMask = pConverter->ConvertSoftMaskToMask(pReferring, pValue, false);
            if (!pMask.IsNull())
                pCopy->AddEntry("Mask", pMask);
            else
                ImageEvent(pConverter, 0x80, MSG::kRemoveImageSoftMask);
        } else if (pConverter->ReportRejectedImageBits(pValue)) {
        } else if (CObjectPtr pMask = pConverter->TraverseEntry("SMask", pValue); !pMask.IsNull()) {
            pCopy->AddEntry("SMask", pMask);
        }
        return 1;
    }
    report();
    return 1;
}

// The abbreviations of an image's entries that viewers read in an image XObject too (as in an
// inline image), with the entries they stand for.
constexpr std::pair<const char*, const char*> kImageAbbreviations[] = {
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"H", "Height"},
    {"IM", "ImageMask"},         {"I", "Interpolate"}, {"W", "Width"}};

// Whether the entry of an image is one of another kind than viewers read (a damaged file's
// name for an array of numbers, an integer for a flag), which they pass over: reported, for it
// to go. Width, Height and BitsPerComponent are looked at only with bSize (an abbreviation's
// value): given as themselves, one of another kind makes an image none that viewers draw (see
// MissingImageKey), a mask one whose data the copy cannot size.
bool IsMistypedImageEntry(CConverter* pConverter, const std::string& key, CObject* pValue, bool bSize) {
    using EKind = CConverter::EEntryKind;
    if (key == "Width" || key == "Height" || key == "BitsPerComponent")
        return bSize && pConverter->IsMistypedEntry(key, pValue, {{key.c_str(), EKind::kNumber}});
    return pConverter->IsMistypedEntry(key, pValue,
                                       {{"Decode", EKind::kNumbers},
                                        {"ImageMask", EKind::kBoolean},
                                        {"SMaskInData", EKind::kInteger},
                                        {"ID", EKind::kString},
                                        {"StructParent", EKind::kInteger}});
}


// The entry an abbreviation of an image's dictionary stands for, or null.
const char* AbbreviatedImageKey(const std::string& key) {
    for (const auto& [szShort, szFull] : kImageAbbreviations)
        if (key == szShort)
            return szFull;
    return nullptr;
}

// An abbreviated entry of an image XObject, which viewers read as the entry it stands for where
// that is missing: written as that entry (its value converted as the entry's), reported; beside
// the entry itself it goes. -1 for a key that is no abbreviation, else what ConvertImageEntry
// returns.
int ConvertImageAbbreviation(CConverter* pConverter, const std::string& key, CObject* pValue, CObject* pDictionary,
                             CObject* pCopy) {
    const char* szFull = AbbreviatedImageKey(key);
    if (szFull == nullptr)
        return -1;
    const BSE::CError text(MSG::kAbbreviationNotAllowedOutsideOfInline, "name", key.c_str());
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
    if (pCopy == nullptr || !GetEntry(pDictionary, szFull).IsNull() || !GetEntry(pCopy, szFull).IsNull())
        return 1;
    CObjectPtr pDirect = DirectValue(pValue);
    if (std::strcmp(szFull, "ColorSpace") == 0) {
        // (An abbreviated device space's name is read as the space's.)
        static const char* const kDevice[][2] = {{"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}};
        CObjectPtr pSpace(pValue);
        for (const auto& names : kDevice)
            if (IsNameIn(pDirect.Get(), {names[0]}))
                pSpace = new CNameObject(names[1]);
        CObjectPtr pConverted = pConverter->m_keyTag == ImageKeys ? pConverter->ConvertImageSpaceThroughAlternate(pSpace.Get())
                                                                   : CObjectPtr();
        if (pConverted.IsNull())
            pConverted = pConverter->TraverseEntry("ColorSpace", pSpace.Get());
        if (!pConverted.IsNull())
            pCopy->AddEntry("ColorSpace", pConverted);
        return 1;
    }
    // (Interpolation goes from every copy; the other entries are numbers, flags and arrays of
    // numbers, and one of another kind goes as it would under its own key.)
    if (std::strcmp(szFull, "Interpolate") == 0 || IsMistypedImageEntry(pConverter, szFull, pDirect.Get(), true))
        return 1;
    if (!pDirect.IsNull())
        pCopy->AddEntry(szFull, pDirect);
    return 1;
}

} // namespace

int ConvertImageEntry(CConverter* pConverter, const void* pRole, const std::string& key, CObject* pValue,
                      CObject* pDictionary, CObject* pReferring, CObject* pCopy, CObjectPtr& pResult) {
    const int nPart = pConverter->m_compliance.GetPart();
    if (pRole == ThumbnailTag) {
        for (const char* szKept : {"Type", "Subtype", "Width", "Height", "ColorSpace", "BitsPerComponent", "Decode",
                                   "Length", "Filter", "DecodeParms"})
            if (key == szKept)
                return 0;
        return 1;
    }
    if (pRole == ImageMaskTag || pRole == ImageSoftMaskTag) {
        if (key == "Mask" || key == "SMask" || key == "SMaskInData")
            return 1;
        if (pRole == ImageMaskTag && (key == "ColorSpace" || key == "CS" || key == "IM"))
            return 1;
        if (pRole == ImageSoftMaskTag && (key == "ImageMask" || key == "IM" || key == "CS"))
            return 1;
        if (pRole == ImageSoftMaskTag && key == "ColorSpace") {
            pResult = new CNameObject("DeviceGray");
            return 2;
        }
    }
    for (const char* szDropped : {"OPI", "PS", "Subtype2", "Ref", "Alternates", "Interpolate", "Resources"})
        if (key == szDropped)
            return 1;
    if (pRole == ImageKeys || pRole == ImageMaskTag || pRole == ImageSoftMaskTag) {
        if (const int nAbbreviation = ConvertImageAbbreviation(pConverter, key, pValue, pDictionary, pCopy);
            nAbbreviation >= 0)
            return nAbbreviation;
        if (IsMistypedImageEntry(pConverter, key, pValue, false))
            return 1;
        // A stencil mask's samples have one bit whatever depth a damaged dictionary gives (the
        // copy writes them so): the depth is written 1, reported.
        if (key == "BitsPerComponent" && pRole != ImageSoftMaskTag &&
            IsTrueValue(GetEntry(pDictionary, "ImageMask").Get()) &&
            !NamesJPXFilter(GetEntry(pDictionary, "Filter").Get()) && pConverter->ReportStencilMaskBits(pDictionary)) {
            pResult = new CIntegerObject(1);
            return 2;
        }
        // JPEG 2000 data give their own depth (their header): a BitsPerComponent of a depth no
        // viewer reads goes, reported as the analysis words it (kept, the analysis of the copy
        // rejected it).
        if (key == "BitsPerComponent" && NamesJPXFilter(GetEntry(pDictionary, "Filter").Get()) &&
            pConverter->ReportRejectedImageBits(pDictionary, true))
            return 1;
        // A depth written as a real of a whole number is read as that integer by viewers (see
        // ReportRejectedImageBits for one of a fraction): written so, reported.
        if (CObjectPtr pBits = DirectValue(pValue); key == "BitsPerComponent" && !pBits.IsNull() && pBits->IsReal() &&
                                                     pBits->GetRealValue() == static_cast<double>(pBits->GetIntegerValue())) {
            pConverter->ReportValueOfAnotherKind("BitsPerComponent", "real");
            pResult = new CIntegerObject(pBits->GetIntegerValue());
            return 2;
        }
    }
    CObjectPtr pDirect = DirectValue(pValue);
    if (key == "SMask" || key == "SMaskInData") {
        if (nPart == 1) {
            if (pRole == ImageKeys && pCopy != nullptr) {
                CObjectPtr pMask;
                bool bTried = false;
                if (key == "SMask" && !pDirect.IsNull() && pValue->IsStream()) {
                    bTried = true;
                    pMask = pConverter->ConvertSoftMaskToMask(pReferring, pValue, false);
                } else if (key == "SMask" && !pDirect.IsNull()) {
                    bTried = true;
                } else if (key == "SMaskInData" && !pDirect.IsNull() && pDirect->GetType() == eInteger &&
                           pDirect->GetIntegerValue() > 0 && pReferring != nullptr) {
                    bTried = true;
                    pMask = pConverter->ConvertSoftMaskToMask(pReferring, nullptr, true);
                }
                if (!pMask.IsNull())
                    pCopy->AddEntry("Mask", pMask);
                else if (bTried)
                    ImageEvent(pConverter, 0x80, key == "SMask" ? MSG::kRemoveImageSoftMask : MSG::kRemoveImageSoftMaskInformationOf);
            }
            return 1;
        }
        if (key == "SMask" && (pValue == nullptr || !pValue->IsStream())) {
            if (pValue != nullptr)
                ImageEvent(pConverter, 2, MSG::kRemoveCorruptImageThatCannotBe);
            return 1;
        }
        // A soft mask of a depth no viewer reads masks nothing in them: it goes, reported.
        if (key == "SMask" && pConverter->ReportRejectedImageBits(pValue))
            return 1;
        return 0;
    }
    if (key == "Intent")
        return IsStandardRenderingIntent(pValue) ? 0 : 1;
    if (key == "Group")
        return nPart == 1 && IsNameIn(GetEntry(pDirect.Get(), "S").Get(), {"Transparency"}) ? 1 : 0;
    if (key == "Type") {
        if (IsNameIn(pValue, {"XObject"}))
            return 0;
        // A form by its role (an appearance) is written as a form whatever its Subtype says, and
        // an image's mask as an image.
        return pRole == FormKeys || pRole == ImageMaskTag || pRole == ImageSoftMaskTag ||
                       IsNameIn(GetEntry(pDictionary, "Subtype").Get(), {"Form", "Image"})
                   ? 1
                   : 0;
    }
    if (key == "Name")
        return !pDirect.IsNull() && pDirect->IsName() ? 0 : 1;
    if (key == "OC" && !pDirect.IsNull() && (!pDirect->IsDictionary() || pValue->IsStream())) {
        // An optional content membership of another kind than a dictionary (a damaged reference
        // read as a number, say) makes nothing optional in viewers: the entry is left out.
        pConverter->ReportValueOfAnotherKind("OC", pValue->IsStream() ? "stream" : ValueKindName(pDirect.Get()));
        return 1;
    }
    if (pRole == ImageKeys && key == "Mask")
        return ConvertImageMaskEntry(pConverter, pValue, pDictionary, pReferring, pCopy, pResult);
    if (pRole == ImageKeys && key == "ColorSpace" && pReferring != nullptr &&
        (pConverter->GetObjectFlags(pReferring) & kFlagUsedAsSoftMask) != 0) {
        pResult = new CNameObject("DeviceGray");
        return 2;
    }
    // A DeviceN space the copy cannot keep is painted through its alternate.
    if (pRole == ImageKeys && key == "ColorSpace")
        if (CObjectPtr pConverted = pConverter->ConvertImageSpaceThroughAlternate(pValue); !pConverted.IsNull()) {
            pResult = pConverted;
            return 2;
        }
    return 0;
}

void CompleteImageDictionary(CConverter* pConverter, const void* pRole, CObject* pCopy) {
    if (pCopy == nullptr)
        return;
    if (pRole == ThumbnailTag) {
        if (!IsNameIn(GetEntry(pCopy, "Subtype").Get(), {"Image"}))
            pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
        CObjectPtr pSpace = GetEntry(pCopy, "ColorSpace");
        CObjectPtr pDevice = ThumbnailSpace(pConverter, pSpace.Get());
        if (!pDevice.IsNull()) {
            pCopy->AddEntry("ColorSpace", pDevice);
        } else {
            CObjectPtr pArray = DirectValue(pSpace.Get());
            if (!pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 1 &&
                IsNameIn((*pArray)[0].Get(), {"Indexed", "I"})) {
                CObjectPtr pBase = ThumbnailSpace(pConverter, (*pArray)[1].Get());
                if (!pBase.IsNull()) {
                    CObjectPtr pNew(new CArrayObject());
                    for (int i = 0; i < pArray->GetSize(); ++i)
                        pNew->Add(i == 1 ? pBase : (*pArray)[i]);
                    pCopy->AddEntry("ColorSpace", pNew);
                }
            }
        }
        return;
    }
    // A stream that its role makes an image (a soft mask, a mask) or a form (an annotation's
    // appearance) is drawn by viewers as one whatever its Subtype says (a damaged name, another
    // kind's): its copy says so.
    const char* szSubtype = pRole == FormKeys                                              ? "Form"
                            : pRole == ImageSoftMaskTag || pRole == ImageMaskTag           ? "Image"
                            : pRole == ImageKeys && GetEntry(pCopy, "Subtype").IsNull() ? "Image"
                                                                                           : nullptr;
    if (szSubtype != nullptr && !IsNameIn(GetEntry(pCopy, "Subtype").Get(), {szSubtype})) {
        CObjectPtr pSubtype = DirectValue(GetEntry(pCopy, "Subtype").Get());
        if (!pSubtype.IsNull()) {
            BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Subtype");
            text.Add("v1", pSubtype->IsName() ? pSubtype->GetName() : "");
            text.Add("v2", szSubtype);
            pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
    }
    if (pRole == ImageMaskTag) {
        pCopy->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(1)));
        pCopy->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(true)));
    }
    // A soft mask's samples are gray values whatever its dictionary says: viewers read one
    // without a colour space in DeviceGray, and one without its bits (but for JPEG 2000 data,
    // whose header gives them) with 8 bits. Each completion is reported.
    if (pRole == ImageSoftMaskTag) {
        auto complete = [&](const char* szKey, CObjectPtr pValue) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szKey);
            pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
            pCopy->AddEntry(szKey, pValue);
        };
        if (DirectValue(GetEntry(pCopy, "ColorSpace").Get()).IsNull())
            complete("ColorSpace", CObjectPtr(new CNameObject("DeviceGray")));
        if (DirectValue(GetEntry(pCopy, "BitsPerComponent").Get()).IsNull() &&
            !NamesJPXFilter(GetEntry(pCopy, "Filter").Get()))
            complete("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    }
}

bool CConverter::DrawnResolution(CObject* pImage, double& x, double& y) {
    x = y = 0;
    if (m_currentContent == nullptr || pImage == nullptr)
        return false;
    double m[6];
    MultiplyMatrix(m_currentContent->GetGraphicsState().m_aCTM, m_aPatternSpace, m);
    CImage drawn(pImage);
    drawn.GetResolution(m, x, y, false);
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0) {
        x = y = 0;
        return false;
    }
    return true;
}

namespace {

// Below this resolution along an axis of more than one sample the interpolation of an image
// shows (smooth where the input asks for it, blocks without it); resampled images get
// kResampledDpi, at most kMaxResampledSamples samples, from at most kMaxSourceSamples.
constexpr double kShownInterpolationDpi = 72;
constexpr double kResampledDpi = 150;
constexpr double kMaxResampledSamples = 16.0 * 1024 * 1024;
constexpr double kMaxSourceSamples = 4.0 * 1024 * 1024;

bool ShowsInterpolation(int nWidth, int nHeight, double x, double y) {
    // A resolution short of 72 dpi by the rounding of the matrix counts as 72 dpi.
    constexpr double kBelow = kShownInterpolationDpi * (1 - 1e-4);
    return (nWidth > 1 && x < kBelow) || (nHeight > 1 && y < kBelow);
}

// The component count of a colour space whose samples interpolate as colours (device,
// ICC-based, calibrated and Lab spaces); 0 for any other.
int InterpolableComponents(CObject* pSpace) {
    CObjectPtr pValue = DirectValue(pSpace);
    if (pValue.IsNull())
        return 0;
    const int nFamily = DeviceFamilyOfName(pValue.Get());
    if (nFamily >= 0)
        return nFamily == 0 ? 1 : nFamily == 1 ? 3 : 4;
    if (!pValue->IsArray() || pValue->GetSize() < 2 ||
        !IsNameIn((*pValue)[0].Get(), {"ICCBased", "CalGray", "CalRGB", "Lab"}))
        return 0;
    const int n = GetColorSpaceComponents(pValue.Get());
    return n == 1 || n == 3 || n == 4 ? n : 0;
}

} // namespace

const char* CConverter::MissingImageKey(CObject* pImage, bool bAbbreviations) {
    // (An entry given by its abbreviation is read as viewers read it, as the entry.)
    auto entry = [pImage, bAbbreviations](const char* szKey) {
        CObjectPtr p = DirectValue(GetEntry(pImage, szKey).Get());
        for (const auto& [szShort, szFull] : kImageAbbreviations)
            if (bAbbreviations && p.IsNull() && std::strcmp(szFull, szKey) == 0)
                p = DirectValue(GetEntry(pImage, szShort).Get());
        return p;
    };
    for (const char* szKey : {"Width", "Height"}) {
        CObjectPtr p = entry(szKey);
        if (p.IsNull() || !(p->IsInteger() || p->IsReal()))
            return szKey;
    }
    if (NamesJPXFilter(GetEntry(pImage, "Filter").Get()))
        return nullptr;
    CObjectPtr pBits = entry("BitsPerComponent");
    if (pBits.IsNull() || !(pBits->IsInteger() || pBits->IsReal()))
        return "BitsPerComponent";
    if (entry("ColorSpace").IsNull())
        return "ColorSpace";
    return nullptr;
}

namespace {

// The image's BitsPerComponent, or its inline abbreviation's.
CObjectPtr BitsEntry(CObject* pImage) {
    CObjectPtr pBits = DirectValue(GetEntry(pImage, "BitsPerComponent").Get());
    return pBits.IsNull() ? DirectValue(GetEntry(pImage, "BPC").Get()) : pBits;
}

} // namespace

bool CConverter::ReportRejectedImageBits(CObject* pImage, bool bJPXToo) {
    if (!bJPXToo && NamesJPXFilter(GetEntry(pImage, "Filter").Get()))
        return false;
    CObjectPtr pBits = BitsEntry(pImage);
    if (pBits.IsNull() || !(pBits->IsInteger() || pBits->IsReal()))
        return false;
    // (A depth of a fraction is one no viewer reads either, whatever the data: most draw
    // nothing of such an image, JBIG2 data or not.)
    const int64_t n = pBits->GetIntegerValue();
    const bool bWhole = pBits->IsInteger() || pBits->GetRealValue() == static_cast<double>(n);
    if (bWhole && (n == 1 || n == 2 || n == 4 || n == 8 || n == 16))
        return false;
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "BitsPerComponent");
    if (bWhole)
        text.Add("v1", std::to_string(n).c_str());
    else
        text.Add("v1", pBits->GetRealValue());
    text.Add("v2", "1, 2, 4, 8 or 16");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

bool CConverter::ReportStencilMaskBits(CObject* pImage) {
    CObjectPtr pBits = BitsEntry(pImage);
    if (pBits.IsNull() || (pBits->IsInteger() && pBits->GetIntegerValue() == 1))
        return false;
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "BitsPerComponent");
    if (pBits->IsInteger())
        text.Add("v1", std::to_string(pBits->GetIntegerValue()).c_str());
    else if (pBits->IsReal())
        text.Add("v1", pBits->GetRealValue());
    else
        text.Add("v1", "");
    text.Add("v2", "1");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

const char* CConverter::MissingImageEntry(CObject* pImage) {
    CObjectPtr pValue = pImage->GetValueObject();
    const char* szMissing = MissingImageKey(pValue.Get());
    return szMissing == nullptr && !pImage->IsStream() ? "Length" : szMissing;
}

const char* CConverter::MissingMaskKey(CObject* pImage, bool& bLost) {
    bLost = true;
    for (const char* szKey : {"SMask", "Mask"}) {
        CObjectPtr pMask = GetEntry(pImage, szKey);
        if (pMask.IsNull() || !pMask->IsStream())
            continue;
        CObjectPtr pMaskValue = pMask->GetValueObject();
        // A mask of no size viewers read (a Width or Height lost, of another kind than a
        // number, below 1, or of more samples than an image may have), a stencil mask too:
        // poppler, MuPDF and Ghostscript draw nothing of the image either.
        double dSamples = 1;
        for (const char* szSize : {"Width", "Height"}) {
            CObjectPtr pSize = DirectValue(GetEntry(pMaskValue.Get(), szSize).Get());
            const bool bNumber = !pSize.IsNull() && (pSize->IsInteger() || pSize->IsReal());
            const double d = bNumber ? std::floor(pSize->GetRealValue()) : 0;
            dSamples *= d;
            if (d < 1 || dSamples > static_cast<double>(BSE::GetLimit(BSE::ELimit::ImagePixels))) {
                bLost = pSize.IsNull();
                return szSize;
            }
        }
        const bool bStencil = IsTrueValue(GetEntry(pMaskValue.Get(), "ImageMask").Get()) ||
                              IsTrueValue(GetEntry(pMaskValue.Get(), "IM").Get());
        if (std::strcmp(szKey, "Mask") == 0 && bStencil)
            continue;
        const char* szMissing = MissingImageKey(pMaskValue.Get());
        if (szMissing != nullptr && (std::strcmp(szMissing, "BitsPerComponent") == 0 ||
                                     (std::strcmp(szMissing, "ColorSpace") == 0 && std::strcmp(szKey, "SMask") == 0)))
            return szMissing;
        // A soft mask in a space of other than one component, or in none (a name or number of no
        // space): poppler and Ghostscript draw nothing of the image (MuPDF reads the samples as
        // gray). (JPEG 2000 data give their own.)
        if (CObjectPtr pSpace = DirectValue(GetEntry(pMaskValue.Get(), "ColorSpace").Get());
            std::strcmp(szKey, "SMask") == 0 && !pSpace.IsNull() &&
            !NamesJPXFilter(GetEntry(pMaskValue.Get(), "Filter").Get()) && GetColorSpaceComponents(pSpace.Get()) != 1) {
            bLost = false;
            return "ColorSpace";
        }
    }
    return nullptr;
}

bool CConverter::ResampleInterpolatedImage(CObject* pSource, CObject* pCopy) {
    if (pSource == nullptr || pCopy == nullptr || !CImage(pSource).GetInterpolate())
        return false;
    CObjectPtr pValue = pCopy->GetValueObject();
    if (pValue.IsNull() || !pValue->IsDictionary())
        return false;
    CImage copy(pCopy);
    const int nWidth = copy.GetWidth(), nHeight = copy.GetHeight();
    double x = 0, y = 0;
    if (nWidth <= 0 || nHeight <= 0 || !DrawnResolution(pCopy, x, y) || !ShowsInterpolation(nWidth, nHeight, x, y))
        return false;
    // From here on the copy shows that it lacks the interpolation unless it is resampled.
    auto cannot = [this]() {
        ImageEvent(this, 1, MSG::kRemovedInterpolationOfAnImageDrawn);
        return false;
    };
    // What can be resampled: 8-bit colours whose in-between values are colours of the same
    // look, not in JPEG 2000 data; no stencil mask, no colour key (in-between colours match no
    // key), no Matte (which needs the sizes of the soft mask and its image equal).
    const int n = InterpolableComponents(GetEntry(pValue.Get(), "ColorSpace").Get());
    CObjectPtr pEntries = pSource->GetValueObject();
    CObjectPtr pMask = DirectValue(GetEntry(pValue.Get(), "Mask").Get());
    if (n == 0 || copy.IsImageMask() || copy.GetBitsPerComponent() != 8 || (!pMask.IsNull() && pMask->IsArray()) ||
        NamesJPXFilter(GetEntry(pValue.Get(), "Filter").Get()) || !GetEntry(pEntries.Get(), "Matte").IsNull() ||
        !GetEntry(DirectValue(GetEntry(pEntries.Get(), "SMask").Get()).Get(), "Matte").IsNull())
        return cannot();
    const double dSource = static_cast<double>(nWidth) * nHeight * n;
    if (dSource > kMaxSourceSamples)
        return cannot();
    // Each axis of more than one sample up to kResampledDpi, all within the bounds; an axis of
    // one sample is repeated once (the filter makes at least two of each).
    auto factor = [](int nSamples, double dpi) {
        return nSamples == 1 ? 2.0 : dpi < kResampledDpi ? kResampledDpi / std::max(dpi, 1e-3) : 1.0;
    };
    double sx = factor(nWidth, x), sy = factor(nHeight, y);
    const double dLimit = std::min(kMaxResampledSamples, static_cast<double>(BSE::GetLimit(BSE::ELimit::ImagePixels)));
    const double dSamples = sx * nWidth * (sy * nHeight) * n;
    if (dSamples > dLimit) {
        const double f = std::sqrt(dLimit / dSamples);
        sx = nWidth == 1 ? sx : std::max(1.0, sx * f);
        sy = nHeight == 1 ? sy : std::max(1.0, sy * f);
    }
    if (ShowsInterpolation(nWidth, nHeight, x * sx, y * sy) || sx * nWidth * (sy * nHeight) * n > dLimit)
        return cannot();
    static const int kKinds[5] = {-1, 0, -1, 1, 2};
    CColorSpace* pSpace = GetInput()->GetStandardColorSpace(kKinds[n]);
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pCopy));
    const int64_t nSize = ImageLineLength(nWidth, n, 8) * nHeight;
    if (!pData || pSpace == nullptr || nSize <= 0)
        return cannot();
    // The copy's data decoded once into memory: the stream is encoded anew from it.
    BSE::CObjectPtr<IImageStream> pExact(new CImageSizeFilter(pData.Get(), GetErrorContext(), nSize, pSpace));
    std::vector<unsigned char> samples(static_cast<size_t>(nSize));
    if (pExact->ReadAll(samples.data(), samples.size()) != samples.size())
        return cannot();
    BSE::CObjectPtr<IImageStream> pSamples(new BSE::CMemoryStream(samples.data(), samples.size()));
    SResampleFormat scaled;
    scaled.m_pColorSpace = pSpace;
    scaled.m_iBitsPerComponent = 8;
    scaled.m_iWidth = nWidth;
    scaled.m_iHeight = nHeight;
    scaled.m_dScaleX = sx;
    scaled.m_dScaleY = sy;
    scaled.m_bInterpolate = true;
    BSE::CObjectPtr<IImageStream> pScaled(new CUpsampleFilter(pSamples.Get(), &scaled));
    if (!pScaled->IsValid())
        return cannot();
    BSE_TRACE("D", "CNV", "Resample interpolated image (x: %.1f dpi, y: %.1f dpi) from %dx%d to %dx%d.", x, y, nWidth,
              nHeight, scaled.m_iWidth, scaled.m_iHeight);
    pValue->DeleteEntry("Filter");
    pValue->DeleteEntry("DecodeParms");
    if (!pCopy->Encode(pScaled.Get(), "FlateDecode", nullptr)) {
        // The copy keeps its samples.
        pCopy->Encode(pSamples.Get(), "FlateDecode", nullptr);
        return cannot();
    }
    pValue->AddEntry("Width", CObjectPtr(new CIntegerObject(scaled.m_iWidth)));
    pValue->AddEntry("Height", CObjectPtr(new CIntegerObject(scaled.m_iHeight)));
    return true;
}

void CConverter::ReportShownInterpolation(bool bInterpolate, CObject* pInput, CObject* pDrawn) {
    if (!bInterpolate || pInput == nullptr || pDrawn == nullptr)
        return;
    // The axes of more than one sample in the input (the copy may repeat a single one).
    const CImage input(pInput);
    double x = 0, y = 0;
    // A copy still to be filled has no size yet: its filling judges it.
    if (CImage(pDrawn).GetWidth() > 0 && DrawnResolution(pDrawn, x, y) &&
        ShowsInterpolation(input.GetWidth(), input.GetHeight(), x, y))
        ImageEvent(this, 1, MSG::kRemovedInterpolationOfAnImageDrawn);
}

// The upsampling of a soft mask of levels before it is dithered: up to the resolution of the
// image it belongs to (or its own when that is higher), at most kMaxMaskDpi and
// kMaxMaskPixels, never down; false when the mask is dithered at its own size.
bool CConverter::UpsampledMaskScale(CObject* pImage, bool bInData, int nWidth, int nHeight, double x, double y,
                                    double& sx, double& sy) {
    constexpr double kMaxMaskDpi = 300;
    constexpr double kMaxMaskPixels = 16.0 * 1024 * 1024;
    if (x <= 0 || y <= 0 || m_currentContent == nullptr)
        return false;
    double ix = 0, iy = 0;
    if (!bInData && pImage != nullptr)
        DrawnResolution(pImage, ix, iy);
    sx = std::min(kMaxMaskDpi, std::max(x, ix)) / x;
    sy = std::min(kMaxMaskDpi, std::max(y, iy)) / y;
    const double dPixels = sx * nWidth * (sy * nHeight);
    const double dLimit = std::min(kMaxMaskPixels, static_cast<double>(BSE::GetLimit(BSE::ELimit::ImagePixels)));
    if (dPixels > dLimit) {
        const double f = std::sqrt(dLimit / dPixels);
        sx *= f;
        sy *= f;
    }
    sx = std::max(sx, 1.0);
    sy = std::max(sy, 1.0);
    return (sx > 1.01 || sy > 1.01) && sx * nWidth * (sy * nHeight) <= dLimit;
}

CObjectPtr CConverter::ConvertSoftMaskToMask(CObject* pImage, CObject* pSoftMask, bool bInData) {
    // The samples of the soft mask: its own stream, or the alpha channel of the image's JPEG
    // 2000 data (split off a copy of the image, which keeps the image's samples as they are).
    CImage image(pImage);
    BSE::CObjectPtr<IImageStream> pSamples;
    int nWidth = 0, nHeight = 0, nBits = 8;
    int nNumber = 0;
    bool bInterpolate = false;
    CImage mask(pSoftMask);
    if (bInData) {
        if (pImage == nullptr)
            return CObjectPtr();
        CObjectPtr pClone = GetInputFile()->CreateIndirectObject(0, 0, 3);
        if (pClone.IsNull())
            return CObjectPtr();
        CObjectPtr pEntries = pImage->GetValueObject();
        CObjectPtr pShallow(new CDictionaryObject());
        if (!pEntries.IsNull() && pEntries->IsDictionary())
            for (int nPos = pEntries->GetBegin(); nPos != pEntries->GetEnd(); nPos = pEntries->GetNext(nPos))
                if (const char* szKey = pEntries->GetKey(nPos))
                    pShallow->AddEntry(szKey, pEntries->GetValue(nPos));
        // The alpha at 8 bits (the high bytes of 16-bit data) is enough for a stencil mask.
        pShallow->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
        pClone->SetValueObject(pShallow);
        pClone->SetStreamObject(pImage->GetStreamObject());
        CImage split(pClone.Get());
        BSE::CObjectPtr<IImageStream> pColor;
        if (!split.SplitAlphaChannel(pColor, pSamples) || !pSamples)
            return CObjectPtr();
        nWidth = image.GetWidth();
        nHeight = image.GetHeight();
        // The alpha has no object of its own: it is keyed by the image's.
        nNumber = pImage->GetObjNumber();
        bInterpolate = image.GetInterpolate();
    } else {
        if (pSoftMask == nullptr)
            return CObjectPtr();
        pSamples = mask.GetSampleStream();
        nWidth = mask.GetWidth();
        nHeight = mask.GetHeight();
        nBits = mask.GetBitsPerComponent();
        nNumber = pSoftMask->GetObjNumber();
        bInterpolate = mask.GetInterpolate();
    }
    if (!pSamples || nWidth <= 0 || nHeight <= 0 || (nBits != 1 && nBits != 2 && nBits != 4 && nBits != 8 && nBits != 16))
        return CObjectPtr();
    const int64_t nRow = ImageLineLength(nWidth, 1, nBits);
    if (nRow <= 0 || nHeight > BSE::GetLimit(BSE::ELimit::ImageHeight) ||
        static_cast<int64_t>(nWidth) * nHeight > BSE::GetLimit(BSE::ELimit::ImagePixels))
        return CObjectPtr();
    CColorSpace* pGray = GetInput()->GetStandardColorSpace(0);
    if (pGray == nullptr)
        return CObjectPtr();
    // Exactly the bytes the dimensions need.
    pSamples->Reset();
    BSE::CObjectPtr<IImageStream> pSource(new CImageSizeFilter(pSamples.Get(), GetErrorContext(), nRow * nHeight, pGray));

    // Bitonal: one bit, or only the bytes 0x00 and 0xFF.
    bool bBitonal = nBits == 1;
    if (!bBitonal && nBits == 8) {
        bBitonal = true;
        unsigned char buffer[8192];
        size_t n;
        while (bBitonal && (n = pSource->Read(buffer, sizeof buffer)) > 0)
            for (size_t i = 0; i < n && bBitonal; ++i)
                bBitonal = buffer[i] == 0 || buffer[i] == 0xFF;
        pSource->Reset();
    }
    double x = 0, y = 0;
    if (!bBitonal)
        DrawnResolution(bInData ? pImage : pSoftMask, x, y);
    char key[80];
    std::snprintf(key, sizeof key, "%d_%d_%d", nNumber, static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
    if (nNumber > 0) {
        auto it = m_softMaskMasks.find(key);
        if (it != m_softMaskMasks.end())
            return it->second;
    }

    // A stencil mask paints where the soft mask is transparent.
    BSE::CObjectPtr<IImageStream> pData(new BSE::CInvertDecodeFilter(pSource.Get()));
    SImageFormat format;
    format.m_pColorSpace = pGray;
    format.m_iBitsPerComponent = nBits;
    format.m_iWidth = nWidth;
    format.m_iHeight = nHeight;
    if (nBits != 1 && nBits != 8) {
        pData = new CConvertTo8BPCFilter(pData.Get(), &format);
        format.m_iBitsPerComponent = 8;
    }
    int nOutWidth = nWidth, nOutHeight = nHeight;
    bool bCCITT = false;
    auto dither = [&](IImageStream* pIn, const SImageFormat& f) {
        return BSE::CObjectPtr<IImageStream>(new CConvertToBitonalFilter(pIn, &f, 1));
    };
    if (nBits == 1) {
        bCCITT = true;
    } else if (bBitonal) {
        BSE_TRACE("D", "CNV", "Convert bitonal SMask to Mask.");
        pData = new CConvertToBitonalFilter(pData.Get(), &format, 0);
        bCCITT = true;
    } else if (nWidth > 1 && nHeight > 1 &&
               ((x >= 140 && x < 220 && y >= 140 && y < 220) || (x >= 70 && x < 110 && y >= 70 && y < 110))) {
        SUpsamplingDitheringFormat cells;
        static_cast<SImageFormat&>(cells) = format;
        cells.m_iPatternSize = x >= 140 ? 4 : 8;
        BSE::CObjectPtr<IImageStream> pCells(new CUpsamplingDitheringFilter(pData.Get(), &cells));
        if (pCells->IsValid()) {
            BSE_TRACE("D", "CNV", "Convert SMask (x: %.1f dpi, y: %.1f dpi) to Mask using %dx%d pattern.", x, y,
                      cells.m_iPatternSize, cells.m_iPatternSize);
            pData = pCells;
            nOutWidth = cells.m_iOutputWidth;
            nOutHeight = cells.m_iOutputHeight;
        } else {
            BSE_TRACE("D", "CNV", "Convert SMask (x: %.1f dpi, y: %.1f dpi) to Mask using Floyd-Steinberg dithering.",
                      x, y);
            pData = dither(pData.Get(), format);
        }
    } else if (x == 0 || y == 0) {
        BSE_TRACE("D", "CNV", "Convert SMask to Mask using Floyd-Steinberg dithering.");
        pData = dither(pData.Get(), format);
    } else if (double sx = 1, sy = 1; UpsampledMaskScale(pImage, bInData, nWidth, nHeight, x, y, sx, sy)) {
        SResampleFormat scaled;
        static_cast<SImageFormat&>(scaled) = format;
        scaled.m_dScaleX = sx;
        scaled.m_dScaleY = sy;
        scaled.m_bInterpolate = bInterpolate;
        BSE::CObjectPtr<IImageStream> pScaled(new CUpsampleFilter(pData.Get(), &scaled));
        if (pScaled && pScaled->IsValid()) {
            BSE_TRACE("D", "CNV",
                      "Convert SMask (x: %.1f dpi, y: %.1f dpi) to Mask using %.1fx%.1f upsampling and "
                      "Floyd-Steinberg dithering.",
                      x, y, sx, sy);
            SImageFormat upsampled = format;
            upsampled.m_iWidth = scaled.m_iWidth;
            upsampled.m_iHeight = scaled.m_iHeight;
            nOutWidth = scaled.m_iWidth;
            nOutHeight = scaled.m_iHeight;
            pData = dither(pScaled.Get(), upsampled);
        } else {
            // Beyond the image limits the mask is dithered at its own size.
            BSE_TRACE("D", "CNV", "Convert SMask (x: %.1f dpi, y: %.1f dpi) to Mask using Floyd-Steinberg dithering.",
                      x, y);
            pData = dither(pData.Get(), format);
        }
    } else {
        BSE_TRACE("D", "CNV", "Convert SMask (x: %.1f dpi, y: %.1f dpi) to Mask using Floyd-Steinberg dithering.", x, y);
        pData = dither(pData.Get(), format);
    }
    if (!pData || !pData->IsValid())
        return CObjectPtr();
    // Only a mask of ones and zeros stays what it was; a soft mask of levels is dithered.
    if (!bCCITT)
        ImageEvent(this, 0x80, MSG::kConvertImageSoftMaskToMask);

    CObjectPtr pMask = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pMask.IsNull())
        return pMask;
    CObjectPtr pValue(new CDictionaryObject());
    pValue->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pValue->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    pValue->AddEntry("Width", CObjectPtr(new CIntegerObject(nOutWidth)));
    pValue->AddEntry("Height", CObjectPtr(new CIntegerObject(nOutHeight)));
    pValue->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(true)));
    pMask->SetValueObject(pValue);
    bool bEncoded;
    if (bCCITT) {
        CObjectPtr pParameters(new CDictionaryObject());
        pParameters->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        pParameters->AddEntry("Columns", CObjectPtr(new CIntegerObject(nOutWidth)));
        bEncoded = pMask->Encode(pData.Get(), "CCITTFaxDecode", pParameters.Get());
    } else {
        bEncoded = pMask->Encode(pData.Get(), "FlateDecode", nullptr);
    }
    if (!bEncoded)
        return CObjectPtr();
    if (GetFlush())
        pMask->Flush();
    if (nNumber > 0)
        m_softMaskMasks[key] = pMask;
    return pMask;
}

} // namespace PDF
