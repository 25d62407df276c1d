// Conversion to one bit a pixel.
#include "images/filters/bitonal.h"

#include <algorithm>

#include "base/trace.h"

namespace PDF {

namespace {

// Turns 8-bit grey lines into packed 1-bit lines, by comparing with a threshold, by 4 x 4
// threshold tables or by spreading each pixel's rounding error to its neighbours. Read dispatches
// on the algorithm; its helpers pull whole source lines into m_lines, which holds as many lines as
// the algorithm looks at together, and emit bits through CBitPacker. m_nLine ties the calls
// together: it picks the table row and the buffer slot, and at 0 it makes the error diffusion
// helpers load their first lines. Output is produced in whole lines.
constexpr int kOrdered[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// Both tables hold 0 to 15 once each, so a level t from 0 to 16 sets exactly t of 16 cells. Here
// the low values sit together in the middle, so light dots grow from a centre instead of being
// scattered.
constexpr int kClustered[16] = {6, 7, 8, 9, 5, 0, 1, 10, 4, 3, 2, 11, 15, 14, 13, 12};

// The sum is formed as int and clamped, since a byte would wrap round: 250 + 20 stays 255 instead
// of becoming 14. The part cut off is lost to the diffusion.
inline void AddClamped(unsigned char& v, int e) {
    v = static_cast<unsigned char>(std::clamp(static_cast<int>(v) + e, 0, 255));
}

// Packs bits most significant first; the byte after the last pixel is completed with zeros.
class CBitPacker {
public:
    explicit CBitPacker(unsigned char* pOut) : m_pOut(pOut) {}
    // Writes a byte once eight bits are collected, so the output must have room for (pixels + 7) /
    // 8 bytes and Finish must follow the last pixel.
    void Put(bool bit) {
        m_acc = static_cast<unsigned>((m_acc << 1) | (bit ? 1u : 0u));
        if (++m_n == 8) {
            *m_pOut++ = static_cast<unsigned char>(m_acc);
            m_acc = 0;
            m_n = 0;
        }
    }
    // Shifts a started byte up to the top: three bits 101 become 10100000. After a multiple of
    // eight pixels nothing is written.
    void Finish() {
        if (m_n > 0)
            *m_pOut++ = static_cast<unsigned char>(m_acc << (8 - m_n));
    }

private:
    unsigned char* m_pOut;
    unsigned m_acc = 0;
    int m_n = 0;
};

// Floyd-Steinberg error diffusion of one line into packed bits: 7/16 of a pixel's error to
// its right neighbour, 3/16, 5/16 and the rest to the three pixels below when there is a next
// line, each addition clamped to a byte. The first and last pixels (no left or right
// neighbour) are taken out of the loop so that it runs without those tests.
template <bool bNext, bool bFirst, bool bLast>
inline void DiffusePixel(unsigned char* pCur, unsigned char* pNext, size_t x, CBitPacker& out) {
    // The value read already contains the errors of earlier pixels, so pixels must be handled from
    // left to right and lines from top to bottom.
    const int v = pCur[x];
    const int level = v >= 128 ? 255 : 0;
    out.Put(level == 255);
    // Example: v = 100 gives level 0 and err = 100, split into 43 to the right, 18 below left, 31
    // below and 100 - 43 - 18 - 31 = 8 below right. Taking the last share as the remainder keeps
    // what the divisions truncate.
    const int err = v - level;
    const int e7 = err * 7 / 16;
    if constexpr (!bLast)
        AddClamped(pCur[x + 1], e7);
    if constexpr (bNext) {
        // In the first column the share for the missing left neighbour is set to 0, which moves it
        // into the remainder: for err = 100 below right gets 26 instead of 8.
        const int e3 = bFirst ? 0 : err * 3 / 16;
        const int e5 = err * 5 / 16;
        if constexpr (!bFirst)
            AddClamped(pNext[x - 1], e3);
        AddClamped(pNext[x], e5);
        if constexpr (!bLast)
            AddClamped(pNext[x + 1], err - e7 - e3 - e5);
    }
}

template <bool bNext> void DiffuseLine(unsigned char* pCur, unsigned char* pNext, size_t w, unsigned char* pOut) {
    CBitPacker out(pOut);
    // A line of one pixel is first and last at once; the general branch would handle it twice.
    if (w == 1) {
        DiffusePixel<bNext, true, true>(pCur, pNext, 0, out);
    } else {
        DiffusePixel<bNext, true, false>(pCur, pNext, 0, out);
        for (size_t x = 1; x + 1 < w; ++x)
            DiffusePixel<bNext, false, false>(pCur, pNext, x, out);
        DiffusePixel<bNext, false, true>(pCur, pNext, w - 1, out);
    }
    out.Finish();
}

} // namespace

CConvertToBitonalFilter::CConvertToBitonalFilter(IImageStream* pSource, const SImageFormat* pFormat,
                                                 unsigned nAlgorithm)
    : BSE::CDecodeFilter(pSource, nullptr), m_nAlgorithm(nAlgorithm) {
    if (pFormat != nullptr)
        m_format = *pFormat;
    // Each early return leaves m_nOutLine at 0, which is what IsValid and Read test.
    if (m_format.m_pColorSpace == nullptr || m_format.m_iBitsPerComponent != 8 || m_format.m_iHeight < 0)
        return;
    const int64_t nSourceLine = ImageLineLength(m_format.m_iWidth, 1, 8);
    if (nSourceLine <= 0 || !BSE::CDecodeFilter::IsValid())
        return;
    if (m_nAlgorithm > 6) {
        BSE_TRACE("E", "Image Filter", "Convert to bitonal filter: dithering algorithmus %d not implemented.",
                  static_cast<int>(m_nAlgorithm));
        m_nAlgorithm = 1;
    }
    // Number of source lines held at once: two for algorithm 1, four for 2, three for 6, otherwise
    // one.
    const int k = m_nAlgorithm == 1 ? 2 : m_nAlgorithm == 2 ? 4 : m_nAlgorithm == 6 ? 3 : 1;
    m_lines.resize(static_cast<size_t>(nSourceLine) * k);
    // One level for every four columns, rounded up: a width of 10 needs 3.
    if (m_nAlgorithm == 2)
        m_levels.resize(static_cast<size_t>((m_format.m_iWidth + 3) / 4));
    m_nOutLine = ImageLineLength(m_format.m_iWidth, 1, 1);
}

bool CConvertToBitonalFilter::IsValid() const {
    return m_nOutLine > 0 && !m_pInner.IsNull() && m_pInner->IsValid();
}

bool CConvertToBitonalFilter::Reset() {
    m_nLine = 0;
    return BSE::CDecodeFilter::Reset();
}

bool CConvertToBitonalFilter::ReadLine(unsigned char* pLine) {
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    // A line that ends early counts as missing, so a truncated last line is not converted.
    return m_pInner->ReadAll(pLine, w) == w;
}

void CConvertToBitonalFilter::Threshold(const unsigned char* pLine, unsigned char* pOut) {
    CBitPacker out(pOut);
    for (int32_t x = 0; x < m_format.m_iWidth; ++x)
        out.Put(pLine[x] >= 128);
    out.Finish();
}

size_t CConvertToBitonalFilter::Read(unsigned char* pBuffer, size_t nSize) {
    // A buffer shorter than one output line yields 0 without marking the end of data, so callers
    // must offer at least a whole line.
    if (pBuffer == nullptr || m_bEndOfData || m_nOutLine <= 0 || nSize < static_cast<size_t>(m_nOutLine))
        return 0;
    size_t nGot = 0;
    switch (m_nAlgorithm) {
    case 0: nGot = ReadThreshold(pBuffer, nSize); break;
    case 1: nGot = ReadDiffusion2(pBuffer, nSize); break;
    case 2: nGot = ReadBlocks(pBuffer); break;
    case 3: nGot = ReadOrdered(pBuffer, false); break;
    case 4:
    case 5: nGot = ReadOrdered(pBuffer, true); break;
    default: nGot = ReadDiffusion3(pBuffer); break;
    }
    m_nPosition += static_cast<int64_t>(nGot);
    return nGot;
}

size_t CConvertToBitonalFilter::ReadThreshold(unsigned char* pBuffer, size_t nSize) {
    size_t nDone = 0;
    const size_t L = static_cast<size_t>(m_nOutLine);
    while (nSize - nDone >= L) {
        if (!ReadLine(m_lines.data())) {
            m_bEndOfData = true;
            break;
        }
        Threshold(m_lines.data(), pBuffer + nDone);
        nDone += L;
        ++m_nLine;
    }
    return nDone;
}

size_t CConvertToBitonalFilter::ReadDiffusion2(unsigned char* pBuffer, size_t nSize) {
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    const size_t L = static_cast<size_t>(m_nOutLine);
    // Only the very first line is loaded here; every later one was already read as the next line
    // of its predecessor. Read guarantees room for one line, so m_nLine moves past 0 in this same
    // call.
    if (m_nLine == 0 && !ReadLine(m_lines.data())) {
        m_bEndOfData = true;
        return 0;
    }
    size_t nDone = 0;
    while (nSize - nDone >= L) {
        // The two halves of m_lines swap roles by the parity of m_nLine. The next line has to be
        // in memory before the current one is diffused, because it receives errors, and it keeps
        // them when it becomes the current line.
        unsigned char* pCur = m_lines.data() + ((m_nLine & 1) ? w : 0);
        unsigned char* pNext = m_lines.data() + ((m_nLine & 1) ? 0 : w);
        const bool bNext = ReadLine(pNext);
        if (bNext)
            DiffuseLine<true>(pCur, pNext, w, pBuffer + nDone);
        else
            DiffuseLine<false>(pCur, pNext, w, pBuffer + nDone);
        nDone += L;
        ++m_nLine;
        // The last line has been written without passing errors down, so the end is marked only
        // after its output is counted.
        if (!bNext) {
            m_bEndOfData = true;
            break;
        }
    }
    return nDone;
}

size_t CConvertToBitonalFilter::ReadBlocks(unsigned char* pBuffer) {
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    // Every fourth line a new group of source lines is read and reduced to levels; the three calls
    // after it draw from the same m_levels.
    if (m_nLine % 4 == 0) {
        std::fill(m_levels.begin(), m_levels.end(), 0);
        std::vector<int32_t> counts(m_levels.size(), 0);
        int nRead = 0;
        for (; nRead < 4; ++nRead)
            if (!ReadLine(m_lines.data() + nRead * w))
                break;
        if (nRead == 0) {
            m_bEndOfData = true;
            return 0;
        }
        for (int r = 0; r < nRead; ++r)
            for (size_t x = 0; x < w; ++x) {
                // The 8 added per pixel rounds the average when it is divided by 16 below. A cell
                // of 16 pixels of value 128 sums to 16 * 136 = 2176, and 2176 / (16 * 16) = level
                // 8, so half its bits are set; value 0 gives level 0 and 255 gives 16.
                m_levels[x / 4] += m_lines[r * w + x] + 8;
                // Pixels are counted because cells at the right edge or in a short last group hold
                // fewer than 16.
                ++counts[x / 4];
            }
        for (size_t i = 0; i < m_levels.size(); ++i)
            m_levels[i] = counts[i] > 0 ? m_levels[i] / (16 * counts[i]) : 0;
    }
    const int y = m_nLine;
    CBitPacker out(pBuffer);
    // The table is indexed by column first here, the transpose of the order used in ReadOrdered.
    for (size_t x = 0; x < w; ++x)
        out.Put(kOrdered[(y % 4) + (x % 4) * 4] < m_levels[x / 4]);
    out.Finish();
    ++m_nLine;
    if (m_format.m_iHeight > 0 && m_nLine >= m_format.m_iHeight)
        m_bEndOfData = true;
    return static_cast<size_t>(m_nOutLine);
}

size_t CConvertToBitonalFilter::ReadOrdered(unsigned char* pBuffer, bool bClustered) {
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    if (!ReadLine(m_lines.data())) {
        m_bEndOfData = true;
        return 0;
    }
    const int y = m_nLine;
    CBitPacker out(pBuffer);
    for (size_t x = 0; x < w; ++x) {
        const int v = m_lines[x];
        // Rounds the sample to a level from 0 to 16: 7 gives 0, 8 gives 1, 128 gives 8, 248 gives
        // 16.
        const int t = (v + 8) / 16;
        const size_t i = (x % 4) + (y % 4) * 4;
        // The clustered variant dithers only 64 to 190, that is levels 4 to 12; darker samples are
        // always 0 and lighter ones always 1, which keeps near-black and near-white areas free of
        // dots.
        if (!bClustered)
            out.Put(kOrdered[i] < t);
        else
            out.Put(v < 64 ? false : v >= 191 ? true : kClustered[i] < t);
    }
    out.Finish();
    ++m_nLine;
    return static_cast<size_t>(m_nOutLine);
}

size_t CConvertToBitonalFilter::ReadDiffusion3(unsigned char* pBuffer) {
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    const int32_t h = m_format.m_iHeight;
    unsigned char* pBase = m_lines.data();
    // A line the source cannot deliver any more is white, never the slot's old bytes; without
    // a known height the output ends with the source.
    auto fill = [&](int slot) {
        unsigned char* p = pBase + static_cast<size_t>(slot) * w;
        if (!m_bSourceEnded && ReadLine(p)) {
            ++m_nSourceLines;
            return;
        }
        m_bSourceEnded = true;
        std::fill(p, p + w, 255);
    };
    // The first call fills all three slots; the source state is set here, so a Reset needs to put
    // back only m_nLine.
    if (m_nLine == 0) {
        m_nSourceLines = 0;
        m_bSourceEnded = false;
        if (!ReadLine(pBase)) {
            m_bEndOfData = true;
            return 0;
        }
        m_nSourceLines = 1;
        fill(1);
        fill(2);
    } else {
        fill((m_nLine + 2) % 3);
    }
    // With no height given, white filler lines are not output: the end comes when the line number
    // reaches the count of lines really read.
    if (h <= 0 && m_nLine >= m_nSourceLines) {
        m_bEndOfData = true;
        return 0;
    }
    const int y = m_nLine;
    unsigned char* pCur = pBase + (y % 3) * w;
    unsigned char* pNext = pBase + ((y + 1) % 3) * w;
    unsigned char* pAfter = pBase + ((y + 2) % 3) * w;
    CBitPacker out(pBuffer);
    for (size_t x = 0; x < w; ++x) {
        const int v = pCur[x];
        const int level = v >= 128 ? 255 : 0;
        out.Put(level == 255);
        const int err = v - level;
        // Five neighbours get an eighth each and the pixel two lines below gets the rest of three
        // quarters of the error: err = 100 gives 5 * 12 = 60 and 75 - 60 = 15. The last quarter is
        // dropped on purpose of the arithmetic, so only 75 is passed on.
        const int e = err / 8;
        if (x + 1 < w)
            AddClamped(pCur[x + 1], e);
        if (x + 2 < w)
            AddClamped(pCur[x + 2], e);
        // With a known height, errors are not passed to lines beyond the image; otherwise the
        // slots always exist and may take them.
        if (h > 0 ? y < h - 1 : true) {
            if (x != 0)
                AddClamped(pNext[x - 1], e);
            AddClamped(pNext[x], e);
            if (x + 1 < w)
                AddClamped(pNext[x + 1], e);
        }
        if (h > 0 ? y < h - 2 : true)
            AddClamped(pAfter[x], err * 3 / 4 - 5 * e);
    }
    out.Finish();
    ++m_nLine;
    // A known height decides the end, so a source that stops early is completed with lines made
    // from white filler.
    if (h > 0 && m_nLine >= h)
        m_bEndOfData = true;
    return static_cast<size_t>(m_nOutLine);
}

} // namespace PDF
