// Stream re-encoding and image repair: the filters PDF/A does not allow replaced (LZW in every
// part, JPEG 2000 in PDF/A-1), abbreviated filter names expanded, JPEG and JPEG 2000 data
// compressed again when the analysis asks for it, image dimensions taken from the codec data
// when the declared ones do not fit, and images that cannot be repaired removed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <array>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "colour/devicen.h"
#include "colour/function.h"
#include "colour/separation.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/linemap.h"
#include "converter/reporting.h"
#include "images/filters/channelfilters.h"
#include "images/filters/colorfilters.h"
#include "images/filters/imageformat.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "validator/contextdesc.h"
#include "validator/sharedchecks.h"
#include "validator/validator.h"
#include "streams/bufferedstream.h"
#include "streams/dct.h"
#include "streams/memorystream.h"
#include "streams/jbig2.h"
#include "streams/jpx.h"
#include "base/limits.h"
#include "pdf/objects/filtername.h"

namespace PDF {

bool IsIdentityTransfer(CObject* pValue);

namespace {

constexpr uint32_t kFlagReencode = 0x80;
constexpr uint32_t kFlagCheckSize = 0x100;

// While it lives, the errors of stream data that do not decode (and those of the image codecs)
// that the converter's handler takes are kept from it, the first one's message remembered; other
// errors go on. With bJpegWarnings, so are the findings of JPEG data that the analysis rejects at
// PDF/A where it decodes a stream it takes as no image (data the decoder completes past a damaged
// block or an early end, data without a segment they need): they are damage of the data there.
class CDecodeProbe : public CStreamDataErrorProbe {
public:
    explicit CDecodeProbe(BSE::CErrorHandler* pHandler, bool bJpegWarnings = false)
        : CStreamDataErrorProbe(pHandler, true), m_bJpegWarnings(bJpegWarnings) {}
    std::u16string m_message;

    void Notify(BSE::IError* pError) override {
        const uint32_t nCode = pError != nullptr ? pError->GetCode() : 0;
        if (m_bJpegWarnings && (nCode == MSG::kWarningInJPEGData || nCode == MSG::kRequiredSegmentIsMissingFromDCT)) {
            if (m_message.empty())
                m_message = ErrorMessage(pError);
            BSE::DeleteError(pError);
            return;
        }
        CStreamDataErrorProbe::Notify(pError);
    }

protected:
    void OnStreamDataError(BSE::IError* pError) override {
        if (m_message.empty() && (pError->GetCode() & 0x80000000u) != 0)
            m_message = ErrorMessage(pError);
    }

private:
    bool m_bJpegWarnings;
};

// Whether a filter of a stream is an image codec (JPEG, JPEG 2000, JBIG2, CCITT fax).
bool HasImageCodecFilter(CObject* pFilter) {
    return FiltersAmong(pFilter, {"DCTDecode", "DCT", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode", "CCF"}, false);
}

// The message of the first error met when the data of a stream with only plain filters
// (HasOnlyPlainFilters), or with image codecs where bCodecs (a stream the copy does not take as
// an image, whose codec data the analysis of images did not judge), are decoded to their end;
// empty when they decode cleanly (or have other filters, or no handler hears the errors). Where
// bCodecs at PDF/A, the findings of JPEG data that the analysis of the copy rejects count as well
// (CDecodeProbe): it decodes every stream of the copy, and such data copied as they lay failed it.
std::u16string DecodeError(CConverter* pConverter, CObject* pSource, CObject* pFilter, bool bCodecs) {
    if (!(HasOnlyPlainFilters(pFilter) || (bCodecs && HasImageCodecFilter(pFilter))) ||
        pConverter->GetHandler() == nullptr)
        return std::u16string();
    CDecodeProbe probe(pConverter->GetHandler(), bCodecs && pConverter->m_compliance.IsPDFA());
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pSource));
    if (!pData)
        return probe.m_message; // an error met when the decoder starts, or none
    unsigned char buffer[16384];
    while (pData->Read(buffer, sizeof buffer) > 0 && probe.m_message.empty()) {
    }
    return probe.m_message;
}

// The message of the error met when the decoders of a stream's filters are made, where one
// cannot be (a name no decoder has, as a damaged file's, or codec data rejected at their
// start): viewers read none of the data, and the analysis of a copy that kept them under that
// filter rejects it. Empty where every decoder starts (or the stream has no filter).
std::u16string UnreadableFilterError(CConverter* pConverter, CObject* pSource, CObject* pFilter) {
    if (pFilter == nullptr || pConverter->GetHandler() == nullptr)
        return std::u16string();
    // A list of filters holding one of another kind than a name (a damaged file's number)
    // names no decoder either.
    for (int i = 0; pFilter->IsArray() && i < pFilter->GetSize(); ++i) {
        CObjectPtr pName = DirectValue((*pFilter)[i].Get());
        if (pName.IsNull() || !pName->IsName()) {
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "Filter[]");
            text.Add("type", "name");
            return ErrorMessage(&text);
        }
    }
    CDecodeProbe probe(pConverter->GetHandler());
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pSource));
    if (pData)
        return std::u16string();
    if (!probe.m_message.empty())
        return probe.m_message;
    const BSE::CError text(MSG::kFilterIsUnknown, "name", pFilter->IsName() ? pFilter->GetName() : "");
    return ErrorMessage(&text);
}

// The samples of an image whose only filter is CCITTFaxDecode with end-of-line patterns (K of
// 0 or more) and whose data end early (damaged), as viewers read them: a damaged row is passed
// over to the next end-of-line pattern, whatever the stream's DamagedRowsBeforeError says. Null
// for other images and for data that give all samples.
IByteStream* ToleratedFaxData(CObject* pSource, CObject* pFilter, CObject* pParameters) {
    CObjectPtr pName = pFilter != nullptr && pFilter->IsArray() && pFilter->GetSize() == 1
                           ? DirectValue((*pFilter)[0].Get())
                           : CObjectPtr(pFilter);
    CObjectPtr pGiven = pParameters != nullptr && pParameters->IsArray() && pParameters->GetSize() == 1
                            ? DirectValue((*pParameters)[0].Get())
                            : CObjectPtr(pParameters);
    if (!IsName(pName.Get(), "CCITTFaxDecode") || pGiven.IsNull() || !pGiven->IsDictionary())
        return nullptr;
    CObjectPtr pEndOfLine = DirectValue(GetEntry(pGiven.Get(), "EndOfLine").Get());
    CObjectPtr pK = DirectValue(GetEntry(pGiven.Get(), "K").Get());
    if (pEndOfLine.IsNull() || pEndOfLine->GetType() != eBoolean || !pEndOfLine->GetBooleanValue() ||
        (!pK.IsNull() && pK->GetType() == eInteger && pK->GetIntegerValue() < 0))
        return nullptr;
    // Only data that end early for a decoder that tolerates no damage are read otherwise (the
    // analysis reported the damage).
    const int64_t nExpected = CImage(pSource).GetDataSize();
    int64_t nRead = 0;
    {
        BSE::CObjectPtr<IByteStream> pStrict(GetDecodedStream(pSource));
        if (!pStrict || nExpected <= 0)
            return nullptr;
        unsigned char buffer[16384];
        for (size_t n; nRead < nExpected && (n = pStrict->Read(buffer, sizeof buffer)) > 0;)
            nRead += static_cast<int64_t>(n);
    }
    if (nRead >= nExpected)
        return nullptr;
    const int64_t nHeight = std::max(CImage(pSource).GetHeight(), 0);
    CObjectPtr pTolerant(new CDictionaryObject());
    for (int nPos = pGiven->GetBegin(); nPos != pGiven->GetEnd(); nPos = pGiven->GetNext(nPos))
        if (const char* szKey = pGiven->GetKey(nPos))
            pTolerant->AddEntry(szKey, pGiven->GetValue(nPos));
    pTolerant->AddEntry("DamagedRowsBeforeError", CObjectPtr(new CIntegerObject(nHeight)));
    BSE::CObjectPtr<IByteStream> pRaw(pSource->GetStream());
    if (!pRaw || !pRaw->Reset())
        return nullptr;
    return CreateDecodeFilter(pRaw.Get(), "CCITTFaxDecode", pSource, pTolerant.Get());
}

