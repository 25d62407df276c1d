// Conversions of an image in place: each one stacks a line filter over the decoded samples
// and stores it as the image's new, unfiltered data; the filter reads the old data only when
// the file is written.
#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "images/filters/bitonal.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/invert.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Wraps a fresh name object in a counted pointer, so the result can go straight into SetColorSpace
// or an array.
CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }

// The tolerance absorbs rounding in palette bytes: for a component scaled by 255, 2 (0.0078) still
// counts as black and 3 (0.0118) does not; at the other end 253 (0.992) is white and 252 (0.988)
// is not.
bool IsBlack(const double rgb[3]) { return rgb[0] < 0.01 && rgb[1] < 0.01 && rgb[2] < 0.01; }
bool IsWhite(const double rgb[3]) { return rgb[0] > 0.99 && rgb[1] > 0.99 && rgb[2] > 0.99; }

// The RGB values of palette entry i of an Indexed space; false when it cannot be read.
bool EntryRGB(CColorSpace* pIndexed, int i, double rgb[3]) {
    CColorSpace* pBase = pIndexed->GetBase();
    size_t nLength = 0;
    const unsigned char* pLookup = pIndexed->GetLookupBytes(nLength);
    if (pBase == nullptr || pLookup == nullptr)
        return false;
    const size_t n = static_cast<size_t>(pBase->GetComponentCount());
    // The whole entry must lie inside the table: with 3 components, entry 1 needs 6 bytes, so a
    // table of 5 bytes fails here. Short palettes are therefore refused, not read past their end.
    if (n == 0 || (static_cast<size_t>(i) + 1) * n > nLength)
        return false;
    DOC::CColorValue value;
    if (!pBase->DecodeSample(pLookup + static_cast<size_t>(i) * n, value))
        return false;
    return pBase->ToRGB(value.m_aComponents, rgb);
}

// Accepts null, so callers can pass the result of GetBase() without a check of their own.
bool IsDeviceFamily(CColorSpace* p) {
    const int f = p == nullptr ? -1 : p->GetFamily();
    return f == DOC::eFamilyDeviceGray || f == DOC::eFamilyDeviceRGB || f == DOC::eFamilyDeviceCMYK;
}

} // namespace

// A snapshot of the image's current state for a filter constructor. Take it before the setters of
// a conversion run, because the filter has to know the layout of the old samples, and take it
// again after another conversion has been stacked.
SImageFormat CImage::Format() {
    SImageFormat format;
    format.m_pColorSpace = GetColorSpace();
    format.m_iBitsPerComponent = GetBitsPerComponent();
    format.m_iWidth = GetWidth();
    format.m_iHeight = GetHeight();
    return format;
}

// Never answers null, so the result can go directly into strcmp; an image without a colour space
// compares unequal to every name.
const char* CImage::ColorSpaceName() {
    CColorSpace* pCS = GetColorSpace();
    const char* sz = pCS != nullptr ? pCS->GetName() : nullptr;
    return sz != nullptr ? sz : "";
}

// Takes charge of a newly created filter: the local pointer holds a reference, so a filter that is
// refused is released on return. On false the image still has its old samples, which is why
// callers change depth, size and colour space only after this succeeds.
bool CImage::ApplyFilter(IImageStream* pFilter) {
    BSE::CObjectPtr<IImageStream> hold(pFilter);
    if (!pFilter->IsValid())
        return false;
    SetSamples(pFilter, nullptr, nullptr);
    return true;
}

bool CImage::ConvertToGray() {
    if (IsNull())
        return false;
    const bool bGray = std::strcmp(ColorSpaceName(), "DeviceGray") == 0;
    if (bGray && GetBitsPerComponent() == 8)
        return true;
    SImageFormat format = Format();
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    // Samples that are already DeviceGray only need another depth; any other space goes through a
    // colour conversion. Both filters deliver 8-bit gray, so the entries set below fit either one.
    IImageStream* pFilter = bGray ? static_cast<IImageStream*>(new CConvertTo8BPCFilter(pSource, &format))
                                  : new CConvertToGrayFilter(pSource, &format);
    if (!ApplyFilter(pFilter))
        return false;
    SetBitsPerComponent(8);
    SetColorSpace(Name("DeviceGray"));
    return true;
}

