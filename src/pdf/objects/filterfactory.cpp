// The stream filter factory.
#include "pdf/objects/filterfactory.h"

#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "images/tiff/jpegscan.h"
#include "pdf/objects/array.h"
#include "pdf/objects/crypt.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/ascii85.h"
#include "streams/asciihex.h"
#include "streams/cachedstream.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/flate.h"
#include "streams/jbig2.h"
#include "streams/jpx.h"
#include "streams/lzw.h"
#include "streams/memorystream.h"
#include "streams/predictor.h"
#include "streams/runlength.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Filter";

// The comparison is exact and case-sensitive. szName must not be null; szShort may be, for a name
// without a second spelling.
bool Is(const char* szName, const char* szFull, const char* szShort = nullptr) {
    return std::strcmp(szName, szFull) == 0 || (szShort != nullptr && std::strcmp(szName, szShort) == 0);
}

// Looks up szKey and falls back to szAlternative when the first gives null, which serves the short
// keys of inline images. A null object gives null, so callers can pass optional dictionaries
// unchecked.
CObjectPtr Entry(CObject* pObject, const char* szKey, const char* szAlternative = nullptr) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    CObjectPtr p = (*pObject)[szKey];
    if (p.IsNull() && szAlternative != nullptr)
        p = (*pObject)[szAlternative];
    return p;
}

