// The default-appearance parser: a DA string run through the content parser, giving a
// standard font, a font size and the fill colour.
#pragma once

#include "pdf/content/contentparser.h"

#include <string>

namespace PDF {

struct SStandardFontMetrics;

class CDAParser : public CContentParser {
public:
    // pDocument may be null; the string need not be terminated.
    CDAParser(CDocument* pDocument, const char* pData, int nLength);
    ~CDAParser() override;

    // Parses and resolves the font; the font is Helvetica when nothing better is found. False
    // when the content parser failed (the font is then Helvetica).
    using CContentParser::Parse;
    bool Parse();

    // Records the last font operator only.
    void SetFont(const char* szName, double dSize) override;

    const std::string& GetFontResourceName() const { return m_fontName; }
    double GetFontSize() const { return m_dFontSize; }
    // Index 0 to 13 into the standard-font table.
    int GetStandardFontIndex() const { return m_nStandardFont; }
    const SStandardFontMetrics* GetStandardFont() const;
    const DOC::CColorValue& GetFillColor() { return GetGraphicsState().m_fillColor; }

private:
    std::string m_fontName;
    double m_dFontSize = 0;
    int m_nStandardFont = -1;
};

} // namespace PDF