bool CImage::ConvertToRGB() {
    if (IsNull())
        return false;
    if (std::strcmp(ColorSpaceName(), "DeviceRGB") == 0 && GetBitsPerComponent() == 8)
        return true;
    SImageFormat format = Format();
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    if (!ApplyFilter(new CConvertToRGBFilter(pSource, &format)))
        return false;
    SetBitsPerComponent(8);
    SetColorSpace(Name("DeviceRGB"));
    // PDF allows an image mask only with 1 bit per component and no colour space, so the entry
    // cannot stay on an 8-bit RGB image.
    GetObject()->DeleteEntry("ImageMask");
    return true;
}

bool CImage::ConvertToCMYK() {
    if (IsNull())
        return false;
    if (std::strcmp(ColorSpaceName(), "DeviceCMYK") == 0 && GetBitsPerComponent() == 8)
        return true;
    SImageFormat format = Format();
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    if (!ApplyFilter(new CConvertToCMYKFilter(pSource, &format)))
        return false;
    SetBitsPerComponent(8);
    SetColorSpace(Name("DeviceCMYK"));
    return true;
}

// Brings the image to 1 bit per component. nAlgorithm is handed on to the bitonal filter and has
// no effect when the image already has 1 bit.
bool CImage::ConvertToBitonal(unsigned nAlgorithm) {
    if (IsNull())
        return false;
    if (GetBitsPerComponent() == 1) {
        CColorSpace* pCS = GetColorSpace();
        if (std::strcmp(ColorSpaceName(), "Indexed") != 0)
            return true;
        // A palette of black at 0 and white at 1 means the same as 1-bit DeviceGray, so only the
        // colour space entry is exchanged and the samples stay. With another palette the image is
        // left as it is, and the answer is still true.
        double rgb0[3], rgb1[3];
        if (EntryRGB(pCS, 0, rgb0) && EntryRGB(pCS, 1, rgb1) && IsBlack(rgb0) && IsWhite(rgb1))
            SetColorSpace(Name("DeviceGray"));
        return true;
    }
    // The bitonal filter is fed 8-bit gray, so everything else is converted first. That stacks a
    // filter of its own and changes depth and space, hence Format() and the samples must be
    // fetched after this step.
    if (!(std::strcmp(ColorSpaceName(), "DeviceGray") == 0 && GetBitsPerComponent() == 8) && !ConvertToGray())
        return false;
    SImageFormat format = Format();
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    if (!ApplyFilter(new CConvertToBitonalFilter(pSource, &format, nAlgorithm)))
        return false;
    SetBitsPerComponent(1);
    SetColorSpace(Name("DeviceGray"));
    return true;
}

bool CImage::Antialias(int nFactor) {
    if (IsNull() || !IsBitonal())
        return false;
    // A factor of 0 or below becomes 1, which also keeps the divisions below from dividing by
    // zero.
    nFactor = std::max(nFactor, 1);
    SAntialiasFormat format;
    format.m_iWidth = GetWidth();
    format.m_iHeight = GetHeight();
    format.m_iFactor = nFactor;
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    if (!ApplyFilter(new CAntialiasFilter(pSource, &format)))
        return false;
    // Rounds up so that a partial block at the edge still gives a pixel: width 10 with factor 4
    // gives (10 + 3) / 4 = 3. The sum is formed in 64 bits so that a large width plus the factor
    // cannot overflow.
    SetWidth(static_cast<int>((static_cast<int64_t>(format.m_iWidth) + nFactor - 1) / nFactor));
    SetHeight(static_cast<int>((static_cast<int64_t>(format.m_iHeight) + nFactor - 1) / nFactor));
    SetBitsPerComponent(8);
    SetColorSpace(Name("DeviceGray"));
    return true;
}

bool CImage::Invert() {
    if (IsNull())
        return false;
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    BSE::CObjectPtr<IImageStream> pFilter(new BSE::CInvertDecodeFilter(pSource));
    SetSamples(pFilter.Get(), nullptr, nullptr);
    return true;
}