// The default applies to a missing entry. A value beyond 32 bits is clamped instead of cut, so
// 5000000000 becomes 2147483647 and keeps its sign.
int IntParameter(CObject* pParameters, const char* szKey, int nDefault) {
    CObjectPtr p = Entry(pParameters, szKey);
    if (p.IsNull())
        return nDefault;
    const int64_t v = p->GetIntegerValue();
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

bool BoolParameter(CObject* pParameters, const char* szKey, bool bDefault) {
    CObjectPtr p = Entry(pParameters, szKey);
    return p.IsNull() ? bDefault : p->GetBooleanValue();
}

// Null when the object has no file or its file is not a CFileImpl; the callers then treat the
// object as having no compliance level.
CFileImpl* FileOf(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return nullptr;
    return dynamic_cast<CFileImpl*>(pObject->GetFile());
}

// Anything that counts as null is turned into a null context pointer, so an error can be reported
// without a stream object.
void ReportTo(CObject* pObject, CError* pError) {
    BSE::ReportError(BSE::IsNull(pObject) ? nullptr : pObject, pError);
}

void ReportWithText(CObject* pObject, uint32_t nCode, const char* szName, const char* szText) {
    CError* pError = new CError(nCode);
    pError->Add(szName, szText);
    ReportTo(pObject, pError);
}

void ReportWithInt(CObject* pObject, uint32_t nCode, const char* szName, int nValue) {
    CError* pError = new CError(nCode);
    pError->Add(szName, nValue);
    ReportTo(pObject, pError);
}

// Puts a prediction stage on top of a Flate or LZW decoder. A missing Predictor and the value 1
// both mean no prediction, and the decoder comes back as it is.
IByteStream* WithPredictor(IByteStream* pDecoder, CObject* pParameters, CObject* pContext) {
    CObjectPtr pPredictor = Entry(pParameters, "Predictor");
    if (pPredictor.IsNull() || pPredictor->GetIntegerValue() == 1)
        return pDecoder;
    BSE::CPredictionParameters settings;
    const int64_t nPredictor = pPredictor->GetIntegerValue();
    if (nPredictor > 1) {
        // The other three parameters are read for values above 1, with the defaults of the PDF
        // standard. Predictor 15 with Columns 4 gives 8 bits, 1 colour and 4 columns.
        settings.m_iPredictor = static_cast<int32_t>(nPredictor > INT32_MAX ? INT32_MAX : nPredictor);
        settings.m_iBitsPerComponent = IntParameter(pParameters, "BitsPerComponent", 8);
        settings.m_iColors = IntParameter(pParameters, "Colors", 1);
        settings.m_iColumns = IntParameter(pParameters, "Columns", 1);
    } else {
        // A value of 0 or below is handed on, not replaced, so the prediction filter receives it
        // as the file gave it.
        settings.m_iPredictor = static_cast<int32_t>(nPredictor < INT32_MIN ? INT32_MIN : nPredictor);
    }
    // Holds a reference while the new filter is constructed, so that the decoder is released if
    // the constructor throws. On return this reference goes and the filter's own must keep the
    // decoder.
    BSE::CObjectPtr<IByteStream> hold(pDecoder);
    return new BSE::CPredictionDecodeFilter(pDecoder, settings, pContext);
}

// The image's Width and Height (W and H in an inline image): 0 for a value that is missing, not a
// positive integer or beyond 32 bits.
void ImageSize(CObject* pStreamObject, int32_t& nWidth, int32_t& nHeight) {
    // Unlike IntParameter this does not clamp: a width of 3000000000 becomes 0, the same as a
    // missing one.
    auto size = [](const CObjectPtr& p) {
        const int64_t n = p.IsNull() || !p->IsInteger() ? 0 : p->GetIntegerValue();
        return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
    };
    nWidth = size(Entry(pStreamObject, "Width", "W"));
    nHeight = size(Entry(pStreamObject, "Height", "H"));
}

// Settles the colour transform and the image size, then builds the decoder. For PDF/A files it
// first scans the JPEG markers, and reports what the scan found once the decoder has proved valid.
IByteStream* CreateDCTDecoder(IByteStream* pInner, CObject* pStreamObject, CObject* pParameters) {
    BSE::CDCTParameters settings;
    // A parameter dictionary without ColorTransform leaves the setting at its default; the colour
    // space is consulted just when there is no dictionary at all.
    if (!BSE::IsNull(pParameters)) {
        CObjectPtr p = Entry(pParameters, "ColorTransform");
        if (!p.IsNull())
            settings.m_iColorTransform = static_cast<int32_t>(p->GetIntegerValue());
    } else {
        // Three components, as in DeviceRGB, switch the transform on; one or four switch it off.
        // Without a colour space it is on.
        CObjectPtr pColorSpace = Entry(pStreamObject, "ColorSpace", "CS");
        if (pColorSpace.IsNull())
            settings.m_iColorTransform = 1;
        else
            settings.m_iColorTransform = GetImageColorSpaceComponents(pStreamObject, pColorSpace) == 3 ? 1 : 0;
    }
    ImageSize(pStreamObject, settings.m_iWidth, settings.m_iHeight);
    CFileImpl* pFile = FileOf(pStreamObject);
    const bool bPDFA = pFile != nullptr && pFile->GetCompliance().IsPDFA();
    // Keeps the input referenced through the scan and the decoder's construction, and lets a
    // cached stream take its place without losing the original.
    BSE::CObjectPtr<IByteStream> pInput(pInner);
    uint32_t nFlags = 0;
    bool bScanned = false;
    if (bPDFA) {
        settings.m_bStrict = pFile->IsStrict();
        // The data are read twice: once by the segment scan, once by the decoder.
        if (!pInput->IsReReadable())
            pInput = new BSE::CCachedInputStream(pInput, pStreamObject);
        BSE::CObjectPtr<BSE::CBufferedInputStream> reader(new BSE::CBufferedInputStream(pInput, true, 8192));
        bScanned = TIFF::CJPEGExtractor::ScanMarkers(reader, 0, 0x7FFFFFFF, nFlags) != 0;
        // The scan has moved the input, so it is set back before the decoder starts reading. The
        // cached stream above makes this possible for inputs that can be read once.
        pInput->Reset();
    }
    IByteStream* pDecoder = new BSE::CDCTDecodeFilter(pInput, settings, pStreamObject);
    // An invalid decoder gets no report here, because CreateStreamDecodeFilter rejects it and
    // reports that itself.
    if (bScanned && pDecoder->IsValid()) {
        // Every bit of the mask has to be set: flags of 0x4F lack 0x10 and count as a missing
        // segment. The tests form one chain, so at most one of the three errors is reported, and a
        // broken stream counts just in strict mode.
        if ((nFlags & 0x5F) != 0x5F)
            ReportTo(pStreamObject, new CError(MSG::kRequiredSegmentIsMissingFromDCT));
        else if (nFlags & TIFF::eJPEGArithmetic)
            ReportTo(pStreamObject, new CError(MSG::kDCTEncodedStreamContainsInvalidSegments_8041062D));
        else if ((nFlags & TIFF::eJPEGBroken) && pFile->IsStrict())
            ReportTo(pStreamObject, new CError(MSG::kDCTEncodedStreamContainsInvalidSegments_0342862D));
    }
    return pDecoder;
}

// Gathers the image size and the optional shared globals before it builds the decoder. Missing or
// rejected globals do not stop it; the decoder is then built without them.
IByteStream* CreateJBIG2Decoder(IByteStream* pInner, CObject* pStreamObject, CObject* pParameters) {
    BSE::CJBIG2Parameters settings;
    // The page is cut to the image's size.
    ImageSize(pStreamObject, settings.m_iWidth, settings.m_iHeight);
    CObjectPtr pGlobals = Entry(pParameters, "JBIG2Globals");
    if (!pGlobals.IsNull() && pGlobals->IsStream()) {
        CObjectPtr pFilter = Entry(pGlobals, "Filter");
        bool bProhibited = false;
        // The globals are meant to be plain segment data, so an image codec among their filters is
        // refused. Filter can be one name or an array, and both forms go through this test.
        auto prohibited = [](CObject* p) {
            return IsName(p, "JBIG2Decode") || IsName(p, "JPXDecode") || IsName(p, "DCTDecode");
        };
        if (!pFilter.IsNull() && pFilter->IsArray()) {
            // The loop ends at the first prohibited name, since one is enough to refuse the
            // globals.
            for (int i = 0; i < pFilter->GetSize() && !bProhibited; ++i)
                bProhibited = prohibited(pFilter[i]);
        } else {
            bProhibited = prohibited(pFilter);
        }
        if (bProhibited) {
            BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pStreamObject);
            // The error is built just when a handler exists and its threshold is not above this
            // severity; otherwise the globals are skipped without a report.
            if (pHandler != nullptr && pHandler->GetThreshold() <= 0x80000000u) {
                CError* pError = new CError(MSG::kKeyHasAValueWhichIsProhibited_80410609);
                pError->Add("key", "Filter");
                pError->Add("val", "/JBIG2Decode, /JPXDecode, or /DCTDecode");
                ReportTo(pStreamObject, pError);
            }
        } else if (pGlobals.Get() != pStreamObject) {
            // The pointer test before this keeps an image that names itself as its globals from
            // starting to decode itself again.
            BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pGlobals));
            if (!pData.IsNull()) {
                // The globals are decoded into memory because the decoder needs their length in
                // advance. The copy is bounded by kMaxJBIG2GlobalsBytes, so a small compressed
                // stream cannot expand without limit.
                BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream(0, 8192));
                pCopy->CopyFrom(pData, kMaxJBIG2GlobalsBytes);
                // Copying leaves the position at the end; the decoder has to read the globals from
                // their start.
                pCopy->Reset();
                settings.m_nGlobalsLength = pCopy->GetLength();
                settings.m_pGlobals = pCopy.Get();
            }
        }
    }
    return new BSE::CJBIG2DecodeFilter(pInner, settings, pStreamObject);
}

