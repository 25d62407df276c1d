// The Type 1 charstring interpreter and the width parser.
//
// CType1CharStringParser decodes the numbers of a decrypted charstring onto an operand
// stack, executes its operators, calls the font's Subrs, runs the othersubr protocol
// (flex, hint replacement, the multiple-master blends 14 to 18) with a small PostScript
// stack of its own, composes seac characters from the font's CharStrings and keeps the
// current point. Every drawing and hint operator goes to a virtual callback; the
// defaults do nothing. Coordinates of the callbacks are relative to the current point
// unless stated.
//
// Results: Parse answers the depth of the operand stack (0 or more), -2 for an error of
// the charstring (unknown operator, stack overflow or underflow, subroutines nested
// deeper than 10, a seac inside a seac component, seac codes outside 0 to 255, a blend
// othersubr whose argument count is not values × masters) and -3 for a call of a
// subroutine that does not exist. An error inside a subroutine or a seac component
// ends the whole interpretation with that result.
//
// A glyph is interpreted without allocation: the stacks and flex points are fixed
// arrays (the seac name index is built once per parser, on first use).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "base/memory.h"

namespace PFB {

class CPFB;

class CType1CharStringParser : public BSE::CThrowingNew {
public:
    static constexpr int kStackSize = 120;
    static constexpr int kPSStackSize = 48;
    static constexpr int kMaxSubrNesting = 10;

    struct SEntry {
        std::int32_t m_iValue;
        double m_dValue;
    };

    explicit CType1CharStringParser(const CPFB* font);
    virtual ~CType1CharStringParser();
    CType1CharStringParser(const CType1CharStringParser&) = delete;
    CType1CharStringParser& operator=(const CType1CharStringParser&) = delete;

    // Executes one operator (second byte 0 unless the operator is 12): the number of
    // operands consumed, -1 for return, or a negative error code.
    virtual int DoOperator(int op, int op2);
    virtual void OnSbw(double sbx, double sby, double wx, double wy);
    virtual void OnSetCurrentPoint(double x, double y);
    virtual void OnHStem(double y, double dy);
    virtual void OnVStem(double x, double dx);
    virtual void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2);
    virtual void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2);
    virtual void OnLineTo(double dx, double dy);
    virtual void OnMoveTo(double dx, double dy);
    virtual void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    virtual void OnClosePath();
    virtual void OnDotSection();
    // The othersubr number and its argument count; the arguments are on the PostScript
    // stack, the first at the bottom.
    virtual void OnOtherSubr(int number, int count);
    virtual void OnPop();
    virtual void OnEndChar();
    // Composes base and accent; answers 0 or a negative error code.
    virtual int OnSeac(double asb, double adx, double ady, int bchar, int achar);
    // Seven relative points (dx, dy pairs) of a flex.
    virtual void OnFlex(const double d[14]);

    int Parse(const unsigned char* data, std::int64_t length);
    // The next byte of the current charstring; 0 (with a trace) past its end.
    int ReadByte();
    // Sets the current point and the depth to 0, runs Parse and stops where a width
    // parser's OnSbw asks to stop; answers 0 then (or Parse's error).
    int ParseWidth(const unsigned char* data, std::int64_t length);
    // A new interpretation: current point, operand and PostScript stacks, flex state.
    void ResetState();

    double m_dSbx = 0, m_dSby = 0, m_dWx = 0, m_dWy = 0;
    const CPFB* m_pFont;
    const unsigned char* m_pData = nullptr;
    std::int64_t m_nLength = 0;
    std::int64_t m_nPos = 0;
    SEntry m_aStack[kStackSize] = {};
    int m_nDepth = 0;
    SEntry m_aPSStack[kPSStackSize] = {};
    int m_nPSCount = 0;
    double m_dX = 0, m_dY = 0;
    double m_adFlexX[8] = {}, m_adFlexY[8] = {};
    int m_nFlex = 0;
    bool m_bInFlex = false;
    // Set by a handler to end the interpretation: every Parse level returns at once.
    bool m_bStopped = false;

protected:
    // Pushes a number; false (stack overflow) when the stack is full.
    bool Push(std::int32_t value, double real);
    int Underflow();

private:
    int CallOtherSubr();
    int FindGlyph(const char* name);

    int m_nSubrNesting = 0;
    int m_nSeacNesting = 0;
    std::unordered_map<std::string_view, int> m_glyphIndex;
    int m_nIndexedGlyphs = -1;
};

// Stops at the first hsbw or sbw: after ParseWidth, m_dWx (and m_dSbx) hold the width.
class CType1CharWidthParser : public CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    void OnSbw(double sbx, double sby, double wx, double wy) override;
};

// A double as a 32-bit integer, truncated and clamped (NaN gives 0).
std::int32_t ClampToInt32(double value);

} // namespace PFB