// Reduces the image and adjusts its size and resolution to match. A 1-bit image passes through
// three stacked filters: to 8 bits, reduction, and back to 1 bit by nAlgorithm. Nothing is stored
// in the image until the whole chain has proved valid, so a false answer leaves it unchanged.
bool CImage::Resample(unsigned nAlgorithm, double dScaleX, double dScaleY) {
    if (IsNull())
        return false;
    const char* szName = ColorSpaceName();
    const bool bIndexed = std::strcmp(szName, "Indexed") == 0;
    // Averaging palette indices would give the index of an unrelated colour: the mean of entries 0
    // and 10 is entry 5, whatever that holds. Such images have to be expanded first.
    if (bIndexed || std::strcmp(szName, "DeviceN") == 0) {
        BSE_TRACE("I", "PDF Image", "Unable to resample %s image.", bIndexed ? "indexed" : "DeviceN");
        return false;
    }
    if (dScaleX >= 1 && dScaleY >= 1)
        return false;
    SResampleFormat format;
    static_cast<SImageFormat&>(format) = Format();
    format.m_dScaleX = dScaleX;
    format.m_dScaleY = dScaleY;
    BSE::CObjectPtr<IImageStream> pSource(GetCompleteSamples());
    if (!pSource)
        return false;
    bool bBitonal = IsBitonal();
    if (bBitonal) {
        BSE::CObjectPtr<IImageStream> p8(new CConvertTo8BPCFilter(pSource, &format));
        if (p8->IsValid()) {
            pSource = p8;
            // The record must describe what the resample filter will read, which is now the 8-bit
            // stream and no longer the image's own samples.
            format.m_iBitsPerComponent = 8;
        } else {
            // Without the expansion the reduction works on the 1-bit samples directly, and
            // clearing the flag also drops the step back to 1 bit below.
            bBitonal = false;
        }
    }
    // The constructor writes the output width and height and the factors obtained into the record;
    // everything below relies on these values and not on the requested ones.
    BSE::CObjectPtr<IImageStream> pResult(new CResampleFilter(pSource, &format));
    if (!pResult->IsValid())
        return false;
    // With both factors at 1 there is nothing to reduce. This counts as success, and the filters
    // built so far are released while the image keeps its samples.
    if (format.m_dScaleX == 1 && format.m_dScaleY == 1)
        return true;
    if (bBitonal) {
        SImageFormat bitonal;
        bitonal.m_pColorSpace = format.m_pColorSpace;
        bitonal.m_iBitsPerComponent = 8;
        bitonal.m_iWidth = format.m_iWidth;
        bitonal.m_iHeight = format.m_iHeight;
        BSE::CObjectPtr<IImageStream> p1(new CConvertToBitonalFilter(pResult, &bitonal, nAlgorithm));
        if (!p1->IsValid())
            return false;
        pResult = p1;
    }
    // The depth needs no update: a bitonal image has been brought back to 1 bit, and any other
    // keeps the depth it had.
    SetWidth(format.m_iWidth);
    SetHeight(format.m_iHeight);
    // Fewer pixels cover the same area, so the resolution shrinks with them: 300 at a factor of
    // 0.5 becomes 150. The obtained factors are used so that resolution and pixel count agree
    // after rounding.
    m_resolutionX *= format.m_dScaleX;
    m_resolutionY *= format.m_dScaleY;
    SetSamples(pResult.Get(), nullptr, nullptr);
    return true;
}