// The ICCBased colour space of the ICC profile that JPEG 2000 data give as their colour
// specification: a new stream object of the image's file holding the profile, with N from the
// profile's colour space. Null for a profile of another space, or without a file.
CObjectPtr ProfileColorSpace(const BSE::CJPXParameters& settings, CObject* pImage) {
    // The profile space is four ASCII characters packed into a word, first character highest. The
    // result is the component count for N, with 0 for spaces an ICCBased colour space is not built
    // for here.
    const int n = settings.m_uProfileSpace == 0x47524159u                                        ? 1 // 'GRAY'
                  : settings.m_uProfileSpace == 0x52474220u || settings.m_uProfileSpace == 0x4C616220u ? 3 // 'RGB ', 'Lab '
                  : settings.m_uProfileSpace == 0x434D594Bu                                        ? 4 // 'CMYK'
                                                                                                   : 0;
    CFile* pFile = pImage->GetFile();
    if (n == 0 || settings.m_profile.empty() || pFile == nullptr)
        return CObjectPtr();
    // The profile is made an indirect object because a PDF stream cannot stand directly inside an
    // array. Number 0 asks the file for the next free one, and files that cannot create objects
    // answer null.
    CObjectPtr pProfile = pFile->CreateIndirectObject(0, 0, 3);
    if (pProfile.IsNull())
        return CObjectPtr();
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("N", CObjectPtr(new CIntegerObject(static_cast<int64_t>(n))));
    // Length is the plain size of the profile, since the new stream has no Filter entry.
    pDict->AddEntry("Length", CObjectPtr(new CIntegerObject(static_cast<int64_t>(settings.m_profile.size()))));
    pProfile->SetValueObject(pDict);
    pProfile->SetStreamObject(CObjectPtr(new CStreamObject(
        BSE::CObjectPtr<IByteStream>(new BSE::CMemoryStream(settings.m_profile.data(), settings.m_profile.size())).Get())));
    // The result has the form [/ICCBased 12 0 R], with the new object as second element.
    CObjectPtr pSpace(new CArrayObject());
    pSpace->Add(CObjectPtr(new CNameObject("ICCBased")));
    pSpace->Add(pProfile);
    return pSpace;
}

