// The metric records of the document model's fonts (docmodel/interfaces/fontmetrics.h) as the
// CMap decoders read them: vertical metrics as the values of a decoder's range leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docmodel/interfaces/fontmetrics.h"
#include "text/cmapdecoding/cmapdecoder.h"

namespace DOC {

// Vertical metrics are never advanced: a range leaf holds one triple for all its codes.
template <> struct CCmapValueTraits<CVerticalMetrics> {
    static CVerticalMetrics Advance(const CVerticalMetrics& v, std::uint64_t) { return v; }
    static std::uint64_t Offset(const unsigned char*, std::size_t) { return 0; }
};

} // namespace DOC
