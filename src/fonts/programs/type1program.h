// The font-program interface over a Type 1 font model (embedded FontFile streams,
// installed PFB and PFA fonts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fonts/programs/fontprogram.h"
#include "fonts/type1/pfb.h"

namespace PFM {
class CPFM;
} // namespace PFM

namespace PDF {

class CGlyphNameIndex;

struct SType1SharedModel;

class CFontProgramType1 : public CFontProgram {
public:
    CFontProgramType1();
    ~CFontProgramType1() override;

    bool IsCIDFont() override;
    int GetOutlineFormat() override { return 1; }
    int GetFontFileFormat() override { return 1; }
    const char* GetFileNameFormat() override { return "fnt%d.pfb"; }
    bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) override;
    bool Write(BSE::CBufferedOutputStream* stream) override;
    bool WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool flag1,
                          bool flag2) override;
    bool ReduceCMaps(unsigned int) override { return true; }
    bool Normalize() override { return true; }
    const unsigned short* GetFontName() override;
    int GetFirstChar() override;
    int GetLastChar() override;
    const double* GetWidths() override;
    const char* const* GetGlyphNames() override;
    bool SetGlyphNames(const char* const*) override { return false; }
    const char* const* GetEncoding() override;
    const unsigned short* GetUnicodes() override;
    bool GetFontMatrix(double matrix[6]) override;
    const char* GetFontStretch() override { return "Normal"; }
    int GetFontWeight() override;
    unsigned int GetFlags() override;
    bool GetFontBBox(double box[4]) override;
    double GetItalicAngle() override { return Font().m_dItalicAngle; }
    double GetAscent() override;
    double GetDescent() override;
    double GetLeading() override { return 0; }
    double GetCapHeight() override { return 0; }
    double GetXHeight() override { return 0; }
    double GetStemV() override { return Font().m_dStdVW; }
    double GetStemH() override { return Font().m_dStdHW; }
    const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                            const unsigned short* unicodes = nullptr) override;
    const unsigned short* GetUnicodeToGlyphMap(int, const unsigned short*) override { return nullptr; }
    const unsigned short* GetGlyphToCodeMap() override { return nullptr; }
    bool GetUnicodeRanges(CToUnicode::CRangeList&, CToUnicode::CRangeList&) override { return false; }
    int GetCodeCount(bool) override { return 256; }
    int GetCodeBase() override { return 0; }
    int GetGlyphCount() override { return Font().m_nGlyphs; }
    bool HasGlyph(int glyph) override;
    const COutline* GetOutline(int glyph, bool hints) override;
    bool SetFontName(const unsigned short* name) override;
    bool SetEncoding(const char* const* names) override;
    bool SetFontStretch() override { return false; }
    bool SetFontWeight(int weight) override;
    bool SetFlags(unsigned int flags) override;
    bool ExtendFontBBox(double llx, double lly, double urx, double ury) override;
    bool SetItalicAngle(double angle) override;
    bool SetAscent(double value) override;
    bool SetDescent(double value) override;
    bool SetLeading(double) override { return true; }
    bool SetCapHeight(double) override { return true; }
    bool SetXHeight(double) override { return true; }
    bool SetStemV(double value) override;
    bool SetStemH(double value) override;
    bool Subset(unsigned int options) override;
    bool CompleteSubset() override;
    int OnMerge(CFontProgram* other, unsigned int flags) override;
    void HashFont(BSE::CHashFunction& hash) override;
    void HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) override;
    int DuplicateGlyph(int glyph, int code, const char* name) override;
    bool SetAdvance(int glyph, double width) override;
    std::int64_t GetLength1() override { return Font().m_nLength1; }

    // The model for any use, changes included: the program's own one from then on.
    PFB::CPFB& GetModel() { return Own(); }
    // The model for reading only (it may be shared with programs of the same data).
    const PFB::CPFB& GetReadModel() const { return Font(); }
    // Whether the program reads a model shared with programs of the same data.
    bool SharesModel() const { return m_pShared != nullptr; }

private:
    friend class CType1ModelCache;

    // A program that reads the model of the entry (no model of its own).
    explicit CFontProgramType1(std::shared_ptr<const SType1SharedModel> shared);

    // The glyphs by name, built on first use and dropped when the glyphs change.
    const CGlyphNameIndex& Names();
    void DropNames();
    // The model read: the shared one, or the program's own.
    const PFB::CPFB& Font() const;
    // The program's own model, made before the first change of a program that shares one: read
    // again from the kept data. What was handed out of the shared model stays valid, since the
    // program keeps that model until it is deleted.
    PFB::CPFB& Own();

    std::unique_ptr<CGlyphNameIndex> m_pNames;
    // The program's own model; null while it reads a shared one (m_pShared).
    std::unique_ptr<PFB::CPFB> m_pFont;
    std::shared_ptr<const SType1SharedModel> m_pShared;
    // The shared model once the program has its own (the arrays handed out point into it).
    std::shared_ptr<const SType1SharedModel> m_pFormerShared;
    // Whether the encoding was handed out of a shared model.
    bool m_bSharedEncoding = false;
    // The metrics record of the installable output, made by its first write.
    std::unique_ptr<PFM::CPFM> m_pPFM;

    // The program as a Type 1 font for the PDF font (PFB segments and a PFM file beside the
    // output with install); type1install.cpp.
    bool WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool install,
                    bool unicode);
    // The font name of the last GetFontName, zero-terminated.
    std::vector<unsigned short> m_aName;
};