// Builds the decoder, reports what it found in the JPEG 2000 header against the file's PDF/A part,
// and then adds the colour space and bit depth to an image dictionary that lacks them.
IByteStream* CreateJPXDecoder(IByteStream* pInner, CObject* pStreamObject) {
    BSE::CJPXParameters settings;
    // All check bits start set. After construction a cleared bit is read as a failed check, so the
    // settings must not be evaluated before the decoder exists.
    settings.m_iCheckFlags = BSE::eJPXCheckAll;
    const bool bHasColorSpace = !GetImageColorSpaceEntry(pStreamObject).IsNull();
    // Without a colour space of the image the data's own applies: sYCC samples are given as RGB.
    settings.m_bYCCAsRGB = !bHasColorSpace;
    ImageSize(pStreamObject, settings.m_iWidth, settings.m_iHeight);
    IByteStream* pDecoder = new BSE::CJPXDecodeFilter(pInner, settings, pStreamObject);
    CFileImpl* pFile = FileOf(pStreamObject);
    const int nPart = pFile != nullptr ? pFile->GetCompliance().GetPart() : 0;
    const int nFlags = settings.m_iCheckFlags;
    CObjectPtr pSMaskInData = Entry(pStreamObject, "SMaskInData");
    // The opacity check counts just when the image takes its soft mask from the data, that is,
    // when SMaskInData is present and not 0.
    const bool bOpacity = !pSMaskInData.IsNull() && pSMaskInData->GetIntegerValue() != 0;
    // Parts 2 and 3 get a separate error for each failed check. Other files get one general error,
    // and for fewer checks: colour depths, depth range and, when used, opacity.
    if (nPart == 2 || nPart == 3) {
        // With a palette the channels that count are those of the palette's colours: one index
        // component with a palette of 3 components gives 3.
        const int nChannels = settings.m_iPaletteEntries > 0 ? settings.m_iPaletteComponents : settings.m_iComponents;
        if (nChannels != 1 && nChannels != 3 && nChannels != 4)
            ReportWithInt(pStreamObject, MSG::kNumberOfColorChannelsInThe, "n", nChannels);
        if (!(nFlags & BSE::eJPXCheckApprox))
            ReportTo(pStreamObject, new CError(MSG::kJPEG2000DataWithMultipleColorSpace));
        if (!(nFlags & BSE::eJPXCheckMethod))
            ReportTo(pStreamObject, new CError(MSG::kValueOfTheMETHEntryIn));
        if (!(nFlags & BSE::eJPXCheckColorDepths))
            ReportTo(pStreamObject, new CError(MSG::kAllColorChannelsInJPEG2000Data));
        if (!(nFlags & BSE::eJPXCheckDepthRange))
            ReportTo(pStreamObject, new CError(MSG::kAllChannelsInJPEG2000DataMust));
        // An image with its own colour space overrides the one in the data, so this check matters
        // when there is none.
        if (!bHasColorSpace && !(nFlags & BSE::eJPXCheckNoCIEJab))
            ReportTo(pStreamObject, new CError(MSG::kJPEG2000EnumeratedColourSpace19CIEJab));
        if (!(nFlags & BSE::eJPXCheckOpacity) && bOpacity)
            ReportTo(pStreamObject, new CError(MSG::kJPEG2000DataContainsInvalidOpacityChannels));
    } else if (!(nFlags & BSE::eJPXCheckColorDepths) || !(nFlags & BSE::eJPXCheckDepthRange) ||
               (!(nFlags & BSE::eJPXCheckOpacity) && bOpacity)) {
        ReportTo(pStreamObject, new CError(MSG::kErrorInJPEG2000Data_8041061B));
    }
    // These two bits work the other way round from the checks above: set means trouble. They are
    // tested for every file, whatever its part.
    if (nFlags & BSE::eJPXFlagError)
        ReportTo(pStreamObject, new CError(MSG::kErrorInJPEG2000Data_8041061B));
    if (nFlags & BSE::eJPXFlagRecoverable)
        ReportTo(pStreamObject, new CError(MSG::kErrorInJPEG2000Data_0041861B));
    // The dictionary gains what the data tell and it lacks.
    if (!bHasColorSpace && !BSE::IsNull(pStreamObject)) {
        // An ICC colour space gives null here and is handled through the embedded profile below;
        // other kinds leave the dictionary without a ColorSpace.
        const char* szBase = settings.m_iColorSpace == BSE::eJPXGray  ? "DeviceGray"
                             : settings.m_iColorSpace == BSE::eJPXRGB  ? "DeviceRGB"
                             : settings.m_iColorSpace == BSE::eJPXCMYK ? "DeviceCMYK"
                                                                       : nullptr;
        CObjectPtr pBase = szBase != nullptr ? CObjectPtr(new CNameObject(szBase)) : CObjectPtr();
        if (pBase.IsNull() && settings.m_iColorSpace == BSE::eJPXICC)
            pBase = ProfileColorSpace(settings, pStreamObject);
        if (!pBase.IsNull()) {
            // Palette data become [/Indexed base hival lookup]. The third element is the highest
            // index, not the count, so 256 entries give 255.
            if (settings.m_iPaletteEntries > 0) {
                CObjectPtr pIndexed(new CArrayObject());
                pIndexed->Add(CObjectPtr(new CNameObject("Indexed")));
                pIndexed->Add(pBase);
                pIndexed->Add(CObjectPtr(new CIntegerObject(settings.m_iPaletteEntries - 1)));
                const size_t nLookup = static_cast<size_t>(settings.m_iPaletteEntries) *
                                       static_cast<size_t>(settings.m_iPaletteComponents);
                // 256 entries of 3 components need 768 bytes. The smaller of that and the bytes at
                // hand is taken, so the string does not read past the palette.
                const size_t nHave = std::min(nLookup, settings.m_palette.size());
                pIndexed->Add(CObjectPtr(new CStringObject(settings.m_palette.data(), static_cast<int>(nHave))));
                pStreamObject->AddEntry("ColorSpace", pIndexed);
            } else {
                pStreamObject->AddEntry("ColorSpace", pBase);
            }
        }
    }
    // An entry the image already has is kept, and a bit depth of 0 adds nothing.
    if (!BSE::IsNull(pStreamObject) && Entry(pStreamObject, "BitsPerComponent", "BPC").IsNull() &&
        settings.m_iBitDepth != 0)
        pStreamObject->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(settings.m_iBitDepth)));
    return pDecoder;
}

} // namespace

