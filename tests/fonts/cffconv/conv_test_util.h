// Helpers of the conversion tests: charstrings written from a list of operands and
// operators, and a recorder of what the Type 2 interpreter reports.
#pragma once

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "fonts/cff/charstring.h"
#include "fonts/cff/generator.h"

namespace convtest {

using Bytes = std::vector<unsigned char>;

// An operand (number) or an operator ("op:N" or "op:12:N").
struct SToken {
    SToken(double v) : value(v) {}
    SToken(int v) : value(v) {}
    static SToken Op(int b, int escape = -1) {
        SToken t(0);
        t.op = b;
        t.escape = escape;
        return t;
    }
    double value;
    int op = -1, escape = -1;
};

inline Bytes Encode(const std::vector<SToken>& tokens, bool type2) {
    CFF::CData block;
    CFF::CCharStringGenerator g(&block, false, type2);
    for (const SToken& t : tokens) {
        if (t.op >= 0)
            g.PutOperator(t.op, t.escape);
        else
            g.PutReal(t.value);
    }
    g.Finish();
    return block.len ? Bytes(block.data, block.data + block.len) : Bytes();
}

inline Bytes ToBytes(const CFF::CData& d) {
    return d.len ? Bytes(d.data, d.data + d.len) : Bytes();
}

// The interpreter's report of one glyph as text: "w" width, "M x y", "L x y",
// "C x3 y3" (absolute end points), "H y dy", "V x dx", "E" endchar, "S" seac.
class CRecorder : public CFF::CType2Parser {
public:
    explicit CRecorder(CFF::CDictionary* font) : CType2Parser(font) {}
    std::string Run(int glyph) {
        text.clear();
        Parse(glyph);
        char w[64];
        std::snprintf(w, sizeof w, "w%g", width);
        return std::string(w) + text + (error != 0 ? " error" : "");
    }
    void Put(const char* f, double a, double b) {
        char line[96];
        std::snprintf(line, sizeof line, f, a, b);
        text += line;
    }
    void MoveTo(double dx, double dy) override { Put(" M%g,%g", x + dx, y + dy); }
    void LineTo(double dx, double dy) override { Put(" L%g,%g", x + dx, y + dy); }
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override {
        Put(" C%g,%g", x + dx1 + dx2 + dx3, y + dy1 + dy2 + dy3);
    }
    void HStem(double y0, double dy) override { Put(" H%g,%g", y0, dy); }
    void VStem(double x0, double dx) override { Put(" V%g,%g", x0, dx); }
    void EndChar() override { text += " E"; }
    void Seac(std::int32_t, std::int32_t, double, double, double) override { text += " S"; }
    std::string text;
};

inline SToken Op(int b, int escape = -1) {
    return SToken::Op(b, escape);
}

} // namespace convtest
