// The operand scanner shared by DICT data and Type 2 charstrings, the DICT parser,
// and the Type 2 charstring interpreter with its width parser.
//
// Scanning errors are thrown as plain integers (EScanError in base/limits.h) and caught
// by the public operations (CType2Parser::Parse, CCFF::Read), which turn them into
// results. The interpreter classes have no virtual destructor: they are used as
// local objects. CType2Parser's virtual slots are an interface that converters,
// checkers and dumpers derive from; keep their order.
#pragma once

#include <cstdint>

#include "fonts/cff/cff.h"

namespace CFF {

struct SOperand {
    std::int32_t ival;
    double value;
};

class CCharStringParser : public CTypes {
public:
    explicit CCharStringParser(CDictionary* target);

    // Scans the block in place (DICT or charstring dialect) and answers the operand
    // count left at its end. The scanner's data, len and pos are saved and restored,
    // so scans nest.
    std::int32_t Parse(CData* block, bool dictMode);
    // The next byte of the block; at its end traces "Parser error" and throws 1.
    int NextByte();

    // Runs one operator (b, escape byte or 0) on the n operands s[0..n-1] and answers
    // how many it consumed.
    virtual int DoOperator(int b, int escape, int n, SOperand* s) = 0;

    CDictionary* target;
    unsigned char* data = nullptr;
    std::uint64_t len = 0;
    std::uint64_t pos = 0;
    SOperand stack[kMaxOperands];
    std::int32_t count = 0;
    // Set by a callback: the scan (and every scan it is nested in) ends after the current
    // operator, without an error.
    bool halt = false;

protected:
    ~CCharStringParser() = default;

    // Throws eStackUnderflow (traced "Stack underflow") unless n >= needed.
    static void Need(int n, int needed);

private:
    void Push(std::int32_t ival, double value);
    void ReadReal();
};

// Applies the DICT operators to the target dictionary.
class CDictParser : public CCharStringParser {
public:
    explicit CDictParser(CDictionary* target) : CCharStringParser(target) {}
    int DoOperator(int b, int escape, int n, SOperand* s) override;

    // A delta-encoded (or, for XUID, plain) array of at most bound values; the count
    // is stored in *pCount.
    void ReadDeltaArray(const char* name, int bound, int n, const SOperand* s, double* values,
                        std::int32_t* pCount);

    bool repaired = false;

private:
    void ReadBlueArray(const char* name, int bound, int n, const SOperand* s, double* values,
                       std::int32_t* pCount);
    void ReadIntArray(const char* name, int bound, int n, const SOperand* s, std::int32_t* values,
                      std::int32_t* pCount, bool delta);
};

// The Type 2 charstring interpreter. Path callbacks get deltas relative to the
// current point (x, y), which moves only after the callback returns; stem callbacks
// get absolute edges.
class CType2Parser : public CCharStringParser {
public:
    explicit CType2Parser(CDictionary* font);

    // Runs CharStrings entry glyph (glyph < the CharStrings count) from a clean glyph
    // state. An integer error ends the run: it is kept in error and the answer is 0;
    // otherwise the answer is the operand count left.
    std::int32_t Parse(int glyph);
    // Runs Global Subr i the same way, without the width rule's default.
    std::int32_t ParseGlobalSubr(int i);

    // The virtual slots, in their fixed order.
    int DoOperator(int b, int escape, int n, SOperand* s) override;
    virtual void Width(double w);
    virtual void VStem(double x, double dx);
    virtual void HStem(double y, double dy);
    virtual void HintMask(const unsigned char* mask, int bytes);
    virtual void CntrMask(const unsigned char* mask, int bytes);
    virtual void LineTo(double dx, double dy);
    virtual void MoveTo(double dx, double dy);
    virtual void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    virtual void ClosePath();
    virtual void CallGSubr(int number);
    virtual void CallSubr(int number);
    virtual void Reserved();
    virtual void EndChar();
    virtual void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady);
    virtual void Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4,
                      double dy4, double dx5, double dy5, double dx6, double dy6, double fd);

    // The font dictionary of the current glyph (defaultWidthX, nominalWidthX, Subrs).
    const CDictionary& GlyphFont() const;
    // The subroutine bias for an INDEX of count entries.
    static int Bias(int count);

    double width = 0;
    std::int32_t error = 0;
    std::int32_t glyph = 0;
    unsigned char hintMask[32] = {};
    unsigned char cntrMask[32] = {};
    std::int32_t stems = 0;
    bool pathOpen = false;
    double x = 0, y = 0;

    // Operators run in the current glyph and the current subroutine depth.
    std::int32_t operators = 0;
    std::int32_t depth = 0;

private:
    void StartGlyph(int g);
    std::int32_t Run(CData* block);
    // Refuses a stem beyond kMaxStems (error eTooManyStems).
    void AddStem();
    int Stems(int n, SOperand* s, bool vertical);
    int Mask(int n, SOperand* s, bool counter);
    void Move(double dx, double dy);
    void Line(double dx, double dy);
    void Curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    int CallSubroutine(int n, SOperand* s, bool global);
    int FlexOperator(int escape, int n, SOperand* s);
};

// A glyph's interpreter that stops at the first operator that may carry the width.
class CType2WidthParser : public CType2Parser {
public:
    explicit CType2WidthParser(CDictionary* font) : CType2Parser(font) {}
    // Runs the glyph up to its width; width holds the advance afterwards.
    void ParseWidth(int glyph);

    void Width(double w) override;
    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void HintMask(const unsigned char* mask, int bytes) override;
    void CntrMask(const unsigned char* mask, int bytes) override;
    void MoveTo(double dx, double dy) override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;
};

// Gives the glyph's charstring the advance width w (glyph units): the width operand of its first
// stack-clearing operator is replaced, or put first where the charstring has none. False,
// nothing changed, for a glyph outside the font, a charstring of another type or one that does
// not run to such an operator, and one whose width a subroutine gives.
bool SetCharStringWidth(CDictionary& font, int glyph, double w);

} // namespace CFF