// Cuts out a rectangle given in pixels with the origin at the bottom left; nLeft and nBottom are
// inside it, nRight and nTop just outside. Only 8-bit images are handled, and a rectangle equal to
// the whole image answers false. Unlike the conversions that stack a filter, this one reads the
// samples at once and stores the result in memory.
bool CImage::Crop(int nLeft, int nTop, int nBottom, int nRight) {
    if (IsNull())
        return false;
    const int w = GetWidth(), h = GetHeight();
    if ((nLeft == 0 && nRight == w && nBottom == 0 && nTop == h) || GetBitsPerComponent() != 8)
        return false;
    if (nLeft < 0 || nBottom < 0 || nRight < nLeft || nTop < nBottom || nRight > w || nTop > h)
        return false;
    // An empty range is widened to one pixel and moved to column or row 0. Without the move, nLeft
    // == nRight == w would pass the range check and select a column beyond the edge.
    const int64_t nw = nRight == nLeft ? 1 : nRight - nLeft;
    const int64_t nh = nTop == nBottom ? 1 : nTop - nBottom;
    if (nRight == nLeft)
        nLeft = 0;
    if (nTop == nBottom)
        nBottom = 0;
    const int n = GetColorSpace() != nullptr ? GetColorSpace()->GetComponentCount() : 1;
    const int64_t nRow = ImageLineLength(w, n, 8);
    if (nRow <= 0 || h <= 0 || GetDataSize() < 0)
        return false;
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(static_cast<size_t>(nw * n * nh), 8192));
    if (!pMemory->IsValid())
        return false;
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pMemory.Get()));
        BSE::CObjectPtr<BSE::CBufferedInputStream> pIn(new BSE::CBufferedInputStream(pSource, false, 8192));
        // The horizontal limits in bytes, end exclusive: with 3 components, nLeft 2 and a width of
        // 4, bytes 6 to 17 of each row are kept.
        const int64_t x0 = nLeft * static_cast<int64_t>(n), x1 = x0 + nw * n;
        // Samples arrive from the top row down while the limits count from the bottom, so the row
        // number runs backwards. With h = 100, nBottom = 10 and nTop = 30, the first row read is
        // 99 and rows 29 to 10 are kept.
        for (int64_t row = h - 1; row >= 0; --row) {
            const bool bKeep = row >= nBottom && row < nBottom + nh;
            // Bytes outside the rectangle are read as well, because the input is consumed in
            // sequence and skipping one would shift all that follow.
            for (int64_t i = 0; i < nRow; ++i) {
                int b = pIn->ReadByte();
                // When the source ends early, the rest is filled with 255 so that the result still
                // has its full size.
                if (b < 0)
                    b = 255;
                if (bKeep && i >= x0 && i < x1)
                    pOut->WriteByte(static_cast<unsigned char>(b));
            }
        }
        // Must come before the rewind below, or bytes still in the buffer would be missing from
        // the memory stream.
        pOut->Flush();
    }
    pMemory->Reset();
    SetWidth(static_cast<int>(nw));
    SetHeight(static_cast<int>(nh));
    SetSamples(pMemory.Get(), nullptr, nullptr);
    return true;
}

// Replaces a two-entry black and white palette by DeviceGray while keeping 1 bit per component.
// True means that the image has been changed; ExpandIndexed relies on false meaning that the
// palette is still in place.
bool CImage::SimplifyIndexed() {
    if (IsNull() || GetBitsPerComponent() != 1)
        return false;
    CColorSpace* pCS = GetColorSpace();
    if (pCS == nullptr || pCS->GetFamily() != DOC::eFamilyIndexed)
        return false;
    double rgb0[3], rgb1[3];
    if (!EntryRGB(pCS, 0, rgb0) || !EntryRGB(pCS, 1, rgb1))
        return false;
    // In 1-bit DeviceGray 0 is black and 1 is white. This palette has them the other way round, so
    // the bits must be inverted along with the change of colour space.
    if (IsWhite(rgb0) && IsBlack(rgb1)) {
        IImageStream* pSource = GetCompleteSamples();
        if (pSource == nullptr)
            return false;
        BSE::CObjectPtr<IImageStream> pInvert(new BSE::CInvertDecodeFilter(pSource));
        SetSamples(pInvert.Get(), nullptr, nullptr);
        SetColorSpace(Name("DeviceGray"));
        return true;
    }
    if (IsBlack(rgb0) && IsWhite(rgb1)) {
        SetColorSpace(Name("DeviceGray"));
        return true;
    }
    return false;
}