// Image and colour-space properties ----------------------------------------------------------

namespace {
// Just the pointer is kept, so the table must live as long as it is set. Null means no services,
// and the functions below then read the dictionary themselves.
const SImageFilterServices* g_pImageServices = nullptr;
}

void SetImageFilterServices(const SImageFilterServices* pServices) {
    g_pImageServices = pServices;
}

const SImageFilterServices* GetImageFilterServices() { return g_pImageServices; }

// The service answers when its slot is filled; each slot is tested by itself, so a table may
// supply some functions and leave the others to the dictionary. A missing Width gives 0.
int GetImageWidth(CObject* pImage) {
    if (g_pImageServices != nullptr && g_pImageServices->m_pfnWidth != nullptr)
        return g_pImageServices->m_pfnWidth(pImage);
    CObjectPtr p = Entry(pImage, "Width", "W");
    return p.IsNull() ? 0 : static_cast<int>(p->GetIntegerValue());
}

int GetImageHeight(CObject* pImage) {
    if (g_pImageServices != nullptr && g_pImageServices->m_pfnHeight != nullptr)
        return g_pImageServices->m_pfnHeight(pImage);
    CObjectPtr p = Entry(pImage, "Height", "H");
    return p.IsNull() ? 0 : static_cast<int>(p->GetIntegerValue());
}

// An image without the entry counts as having 1 bit per component, not 0.
int GetImageBitsPerComponent(CObject* pImage) {
    if (g_pImageServices != nullptr && g_pImageServices->m_pfnBitsPerComponent != nullptr)
        return g_pImageServices->m_pfnBitsPerComponent(pImage);
    CObjectPtr p = Entry(pImage, "BitsPerComponent", "BPC");
    return p.IsNull() ? 1 : static_cast<int>(p->GetIntegerValue());
}

