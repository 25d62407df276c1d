/*
 * Turns 24-bit images into 8-bit indexed ones by Heckbert's median cut, and reduces gray images to
 * 1 to 8 bits per sample. AddImage fills a table of 65536 colour cells with pixel counts and keeps
 * a sorted list of distinct colours; MakePalette turns these into palette entries and then wipes
 * the table, which MapColor reuses as a cache of palette indexes. QuantizeImage therefore calls
 * them in that order, on a fresh quantizer, and may spread each pixel's error over its neighbours.
 * ReduceGrayDepth works without the quantizer and packs its samples into bits. Both put their
 * result into the image passed in and free the buffers it replaces.
 */
#include "render/quantizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/imagerenderer.h"

namespace PDF {

namespace {

// Cells per axis for red, green and blue, and how many 8-bit levels one cell spans. 32 * 64 * 32
// gives the 65536 entries of the table, and cells times width is 256 on each axis, so widths of
// different axes can be compared.
constexpr int kAxisCells[3] = {32, 64, 32};
constexpr int kAxisWidth[3] = {8, 4, 8};

// Red lies in the low byte and blue in the highest one used, so sorting packed values orders by
// blue, then green, then red, with black first.
uint32_t PackColor(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

unsigned char ClampByte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// MakePalette picks the smallest of these tables that holds the requested count, so a request for
// 3 colours yields 4 entries.
const uint8_t kFixed2[][3] = {{0, 0, 0}, {255, 255, 255}};
const uint8_t kFixed4[][3] = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
const uint8_t kFixed8[][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                              {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
const uint8_t kFixed16[][3] = {{0, 0, 0},     {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                               {0, 192, 255}, {0, 255, 192},   {0, 255, 255},   {192, 0, 255},
                               {255, 0, 192}, {255, 0, 255},   {192, 255, 0},   {255, 192, 0},
                               {255, 255, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};

} // namespace

// Makes the box cover the whole colour cube. The median set here is a mere starting value, which
// PrepareBox replaces before MakePalette reads it.
void CHeckbert::SBox::Reset() {
    for (int a = 0; a < 3; ++a) {
        m_aAxes[a] = SAxis();
        m_aAxes[a].m_nLower = 0;
        m_aAxes[a].m_nUpper = kAxisCells[a] - 1;
        m_aAxes[a].m_nMedian = 32;
        m_aAxes[a].m_nCellWidth = kAxisWidth[a];
    }
    m_nSplitAxis = -1;
    m_nPixels = 0;
}

CHeckbert::CHeckbert() {
    for (SBox& box : m_aBoxes)
        box.Reset();
}

// Allocates the table on first use and marks all cells unknown, so MapColor also works when no
// image was added. An existing table keeps its contents; false means that memory ran out.
bool CHeckbert::EnsureCells() {
    if (m_pCells)
        return true;
    m_pCells.reset(new (std::nothrow) uint16_t[65536]);
    if (!m_pCells)
        return false;
    std::fill(m_pCells.get(), m_pCells.get() + 65536, kUnknown);
    return true;
}

bool CHeckbert::AddImage(const CRendererImage* pImage) {
    if (!pImage || !pImage->m_pPixels || pImage->m_nBitsPerPixel <= 12 || pImage->m_nWidth <= 0 ||
        pImage->m_nHeight <= 0)
        return false;
    if (!EnsureCells())
        return false;
    // Counting starts afresh with each image; colours of an earlier call are not accumulated.
    std::fill(m_pCells.get(), m_pCells.get() + 65536, uint16_t(0));
    m_nDistinct = 0;
    const size_t nPixels = static_cast<size_t>(pImage->m_nWidth) * static_cast<size_t>(pImage->m_nHeight);
    const unsigned char* p = pImage->m_pPixels;
    for (size_t i = 0; i < nPixels; ++i, p += 3) {
        uint16_t& cell = m_pCells[HeckbertCell(p[0], p[1], p[2])];
        // Counts stop at 65535 instead of wrapping to 0, which would make a very common colour
        // look absent. Such a cell weighs less in the splitting than its true share.
        if (cell != 0xFFFF)
            ++cell;
        // Once the list is full it is frozen, but the cell counts above go on for the remaining
        // pixels, since the median cut needs them. This check also leaves room for the one-element
        // shift below.
        if (m_nDistinct >= kMaxDistinct)
            continue;
        const uint32_t c = PackColor(p[0], p[1], p[2]);
        uint32_t* pEnd = m_aColors + m_nDistinct;
        uint32_t* pAt = std::lower_bound(m_aColors, pEnd, c);
        const int k = static_cast<int>(pAt - m_aColors);
        if (pAt != pEnd && *pAt == c) {
            ++m_aColorCounts[k];
            continue;
        }
        // Moves the tail of both arrays up by one, so that colours stay sorted for lower_bound and
        // each count keeps the index of its colour.
        std::memmove(pAt + 1, pAt, sizeof(uint32_t) * static_cast<size_t>(m_nDistinct - k));
        std::memmove(m_aColorCounts + k + 1, m_aColorCounts + k, sizeof(int32_t) * static_cast<size_t>(m_nDistinct - k));
        *pAt = c;
        m_aColorCounts[k] = 1;
        ++m_nDistinct;
    }
    return true;
}

// Recounts the box from the table: its pixel total and, per axis, a histogram indexed by absolute
// cell number, not relative to the lower bound. The table must exist and still hold counts, not
// cached palette indexes.
void CHeckbert::CountBox(SBox& box) const {
    for (SAxis& axis : box.m_aAxes)
        std::fill(axis.m_aCounts, axis.m_aCounts + 64, int64_t(0));
    box.m_nPixels = 0;
    const SAxis& R = box.m_aAxes[0];
    const SAxis& G = box.m_aAxes[1];
    const SAxis& B = box.m_aAxes[2];
    for (int b = B.m_nLower; b <= B.m_nUpper; ++b)
        for (int g = G.m_nLower; g <= G.m_nUpper; ++g)
            for (int r = R.m_nLower; r <= R.m_nUpper; ++r) {
                // Red varies fastest, then green, then blue: cell (1, 2, 3) is at 1 + 64 + 6144 =
                // 6209.
                const int64_t n = m_pCells[r + 32 * g + 2048 * b];
                if (!n)
                    continue;
                box.m_nPixels += n;
                box.m_aAxes[0].m_aCounts[r] += n;
                box.m_aAxes[1].m_aCounts[g] += n;
                box.m_aAxes[2].m_aCounts[b] += n;
            }
}

// Shrinks the box to its occupied cells, finds the median of each axis and chooses the axis to
// split. It relies on the histograms of CountBox, so that must run first whenever the bounds have
// changed.
void CHeckbert::PrepareBox(SBox& box) {
    for (SAxis& axis : box.m_aAxes) {
        // Stops at one cell even when the box is empty. Otherwise both end cells hold pixels
        // afterwards, so each half of a later split gets some.
        while (axis.m_nLower < axis.m_nUpper && axis.m_aCounts[axis.m_nLower] == 0)
            ++axis.m_nLower;
        while (axis.m_nUpper > axis.m_nLower && axis.m_aCounts[axis.m_nUpper] == 0)
            --axis.m_nUpper;
        int64_t a = axis.m_aCounts[axis.m_nLower];
        int64_t b = axis.m_aCounts[axis.m_nUpper];
        int k = axis.m_nLower, l = axis.m_nUpper - 1;
        // Closes in from both ends: a sums the cells up to k, b those above l, and the smaller
        // side takes the next cell. Counts 5, 1, 1, 4 start with a = 5 and b = 4; b grows to 5,
        // then 6, and k stays 0, which splits 5 against 6.
        while (k < l) {
            if (a >= b) {
                b += axis.m_aCounts[l];
                --l;
            } else {
                ++k;
                a += axis.m_aCounts[k];
            }
        }
        axis.m_nMedian = k;
    }
    // Green first, then red and blue when strictly wider.
    box.m_nSplitAxis = -1;
    int nWidest = 0;
    static constexpr int kOrder[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        const SAxis& axis = box.m_aAxes[kOrder[i]];
        // An axis of a single cell has its median equal to its upper bound and cannot be split. If
        // this holds for all three, the split axis stays -1 and the box is final.
        if (!(axis.m_nLower <= axis.m_nMedian && axis.m_nMedian < axis.m_nUpper))
            continue;
        // Scaled to 8-bit levels: 10 green cells and 5 red cells both give 40, and that tie stays
        // with green.
        const int nWidth = (axis.m_nUpper - axis.m_nLower) * axis.m_nCellWidth;
        if (i == 0 ? nWidth > 0 : nWidth > nWidest) {
            box.m_nSplitAxis = kOrder[i];
            nWidest = nWidth;
        }
    }
}

// Builds up to kMaxColors entries in one of three ways: a fixed table, the median cut when the
// image has more distinct colours than n, or the image's own colours. The returned array belongs
// to the quantizer and is overwritten by a later AddImage or MakePalette. The cell counts are gone
// afterwards, so another median cut needs AddImage first.
const uint32_t* CHeckbert::MakePalette(int n, bool bFixed) {
    n = std::clamp(n, 1, kMaxColors);
    const uint8_t(*pFixed)[3] = nullptr;
    if (bFixed && n <= 16)
        pFixed = n <= 2 ? kFixed2 : (n <= 4 ? kFixed4 : (n <= 8 ? kFixed8 : kFixed16));
    if (pFixed) {
        const int nFixed = n <= 2 ? 2 : (n <= 4 ? 4 : (n <= 8 ? 8 : 16));
        for (int i = 0; i < nFixed; ++i)
            m_aColors[i] = PackColor(pFixed[i][0], pFixed[i][1], pFixed[i][2]);
        m_nPaletteSize = nFixed;
    } else if (n < m_nDistinct && m_pCells) {
        m_aBoxes[0].Reset();
        CountBox(m_aBoxes[0]);
        PrepareBox(m_aBoxes[0]);
        int nBoxes = 1;
        while (nBoxes < n) {
            int nBest = -1;
            // Takes the splittable box with the most pixels; on a tie the earlier one wins.
            for (int i = 0; i < nBoxes; ++i)
                if (m_aBoxes[i].m_nSplitAxis >= 0 && (nBest < 0 || m_aBoxes[i].m_nPixels > m_aBoxes[nBest].m_nPixels))
                    nBest = i;
            if (nBest < 0)
                break; // nothing left to split
            SBox& old = m_aBoxes[nBest];
            SBox& box = m_aBoxes[nBoxes++];
            // The new box starts as a copy and keeps the cells up to the median, the old one those
            // from median + 1. Their bounds never overlap, so no pixel is counted twice, and both
            // must be recounted before the next choice.
            box = old;
            SAxis& newAxis = box.m_aAxes[old.m_nSplitAxis];
            SAxis& oldAxis = old.m_aAxes[old.m_nSplitAxis];
            newAxis.m_nUpper = oldAxis.m_nMedian;
            oldAxis.m_nLower = oldAxis.m_nMedian + 1;
            CountBox(box);
            PrepareBox(box);
            CountBox(old);
            PrepareBox(old);
        }
        for (int i = 0; i < nBoxes; ++i)
            m_aColors[i] = PackColor(m_aBoxes[i].m_aAxes[0].m_nMedian * 255 / 31,
                                     m_aBoxes[i].m_aAxes[1].m_nMedian * 255 / 63,
                                     m_aBoxes[i].m_aAxes[2].m_nMedian * 255 / 31);
        m_nPaletteSize = nBoxes;
    } else {
        // The distinct colours already stand in m_aColors and serve as the palette; black fills it
        // up to n entries.
        for (int i = m_nDistinct; i < n; ++i)
            m_aColors[i] = 0;
        m_nPaletteSize = n;
    }
    // From here on the table caches palette indexes. Left in place, the counts would be taken for
    // indexes by MapColor.
    if (m_pCells)
        std::fill(m_pCells.get(), m_pCells.get() + 65536, kUnknown);
    return m_aColors;
}

// Returns the index of the nearest palette entry by squared RGB distance. The first colour looked
// up in a cell settles the answer for that whole cell, so results can depend on the order of
// calls. Without memory for the table the answer is 0.
int CHeckbert::MapColor(int r, int g, int b) {
    if (!EnsureCells())
        return 0;
    uint16_t& cell = m_pCells[HeckbertCell(r, g, b)];
    if (cell != kUnknown)
        return cell;
    int nBest = 0;
    int64_t nBestDistance = -1;
    for (int i = 0; i < m_nPaletteSize; ++i) {
        const uint32_t c = m_aColors[i];
        const int dr = static_cast<int>(c & 0xFF) - r, dg = static_cast<int>((c >> 8) & 0xFF) - g,
                  db = static_cast<int>((c >> 16) & 0xFF) - b;
        const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        // The strict comparison keeps the lowest index among equal distances, so the black padding
        // at the end never displaces an equal entry before it.
        if (nBestDistance < 0 || d < nBestDistance) {
            nBest = i;
            nBestDistance = d;
            if (d == 0)
                break;
        }
    }
    cell = static_cast<uint16_t>(nBest);
    return nBest;
}

// Pixels come from malloc and the palette from new[], so each needs its own way of freeing, and
// code that fills an image must allocate to match. The cleared pointers make a second call
// harmless; size, depth and stride keep their old values.
void ReleaseRendererImage(CRendererImage* pImage) {
    if (!pImage)
        return;
    std::free(pImage->m_pPixels);
    pImage->m_pPixels = nullptr;
    delete[] pImage->m_pPalette;
    pImage->m_pPalette = nullptr;
    pImage->m_nPaletteSize = 0;
}

// Spreads an error over the Floyd-Steinberg neighbours of (x, y) in a buffer of rows of the
// given pixel size; every byte is clamped.
void DiffuseFloydSteinberg(unsigned char* pRow, size_t nStride, int nPixelSize, int nChannel, int x, int y,
                           int nWidth, int nHeight, int e) {
    // Integer division drops fractions: an error of 10 gives 4, 1 and 3, and the last neighbour
    // takes the remaining 2, so that nothing is lost inside the image.
    const int e7 = e * 7 / 16, e3 = e * 3 / 16, e5 = e * 5 / 16;
    auto add = [&](unsigned char* p, int v) { *p = ClampByte(*p + v); };
    unsigned char* pAt = pRow + static_cast<size_t>(x) * nPixelSize + nChannel;
    if (x + 1 < nWidth)
        add(pAt + nPixelSize, e7);
    if (y + 1 >= nHeight)
        return;
    unsigned char* pBelow = pAt + nStride;
    // Sums what has been handed out. In the first column there is no lower left pixel, so its
    // share passes to the lower right one: for an error of 10 that gets 3 instead of 2. In the
    // last column the shares for the right side are dropped.
    int nSpread = e5;
    if (x > 0) {
        add(pBelow - nPixelSize, e3);
        nSpread += e3;
    }
    add(pBelow, e5);
    if (x + 1 < nWidth) {
        nSpread += e7;
        add(pBelow + nPixelSize, e - nSpread);
    }
}

// Replaces a 24-bit image by palette indexes with 1 << nBits palette entries. The checks and
// allocations all precede the first write to the image, so a false result leaves it unchanged.
bool QuantizeImage(CImageRenderer* pRenderer, CRendererImage* pImage, int nBits) {
    if (!pImage || !pImage->m_pPixels || pImage->m_nBitsPerPixel != 24 || nBits < 1 || nBits > 8)
        return false;
    const int w = pImage->m_nWidth, h = pImage->m_nHeight;
    if (w <= 0 || h <= 0)
        return false;
    std::unique_ptr<CHeckbert> pQuantizer(new (std::nothrow) CHeckbert);
    if (!pQuantizer || !pQuantizer->AddImage(pImage))
        return false;
    const int n = 1 << nBits;
    // Dithering is on unless the document's parameters say otherwise. The mode matters twice:
    // nonzero permits the fixed palettes for up to 16 colours, and it enables error diffusion.
    int nDither = 1;
    if (pRenderer && pRenderer->GetDocument() && pRenderer->GetDocument()->GetParams())
        nDither = pRenderer->GetDocument()->GetParams()->m_nDitherMode;
    const uint32_t* pPalette = pQuantizer->MakePalette(n, nDither != 0);
    const int nMade = pQuantizer->GetPaletteSize();
    unsigned char* pOut = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
    unsigned char* pPaletteBytes = new (std::nothrow) unsigned char[static_cast<size_t>(n) * 3];
    if (!pOut || !pPaletteBytes) {
        std::free(pOut);
        delete[] pPaletteBytes;
        return false;
    }
    const bool bDiffuse = !pQuantizer->IsExact(n) && nDither != 0;
    const size_t nStride = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        unsigned char* pRow = pImage->m_pPixels + nStride * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            unsigned char* p = pRow + static_cast<size_t>(x) * 3;
            // With diffusion, p already carries the errors of pixels handled before it. Hence the
            // scan must run left to right and top to bottom, in the source buffer itself, which is
            // used up in the process.
            const int k = pQuantizer->MapColor(p[0], p[1], p[2]);
            pOut[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(k);
            if (!bDiffuse)
                continue;
            const uint32_t c = pPalette[k];
            for (int ch = 0; ch < 3; ++ch)
                DiffuseFloydSteinberg(pRow, nStride, 3, ch, x, y, w, h,
                                      p[ch] - static_cast<int>((c >> (8 * ch)) & 0xFF));
        }
    }
    // The median cut can end with fewer than n boxes, so missing entries become black and the
    // palette has its full size.
    for (int i = 0; i < n; ++i) {
        const uint32_t c = i < nMade ? pPalette[i] : 0;
        pPaletteBytes[3 * i] = static_cast<unsigned char>(c & 0xFF);
        pPaletteBytes[3 * i + 1] = static_cast<unsigned char>((c >> 8) & 0xFF);
        pPaletteBytes[3 * i + 2] = static_cast<unsigned char>((c >> 16) & 0xFF);
    }
    // Must come before the new pointers are stored, or it would free them and leak the old ones.
    // pPalette is unaffected, as it points into the quantizer.
    ReleaseRendererImage(pImage);
    pImage->m_pPixels = pOut;
    pImage->m_pPalette = pPaletteBytes;
    pImage->m_nPaletteSize = n;
    // Indexes take a whole byte each even for small nBits; 4 bits merely limit them to 0 to 15.
    pImage->m_nBitsPerPixel = 8;
    pImage->m_nColorType = 7;
    pImage->m_nStride = w;
    return true;
}

// Converts 24-bit input to gray first, then packs to nBits per sample. Input of 8 bits is read as
// gray values without regard to a palette; other depths are refused.
bool ReduceGrayDepth(CRendererImage* pImage, int nBits) {
    if (!pImage || !pImage->m_pPixels || nBits < 1 || nBits > 8 || pImage->m_nWidth <= 0 || pImage->m_nHeight <= 0)
        return false;
    const int w = pImage->m_nWidth, h = pImage->m_nHeight;
    if (pImage->m_nBitsPerPixel == 24) {
        unsigned char* pGray = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w) * h));
        if (!pGray)
            return false;
        for (int y = 0; y < h; ++y) {
            const unsigned char* p = pImage->m_pPixels + static_cast<size_t>(y) * pImage->m_nStride;
            for (int x = 0; x < w; ++x, p += 3)
                pGray[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(RendererLuminance(p[0], p[1], p[2]));
        }
        // The image is switched to 8-bit gray at once, so if the allocation for packing fails, it
        // is left in that consistent state and not in its 24-bit form.
        std::free(pImage->m_pPixels);
        pImage->m_pPixels = pGray;
        pImage->m_nBitsPerPixel = 8;
        pImage->m_nColorType = 0;
        pImage->m_nStride = w;
    }
    if (pImage->m_nBitsPerPixel != 8)
        return false;
    if (nBits == 8)
        return true;
    // Rows are padded to whole bytes only: 10 samples of 1 bit take 2 bytes. The buffer must start
    // zeroed, because the loop below only sets bits.
    const int nStride = (nBits * w + 7) / 8;
    unsigned char* pOut = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(nStride) * h, 1));
    if (!pOut)
        return false;
    const int nMax = (1 << nBits) - 1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = pImage->m_pPixels + static_cast<size_t>(y) * pImage->m_nStride;
        unsigned char* q = pOut + static_cast<size_t>(y) * nStride;
        for (int x = 0; x < w; ++x) {
            // Rounds down, so the top value is reached by 255 alone: with 2 bits, 128 gives 384 /
            // 255 = 1 and 254 gives 2.
            const unsigned v = static_cast<unsigned>(nMax * p[x] / 255);
            const int nBit = x * nBits;
            // Values are packed from the most significant bit; a value never straddles a byte
            // for depths dividing 8, and is split over two bytes otherwise.
            for (int b = 0; b < nBits; ++b) {
                if (v & (1u << (nBits - 1 - b))) {
                    const int at = nBit + b;
                    // With 2 bits, sample 5 starts at bit 10, so its bits go to byte 1 under the
                    // masks 0x20 and 0x10.
                    q[at >> 3] |= static_cast<unsigned char>(0x80 >> (at & 7));
                }
            }
        }
    }
    std::free(pImage->m_pPixels);
    pImage->m_pPixels = pOut;
    pImage->m_nBitsPerPixel = nBits;
    pImage->m_nStride = nStride;
    return true;
}

} // namespace PDF
