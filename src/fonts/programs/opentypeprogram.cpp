// The OpenType program: the table part and the outline part, and how each operation is
// shared between them.
#include "fonts/programs/opentypeprogram.h"

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "streams/bufferedstream.h"
#include "streams/embeddedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Table tags have four characters, hence the trailing space.
constexpr std::uint32_t kTagCFF = TTF::MakeTag("CFF ");
constexpr std::uint32_t kTagVORG = TTF::MakeTag("VORG");

} // namespace

CFontProgramOpenType::CFontProgramOpenType() = default;

CFontProgramOpenType::~CFontProgramOpenType() {
    Clear();
}

// Moves the usage array into a part, runs f and moves it back, so the bytes are never copied and
// whatever f did to the array is kept. While f runs, this program's own m_aUsage is empty, so f
// must not rely on it. The part is left with an empty array.
template <class F> auto CFontProgramOpenType::Lend(CFontProgram& part, F&& f) -> decltype(f()) {
    struct SReturn {
        std::vector<unsigned char>& mine;
        std::vector<unsigned char>& theirs;
        // Being a destructor, this also runs when f throws; otherwise the usage marks would stay
        // behind in the part.
        ~SReturn() {
            mine.swap(theirs);
            theirs.clear();
        }
    };
    // Cleared before the swap, so that old marks of the part do not end up in m_aUsage.
    part.m_aUsage.clear();
    part.m_aUsage.swap(m_aUsage);
    SReturn back{m_aUsage, part.m_aUsage};
    return f();
}

// Both parts are called even when the first one fails, so that they do not drift apart; the result
// is true only when both succeed.
template <class F> bool CFontProgramOpenType::SetBoth(F&& f) {
    const bool outline = f(static_cast<CFontProgram&>(m_outline));
    return f(static_cast<CFontProgram&>(m_table)) ? outline : false;
}

bool CFontProgramOpenType::IsCIDFont() {
    return m_bCFFOutlines ? m_outline.IsCIDFont() : m_table.IsCIDFont();
}

int CFontProgramOpenType::GetOutlineFormat() {
    return m_bCFFOutlines ? m_outline.GetOutlineFormat() : m_table.GetOutlineFormat();
}

bool CFontProgramOpenType::Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) {
    Clear();
    // The CFF font is read where it lies, by the outline part, which holds it from now on
    // (Write makes the table's bytes from it): the table part does not read its bytes.
    TTF::CTTF& model = m_table.GetModel();
    model.m_nTagLeftInStream = kTagCFF;
    if (!m_table.Read(stream, fontName, tolerant))
        return false;
    // Stays null when the directory has no CFF entry with a table behind it. With several such
    // entries the last one is taken.
    TTF::CTTF::SDirectoryEntry* entry = nullptr;
    for (int i = 0; i < model.m_nDirectoryCount; ++i)
        if (model.m_aDirectory[i].m_nTag == kTagCFF && model.m_aDirectory[i].m_pTable != nullptr)
            entry = &model.m_aDirectory[i];
    const std::int64_t offset = entry != nullptr ? entry->m_nOffset : -1;
    std::int64_t length = entry != nullptr ? entry->m_nLength : 0;
    // A length that claims more than the font holds is damage: the CFF font is read from the
    // bytes that are there, as the tables are.
    const std::int64_t available = stream->GetLength();
    if (offset >= 0 && length != 0 && available >= 0 && offset + length > available) {
        // A table at offset 1000 that claims 5000 bytes in a stream of 4000 is cut to 3000. One
        // that starts beyond the end is cut to 0 and then counts as absent. A negative stream
        // length skips this check.
        const std::int64_t there = std::max<std::int64_t>(available - offset, 0);
        BSE_TRACE("I", TTF::kTraceComponent, "TTF: table 0x%08x claims %u bytes, %u are there", kTagCFF,
                  static_cast<unsigned>(length), static_cast<unsigned>(there));
        model.m_bRepaired = true;
        model.m_bTableCut = true;
        length = there;
        entry->m_nLength = static_cast<std::uint32_t>(there);
    }
    // Without CFF data the font is still read successfully: the flag then sends the calls that
    // depend on the outline kind to the table part.
    if (offset < 0 || length == 0) {
        m_bCFFOutlines = false;
        return true;
    }
    m_bCFFOutlines = true;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> source(new BSE::CEmbeddedStream(stream, offset, length));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(source.Get(), false, 8192));
    // Handed over before the outline part reads, so that the setting is in place for that reading.
    m_outline.m_eGlyphReading = m_eGlyphReading;
    return m_outline.Read(in.Get(), fontName, tolerant);
}

