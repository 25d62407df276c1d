// The font-program interface: one abstract class through which the PDF layers read a
// font program's metrics and glyphs, subset it, merge two copies of it, rename it with
// a subset tag and write it back. The Type 1 and CFF classes are type1program.h and
// cffprogram.h.
//
// The virtual operations keep a fixed slot order (destructor first, GetLength1 last);
// keep it when adding a class. Arrays handed out by the getters stay owned by the
// program and are valid until the next operation that drops them (Read, Subset,
// Merge, SetGlyphNames, ReplaceEncoding, DuplicateGlyph).
//
// Texts of the interface in UTF-16 are zero-terminated arrays of unsigned short.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/memory.h"
#include "text/cmaps/tounicode.h"

namespace BSE {
template <class T> class IBasicStream;
class CBufferedInputStream;
class CBufferedOutputStream;
class CHashFunction;
} // namespace BSE

namespace TTF {
class CTTF;
} // namespace TTF
namespace OTF {
class COTF;
} // namespace OTF
namespace CFF {
class CCFF;
} // namespace CFF
namespace PFB {
class CPFB;
} // namespace PFB

namespace PDF {

class IFontView;

// The trace component of the font programs.
inline constexpr const char* kFontProgramComponent = "PDF Font Program";

// The subset tags given out in one output file: a tag once given to a subset (font
// name and glyph-usage bytes) is not given to a different one.
class CSubsetTagSet {
public:
    // True when the tag is free, or already belongs to exactly this subset (then it
    // is taken for it when free).
    bool Claim(const std::u16string& tag, const std::string& subset);
    int GetCount() const { return static_cast<int>(m_tags.size()); }

private:
    std::map<std::u16string, std::string> m_tags;
};

// A group of Unicode code points above the basic plane in a program's character map: the
// first maps to m_nGlyph, each next one to the next glyph (with m_bOneGlyph to the same).
struct SCodePointGroup {
    std::uint32_t m_nFirst = 0, m_nLast = 0, m_nGlyph = 0;
    bool m_bOneGlyph = false;
};

// The glyph of a code point in groups sorted and apart; 0xFFFFFFFF when no group holds it.
std::uint32_t FindCodePointGlyph(const std::vector<SCodePointGroup>& groups, std::uint32_t nCodePoint);

// What a program's Unicode map covers: its ranges of the basic plane (sorted by first value)
// and its groups above it.
struct SUnicodeCoverage {
    std::vector<SCodeRange> m_basic;
    std::vector<SCodePointGroup> m_supplementary;
    bool IsEmpty() const { return m_basic.empty() && m_supplementary.empty(); }
};

class CFontProgram {
    // The OpenType program lends its usage buffer to its parts and takes over their
    // code-to-glyph arrays.
    friend class CFontProgramOpenType;

public:
    // A glyph outline: a path (kind 0) or a compound of other glyphs (kind 1).
    class COutline {
    public:
        explicit COutline(unsigned int kind) : m_nKind(kind) {}
        virtual ~COutline() = default;
        unsigned int m_nKind;
        double m_dXOffset = 0;
    };

    struct SPoint {
        double x, y;
    };
    struct SHint {
        double position, width;
        unsigned char flags;
    };
    struct SPointHint {
        std::int32_t x, y;
    };

    // Point flags (low seven bits) and the closing bit.
    static constexpr unsigned char kMove = 0, kLine = 1, kCurve = 3, kClose = 0x80;
    // Hint flags.
    static constexpr unsigned char kHintInactive = 0x01, kHintCompareY = 0x02, kHintHorizontal = 0x04,
                                   kHintVertical = 0x08, kHintBottomGhost = 0x10, kHintTopGhost = 0x20;

    class CPath : public COutline {
    public:
        CPath() : COutline(0) {}
        // Capacity of n points and, when h > 0, h hints and n point hints; counts 0.
        void Allocate(int n, int h);
        // Appends a point within the capacity (beyond it: ignored).
        void AddPoint(unsigned char flag, double x, double y);
        // Appends a hint within the capacity.
        void AddHint(double position, unsigned char flags, double width);
        // The last three points (start, control, end) of a quadratic segment become a
        // cubic one: two control points and the end point appended again.
        void ConvertQuadraticToCubic();

