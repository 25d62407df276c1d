// A measured text run of the PD layer: its bytes (single bytes, or UTF-16BE units when two-byte)
// with the advance of each character and the spacing added after it.
#pragma once

#include <cstdint>
#include <string>

#include "linearizer/pdstring.h"

class PDFontData;

class PDText : public PDString {
public:
    static constexpr int kGrowthStep = 60;

    PDText() = default;
    // The run converted with ToWinAnsi.
    explicit PDText(const PDText& other);
    PDText& operator=(const PDText&) = delete;

    // A copy of the other run (text, advances, spacings, two-byte flag).
    void Assign(const PDText& other);
    void ClearRun();
    void ClearMetrics();
    void Append(const PDText& run);
    void AppendSlice(const PDText& run, int first, int count);
    // FE FF at the start makes two-byte text of the rest; else single bytes.
    void SetFromString(const PDString& bytes);
    void AppendUnit(int unit);
    void PushMetrics(double advance, double spacing) {
        m_advances.Add(advance);
        m_spacings.Add(spacing);
    }

    int GetCharCount() const { return m_twoByte ? Length() / 2 : Length(); }
    int GetCharAt(int i) const;
    double GetAdvance(int i) const;
    // A negative index means the last character.
    double GetSpacing(int i) const;
    void SetSpacing(int i, double v);
    int MetricCount() const { return m_advances.Count(); }
    double GetTotalWidth() const { return GetWidthUpTo(m_advances.Count()); }
    double GetWidthUpTo(int n) const;
    const char* GetGlyphNameAt(int i) const;
    // Characters below 256 as bytes, others as 1, 2, ...; true when all fitted.
    bool ToSingleBytes(PDString& out) const;
    // The run in WinAnsiEncoding; true when every character could be converted.
    bool ToWinAnsi(PDText& out) const;
    // The text as UTF-8 (single bytes taken as Latin-1; a lone surrogate becomes U+FFFD).
    std::string ToUtf8() const;
    // Multiplies every advance and spacing.
    void Scale(double factor);

    bool m_twoByte = false;

private:
    PDArr<double> m_advances{kGrowthStep};
    PDArr<double> m_spacings{kGrowthStep};
};

// What measuring reads of the text state.
struct PDTextState {
    double m_size = 1;
    double m_charSpacing = 0;
    double m_wordSpacing = 0;
    double m_scale = 100; // horizontal scaling in percent

    // Fills the run's advances and spacings from the font's widths.
    void MeasureRun(PDText& run, PDFontData* font) const;
    // For each character of text (encoded first unless encoded is set) the x position of its
    // end and its width plus the spacing after it; answers the total width without the
    // character spacing after the last character.
    double GlyphPositions(PDString& text, PDFontData* font, PDArr<double>& positions, PDArr<double>& widths,
                          bool encoded) const;
};
