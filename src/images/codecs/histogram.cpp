// The grey-level histogram test of the radiograph detection.
//
// The reference tables are known at a few levels only (levels 0, 1, 10, 254 and 255 of the
// mean, 10 and 254 of the divisor, and the divisor's range over levels 10 to 254); the levels
// between are interpolated: the mean rises from its level-10 value to its level-254 value
// with a smooth bump that brings the table's sum to about 65536, the divisor falls linearly
// from level 10 to its minimum at level 128, rises to its maximum at level 230 and falls to
// its level-254 value.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "images/codecs/codec.h"
#include "images/codecs/histogram.h"

namespace PDF {

namespace {

struct STables {
    double mean[256];
    double divisor[256];
};

const STables& Tables() {
    static const STables tables = [] {
        STables t{};
        constexpr double kPi = 3.14159265358979323846;
        t.mean[0] = 2742.263158;
        t.mean[1] = 83.0;
        for (int i = 2; i < 10; ++i)
            t.mean[i] = 83.0 + (139.368421 - 83.0) * (i - 1) / 9.0;
        // The bump's height makes the whole table sum to 65536.
        double sumFixed = t.mean[0] + t.mean[1] + 2096.157895, sumLine = 0, sumBump = 0;
        for (int i = 2; i < 10; ++i)
            sumFixed += t.mean[i];
        for (int i = 10; i <= 254; ++i) {
            sumLine += 139.368421 + (95.473684 - 139.368421) * (i - 10) / 244.0;
            sumBump += std::sin(kPi * (i - 10) / 244.0);
        }
        const double height = (65536.0 - sumFixed - sumLine) / sumBump;
        for (int i = 10; i <= 254; ++i)
            t.mean[i] = 139.368421 + (95.473684 - 139.368421) * (i - 10) / 244.0 + height * std::sin(kPi * (i - 10) / 244.0);
        t.mean[255] = 2096.157895;
        for (int i = 0; i < 10; ++i)
            t.divisor[i] = 0.692021;
        for (int i = 10; i <= 128; ++i)
            t.divisor[i] = 0.692021 + (0.262557 - 0.692021) * (i - 10) / 118.0;
        for (int i = 129; i <= 230; ++i)
            t.divisor[i] = 0.262557 + (1.361737 - 0.262557) * (i - 128) / 102.0;
        for (int i = 231; i <= 254; ++i)
            t.divisor[i] = 1.361737 + (1.189809 - 1.361737) * (i - 230) / 24.0;
        t.divisor[255] = 1.189809;
        return t;
    }();
    return tables;
}

} // namespace

double ReferenceHistogramMean(int iLevel) { return iLevel >= 0 && iLevel < 256 ? Tables().mean[iLevel] : 0; }
double ReferenceHistogramDivisor(int iLevel) { return iLevel >= 0 && iLevel < 256 ? Tables().divisor[iLevel] : 0; }

void NormalizeHistogram(const int64_t* pCounts, int32_t* pBins) {
    int64_t N = 0;
    for (int i = 0; i < 256; ++i)
        N += pCounts[i];
    if (N <= 0) {
        for (int i = 0; i < 256; ++i)
            pBins[i] = 0;
        return;
    }
    const double unit = static_cast<double>(N) / 65536.0;
    int64_t s = 0, nPrevious = 0;
    for (int i = 0; i < 255; ++i) {
        s += pCounts[i];
        const int64_t n = static_cast<int64_t>(s / unit + 0.5);
        pBins[i] = static_cast<int32_t>(n - nPrevious);
        nPrevious = n;
    }
    pBins[255] = static_cast<int32_t>(65536 - nPrevious);
}

void StretchHistogram(int32_t* pBins) {
    int lo = 255, hi = 0;
    if (pBins[0] != 0)
        lo = 0;
    else
        for (int i = 1; i <= 255; ++i)
            if (pBins[i] != 0) {
                lo = i;
                break;
            }
    if (pBins[255] != 0)
        hi = 255;
    else
        for (int i = 254; i >= 1; --i)
            if (pBins[i] != 0) {
                hi = i;
                break;
            }
    if (hi - lo <= 2)
        return;
    const double f = 255.0 / (hi - lo);
    if (f <= 1)
        return;
    int64_t out[256] = {};
    int k = 1;        // the next new bin, counted from 1
    int64_t given = 0; // given out of the current source bin already
    for (int j = 0; lo + j <= hi; ++j) {
        const int64_t s = pBins[lo + j];
        const int64_t next = lo + j + 1 <= hi ? pBins[lo + j + 1] : 0;
        const double end = (j + 1) * f;
        while (k <= end && k <= 256) {
            int64_t share = static_cast<int64_t>(s / f + 0.5);
            if (share > s - given)
                share = s - given > 0 ? s - given : 0;
            out[k - 1] += share;
            given += share;
            ++k;
        }
        if (k > 256)
            break;
        // The new bin that crosses the boundary takes the rest and a share of the next bin.
        const int64_t rest = s - given > 0 ? s - given : 0;
        const int64_t ahead = static_cast<int64_t>((k - end) / f * next + 0.5);
        out[k - 1] += rest + ahead;
        given = ahead;
        ++k;
    }
    for (int i = 0; i < 256; ++i)
        pBins[i] = static_cast<int32_t>(out[i]);
}

double HistogramScore(const int32_t* pBins) {
    double score = -25.0 * pBins[0] - 20.0 * pBins[255];
    for (int i = 2; i <= 9; ++i)
        score += 5.0 * pBins[i];
    const STables& t = Tables();
    for (int i = 10; i <= 254; ++i)
        score += std::fabs(t.mean[i] - pBins[i]) / t.divisor[i];
    return score;
}

bool CCodec::MatchesReferenceHistogram() {
    if (BSE::IsNull(this) || m_iCurrentImage <= 0 || m_iWidth <= 0 || m_iHeight <= 0)
        return false;
    if (!m_bHistogramValid) {
        if (m_nRowBytes < static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iComponents) ||
            !CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
            return false;
        int64_t counts[256] = {};
        std::vector<unsigned char> row(m_nRowBytes);
        const size_t step = m_iComponents == 1 ? 1 : 3;
        for (int y = 0; y < m_iHeight; ++y) {
            ReadRowOrFill(y, row.data());
            for (size_t x = 0; x < static_cast<size_t>(m_iWidth); ++x)
                ++counts[row[x * step]];
        }
        NormalizeHistogram(counts, m_histogram);
        StretchHistogram(m_histogram);
        m_bHistogramValid = true;
    }
    return HistogramScore(m_histogram) < 25000;
}

} // namespace PDF