        std::vector<SPoint> m_aPoints;
        std::vector<unsigned char> m_aFlags;
        std::vector<SHint> m_aHints;
        std::vector<SPointHint> m_aPointHints;
        std::int32_t m_nPoints = 0, m_nHints = 0;
        std::int32_t m_nPointCapacity = 0, m_nHintCapacity = 0;

    private:
        void FindHint(int point);
    };

    class CCompound : public COutline {
    public:
        struct SComponent {
            std::int32_t glyph;
            double m[6];
        };
        CCompound() : COutline(1) {}
        void Add(int glyph, double dx, double dy) { m_aComponents.push_back({glyph, {1, 0, 0, 1, dx, dy}}); }
        int GetCount() const { return static_cast<int>(m_aComponents.size()); }
        std::vector<SComponent> m_aComponents;
    };

    // A new program (owned by the caller) of the class the data's first bytes call for,
    // read from the data; for a collection the member the name selects (null: the
    // first). Null, traced, for data of no known kind or that cannot be read. An error
    // thrown while reading passes on unless tolerant. The glyphs of a CFF font (also that
    // of an OpenType font) are read as glyphs says.
    enum class EGlyphReading {
        eRun,      // read, and with tolerant every glyph must run (and its strings be defined)
        eKnown,    // read, none run: the same data were read and ran without a repair before
        eWhenUsed, // left in the stream, which the program keeps, and each read when first used;
                   // none run
    };
    static CFontProgram* Create(BSE::IBasicStream<unsigned char>* stream, const unsigned short* name,
                                bool tolerant, EGlyphReading glyphs = EGlyphReading::eRun);

    CFontProgram() = default;
    CFontProgram(const CFontProgram&) = delete;
    CFontProgram& operator=(const CFontProgram&) = delete;