// Fills the CFF table with the bytes the outline part writes, runs f, and empties the table again.
// The table holds data only while f runs, so the outline part stays the one holder of the glyphs
// between calls. Without CFF outlines f runs directly; a font whose model has no CFF table, or
// whose outlines cannot be written, gives false and f is not run.
template <class F> bool CFontProgramOpenType::WithOutlineTable(F&& f) {
    if (!m_bCFFOutlines)
        return f();
    TTF::CTable* cff = m_table.GetModel().GetTable(kTagCFF);
    if (cff == nullptr)
        return false;
    // Set up before the first step that can fail, so that every later return leaves the table
    // empty.
    struct SFree {
        TTF::CTable* m_pTable;
        ~SFree() { m_pTable->SetSize(0); }
    } free{cff};
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(0, 8192));
    {
        // The flush is explicit so that its failure is noticed and the length taken below covers
        // all bytes. The output buffer ends with this block, before the memory stream is read
        // back.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!m_outline.Write(out.Get()) || !out->Flush())
            return false;
    }
    const std::int64_t length = memory->GetLength();
    // An empty result is no usable font, and the upper limit keeps the length within a signed
    // 32-bit size.
    if (length <= 0 || length > 0x7FFFFFFF)
        return false;
    cff->SetSize(static_cast<std::uint32_t>(length));
    // Back to the start, since writing left the position at the end.
    memory->Reset();
    if (memory->Read(cff->m_pData, static_cast<std::size_t>(length)) != static_cast<std::size_t>(length))
        return false;
    // Lets go of the stream's copy before f runs, as the table has its own by now.
    memory = nullptr;
    return f();
}

// The version is set before the table part writes; Clone switches the same model to the TrueType
// version for the time of its own write.
bool CFontProgramOpenType::Write(BSE::CBufferedOutputStream* stream) {
    m_table.GetModel().m_nVersionToWrite = TTF::CTTF::kVersionOpenType;
    return WithOutlineTable([&] { return m_table.Write(stream); });
}

bool CFontProgramOpenType::WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                            bool adapt, bool rebuild) {
    // The file name picks the form of the output. The search is case-sensitive and matches
    // anywhere in the name, and .cff is tested before .ttf: "a.cff.ttf" is written by the outline
    // part alone, while "A.CFF" does not match and falls through to the choice by adapt.
    const bool cffName = fileName != nullptr && std::strstr(fileName, ".cff") != nullptr;
    if (cffName)
        return m_outline.WriteInstallable(stream, font, fileName, adapt, rebuild);
    if (m_bCFFOutlines && fileName != nullptr && std::strstr(fileName, ".ttf") != nullptr)
        return FontProgramDetail::WriteTrueType(this, stream, font, rebuild);
    if (adapt)
        return WithOutlineTable([&] { return m_table.WriteInstallable(stream, font, fileName, true, rebuild); });
    return m_outline.WriteInstallable(stream, font, fileName, false, rebuild);
}

bool CFontProgramOpenType::ReduceCMaps(unsigned int flags) {
    if (!m_bCFFOutlines)
        return m_table.ReduceCMaps(flags);
    // Kept in a variable so that the table part is reduced too when the outline part fails.
    const bool outline = m_outline.ReduceCMaps(flags);
    return m_table.ReduceCMaps(flags) && outline;
}

