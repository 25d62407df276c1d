// The image object: attributes, samples, compression.
#include "images/object/image.h"

#include "images/filters/sizefilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "images/filters/channelfilters.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "streams/invert.h"
#include "streams/jpx.h"
#include "base/limits.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Image";

// The short key is tried only when the full one gives nothing, so the full key wins if both are
// present. A null object gives a null entry, which lets callers chain lookups; the entry's type is
// left to the caller to check.
CObjectPtr Entry(CObject* pObject, const char* szKey, const char* szShort = nullptr) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    CObjectPtr p = (*pObject)[szKey];
    if (p.IsNull() && szShort != nullptr)
        p = (*pObject)[szShort];
    return p;
}

int ClampInt(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// Filters are applied in array order when decoding, so the last element names the format of the
// image data itself. An empty array answers false.
bool IsJPXFilter(CObject* pFilter) {
    if (BSE::IsNull(pFilter))
        return false;
    if (pFilter->IsArray()) {
        const int n = pFilter->GetSize();
        return n > 0 && IsName(CObjectPtr((*pFilter)[n - 1]), "JPXDecode");
    }
    return IsName(pFilter, "JPXDecode");
}

// The last real filter and its parameters, as the compression type reads them.
bool SelectFilter(CObject* pObject, CObjectPtr& pFilter, CObjectPtr& pParameters) {
    // False means that there is no filter at all. True with a null pFilter means that there are
    // filters, but not in a form that reduces to one; GetCompressionType turns that into
    // eCompressionOther.
    pFilter = Entry(pObject, "Filter", "F");
    pParameters = Entry(pObject, "DecodeParms", "DP");
    if (pFilter.IsNull())
        return false;
    if (pFilter->IsArray()) {
        const int n = pFilter->GetSize();
        // The arrays are kept under names of their own because pFilter and pParameters are
        // overwritten with single elements below.
        CObjectPtr pArray = pFilter, pParms = pParameters;
        // Parameters that are no array give null here, so the elements of a filter array take
        // parameters only from a parallel array.
        auto element = [](const CObjectPtr& a, int i) {
            return !a.IsNull() && a->IsArray() ? CObjectPtr((*a)[i]) : CObjectPtr();
        };
        if (n == 1) {
            pFilter = element(pArray, 0);
            pParameters = element(pParms, 0);
        } else if (n == 2 && IsName(CObjectPtr((*pArray)[0]), "ASCII85Decode")) {
            BSE_TRACE("E", kComponent, "TODO: fix GetCompressionType semantics");
            pFilter = element(pArray, 1);
            pParameters = element(pParms, 1);
        } else {
            // An empty array, a longer chain or another pair ends here: [ASCIIHexDecode
            // DCTDecode], for example, is not reported as DCT.
            pFilter = CObjectPtr();
            return true;
        }
    }
    return true;
}

// Null both for an object without a file and for a file that is no CFileImpl.
CFileImpl* FileOf(CObject* pObject) {
    return BSE::IsNull(pObject) ? nullptr : dynamic_cast<CFileImpl*>(pObject->GetFile());
}

} // namespace

// Attributes ----------------------------------------------------------------------------------

int CImage::GetWidth() const {
    // A missing width or height reads as 0, which makes GetDataSize answer -1 later on.
    CObjectPtr p = Entry(GetObject(), "Width", "W");
    return p.IsNull() ? 0 : ClampInt(p->GetIntegerValue());
}

int CImage::GetHeight() const {
    CObjectPtr p = Entry(GetObject(), "Height", "H");
    return p.IsNull() ? 0 : ClampInt(p->GetIntegerValue());
}

int CImage::GetBitsPerComponent() const {
    CObjectPtr p = Entry(GetObject(), "BitsPerComponent", "BPC");
    // A missing depth counts as 1, which suits image masks, where the entry may be left out.
    return p.IsNull() ? 1 : ClampInt(p->GetIntegerValue());
}

bool CImage::IsImageMask() const {
    CObjectPtr p = Entry(GetObject(), "ImageMask", "IM");
    return !p.IsNull() && p->GetBooleanValue();
}

bool CImage::GetInterpolate() const {
    CObjectPtr p = Entry(GetObject(), "Interpolate");
    return !p.IsNull() && p->GetBooleanValue();
}

