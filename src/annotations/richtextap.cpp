// The rich-text appearance generator: runs cut into words, words filled into lines, lines
// aligned and shown, then underlines and line-throughs stroked.
#include <algorithm>
#include <cmath>

#include "annotations/richtext.h"
#include "base/error.h"
#include "base/messagecodes.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "text/encodings/standard14.h"
#include "xmp/xmlnode.h"

namespace PDF {

namespace {

// Lays out the parser's runs and writes them as text followed by stroked lines. Draw checks the
// box and the fonts, then BuildWords measures the runs and cuts them into words, BuildLines groups
// word indices into lines, and DrawLines shows them from the top down. While showing, DrawLines
// passes each non-empty word to AddDecoration, which collects line segments that DrawDecorations
// strokes at the end. The words point into the text of the parser's runs, so those runs must stay
// unchanged while the words are in use.
DOC::CColorValue RgbOf(std::uint32_t n) {
    DOC::CColorValue c;
    c.m_nCount = 3;
    c.m_aComponents[0] = (n & 0xFF) / 255.0;
    c.m_aComponents[1] = ((n >> 8) & 0xFF) / 255.0;
    c.m_aComponents[2] = ((n >> 16) & 0xFF) / 255.0;
    return c;
}

bool IsRichBreak(unsigned short c) { return c == 0x0A || c == 0x0D; }

// Font metrics count in thousandths of the size, and 0.14 of the size is added as spacing. An
// ascent of 700 at size 10 gives 7 + 1.4 = 8.4.
double WordAscent(const CRichTextAPGenerator::SWord& w) { return w.m_pEntry->m_dAscent * w.m_dSize / 1000 + 0.14 * w.m_dSize; }
// Descent is negative below the baseline, so subtracting widens the line: -200 at size 10 gives -2
// - 1.4 = -3.4.
double WordDescent(const CRichTextAPGenerator::SWord& w) { return w.m_pEntry->m_dDescent * w.m_dSize / 1000 - 0.14 * w.m_dSize; }
double WordWidth(const CRichTextAPGenerator::SWord& w) { return w.m_dLead + w.m_dChars + w.m_dTrail; }

} // namespace

// The parser is kept as a plain pointer and has to outlive the generator's use of it.
CRichTextAPGenerator::CRichTextAPGenerator(CDocument* pDocument, CObject* pResources, IByteStream* pStream,
                                           CRichTextParser* pParser, bool bStandardFonts)
    : CAPGenerator(pDocument, pResources, pStream, bStandardFonts), m_pParser(pParser) {}

CRichTextAPGenerator::~CRichTextAPGenerator() = default;

bool CRichTextAPGenerator::Draw(const BSE::CRect& box) {
    m_box = box;
    // Leaves 2 units on each side, matching the start at x1 + 2 in DrawLines: a box 200 wide
    // offers 196. The negated test below also refuses a NaN width.
    m_dAvailable = box.x2 - box.x1 - 4;
    if (!(m_dAvailable > 0) || m_pParser == nullptr)
        return false;
    // All families are checked before any text is shown, so an unknown one ends the call without
    // partial output.
    for (int i = 0; i < m_pParser->GetElementCount(); ++i)
        if (GetStandardFontEntry(m_pParser->GetElement(i)->m_style.m_nFamily, false, false) == nullptr)
            return false;
    BuildWords();
    BuildLines();
    DrawLines();
    Close();
    return true;
}

// A word is leading spaces, characters, trailing spaces and an optional break, with a width for
// each of the three parts. The spaces are kept apart so that BuildLines can ignore those at a
// line's end. The end of a run also ends a word, since a word has one font, size and colour.
void CRichTextAPGenerator::BuildWords() {
    m_words.clear();
    std::vector<double> widths;
    for (int e = 0; e < m_pParser->GetElementCount(); ++e) {
        CRichTextElement* pElement = m_pParser->GetElement(e);
        const std::u16string& text = pElement->m_text;
        if (text.empty())
            continue;
        const CRichTextStyle& style = pElement->m_style;
        const SStandardFontMetrics* pEntry = GetStandardFontEntry(style.m_nFamily, style.m_bBold, style.m_bItalic);
        const auto* p = reinterpret_cast<const unsigned short*>(text.c_str());
        const int n = static_cast<int>(text.size());
        widths.assign(static_cast<size_t>(n), 0.0);
        // Without a usable font the widths stay 0 and the run is still cut into words;
        // HasMissingGlyphs then tells the caller.
        if (SelectFont(pEntry, p, n) != nullptr) {
            SetFontSize(style.m_dSize);
            if (!GetCharWidths(p, widths.data(), n, IsFontNonSymbolic()))
                m_bMissingGlyphs = true;
        } else {
            m_bMissingGlyphs = true;
        }
        // One infinite or NaN width would spoil the sums and every comparison in BuildLines. Tabs
        // and break characters take no room.
        for (int i = 0; i < n; ++i)
            if (p[i] == 0x09 || IsRichBreak(p[i]) || !std::isfinite(widths[static_cast<size_t>(i)]))
                widths[static_cast<size_t>(i)] = 0;
        int i = 0;
        while (i < n) {
            SWord w{};
            w.m_pEntry = pEntry;
            w.m_pText = p + i;
            w.m_dSize = style.m_dSize;
            w.m_nColor = style.m_nColor;
            w.m_nDecoration = style.m_nDecoration;
            // Non-zero only at the start of a run or after a break, because the word before has
            // already taken the spaces that follow it.
            while (i < n && p[i] == 0x20)
                w.m_dLead += widths[static_cast<size_t>(i)], ++w.m_nLead, ++i;
            while (i < n && p[i] != 0x20 && !IsRichBreak(p[i])) {
                w.m_dChars += widths[static_cast<size_t>(i)], ++w.m_nChars;
                // A hyphen stays with the characters before it and ends the word, so a line may
                // wrap there: "well-known fact" becomes "well-", "known " and "fact".
                if (p[i++] == u'-')
                    break;
            }
            while (i < n && p[i] == 0x20)
                w.m_dTrail += widths[static_cast<size_t>(i)], ++w.m_nTrail, ++i;
            if (i < n && IsRichBreak(p[i])) {
                w.m_bBreak = true;
                // CR followed by LF counts as one break. Break characters are left out of the
                // three counts and so are never shown, but a word consisting of just a break
                // remains and gives an empty line its height.
                w.m_nBreakChars = p[i] == 0x0D && i + 1 < n && p[i + 1] == 0x0A ? 2 : 1;
                i += w.m_nBreakChars;
            }
            m_words.push_back(w);
        }
    }
}

// Fills lines greedily. a is the width up to the last visible character, b the trailing spaces
// after it, which count only once another word follows.
void CRichTextAPGenerator::BuildLines() {
    m_lineRecords.clear();
    const double A = m_dAvailable;
    const int n = static_cast<int>(m_words.size());
    int i = 0;
    while (i < n) {
        // The first word is taken without a width test, so an overlong word gets a line to itself
        // and the loop always advances. The free space is then negative.
        const SWord& first = m_words[static_cast<size_t>(i)];
        double a = first.m_dLead + first.m_dChars, b = first.m_dTrail;
        double g = WordAscent(first), h = WordDescent(first);
        int j = i + 1;
        bool bBreak = first.m_bBreak;
        if (!bBreak) {
            while (j < n) {
                const SWord& next = m_words[static_cast<size_t>(j)];
                // With 100 available, a = 60 and b = 3, a next word of 37 fits exactly and one of
                // 38 wraps. A line that is already full accepts nothing more, not even a word of
                // zero width.
                if (!(a < A && a + b + next.m_dLead + next.m_dChars <= A))
                    break;
                // The tallest ascent and the deepest descent among the words set the line's
                // height, so mixed sizes share one baseline.
                g = std::max(g, WordAscent(next));
                h = std::min(h, WordDescent(next));
                a = a + b + next.m_dLead + next.m_dChars;
                b = next.m_dTrail;
                ++j;
                if (next.m_bBreak) {
                    bBreak = true;
                    break;
                }
            }
        }
        m_lineRecords.push_back(SLineRecord{i, j - 1, bBreak, g, h, A - a});
        i = j;
    }
}

// x follows the pen position for the sake of AddDecoration; the text itself is placed through
// SetTextPosition and, in justified lines, MoveTextPosition.
void CRichTextAPGenerator::DrawLines() {
    double top = m_box.y2 - 1.4;
    const int nAlignment = m_pParser->GetTextAlignment();
    BeginText();
    SetOutputFillColorSpace(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(1) : nullptr);
    for (const SLineRecord& line : m_lineRecords) {
        // Ends open segments, since a segment has a single baseline and cannot run on into the
        // next line.
        m_nOpenUnderline = -1, m_nOpenLineThrough = -1;
        const double baseline = top - line.m_dAscent;
        double x = m_box.x1 + 2;
        if (nAlignment == 1)
            x += line.m_dFree;
        else if (nAlignment == 2)
            x += line.m_dFree / 2;
        SetTextPosition(x, baseline);
        // A line closed by a forced break keeps its natural spacing. Requiring two words also
        // rules out a division by zero below: 12 free units over words 0 to 4 make 4 gaps of 3.
        const bool bJustify = nAlignment == 3 && !line.m_bBreak && line.m_nLast > line.m_nFirst;
        const double extra = bJustify ? line.m_dFree / (line.m_nLast - line.m_nFirst) : 0;
        for (int k = line.m_nFirst; k <= line.m_nLast; ++k) {
            const SWord& w = m_words[static_cast<size_t>(k)];
            const int nCount = w.m_nLead + w.m_nChars + w.m_nTrail;
            if (nCount > 0) {
                // Selected again for each word, because measuring in BuildWords went through all
                // runs and left the last one's font in force.
                SelectFont(w.m_pEntry, w.m_pText, nCount);
                SetFontSize(w.m_dSize);
                SetFillColor(RgbOf(w.m_nColor));
                if (!ShowText(w.m_pText, nullptr, nCount, IsFontNonSymbolic())) {
                    m_bMissingGlyphs = true;
                    // The word is not zero-terminated inside its run, so it is copied before the
                    // conversion, which takes no length. Drawing goes on after the report.
                    std::u16string word(reinterpret_cast<const char16_t*>(w.m_pText), static_cast<size_t>(nCount));
                    char* szWord = XML::CopyUtf16ToUtf8(reinterpret_cast<const unsigned short*>(word.c_str()));
                    const std::string msg = std::string("Missing glyphs in font '") + w.m_pEntry->m_szName +
                                            "' for text: '" + (szWord != nullptr ? szWord : "") + "'";
                    BSE::Free(szWord);
                    CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
                    BSE::ReportError(pFile, new BSE::CError(MSG::kRichTextString, "msg", msg.c_str()));
                }
                // Must come before x moves on, as it needs the left edge of the word.
                AddDecoration(w, x, baseline);
                x += WordWidth(w);
            }
            if (bJustify) {
                // Covers the word's own width plus the gap, the same sum by which x grows, so text
                // and decorations stay aligned.
                MoveTextPosition(WordWidth(w) + extra, 0);
                x += extra;
            }
        }
        // The descent is negative, so this adds both parts: 8.4 and -3.4 move the next line down
        // by 11.8.
        top -= line.m_dAscent - line.m_dDescent;
    }
    EndText();
    // Comes after EndText because PDF does not allow path construction inside a text object.
    DrawDecorations();
}

void CRichTextAPGenerator::AddDecoration(const SWord& w, double x, double dBaseline) {
    const std::uint32_t f = w.m_nDecoration;
    const double xh = w.m_pEntry->m_dXHeight * w.m_dSize / 1000;
    // Trailing spaces are left out, so a decoration does not stick out behind the last word of a
    // line.
    const double end = x + w.m_dLead + w.m_dChars;
    // A word without underline, or with the words-only bit, ends the continuous underline.
    if ((f & 1) == 0 || (f & 2) != 0)
        m_nOpenUnderline = -1;
    if ((f & 8) == 0)
        m_nOpenLineThrough = -1;
    // Each word gets its own segment, starting behind its leading spaces.
    if ((f & 1) != 0 && (f & 2) != 0) {
        m_decorations.push_back(SDecoration{f & 7, w.m_nColor, w.m_dSize, xh, x + w.m_dLead, end, dBaseline});
    } else if ((f & 1) != 0) {
        if (m_nOpenUnderline < 0) {
            m_nOpenUnderline = static_cast<int>(m_decorations.size());
            m_decorations.push_back(SDecoration{f & 7, w.m_nColor, w.m_dSize, xh, x, end, dBaseline});
        } else if (m_decorations.back().m_nColor != w.m_nColor) {
            m_decorations.back().m_dEnd = x;
            m_decorations.push_back(SDecoration{f & 7, w.m_nColor, m_decorations.back().m_dSize, xh, x, end, dBaseline});
        }
        m_decorations.back().m_dEnd = end;
        if (w.m_dSize > m_decorations.back().m_dSize)
            for (size_t i = static_cast<size_t>(m_nOpenUnderline); i < m_decorations.size(); ++i)
                m_decorations[i].m_dSize = w.m_dSize;
    }
    if ((f & 8) != 0) {
        // Height and thickness of the stroke depend on size and x-height, so a segment is extended
        // only if these and the colour agree. Otherwise it is closed at x, where the new one
        // begins. The reference is not used after push_back, which may move the segments; that is
        // also why an index is stored.
        if (m_nOpenLineThrough >= 0) {
            SDecoration& open = m_decorations[static_cast<size_t>(m_nOpenLineThrough)];
            if (open.m_nColor == w.m_nColor && open.m_dSize == w.m_dSize && open.m_dXHeight == xh) {
                open.m_dEnd = end;
                return;
            }
            open.m_dEnd = x;
        }
        m_nOpenLineThrough = static_cast<int>(m_decorations.size());
        m_decorations.push_back(SDecoration{8, w.m_nColor, w.m_dSize, xh, x, end, dBaseline});
    }
}

void CRichTextAPGenerator::DrawDecorations() {
    if (m_decorations.empty())
        return;
    // Keeps cap, join, line width and stroke colour from affecting whatever is drawn afterwards.
    SaveGraphicsState();
    SetLineCap(2);
    SetLineJoin(2);
    SetOutputStrokeColorSpace(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(1) : nullptr);
    for (const SDecoration& d : m_decorations) {
        SetStrokeColor(RgbOf(d.m_nColor));
        // A segment carries either 8 or the underline bits, so a word with both has two segments.
        // With size 12 and an x-height of 6, the stroke lies 3.6 above the baseline and is 0.42
        // wide.
        if (d.m_nFlags & 8) {
            SetLineWidth(0.035 * d.m_dSize);
            MoveTo(d.m_dStart, d.m_dBaseline + 0.6 * d.m_dXHeight);
            LineTo(d.m_dEnd, d.m_dBaseline + 0.6 * d.m_dXHeight);
        } else if (d.m_nFlags & 4) {
            // Two thinner strokes: at size 12 they lie 0.78 and 1.56 below the baseline, each 0.24
            // wide.
            SetLineWidth(0.02 * d.m_dSize);
            MoveTo(d.m_dStart, d.m_dBaseline - 0.065 * d.m_dSize);
            LineTo(d.m_dEnd, d.m_dBaseline - 0.065 * d.m_dSize);
            MoveTo(d.m_dStart, d.m_dBaseline - 0.13 * d.m_dSize);
            LineTo(d.m_dEnd, d.m_dBaseline - 0.13 * d.m_dSize);
        } else {
            SetLineWidth(0.035 * d.m_dSize);
            MoveTo(d.m_dStart, d.m_dBaseline - 0.065 * d.m_dSize);
            LineTo(d.m_dEnd, d.m_dBaseline - 0.065 * d.m_dSize);
        }
        // Stroked one by one, since colour and width may differ between segments.
        Stroke();
    }
    RestoreGraphicsState();
}

} // namespace PDF
