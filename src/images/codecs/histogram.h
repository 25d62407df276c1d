// The steps of the grey-level histogram test (CCodec::MatchesReferenceHistogram), open to tests.
#pragma once

#include <cstdint>

namespace PDF {

// The reference tables at a grey level (0 outside 0 to 255).
double ReferenceHistogramMean(int iLevel);
double ReferenceHistogramDivisor(int iLevel);
// 256 counts into 256 bins that sum to 65536 (all zero without counts).
void NormalizeHistogram(const int64_t* pCounts, int32_t* pBins);
// Spreads the used range of the bins over all 256 levels.
void StretchHistogram(int32_t* pBins);
// The distance from the reference class; below 25000 matches.
double HistogramScore(const int32_t* pBins);

} // namespace PDF
