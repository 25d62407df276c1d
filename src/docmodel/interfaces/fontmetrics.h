// The metric records a document-model font hands over: the font descriptor values, the
// horizontal width table (W and DW of a CID font, Widths of a simple font) and the
// vertical metrics table (W2 and DW2). The font interfaces (docmodel/interfaces/fontinterfaces.h)
// fill them; the CMap decoders (text/cmapdecoding/metrics.h) read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/string.h"

namespace DOC {

struct CVerticalMetrics {
    double m_dW1y = 0;
    double m_dVx = 0;
    double m_dVy = 0;

    bool operator==(const CVerticalMetrics& o) const {
        return m_dW1y == o.m_dW1y && m_dVx == o.m_dVx && m_dVy == o.m_dVy;
    }
    bool operator!=(const CVerticalMetrics& o) const { return !(*this == o); }
};

class CFontDescriptorInfo {
public:
    CFontDescriptorInfo() = default;
    CFontDescriptorInfo(const unsigned short* family, const unsigned short* stretch, int weight, int flags,
                        const double bbox[4], double italicAngle, double ascent, double descent,
                        double leading, double capHeight, double xHeight, double stemV, double stemH,
                        double avgWidth, double maxWidth)
        : m_fontFamily(family), m_fontStretch(stretch), m_nFontWeight(weight), m_nFlags(flags),
          m_dItalicAngle(italicAngle), m_dAscent(ascent), m_dDescent(descent), m_dLeading(leading),
          m_dCapHeight(capHeight), m_dXHeight(xHeight), m_dStemV(stemV), m_dStemH(stemH),
          m_dAvgWidth(avgWidth), m_dMaxWidth(maxWidth) {
        if (bbox != nullptr)
            for (int i = 0; i < 4; ++i)
                m_adFontBBox[i] = bbox[i];
    }

    BSE::CBasicString<unsigned short> m_fontFamily;
    BSE::CBasicString<unsigned short> m_fontStretch;
    int m_nFontWeight = 0;
    int m_nFlags = 0; // the PDF font flags (value 4: symbolic)
    double m_adFontBBox[4] = {0, 0, 0, 0};
    double m_dItalicAngle = 0;
    double m_dAscent = 0;
    double m_dDescent = 0;
    double m_dLeading = 0;
    double m_dCapHeight = 0;
    double m_dXHeight = 0;
    double m_dStemV = 0;
    double m_dStemH = 0;
    double m_dAvgWidth = 0;
    double m_dMaxWidth = 0;
};

// A table of runs over codes or CIDs with a default value: the widths (V = double) and
// the vertical metrics (V = CVerticalMetrics).
template <class V> class CMetricsTable {
public:
    enum ERunKind : std::int32_t { eUniform = 0, eList = 1 };

    struct CRun {
        std::int32_t m_nKind = eUniform;
        std::uint64_t m_nFirst = 0;
        std::uint64_t m_nCount = 0;
        V m_value{};              // uniform runs
        std::vector<V> m_aValues; // list runs: count values
        // The run holds the code or CID.
        bool Contains(std::uint64_t code) const { return code >= m_nFirst && code - m_nFirst < m_nCount; }
        const V& Get(std::uint64_t code) const {
            return m_nKind == eList ? m_aValues[static_cast<std::size_t>(code - m_nFirst)] : m_value;
        }
    };

    CMetricsTable() = default;
    explicit CMetricsTable(const V& defaultValue) : m_default(defaultValue) {}

    // Appends a uniform run.
    void AddRange(std::uint64_t first, std::uint64_t count, const V& value) {
        CRun run;
        run.m_nFirst = first;
        run.m_nCount = count;
        run.m_value = value;
        m_aRuns.push_back(std::move(run));
    }
    // Appends a list run with a copy of the count values.
    void AddList(std::uint64_t first, std::uint64_t count, const V* values) {
        CRun run;
        run.m_nKind = eList;
        run.m_nFirst = first;
        run.m_aValues.assign(values, values + count);
        run.m_nCount = count;
        m_aRuns.push_back(std::move(run));
    }
    // Extends the run that ends just before the code, else appends a run of one entry.
    void AddWidth(std::uint64_t code, const V& value) {
        for (auto it = m_aRuns.rbegin(); it != m_aRuns.rend(); ++it) {
            CRun& run = *it;
            if (run.m_nCount == 0 || run.m_nFirst + run.m_nCount != code)
                continue;
            if (run.m_nKind == eList) {
                run.m_aValues.push_back(value);
                ++run.m_nCount;
                return;
            }
            if (run.m_value == value) {
                ++run.m_nCount;
                return;
            }
            if (run.m_nCount == 1) {
                run.m_nKind = eList;
                run.m_aValues = {run.m_value, value};
                run.m_nCount = 2;
                return;
            }
            break;
        }
        AddRange(code, 1, value);
    }
    // The value of the first run that holds the code, else the default.
    const V& GetValue(std::uint64_t code) const {
        for (const CRun& run : m_aRuns)
            if (run.Contains(code))
                return run.Get(code);
        return m_default;
    }

    const V& GetDefault() const { return m_default; }
    void SetDefault(const V& value) { m_default = value; }
    const std::vector<CRun>& GetRuns() const { return m_aRuns; }
    int GetRunCount() const { return static_cast<int>(m_aRuns.size()); }
    void RemoveAll() { m_aRuns.clear(); }

protected:
    V m_default{};
    std::vector<CRun> m_aRuns;
};

class CWidthTable : public CMetricsTable<double> {
public:
    CWidthTable() = default;
    explicit CWidthTable(double defaultWidth) : CMetricsTable<double>(defaultWidth) {}
    double GetWidth(std::uint64_t code) const { return GetValue(code); }
    // True when the default is not zero (or is not a number) or there is a run.
    bool IsSet() const { return !(m_default == 0) || !m_aRuns.empty(); }
};

class CVerticalMetricsTable : public CMetricsTable<CVerticalMetrics> {
public:
    // The defaults of a font without DW2: w1y -1000, vy 880.
    CVerticalMetricsTable() : CMetricsTable<CVerticalMetrics>(CVerticalMetrics{-1000, 0, 880}) {}
    explicit CVerticalMetricsTable(const CVerticalMetrics& m) : CMetricsTable<CVerticalMetrics>(m) {}
    const CVerticalMetrics& GetMetrics(std::uint64_t code) const { return GetValue(code); }
    bool IsSet() const {
        const CVerticalMetrics& d = m_default;
        return !(d.m_dW1y == 0) || !(d.m_dVx == 0) || !(d.m_dVy == 0) || !m_aRuns.empty();
    }
};

} // namespace DOC
