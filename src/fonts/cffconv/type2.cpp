// The Type 2 charstring converters: Type 2 to Type 1, Type 2 to flattened Type 2, and
// the replacement of accented characters.
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "fonts/cff/tables.h"
#include "fonts/cffconv/converters.h"
#include "fonts/cffconv/paths.h"

namespace CFF {

// Rewrites Type 2 glyphs through the callbacks of the CType2Parser interpreter, either as Type 1
// charstrings or as Type 2 again. Parse drives the glyph, and the callbacks write operands and
// operators to the generator that Convert holds open for that run. CType2SeacReplacer builds on
// the Type 2 writer and draws both components of an accented character into one charstring, with
// flags deciding which callbacks get through. A failed generator is turned into a thrown
// eBadOperand.
void CheckGenerator(const CCharStringGenerator& generator) {
    if (generator.IsFailed())
        throw static_cast<int>(eBadOperand);
}

namespace {

bool IsZero(double v) {
    return std::fabs(v) < 1e-7;
}

// The parser state that a nested run of a component glyph changes.
struct SGlyphState {
    explicit SGlyphState(const CType2Parser& p)
        : width(p.width), error(p.error), glyph(p.glyph), stems(p.stems), pathOpen(p.pathOpen), x(p.x), y(p.y),
          operators(p.operators), depth(p.depth), count(p.count) {}
    void Restore(CType2Parser& p) const {
        p.width = width;
        p.glyph = glyph;
        p.stems = stems;
        p.pathOpen = pathOpen;
        p.operators = operators;
        p.depth = depth;
        p.count = count;
        // An error raised inside the component is kept; the earlier value returns only when there
        // is none. x and y are saved as well, but the caller puts them back.
        if (p.error == 0)
            p.error = error;
    }
    double width;
    std::int32_t error, glyph, stems;
    bool pathOpen;
    double x, y;
    std::int32_t operators, depth, count;
};

} // namespace

// ---------------------------------------------------------------------------
// CType2ToType1Converter

CType2ToType1Converter::CType2ToType1Converter(CDictionary* font, PFB::CPFB* type1_)
    : CType2Parser(font), type1(type1_) {}

void CType2ToType1Converter::Put(double v) {
    SWriter{generator}.PutValue(v);
}

void CType2ToType1Converter::Op(int b, int escape) {
    generator->PutOperator(b, escape);
}

std::int32_t CType2ToType1Converter::Convert(int g, unsigned char*& data, std::int64_t& length) {
    // The old buffer is released first, so data must hold something BSE::Free accepts; it stays
    // null when the charstring comes out empty.
    BSE::Free(data);
    data = nullptr;
    length = 0;
    started = hinting = true;
    // The glyph's own advance goes into hsbw (the interpreter reports it only with
    // the first stack-clearing operator, after hsbw has to be written).
    CType2WidthParser widthParser(target);
    widthParser.ParseWidth(g);
    CData block;
    CCharStringGenerator gen(&block, false, false);
    generator = &gen;
    std::int32_t result = 0;
    try {
        // Type 1 expects hsbw as the first operator. The sidebearing is written as 0, so stems and
        // the first move keep their coordinates from the origin, and the advance is cut to a whole
        // number: 600.7 becomes 600.
        Put(0);
        Put(std::trunc(widthParser.width));
        Op(13);
        result = Parse(g);
    } catch (int e) {
        // What was written before the failure is still copied out below; the failure shows in the
        // error member.
        error = e;
        result = 0;
    }
    generator = nullptr;
    gen.Finish();
    length = static_cast<std::int64_t>(block.len);
    if (length > 0) {
        // The block ends with this frame, so the caller receives its own copy.
        data = static_cast<unsigned char*>(BSE::AllocateOrThrow(block.len));
        std::memcpy(data, block.data, block.len);
    }
    return result;
}

// The advance already went out in hsbw; writing it here would leave a stray operand in front of
// the next operator.
void CType2ToType1Converter::Width(double) {}

void CType2ToType1Converter::HStem(double y0, double dy) {
    Put(y0);
    Put(dy);
    Op(1);
}

void CType2ToType1Converter::VStem(double x0, double dx) {
    Put(x0);
    Put(dx);
    Op(3);
}

void CType2ToType1Converter::LineTo(double dx, double dy) {
    SWriter w{generator};
    PutLine(w, dx, dy, 5, 7, 6);
}

void CType2ToType1Converter::MoveTo(double dx, double dy) {
    SWriter w{generator};
    PutLine(w, dx, dy, 21, 4, 22);
}

void CType2ToType1Converter::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    SWriter w{generator};
    PutCurve(w, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType2ToType1Converter::ClosePath() {
    // Type 1 wants an explicit closepath, which Type 2 does without.
    Op(9);
}

void CType2ToType1Converter::EndChar() {
    Op(14);
}

void CType2ToType1Converter::Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) {
    // The Type 1 operator takes asb as an operand of its own, so there are five, where the Type 2
    // form has four.
    for (double v : {asb, adx, ady, static_cast<double>(bchar), static_cast<double>(achar)})
        Put(v);
    Op(12, 6);
}

void CType2ToType1Converter::Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                                  double dx4, double dy4, double dx5, double dy5, double dx6, double dy6,
                                  double) {
    // Type 1 expresses flex as seven rmoveto steps: subroutine 1 starts it, 2 records each point,
    // and 0 ends it with the depth and the absolute end point. Subrs 0 to 2 of the font must
    // therefore hold the standard flex routines. The depth passed in is not used; 50 is written.
    const double sx = dx1 + dx2 + dx3 + dx4 + dx5 + dx6;
    const double sy = dy1 + dy2 + dy3 + dy4 + dy5 + dy6;
    Put(1);
    Op(10);
    // The first step goes to a reference point, here half-way to the end, and the second returns
    // from it to the first control point. With sx 100 and dx1 10 the steps are 50 and -40, which
    // add up to 10 again.
    const double points[7][2] = {{sx / 2, sy / 2}, {dx1 - sx / 2, dy1 - sy / 2}, {dx2, dy2}, {dx3, dy3},
                                 {dx4, dy4},       {dx5, dy5},                   {dx6, dy6}};
    for (const auto& p : points) {
        Put(p[0]);
        Put(p[1]);
        Op(21);
        Put(2);
        Op(10);
    }
    Put(50);
    Put(x + sx);
    Put(y + sy);
    Put(0);
    Op(10);
}