// For a CID-keyed CFF font the charset becomes the identity, so that glyph 7 has CID 7 and CIDs
// can be used as glyph indexes. Other fonts are left alone, and the result is true either way.
bool CFontProgramOpenType::Normalize() {
    CFF::CDictionary* f = m_bCFFOutlines ? m_outline.GetFont() : nullptr;
    if (f != nullptr && f->IsCIDFont()) {
        const int n = f->GetGlyphCount();
        f->charset.resize(static_cast<std::size_t>(std::max(n, 0)));
        for (int g = 0; g < n; ++g)
            f->charset[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(g);
    }
    return true;
}

// The table part's widths are used when they cover the glyphs, the outline part's when the tables
// have none, and otherwise both are merged into an array of this program. In the first two cases
// the pointer belongs to the part, not to this object.
const double* CFontProgramOpenType::GetWidths() {
    if (m_bWidths)
        return m_aWidths.data();
    const int count = GetGlyphCount();
    const int n = m_table.GetGlyphCount();
    const double* w = m_table.GetWidths();
    if (n >= count && w != nullptr)
        return w;
    const int a = m_bCFFOutlines ? m_outline.GetGlyphCount() : 0;
    const double* c = m_bCFFOutlines ? m_outline.GetWidths() : nullptr;
    if (c != nullptr && n == 0 && a >= count)
        return c;
    if (count <= 0)
        return nullptr;
    FontProgramDetail::Fill(m_aWidths, static_cast<std::size_t>(count), 0.0);
    const int fromTable = w != nullptr ? std::min(n, count) : 0;
    for (int g = 0; g < fromTable; ++g)
        m_aWidths[static_cast<std::size_t>(g)] = w[g];
    // Goes on where the table widths ended: with 10 glyphs, 6 table widths and 10 outline widths,
    // glyphs 0 to 5 come from the table and 6 to 9 from the outlines. Glyphs that neither covers
    // keep 0.
    for (int g = std::max(fromTable, 0); c != nullptr && g < std::min(a, count); ++g)
        m_aWidths[static_cast<std::size_t>(g)] = c[g];
    // Set only for the merged array; widths passed through from a part are asked for again on the
    // next call.
    m_bWidths = true;
    return m_aWidths.data();
}

// The outline part is asked only when the tables give no matrix.
bool CFontProgramOpenType::GetFontMatrix(double matrix[6]) {
    return m_table.GetFontMatrix(matrix) || m_outline.GetFontMatrix(matrix);
}

bool CFontProgramOpenType::GetFontBBox(double box[4]) {
    return m_table.GetFontBBox(box) || m_outline.GetFontBBox(box);
}

// A value of 0 counts as not given, so the outline part answers instead.
double CFontProgramOpenType::GetAscent() {
    const double v = m_table.GetAscent();
    return v != 0 ? v : m_outline.GetAscent();
}

double CFontProgramOpenType::GetDescent() {
    const double v = m_table.GetDescent();
    return v != 0 ? v : m_outline.GetDescent();
}

// Each request is answered anew (a cached array of other arguments could be shorter
// than the request) and the array is kept in this program's cache.
const unsigned short* CFontProgramOpenType::GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                                              const unsigned short* unicodes) {
    // This method and GetUnicodeToGlyphMap share one array, so a pointer returned by either is
    // good only until the next call of either, even if that call returns null.
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    if (m_outline.GetCodeToGlyphMap(n, symbolic, names, unicodes) == nullptr)
        return nullptr;
    // The array is taken over by a swap, without a copy. The part's array and flag are then reset,
    // so that the part does not take the emptied array for a valid answer.
    m_aCodeToGlyph.swap(m_outline.m_aCodeToGlyph);
    m_outline.m_aCodeToGlyph.clear();
    m_outline.m_bCodeToGlyph = false;
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

// Answered by the table part, whereas GetCodeToGlyphMap asks the outline part.
const unsigned short* CFontProgramOpenType::GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) {
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    if (m_table.GetUnicodeToGlyphMap(n, unicodes) == nullptr)
        return nullptr;
    m_aCodeToGlyph.swap(m_table.m_aCodeToGlyph);
    m_table.m_aCodeToGlyph.clear();
    m_table.m_bCodeToGlyph = false;
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

// The setters from here to SetStemH differ only in the call they pass to SetBoth, which gives the
// same value to the outlines and the tables.
bool CFontProgramOpenType::SetFontName(const unsigned short* name) {
    return SetBoth([&](CFontProgram& p) { return p.SetFontName(name); });
}
bool CFontProgramOpenType::SetFontStretch() {
    return SetBoth([&](CFontProgram& p) { return p.SetFontStretch(); });
}
bool CFontProgramOpenType::SetFontWeight(int weight) {
    return SetBoth([&](CFontProgram& p) { return p.SetFontWeight(weight); });
}
bool CFontProgramOpenType::SetFlags(unsigned int flags) {
    return SetBoth([&](CFontProgram& p) { return p.SetFlags(flags); });
}
bool CFontProgramOpenType::ExtendFontBBox(double llx, double lly, double urx, double ury) {
    return SetBoth([&](CFontProgram& p) { return p.ExtendFontBBox(llx, lly, urx, ury); });
}
bool CFontProgramOpenType::SetItalicAngle(double angle) {
    return SetBoth([&](CFontProgram& p) { return p.SetItalicAngle(angle); });
}
bool CFontProgramOpenType::SetAscent(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetAscent(value); });
}
bool CFontProgramOpenType::SetDescent(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetDescent(value); });
}
bool CFontProgramOpenType::SetLeading(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetLeading(value); });
}
bool CFontProgramOpenType::SetCapHeight(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetCapHeight(value); });
}
bool CFontProgramOpenType::SetXHeight(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetXHeight(value); });
}
bool CFontProgramOpenType::SetStemV(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetStemV(value); });
}
bool CFontProgramOpenType::SetStemH(double value) {
    return SetBoth([&](CFontProgram& p) { return p.SetStemH(value); });
}