CObjectPtr CImage::GetDecode() const { return Entry(GetObject(), "Decode", "D"); }
CObjectPtr CImage::GetMask() const { return Entry(GetObject(), "Mask"); }
CImage CImage::GetSMask() const { return CImage(Entry(GetObject(), "SMask")); }

CObjectPtr CImage::GetMaskAppliedAsSoftMask() const {
    CObjectPtr pMask = Entry(GetObject(), "Mask");
    // The image must not be a stencil itself, and its Mask must be a stream, since an array is a
    // colour key and not an image.
    if (pMask.IsNull() || !pMask->IsStream() || IsImageMask() || CImage(pMask).IsImageMask())
        return CObjectPtr();
    CObjectPtr pSoftMask = Entry(GetObject(), "SMask");
    if (!pSoftMask.IsNull() && pSoftMask->IsStream())
        return CObjectPtr();
    CObjectPtr pSpace = Entry(pMask.Get(), "ColorSpace");
    // Only the plain names count; a colour space given as an array does not qualify, even if it
    // describes grey.
    return !pSpace.IsNull() && (IsName(pSpace, "DeviceGray") || IsName(pSpace, "G")) ? pMask : CObjectPtr();
}
CObjectPtr CImage::GetAlternates() const { return Entry(GetObject(), "Alternates"); }

bool CImage::GetMatte(double* pValues, int& nCount) const {
    CObjectPtr p = Entry(GetObject(), "Matte");
    if (p.IsNull() || !p->IsArray())
        return false;
    // The limit keeps the writes inside the caller's table. nCount is untouched when the method
    // answers false, and a null element is stored as 0.
    nCount = std::min(p->GetSize(), DOC::CColorValue::kMaxComponents);
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr e = (*p)[i];
        pValues[i] = e.IsNull() ? 0.0 : e->GetRealValue();
    }
    return true;
}

// The space is built once and kept in m_colorSpace until SetColorSpace clears it. Without a file
// nothing can be built, so callers must be ready for null.
CColorSpace* CImage::GetColorSpace() {
    CObject* pObject = GetObject();
    if (BSE::IsNull(pObject) || pObject->GetFile() == nullptr)
        return m_colorSpace;
    if (m_colorSpace != nullptr)
        return m_colorSpace;
    CFileImpl* pFile = FileOf(pObject);
    CDocument* pDocument = DocumentOfFile(pFile);
    if (pDocument == nullptr)
        return nullptr;
    if (!IsImageMask()) {
        CObjectPtr pColorSpace = GetImageColorSpaceEntry(pObject);
        // A JPEG 2000 image may leave out its ColorSpace entry. The decoded stream is requested
        // only for its effect on the dictionary, and the entry is then looked up a second time.
        if (pColorSpace.IsNull() && IsJPXFilter(CObjectPtr(Entry(pObject, "Filter")))) {
            GetSampleStream();
            pColorSpace = GetImageColorSpaceEntry(pObject);
        }
        if (!pColorSpace.IsNull())
            m_colorSpace = CreateColorSpace(pDocument, pColorSpace.Get());
    }
    // The fallback is not stored in m_colorSpace, so a colour space entry that appears later is
    // still picked up by the next call.
    return m_colorSpace != nullptr ? m_colorSpace : pDocument->GetStandardColorSpace(0);
}

// The same stream object is returned on each call until SetSamples drops it, so its read position
// is shared. Code that needs the samples from the start has to call Reset first, as
// GetCompleteSamples and ReEncode do.
IImageStream* CImage::GetSampleStream() {
    if (m_sampleStream)
        return m_sampleStream.Get();
    CObject* pObject = GetObject();
    if (BSE::IsNull(pObject))
        return nullptr;
    m_sampleStream = pObject->OnGetDecodedStream();
    if (!m_sampleStream)
        return nullptr;
    CObjectPtr pDecode = GetDecode();
    if (!pDecode.IsNull() && pDecode->IsArray() && pDecode->GetSize() >= 1) {
        CObjectPtr lo = (*pDecode)[0], hi = (*pDecode)[1];
        const double dLow = lo.IsNull() ? 0 : lo->GetRealValue();
        const double dHigh = hi.IsNull() ? 0 : hi->GetRealValue();
        // Only the direction of the first pair counts: [1 0] inverts the samples, while [0 1] and
        // also [0 0.5] leave them as they are.
        if (dLow > dHigh)
            m_sampleStream = new BSE::CInvertDecodeFilter(m_sampleStream.Get());
    }
    return m_sampleStream.Get();
}

