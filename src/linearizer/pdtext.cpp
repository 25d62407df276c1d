/*
 * Edits, converts and measures text runs. A run holds its characters in the PDString base and, in
 * step with them, an advance and a spacing for each measured character; PushMetrics adds to both
 * arrays at once, so their counts stay equal. A run may have text without metrics, and the getters
 * then answer 0. PDTextState fills in the metrics from a font's widths, after which slices,
 * conversions and scaling carry them along.
 */
#include "linearizer/pdtext.h"
#include "base/text.h"

#include <cstring>

#include "linearizer/pdfontdata.h"
#include "linearizer/pdglyphs.h"

// Two-byte text comes out as single bytes here, and whether every character could be converted is
// not passed on. Assign is the way to get an unchanged copy.
PDText::PDText(const PDText& other) : PDString() { other.ToWinAnsi(*this); }

void PDText::Assign(const PDText& other) {
    if (&other == this)
        return;
    PDString::operator=(other);
    m_twoByte = other.m_twoByte;
    m_advances.SetCount(0);
    m_spacings.SetCount(0);
    for (int i = 0; i < other.m_advances.Count(); ++i)
        PushMetrics(other.m_advances[i], other.GetSpacing(i));
}

void PDText::ClearRun() {
    Clear();
    ClearMetrics();
}

void PDText::ClearMetrics() {
    m_advances.SetCount(0);
    m_spacings.SetCount(0);
}

// Only the low 16 bits are kept, high byte first, so 20AC is stored as 20 AC. No metrics are
// added; the caller has to push them.
void PDText::AppendUnit(int unit) {
    const char b[2] = {static_cast<char>((unit >> 8) & 0xFF), static_cast<char>(unit & 0xFF)};
    PDString::Append(b, 2);
}

void PDText::Append(const PDText& run) { AppendSlice(run, 0, run.GetCharCount()); }

void PDText::AppendSlice(const PDText& run, int first, int count) {
    // A run with neither text nor metrics takes over the kind of the first run appended to it.
    if (IsEmpty() && m_advances.Count() == 0)
        m_twoByte = run.m_twoByte;
    const int n = run.GetCharCount();
    if (first < 0)
        first = 0;
    // With 5 characters, first 3 and count 10, two are left to copy. A first beyond the end makes
    // the count negative, and nothing is appended.
    if (count > n - first)
        count = n - first;
    if (count <= 0)
        return;
    if (m_twoByte && !run.m_twoByte) {
        for (int i = first; i < first + count; ++i)
            AppendUnit(run.GetCharAt(i));
    } else if (!m_twoByte && run.m_twoByte) {
        // Single bytes so far: widen them first, so that the run stays one kind of text.
        PDString bytes(*this);
        // Clears the text but not the metrics: widening turns 41 42 into 00 41 00 42, and the
        // number of characters stays the same, so the advances still fit.
        Clear();
        m_twoByte = true;
        for (int i = 0; i < bytes.Length(); ++i)
            AppendUnit(bytes[i]);
        PDString::Append(run.Bytes() + 2 * first, 2 * static_cast<std::int64_t>(count));
    } else {
        const int unit = m_twoByte ? 2 : 1;
        PDString::Append(run.Bytes() + unit * first, static_cast<std::int64_t>(unit) * count);
    }
    for (int i = first; i < first + count && i < run.m_advances.Count(); ++i)
        PushMetrics(run.m_advances[i], run.GetSpacing(i));
}

// The mark is dropped, since m_twoByte records the kind. The argument must not be this run,
// because it is cleared before the bytes are read.
void PDText::SetFromString(const PDString& bytes) {
    ClearRun();
    if (bytes.Length() >= 2 && bytes[0] == 254 && bytes[1] == 255) {
        m_twoByte = true;
        PDString::Append(bytes.Bytes() + 2, bytes.Length() - 2);
    } else {
        m_twoByte = false;
        PDString::operator=(bytes);
    }
}

// Returns one 16-bit unit for two-byte text, so a surrogate pair takes two indexes. An index
// outside the run gives 0.
int PDText::GetCharAt(int i) const {
    if (i < 0 || i >= GetCharCount())
        return 0;
    return m_twoByte ? (*this)[2 * i] * 256 + (*this)[2 * i + 1] : (*this)[i];
}

double PDText::GetAdvance(int i) const { return i >= 0 && i < m_advances.Count() ? m_advances[i] : 0; }

double PDText::GetSpacing(int i) const {
    if (i < 0)
        i = m_spacings.Count() - 1;
    return i >= 0 && i < m_spacings.Count() ? m_spacings[i] : 0;
}

void PDText::SetSpacing(int i, double v) {
    if (i < 0)
        i = m_spacings.Count() - 1;
    if (i >= 0 && i < m_spacings.Count())
        m_spacings[i] = v;
}

// Counts the spacing after the last character too: advances 5 and 6 with spacings of 1 give 13 for
// n = 2.
double PDText::GetWidthUpTo(int n) const {
    if (n > m_advances.Count())
        n = m_advances.Count();
    double w = 0;
    for (int i = 0; i < n; ++i)
        w += m_advances[i] + GetSpacing(i);
    return w;
}