// ---------------------------------------------------------------------------
// CType2ToType2Converter

CType2ToType2Converter::CType2ToType2Converter(CDictionary* font, CData* output_)
    : CType2Parser(font), output(output_) {}

void CType2ToType2Converter::Put(double v) {
    SWriter{generator}.PutValue(v);
}

void CType2ToType2Converter::Op(int b, int escape) {
    generator->PutOperator(b, escape);
}

std::int32_t CType2ToType2Converter::Convert(int g) {
    // An open generator means a nested run: CType2SeacReplacer::Seac converts the components this
    // way, so their operators land in the charstring already being written.
    if (generator != nullptr)
        return Parse(g);
    CCharStringGenerator gen(output, false, true);
    generator = &gen;
    const std::int32_t result = Parse(g);
    generator = nullptr;
    gen.Finish();
    return result;
}

void CType2ToType2Converter::Width(double w) {
    Put(w);
}

void CType2ToType2Converter::HStem(double y0, double dy) {
    Put(y0);
    Put(dy);
    Op(1);
}

void CType2ToType2Converter::VStem(double x0, double dx) {
    Put(x0);
    Put(dx);
    Op(3);
}

void CType2ToType2Converter::LineTo(double dx, double dy) {
    SWriter w{generator};
    PutLine(w, dx, dy, 5, 7, 6);
}

void CType2ToType2Converter::MoveTo(double dx, double dy) {
    SWriter w{generator};
    PutLine(w, dx, dy, 21, 4, 22);
}

void CType2ToType2Converter::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    SWriter w{generator};
    PutCurve(w, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType2ToType2Converter::EndChar() {
    Op(14);
}

void CType2ToType2Converter::Seac(std::int32_t bchar, std::int32_t achar, double, double adx, double ady) {
    for (double v : {adx, ady, static_cast<double>(bchar), static_cast<double>(achar)})
        Put(v);
    Op(14);
}

void CType2ToType2Converter::Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                                  double dx4, double dy4, double dx5, double dy5, double dx6, double dy6,
                                  double fd) {
    // hflex and hflex1 have no depth operand and imply 50, so any other depth needs the full flex.
    const bool depth50 = std::fabs(fd - 50) < 1e-7;
    // hflex fits when the ends and the joining point are flat and the curve returns to its
    // starting height; seven operands are enough. It is tested first because such a curve would
    // pass the hflex1 test as well.
    if (depth50 && IsZero(dy1) && IsZero(dy3) && IsZero(dy4) && IsZero(dy2 + dy5) && IsZero(dy6)) {
        for (double v : {dx1, dx2, dy2, dx3, dx4, dx5, dx6})
            Put(v);
        Op(12, 34);
    } else if (depth50 && IsZero(dy3) && IsZero(dy4) && IsZero(dy1 + dy2 + dy5 + dy6)) {
        // hflex1 leaves out dy6, which follows from the return to the starting height: dy1 5, dy2
        // 20 and dy5 -20 imply dy6 -5. Nine operands replace thirteen.
        for (double v : {dx1, dy1, dx2, dy2, dx3, dx4, dx5, dy5, dx6})
            Put(v);
        Op(12, 36);
    } else {
        for (double v : {dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4, dx5, dy5, dx6, dy6, fd})
            Put(v);
        Op(12, 35);
    }
}

