/*
 * Turns a font's width data into code tables and answers metric lookups from them. Loading copies
 * the metrics out of the font; for a CID-keyed font they are then indexed as sorted pieces, and a
 * walk over the CMap hands its entries to a visitor that stores a metric for the codes they cover.
 * A simple font needs no CMap and fills its one-byte codes directly. Decoding reads the tables
 * alone, so Load has to come before Decode. The width and vertical decoders share the lookup and
 * entry-mapping templates and differ in how they compute the value of a CID.
 */
#include "text/cmapdecoding/widthdecoder.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "text/cmapdecoding/cmapwalk.h"

namespace DOC {

namespace {

constexpr const char* kComponent = "Widths decoder";

// Looks a code up in the primary table, then in the fallback table; raises 0x80310002
// for a code without value or an incomplete one.
template <class T>
T DecodeCode(const CCmapDecoder<T>& primary, const CCmapDecoder<T>& fallback, const unsigned char*& input,
             std::size_t& length) {
    T value{};
    int n = primary.Lookup(input, length, value);
    // The fallback is asked only when the primary table has no match at all. A negative result, an
    // input that ends inside a code, skips it and raises the error below.
    if (n == 0)
        n = fallback.Lookup(input, length, value);
    if (n == 0) {
        BSE_TRACE("E", kComponent, "Error decoding text fragment: Invalid code sequence.");
        throw BSE::CError(MSG::kUnableToDecodeTextFragment);
    }
    if (n < 0) {
        BSE_TRACE("E", kComponent, "Error decoding text fragment: Incomplete code sequence.");
        throw BSE::CError(MSG::kUnableToDecodeTextFragment);
    }
    // The input moves only after a successful lookup, so when an error is thrown the caller's
    // pointer and length still mark the code that failed.
    input += n;
    length -= static_cast<std::size_t>(n);
    return value;
}

// Inserts the codes low..high of an entry's last byte with one value.
template <class T>
void InsertSpan(CCmapDecoder<T>& table, const CCmapEntry& entry, unsigned int first, unsigned int last,
                const T& value) {
    // The length check protects both the fixed buffers and the index n - 1, which would wrap for
    // an empty code.
    const std::size_t n = entry.m_nLowLength;
    if (n == 0 || n > CCmapDecoder<T>::kMaxCodeLength)
        return;
    unsigned char low[CCmapDecoder<T>::kMaxCodeLength];
    unsigned char high[CCmapDecoder<T>::kMaxCodeLength];
    std::copy(entry.m_pLow, entry.m_pLow + n, low);
    std::copy(entry.m_pLow, entry.m_pLow + n, high);
    // The leading bytes are those of the entry's low code and only the last byte varies. For a low
    // code 81 40 with first 0x50 and last 0x5F, the range inserted is 81 50 to 81 5F.
    low[n - 1] = static_cast<unsigned char>(first);
    high[n - 1] = static_cast<unsigned char>(last);
    table.InsertRange(low, high, n, value, false, true);
}

// Fills the primary table from a CID range entry and the fallback table from a notdef
// entry, the value of a CID given by valueOf.
template <class T, class FValue>
void MapEntries(ICmapExtractor& entries, CCmapDecoder<T>& primary, CCmapDecoder<T>& fallback,
                FValue valueOf) {
    ForEachCidEntry(
        entries,
        [&](const CCmapEntry& e) {
            if (e.m_nLowLength == 0 || e.m_nLowLength > CCmapDecoder<T>::kMaxCodeLength ||
                !SpansOnlyLastByte(e))
                return;
            // Consecutive CIDs may have different metrics, so the entry is split into spans of the
            // last byte and each span is stored with its own value.
            ForEachValueSpan<T>(e, valueOf, [&](unsigned int first, unsigned int last, const T& value) {
                InsertSpan(primary, e, first, last, value);
            });
        },
        [&](const CCmapEntry& e) {
            // A notdef range gets one value for all its codes, that of its single CID, so unlike
            // the branch above it needs no splitting into spans.
            if (e.m_nLowLength == e.m_nHighLength)
                fallback.InsertRange(e.m_pLow, e.m_pHigh, e.m_nLowLength, valueOf(e.m_nValue), false, true);
        });
}

} // namespace

// The pieces point into the runs of the table, which must therefore outlive this object and stay
// unchanged. For example, run 10..19 followed by run 5..24 yields the piece 10..19 for the first
// and the pieces 5..9 and 20..24 for the second.
template <class V> CSortedRuns<V>::CSortedRuns(const CMetricsTable<V>& table) {
    // Covered CIDs as disjoint intervals {first -> last}; each run adds the pieces that no
    // earlier run covers, so that a CID keeps the first run that holds it.
    std::map<std::uint64_t, std::uint64_t> covered;
    for (const auto& run : table.GetRuns()) {
        // An empty run would make m_nCount - 1 wrap, and a list with fewer values than its count
        // could be read past its end. A skipped run covers nothing, so later runs may still supply
        // its CIDs.
        if (run.m_nCount == 0 ||
            (run.m_nKind == CMetricsTable<V>::eList && run.m_aValues.size() < run.m_nCount))
            continue;
        const std::uint64_t first = run.m_nFirst;
        // The last CID is capped at the largest 64-bit value, as a wrapped sum would give an
        // interval that ends before it starts.
        const std::uint64_t last =
            run.m_nCount - 1 > UINT64_MAX - first ? UINT64_MAX : first + (run.m_nCount - 1);
        std::uint64_t from = first;
        std::uint64_t mergedFirst = first;
        std::uint64_t mergedLast = last;
        // Start from the interval beginning at or before first if it overlaps the run or ends just
        // before it; a touching interval adds no piece but is merged, which keeps the map small.
        auto it = covered.upper_bound(first);
        if (it != covered.begin()) {
            auto before = std::prev(it);
            if (before->second >= first || (first > 0 && before->second == first - 1))
                it = before;
        }
        bool done = false;
        while (it != covered.end() && !done) {
            if (it->first > last && !(last < UINT64_MAX && it->first == last + 1))
                break;
            // from is the lowest CID of the run not yet settled; the gap between it and the next
            // covered interval belongs to this run.
            if (it->first > from)
                m_aPieces.push_back({from, std::min(it->first - 1, last), &run});
            if (it->second >= last)
                done = true;
            else if (it->second + 1 > from)
                from = it->second + 1;
            mergedFirst = std::min(mergedFirst, it->first);
            mergedLast = std::max(mergedLast, it->second);
            // The absorbed interval is erased here and comes back as part of the merged one stored
            // after the loop, so the intervals stay disjoint.
            it = covered.erase(it);
        }
        if (!done && from <= last)
            m_aPieces.push_back({from, last, &run});
        covered[mergedFirst] = mergedLast;
    }
    // Pieces were added in run order, while Find does a binary search by first CID. As they do not
    // overlap, no two share a first CID.
    std::sort(m_aPieces.begin(), m_aPieces.end(),
              [](const SPiece& a, const SPiece& b) { return a.m_nFirst < b.m_nFirst; });
}

template <class V> const typename CMetricsTable<V>::CRun* CSortedRuns<V>::Find(long long cid) const {
    if (cid < 0)
        return nullptr;
    const auto c = static_cast<std::uint64_t>(cid);
    auto it = std::upper_bound(m_aPieces.begin(), m_aPieces.end(), c,
                               [](std::uint64_t v, const SPiece& p) { return v < p.m_nFirst; });
    if (it == m_aPieces.begin())
        return nullptr;
    // Step back to the last piece starting at or before the CID. It may still end too early: with
    // pieces 5..9 and 20..24, CID 12 lands on 5..9 and gives null.
    --it;
    return c <= it->m_nLast ? it->m_pRun : nullptr;
}

// The member definitions live in this source file, so a further value type needs its own
// instantiation here.
template class CSortedRuns<double>;
template class CSortedRuns<CVerticalMetrics>;

// Keeps references to the decoder and to the caller's width table, so it must not outlive the Load
// call that creates it. The run index is built once and reused for each Visit.
class CWidthDecoder::CLevelVisitor : public CCmapLevelVisitor {
public:
    CLevelVisitor(CWidthDecoder& decoder, const CWidthTable& widths)
        : m_decoder(decoder), m_widths(widths), m_runs(widths) {}
    void Visit(ICmapExtractor& entries, ICmapEncoding&, bool) override {
        MapEntries(entries, m_decoder.m_primary, m_decoder.m_fallback, [this](long long cid) {
            const auto* run = m_runs.Find(cid);
            return run != nullptr ? run->Get(static_cast<std::uint64_t>(cid)) : m_widths.GetDefault();
        });
    }

private:
    CWidthDecoder& m_decoder;
    const CWidthTable& m_widths;
    CSortedRuns<double> m_runs;
};

void CWidthDecoder::Load(IFont* font, BSE::IErrorContext* context) {
    if (font == nullptr)
        return;
    CWidthTable widths;
    font->GetWidths(widths);
    if (dynamic_cast<ISimpleFont*>(font) != nullptr) {
        const unsigned char low = 0x00, high = 0xFF;
        // The default width goes in first for all 256 codes, so a code that no run mentions still
        // decodes instead of raising an error.
        m_primary.InsertRange(&low, &high, 1, widths.GetDefault(), false, true);
        for (const auto& run : widths.GetRuns()) {
            // Codes are taken modulo 256: only the last 256 codes of a run can remain.
            const std::uint64_t count = run.m_nKind == CWidthTable::eList
                                            ? std::min<std::uint64_t>(run.m_nCount, run.m_aValues.size())
                                            : run.m_nCount;
            // With first code 10 and 300 widths, skip is 44: the loop starts at code 54, wraps
            // past 255 and ends at code 53, visiting each code once.
            const std::uint64_t skip = count > 256 ? count - 256 : 0;
            for (std::uint64_t i = skip; i < count; ++i) {
                const auto code = static_cast<unsigned char>((run.m_nFirst + i) & 0xFF);
                const double w = run.m_nKind == CWidthTable::eList
                                     ? run.m_aValues[static_cast<std::size_t>(i)]
                                     : run.m_value;
                m_primary.InsertRange(&code, &code, 1, w, false, true);
            }
        }
        return;
    }
    auto* cid = dynamic_cast<ICidKeyedFont*>(font);
    if (cid == nullptr)
        return;
    BSE::CObjectPtr<ICmapEncoding> encoding = cid->GetEncoding();
    CLevelVisitor visitor(*this, widths);
    WalkCmapEncoding(encoding.Get(), context, visitor);
}

double CWidthDecoder::Decode(const unsigned char*& input, std::size_t& length) const {
    return DecodeCode(m_primary, m_fallback, input, length);
}

void CWidthDecoder::DecodeString(const unsigned char* input, std::size_t length,
                                 std::vector<double>& widths) const {
    // Ends because each decoded code shortens the input. If a code fails, the widths appended
    // before it remain in the vector.
    while (length > 0)
        widths.push_back(Decode(input, length));
}

class CVerticalMetricsDecoder::CLevelVisitor : public CCmapLevelVisitor {
public:
    CLevelVisitor(CVerticalMetricsDecoder& decoder, const CWidthTable& widths,
                  const CVerticalMetricsTable& vertical)
        : m_decoder(decoder), m_widths(widths), m_vertical(vertical), m_widthRuns(widths),
          m_verticalRuns(vertical) {}
    void Visit(ICmapExtractor& entries, ICmapEncoding&, bool) override {
        MapEntries(entries, m_decoder.m_primary, m_decoder.m_fallback, [this](long long cid) {
            if (const auto* run = m_verticalRuns.Find(cid))
                return run->Get(static_cast<std::uint64_t>(cid));
            const auto* w = m_widthRuns.Find(cid);
            const double width =
                w != nullptr ? w->Get(static_cast<std::uint64_t>(cid)) : m_widths.GetDefault();
            // Without a vertical entry, the CID takes the default advance and vertical origin,
            // while the horizontal origin is half its own width: a width of 1000 gives 500. This
            // is why the vertical decoder needs the horizontal widths too.
            const CVerticalMetrics& d = m_vertical.GetDefault();
            return CVerticalMetrics{d.m_dW1y, width / 2, d.m_dVy};
        });
    }

private:
    CVerticalMetricsDecoder& m_decoder;
    const CWidthTable& m_widths;
    const CVerticalMetricsTable& m_vertical;
    CSortedRuns<double> m_widthRuns;
    CSortedRuns<CVerticalMetrics> m_verticalRuns;
};

void CVerticalMetricsDecoder::Load(ICidKeyedFont* font, BSE::IErrorContext* context) {
    if (font == nullptr)
        return;
    CWidthTable widths;
    font->GetWidths(widths);
    CVerticalMetricsTable vertical;
    font->GetVerticalMetrics(vertical);
    BSE::CObjectPtr<ICmapEncoding> encoding = font->GetEncoding();
    // Both tables are locals declared before the visitor, so they outlive its references and run
    // indexes.
    CLevelVisitor visitor(*this, widths, vertical);
    WalkCmapEncoding(encoding.Get(), context, visitor);
}

CVerticalMetrics CVerticalMetricsDecoder::Decode(const unsigned char*& input, std::size_t& length) const {
    return DecodeCode(m_primary, m_fallback, input, length);
}

void CVerticalMetricsDecoder::DecodeString(const unsigned char* input, std::size_t length,
                                           std::vector<CVerticalMetrics>& metrics) const {
    while (length > 0)
        metrics.push_back(Decode(input, length));
}

} // namespace DOC
