// The text dump of a CFF font: dictionary values, charset, encoding and every glyph
// as drawing operators with absolute coordinates.
#pragma once

#include <cstdio>
#include <string>

#include "fonts/cff/charstring.h"

namespace CFF {

class CType2Dumper : public CType2Parser {
public:
    CType2Dumper(CDictionary* font, std::FILE* file) : CType2Parser(font), m_pFile(file) {}

    void Width(double w) override;
    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void HintMask(const unsigned char* mask, int bytes) override;
    void CntrMask(const unsigned char* mask, int bytes) override;
    void LineTo(double dx, double dy) override;
    void MoveTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void ClosePath() override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;

    std::FILE* m_pFile; // not owned
};

// The file name a dump without a path gets: the font name with every control
// character, '"', '#', '\'', '(', ')', '*', ',', '/', ':', ';', '\\' and '^' and a
// leading '.' replaced by a space, then ".txt".
std::string DumpFileName(const char* fontName, std::size_t length);

} // namespace CFF