    // The virtual operations, in slot order.
    virtual ~CFontProgram();
    virtual bool IsCIDFont() = 0;
    virtual int GetOutlineFormat() = 0;
    virtual int GetFontFileFormat() = 0;
    virtual const char* GetFileNameFormat() = 0;
    virtual bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) = 0;
    virtual bool Write(BSE::CBufferedOutputStream* stream) = 0;
    virtual bool WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                  bool flag1, bool flag2) = 0;
    virtual bool ReduceCMaps(unsigned int flags) = 0;
    virtual bool Normalize() = 0;
    virtual const unsigned short* GetFontName() = 0;
    virtual int GetFirstChar() = 0;
    virtual int GetLastChar() = 0;
    virtual const double* GetWidths() = 0;
    virtual const char* const* GetGlyphNames() = 0;
    virtual bool SetGlyphNames(const char* const* names) = 0;
    virtual const char* const* GetEncoding() = 0;
    virtual const unsigned short* GetUnicodes() = 0;
    virtual bool GetFontMatrix(double matrix[6]) = 0;
    virtual const char* GetFontStretch() = 0;
    virtual int GetFontWeight() = 0;
    virtual unsigned int GetFlags() = 0;
    virtual bool GetFontBBox(double box[4]) = 0;
    virtual double GetItalicAngle() = 0;
    virtual double GetAscent() = 0;
    virtual double GetDescent() = 0;
    virtual double GetLeading() = 0;
    virtual double GetCapHeight() = 0;
    virtual double GetXHeight() = 0;
    virtual double GetStemV() = 0;
    virtual double GetStemH() = 0;
    // The glyph of each code below n (0xFFFF where none): by the names of a simple font's
    // encoding (null for none), or by code for a symbolic one. unicodes (null for none) gives
    // each code's text (one unit, 0 where none), the Unicode value a non-symbolic TrueType
    // program looks up in its Unicode character map for a name the glyph list does not know,
    // as viewers do; other programs do not use it.
    virtual const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                                    const unsigned short* unicodes = nullptr) = 0;
    virtual const unsigned short* GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) = 0;
    virtual const unsigned short* GetGlyphToCodeMap() = 0;
    virtual bool GetCodePageRange(unsigned int& range1, unsigned int& range2);
    virtual bool GetUnicodeRanges(CToUnicode::CRangeList& unicodeToGlyph,
                                  CToUnicode::CRangeList& glyphToUnicode) = 0;
    // The groups of the program's Unicode map above the basic plane, sorted (none by default:
    // GetUnicodeRanges and GetUnicodeToGlyphMap serve the basic plane).
    virtual void GetSupplementaryGroups(std::vector<SCodePointGroup>& groups);
    virtual int GetCodeCount(bool simple) = 0;
    virtual int GetCodeBase() = 0;
    virtual int GetGlyphCount() = 0;
    virtual bool HasGlyph(int glyph) = 0;
    virtual const COutline* GetOutline(int glyph, bool hints) = 0;
    virtual bool SetFontName(const unsigned short* name) = 0;
    virtual bool SetEncoding(const char* const* names) = 0;
    virtual bool SetFontStretch() = 0;
    virtual bool SetFontWeight(int weight) = 0;
    virtual bool SetFlags(unsigned int flags) = 0;
    virtual bool ExtendFontBBox(double llx, double lly, double urx, double ury) = 0;
    virtual bool SetItalicAngle(double angle) = 0;
    virtual bool SetAscent(double value) = 0;
    virtual bool SetDescent(double value) = 0;
    virtual bool SetLeading(double value) = 0;
    virtual bool SetCapHeight(double value) = 0;
    virtual bool SetXHeight(double value) = 0;
    virtual bool SetStemV(double value) = 0;
    virtual bool SetStemH(double value) = 0;
    virtual bool Subset(unsigned int options) = 0;
    virtual bool CompleteSubset() = 0;
    virtual int Merge(CFontProgram* other, unsigned int flags);
    virtual int OnMerge(CFontProgram* other, unsigned int flags) = 0;
    virtual void HashFont(BSE::CHashFunction& hash) = 0;
    virtual void HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) = 0;
    virtual int DuplicateGlyph(int glyph, int code, const char* name) = 0;
    // Gives a glyph another advance (thousandths of the em) and leaves its outline as it is.
    // False, nothing changed, where the program cannot (none by default).
    virtual bool SetAdvance(int glyph, double width);
    virtual std::int64_t GetLength1() = 0;

    // Builds a TrueType font with quadratic outlines, metrics, names and a character map for
    // the PDF font from any program (with unicode, every code gets a distinct usable Unicode
    // value); the result of the preparation for embedding. The caller writes the font.
    static bool BuildTrueType(CFontProgram* program, TTF::CTTF& font, IFontView* pdfFont, bool unicode);
    // Builds an OpenType font around the CFF font model (its outlines), with metrics and codes
    // from the program; the result of the preparation for embedding. The caller writes it.
    static bool BuildOpenType(CFontProgram* program, CFF::CCFF& cff, OTF::COTF& font, IFontView* pdfFont,
                              bool unicode);
    // Fills the Type 1 font model (cleared first) from the program of a simple, non-symbolic
    // PDF font with an encoding: its names, encoding, one charstring per encoded glyph
    // (paths; compound and missing outlines as empty glyphs) and metrics. False, the model
    // unchanged, for any other font or a font without program (type1build.cpp).
    static bool BuildType1(IFontView* pdfFont, PFB::CPFB& font);
    // One cubic segment p[0]..p[3] as quadratic pieces: the points after the start, each
    // flagged 2 (a control point and its end point, both 2) or 1 (a line to the point); at
    // most six. The number of points written.
    static int ConvertCubicToQuadratic(const SPoint p[4], SPoint out[6], unsigned char flags[6]);

    // The glyph-usage buffer: one byte per glyph (zero-filled when made); null for a
    // program without glyphs.
    unsigned char* GetBuffer();
    int GetBufferLength() const { return static_cast<int>(m_aUsage.size()); }
    // The subset tag of the usage buffer (six letters), or null without buffer. With
    // a tag set, a tag already given to a different subset moves on to a free one.
    const unsigned short* ComputeSubsetTag(CSubsetTagSet* used = nullptr);
    const unsigned short* GetSubsetTag() const { return m_aTag[0] != 0 ? m_aTag : nullptr; }
    // Makes the encoding cache, drops the code-to-glyph cache, then SetEncoding.
    bool ReplaceEncoding(const char* const* names);
    // The glyphs of Unicode code points over the whole range (0 for none), one per value, 0xFFFF
    // where the program has none: GetUnicodeToGlyphMap for the basic plane, the supplementary
    // groups above it (a program without them keeps what GetUnicodeToGlyphMap gave). Empty
    // when the program makes no such map.
    std::vector<unsigned short> GetGlyphsOfCodePoints(int n, const char32_t* codePoints);
    double GetAverageWidth();
    double GetMaxWidth();
    // Drops every cache, the usage buffer, the outlines and the subset tag.
    void Clear();