namespace {
// When set, this replaces GetColorSpaceComponents for images, and it is also given the stream
// object, which the built-in function does not see.
TColorSpaceComponentsHook g_pfnColorSpaceComponents = nullptr;
}

void SetColorSpaceComponentsHook(TColorSpaceComponentsHook pfnHook) {
    g_pfnColorSpaceComponents = pfnHook;
}

TColorSpaceComponentsHook GetColorSpaceComponentsHook() { return g_pfnColorSpaceComponents; }

int GetImageColorSpaceComponents(CObject* pStreamObject, CObject* pColorSpace) {
    TColorSpaceComponentsHook pfn = g_pfnColorSpaceComponents;
    return pfn != nullptr ? pfn(pStreamObject, pColorSpace) : GetColorSpaceComponents(pColorSpace);
}

// A reference whose target is null counts as no colour space, as PDF treats such a reference like
// the null object. CreateJPXDecoder relies on this to decide whether the data's own colour space
// applies.
CObjectPtr GetImageColorSpaceEntry(CObject* pImage) {
    CObjectPtr p = Entry(pImage, "ColorSpace", "CS");
    return !p.IsNull() && p->GetType() == eIndirect && p->GetValueObject().IsNull() ? CObjectPtr() : p;
}

// Reduces a colour space to its component count, with 0 for one it cannot tell. An array without a
// case of its own is replaced by its first element and looked at again: [/CalRGB <<...>>] becomes
// /CalRGB and gives 3.
int GetColorSpaceComponents(CObject* pColorSpace) {
    CObjectPtr p(pColorSpace);
    // The limit of 8 rounds ends the search in arrays nested in their own first element.
    for (int nDepth = 0; nDepth < 8 && !p.IsNull(); ++nDepth) {
        if (p->IsName()) {
            const char* sz = p->GetName();
            if (Is(sz, "DeviceGray", "G") || Is(sz, "CalGray"))
                return 1;
            if (Is(sz, "DeviceRGB", "RGB") || Is(sz, "CalRGB") || Is(sz, "Lab"))
                return 3;
            // (CalCMYK is read as DeviceCMYK.)
            if (Is(sz, "DeviceCMYK", "CMYK") || Is(sz, "CalCMYK"))
                return 4;
            // An Indexed image has one sample per pixel, the index, however many components its
            // base has.
            if (Is(sz, "Indexed", "I") || Is(sz, "Pattern"))
                return 1;
            return 0;
        }
        // The size is tested before the first element is read, so an empty array gives 0.
        if (!p->IsArray() || p->GetSize() == 0)
            return 0;
        CObjectPtr pFamily = p[0];
        // The count comes from N in the profile stream's dictionary and not from the profile
        // itself; without N it is 0.
        if (IsName(pFamily, "ICCBased")) {
            CObjectPtr n = Entry(p[1], "N");
            return n.IsNull() ? 0 : static_cast<int>(n->GetIntegerValue());
        }
        if (IsName(pFamily, "Indexed") || IsName(pFamily, "I") || IsName(pFamily, "Separation"))
            return 1;
        // The second element lists the colorant names, and its length is the count: [/DeviceN
        // [/Cyan /Spot] ...] gives 2.
        if (IsName(pFamily, "DeviceN")) {
            CObjectPtr pNames = p[1];
            return !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
        }
        if (p->GetSize() == 1) {
            p = pFamily; // [/DeviceRGB] and the like
            continue;
        }
        p = pFamily; // [/CalRGB <<...>>], [/Lab <<...>>]
    }
    return 0;
}

// Decoders ------------------------------------------------------------------------------------