// Replaces palette indices by the colours they stand for, at 8 bits per component. An image that
// is not indexed needs no work and counts as success; only palettes over a device colour space are
// expanded.
bool CImage::ExpandIndexed() {
    if (IsNull())
        return false;
    CColorSpace* pCS = GetColorSpace();
    if (pCS == nullptr || pCS->GetFamily() != DOC::eFamilyIndexed)
        return true;
    // Fetched before any change, since the base space is taken from this array further down.
    CObjectPtr pDefinition = GetObject()->operator[]("ColorSpace");
    if (SimplifyIndexed())
        return true;
    CColorSpace* pBase = pCS->GetBase();
    if (!IsDeviceFamily(pBase))
        return false;
    const int nBase = pBase->GetComponentCount();
    size_t nLength = 0;
    const unsigned char* pLookup = pCS->GetLookupBytes(nLength);
    // Tests whether each complete palette entry has equal components, in which case one byte per
    // pixel is enough. An RGB table of 0 0 0 128 128 128 passes; a single entry such as 128 128
    // 127 ends the test. A base with one component is left out, as it has nothing to save.
    bool bGray = nBase > 1 && pLookup != nullptr && nLength >= static_cast<size_t>(nBase);
    for (size_t e = 0; bGray && (e + 1) * static_cast<size_t>(nBase) <= nLength; ++e)
        for (int c = 1; c < nBase && bGray; ++c)
            bGray = pLookup[e * nBase + c] == pLookup[e * nBase];
    SBaseColorSpaceFormat format;
    static_cast<SImageFormat&>(format) = Format();
    format.m_bSingleComponent = bGray;
    IImageStream* pSource = GetCompleteSamples();
    if (pSource == nullptr)
        return false;
    BSE::CObjectPtr<IImageStream> pResult(new CConvertToBaseCSFilter(pSource, &format));
    if (!pResult->IsValid())
        return false;
    // CMYK values are amounts of ink, so 0 is white, while 0 in DeviceGray is black. An entry 0 0
    // 0 0 yields the single byte 0, which the inversion turns into 255.
    if (bGray && pBase->GetFamily() == DOC::eFamilyDeviceCMYK)
        pResult = new BSE::CInvertDecodeFilter(pResult);
    // For a colour result the second element of the Indexed array, its base space, is reused as it
    // stands; the name of the base serves when the definition is not an array.
    CObjectPtr pNewSpace = bGray ? Name("DeviceGray")
                                 : (!pDefinition.IsNull() && pDefinition->IsArray() ? CObjectPtr((*pDefinition)[1])
                                                                                   : Name(pBase->GetName()));
    SetSamples(pResult.Get(), nullptr, nullptr);
    SetColorSpace(pNewSpace);
    SetBitsPerComponent(8);
    return true;
}

