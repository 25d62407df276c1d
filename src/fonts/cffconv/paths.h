// The path encoding shared by the charstring writers (the operator bytes are the same
// in Type 1 and Type 2): the shortest of the line, move and curve operators.
#pragma once

#include "fonts/cff/generator.h"
#include "fonts/cffconv/converters.h"

namespace CFF {

// The path operators shared by the Type 1 and Type 2 writers (same operator bytes).
template <class Writer> void PutLine(Writer& w, double dx, double dy, int both, int vertical, int horizontal) {
    if (dy != 0) {
        if (dx != 0) {
            w.PutValue(dx);
            w.PutValue(dy);
            w.PutOp(both);
        } else {
            w.PutValue(dy);
            w.PutOp(vertical);
        }
    } else {
        w.PutValue(dx);
        w.PutOp(horizontal);
    }
}

template <class Writer>
void PutCurve(Writer& w, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    if (dx1 == 0 && dy3 == 0) {
        for (double v : {dy1, dx2, dy2, dx3})
            w.PutValue(v);
        w.PutOp(30);
    } else if (dy1 == 0 && dx3 == 0) {
        for (double v : {dx1, dx2, dy2, dy3})
            w.PutValue(v);
        w.PutOp(31);
    } else {
        for (double v : {dx1, dy1, dx2, dy2, dx3, dy3})
            w.PutValue(v);
        w.PutOp(8);
    }
}

// Writes operands (reals and integers alike through PutReal) and operators; a refused
// operand throws the integer error that ends the glyph.
struct SWriter {
    CCharStringGenerator* g;
    void PutValue(double v) {
        g->PutReal(v);
        CheckGenerator(*g);
    }
    void PutOp(int b, int escape = -1) { g->PutOperator(b, escape); }
};

} // namespace CFF
