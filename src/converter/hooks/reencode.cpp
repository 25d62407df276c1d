// Stream re-encoding and image repair: the filters PDF/A does not allow replaced (LZW in every
// part, JPEG 2000 in PDF/A-1), abbreviated filter names expanded, JPEG and JPEG 2000 data
// compressed again when the analysis asks for it, image dimensions taken from the codec data
// when the declared ones do not fit, and images that cannot be repaired removed.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "base/error.h"
#include "colour/function.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "images/filters/channelfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/dct.h"
#include "streams/memorystream.h"
#include "streams/jbig2.h"
#include "streams/jpx.h"
#include "streams/limits.h"

namespace PDF {

bool IsIdentityTransfer(CObject* pValue);

namespace {

constexpr uint32_t kFlagReencode = 0x80;
constexpr uint32_t kFlagCheckSize = 0x100;

bool Named(CObject* p, const char* szName) {
    CObjectPtr v = DirectValue(p);
    return !v.IsNull() && v->IsName() && std::string(v->GetName()) == szName;
}

const char* NameOf(CObject* p) {
    CObjectPtr v = DirectValue(p);
    return v.IsNull() || !v->IsName() ? nullptr : v->GetName();
}

// The colour-space facts the DCT choice needs, read from the image dictionary.
struct SImageSpace {
    bool has = false;
    bool indexed = false;
    int components = 0;
};

SImageSpace ImageSpace(CObject* pDictionary) {
    SImageSpace space;
    CObjectPtr pSpace = DirectValue(GetEntry(pDictionary, "ColorSpace").Get());
    if (pSpace.IsNull())
        pSpace = DirectValue(GetEntry(pDictionary, "CS").Get());
    if (pSpace.IsNull())
        return space;
    space.has = true;
    CObjectPtr pFamily = pSpace->IsArray() && pSpace->GetSize() > 0 ? DirectValue((*pSpace)[0].Get()) : pSpace;
    space.indexed = Named(pFamily.Get(), "Indexed") || Named(pFamily.Get(), "I");
    space.components = GetColorSpaceComponents(pSpace.Get());
    return space;
}

int IntegerEntry(CObject* pDictionary, const char* szKey, int nDefault) {
    CObjectPtr p = DirectValue(GetEntry(pDictionary, szKey).Get());
    if (p.IsNull() || p->GetType() != eInteger)
        return nDefault;
    const int64_t v = p->GetIntegerValue();
    return v > INT32_MAX || v < INT32_MIN ? nDefault : static_cast<int>(v);
}

// The dimensions a JPEG, JPEG 2000 or JBIG2 decoder of the source's filter chain reads from
// its codec header; false when no stage gives non-zero dimensions.
bool ProbeCodecDimensions(CObject* pSource, int& nWidth, int& nHeight) {
    CObjectPtr pValue = pSource->GetValueObject();
    CObjectPtr pFilter = DirectValue(GetEntry(pValue.Get(), "Filter").Get());
    if (pFilter.IsNull())
        pFilter = DirectValue(GetEntry(pValue.Get(), "F").Get());
    CObjectPtr pParameters = DirectValue(GetEntry(pValue.Get(), "DecodeParms").Get());
    if (pParameters.IsNull())
        pParameters = DirectValue(GetEntry(pValue.Get(), "DP").Get());
    if (pFilter.IsNull())
        return false;
    const int nStages = pFilter->IsArray() ? pFilter->GetSize() : 1;
    BSE::CObjectPtr<IByteStream> pStage(pSource->GetStream());
    for (int i = 0; i < nStages && pStage; ++i) {
        CObjectPtr pName = pFilter->IsArray() ? DirectValue((*pFilter)[i].Get()) : pFilter;
        CObjectPtr pStageParameters =
            !pParameters.IsNull() && pParameters->IsArray() ? DirectValue((*pParameters)[i].Get()) : pParameters;
        if (pName.IsNull() || !pName->IsName())
            return false;
        IByteStream* pNext = CreateDecodeFilter(pStage.Get(), pName->GetName(), pSource, pStageParameters.Get());
        if (pNext == nullptr)
            return false;
        pStage = pNext;
        if (!pStage->IsValid())
            return false;
        int w = 0, h = 0;
        if (auto* pDCT = dynamic_cast<BSE::CDCTDecodeFilter*>(pStage.Get())) {
            w = pDCT->GetParameters().m_iWidth;
            h = pDCT->GetParameters().m_iHeight;
        } else if (auto* pJPX = dynamic_cast<BSE::CJPXDecodeFilter*>(pStage.Get())) {
            w = pJPX->GetParameters().m_iWidth;
            h = pJPX->GetParameters().m_iHeight;
        } else if (auto* pJBIG2 = dynamic_cast<BSE::CJBIG2DecodeFilter*>(pStage.Get())) {
            w = pJBIG2->GetWidth();
            h = pJBIG2->GetHeight();
        } else {
            continue;
        }
        if (w > 0 && h > 0) {
            nWidth = w;
            nHeight = h;
            return true;
        }
    }
    return false;
}

// The image's colours with the soft mask's Matte pre-multiplication undone (PDF/A-1 has no
// soft masks to undo it); null when the image has no such mask or the filter cannot work.
BSE::CObjectPtr<IImageStream> Unmatte(CObject* pSource, IImageStream* pColors) {
    CImage image(pSource);
    CObjectPtr pMask = DirectValue(GetEntry(pSource->GetValueObject().Get(), "SMask").Get());
    CObjectPtr pMaskStream = GetEntry(pSource->GetValueObject().Get(), "SMask");
    if (pMask.IsNull() || pMaskStream.IsNull() || !pMaskStream->IsStream())
        return BSE::CObjectPtr<IImageStream>();
    CImage mask(pMaskStream);
    SUnmatteFormat format;
    int nMatte = 0;
    if (!mask.GetMatte(format.m_matte.m_aComponents, nMatte) || nMatte <= 0 || mask.GetWidth() != image.GetWidth() ||
        mask.GetHeight() != image.GetHeight() || image.GetBitsPerComponent() != 8)
        return BSE::CObjectPtr<IImageStream>();
    format.m_matte.m_nCount = nMatte;
    IImageStream* pAlpha = mask.GetSampleStream();
    if (pAlpha == nullptr)
        return BSE::CObjectPtr<IImageStream>();
    pAlpha->Reset();
    format.m_pColorSpace = image.GetColorSpace();
    format.m_iBitsPerComponent = 8;
    format.m_iWidth = image.GetWidth();
    format.m_iHeight = image.GetHeight();
    format.m_pSoftMask = new BSE::CBufferedInputStream(pAlpha);
    format.m_iSoftMaskBitsPerComponent = mask.GetBitsPerComponent();
    BSE::CObjectPtr<IImageStream> pFilter(new CUnmatteFilter(pColors, &format));
    return pFilter->IsValid() ? pFilter : BSE::CObjectPtr<IImageStream>();
}

// 8-bit samples of n components mapped through one table per component.
class CTransferMapFilter : public BSE::CDecodeFilter {
public:
    CTransferMapFilter(IByteStream* pInner, std::vector<std::array<unsigned char, 256>> tables)
        : BSE::CDecodeFilter(pInner, nullptr), m_tables(std::move(tables)) {}

protected:
    ~CTransferMapFilter() override = default;
    size_t OnRead(unsigned char* pBuffer, size_t nSize) override {
        const size_t nGot = m_pInner->Read(pBuffer, nSize);
        const size_t n = m_tables.size();
        for (size_t i = 0; i < nGot; ++i)
            pBuffer[i] = m_tables[(static_cast<size_t>(m_nPosition) + i) % n][pBuffer[i]];
        return nGot;
    }

private:
    std::vector<std::array<unsigned char, 256>> m_tables;
};

// The painting state's transfer function baked into the samples of an 8-bit DeviceGray,
// DeviceRGB or DeviceCMYK image; null when there is none or it does not apply.
BSE::CObjectPtr<IImageStream> ApplyTransfer(CConverter* pConverter, CObject* pSource, IImageStream* pSamples) {
    if (pConverter->m_currentContent == nullptr)
        return BSE::CObjectPtr<IImageStream>();
    const CGraphicsState& state = pConverter->m_currentContent->GetGraphicsState();
    CObjectPtr pTransfer = DirectValue(state.m_pTransfer2.Get());
    if (pTransfer.IsNull())
        pTransfer = DirectValue(state.m_pTransfer.Get());
    if (pTransfer.IsNull() || IsIdentityTransfer(pTransfer.Get()))
        return BSE::CObjectPtr<IImageStream>();
    CImage image(pSource);
    CColorSpace* pSpace = image.GetColorSpace();
    // Samples read through a Decode array are left as they are.
    if (image.IsImageMask() || image.GetBitsPerComponent() != 8 || pSpace == nullptr || !image.GetDecode().IsNull() ||
        GetEntry(pSource->GetValueObject().Get(), "ColorSpace").IsNull())
        return BSE::CObjectPtr<IImageStream>();
    const int nFamily = pSpace->GetFamily();
    if (nFamily != DOC::eFamilyDeviceGray && nFamily != DOC::eFamilyDeviceRGB && nFamily != DOC::eFamilyDeviceCMYK)
        return BSE::CObjectPtr<IImageStream>();
    const bool bInverted = nFamily == DOC::eFamilyDeviceCMYK;
    const int n = pSpace->GetComponentCount();
    std::vector<std::unique_ptr<CFunction>> functions;
    if (pTransfer->IsArray()) {
        if (pTransfer->GetSize() < n)
            return BSE::CObjectPtr<IImageStream>();
        for (int i = 0; i < std::min(pTransfer->GetSize(), 4); ++i) {
            functions.emplace_back(CFunction::Create((*pTransfer)[i].Get()));
            if (!functions.back())
                return BSE::CObjectPtr<IImageStream>();
        }
        if (n == 1)
            functions.resize(1);
    } else {
        functions.emplace_back(CFunction::Create(pTransfer.Get()));
        if (!functions.back() || functions.back()->GetInputCount() != n)
            return BSE::CObjectPtr<IImageStream>();
    }
    std::vector<std::array<unsigned char, 256>> tables(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        CFunction* pFunction = functions.size() > 1 ? functions[static_cast<size_t>(k)].get() : functions[0].get();
        if (pFunction->GetInputCount() < 1 || pFunction->GetOutputCount() < 1)
            return BSE::CObjectPtr<IImageStream>();
        std::vector<double> in(static_cast<size_t>(pFunction->GetInputCount()), 0.0);
        std::vector<double> out(static_cast<size_t>(pFunction->GetOutputCount()), 0.0);
        for (int v = 0; v < 256; ++v) {
            const double x = v / 255.0;
            in[0] = bInverted ? 1.0 - x : x;
            pFunction->Evaluate(in.data(), out.data());
            double y = bInverted ? 1.0 - out[0] : out[0];
            y = y < 0 ? 0 : y > 1 ? 1 : y;
            tables[static_cast<size_t>(k)][static_cast<size_t>(v)] = static_cast<unsigned char>(y * 255.0 + 0.5);
        }
    }
    return BSE::CObjectPtr<IImageStream>(new CTransferMapFilter(pSamples, std::move(tables)));
}

void RecordImageEvent(CConverter* pConverter, uint32_t nCode, uint32_t nMessage) {
    const BSE::CError text(nMessage);
    pConverter->AddConversionEvent(2, nCode, ErrorMessage(&text));
}

} // namespace

bool CConverter::ReencodeStreamCopy(CObject* pSource, CObject* pCopy, uint32_t nFlags) {
    const void* pRole = m_keyTag;
    if (pRole == FormKeys || pRole == TilingPatternKeys || !pSource->IsStream() || !pCopy->IsStream())
        return true;
    CObjectPtr pValue = pCopy->GetValueObject();
    if (pValue.IsNull() || !pValue->IsDictionary())
        return true;
    // Forms and patterns reached in other roles (appearances, glyph procedures) hold content
    // converted on its own.
    if (Named(GetEntry(pValue.Get(), "Subtype").Get(), "Form") || !GetEntry(pValue.Get(), "PatternType").IsNull())
        return true;
    const bool bImage = pRole == ImageKeys || pRole == ThumbnailTag || pRole == ImageMaskTag || pRole == ImageSoftMaskTag;
    const bool bPart1 = m_compliance.GetPart() == 1;
    CObjectPtr pFilter = DirectValue(GetEntry(pValue.Get(), "Filter").Get());
    CObjectPtr pParameters = DirectValue(GetEntry(pValue.Get(), "DecodeParms").Get());
    CObjectPtr pName = pFilter;
    CObjectPtr pLastParameters = pParameters;
    bool bLZW = false, bJPX = false;
    if (!pFilter.IsNull() && pFilter->IsArray()) {
        const int n = pFilter->GetSize();
        pName = n > 0 ? DirectValue((*pFilter)[n - 1].Get()) : CObjectPtr();
        pLastParameters = !pParameters.IsNull() && pParameters->IsArray() && pParameters->GetSize() > 0
                              ? DirectValue((*pParameters)[pParameters->GetSize() - 1].Get())
                              : CObjectPtr();
        for (int i = 0; i < n; ++i) {
            bLZW = bLZW || Named((*pFilter)[i].Get(), "LZWDecode");
            bJPX = bJPX || Named((*pFilter)[i].Get(), "JPXDecode");
        }
    } else {
        bLZW = Named(pFilter.Get(), "LZWDecode");
        bJPX = Named(pFilter.Get(), "JPXDecode");
    }
    const SImageSpace space = ImageSpace(pValue.Get());
    const int nBits = IntegerEntry(pValue.Get(), "BitsPerComponent", 0);
    const bool bDCTFits =
        space.has && !space.indexed && (space.components == 1 || space.components == 3 || space.components == 4);

    std::string newName;
    CObjectPtr pNewParameters;
    bool bDCTChoice = false;
    auto quality = [&](CObject* pGiven) {
        CObjectPtr pResult(new CDictionaryObject());
        if (pGiven != nullptr && pGiven->IsDictionary())
            for (int nPos = pGiven->GetBegin(); nPos != pGiven->GetEnd(); nPos = pGiven->GetNext(nPos))
                if (const char* szKey = pGiven->GetKey(nPos))
                    pResult->AddEntry(szKey, pGiven->GetValue(nPos));
        CObjectPtr pQuality = DirectValue(GetEntry(pResult.Get(), "Quality").Get());
        if (pQuality.IsNull() || pQuality->GetType() != eInteger)
            pResult->AddEntry("Quality", CObjectPtr(new CIntegerObject(m_nJpegQuality)));
        return pResult;
    };
    auto dctChoice = [&]() {
        bDCTChoice = true;
        if (bDCTFits && nBits == 8) {
            newName = "DCTDecode";
            pNewParameters = new CDictionaryObject();
            pNewParameters->AddEntry("Quality", CObjectPtr(new CIntegerObject(m_nJpegQuality)));
        } else {
            newName = "FlateDecode";
        }
    };
    if (bLZW || (bPart1 && bJPX)) {
        if (!bLZW)
            dctChoice();
        else
            newName = "FlateDecode";
    } else if ((nFlags & (kFlagReencode | kFlagCheckSize)) == 0) {
        if (pRole == ImageKeys) {
            BSE::CObjectPtr<IByteStream> pColors(GetDecodedStream(pSource));
            BSE::CObjectPtr<IImageStream> pUnmatted = pColors && bPart1 ? Unmatte(pSource, pColors.Get())
                                                                        : BSE::CObjectPtr<IImageStream>();
            if (pColors)
                if (BSE::CObjectPtr<IImageStream> pMapped = ApplyTransfer(this, pSource, (pUnmatted ? pUnmatted : pColors).Get()))
                    pUnmatted = pMapped;
            if (pUnmatted) {
                const char* szName = NameOf(pName.Get());
                const bool bKeep = szName != nullptr && !(pFilter->IsArray() && pFilter->GetSize() > 1);
                pValue->DeleteEntry("Filter");
                pValue->DeleteEntry("DecodeParms");
                pCopy->Encode(pUnmatted.Get(), bKeep ? szName : "FlateDecode",
                              bKeep ? pLastParameters.Get() : nullptr);
            }
        }
        return true;
    } else {
        const char* szName = NameOf(pName.Get());
        const std::string name = szName != nullptr ? szName : "";
        if (name.empty()) {
            pNewParameters = pLastParameters;
        } else if (name == "JBIG2Decode") {
            newName = name;
            if (!pLastParameters.IsNull() && pLastParameters->IsDictionary()) {
                pNewParameters = new CDictionaryObject();
                for (int nPos = pLastParameters->GetBegin(); nPos != pLastParameters->GetEnd();
                     nPos = pLastParameters->GetNext(nPos))
                    if (const char* szKey = pLastParameters->GetKey(nPos))
                        if (std::string(szKey) != "JBIG2Globals")
                            pNewParameters->AddEntry(szKey, pLastParameters->GetValue(nPos));
            }
        } else if (name == "DCTDecode") {
            if (!space.has || space.indexed || !bDCTFits) {
                newName = "FlateDecode";
            } else {
                newName = name;
                pNewParameters = quality(pLastParameters.Get());
            }
        } else if (name == "JPXDecode") {
            newName = name;
            pNewParameters = quality(pLastParameters.Get());
        } else if (name == "AHx") {
            newName = "ASCIIHexDecode";
        } else if (name == "A85") {
            newName = "ASCII85Decode";
        } else if (name == "RL") {
            newName = "RunLengthDecode";
        } else if (name == "LZW" || name == "Fl") {
            newName = "FlateDecode";
            pNewParameters = pLastParameters;
        } else if (name == "CCF") {
            newName = "CCITTFaxDecode";
            pNewParameters = pLastParameters;
        } else if (name == "DCT") {
            dctChoice();
        } else {
            newName = name;
            pNewParameters = pLastParameters;
        }
    }

    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pSource));
    if (!pData)
        return true;
    if (bDCTChoice && newName == "DCTDecode" && bJPX) {
        // The alpha channel of JPEG 2000 data has no place in JPEG data.
        CImage image(pSource);
        BSE::CObjectPtr<IImageStream> pColor, pAlpha;
        if (image.SplitAlphaChannel(pColor, pAlpha) && pColor)
            pData = pColor;
    }
    if (bImage) {
        CImage image(pSource);
        int64_t nSize = image.GetDataSize();
        int w = 0, h = 0;
        int64_t nWidth = std::max(image.GetWidth(), 0), nHeight = std::max(image.GetHeight(), 0);
        if ((nFlags & kFlagCheckSize) != 0 && ProbeCodecDimensions(pSource, w, h)) {
            const int n = image.IsImageMask() ? 1 : space.has ? space.components : 1;
            const int nBitsUsed = image.IsImageMask() ? 1 : nBits;
            const int64_t nRow = (static_cast<int64_t>(n) * w * nBitsUsed + 7) / 8;
            const int64_t nProbed = nRow * h;
            if (nProbed < nSize || (nSize < 0 && nProbed > 0)) {
                pValue->AddEntry("Width", CObjectPtr(new CIntegerObject(w)));
                pValue->AddEntry("Height", CObjectPtr(new CIntegerObject(h)));
                nSize = nProbed;
                nWidth = w;
                nHeight = h;
                if (pRole != ThumbnailTag)
                    RecordImageEvent(this, 0x02000000, 0x06430302);
            }
        }
        // An image whose size is zero or beyond the image limits cannot be padded: removed.
        const bool bBeyondLimits = nSize < 0 || nWidth * nHeight > BSE::GetLimit(BSE::ELimit::ImagePixels) ||
                                   nSize > BSE::GetLimit(BSE::ELimit::DecodedBytes);
        if ((nSize == 0 && (nFlags & kFlagCheckSize) != 0) || bBeyondLimits) {
            if (pRole != ThumbnailTag)
                RecordImageEvent(this, 1, 0x06430305);
            // The copy keeps nothing of the data.
            pCopy->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pCopy->Encode(new BSE::CMemoryStream(), nullptr, nullptr);
            return false;
        }
        pData = new CImageSizeFilter(pData.Get(), GetErrorContext(), nSize, image.GetColorSpace());
        if (bPart1 && pRole == ImageKeys)
            if (BSE::CObjectPtr<IImageStream> pUnmatted = Unmatte(pSource, pData.Get()))
                pData = pUnmatted;
        if (pRole == ImageKeys)
            if (BSE::CObjectPtr<IImageStream> pMapped = ApplyTransfer(this, pSource, pData.Get()))
                pData = pMapped;
    }
    if (newName.empty()) {
        pValue->DeleteEntry("Filter");
        pValue->DeleteEntry("DecodeParms");
        pCopy->Encode(pData.Get(), nullptr, nullptr);
        if (!pNewParameters.IsNull())
            pValue->AddEntry("DecodeParms", pNewParameters);
        return true;
    }
    pCopy->Encode(pData.Get(), newName.c_str(), pNewParameters.Get());
    return true;
}

} // namespace PDF