int64_t CImage::GetBytesPerRow() {
    CColorSpace* pCS = GetColorSpace();
    // Without a colour space the row is computed for a single component.
    const int nComponents = pCS != nullptr ? pCS->GetComponentCount() : 1;
    return ImageLineLength(GetWidth(), nComponents, GetBitsPerComponent());
}

int64_t CImage::GetDataSize() {
    const int64_t nRow = GetBytesPerRow();
    const int64_t h = GetHeight();
    // Both factors are checked before they are multiplied, so a size is given only for usable
    // dimensions: 300 bytes a row and 200 rows give 60000.
    if (nRow <= 0 || h <= 0 || h > BSE::GetLimit(BSE::ELimit::ImageHeight))
        return -1;
    return nRow * h;
}

// A one-bit Indexed image has one component and so counts as bitonal too, as does a one-bit image
// whose colour space cannot be had.
bool CImage::IsBitonal() {
    if (GetBitsPerComponent() != 1)
        return false;
    CColorSpace* pCS = GetColorSpace();
    return pCS == nullptr || pCS->GetComponentCount() == 1;
}

bool CImage::IsGrayscale() {
    // One-bit images are neither greyscale nor colour, so their colour space is not even built
    // here or in IsColor.
    CColorSpace* pCS = GetBitsPerComponent() >= 2 ? GetColorSpace() : nullptr;
    return pCS != nullptr && pCS->IsGray();
}

bool CImage::IsColor() {
    CColorSpace* pCS = GetBitsPerComponent() >= 2 ? GetColorSpace() : nullptr;
    return pCS != nullptr && pCS->IsColored();
}

int CImage::GetCompressionType() const {
    CObjectPtr pFilter, pParameters;
    if (!SelectFilter(GetObject(), pFilter, pParameters))
        return eCompressionNone;
    if (pFilter.IsNull() || !pFilter->IsName())
        return eCompressionOther;
    const char* sz = pFilter->GetName();
    auto is = [sz](const char* a, const char* b) { return std::strcmp(sz, a) == 0 || (b && std::strcmp(sz, b) == 0); };
    if (is("DCTDecode", "DCT"))
        return eCompressionDCT;
    if (is("FlateDecode", "Fl"))
        return eCompressionFlate;
    if (is("LZWDecode", "LZW"))
        return eCompressionLZW;
    if (is("CCITTFaxDecode", "CCF")) {
        CObjectPtr k = Entry(pParameters, "K");
        const int64_t nK = !k.IsNull() && k->IsInteger() ? k->GetIntegerValue() : -1;
        // The sign of K selects the scheme: -1 gives G4, 0 gives G3 and a positive value such as 4
        // gives G32D.
        return nK < 0 ? eCompressionG4 : nK == 0 ? eCompressionG3 : eCompressionG32D;
    }
    if (is("JBIG2Decode", nullptr))
        return eCompressionJBIG2;
    if (is("JPXDecode", nullptr))
        return eCompressionJPX;
    return eCompressionOther;
}

// Uses the same filter selection as GetCompressionType, so BlackIs1 is reported only where the
// single filter found is CCITT; anything else answers false.
bool CImage::GetBlackIs1() const {
    CObjectPtr pFilter, pParameters;
    if (!SelectFilter(GetObject(), pFilter, pParameters))
        return false;
    if (!IsName(pFilter, "CCITTFaxDecode") && !IsName(pFilter, "CCF"))
        return false;
    CObjectPtr p = Entry(pParameters, "BlackIs1");
    return !p.IsNull() && p->GetBooleanValue();
}

double CImage::GetResolution(const double* pMatrix, double& x, double& y, bool bUseMasks) {
    // The vectors (a, b) and (c, d) are the drawn width and height in points, and 72 points make
    // an inch. A 600 pixel row drawn 144 points wide gives sx = 2 and x = 300. Both vectors need a
    // length above zero, because they are divisors below.
    const double sx = std::sqrt(pMatrix[0] * pMatrix[0] + pMatrix[1] * pMatrix[1]) / 72.0;
    const double sy = std::sqrt(pMatrix[2] * pMatrix[2] + pMatrix[3] * pMatrix[3]) / 72.0;
    int w = GetWidth(), h = GetHeight();
    // The finer of image and mask decides: 100 pixels under a mask 800 wide count as 800. The
    // SMask is looked at only when there is no Mask.
    if (bUseMasks) {
        CObjectPtr pMask = GetMask();
        if (pMask.IsNull())
            pMask = Entry(GetObject(), "SMask");
        if (!pMask.IsNull()) {
            CObjectPtr mw = Entry(pMask, "Width"), mh = Entry(pMask, "Height");
            w = std::max(w, mw.IsNull() ? 0 : ClampInt(mw->GetIntegerValue()));
            h = std::max(h, mh.IsNull() ? 0 : ClampInt(mh->GetIntegerValue()));
        }
    }
    x = w / sx;
    y = h / sy;
    return y;
}