// Converts the palette to another base space and leaves the samples alone: the number and order of
// the entries stay the same, so each index keeps its colour. nKind selects from the two tables
// below and must be 0, 1 or 2.
bool CImage::SetIndexedBase(int nKind) {
    CColorSpace* pCS = GetColorSpace();
    if (IsNull() || pCS == nullptr || pCS->GetFamily() != DOC::eFamilyIndexed)
        return false;
    static const char* const kNames[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    static const int kSizes[3] = {1, 3, 4};
    CColorSpace* pBase = pCS->GetBase();
    if (pBase == nullptr)
        return false;
    if (pBase->GetName() != nullptr && std::strcmp(pBase->GetName(), kNames[nKind]) == 0)
        return true;
    size_t nLength = 0;
    const unsigned char* pLookup = pCS->GetLookupBytes(nLength);
    const int nBase = pBase->GetComponentCount();
    if (pLookup == nullptr || nBase <= 0)
        return false;
    // Only complete entries count; leftover bytes at the end of the table are dropped.
    const size_t n = nLength / static_cast<size_t>(nBase);
    if (n == 0)
        return false;
    std::vector<unsigned char> table(n * static_cast<size_t>(kSizes[nKind]));
    const bool bOK = nKind == 0   ? pBase->ConvertToGray(pLookup, table.data(), n)
                     : nKind == 1 ? pBase->ConvertToRGB(pLookup, table.data(), n, 2)
                                  : pBase->ConvertToCMYK(pLookup, table.data(), n);
    if (!bOK)
        return false;
    CObjectPtr pArray(new CArrayObject());
    pArray->Add(Name("Indexed"));
    pArray->Add(Name(kNames[nKind]));
    // An Indexed space stores its highest index, not its entry count: 768 bytes of RGB are 256
    // entries, written as 255.
    pArray->Add(CObjectPtr(new CIntegerObject(static_cast<int>(n - 1))));
    pArray->Add(CObjectPtr(new CStringObject(table.data(), static_cast<int>(table.size()))));
    SetColorSpace(pArray);
    return true;
}

// Classifies the image by the colours it uses: 0 for one colour, 1 for two, 2 for more than two
// that are all gray, 3 for other colours, and 4 when it cannot tell (unsupported format, or data
// that end early). The colours are passed back for 0 and 1, except that a bitonal image with both
// values gives none. Either pointer may be null.
int CImage::AnalyzeColors(DOC::CColorValue* pColor1, DOC::CColorValue* pColor2) {
    CColorSpace* pCS = GetColorSpace();
    if (IsNull() || pCS == nullptr)
        return 4;
    const int family = pCS->GetFamily();
    const bool bIndexed = family == DOC::eFamilyIndexed;
    const bool bBitonal = IsBitonal() && !bIndexed;
    const bool bSupported =
        bBitonal || (GetBitsPerComponent() == 8 && (IsDeviceFamily(pCS) || (bIndexed && IsDeviceFamily(pCS->GetBase()))));
    const int64_t w = GetWidth(), h = GetHeight();
    if (!bSupported || GetDataSize() <= 0)
        return 4;
    IImageStream* pSamples = GetSampleStream();
    if (pSamples == nullptr)
        return 4;
    pSamples->Reset();
    BSE::CObjectPtr<BSE::CBufferedInputStream> pIn(new BSE::CBufferedInputStream(pSamples, false, 8192));
    // The buffered reader takes the place of the image's sample stream, so the analysis and later
    // readers share one position.
    m_sampleStream = pIn.Get();
    // Rewinds the stream on every return path, including the early ones. It is declared after pIn
    // and therefore destroyed before it, so its pointer is still valid.
    struct SResetAtEnd {
        BSE::CBufferedInputStream* p;
        ~SResetAtEnd() { p->Reset(); }
    } resetAtEnd{pIn.Get()};
    if (bBitonal) {
        const int first = pIn->PeekByte();
        if (first < 0)
            return 4;
        const int bit0 = (first >> 7) & 1;
        const int64_t nRow = (w + 7) / 8;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t i = 0; i < nRow; ++i) {
                const int b = pIn->ReadByte();
                if (b < 0)
                    return 4;
                // Padding bits at the end of a row must not count as a second colour. With w = 10
                // a row has 2 bytes, and the last one is shifted right by 6 and compared with 0 or
                // 3.
                const int nBits = i + 1 == nRow && (w % 8) != 0 ? static_cast<int>(w % 8) : 8;
                const unsigned counted = static_cast<unsigned>(b) >> (8 - nBits);
                const unsigned all = (1u << nBits) - 1u;
                if (bit0 ? counted != all : counted != 0)
                    return 1;
            }
        if (pColor1 != nullptr) {
            pColor1->m_nCount = 1;
            pColor1->m_aComponents[0] = bit0 ? 1.0 : 0.0;
        }
        return 0;
    }
    const int n = pCS->GetComponentCount();
    // Device colour spaces have at most 4 components, so a pixel fits with room to spare.
    unsigned char c1[32], c2[32], p[32];
    auto readPixel = [&](unsigned char* pPixel) {
        for (int k = 0; k < n; ++k) {
            const int b = pIn->ReadByte();
            if (b < 0)
                return false;
            pPixel[k] = static_cast<unsigned char>(b);
        }
        return true;
    };
    auto graySet = [&](const unsigned char* q) {
        const int m = std::min(n, 3);
        for (int k = 1; k < m; ++k)
            if (q[k] != q[0])
                return false;
        return true;
    };
    auto allEqual = [&](const unsigned char* q) {
        for (int k = 1; k < n; ++k)
            if (q[k] != q[0])
                return false;
        return true;
    };
    if (!readPixel(c1))
        return 4;
    // The state is the result so far: 0 while only c1 has been seen, 1 once c2 is known, 2 after a
    // third value that is still gray. It only ever rises, and 3 is returned at once.
    int state = 0;
    const int64_t nPixels = w * h;
    for (int64_t i = 1; i < nPixels; ++i) {
        if (!readPixel(p))
            return 4;
        if (state == 0) {
            if (std::memcmp(p, c1, static_cast<size_t>(n)) != 0) {
                std::memcpy(c2, p, static_cast<size_t>(n));
                state = 1;
            }
        } else if (state == 1) {
            if (std::memcmp(p, c1, static_cast<size_t>(n)) == 0 || std::memcmp(p, c2, static_cast<size_t>(n)) == 0)
                continue;
            // A third index settles the matter, since comparing index values says nothing about
            // whether the palette colours are gray.
            if (bIndexed)
                return 3;
            if (n == 1 || (graySet(p) && graySet(c1) && graySet(c2)))
                state = 2;
            else
                return 3;
        } else {
            // With one component every value is gray, so the remaining pixels cannot change the
            // answer.
            if (n == 1)
                return 2;
            if (!allEqual(p))
                return 3;
        }
    }
    auto give = [&](const unsigned char* q, DOC::CColorValue* pOut) {
        if (pOut == nullptr)
            return;
        if (!bIndexed) {
            pCS->DecodeSample(q, *pOut);
            return;
        }
        size_t nLength = 0;
        const unsigned char* pLookup = pCS->GetLookupBytes(nLength);
        CColorSpace* pBase = pCS->GetBase();
        const size_t nb = static_cast<size_t>(pBase->GetComponentCount());
        if (pLookup == nullptr || nb == 0 || nLength < nb)
            return;
        // An index beyond the palette is clamped to the last complete entry: 6 bytes of RGB hold 2
        // entries, so sample 9 uses entry 1.
        const size_t idx = std::min<size_t>(q[0], nLength / nb - 1);
        pBase->DecodeSample(pLookup + idx * nb, *pOut);
    };
    if (state <= 1)
        give(c1, pColor1);
    if (state == 1)
        give(c2, pColor2);
    return state;
}