const char* PDText::GetGlyphNameAt(int i) const { return PDUnicodeGlyphs::NameOf(GetCharAt(i)); }

bool PDText::ToSingleBytes(PDString& out) const {
    out.Clear();
    bool all = true;
    int counter = 1;
    for (int i = 0; i < GetCharCount(); ++i) {
        const int c = GetCharAt(i);
        if (c < 256) {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar(static_cast<char>(counter++ & 0xFF));
            all = false;
        }
    }
    return all;
}

std::string PDText::ToUtf8() const {
    std::string out;
    const int n = GetCharCount();
    for (int i = 0; i < n; ++i) {
        std::uint32_t u = static_cast<std::uint32_t>(GetCharAt(i));
        if (m_twoByte && u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const std::uint32_t low = static_cast<std::uint32_t>(GetCharAt(i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 10000 + F400 + 200 = 1F600 in hexadecimal. The low half is
                // skipped, as it belongs to this character.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        BSE::AppendUtf8(out, u);
    }
    return out;
}

void PDText::Scale(double factor) {
    for (int i = 0; i < m_advances.Count(); ++i)
        m_advances[i] *= factor;
    for (int i = 0; i < m_spacings.Count(); ++i)
        m_spacings[i] *= factor;
}

// The argument must be a different run, because it is cleared before this one is read. Characters
// below 256 keep their value; the others are looked up by glyph name.
bool PDText::ToWinAnsi(PDText& out) const {
    out.ClearRun();
    out.m_twoByte = false;
    if (!m_twoByte) {
        out.Assign(*this);
        return true;
    }
    static const PDWinAnsiGlyphs winAnsi;
    bool all = true;
    int counter = 1;
    for (int i = 0; i < GetCharCount(); ++i) {
        const int u = GetCharAt(i);
        const double advance = GetAdvance(i), spacing = GetSpacing(i);
        if (u < 256) {
            out.AppendChar(static_cast<char>(u));
            out.PushMetrics(advance, spacing);
            continue;
        }
        const char* name = PDUnicodeGlyphs::NameOf(u);
        const int h = name != nullptr ? winAnsi.GetCode(name) : -1;
        if (h >= 32 && h <= 254) {
            out.AppendChar(static_cast<char>(h));
            out.PushMetrics(advance, spacing);
        } else if (h > 0) {
            // A code outside 32 to 254 is replaced by the letters of the glyph name. They share
            // the advance equally and only the last one carries the spacing, so the width of the
            // run does not change.
            const int n = static_cast<int>(std::strlen(name));
            for (int k = 0; k < n; ++k) {
                out.AppendChar(name[k]);
                out.PushMetrics(advance / n, k == n - 1 ? spacing : 0);
            }
        } else {
            out.AppendChar(static_cast<char>(counter++ & 0xFF));
            out.PushMetrics(advance, spacing);
            all = false;
        }
    }
    return all;
}

// ---------------------------------------------------------------------------------------------

namespace {

int SpaceCode(PDFontData* font) {
    if (font->IsTwoByte())
        return 32;
    // EncodeText works in place, so the font's own code for a space is read back from the string.
    // If nothing comes out, 32 is used.
    PDString space(" ");
    font->EncodeText(space);
    return space.Length() > 0 ? space[0] : 32;
}

} // namespace

// Glyph widths count in thousandths of the font size. Width 500 at size 12 and scale 100 gives an
// advance of 6, at scale 50 one of 3; the spacings shrink in the same way. Without a font the run
// is left with no metrics.
void PDTextState::MeasureRun(PDText& run, PDFontData* font) const {
    run.ClearMetrics();
    if (font == nullptr)
        return;
    const int space = SpaceCode(font);
    for (int i = 0; i < run.GetCharCount(); ++i) {
        const int code = run.GetCharAt(i);
        double spacing = m_charSpacing * m_scale / 100;
        if (code == space)
            spacing += m_wordSpacing * m_scale / 100;
        run.PushMetrics(font->GetWidth(code) * m_size * m_scale / 100 / 1000, spacing);
    }
}

// Unless encoded is set, the caller's text is changed to the font's codes. Two glyphs of width 6
// with character spacing 1 give positions 6 and 13, widths 7 and 7, and the answer 13. Word
// spacing after a final space stays in the total.
double PDTextState::GlyphPositions(PDString& text, PDFontData* font, PDArr<double>& positions, PDArr<double>& widths,
                                   bool encoded) const {
    positions.SetCount(0);
    widths.SetCount(0);
    if (font == nullptr)
        return 0;
    if (!encoded)
        font->EncodeText(text);
    const int space = SpaceCode(font);
    const double tc = m_charSpacing * m_scale / 100;
    double x = 0;
    const int n = font->GetCharCount(text);
    for (int i = 0; i < n; ++i) {
        const int code = font->GetCharCode(text, i);
        const double w = font->GetWidth(code) * m_size * m_scale / 100 / 1000;
        double spacing = tc;
        if (code == space)
            spacing += m_wordSpacing * m_scale / 100;
        x += w;
        positions.Add(x);
        widths.Add(w + spacing);
        x += spacing;
    }
    return n > 0 ? x - tc : 0;
}