protected:
    // The outline cache slot of a glyph (the cache grown to the glyph count first);
    // null for an index outside.
    std::unique_ptr<COutline>* OutlineSlot(int glyph);
    void DropGlyphCaches();

    std::vector<const char*> m_aGlyphNames; // glyph-name cache
    bool m_bGlyphNames = false;
    std::vector<const char*> m_aEncoding; // encoding cache (256 when made)
    std::vector<double> m_aWidths;
    bool m_bWidths = false;
    std::vector<unsigned short> m_aUnicodes;
    bool m_bUnicodes = false;
    std::vector<unsigned short> m_aCodeToGlyph;
    bool m_bCodeToGlyph = false;
    std::vector<std::unique_ptr<COutline>> m_aOutlines;
    std::vector<unsigned char> m_aUsage;
    unsigned short m_aTag[7] = {};
    bool m_bCFFOutlines = false;
    // How Read takes the glyphs (Create's glyphs).
    EGlyphReading m_eGlyphReading = EGlyphReading::eRun;
};

// Helpers shared by the Type 1 and CFF programs.
namespace FontProgramDetail {
// The TrueType builder into a font of its own, written to the stream; false when the build
// or the writing fails.
bool WriteTrueType(CFontProgram* program, BSE::CBufferedOutputStream* stream, IFontView* font, bool unicode);
// The OpenType builder likewise.
bool WriteOpenType(CFontProgram* program, CFF::CCFF& cff, BSE::CBufferedOutputStream* stream, IFontView* font,
                   bool unicode);
// Bytes through PDFDocEncoding into at most 127 UTF-16 units (0 for a byte without one).
void BytesToName(const unsigned char* bytes, std::size_t n, unsigned short out[128]);
// UTF-16 units to PDFDocEncoding bytes, '?' without a code, at most 127.
std::string NameToBytes(const unsigned short* name);
// The Unicode value of a glyph name: the glyph list's, else that of a "uniXXXX" or "uXXXX" to
// "uXXXXXX" name in the basic plane; 0 when none.
unsigned short GlyphNameToUnicode(const char* name);
// The StandardEncoding glyph name of a code ("" when unused).
const char* StandardName(int code);
// The largest of 0, top and the even-position blue values from 2 on (at least 3 values).
double Ascent(const double* blues, int n, double top);
// The smallest of 0, bottom and the even-position other blues.
double Descent(const double* blues, int n, double bottom);
void Feed(BSE::CHashFunction& hash, const void* data, std::size_t n);
void FeedInt32(BSE::CHashFunction& hash, double value, double scale);
void FeedCount(BSE::CHashFunction& hash, std::uint64_t n);
bool NearlyEqual(const double* a, const double* b, int n, double tolerance);
// Makes the array n entries of the value; allocation failure throws the library's
// out-of-memory error.
template <class T, class V> void Fill(std::vector<T>& array, std::size_t n, const V& value) {
    try {
        array.assign(n, value);
    } catch (const std::bad_alloc&) {
        BSE::ThrowOutOfMemory();
    }
}
} // namespace FontProgramDetail

} // namespace PDF
