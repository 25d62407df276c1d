// The width and vertical-metrics decoders of a document-model font: the font's width
// tables combined with its code space and CMap in code tables, so that a code is turned
// into its metrics in one walk, the CMap's code lengths deciding how a string is split.
// Unlike the Unicode decoder, they never invent a value: a code without metrics or a
// string that ends inside a code raises BSE::CError 0x80310002.
//
// The runs of W and W2 need not be sorted: a CID is looked up among the runs sorted by
// their first CID, and where runs overlap the one given first holds (as GetWidth and
// GetMetrics of the tables answer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errorcontext.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "text/cmapdecoding/cmapdecoder.h"
#include "text/cmapdecoding/metrics.h"

namespace DOC {

// The runs of a metrics table cut into pieces that do not overlap, sorted by first CID;
// each piece refers to the run that holds its CIDs first.
template <class V> class CSortedRuns {
public:
    explicit CSortedRuns(const CMetricsTable<V>& table);
    // The run holding the CID, or null.
    const typename CMetricsTable<V>::CRun* Find(long long cid) const;

private:
    struct SPiece {
        std::uint64_t m_nFirst;
        std::uint64_t m_nLast;
        const typename CMetricsTable<V>::CRun* m_pRun;
    };
    std::vector<SPiece> m_aPieces;
};

class CWidthDecoder {
public:
    CWidthDecoder() = default;
    CWidthDecoder(const CWidthDecoder&) = delete;
    CWidthDecoder& operator=(const CWidthDecoder&) = delete;

    // Fills the decoder from a simple or CID-keyed font; parser errors pass on.
    void Load(IFont* font, BSE::IErrorContext* context);
    // The width of one code; advances the input.
    double Decode(const unsigned char*& input, std::size_t& length) const;
    // Appends the width of every code of the input.
    void DecodeString(const unsigned char* input, std::size_t length, std::vector<double>& widths) const;

    const CCmapDecoder<double>& GetPrimary() const { return m_primary; }
    const CCmapDecoder<double>& GetFallback() const { return m_fallback; }

private:
    class CLevelVisitor;

    CCmapDecoder<double> m_primary;
    CCmapDecoder<double> m_fallback;
};

class CVerticalMetricsDecoder {
public:
    CVerticalMetricsDecoder() = default;
    CVerticalMetricsDecoder(const CVerticalMetricsDecoder&) = delete;
    CVerticalMetricsDecoder& operator=(const CVerticalMetricsDecoder&) = delete;

    void Load(ICidKeyedFont* font, BSE::IErrorContext* context);
    CVerticalMetrics Decode(const unsigned char*& input, std::size_t& length) const;
    void DecodeString(const unsigned char* input, std::size_t length,
                      std::vector<CVerticalMetrics>& metrics) const;

    const CCmapDecoder<CVerticalMetrics>& GetPrimary() const { return m_primary; }

private:
    class CLevelVisitor;

    CCmapDecoder<CVerticalMetrics> m_primary;
    CCmapDecoder<CVerticalMetrics> m_fallback;
};

} // namespace DOC