// Acts on the result of AnalyzeColors, which is also handed back in nCode: one colour becomes a
// single pixel, black and white becomes 1 bit, and grays become DeviceGray. True means that the
// image was changed.
bool CImage::Simplify(int& nCode) {
    DOC::CColorValue c1, c2;
    nCode = AnalyzeColors(&c1, &c2);
    switch (nCode) {
    case 0: {
        CColorSpace* pCS = GetColorSpace();
        // The colour found was decoded through the palette into the base space, so the pixel
        // written below is a base colour and no longer an index.
        if (pCS != nullptr && pCS->GetFamily() == DOC::eFamilyIndexed && pCS->GetBase() != nullptr)
            SetColorSpace(Name(pCS->GetBase()->GetName()));
        const int n = std::max(1, std::min(c1.m_nCount, DOC::CColorValue::kMaxComponents));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(static_cast<size_t>(n), 8192));
        for (int k = 0; k < n; ++k) {
            const double v = std::clamp(c1.m_aComponents[k], 0.0, 1.0);
            // The depth stays as it was. For a 1-bit image the value 1.0 gives 255, whose top bit
            // is the one pixel; 0.0 gives 0.
            const unsigned char b = static_cast<unsigned char>(v * 255);
            pMemory->Write(&b, 1);
        }
        pMemory->Reset();
        SetSamples(pMemory.Get(), nullptr, nullptr);
        SetWidth(1);
        SetHeight(1);
        return true;
    }
    case 1: {
        if (IsBitonal() || c1.m_nCount <= 0 || c1.m_nCount != c2.m_nCount)
            return false;
        // The two colours must be exact opposites at the ends of the range. In RGB, 0 0 0 with 1 1
        // 1 passes in either order, while red with white fails at the first component, where both
        // are 1.
        const double target = c1.m_aComponents[0] == 1.0 ? 1.0 : 0.0;
        for (int k = 0; k < c1.m_nCount; ++k)
            if (c1.m_aComponents[k] != target || c2.m_aComponents[k] != 1.0 - target)
                return false;
        return ConvertToBitonal(0);
    }
    case 2:
        return !IsGrayscale() ? ConvertToGray() : false;
    default:
        return false;
    }
}

} // namespace PDF