// ---------------------------------------------------------------------------
// CType2SeacReplacer

CType2SeacReplacer::CType2SeacReplacer(CDictionary* font, CData* output_) : CType2ToType2Converter(font, output_) {}

int CType2SeacReplacer::StandardGlyph(std::int32_t code) {
    if (code < 0 || code > 255)
        return 0;
    const std::uint16_t sid = kStandardEncoding[code];
    if (sid == 0)
        return 0;
    // The table from SID to glyph is built on first use and then kept, so the charset must not
    // change while this converter is in use. A SID the font lacks stays at glyph 0.
    if (glyphOfSID.empty()) {
        glyphOfSID.assign(65536, 0);
        // Runs from the last glyph down so that the lowest wins when a SID occurs twice: if glyphs
        // 5 and 90 share one, 90 is stored first and then overwritten by 5.
        for (std::size_t g = target->charset.size(); g-- > 0;)
            glyphOfSID[target->charset[g]] = static_cast<int>(g);
    }
    return glyphOfSID[sid];
}

std::int32_t CType2SeacReplacer::Convert(int g) {
    // Reset for an outer glyph only: Seac runs the components through the base class's Convert,
    // which leaves these flags alone.
    replaced = inSeac = inBase = pending = false;
    return CType2ToType2Converter::Convert(g);
}

void CType2SeacReplacer::Width(double w) {
    // The width belongs to the composite; one from a component would end up as a stray operand in
    // the middle of the charstring.
    if (!inSeac)
        CType2ToType2Converter::Width(w);
}

void CType2SeacReplacer::HStem(double y0, double dy) {
    // The accent's stems are dropped: they would follow path operators, where Type 2 allows no
    // stem hints, and they would not be shifted by adx and ady.
    if (!inSeac || inBase)
        CType2ToType2Converter::HStem(y0, dy);
}

void CType2SeacReplacer::VStem(double x0, double dx) {
    if (!inSeac || inBase)
        CType2ToType2Converter::VStem(x0, dx);
}

void CType2SeacReplacer::FlushMove() {
    // Needed when the accent starts drawing without a move of its own; the shift then goes out as
    // a separate move.
    if (pending) {
        pending = false;
        CType2ToType2Converter::MoveTo(pendingX, pendingY);
    }
}

void CType2SeacReplacer::MoveTo(double dx, double dy) {
    // If the base ended at (300, 0) and adx, ady are 120, 200, the pending move is (-180, 200). An
    // accent that begins with a move of (50, 10) then gives a single move of (-130, 210) to (170,
    // 210), its own start shifted by adx and ady.
    if (pending) {
        pending = false;
        dx += pendingX;
        dy += pendingY;
    }
    CType2ToType2Converter::MoveTo(dx, dy);
}

void CType2SeacReplacer::LineTo(double dx, double dy) {
    FlushMove();
    CType2ToType2Converter::LineTo(dx, dy);
}

void CType2SeacReplacer::CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    FlushMove();
    CType2ToType2Converter::CurveTo(dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType2SeacReplacer::Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4,
                              double dy4, double dx5, double dy5, double dx6, double dy6, double fd) {
    FlushMove();
    CType2ToType2Converter::Flex(dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4, dx5, dy5, dx6, dy6, fd);
}

void CType2SeacReplacer::EndChar() {
    // An endchar from the base would end the glyph before the accent; Seac writes a single one
    // after both.
    if (!inSeac)
        CType2ToType2Converter::EndChar();
}

void CType2SeacReplacer::Seac(std::int32_t bchar, std::int32_t achar, double, double adx, double ady) {
    // A component that is itself an accented character would recurse: it draws nothing.
    if (inSeac || generator == nullptr)
        return;
    const int base = StandardGlyph(bchar);
    const int accent = StandardGlyph(achar);
    // Taken before the first nested run, which changes these parser fields.
    const SGlyphState state(*this);
    // A refused operand in a component ends the whole glyph there.
    const auto finish = [&](bool refused) {
        // Clearing pending also drops a move that an accent without any outline never used.
        inSeac = inBase = pending = false;
        state.Restore(*this);
        x = state.x;
        y = state.y;
        if (refused)
            throw static_cast<int>(eBadOperand);
    };
    inSeac = inBase = true;
    // The qualified call matters: the override would clear inSeac and inBase, and the component
    // would be written as a glyph of its own, with width and endchar.
    CType2ToType2Converter::Convert(base);
    if (error == eBadOperand)
        finish(true);
    // The move to (adx, ady) is joined with the accent's first move, so that no empty
    // subpath is left between the two outlines.
    pendingX = adx - x;
    pendingY = ady - y;
    pending = true;
    inBase = false;
    CType2ToType2Converter::Convert(accent);
    if (error == eBadOperand)
        finish(true);
    Op(14);
    replaced = true;
    finish(false);
}

} // namespace CFF
