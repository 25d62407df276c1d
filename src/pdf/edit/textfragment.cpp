/*
 * Measures the text run of a PDF text element and maps it to Unicode, taking font data from a
 * cache that several fragments can share. The first call for positions or the box runs Measure,
 * which finds the writing direction, walks every character code of the run and fills the position
 * list and the box together; later calls return these stored results. IsVertical only reads what
 * Measure found, so it answers false until one of those calls has been made. Unicode text takes a
 * separate path and needs no measuring. Fonts that fail to load are traced and leave whatever data
 * was read.
 */
#include "pdf/edit/textfragment.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/trace.h"

namespace PDF::Edit {

namespace {
const char* const kComponent = "PDF Edit";
// Start value of the box minima, and negated of the maxima. An edge still exactly equal to it
// after measuring was never touched and becomes 0.
constexpr double kStart = 32767;

DOC::IFont* FontOf(const DOC::CTextRun* run) {
    return run != nullptr ? dynamic_cast<DOC::IFont*>(run->m_pFont.Get()) : nullptr;
}

// Makes UTF-16 text printable for the tracer: units from 128 up become '?', and null gives an
// empty string.
std::string Narrow(const unsigned short* text) {
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return s;
}
} // namespace

// Cache

template <class T, class F>
const T* CTextHelperCache::Lookup(CMap<T>& map, DOC::IFont* font, const char* message, F load) {
    // This check also covers the load callbacks, which use the font without testing it.
    if (font == nullptr)
        return nullptr;
    auto found = map.find(font);
    if (found != map.end())
        return found->second.m_pRecord.get();
    // The entry goes into the map before the load, so a font whose load throws is found next time
    // and not loaded again. The record lives behind a unique_ptr, so the returned pointer stays
    // valid when the map grows, until the cache is destroyed.
    SEntry<T>& entry = map[font];
    entry.m_pFont = font;
    entry.m_pRecord = std::make_unique<T>();
    T* record = entry.m_pRecord.get();
    ++m_nLoads;
    try {
        load(*record);
    } catch (const BSE::IError& error) {
        // The error ends here: the caller still gets the non-null, possibly partly filled record
        // and can't tell it from a complete one. Exceptions that are not BSE::IError pass through.
        if (BSE::CTracer::IsEnabled()) {
            unsigned short buffer[256];
            if (error.GetMessage(buffer, 256) == 0)
                buffer[0] = 0;
            BSE::CTracer::Global().Trace("E", kComponent, message, Narrow(buffer).c_str());
        }
    }
    return record;
}

const DOC::CUnicodeDecoder* CTextHelperCache::GetUnicodeMap(DOC::IFont* font) {
    return Lookup(m_unicodes, font, "Error loading font unicodes: %s",
                  [&](DOC::CUnicodeDecoder& d) { d.Load(font, 0, m_pContext); });
}

const DOC::CWidthDecoder* CTextHelperCache::GetWidths(DOC::IFont* font) {
    return Lookup(m_widths, font, "Error loading font widths: %s",
                  [&](DOC::CWidthDecoder& d) { d.Load(font, m_pContext); });
}

const DOC::CVerticalMetricsDecoder* CTextHelperCache::GetVerticalMetrics(DOC::ICidKeyedFont* font) {
    return Lookup(m_verticals, static_cast<DOC::IFont*>(font), "Error loading vertical font metrics: %s",
                  [&](DOC::CVerticalMetricsDecoder& d) { d.Load(font, m_pContext); });
}

const DOC::CFontDescriptorInfo* CTextHelperCache::GetFontMetrics(DOC::IFont* font) {
    return Lookup(m_metrics, font, "Error loading font metrics: %s",
                  [&](DOC::CFontDescriptorInfo& d) { font->GetDescriptor(d); });
}

// Fragment

CTextFragment::CTextFragment(CElementStateTerminal* terminal, DOC::CTextRun* run, CTextHelperCache* cache,
                             BSE::IErrorContext* context)
    : m_pTerminal(terminal), m_pCache(cache), m_pContext(context), m_pRun(run) {}

// Until Detach is called the run is only borrowed, and its owner must keep it alive as long as the
// fragment uses it.
CTextFragment::~CTextFragment() {
    if (m_bOwnsRun)
        delete m_pRun;
}

// One entry per character code, over all strings of the run: x offsets for horizontal text, y
// offsets for vertical text.
const std::vector<double>& CTextFragment::GetGlyphPositions() {
    Measure();
    return m_aPositions;
}

BSE::CRect CTextFragment::GetBBox() {
    Measure();
    BSE::CRect r;
    r.x1 = m_x1;
    r.y1 = m_y1;
    r.x2 = m_x2;
    r.y2 = m_y2;
    return r;
}

// Combines the run's text matrix with the transforms of the terminal's chain, in that order. The
// run must not be null here.
void CTextFragment::GetTransform(BSE::CTransformMatrix& m) const {
    m = Times(m_pRun->m_textMatrix, CElementState::GetChainTransform(m_pTerminal));
}

void CTextFragment::Measure() {
    if (m_bLaidOut)
        return;
    // Set before the work, so that a measuring that fails or throws is not repeated; a second pass
    // would append its positions behind the first ones. Changes made to the run after this point
    // are not seen.
    m_bLaidOut = true;
    if (m_pRun == nullptr || m_pRun->m_aStrings.empty())
        return;
    m_nVertical = 0;
    m_x1 = m_y1 = kStart;
    m_x2 = m_y2 = -kStart;
    DOC::IFont* font = FontOf(m_pRun);
    // Only CID-keyed fonts can be vertical here; for all others cid is null and the run is
    // measured horizontally.
    auto* cid = dynamic_cast<DOC::ICidKeyedFont*>(font);
    if (cid != nullptr) {
        BSE::CObjectPtr<DOC::ICmapEncoding> encoding = cid->GetEncoding();
        if (auto* custom = dynamic_cast<DOC::ICustomCmapEncoding*>(encoding.Get())) {
            m_nVertical = custom->GetWritingMode() == 1 ? 1 : 0;
        } else if (auto* standard = dynamic_cast<DOC::IStandardCmapEncoding*>(encoding.Get())) {
            const char* name = standard->GetName();
            std::size_t n = name != nullptr ? std::strlen(name) : 0;
            m_nVertical = n >= 2 && name[n - 2] == '-' && name[n - 1] == 'V' ? 1 : 0;
        }
    }
    // Each edge is tested by itself: if horizontal decoding throws midway, the x edges keep the
    // glyphs seen so far, while the y edges, set only after the loop, become 0.
    struct SFinish {
        CTextFragment* f;
        ~SFinish() {
            if (f->m_x1 == kStart)
                f->m_x1 = 0;
            if (f->m_y1 == kStart)
                f->m_y1 = 0;
            if (f->m_x2 == -kStart)
                f->m_x2 = 0;
            if (f->m_y2 == -kStart)
                f->m_y2 = 0;
        }
    } finish{this}; // also when a decoding error leaves the measuring
    // m_nVertical is set only where cid is non-null, so MeasureVertical always gets a font.
    if (m_nVertical != 0)
        MeasureVertical(cid);
    else
        MeasureHorizontal(font);
}

void CTextFragment::MeasureHorizontal(DOC::IFont* font) {
    const DOC::CWidthDecoder* widths = m_pCache != nullptr ? m_pCache->GetWidths(font) : nullptr;
    if (widths == nullptr) {
        BSE_TRACE("E", kComponent, "Failed to extract glyph positions for horizontal text.");
        return;
    }
    const DOC::CTextRun& r = *m_pRun;
    double x = 0, w = 0;
    bool first = true, prevSpace = false;
    for (std::size_t s = 0; s < r.m_aStrings.size(); ++s) {
        const auto* p = reinterpret_cast<const unsigned char*>(r.m_aStrings[s].data());
        std::size_t n = r.m_aStrings[s].size();
        bool firstOfString = true;
        while (n > 0) {
            const unsigned char* start = p;
            // Decode moves p and n past one character code, which may be longer than a byte; start
            // keeps the code's first byte for the space test below.
            double wk = widths->Decode(p, n);
            double adj = firstOfString ? r.GetAdjustment(s) : 0.0;
            // first and prevSpace are not reset between strings, so character and word spacing
            // also apply across a string boundary. Only the adjustment belongs to a string's first
            // glyph.
            double tc = first ? 0.0 : r.m_dCharSpacing;
            double tw = prevSpace ? r.m_dWordSpacing : 0.0;
            // Position from the previous glyph's position x and width w. With w 500, adjustment
            // -250, font size 12, character spacing 0.5, word spacing 2 and scaling 0.5 the step
            // is (750 / 1000 * 12 + 2.5) * 0.5 = 5.75.
            double xk = ((w - adj) / 1000 * r.m_dFontSize + tc + tw) * r.m_dHorizontalScaling + x;
            m_aPositions.push_back(xk);
            m_x1 = std::min(m_x1, xk);
            m_x2 = std::max(m_x2, wk / 1000 * r.m_dFontSize * r.m_dHorizontalScaling + xk);
            // Word spacing follows only the single-byte code 32, not a longer code that contains
            // that byte.
            prevSpace = p - start == 1 && *start == 32;
            x = xk;
            w = wk;
            first = false;
            firstOfString = false;
        }
    }
    const DOC::CFontDescriptorInfo* metrics = m_pCache->GetFontMetrics(font);
    if (metrics == nullptr) {
        BSE_TRACE("E", kComponent, "Failed to get font metrics for horizontal text.");
        return;
    }
    // The height comes from the font, not from the glyphs used: descent -200 and ascent 800 at
    // size 10 with rise 3 give 1 and 11.
    m_y1 = metrics->m_dDescent * r.m_dFontSize / 1000 + r.m_dRise;
    m_y2 = metrics->m_dAscent * r.m_dFontSize / 1000 + r.m_dRise;
}

void CTextFragment::MeasureVertical(DOC::ICidKeyedFont* font) {
    const DOC::CVerticalMetricsDecoder* vm =
        m_pCache != nullptr ? m_pCache->GetVerticalMetrics(font) : nullptr;
    const DOC::CWidthDecoder* widths = m_pCache != nullptr ? m_pCache->GetWidths(font) : nullptr;
    if (vm == nullptr || widths == nullptr) {
        BSE_TRACE("E", kComponent, "Failed to extract glyph positions for vertical text.");
        return;
    }
    const DOC::CTextRun& r = *m_pRun;
    double y = 0, w1 = 0;
    bool first = true, prevSpace = false;
    for (std::size_t s = 0; s < r.m_aStrings.size(); ++s) {
        const auto* p = reinterpret_cast<const unsigned char*>(r.m_aStrings[s].data());
        std::size_t n = r.m_aStrings[s].size();
        bool firstOfString = true;
        while (n > 0) {
            const unsigned char* start = p;
            std::size_t before = n;
            DOC::CVerticalMetrics m = vm->Decode(p, n);
            // The width decoder reads the same code again through copies, since p and n have
            // already moved on.
            const unsigned char* q = start;
            std::size_t qn = before;
            double w0 = widths->Decode(q, qn);
            double adj = firstOfString ? r.GetAdjustment(s) : 0.0;
            double tc = first ? 0.0 : r.m_dCharSpacing;
            double tw = prevSpace ? r.m_dWordSpacing : 0.0;
            // Advances along y and without horizontal scaling. A previous w1 of -1000 at size 10
            // moves the next glyph 10 down; an adjustment of 200 makes that 12.
            double yk = (w1 - adj) / 1000 * r.m_dFontSize + tc + tw + y;
            m_aPositions.push_back(yk);
            // The glyph reaches from yk by its own advance, normally downwards, so this gives the
            // lower edge and yk the upper one. Across, it is shifted left by m_dVx: width 1000 and
            // m_dVx 500 at size 10 span -5 to 5.
            m_y1 = std::min(m_y1, m.m_dW1y / 1000 * r.m_dFontSize + yk);
            m_y2 = std::max(m_y2, yk);
            m_x1 = std::min(m_x1, -m.m_dVx / 1000 * r.m_dFontSize);
            m_x2 = std::max(m_x2, (w0 - m.m_dVx) / 1000 * r.m_dFontSize);
            prevSpace = p - start == 1 && *start == 32;
            y = yk;
            w1 = m.m_dW1y;
            first = false;
            firstOfString = false;
        }
    }
}

const CUnicodeText& CTextFragment::GetUnicode() {
    // Non-empty text serves as the mark that decoding was done; a run that decodes to nothing is
    // decoded again on each call.
    if (m_unicode.GetLength() > 0 || m_pRun == nullptr || m_pRun->m_aStrings.empty())
        return m_unicode;
    const DOC::CUnicodeDecoder* map = m_pCache != nullptr ? m_pCache->GetUnicodeMap(FontOf(m_pRun)) : nullptr;
    if (map == nullptr)
        return m_unicode;
    for (const std::string& s : m_pRun->m_aStrings)
        map->DecodeString(reinterpret_cast<const unsigned char*>(s.data()), s.size(), m_unicode);
    return m_unicode;
}

void CTextFragment::GetUnicodeStrings(std::vector<CUnicodeText>& out) {
    if (m_pRun == nullptr)
        return;
    const DOC::CUnicodeDecoder* map = m_pCache != nullptr ? m_pCache->GetUnicodeMap(FontOf(m_pRun)) : nullptr;
    if (map == nullptr)
        return;
    // One text per string, in the run's order, so the added entries line up with m_aStrings. They
    // are appended to out, which is not cleared, and nothing is cached.
    for (const std::string& s : m_pRun->m_aStrings) {
        CUnicodeText text;
        map->DecodeString(reinterpret_cast<const unsigned char*>(s.data()), s.size(), text);
        out.push_back(std::move(text));
    }
}

} // namespace PDF::Edit
