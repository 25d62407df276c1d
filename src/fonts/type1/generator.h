// The Type 1 charstring generator and the charstring copier.
//
// CType1CharStringGenerator writes plain (unencrypted) charstrings: numbers in the
// Type 1 number encoding, the shortest operator for each path segment, and a current
// point so that callers give absolute coordinates. Its buffer comes from the C
// allocator; Detach hands it over (free it with free).
//
// CType1CharStringCopier is an interpreter whose callbacks write every reported operator
// again through a generator: the result is an equivalent charstring with every
// subroutine inlined; a flex is copied as its othersubr calls. The setcurrentpoint after a
// flex end is written without its numbers: the pops after the flex end leave them on the
// stack (writing them again would leave two numbers over, which fontTools refuses).
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "fonts/type1/charstring.h"

namespace PFB {

class CType1CharStringGenerator : public BSE::CThrowingNew {
public:
    CType1CharStringGenerator() = default;
    virtual ~CType1CharStringGenerator();
    CType1CharStringGenerator(const CType1CharStringGenerator&) = delete;
    CType1CharStringGenerator& operator=(const CType1CharStringGenerator&) = delete;

    void AddByte(unsigned char b);
    void Reserve(std::int32_t size);
    unsigned char* Detach();
    std::int32_t GetLength() const { return m_nLength; }
    const unsigned char* GetData() const { return m_pBuffer; }

    void AddInteger(std::int32_t value);
    void AddNumber(double value);
    void SetWidth(double sbx, double sby, double wx, double wy);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void ClosePath() { AddByte(9); }
    void EndChar() { AddByte(14); }
    void Seac(int bchar, int achar, double asb, double adx, double ady);

    double m_dX = 0, m_dY = 0;

private:
    unsigned char* m_pBuffer = nullptr;
    std::int32_t m_nLength = 0;
    std::int32_t m_nCapacity = 0;
};

class CType1CharStringCopier : public CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;

    void OnSbw(double sbx, double sby, double wx, double wy) override;
    void OnSetCurrentPoint(double x, double y) override;
    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override;
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnDotSection() override;
    void OnOtherSubr(int number, int count) override;
    void OnPop() override;
    void OnEndChar() override;
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    // The generator written to (not owned); set before interpreting.
    CType1CharStringGenerator* m_pGenerator = nullptr;
    // An othersubr 0 was written and no setcurrentpoint since.
    bool m_bFlexEnded = false;

protected:
    // A relative segment with the shortest operator (the generator's choice).
    void WriteLine(double dx, double dy, int vertical, int both, int horizontal);
};

// Gives glyph i of the font the advance width wx (glyph units, rounded to an integer) in the
// hsbw or sbw its charstring starts with. False, nothing changed, for a glyph outside the font,
// a multiple-master font, or a charstring that does not start with one of them taking its
// numbers as they stand (a width computed by div, say).
bool SetCharStringWidth(CPFB& font, int i, double wx);

} // namespace PFB