bool CFontProgramOpenType::Subset(unsigned int options) {
    // Glyphs are renumbered: glyph 0 (.notdef) stays, so that no kept glyph takes its
    // place.
    if (!m_aUsage.empty())
        m_aUsage[0] = 1;
    // Both parts work from the same usage array, lent to one after the other; Lend has brought it
    // back before the second call takes it.
    Lend(m_table, [&] { return m_table.Subset(options); });
    const bool result = Lend(m_outline, [&] { return m_outline.Subset(options); });
    // The glyphs may have been renumbered: what was built on them goes.
    DropGlyphCaches();
    m_aOutlines.clear();
    return result;
}

// False means that nothing was done: no glyph usage is recorded, or the font has a VORG table,
// which stores vertical origins by glyph index.
bool CFontProgramOpenType::CompleteSubset() {
    if (m_aUsage.empty() || m_table.GetModel().GetTable(kTagVORG) != nullptr)
        return false;
    Lend(m_outline, [&] { return m_outline.CompleteSubset(); });
    return true;
}

int CFontProgramOpenType::OnMerge(CFontProgram* otherProgram, unsigned int flags) {
    // A null program or one of another type gives a null pointer here and is refused with 0.
    auto* other = dynamic_cast<CFontProgramOpenType*>(otherProgram);
    if (other == nullptr)
        return 0;
    if (m_bCFFOutlines != other->m_bCFFOutlines) {
        BSE_TRACE("D", kFontProgramComponent, "Aborting OTF merge because of different outline types.");
        return 0;
    }
    if (m_table.GetModel().GetTable(kTagVORG) != nullptr || other->m_table.GetModel().GetTable(kTagVORG) != nullptr) {
        BSE_TRACE("D", kFontProgramComponent, "Aborting OTF merge because of VORG table.");
        return 0;
    }
    // Each side lends its own usage array to its own part, so the inner Lend is called on the
    // other program. Both arrays are back in their owners once the merge returns.
    if (!m_bCFFOutlines)
        return Lend(m_table, [&] { return other->Lend(other->m_table, [&] { return m_table.Merge(&other->m_table, flags); }); });
    if ((flags & 6) != 0 && (m_outline.IsCIDFont() || other->m_outline.IsCIDFont())) {
        BSE_TRACE("D", kFontProgramComponent, "Aborting OTF merge because of CFF font with CID extensions.");
        return 0;
    }
    // The tables are checked before the outlines change, so that a refusal changes nothing.
    if (!m_table.CheckMergeable(other->m_table))
        return 0;
    // The outlines are merged first because this produces the glyph list that MergeWith needs to
    // treat the tables the same way. With any result other than 1 the tables are left alone.
    const int result = Lend(m_outline, [&] {
        return other->Lend(other->m_outline, [&] { return m_outline.Merge(&other->m_outline, flags); });
    });
    if (result != 1)
        return result;
    return m_table.MergeWith(&other->m_table, flags, &m_outline.GetMergeGlyphList()) == 0 ? 0 : 1;
}