// Writers -------------------------------------------------------------------------------------

void CImage::Set(const char* szKey, const CObjectPtr& p) {
    // On a null image the setters built on this do nothing and report nothing.
    if (!IsNull())
        GetObject()->AddEntry(szKey, p);
}

void CImage::SetType() {
    CTypedObject::SetType("XObject");
    SetSubtype("Image");
}

void CImage::SetWidth(int n) { Set("Width", CObjectPtr(new CIntegerObject(n))); }
void CImage::SetHeight(int n) { Set("Height", CObjectPtr(new CIntegerObject(n))); }
void CImage::SetBitsPerComponent(int n) { Set("BitsPerComponent", CObjectPtr(new CIntegerObject(n))); }

void CImage::SetImageMask(bool b) {
    if (IsNull())
        return;
    Set("ImageMask", CObjectPtr(new CBooleanObject(b)));
    // A stencil mask carries no colour space. The entry goes whatever b is, so a caller that wants
    // one has to set it after this call.
    GetObject()->DeleteEntry("ColorSpace");
}

void CImage::SetInterpolate(bool b) { Set("Interpolate", CObjectPtr(new CBooleanObject(b))); }
void CImage::SetIntent(const char* szName) { Set("Intent", CObjectPtr(new CNameObject(szName))); }

void CImage::SetColorSpace(const CObjectPtr& pColorSpace) {
    // Dropped so that the next GetColorSpace builds from the new entry and does not answer with
    // the old space.
    m_colorSpace = nullptr;
    Set("ColorSpace", pColorSpace);
}

void CImage::AddAlternate(const CObjectPtr& p) {
    if (IsNull())
        return;
    CObjectPtr pArray = GetAlternates();
    // An Alternates entry of the wrong type is replaced by a new array, not extended.
    if (pArray.IsNull() || !pArray->IsArray()) {
        pArray = new CArrayObject();
        Set("Alternates", pArray);
    }
    pArray->Add(p);
}

void CImage::SetSamples(IImageStream* pStream, const char* szFilter, CObject* pParameters) {
    // The references keep both arguments alive to the end. ReEncode passes the very stream that
    // m_sampleStream holds, and that member is cleared below.
    BSE::CObjectPtr<IImageStream> hold(pStream);
    CObjectPtr holdParameters(pParameters);
    if (!IsNull()) {
        // Samples from GetSampleStream already have a descending Decode applied; if the entry
        // stayed, they would be inverted a second time when read back.
        GetObject()->DeleteEntry("Decode");
        GetObject()->Encode(pStream, szFilter, pParameters);
    }
    // Both cached streams belong to the old data; the next reader has to start from the new
    // samples.
    m_sampleStream = nullptr;
    m_completeSamples = nullptr;
}

IImageStream* CImage::GetCompleteSamples() {
    IImageStream* pSource = GetSampleStream();
    if (pSource == nullptr)
        return nullptr;
    pSource->Reset();
    const int64_t nSize = GetDataSize();
    // Without a computable size there is no length to enforce, so the plain decoded stream is
    // returned.
    if (nSize <= 0)
        return pSource;
    m_completeSamples = new CImageSizeFilter(pSource, GetObject(), nSize, GetColorSpace());
    return m_completeSamples.Get();
}

void CImage::ReEncode(const char* szFilter, CObject* pParameters) {
    // Held across SetSamples, which replaces the image's data while this stream is still their
    // source. An image that cannot be decoded is left unchanged.
    BSE::CObjectPtr<IImageStream> pSamples(GetSampleStream());
    CObjectPtr hold(pParameters);
    if (!pSamples)
        return;
    pSamples->Reset();
    SetSamples(pSamples.Get(), szFilter, pParameters);
}