IByteStream* CreateDecodeFilter(IByteStream* pInner, const char* szName, CObject* pStreamObject,
                                CObject* pParameters) {
    // Creates one decoding stage over pInner. Null means the name is unknown or the stage could
    // not be made; pInner is then not released here, which is left to the caller.
    if (szName == nullptr || BSE::IsNull(pInner) || !pInner->IsValid())
        return nullptr;
    // Parameters that are not a dictionary are treated as absent, so every filter below falls back
    // to its defaults.
    if (BSE::IsNull(pParameters) || !pParameters->IsDictionary())
        pParameters = nullptr;
    BSE::IErrorContext* pContext = BSE::IsNull(pStreamObject) ? nullptr : pStreamObject;
    if (Is(szName, "ASCIIHexDecode", "AHx"))
        return new BSE::CASCIIHexDecodeFilter(pInner, pContext);
    if (Is(szName, "ASCII85Decode", "A85"))
        return new BSE::CASCII85DecodeFilter(pInner, pContext);
    if (Is(szName, "RunLengthDecode", "RL"))
        return new BSE::CRunLengthDecodeFilter(pInner, pContext);
    if (Is(szName, "LZWDecode", "LZW")) {
        BSE::CLZWParameters settings;
        // EarlyChange is 1 unless given, as the PDF standard has it; a wrong value would shift the
        // point where the code length grows and garble the data after it.
        settings.m_iEarlyChange = IntParameter(pParameters, "EarlyChange", 1);
        return WithPredictor(new BSE::CLZWDecodeFilter(pInner, settings, pContext), pParameters, pStreamObject);
    }
    if (Is(szName, "FlateDecode", "Fl"))
        return WithPredictor(new BSE::CFlateDecodeFilter(pInner, pContext), pParameters, pStreamObject);
    if (Is(szName, "CCITTFaxDecode", "CCF")) {
        BSE::CCCITTFaxParameters settings;
        // The defaults are those of the PDF standard: K 0, 1728 columns, and an end-of-block
        // pattern expected.
        settings.m_iK = IntParameter(pParameters, "K", 0);
        settings.m_iColumns = IntParameter(pParameters, "Columns", 1728);
        settings.m_iRows = IntParameter(pParameters, "Rows", 0);
        settings.m_iDamagedRowsBeforeError = IntParameter(pParameters, "DamagedRowsBeforeError", 0);
        settings.m_bBlackIs1 = BoolParameter(pParameters, "BlackIs1", false);
        settings.m_bEncodedByteAlign = BoolParameter(pParameters, "EncodedByteAlign", false);
        settings.m_bEndOfLine = BoolParameter(pParameters, "EndOfLine", false);
        settings.m_bEndOfBlock = BoolParameter(pParameters, "EndOfBlock", true);
        // With no row count and no end-of-block pattern, nothing in the data says where the image
        // ends, so the image height supplies the number of rows.
        if (settings.m_iRows == 0 && !settings.m_bEndOfBlock)
            settings.m_iRows = GetImageHeight(pStreamObject);
        return new BSE::CCCITTFaxDecodeFilter(pInner, settings, pContext);
    }
    if (Is(szName, "DCTDecode", "DCT"))
        return CreateDCTDecoder(pInner, pStreamObject, pParameters);
    if (Is(szName, "JBIG2Decode"))
        return CreateJBIG2Decoder(pInner, pStreamObject, pParameters);
    if (Is(szName, "JPXDecode"))
        return CreateJPXDecoder(pInner, pStreamObject);
    if (Is(szName, "Crypt")) {
        // Crypt without a Name means Identity, the default in the PDF standard. Any other name is
        // traced and answered with null.
        CObjectPtr pName = Entry(pParameters, "Name");
        // Identity: the raw data, without the file's default decryption.
        if (pName.IsNull() || IsName(pName, "Identity")) {
            // This finds the decrypting stage when it lies directly beneath. With another filter
            // in between, or for data that were not encrypted, the inner stream is returned
            // unchanged.
            auto* pDecrypt = dynamic_cast<CDecryptFilter*>(pInner);
            IByteStream* pUnder = pDecrypt != nullptr ? pDecrypt->GetInnerStream() : nullptr;
            if (pUnder == nullptr)
                return pInner;
            // A new stream over the undecrypted data; the decrypting one goes.
            IByteStream* pResult = new BSE::CDelegateFilter(pUnder, nullptr);
            // Dropped after the new stream has been built over pUnder: releasing the decrypting
            // filter first could free the stream under it.
            BSE::CObjectPtr<IByteStream> drop(pInner);
            return pResult;
        }
        BSE_TRACE("D", kComponent, "Crypt filter not supported.");
        return nullptr;
    }
    return nullptr;
}