// The order matters: hashing the tables before the outlines would give another value for the same
// font.
void CFontProgramOpenType::HashFont(BSE::CHashFunction& hash) {
    if (m_bCFFOutlines)
        m_outline.HashFont(hash);
    m_table.HashFont(hash);
}

void CFontProgramOpenType::HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) {
    if (m_bCFFOutlines)
        m_outline.HashGlyph(hash, glyph, flag);
    m_table.HashGlyph(hash, glyph, flag);
}

int CFontProgramOpenType::DuplicateGlyph(int glyph, int code, const char* name) {
    if (!m_bCFFOutlines)
        return m_table.DuplicateGlyph(glyph, code, name);
    // (The tables take no glyph at code 0: the outlines take none there either, so that both
    // keep one glyph count.)
    if (code == 0)
        return 0;
    const int added = m_outline.DuplicateGlyph(glyph, code, name);
    // A positive result is the new glyph's index. With index 100 the usage array grows to 101
    // entries, the new one unmarked; an empty array stays empty, so that it does not start to mark
    // glyphs. Otherwise the tables are not touched, and both parts keep the same glyph count.
    if (added > 0) {
        m_table.DuplicateGlyph(glyph, code, name);
        if (!m_aUsage.empty())
            m_aUsage.resize(static_cast<std::size_t>(added) + 1, 0);
        DropGlyphCaches();
    }
    return added;
}

bool CFontProgramOpenType::SetAdvance(int glyph, double width) {
    if (!m_bCFFOutlines)
        return m_table.SetAdvance(glyph, width);
    // The charstring's width and the horizontal metrics (which viewers may read instead) agree.
    if (!m_outline.SetAdvance(glyph, width))
        return false;
    m_table.SetAdvance(glyph, width);
    // The merged widths are out of date now and GetWidths builds them again on demand; a pointer
    // it gave out earlier must not be used any more.
    m_aWidths.clear();
    m_bWidths = false;
    return true;
}

// The copy is a plain CFF program or whatever Create makes of the written tables, not a second
// program of this class. The caller owns the result; null means that the copy failed.
CFontProgram* CFontProgramOpenType::Clone() {
    std::unique_ptr<CFontProgram> program;
    if (m_bCFFOutlines) {
        // A copy of the model: glyphs not read yet stay where they are, for both.
        auto cff = std::make_unique<CFontProgramType1C>();
        cff->GetModel().CopyFrom(m_outline.GetModel());
        if (cff->GetFont() == nullptr)
            return nullptr;
        program = std::move(cff);
    } else {
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(0, 8192));
        {
            BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
            TTF::CTTF& model = m_table.GetModel();
            const std::uint32_t version = model.m_nVersionToWrite, sfnt = model.m_nSfntVersion;
            model.m_nVersionToWrite = TTF::CTTF::kVersionTrueType;
            const bool written = m_table.Write(out.Get());
            // Both version fields are put back before the result is tested, so that a failed write
            // leaves the model's versions unchanged too.
            model.m_nVersionToWrite = version;
            model.m_nSfntVersion = sfnt;
            if (!written)
                return nullptr;
        }
        // Rewound so that Create reads from the first byte.
        memory->Reset();
        program.reset(CFontProgram::Create(memory.Get(), nullptr, false));
    }
    if (program != nullptr && !m_aUsage.empty()) {
        // The usage marks are carried over to the copy. Its buffer may be shorter or longer than
        // this program's array, so only the common part is copied, and a negative length counts as
        // 0.
        unsigned char* usage = program->GetBuffer();
        const std::size_t n =
            std::min(m_aUsage.size(), static_cast<std::size_t>(std::max(program->GetBufferLength(), 0)));
        if (usage != nullptr && n > 0)
            std::memcpy(usage, m_aUsage.data(), n);
    }
    return program.release();
}

} // namespace PDF