bool CImage::SetDefaultCompression() {
    CObject* pObject = GetObject();
    if (BSE::IsNull(pObject))
        return true;
    // Image data that already have a filter are kept; the masks below are handled in either case.
    if (Entry(pObject, "Filter").IsNull()) {
        // Tested first, so a one-bit Indexed image takes the CCITT path as well; the coding is
        // lossless, so its palette indices survive.
        if (IsBitonal()) {
            CObjectPtr pParameters(new CDictionaryObject());
            pParameters->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
            // Has to be stored because the filter's default is 1728 columns, whatever the Width
            // entry says.
            pParameters->AddEntry("Columns", CObjectPtr(new CIntegerObject(GetWidth())));
            ReEncode("CCITTFaxDecode", pParameters.Get());
        } else {
            CColorSpace* pCS = GetColorSpace();
            const bool bIndexed = pCS != nullptr && pCS->GetFamily() == DOC::eFamilyIndexed;
            // The DCT encoder takes at most four components.
            const bool bManyComponents = pCS != nullptr && pCS->GetComponentCount() > 4;
            // DCT is lossy, and a slightly changed palette index would name an unrelated colour.
            // An 800 x 600 RGB image of 8 bits becomes DCT; the same image 15 pixels wide becomes
            // Flate.
            if (bIndexed || bManyComponents || GetBitsPerComponent() != 8 || GetWidth() < 16 || GetHeight() < 16)
                ReEncode("FlateDecode", nullptr);
            else
                ReEncode("DCTDecode", nullptr);
        }
    }
    CObjectPtr pMask = GetMask();
    // A colour-key array has no samples to compress. The last test stops an image that names
    // itself as its Mask from recursing without end.
    if (!pMask.IsNull() && pMask->IsStream() && pMask.Get() != pObject) {
        CImage mask(pMask);
        mask.SetDefaultCompression();
    }
    CObjectPtr pSMask = Entry(pObject, "SMask");
    // Soft masks always get the lossless filter, and only when they have none yet.
    if (!pSMask.IsNull() && pSMask->IsStream() && Entry(pSMask, "Filter").IsNull()) {
        CImage smask(pSMask);
        smask.ReEncode("FlateDecode", nullptr);
    }
    return true;
}

// Use pColor and pAlpha only when the answer is true; on a late failure one of them may already be
// set.
bool CImage::SplitAlphaChannel(BSE::CObjectPtr<IImageStream>& pColor, BSE::CObjectPtr<IImageStream>& pAlpha) {
    CObject* pObject = GetObject();
    CObjectPtr pInData = Entry(pObject, "SMaskInData");
    if (pInData.IsNull() || pInData->GetIntegerValue() == 0)
        return false;
    // Noted before the sample stream is opened, so that it tells what the dictionary itself gave.
    const bool bHasBits = !Entry(pObject, "BitsPerComponent").IsNull();
    const int nGivenBits = bHasBits ? GetBitsPerComponent() : 0;
    // The cast fails for data of another format, and also when GetSampleStream has wrapped the
    // decoder in the inverting filter.
    auto* pDecoder = dynamic_cast<BSE::CJPXDecodeFilter*>(GetSampleStream());
    if (pDecoder == nullptr || !pDecoder->IsValid())
        return false;
    const int nChannels = pDecoder->GetChannelCount();
    const int nDepth = pDecoder->GetParameters().m_iBitDepth;
    // The streams have the dictionary's depth: 8 bits (16-bit data give their high bytes), or
    // the data's own, which a dictionary without one gets.
    if (nChannels < 2 || (bHasBits && nGivenBits != 8 && nGivenBits != nDepth))
        return false;
    // Without a usable opacity channel the last one is taken: index 3 of four channels.
    int nAlpha = pDecoder->GetOpacityChannel();
    if (nAlpha < 0 || nAlpha >= nChannels)
        nAlpha = nChannels - 1;
    // The two selections complement each other: with alpha at index 3 of four, colour takes
    // channels 0 to 2 and alpha takes 3 alone.
    std::vector<bool> colour(static_cast<size_t>(nChannels), true), alpha(static_cast<size_t>(nChannels), false);
    colour[static_cast<size_t>(nAlpha)] = false;
    alpha[static_cast<size_t>(nAlpha)] = true;
    const bool bEightBits = bHasBits && nGivenBits == 8;
    pColor = SelectChannels(pDecoder, colour, nDepth, bEightBits);
    pAlpha = SelectChannels(pDecoder, alpha, nDepth, bEightBits);
    if (!pColor || !pAlpha)
        return false;
    if (!bHasBits || Entry(pObject, "BitsPerComponent").IsNull())
        Set("BitsPerComponent", CObjectPtr(new CIntegerObject(nDepth)));
    return true;
}