// The parameters of fax data written anew from an image's samples, which are rows of the
// image's width, as many as its height: the parameters written say both. (Without Columns the
// encoder codes rows of the image's width and decoders read rows of 1728; a Columns or Rows of
// other numbers, or of another kind, as a damaged file's, read the new data wrong.)
CObjectPtr FaxParametersOfImage(CObject* pParameters, int64_t nWidth, int64_t nHeight) {
    auto says = [&](const char* szKey, int64_t n) {
        CObjectPtr p = DirectValue(GetEntry(pParameters, szKey).Get());
        return n <= 0 || (!p.IsNull() && p->GetType() == eInteger && p->GetIntegerValue() == n);
    };
    const bool bRowsGiven = !GetEntry(pParameters, "Rows").IsNull();
    if (says("Columns", nWidth) && (!bRowsGiven || says("Rows", nHeight)))
        return CObjectPtr(pParameters);
    CObjectPtr pResult(new CDictionaryObject());
    if (pParameters != nullptr && pParameters->IsDictionary())
        for (int nPos = pParameters->GetBegin(); nPos != pParameters->GetEnd(); nPos = pParameters->GetNext(nPos))
            if (const char* szKey = pParameters->GetKey(nPos))
                pResult->AddEntry(szKey, pParameters->GetValue(nPos));
    if (nWidth > 0)
        pResult->AddEntry("Columns", CObjectPtr(new CIntegerObject(nWidth)));
    if (bRowsGiven) {
        if (nHeight > 0)
            pResult->AddEntry("Rows", CObjectPtr(new CIntegerObject(nHeight)));
        else
            pResult->DeleteEntry("Rows");
    }
    return pResult;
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
    space.indexed = IsName(pFamily.Get(), "Indexed") || IsName(pFamily.Get(), "I");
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
// its codec header; false when no stage gives non-zero dimensions. JBIG2 data tell theirs only
// when their page is decoded, which bJBIG2Page asks for.
bool ProbeCodecDimensions(CObject* pSource, int& nWidth, int& nHeight, bool bJBIG2Page = false) {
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
            unsigned char first = 0;
            if (bJBIG2Page)
                static_cast<void>(pJBIG2->Read(&first, 1));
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

// The whole number an image's size entry (or its abbreviation) holds as the copy writes it: an
// integer, or a real without a fraction (a damaged file's 4.0), which the writer writes as an
// integer; 0 for any other. bInteger tells whether it is an integer already.
int64_t WrittenImageSize(CObject* pDictionary, const char* szKey, const char* szShort, bool& bInteger) {
    CObjectPtr p = DirectValue(GetEntry(pDictionary, szKey).Get());
    if (p.IsNull())
        p = DirectValue(GetEntry(pDictionary, szShort).Get());
    bInteger = !p.IsNull() && p->GetType() == eInteger;
    if (p.IsNull() || !(bInteger || p->GetType() == eReal))
        return 0;
    if (!bInteger) {
        const double d = p->GetRealValue();
        return d >= 1 && d <= INT32_MAX && d == std::floor(d) ? static_cast<int64_t>(d) : 0;
    }
    const int64_t n = p->GetIntegerValue();
    return n >= 1 && n <= INT32_MAX ? n : 0;
}

// Whether the JBIG2 data of an image hold a page larger than the size the decoder of the copy
// reads them at, where the decoder of the input read them at their own: a size given as a whole
// real is none to the decoder, which takes the page of the data, but the copy writes it as an
// integer, to which the decoder of the copy cuts the page, reported as data of another length.
[[gnu::noinline]] bool IsCutAtTheCopysSize(CConverter* pConverter, CObject* pSource) {
    CObjectPtr pValue = pSource->GetValueObject();
    if (!FiltersAmong(GetEntry(pValue.Get(), "Filter").Get(), {"JBIG2Decode"}, false))
        return false;
    bool bWidthInteger = false, bHeightInteger = false;
    const int64_t nWidth = WrittenImageSize(pValue.Get(), "Width", "W", bWidthInteger);
    const int64_t nHeight = WrittenImageSize(pValue.Get(), "Height", "H", bHeightInteger);
    if (nWidth == 0 || nHeight == 0 || (bWidthInteger && bHeightInteger))
        return false;
    // (What decoding the page meets the analysis met in the same data.)
    CDecodeProbe probe(pConverter->GetHandler());
    int nPageWidth = 0, nPageHeight = 0;
    return ProbeCodecDimensions(pSource, nPageWidth, nPageHeight, true) &&
           (nPageWidth > nWidth || nPageHeight > nHeight);
}

// Whether an image that is no stencil mask has no colour space to be painted in: none in its
// entries, nor for JPEG 2000 data (bJPX) one that their header gives. (Reading the header gives
// the entries the space it tells, as the analysis reads it: a header that reads but tells none
// of the spaces an image can be painted in, a damaged colour box say, gives none.)
bool LacksColorSpace(CObject* pSource, bool bJPX) {
    CObjectPtr pValue = pSource->GetValueObject();
    auto none = [&pValue]() {
        return DirectValue(GetEntry(pValue.Get(), "ColorSpace").Get()).IsNull() &&
               DirectValue(GetEntry(pValue.Get(), "CS").Get()).IsNull();
    };
    if (!none() || CImage(pSource).IsImageMask())
        return false;
    int w = 0, h = 0;
    return !bJPX || !ProbeCodecDimensions(pSource, w, h) || none();
}

// The size in which the copy writes an image's samples.
struct SCopiedImageSize {
    int64_t bytes = -1;
    int64_t width = 0, height = 0;
    bool probed = false; // the size of the codec's header, not the entries' (width and height then)
};

// The size of an image's samples as its copy writes them: its entries' or, for an image whose
// analysis found its samples short or their size unknown (bCheckSize), its codec header's where
// that gives fewer bytes or the entries none. False when the copy cannot write the image at any
// size (zero where checked, unknown, or beyond the image limits): such an image is removed.
bool CopiedImageSize(CObject* pSource, const SImageSpace& space, int nBits, bool bCheckSize, SCopiedImageSize& size) {
    CImage image(pSource);
    size.bytes = image.GetDataSize();
    size.width = std::max(image.GetWidth(), 0);
    size.height = std::max(image.GetHeight(), 0);
    // A stencil mask has one bit a sample whatever depth its entries give (a damaged one): the
    // copy writes it so.
    if (image.IsImageMask() && size.width > 0 && size.height > 0)
        size.bytes = (size.width + 7) / 8 * size.height;
    int w = 0, h = 0;
    if (bCheckSize && ProbeCodecDimensions(pSource, w, h)) {
        const int n = image.IsImageMask() ? 1 : space.has ? space.components : 1;
        const int nBitsUsed = image.IsImageMask() ? 1 : nBits;
        const int64_t nRow = (static_cast<int64_t>(n) * w * nBitsUsed + 7) / 8;
        const int64_t nProbed = nRow * h;
        if (nProbed < size.bytes || (size.bytes < 0 && nProbed > 0)) {
            size.bytes = nProbed;
            size.width = w;
            size.height = h;
            size.probed = true;
        }
    }
    const bool bBeyondLimits = size.bytes < 0 || size.width * size.height > BSE::GetLimit(BSE::ELimit::ImagePixels) ||
                               size.bytes > BSE::GetLimit(BSE::ELimit::DecodedBytes);
    return !(bBeyondLimits || (size.bytes == 0 && bCheckSize));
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

// A transfer function of the painting state, ready to map 8-bit colour components: one table
// per component for functions of one input, or one function of n inputs applied pixel by
// pixel. The tables fold in the image's Decode pairs, so samples read through a Decode array
// (descending ones among them) come out as the colours the input shows.
struct STransfer {
    int n = 0;
    bool inverted = false; // DeviceCMYK: the function works on 1 - value
    std::vector<std::array<unsigned char, 256>> tables;
    std::shared_ptr<CFunction> pixelFunction;
    std::vector<double> decode; // 2 n values

    static unsigned char ToByte(double y) {
        y = y < 0 ? 0 : y > 1 ? 1 : y;
        return static_cast<unsigned char>(y * 255.0 + 0.5);
    }
    double Input(int k, unsigned char v) const {
        const double lo = decode[static_cast<size_t>(2 * k)], hi = decode[static_cast<size_t>(2 * k + 1)];
        double x = lo + v * (hi - lo) / 255.0;
        x = x < 0 ? 0 : x > 1 ? 1 : x;
        return inverted ? 1.0 - x : x;
    }
    // Maps nPixels pixels of n bytes.
    void Map(const unsigned char* pIn, unsigned char* pOut, size_t nPixels) const {
        if (!pixelFunction) {
            for (size_t p = 0; p < nPixels; ++p)
                for (int k = 0; k < n; ++k, ++pIn, ++pOut)
                    *pOut = tables[static_cast<size_t>(k)][*pIn];
            return;
        }
        std::vector<double> in(static_cast<size_t>(std::max(pixelFunction->GetInputCount(), n)), 0.0);
        std::vector<double> out(static_cast<size_t>(std::max(pixelFunction->GetOutputCount(), n)), 0.0);
        for (size_t p = 0; p < nPixels; ++p, pIn += n, pOut += n) {
            for (int k = 0; k < n; ++k)
                in[static_cast<size_t>(k)] = Input(k, pIn[k]);
            std::fill(out.begin(), out.end(), 0.0);
            pixelFunction->Evaluate(in.data(), out.data());
            for (int k = 0; k < n; ++k)
                pOut[k] = ToByte(inverted ? 1.0 - out[static_cast<size_t>(k)] : out[static_cast<size_t>(k)]);
        }
    }
};

// The transfer function for n components of a DeviceGray, DeviceRGB or DeviceCMYK family;
// false when the functions do not fit: a single function needs n inputs (and n outputs), an
// array at least n valid elements, of which the first four are used; for one component the
// fourth element of an array of four (the gray function), else the first.
bool MakeTransfer(CObject* pTransfer, int nFamily, int n, CObject* pDecode, STransfer& transfer) {
    if (n < 1 || n > 4)
        return false;
    transfer.n = n;
    transfer.inverted = nFamily == DOC::eFamilyDeviceCMYK;
    transfer.decode.assign(static_cast<size_t>(2 * n), 0.0);
    for (int k = 0; k < n; ++k) {
        double lo = 0, hi = 1;
        if (pDecode != nullptr && pDecode->IsArray() && pDecode->GetSize() >= 2 * n) {
            CObjectPtr pLo = DirectValue((*pDecode)[2 * k].Get()), pHi = DirectValue((*pDecode)[2 * k + 1].Get());
            if (!pLo.IsNull() && (pLo->IsInteger() || pLo->IsReal()) && !pHi.IsNull() && (pHi->IsInteger() || pHi->IsReal())) {
                lo = pLo->GetRealValue();
                hi = pHi->GetRealValue();
            }
        }
        transfer.decode[static_cast<size_t>(2 * k)] = lo;
        transfer.decode[static_cast<size_t>(2 * k + 1)] = hi;
    }
    std::vector<std::shared_ptr<CFunction>> functions;
    if (pTransfer->IsArray()) {
        if (pTransfer->GetSize() < n)
            return false;
        for (int i = 0; i < std::min(pTransfer->GetSize(), 4); ++i) {
            // An element named Identity or Default leaves its component as it is (null here).
            if (IsIdentityTransfer((*pTransfer)[i].Get())) {
                functions.emplace_back();
                continue;
            }
            functions.emplace_back(CFunction::Create((*pTransfer)[i].Get()));
            if (!functions.back() || functions.back()->GetInputCount() < 1 || functions.back()->GetOutputCount() < 1)
                return false;
        }
        if (n == 1)
            functions = {functions.size() == 4 ? functions[3] : functions[0]};
    } else {
        std::shared_ptr<CFunction> pFunction(CFunction::Create(pTransfer));
        if (!pFunction || pFunction->GetInputCount() != n || pFunction->GetOutputCount() < 1)
            return false;
        if (n > 1) {
            if (pFunction->GetOutputCount() < n)
                return false;
            transfer.pixelFunction = pFunction;
            return true;
        }
        functions.push_back(pFunction);
    }
    transfer.tables.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        CFunction* pFunction = functions[static_cast<size_t>(functions.size() > 1 ? k : 0)].get();
        if (pFunction == nullptr) {
            for (int v = 0; v < 256; ++v) {
                const double x = transfer.Input(k, static_cast<unsigned char>(v));
                transfer.tables[static_cast<size_t>(k)][static_cast<size_t>(v)] =
                    STransfer::ToByte(transfer.inverted ? 1.0 - x : x);
            }
            continue;
        }
        std::vector<double> in(static_cast<size_t>(pFunction->GetInputCount()), 0.0);
        std::vector<double> out(static_cast<size_t>(pFunction->GetOutputCount()), 0.0);
        for (int v = 0; v < 256; ++v) {
            in[0] = transfer.Input(k, static_cast<unsigned char>(v));
            std::fill(out.begin(), out.end(), 0.0);
            pFunction->Evaluate(in.data(), out.data());
            transfer.tables[static_cast<size_t>(k)][static_cast<size_t>(v)] =
                STransfer::ToByte(transfer.inverted ? 1.0 - out[0] : out[0]);
        }
    }
    return true;
}

// A new lookup stream of the output holding the bytes, Flate-encoded; null on failure.
CObjectPtr NewLookupStream(CConverter* pConverter, const std::vector<unsigned char>& bytes) {
    return pConverter->NewFlateStream(CObjectPtr(new CDictionaryObject()), bytes);
}

// The painting state's transfer function baked into an image (content conversion only): an
// Indexed image gets a transformed lookup, a 1-bit image an Indexed space of two transformed
// entries (its samples stay), other images 8-bit transformed samples, which are answered (null
// otherwise). bBitsChanged tells that the copy's BitsPerComponent became 8.
BSE::CObjectPtr<IImageStream> ApplyTransfer(CConverter* pConverter, CObject* pSource, CObject* pCopy,
                                            IImageStream* pSamples, bool& bBitsChanged) {
    bBitsChanged = false;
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
    CObjectPtr pValue = pCopy->GetValueObject();
    const char* szSpaceKey = !GetEntry(pValue.Get(), "ColorSpace").IsNull() ? "ColorSpace" : "CS";
    CObjectPtr pCopySpace = GetEntry(pValue.Get(), szSpaceKey);
    if (image.IsImageMask() || pSpace == nullptr || GetEntry(pSource->GetValueObject().Get(), "ColorSpace").IsNull() ||
        pCopySpace.IsNull())
        return BSE::CObjectPtr<IImageStream>();
    const bool bIndexed = pSpace->GetFamily() == DOC::eFamilyIndexed;
    CColorSpace* pFamilySpace = bIndexed ? pSpace->GetBase() : pSpace;
    if (pFamilySpace == nullptr)
        return BSE::CObjectPtr<IImageStream>();
    const int nFamily = pFamilySpace->GetFamily();
    if (nFamily != DOC::eFamilyDeviceGray && nFamily != DOC::eFamilyDeviceRGB && nFamily != DOC::eFamilyDeviceCMYK)
        return BSE::CObjectPtr<IImageStream>();
    const int n = pFamilySpace->GetComponentCount();
    // The Decode of an Indexed image maps indices, which the lookup does not change: it stays.
    STransfer transfer;
    if (!MakeTransfer(pTransfer.Get(), nFamily, n, bIndexed ? nullptr : DirectValue(image.GetDecode().Get()).Get(),
                      transfer))
        return BSE::CObjectPtr<IImageStream>();
    const int nBits = image.GetBitsPerComponent();

    if (bIndexed) {
        CObjectPtr pArray = DirectValue(pCopySpace.Get());
        size_t nLength = 0;
        const unsigned char* pTable = pSpace->GetLookupBytes(nLength);
        if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 4 || pTable == nullptr || nLength == 0)
            return BSE::CObjectPtr<IImageStream>();
        std::vector<unsigned char> lookup(nLength);
        transfer.Map(pTable, lookup.data(), nLength / static_cast<size_t>(n));
        CObjectPtr pLookup = NewLookupStream(pConverter, lookup);
        if (pLookup.IsNull())
            return BSE::CObjectPtr<IImageStream>();
        // A space of this image's own: the copied one may be shared by images painted otherwise.
        CObjectPtr pNew(new CArrayObject());
        pNew->Add(CObjectPtr(new CNameObject("Indexed")));
        pNew->Add((*pArray)[1]);
        pNew->Add((*pArray)[2]);
        pNew->Add(pLookup);
        pValue->AddEntry(szSpaceKey, pNew);
        return BSE::CObjectPtr<IImageStream>();
    }
    if (nBits == 1) {
        // Entry 0 is the colour of sample 0, entry 1 that of sample 1, both through the Decode.
        std::vector<unsigned char> lookup(static_cast<size_t>(2 * n), 0);
        std::fill(lookup.begin() + n, lookup.end(), 255);
        transfer.Map(lookup.data(), lookup.data(), 2);
        CObjectPtr pLookup = NewLookupStream(pConverter, lookup);
        if (pLookup.IsNull())
            return BSE::CObjectPtr<IImageStream>();
        CObjectPtr pNew(new CArrayObject());
        pNew->Add(CObjectPtr(new CNameObject("Indexed")));
        pNew->Add(pCopySpace);
        pNew->Add(CObjectPtr(new CIntegerObject(1)));
        pNew->Add(pLookup);
        pValue->AddEntry(szSpaceKey, pNew);
        pValue->DeleteEntry("Decode");
        return BSE::CObjectPtr<IImageStream>();
    }
    BSE::CObjectPtr<IImageStream> pEight(pSamples);
    if (nBits != 8) {
        SImageFormat format;
        format.m_pColorSpace = pSpace;
        format.m_iBitsPerComponent = nBits;
        format.m_iWidth = image.GetWidth();
        format.m_iHeight = image.GetHeight();
        pEight = new CConvertTo8BPCFilter(pSamples, &format);
        if (!pEight->IsValid())
            return BSE::CObjectPtr<IImageStream>();
    }
    // (8-bit samples, whole lines of pixels, mapped through the transfer function.)
    const int64_t nLine = ImageLineLength(image.GetWidth(), transfer.n, 8);
    const size_t nPixels = nLine > 0 ? static_cast<size_t>(nLine) / static_cast<size_t>(transfer.n) : 0;
    BSE::CObjectPtr<IImageStream> pMapped(new CLineMapFilter(
        pEight.Get(), nLine, nLine, image.GetHeight(),
        [transfer = std::move(transfer), nPixels](const unsigned char* pIn, unsigned char* pOut) {
            transfer.Map(pIn, pOut, nPixels);
        }));
    if (!pMapped->IsValid())
        return BSE::CObjectPtr<IImageStream>();
    if (nBits != 8) {
        pValue->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
        pValue->DeleteEntry("BPC");
        bBitsChanged = true;
    }
    pValue->DeleteEntry("Decode");
    return pMapped;
}

// The samples of an image in a DeviceN space painted through its alternate (its copy's space is
// the alternate's: ConvertImageSpaceThroughAlternate) as 8-bit samples of the alternate, which
// are answered (null otherwise); the copy's BitsPerComponent becomes 8 and its Decode goes.
BSE::CObjectPtr<IImageStream> ApplyTint(CConverter* pConverter, CObject* pSource, CObject* pCopy,
                                        IImageStream* pSamples, bool& bBitsChanged) {
    CObjectPtr pSourceValue = pSource->GetValueObject();
    CImage image(pSource);
    if (image.IsImageMask())
        return BSE::CObjectPtr<IImageStream>();
    CObjectPtr pSpace = GetEntry(pSourceValue.Get(), "ColorSpace");
    if (pSpace.IsNull())
        pSpace = GetEntry(pSourceValue.Get(), "CS");
    bool bIndexed = false;
    uint32_t nFault = 0;
    CDeviceNColorSpace* pThrough = pConverter->ImageOrShadingThroughAlternate(pSpace.Get(), &bIndexed, &nFault);
    if (pThrough == nullptr || bIndexed)
        return BSE::CObjectPtr<IImageStream>();
    BSE::CObjectPtr<IImageStream> pMapped = pConverter->TintMappedSamples(
        pThrough, pSamples, DirectValue(image.GetDecode().Get()).Get(), image.GetBitsPerComponent(), image.GetWidth(),
        image.GetHeight());
    if (!pMapped)
        return BSE::CObjectPtr<IImageStream>();
    CObjectPtr pValue = pCopy->GetValueObject();
    pValue->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    pValue->DeleteEntry("BPC");
    pValue->DeleteEntry("Decode");
    pValue->DeleteEntry("D");
    bBitsChanged = true;
    return pMapped;
}

// A colour-key mask of 16-bit samples for the 8-bit samples made of their high bytes.
void ReduceColorKeyMask(CObject* pDictionary) {
    CObjectPtr pMask = DirectValue(GetEntry(pDictionary, "Mask").Get());
    if (pMask.IsNull() || !pMask->IsArray())
        return;
    CObjectPtr pReduced(new CArrayObject());
    for (int i = 0; i < pMask->GetSize(); ++i) {
        CObjectPtr v = DirectValue((*pMask)[i].Get());
        const int64_t n = v.IsNull() ? 0 : v->GetIntegerValue();
        pReduced->Add(CObjectPtr(new CIntegerObject(std::clamp<int64_t>(n, 0, 65535) >> 8)));
    }
    pDictionary->AddEntry("Mask", pReduced);
}

void RecordImageEvent(CConverter* pConverter, uint32_t nCode, uint32_t nMessage) {
    const BSE::CError text(nMessage);
    pConverter->AddConversionEvent(2, nCode, ErrorMessage(&text));
}

// Whether JPEG data made from the samples of the image with the given settings gives the samples
// back closely enough to look the same. JPEG spreads its loss over blocks of 8 x 8 samples and
// over colour it keeps at half resolution; a smooth image keeps nearly every sample within a few
// levels, while a small or sharp-edged image loses colour at its edges, and a viewer that
// magnifies it shows that as blocks. As an image may be shown at any magnification, the samples
// themselves are compared: at most one pixel in 200 may have a component off by more than 16
// levels of 255. Data that cannot be encoded or read back does not keep the look either.
bool JpegKeepsLook(CObject* pImage, const std::vector<unsigned char>& samples, CObject* pParameters) {
    constexpr int kVisibleStep = 16;
    constexpr size_t kPixelsPerAllowedDifference = 200;
    if (samples.empty())
        return true;
    BSE::CObjectPtr<BSE::CMemoryStream> pJpeg(new BSE::CMemoryStream());
    int nComponents = 0;
    {
        CObject* pKept = pParameters;
        BSE::CObjectPtr<IByteStream> pEncoder(CreateEncodeFilter(pJpeg.Get(), "DCTDecode", pImage, pKept));
        auto* pDCT = dynamic_cast<BSE::CDCTEncodeFilter*>(pEncoder.Get());
        if (pDCT == nullptr || !pDCT->IsValid() || !pDCT->WriteAll(samples.data(), samples.size()) || !pDCT->Close())
            return false;
        nComponents = pDCT->GetComponents();
    }
    pJpeg->Reset();
    BSE::CObjectPtr<IByteStream> pDecoder(CreateDecodeFilter(pJpeg.Get(), "DCTDecode", pImage, nullptr));
    if (!pDecoder || nComponents < 1)
        return false;
    // Compared block by block of whole pixels, so that the decoded image is never held whole.
    const size_t n = static_cast<size_t>(nComponents);
    std::vector<unsigned char> decoded(n * 4096);
    size_t nDiffering = 0;
    for (size_t nAt = 0; nAt < samples.size();) {
        const size_t nWant = std::min(decoded.size(), samples.size() - nAt);
        if (pDecoder->ReadAll(decoded.data(), nWant) != nWant)
            return false;
        for (size_t i = 0; i + n <= nWant; i += n)
            for (size_t c = 0; c < n; ++c)
                if (std::abs(int(samples[nAt + i + c]) - int(decoded[i + c])) > kVisibleStep) {
                    ++nDiffering;
                    break;
                }
        nAt += nWant;
    }
    return nDiffering * kPixelsPerAllowedDifference <= samples.size() / n;
}

} // namespace

