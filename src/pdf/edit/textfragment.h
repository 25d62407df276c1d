// Text fragments: one per text run of a text element, measuring the run (glyph positions
// and a box in text space), mapping it to Unicode and telling its transformation; and the
// text helper cache that builds each font's measuring data once.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "base/string.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "docmodel/interfaces/operator.h"
#include "pdf/edit/states.h"
#include "text/cmapdecoding/metrics.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmapdecoding/widthdecoder.h"

namespace PDF::Edit {

using CUnicodeText = BSE::CBasicString<unsigned short>;

// Per-font data of one page or copier. Every font is loaded at most once per cache, also
// when its load failed (the record then holds what the loader got to). The cache keeps
// the fonts it has records of.
class CTextHelperCache {
public:
    explicit CTextHelperCache(BSE::IErrorContext* context = nullptr) : m_pContext(context) {}
    CTextHelperCache(const CTextHelperCache&) = delete;
    CTextHelperCache& operator=(const CTextHelperCache&) = delete;

    const DOC::CUnicodeDecoder* GetUnicodeMap(DOC::IFont* font);
    const DOC::CWidthDecoder* GetWidths(DOC::IFont* font);
    const DOC::CVerticalMetricsDecoder* GetVerticalMetrics(DOC::ICidKeyedFont* font);
    const DOC::CFontDescriptorInfo* GetFontMetrics(DOC::IFont* font);

    // How many loads have been started (for tests of the at-most-once rule).
    int GetLoadCount() const { return m_nLoads; }

private:
    // Each entry holds its font, so that no other font can take over its address while
    // the record is cached.
    template <class T> struct SEntry {
        BSE::CObjectPtr<DOC::IFont> m_pFont;
        std::unique_ptr<T> m_pRecord;
    };
    template <class T> using CMap = std::unordered_map<const void*, SEntry<T>>;
    CMap<DOC::CUnicodeDecoder> m_unicodes;
    CMap<DOC::CWidthDecoder> m_widths;
    CMap<DOC::CVerticalMetricsDecoder> m_verticals;
    CMap<DOC::CFontDescriptorInfo> m_metrics;
    BSE::IErrorContext* m_pContext;
    int m_nLoads = 0;

    template <class T, class F> const T* Lookup(CMap<T>& map, DOC::IFont* font, const char* message, F load);
};

class CTextFragment : public virtual BSE::CObject {
public:
    CTextFragment(CElementStateTerminal* terminal, DOC::CTextRun* run, CTextHelperCache* cache,
                  BSE::IErrorContext* context);
    ~CTextFragment() override;
    bool IsValid() const override { return true; }

    const std::vector<double>& GetGlyphPositions();
    BSE::CRect GetBBox();
    // Text space to the space of the chain's root.
    void GetTransform(BSE::CTransformMatrix& m) const;
    const CUnicodeText& GetUnicode();
    void GetUnicodeStrings(std::vector<CUnicodeText>& out);
    bool IsVertical() const { return m_nVertical != 0; }

    DOC::CTextRun* GetRun() const { return m_pRun; }
    CTextHelperCache* GetCache() const { return m_pCache; }
    // The fragment takes the run over and destroys it.
    void Detach() { m_bOwnsRun = true; }

private:
    void Measure();
    void MeasureHorizontal(DOC::IFont* font);
    void MeasureVertical(DOC::ICidKeyedFont* font);

    BSE::CObjectPtr<CElementStateTerminal> m_pTerminal;
    CTextHelperCache* m_pCache;
    [[maybe_unused]] BSE::IErrorContext* m_pContext;
    DOC::CTextRun* m_pRun;
    bool m_bOwnsRun = false;
    bool m_bLaidOut = false;
    std::vector<double> m_aPositions;
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    CUnicodeText m_unicode;
    int m_nVertical = 0;
};

} // namespace PDF::Edit