// Wraps CreateDecodeFilter for streams of a file: a failed stage is released and reported, a
// working one is checked against the file's compliance. A breach of compliance is reported but
// does not stop the decoding.
IByteStream* CreateStreamDecodeFilter(CObject* pStreamObject, const char* szName, CObject* pParameters,
                                      IByteStream* pInner) {
    IByteStream* pDecoder = CreateDecodeFilter(pInner, szName, pStreamObject, pParameters);
    if (pDecoder == nullptr || !pDecoder->IsValid()) {
        // The inner stream goes with the failed stage: a new one is freed.
        BSE::CObjectPtr<IByteStream> drop(pDecoder != nullptr ? pDecoder : pInner);
        // A null name is reported as an empty text, since the error needs a text to show.
        ReportWithText(pStreamObject, MSG::kFilterIsUnknown, "name", szName != nullptr ? szName : "");
        return nullptr;
    }
    CFileImpl* pFile = FileOf(pStreamObject);
    // A code of 0 skips all checks below. A code other than 0 implies both a file and a stream
    // object, so the block uses them without testing for null.
    const TPDFCompliance nCode = pFile != nullptr ? pFile->GetCompliance().GetCode() : 0;
    if (nCode != 0 && szName != nullptr) {
        // Compliance codes are compared as numbers: the JPXDecode ban holds up to and including
        // this code. The LZW ban below depends on PDF/A alone.
        if (nCode <= 0x1402 && Is(szName, "JPXDecode"))
            ReportWithText(pStreamObject, MSG::kDictionaryMustNotContainTheKey, "key", szName);
        if (pFile->GetCompliance().IsPDFA() && Is(szName, "LZWDecode", "LZW"))
            ReportWithText(pStreamObject, MSG::kDictionaryMustNotContainTheKey, "key", szName);
        // The generation number -2 marks the stream object of an inline image, for which other
        // filter rules hold.
        const bool bInline = pStreamObject->GetGenNumber() == -2;
        if (bInline) {
            // The parameter for the short form carries a second full name here, so the test
            // matches either filter.
            if (Is(szName, "JBIG2Decode", "JPXDecode"))
                ReportWithText(pStreamObject, MSG::kDictionaryMustNotContainTheKey, "key", szName);
        } else if (IsAbbreviatedFilterName(szName)) {
            // Short names are allowed in inline images: "Fl" there passes, while the same name on
            // an ordinary stream is reported.
            ReportWithText(pStreamObject, MSG::kAbbreviationNotAllowedOutsideOfInline, "name", szName);
        }
    }
    return pDecoder;
}

// Encoders ------------------------------------------------------------------------------------

IByteStream* CreateEncodeFilter(IByteStream* pOutput, const char* szName, CObject* pStreamObject,
                                CObject*& pParameters, bool bQuick) {
    // Creates the encoding stage that writes to pOutput, chosen by the name of the matching decode
    // filter. On null the output is left to the caller.
    if (szName == nullptr || BSE::IsNull(pOutput))
        return nullptr;
    BSE::IErrorContext* pContext = BSE::IsNull(pStreamObject) ? nullptr : pStreamObject;
    if (Is(szName, "ASCIIHexDecode", "AHx")) {
        // pParameters is passed by reference. Setting it to null tells the caller that the data
        // were encoded without parameters, so none of the old ones should describe them.
        pParameters = nullptr;
        return new BSE::CASCIIHexEncodeFilter(pOutput, pContext);
    }
    if (Is(szName, "ASCII85Decode", "A85")) {
        pParameters = nullptr;
        return new BSE::CASCII85EncodeFilter(pOutput, pContext);
    }
    if (Is(szName, "RunLengthDecode", "RL")) {
        pParameters = nullptr;
        return new BSE::CRunLengthEncodeFilter(pOutput, pContext);
    }
    if (Is(szName, "LZWDecode", "LZW")) {
        // Clearing the parameters also drops an old Predictor or EarlyChange, which would make a
        // reader decode the new data wrongly.
        pParameters = nullptr;
        return new BSE::CLZWEncodeFilter(pOutput, pContext);
    }
    if (Is(szName, "FlateDecode", "Fl")) {
        pParameters = nullptr;
        // bQuick matters to Flate alone; the other encoders here do not receive it.
        return new BSE::CFlateEncodeFilter(pOutput, pContext, false, bQuick);
    }
    // Names not handled above go to the installed services, which can change pParameters through
    // the reference. Without a service the answer is null and the parameters stay as they were.
    if (g_pImageServices != nullptr && g_pImageServices->m_pfnCreateEncoder != nullptr)
        return g_pImageServices->m_pfnCreateEncoder(pOutput, szName, pStreamObject, pParameters);
    return nullptr;
}

} // namespace PDF