bool CConverter::ReportUndrawnImageDamage(CObject* pSource) {
    CObjectPtr pValue = pSource->GetValueObject();
    if (pValue.IsNull() || !pValue->IsDictionary())
        return false;
    const bool bMask = CImage(pSource).IsImageMask();
    CImageContextDescription description(&m_contextDescription, pSource, bMask ? 1 : 0);
    // The entries its reading needs (the copy makes a drawn one an empty form; a stencil mask
    // it takes as it is).
    if (const char* szMissing = bMask ? nullptr : MissingImageEntry(pSource)) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szMissing);
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return true;
    }
    if (!pSource->IsStream())
        return false;
    // Its colour space, its size and what its data give, as the copy of a drawn one judges them
    // (ReencodeStreamCopy): a size is found in the codec's header only where the analysis found
    // the entries' unusable or the data short, and only such data are read (up to a small part
    // of what the image claims).
    const uint32_t nFlags = GetObjectFlags(pSource);
    const bool bCheckSize = (nFlags & kFlagCheckSize) != 0;
    CObjectPtr pFilter = DirectValue(GetEntry(pValue.Get(), "Filter").Get());
    SCopiedImageSize size;
    bool bRemoved = LacksColorSpace(pSource, FiltersAmong(pFilter.Get(), {"JPXDecode"}, false)) ||
                    !CopiedImageSize(pSource, ImageSpace(pValue.Get()), IntegerEntry(pValue.Get(), "BitsPerComponent", 0),
                                     bCheckSize, size);
    if (!bRemoved && bCheckSize) {
        CObjectPtr pParameters = DirectValue(GetEntry(pValue.Get(), "DecodeParms").Get());
        BSE::CObjectPtr<IByteStream> pData(ToleratedFaxData(pSource, pFilter.Get(), pParameters.Get()));
        if (!pData)
            pData = GetDecodedStream(pSource);
        bRemoved = YieldsFarLessThanClaimed(pData.Get(), size.bytes);
    }
    if (bRemoved)
        RecordImageEvent(this, 1, MSG::kRemoveCorruptImageThatCannotBe);
    return bRemoved;
}