// A clean Type 1 read kept for the programs of byte-identical data: the data, the model and its
// encoding as GetEncoding hands it out (every entry a text).
struct SType1SharedModel {
    std::size_t m_nDigest = 0;
    std::vector<unsigned char> m_data;
    std::unique_ptr<PFB::CPFB> m_pModel;
    const char* m_aszEncoding[256];
};

inline const PFB::CPFB& CFontProgramType1::Font() const {
    return m_pShared != nullptr ? *m_pShared->m_pModel : *m_pFont;
}

// The Type 1 models read from the embedded programs of one document, for the programs read
// later from byte-identical data: such a program reads the kept model instead of parsing the
// data again. An entry is found by a 64-bit digest of the data and taken only for data equal to
// its own byte for byte. Only clean reads are kept (the reader corrected nothing and the data
// were complete), at most kMaxEntries of them with at most kMaxTotalBytes of data, each of at
// most kMaxBytes, the least recently used dropped first; a dropped model stays alive while a
// program reads it. CFF data (bare or in an OpenType font) that were read and whose glyphs all
// ran without a repair are known by their SHA-256 digest (CKnownCffData): read again, their
// glyphs are not run again.
class CKnownCffData {
public:
    static constexpr std::size_t kMaxEntries = 1024;
    bool Contains(const std::string& digest) const { return m_digests.count(digest) != 0; }
    // Beyond kMaxEntries a digest is not kept.
    void Add(std::string digest) {
        if (m_digests.size() < kMaxEntries)
            m_digests.insert(std::move(digest));
    }

private:
    std::unordered_set<std::string> m_digests;
};

class CType1ModelCache {
public:
    static constexpr std::size_t kMaxEntries = 32;
    static constexpr std::size_t kMaxBytes = std::size_t(4) << 20;
    static constexpr std::size_t kMaxTotalBytes = std::size_t(16) << 20;

    // The program of the data: a Type 1 program that shares the model of an earlier read of the
    // same data, otherwise what CFontProgram::Create gives. Null, traced, for data that cannot
    // be read.
    CFontProgram* Create(BSE::IBasicStream<unsigned char>* stream);
    // Programs given a kept model, and Type 1 data parsed for the cache.
    long GetShared() const { return m_nShared; }
    long GetParsed() const { return m_nParsed; }
    // TrueType programs given the glyph data of an earlier read.
    long GetSharedGlyphData() const { return m_nSharedGlyphData; }
    // CFF programs read without running their glyphs, known from an earlier read.
    long GetKnownRuns() const { return m_nKnownRuns; }
    // The CFF data known to run, which another cache (of another document of the run) may take
    // to read through and add to (ShareKnownCffData).
    const std::shared_ptr<CKnownCffData>& GetKnownCffData() const { return m_pKnownCff; }
    void ShareKnownCffData(std::shared_ptr<CKnownCffData> pKnown) {
        if (pKnown != nullptr)
            m_pKnownCff = std::move(pKnown);
    }

private:
    // The program of data that are not Type 1 (the first n bytes already read into first).
    CFontProgram* CreateOther(BSE::IBasicStream<unsigned char>* stream, const unsigned char* first, std::size_t n);
    std::shared_ptr<CKnownCffData> m_pKnownCff = std::make_shared<CKnownCffData>();
    long m_nKnownRuns = 0;

    // A TrueType program read through the cache reads the glyph data (glyf) of an earlier
    // program of equal data, found by a digest and compared byte for byte; the data stay alive
    // while a program reads them.
    struct SGlyphData {
        std::uint32_t m_nSize = 0;
        std::weak_ptr<unsigned char> m_pBlock;
    };
    CFontProgram* ShareGlyphData(CFontProgram* program);
    std::unordered_multimap<std::size_t, SGlyphData> m_glyphData;
    std::size_t m_nPruneAt = 64;
    long m_nSharedGlyphData = 0;

    struct SSlot {
        std::shared_ptr<const SType1SharedModel> m_pEntry;
        std::uint64_t m_nUsed = 0;
    };
    std::vector<SSlot> m_slots;
    std::uint64_t m_nClock = 0;
    std::size_t m_nBytes = 0;
    long m_nShared = 0;
    long m_nParsed = 0;
};

namespace FontProgramDetail {
// Under the Unicode flag: every code of a simple PDF font whose glyph name in the model's
// encoding is not in the glyph list gets the name "uniXXXX" of the code's Unicode value in
// the PDF font's encoding, in the encoding and on every glyph of the old name (type1install.cpp).
void RenameGlyphsForUnicode(PFB::CPFB& model, IFontView* font);
// Measures the charstrings of the model when its font box has no width or height: the box
// {x minimum, x maximum, y minimum, y maximum} grown from the font box; false when the font
// box has an area.
bool MeasureEmptyFontBBox(PFB::CPFB& model, double box[4]);
// The metrics file of a font file: the last path component's extension replaced by ".pfm",
// ".pfm" appended to a name without one.
std::string MetricsPath(const char* fileName);
// Writes the record into the metrics file of the font file; false when no file name is
// given or the file cannot be written.
bool WriteMetricsFile(PFM::CPFM& pfm, const char* fileName);
} // namespace FontProgramDetail

} // namespace PDF