CObjectPtr CAlternateImage::GetImage() const { return Entry(GetObject(), "Image"); }

bool CAlternateImage::IsDefaultForPrinting() const {
    CObjectPtr p = Entry(GetObject(), "DefaultForPrinting");
    return !p.IsNull() && p->GetBooleanValue();
}

// Colour key ----------------------------------------------------------------------------------

CColorKeyFilter::CColorKeyFilter(CImage& image, IImageStream* pSource, PDF::CObject* pArray)
    : BSE::CBufferedDecodeFilter(pSource, nullptr) {
    // Everything needed from the image is copied here; the filter keeps no reference to it.
    m_nWidth = image.GetWidth();
    m_nBits = image.GetBitsPerComponent();
    CColorSpace* pCS = image.GetColorSpace();
    m_nComponents = pCS != nullptr ? pCS->GetComponentCount() : 1;
    m_nSourceLine = ImageLineLength(m_nWidth, m_nComponents, m_nBits);
    // For other depths, 16 bits among them, and for unusable sizes the line stays empty. That is
    // the mark by which IsValid answers false and Read returns 0.
    if (m_nSourceLine > 0 && (m_nBits == 1 || m_nBits == 2 || m_nBits == 4 || m_nBits == 8))
        m_line.resize(static_cast<size_t>(m_nSourceLine));
    if (!BSE::IsNull(pArray) && pArray->IsArray()) {
        // Two entries make a range, so an array of 6 gives 3 ranges; an odd last entry is ignored.
        m_nRanges = std::min(pArray->GetSize() / 2, 32);
        for (int i = 0; i < m_nRanges; ++i) {
            CObjectPtr lo = (*pArray)[2 * i], hi = (*pArray)[2 * i + 1];
            m_min[i] = !lo.IsNull() && lo->IsInteger() ? ClampInt(lo->GetIntegerValue()) : 0;
            m_max[i] = !hi.IsNull() && hi->IsInteger() ? ClampInt(hi->GetIntegerValue()) : 0;
        }
    }
}

bool CColorKeyFilter::IsValid() const { return !m_line.empty() && BSE::CBufferedDecodeFilter::IsValid(); }

size_t CColorKeyFilter::Read(unsigned char* pBuffer, size_t nSize) {
    // The buffer must have room for at least one row of mask bytes, since rows are not split
    // between calls.
    if (pBuffer == nullptr || m_line.empty() || nSize < static_cast<size_t>(m_nWidth) || m_bEndOfData)
        return 0;
    const size_t w = static_cast<size_t>(m_nWidth);
    const unsigned mask = (1u << m_nBits) - 1u;
    size_t nDone = 0;
    // With w = 100 and room for 250 bytes, two rows are written and 200 is returned.
    while (nSize - nDone >= w) {
        // An incomplete last row gives no mask bytes and ends the data.
        if (m_pInput->ReadAll(m_line.data(), m_line.size()) != m_line.size()) {
            m_bEndOfData = true;
            break;
        }
        int64_t bit = 0;
        for (size_t x = 0; x < w; ++x) {
            bool bIn = true;
            // The loop goes on after a mismatch because bit has to pass every component to reach
            // the next pixel.
            for (int c = 0; c < m_nComponents; ++c, bit += m_nBits) {
                // Samples are packed from the high bit down. With 4 bits and bit = 4 the shift is
                // 8 - 4 - 4 = 0, which gives the low half of byte 0. The allowed depths divide 8,
                // so a sample never crosses a byte.
                const unsigned v = m_nBits == 8 ? m_line[static_cast<size_t>(bit >> 3)]
                                                : (m_line[static_cast<size_t>(bit >> 3)] >> (8 - m_nBits - (bit & 7))) & mask;
                // A component without a range in the array never matches.
                if (c >= m_nRanges || static_cast<int32_t>(v) < m_min[c] || static_cast<int32_t>(v) > m_max[c])
                    bIn = false;
            }
            pBuffer[nDone + x] = bIn ? 255 : 0;
        }
        nDone += w;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace PDF