bool CConverter::ReencodeStreamCopy(CObject* pSource, CObject* pCopy, uint32_t nFlags) {
    const void* pRole = m_keyTag;
    if (pRole == FormKeys || pRole == TilingPatternKeys || !pSource->IsStream() || !pCopy->IsStream())
        return true;
    CObjectPtr pValue = pCopy->GetValueObject();
    if (pValue.IsNull() || !pValue->IsDictionary())
        return true;
    CObjectPtr pFilter = DirectValue(GetEntry(pValue.Get(), "Filter").Get());
    // A Filter naming an object whose copy is still being filled (a damaged reference to the
    // colour space whose tint transform the stream is) reads as nothing yet: the input's filter
    // stands for it.
    if (pFilter.IsNull() && !GetEntry(pValue.Get(), "Filter").IsNull() && pSource->GetFile() == GetInputFile())
        pFilter = DirectValue(GetEntry(pSource->GetValueObject().Get(), "Filter").Get());
    const bool bImage = pRole == ImageKeys || pRole == ThumbnailTag || pRole == ImageMaskTag || pRole == ImageSoftMaskTag;
    // Data the analysis found damaged, of a stream no drawing reports (no image), are written
    // anew from what decodes below: the error met is their event.
    const bool bFoundDamaged = !bImage && (nFlags & kFlagReencode) != 0;
    // An image whose data the analysis did not read is read by the analysis of the copy, in its
    // last pass over the objects nothing drawn reaches, wherever the copy puts it: one nothing
    // drawn reaches in a file read by a scan of its objects (which reads every object, and that
    // pass passes over objects read before), or one the analysis met in no image's role (a font,
    // an entry of a dictionary that is no resource). Its data are read here as the analysis
    // reads them, and what that finds is taken as the analysis's findings: data that decode with
    // a warning or an error are written anew from what decodes, data that do not decode are
    // left out (reported), whatever the role. (The errors are reported where the copy decodes
    // them again.)
    if (pSource->GetFile() == GetInputFile() && (nFlags & kObjectImageDataRead) == 0 &&
        CValidator::XObjectKind(CObjectPtr(pSource)) == 2) {
        CStreamDataErrorProbe probe(GetHandler(), true);
        nFlags |= ReadImageDataFlags(pSource, GetHandler(), m_compliance.IsPDFA());
    }
    // JBIG2 data that the decoder of the copy cuts to the image's size (IsCutAtTheCopysSize) are
    // written anew from what decodes at that size, as the data the analysis found cut are, with
    // the error the analysis of the copy would find; in an image's role or not (the analysis of
    // the copy reads them as an image's wherever the copy puts them).
    const bool bCutAtTheCopysSize = pSource->GetFile() == GetInputFile() &&
                                    (bImage || CValidator::XObjectKind(CObjectPtr(pSource)) == 2) &&
                                    IsCutAtTheCopysSize(this, pSource);
    if (bCutAtTheCopysSize) {
        const BSE::CError text(MSG::kUnexpectedEndOfStreamOrInvalid);
        AddConversionEvent(2, 1, ErrorMessage(&text));
        nFlags = (nFlags | kFlagReencode) & ~kObjectDecodesCleanly;
    }
    // An abbreviated filter name (an inline image's) names the same filter in a stream: the
    // copy writes it in full, whether or not the data are written anew.
    if (!pFilter.IsNull() && (pFilter->IsName() || pFilter->IsArray())) {
        bool bAbbreviated = false;
        CObjectPtr pFull(pFilter->IsArray() ? new CArrayObject() : nullptr);
        for (int i = 0, n = pFilter->IsArray() ? pFilter->GetSize() : 1; i < n; ++i) {
            CObjectPtr pName = pFilter->IsArray() ? DirectValue((*pFilter)[i].Get()) : pFilter;
            const char* szName = NameOrNull(pName.Get());
            const bool bOne = szName != nullptr && IsAbbreviatedFilterName(szName);
            bAbbreviated = bAbbreviated || bOne;
            CObjectPtr pWritten = bOne ? CObjectPtr(new CNameObject(FullFilterName(szName)))
                                       : pFilter->IsArray() ? (*pFilter)[i] : pFilter;
            if (pFilter->IsArray())
                pFull->Add(pWritten);
            else
                pFull = pWritten;
        }
        if (bAbbreviated) {
            pValue->AddEntry("Filter", pFull);
            pFilter = pFull;
        }
    }
    // A filter of another kind than a name or a list (a damaged file's string or number) is one
    // viewers pass over, reading the data as they lie: so does the copy, reported.
    if (IsMistypedEntry("Filter", pFilter.Get(), {{"Filter", EEntryKind::kNameOrArray}})) {
        pValue->DeleteEntry("Filter");
        pValue->DeleteEntry("DecodeParms");
        pFilter = CObjectPtr();
    }
    // Data no decoder reads (and which the copy would write as they lie): an image has its
    // size checked, which pads it from nothing or removes it (below); any other stream (also
    // one the analysis found short, as an image in no image's role) keeps no data and no
    // filter, reported.
    if ((nFlags & kObjectDecodesCleanly) == 0 && (!bImage || (nFlags & kFlagCheckSize) == 0) && !pFilter.IsNull()) {
        if (const std::u16string error = UnreadableFilterError(this, pSource, pFilter.Get()); !error.empty()) {
            if (bImage) {
                nFlags |= kFlagCheckSize;
            } else {
                AddConversionEvent(2, 1, error);
                pValue->DeleteEntry("Filter");
                pValue->DeleteEntry("DecodeParms");
                pCopy->Encode(new BSE::CMemoryStream(), nullptr, nullptr);
                return true;
            }
        }
    }
    // Forms and patterns reached in other roles (glyph procedures) hold content converted on its
    // own, or none reads them (a form under a name tree): they are copied as they lie, but for
    // data that decode only part way, which are written anew from what decodes, with their event,
    // as viewers read them (the analysis of the copy would reject the broken data).
    if (IsName(GetEntry(pValue.Get(), "Subtype").Get(), "Form") || !GetEntry(pValue.Get(), "PatternType").IsNull()) {
        const std::u16string error = (nFlags & kObjectDecodesCleanly) == 0 && !pFilter.IsNull()
                                         ? DecodeError(this, pSource, pFilter.Get(), false)
                                         : std::u16string();
        if (error.empty())
            return true;
        AddConversionEvent(2, 1, error);
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pSource));
        pValue->DeleteEntry("Filter");
        pValue->DeleteEntry("DecodeParms");
        pCopy->Encode(pData ? pData.Get() : new BSE::CMemoryStream(), "FlateDecode", nullptr);
        return true;
    }
    const bool bPart1 = m_compliance.GetPart() == 1;
    // A soft mask whose bits or colour space the copy completed (CompleteImageDictionary) has
    // the size they give: its data are read to that size.
    // (JPEG 2000 data give their own.)
    const bool bCompletedMask =
        pRole == ImageSoftMaskTag && !pSource->GetValueObject().IsNull() &&
        !FiltersAmong(GetEntry(pSource->GetValueObject().Get(), "Filter").Get(), {"JPXDecode"}, false) &&
        (DirectValue(GetEntry(pSource->GetValueObject().Get(), "BitsPerComponent").Get()).IsNull() ||
         DirectValue(GetEntry(pSource->GetValueObject().Get(), "ColorSpace").Get()).IsNull());
    if (bCompletedMask)
        nFlags = (nFlags | kFlagCheckSize) & ~kObjectDecodesCleanly;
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
            bLZW = bLZW || IsName((*pFilter)[i].Get(), "LZWDecode");
            bJPX = bJPX || IsName((*pFilter)[i].Get(), "JPXDecode");
        }
    } else {
        bLZW = IsName(pFilter.Get(), "LZWDecode");
        bJPX = IsName(pFilter.Get(), "JPXDecode");
    }
    // A removed image: an event (not for a thumbnail), and the copy becomes the null object. What
    // names it is left out where it is copied later; what took the copy while it was being
    // filled (a reference of the image's own leading back to an image that names it) names
    // null, as if the entry were absent, not a stream of no image.
    auto removeImage = [&]() {
        if (pRole != ThumbnailTag)
            RecordImageEvent(this, 1, MSG::kRemoveCorruptImageThatCannotBe);
        pCopy->SetValueObject(CObjectPtr());
        pCopy->SetStreamObject(CObjectPtr());
        return false;
    };
    // An image whose colour space is a name that names no colour space, neither a device space
    // nor a colour-space resource where it is painted (which some readers accept), or an array
    // of only a name of no colour-space family, cannot be painted (viewers leave it out): it is
    // removed.
    if (pRole == ImageKeys) {
        CObjectPtr pSourceValue = pSource->GetValueObject();
        CObjectPtr pGiven = DirectValue(GetEntry(pSourceValue.Get(), "ColorSpace").Get());
        if (!pGiven.IsNull() && pGiven->IsArray() && pGiven->GetSize() == 1 && !CImage(pSource).IsImageMask()) {
            CObjectPtr pFamily = DirectValue((*pGiven)[0].Get());
            const char* szFamily = NameOrNull(pFamily.Get());
            if (DeviceFamilyOfName(pFamily.Get()) < 0 &&
                !BSE::IsOneOf(szFamily, {"CalGray", "CalRGB", "Lab", "ICCBased", "Indexed", "I", "Separation",
                                         "DeviceN", "Pattern"}))
                return removeImage();
        }
        if (!pGiven.IsNull() && pGiven->IsName() && !CImage(pSource).IsImageMask()) {
            bool bKnown = DeviceFamilyOfName(pGiven.Get()) >= 0;
            if (!bKnown && m_currentInputResources != nullptr)
                bKnown = !GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), pGiven->GetName()).IsNull();
            if (!bKnown)
                return removeImage();
        }
    }
    // A thumbnail without a colour space (none, or an object the file lost), or a JPEG 2000
    // image without one whose header cannot be read to give one, cannot be painted: viewers
    // leave it out, and so does the copy. (Other images without one became empty forms.)
    if ((pRole == ImageKeys || pRole == ThumbnailTag) && LacksColorSpace(pSource, bJPX))
        return removeImage();
    // So is a thumbnail in a space viewers cannot read for how it is built (an Indexed space
    // whose base is a damaged name or a number, or the space itself), or named by a name of no
    // device space (a damaged one: a thumbnail has no resources to name a space).
    if (CObjectPtr pThumbnailSpace = DirectValue(GetEntry(pSource->GetValueObject().Get(), "ColorSpace").Get());
        pRole == ThumbnailTag && (ColorSpaceFault(pThumbnailSpace.Get()) != 0 ||
                                  (!pThumbnailSpace.IsNull() && pThumbnailSpace->IsName() &&
                                   DeviceFamilyOfName(pThumbnailSpace.Get()) < 0)))
        return removeImage();
    // And so is one whose copied space (or the base of its Indexed space) is a DeviceN space the
    // analysis rejects, which it reads as any image's: of a colorant named All (at PDF/A-2 and
    // later; the copy names the colorant's Separation of the document in the space's Colorants)
    // or of more colorants than the level accepts. (Images are painted through their alternate,
    // ConvertImageSpaceThroughAlternate; a thumbnail, which shows no page, is left out.)
    if (pRole == ThumbnailTag && m_compliance.IsPDFA()) {
        CObjectPtr pWritten = DirectValue(GetEntry(pValue.Get(), "ColorSpace").Get());
        if (IsName(DirectValue(GetElement(pWritten.Get(), 0).Get()).Get(), "Indexed"))
            pWritten = DirectValue(GetElement(pWritten.Get(), 1).Get());
        const bool bDeviceN = IsName(DirectValue(GetElement(pWritten.Get(), 0).Get()).Get(), "DeviceN");
        CObjectPtr pNames = bDeviceN ? DirectValue(GetElement(pWritten.Get(), 1).Get()) : CObjectPtr();
        const int nNames = !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
        const int nMax = MaxDeviceNColorants(static_cast<int>(m_compliance.GetCode()));
        if (nMax > 0 && nNames > nMax) {
            BSE::CError text(MSG::kNumberOfColorantsExceedsMaximumOf);
            text.Add("n", nNames);
            text.Add("nmax", nMax);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return removeImage();
        }
        CObjectPtr pAttributes = DirectValue(GetElement(pWritten.Get(), 4).Get());
        const bool bNChannel = IsName(DirectValue(GetEntry(pAttributes.Get(), "Subtype").Get()).Get(), "NChannel");
        for (int i = 0; i < nNames && m_compliance.GetPart() >= 2; ++i) {
            CObjectPtr pName = DirectValue((*pNames)[i].Get());
            if (RejectedColorantName(pName.Get(), bNChannel) == MSG::kDictionaryMustNotContainTheKey) {
                const BSE::CError text(MSG::kDictionaryMustNotContainTheKey, "key", pName->GetName());
                AddConversionEvent(2, 1, ErrorMessage(&text));
                return removeImage();
            }
        }
    }
    // And so is one without its bits or of bits no viewer reads (but for JPEG 2000 data, whose
    // header gives them).
    if (const int nThumbnailBits = IntegerEntry(pValue.Get(), "BitsPerComponent", 0);
        pRole == ThumbnailTag && !bJPX && nThumbnailBits != 1 && nThumbnailBits != 2 && nThumbnailBits != 4 &&
        nThumbnailBits != 8 && nThumbnailBits != 16)
        return removeImage();
    const SImageSpace space = ImageSpace(pValue.Get());
    const int nBits = IntegerEntry(pValue.Get(), "BitsPerComponent", 0);
    const bool bDCTFits =
        space.has && !space.indexed && (space.components == 1 || space.components == 3 || space.components == 4);

    std::string newName;
    CObjectPtr pNewParameters;
    bool bDCTChoice = false;
    bool bDamaged = false; // data that do not decode cleanly, reported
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
    // PDF/A-1 has no 16-bit samples: such images are written again with 8 bits.
    const bool bReduce16 = bPart1 && nBits == 16 && (pRole == ImageKeys || pRole == ThumbnailTag);
    if (bLZW || (bPart1 && bJPX) || bReduce16) {
        if (!bLZW && !bReduce16)
            dctChoice();
        else
            newName = "FlateDecode";
    } else if (const std::u16string error =
                   (nFlags & (kFlagReencode | kFlagCheckSize | kObjectDecodesCleanly)) == 0 || bFoundDamaged
                       ? DecodeError(this, pSource, pFilter.Get(), !bImage)
                       : std::u16string();
               !error.empty()) {
        // Data that decode only part way are written anew from what decodes, as viewers read
        // them (the analysis of the copy would reject the broken data).
        AddConversionEvent(2, 1, error);
        newName = "FlateDecode";
        bDamaged = true;
    } else if ((nFlags & (kFlagReencode | kFlagCheckSize)) == 0) {
        bool bEncoded = false;
        if (pRole == ImageKeys) {
            BSE::CObjectPtr<IByteStream> pColors(GetDecodedStream(pSource));
            BSE::CObjectPtr<IImageStream> pUnmatted = pColors && bPart1 ? Unmatte(pSource, pColors.Get())
                                                                        : BSE::CObjectPtr<IImageStream>();
            bool bBitsChanged = false;
            if (pColors)
                if (BSE::CObjectPtr<IImageStream> pMapped =
                        ApplyTransfer(this, pSource, pCopy, (pUnmatted ? pUnmatted : pColors).Get(), bBitsChanged))
                    pUnmatted = pMapped;
            if (pColors)
                if (BSE::CObjectPtr<IImageStream> pMapped =
                        ApplyTint(this, pSource, pCopy, (pUnmatted ? pUnmatted : pColors).Get(), bBitsChanged))
                    pUnmatted = pMapped;
            if (pUnmatted) {
                // Samples that changed depth are stored losslessly, without the old parameters.
                const char* szName = NameOrNull(pName.Get());
                const bool bKeep =
                    szName != nullptr && !(pFilter->IsArray() && pFilter->GetSize() > 1) && !bBitsChanged;
                pValue->DeleteEntry("Filter");
                pValue->DeleteEntry("DecodeParms");
                pCopy->Encode(pUnmatted.Get(), bKeep ? szName : "FlateDecode",
                              bKeep ? pLastParameters.Get() : nullptr);
                bEncoded = true;
            }
        }
        // Data the input stored without a filter is compressed; a metadata stream stays
        // unfiltered (readers of the file's metadata read it as it lies), and a stream too
        // short to gain is left as it is. Long data take zlib's fastest level: the default
        // level costs about twice the time (25 ms for a megabyte of TrueType program, most of
        // such a file's conversion) for a few per cent less.
        if (!bEncoded && pFilter.IsNull() && !IsName(GetEntry(pValue.Get(), "Type").Get(), "Metadata") &&
            !IsName(GetEntry(pValue.Get(), "Subtype").Get(), "XML")) {
            CObjectPtr pLength = DirectValue(GetEntry(pValue.Get(), "Length").Get());
            constexpr int64_t kWorthCompressing = 64;
            constexpr int64_t kCompressedQuickly = int64_t(256) << 10;
            const int64_t nLength = !pLength.IsNull() && pLength->GetType() == eInteger ? pLength->GetIntegerValue() : 0;
            if (nLength >= kWorthCompressing)
                if (BSE::CObjectPtr<IByteStream> pData = GetDecodedStream(pSource))
                    EncodeStream(pCopy, pData.Get(), "FlateDecode", nullptr, nLength >= kCompressedQuickly);
        }
        return true;
    } else {
        const char* szName = NameOrNull(pName.Get());
        const std::string name = szName != nullptr ? szName : "";
        // JBIG2 and fax data hold one bit a sample: an image of a deeper depth (a damaged one,
        // which viewers read the decoded bits by, padded) has its samples written without loss,
        // where those encoders would keep only one bit of them.
        const bool bBilevel = nBits == 1 || CImage(pCopy).IsImageMask();
        if (name.empty()) {
            pNewParameters = pLastParameters;
        } else if ((name == "JBIG2Decode" || name == "CCITTFaxDecode") && !bBilevel) {
            newName = "FlateDecode";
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
        } else if (name == "CCITTFaxDecode") {
            // (Abbreviated names were written in full above.)
            newName = "CCITTFaxDecode";
            pNewParameters = FaxParametersOfImage(pLastParameters.Get(), IntegerEntry(pValue.Get(), "Width", 0),
                                                  IntegerEntry(pValue.Get(), "Height", 0));
        } else {
            newName = name;
            pNewParameters = pLastParameters;
        }
    }

    BSE::CObjectPtr<IByteStream> pData(bImage ? ToleratedFaxData(pSource, pFilter.Get(), pParameters.Get())
                                              : nullptr);
    // JPEG 2000 samples that the analysis kept for this copy are not decoded again.
    if (!pData && bDCTChoice && bJPX && pRole == ImageKeys && m_pDecodedImages && pSource->GetFile() == GetInputFile())
        if (std::vector<unsigned char> kept; m_pDecodedImages->Take(pSource->GetObjNumber(), kept))
            pData = new BSE::CMemoryStream(kept.data(), kept.size());
    if (!pData)
        pData = GetDecodedStream(pSource);
    if (!pData) {
        // Data that cannot be decoded at all stays as it is, but for an image whose size is to
        // be checked: that is padded from nothing below, as an inline image is; and but for
        // damaged data (reported above), which viewers cannot read either: the copy keeps
        // none of them.
        if (!bImage && bDamaged) {
            pValue->DeleteEntry("Filter");
            pValue->DeleteEntry("DecodeParms");
            pCopy->Encode(new BSE::CMemoryStream(), nullptr, nullptr);
            return true;
        }
        if (!bImage || (nFlags & kFlagCheckSize) == 0)
            return true;
        pData = new BSE::CMemoryStream();
    }
    if (bDCTChoice && newName == "DCTDecode" && bJPX) {
        // The alpha channel of JPEG 2000 data has no place in JPEG data.
        CImage image(pSource);
        BSE::CObjectPtr<IImageStream> pColor, pAlpha;
        if (image.SplitAlphaChannel(pColor, pAlpha) && pColor)
            pData = pColor;
    }
    if (bImage) {
        CImage image(pSource);
        SCopiedImageSize size;
        // (The samples of an image painted through its alternate are read in the input's space.)
        const bool bThrough = pRole == ImageKeys &&
                              ImageOrShadingThroughAlternate(GetEntry(pSource->GetValueObject().Get(), "ColorSpace").Get(),
                                                             nullptr, nullptr) != nullptr;
        bool bWritable = CopiedImageSize(pSource, bThrough ? ImageSpace(pSource->GetValueObject().Get()) : space, nBits,
                                         (nFlags & kFlagCheckSize) != 0, size);
        if (bCompletedMask && !size.probed) {
            size.bytes = CImage(pCopy).GetDataSize();
            bWritable = bWritable || size.bytes > 0;
        }
        if (size.probed) {
            pValue->AddEntry("Width", CObjectPtr(new CIntegerObject(size.width)));
            pValue->AddEntry("Height", CObjectPtr(new CIntegerObject(size.height)));
            if (pRole != ThumbnailTag)
                RecordImageEvent(this, 0x02000000, MSG::kRecoverImageDimensionsFromImageCompression);
        }
        if (!bWritable)
            return removeImage();
        const int64_t nSize = size.bytes;
        // Data that give far less than the image claims cost what they hold: not padded into a
        // full-size image of nothing, but removed (an image that decodes a good part of its
        // rows keeps them, padded).
        if ((nFlags & kFlagCheckSize) != 0) {
            const bool bFarLess = YieldsFarLessThanClaimed(pData.Get(), nSize);
            if (bFarLess)
                return removeImage();
            if (!pData->Reset())
                pData = GetDecodedStream(pSource);
            if (!pData)
                return removeImage();
        }
        pData = new CImageSizeFilter(pData.Get(), GetErrorContext(), nSize, image.GetColorSpace());
        if (bPart1 && pRole == ImageKeys)
            if (BSE::CObjectPtr<IImageStream> pUnmatted = Unmatte(pSource, pData.Get()))
                pData = pUnmatted;
        bool bBitsChanged = false;
        if (pRole == ImageKeys)
            if (BSE::CObjectPtr<IImageStream> pMapped = ApplyTransfer(this, pSource, pCopy, pData.Get(), bBitsChanged))
                pData = pMapped;
        if (pRole == ImageKeys)
            if (BSE::CObjectPtr<IImageStream> pMapped = ApplyTint(this, pSource, pCopy, pData.Get(), bBitsChanged))
                pData = pMapped;
        if (bReduce16 && !bBitsChanged) {
            SImageFormat format;
            format.m_pColorSpace = image.GetColorSpace();
            format.m_iBitsPerComponent = 16;
            format.m_iWidth = image.GetWidth();
            format.m_iHeight = image.GetHeight();
            BSE::CObjectPtr<IImageStream> pEight(new CConvertTo8BPCFilter(pData.Get(), &format));
            if (pEight->IsValid()) {
                pData = pEight;
                pValue->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
                ReduceColorKeyMask(pValue.Get());
                bBitsChanged = true;
            }
        }
        if (bBitsChanged) {
            newName = "FlateDecode";
            pNewParameters = CObjectPtr();
        }
    } else if ((((nFlags & kFlagCheckSize) != 0 && newName == "CCITTFaxDecode") || bCutAtTheCopysSize) &&
               CValidator::XObjectKind(CObjectPtr(pSource)) == 2) {
        // An image in no image's role whose fax data the analysis found short (it reads them as
        // an image's wherever the copy puts it, and the fax decoder rejects rows missing, where
        // other decoders give what they have) keeps the rows that decode, padded to its size,
        // as in an image's role. So do JBIG2 data that the decoder of the copy cuts to the
        // image's size, which the decoder of the input gave at the size of their page.
        CImage image(pSource);
        if (const int64_t nSize = image.GetDataSize(); nSize > 0)
            pData = new CImageSizeFilter(pData.Get(), GetErrorContext(), nSize, image.GetColorSpace());
    }
    // JPEG 2000 data written anew in another encoding, or whose samples the analysis found short
    // (data that did not decode, padded from nothing), need the colour space their header would
    // have given: without one in the entries (the header gave none either), the image cannot be
    // painted, as LacksColorSpace.
    if (bImage && bJPX && (newName != "JPXDecode" || (nFlags & kFlagCheckSize) != 0) &&
        (pRole == ImageKeys || pRole == ThumbnailTag) &&
        !CImage(pSource).IsImageMask() &&
        DirectValue(GetEntry(pValue.Get(), "ColorSpace").Get()).IsNull())
        return removeImage();
    if (newName.empty()) {
        pValue->DeleteEntry("Filter");
        pValue->DeleteEntry("DecodeParms");
        pCopy->Encode(pData.Get(), nullptr, nullptr);
        if (!pNewParameters.IsNull())
            pValue->AddEntry("DecodeParms", pNewParameters);
        return true;
    }
    // JPEG 2000 data that PDF/A-1 does not allow becomes JPEG data only where that keeps its look:
    // at the configured quality, else at a high quality with the colour at full resolution (what
    // sharp or small images need; it takes a few times the bytes, lossless data many times), else
    // it is kept without loss.
    if (bDCTChoice && bJPX && newName == "DCTDecode") {
        // (After a read error the samples read so far are encoded, as they would be without
        // the trial.)
        std::vector<unsigned char> samples;
        static_cast<void>(pData->ReadToBuffer(samples));
        if (!JpegKeepsLook(pCopy, samples, pNewParameters.Get())) {
            constexpr int kFineQuality = 95;
            CObjectPtr pFine(new CDictionaryObject());
            pFine->AddEntry("Quality", CObjectPtr(new CIntegerObject(std::max(m_nJpegQuality, kFineQuality))));
            pFine->AddEntry("FullColourResolution", CObjectPtr(new CBooleanObject(true)));
            if (JpegKeepsLook(pCopy, samples, pFine.Get())) {
                pNewParameters = pFine;
            } else {
                newName = "FlateDecode";
                pNewParameters = CObjectPtr();
            }
        }
        pData = new BSE::CMemoryStream(samples.data(), samples.size());
    }
    pCopy->Encode(pData.Get(), newName.c_str(), pNewParameters.Get());
    return true;
}

} // namespace PDF
