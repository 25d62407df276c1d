// The charstring interpreters of the font programs: the Type 1 and Type 2 outline
// converters and the Type 1 box converter (outlines.cpp), and the checkers that learn
// which glyphs a seac uses and whether a Type 2 glyph draws (checkers.cpp).
//
// All of them are stack objects made for one run over the format's charstring
// parser; the parsers bound the work (subroutine depth, operator counts, a seac
// inside a seac) and end a hostile charstring with their errors.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fonts/cff/charstring.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/type1/charstring.h"

namespace PDF {

// The glyphs of a Type 1 font by name, all occurrences in glyph order. Built once per
// font state, so that seac lookups and merges stay linear in the glyph count; it keeps
// one glyph number per named glyph, sorted by name, and reads the names from the font
// (which outlives it and keeps its names while it is used).
class CGlyphNameIndex {
public:
    explicit CGlyphNameIndex(const PFB::CPFB& font);
    // The first glyph of the name, or -1.
    int Find(const char* name) const;
    // Every glyph of the name in glyph order; empty for none.
    std::span<const int> FindAll(const char* name) const;

private:
    const char* Name(int glyph) const;

    const PFB::CPFB& m_font;
    std::vector<int> m_aGlyphs;
};

// The first glyph of every SID (-1 for none) of a CFF font's charset.
std::vector<int> BuildSIDIndex(const CFF::CDictionary& font);

// Type 1 charstring to outline; seac becomes a compound of the base and accent glyphs.
class CType1CharstringToOutlineConverter : public PFB::CType1CharStringParser {
public:
    CType1CharstringToOutlineConverter(const PFB::CPFB* font, bool hints, const CGlyphNameIndex* names = nullptr)
        : CType1CharStringParser(font), m_bHints(hints), m_pNames(names) {}
    ~CType1CharstringToOutlineConverter() override = default;

    // The outline (owned by the caller), or null when the charstring draws nothing.
    CFontProgram::COutline* Convert(const unsigned char* data, std::int64_t length);

    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    // The last parser result of Convert.
    int m_iResult = 0;

private:
    void Point(unsigned char flag, double x, double y);
    void Stem(double position, double width, unsigned char flags);

    std::unique_ptr<CFontProgram::CPath> m_pPath;
    std::unique_ptr<CFontProgram::CCompound> m_pCompound;
    int m_nPointCount = 0, m_nHintCount = 0;
    bool m_bCounting = false;
    bool m_bHints;
    const CGlyphNameIndex* m_pNames;
};

// Grows a box over the points and control points of Type 1 charstrings.
class CType1CharstringToBBoxConverter : public PFB::CType1CharStringParser {
public:
    explicit CType1CharstringToBBoxConverter(const PFB::CPFB* font) : CType1CharStringParser(font) {}
    ~CType1CharstringToBBoxConverter() override = default;

    // box = {x minimum, x maximum, y minimum, y maximum}; false for a missing charstring.
    bool AddCharstring(const unsigned char* data, std::int64_t length, double box[4]);

    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    int m_iResult = 0;

private:
    void Add(double x, double y);
    double* m_pBox = nullptr;
};

// Type 2 charstring to outline; the endchar form of seac becomes a compound.
class CType2CharstringToOutlineConverter : public CFF::CType2Parser {
public:
    CType2CharstringToOutlineConverter(CFF::CDictionary* font, bool hints,
                                       const std::vector<int>* sids = nullptr)
        : CType2Parser(font), m_bHints(hints), m_pSIDs(sids) {}

    CFontProgram::COutline* Convert(int glyph);

    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void HintMask(const unsigned char* mask, int bytes) override;
    void LineTo(double dx, double dy) override;
    void MoveTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void ClosePath() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;

private:
    void Point(unsigned char flag, double px, double py);
    void Stem(double position, double width, unsigned char flags);

    std::unique_ptr<CFontProgram::CPath> m_pPath;
    std::unique_ptr<CFontProgram::CCompound> m_pCompound;
    int m_nPointCount = 0, m_nHintCount = 0;
    bool m_bCounting = false;
    bool m_bHints;
    const std::vector<int>* m_pSIDs;
};

// The glyph of a CFF charset SID (first match), or 0; through the index when given.
int FindGlyphBySID(const CFF::CDictionary& font, int sid, const std::vector<int>* index = nullptr);

// Marks the base and accent glyphs of a Type 1 seac in the usage buffer.
class CType1SeacChecker : public PFB::CType1CharStringParser {
public:
    CType1SeacChecker(const PFB::CPFB* font, unsigned char* usage, const CGlyphNameIndex* names = nullptr)
        : CType1CharStringParser(font), m_pUsage(usage), m_pNames(names) {}
    ~CType1SeacChecker() override = default;
    int Check(const unsigned char* data, std::int64_t length);
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

private:
    void Mark(const char* name);
    unsigned char* m_pUsage;
    const CGlyphNameIndex* m_pNames;
};

// Marks the base and accent glyphs of a Type 2 seac.
class CType2SeacChecker : public CFF::CType2Parser {
public:
    CType2SeacChecker(CFF::CDictionary* font, unsigned char* usage, const std::vector<int>* sids = nullptr)
        : CType2Parser(font), m_pUsage(usage), m_pSIDs(sids) {}
    void Check(int glyph) { Parse(glyph); }
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;

private:
    unsigned char* m_pUsage;
    const std::vector<int>* m_pSIDs;
};

// Whether a Type 2 glyph draws anything.
class CType2CharstringChecker : public CFF::CType2Parser {
public:
    explicit CType2CharstringChecker(CFF::CDictionary* font) : CType2Parser(font) {}
    bool IsEmpty(int glyph);
    void MoveTo(double dx, double dy) override;
    void LineTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;

private:
    double m_dX = 0, m_dY = 0;
    bool m_bResult = true;
};

// Marks the global subroutines a glyph calls.
class CType2GSubrChecker : public CFF::CType2Parser {
public:
    CType2GSubrChecker(CFF::CDictionary* font, unsigned char* used, int count)
        : CType2Parser(font), m_pUsed(used), m_nCount(count) {}
    void Check(int glyph) { Parse(glyph); }
    void CallGSubr(int number) override;

private:
    unsigned char* m_pUsed;
    int m_nCount;
};

} // namespace PDF
