// The Type 1 font program: metrics from the model's dictionaries, widths, names,
// Unicode values and outlines from its CharStrings, subsetting, renaming, merging and
// hashing.
#include "fonts/programs/type1program.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "base/hash.h"
#include "base/memory.h"
#include "base/trace.h"
#include "fonts/cffconv/converters.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/charstrings.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/type1/generator.h"
#include "fonts/type1/pfm.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

using namespace FontProgramDetail;

namespace {

// A null pointer and an empty text both mean "no name" here, because encoding tables may hold
// either: GetEncoding turns null entries into the empty text, and a freshly read model may still
// have nulls.
bool IsEmptyName(const char* name) {
    return name == nullptr || *name == 0;
}
bool IsNotdefOrEmpty(const char* name) {
    return IsEmptyName(name) || std::strcmp(name, ".notdef") == 0;
}

// Gives the caller a new buffer, so a glyph copied within a model or from another one never shares
// its bytes with the source. Null data or a length of zero or less gives null, not an empty
// allocation.
unsigned char* CopyBytes(const unsigned char* data, std::int64_t length) {
    if (data == nullptr || length <= 0)
        return nullptr;
    auto* copy = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(length)));
    std::memcpy(copy, data, static_cast<std::size_t>(length));
    return copy;
}

// The lengths decide first. Two equal lengths of zero or less count as the same without looking at
// the pointers, which may then be null.
bool SameBytes(const unsigned char* a, std::int64_t na, const unsigned char* b, std::int64_t nb) {
    return na == nb && (na <= 0 || std::memcmp(a, b, static_cast<std::size_t>(na)) == 0);
}

} // namespace

// CType1ModelCache --------------------------------------------------------------------------

CFontProgram* CType1ModelCache::Create(BSE::IBasicStream<unsigned char>* stream) {
    // The cache needs the data twice, once to compare them and once to parse them, so a stream
    // that cannot be rewound goes past it.
    if (stream == nullptr || !stream->Reset())
        return ShareGlyphData(CFontProgram::Create(stream, nullptr, true));
    // Type 1 data (a PFB segment header or "%!") up to the bound are read whole; data of
    // another kind go to CreateOther.
    std::vector<unsigned char> data;
    unsigned char buffer[8192];
    bool bFits = true;
    for (;;) {
        const std::size_t n = stream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        // The kind is judged while data is still empty, that is on the first block only. A first
        // read of a single byte cannot match and goes to CreateOther as well.
        if (data.empty() && !((n >= 2 && buffer[0] == 0x80 && buffer[1] == 0x01) ||
                              (n >= 2 && buffer[0] == 0x25 && buffer[1] == 0x21)))
            return CreateOther(stream, buffer, n);
        // Tested before the insertion, so data never grows past kMaxBytes.
        if (data.size() + n > kMaxBytes) {
            bFits = false;
            break;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    if (!bFits || data.size() < 2 || !stream->IsValid() || !stream->Reset())
        return ShareGlyphData(CFontProgram::Create(stream, nullptr, true));
    // The digest finds the candidates; the data decide, byte for byte.
    const std::size_t nDigest =
        std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    for (SSlot& slot : m_slots) {
        // The digest is compared first because it is cheap; the full comparison runs only for
        // entries whose digest agrees.
        if (slot.m_pEntry->m_nDigest != nDigest || slot.m_pEntry->m_data != data)
            continue;
        // The clock moves on with each hit and each insertion, so the slot with the smallest
        // m_nUsed is the one left unused the longest, which is what the eviction below looks for.
        slot.m_nUsed = ++m_nClock;
        ++m_nShared;
        // The program holds a reference to the entry of its own, so the model outlives the removal
        // of its slot from the cache.
        return new CFontProgramType1(slot.m_pEntry);
    }
    ++m_nParsed;
    CFontProgram* pRead = CFontProgram::Create(stream, nullptr, true);
    auto* pType1 = dynamic_cast<CFontProgramType1*>(pRead);
    // A read the reader had to correct is not kept: its program stays alone, as without the
    // cache.
    if (pType1 == nullptr || pType1->m_pFont->m_bRepaired || pType1->m_pFont->m_bDamaged)
        return pRead;
    // The entry takes the model; the program read goes.
    auto entry = std::make_shared<SType1SharedModel>();
    entry->m_nDigest = nDigest;
    entry->m_data = std::move(data);
    // The model has to be moved out before the program is deleted, or it would go with it.
    entry->m_pModel = std::move(pType1->m_pFont);
    delete pType1;
    for (int c = 0; c < 256; ++c) {
        // These pointers lead into the entry's own model, so the table stays valid as long as the
        // entry does. Nulls become the empty text here, once, because the shared model must not be
        // changed later.
        const char* name = entry->m_pModel->m_aszEncoding[c];
        entry->m_aszEncoding[c] = name != nullptr ? name : PFB::SharedEmpty();
    }
    // Room is made before the new entry goes in, oldest slot first, until both the count and the
    // byte total fit. The test for an empty list comes first: an entry larger than kMaxTotalBytes
    // alone empties the cache and is then stored all the same.
    while (!m_slots.empty() &&
           (m_slots.size() >= kMaxEntries || m_nBytes + entry->m_data.size() > kMaxTotalBytes)) {
        auto oldest = std::min_element(m_slots.begin(), m_slots.end(),
                                       [](const SSlot& a, const SSlot& b) { return a.m_nUsed < b.m_nUsed; });
        // The size is taken off while the iterator is still valid; after the erase the entry can
        // no longer be reached through it.
        m_nBytes -= oldest->m_pEntry->m_data.size();
        m_slots.erase(oldest);
    }
    m_nBytes += entry->m_data.size();
    m_slots.push_back({entry, ++m_nClock});
    return new CFontProgramType1(std::move(entry));
}

// Takes over from Create with the block already read from the stream. The digest of the whole data
// is looked up in m_pKnownCff: a known font is read with eKnown, a new one with eRun, and its
// digest is noted afterwards if the read needed no repair. As an example of the header test, the
// bytes 1, 0, 4, 2 pass as bare CFF: first byte 1, third between 4 and 8, fourth between 1 and 4.
CFontProgram* CType1ModelCache::CreateOther(BSE::IBasicStream<unsigned char>* stream, const unsigned char* first,
                                            std::size_t n) {
    // A bare CFF font (a CFF header) or an OpenType font with CFF outlines.
    const bool bCFF = (n >= 4 && std::memcmp(first, "OTTO", 4) == 0) ||
                      (n >= 4 && first[0] == 1 && first[2] >= 4 && first[2] <= 8 && first[3] >= 1 && first[3] <= 4);
    // Other kinds may be TrueType, where the glyph table can be shared; ShareGlyphData hands back
    // whatever else comes out unchanged.
    if (!bCFF)
        return ShareGlyphData(CFontProgram::Create(stream, nullptr, true));
    // The digest goes on from the bytes read first; the bytes digested up to the bound are
    // kept (in blocks, so that the copy never moves while it grows) and the program is read
    // from them rather than by decoding the stream again.
    BSE::CHashSHA256 hash;
    hash.Init();
    hash.Update(first, n);
    BSE::CObjectPtr<BSE::CMemoryStream> pKept(new BSE::CMemoryStream(0, std::size_t(64) << 10));
    bool bFits = n <= kMaxBytes;
    if (bFits)
        pKept->Write(first, n);
    unsigned char buffer[8192];
    // Each block goes into the digest even after the copy has been given up, so the digest stands
    // for the whole stream and not only for the part within the bound.
    for (std::size_t k; (k = stream->Read(buffer, sizeof buffer)) != 0;) {
        hash.Update(buffer, k);
        // Checked before the write. Once the bound would be passed, the copy is released at once
        // and the program is read from the rewound stream instead.
        if (bFits && static_cast<std::size_t>(pKept->GetLength()) + k > kMaxBytes) {
            bFits = false;
            pKept = nullptr;
        }
        if (bFits)
            pKept->Write(buffer, k);
    }
    // The digest is kept as raw bytes in a string of fixed size, so zero bytes inside it count
    // like others in comparisons.
    std::string digest(BSE::CHashSHA256::eDigestSize, '\0');
    hash.Final(reinterpret_cast<unsigned char*>(digest.data()));
    // A stream that failed on the way has given a digest of incomplete data. It is neither looked
    // up nor noted, and the font is read in the ordinary way.
    if (!stream->IsValid() || !stream->Reset())
        return CFontProgram::Create(stream, nullptr, true);
    const bool bKnown = m_pKnownCff->Contains(digest);
    // Writing has left the position at the end of the copy; the reader has to start at the front.
    if (bFits)
        pKept->Reset();
    CFontProgram* pRead = CFontProgram::Create(
        bFits ? static_cast<BSE::IBasicStream<unsigned char>*>(pKept.Get()) : stream, nullptr, true,
        bKnown ? CFontProgram::EGlyphReading::eKnown : CFontProgram::EGlyphReading::eRun);
    if (bKnown) {
        ++m_nKnownRuns;
        return pRead;
    }
    CFontProgramType1C* pCFF = dynamic_cast<CFontProgramType1C*>(pRead);
    // An OpenType font is judged by the CFF part inside it. With another outline format pCFF
    // becomes null, and nothing is noted below.
    if (auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pRead))
        pCFF = pOpenType->GetOutlineFormat() == 3 ? &pOpenType->GetOutlinePart() : nullptr;
    // A repaired font is left out of the known digests, so the next read of the same data runs its
    // glyphs again with eRun.
    if (pCFF != nullptr && pCFF->GetFont() != nullptr && !pCFF->GetModel().repaired)
        m_pKnownCff->Add(std::move(digest));
    return pRead;
}

// Lets TrueType programs with equal glyph tables read one block of memory. The map holds only weak
// references: it finds blocks that are in use by some program but keeps none of them alive, which
// is why expired entries have to be removed now and then.
CFontProgram* CType1ModelCache::ShareGlyphData(CFontProgram* program) {
    auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(program);
    if (pTrueType == nullptr)
        return program;
    TTF::CTable& glyf = pTrueType->GetModel().m_glyf;
    // An empty table has nothing to share, and one that is already shared needs no second search.
    if (glyf.m_nSize == 0 || glyf.IsShared())
        return program;
    // Blocks no program reads any more go once the entries have doubled since the last time.
    if (m_glyphData.size() >= m_nPruneAt) {
        std::erase_if(m_glyphData, [](const auto& entry) { return entry.second.m_pBlock.expired(); });
        // Setting the next limit to twice what is left keeps the cost of pruning low per
        // insertion. With 20 live entries the next pruning comes at 64, with 100 at 200.
        m_nPruneAt = std::max<std::size_t>(64, 2 * m_glyphData.size());
    }
    const std::size_t nDigest =
        std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(glyf.m_pData), glyf.m_nSize));
    auto [first, last] = m_glyphData.equal_range(nDigest);
    // Several blocks may have the same digest, so each candidate is checked: still alive, of equal
    // size, and equal in all bytes including the padding, since the whole padded block is taken
    // over. The locked pointer keeps the block alive during the comparison.
    for (auto it = first; it != last; ++it) {
        std::shared_ptr<unsigned char> block = it->second.m_pBlock.lock();
        if (block == nullptr || it->second.m_nSize != glyf.m_nSize ||
            std::memcmp(block.get(), glyf.m_pData, TTF::CTable::Padded(glyf.m_nSize)) != 0)
            continue;
        glyf.Share(block);
        ++m_nSharedGlyphData;
        return program;
    }
    m_glyphData.emplace(nDigest, SGlyphData{glyf.m_nSize, glyf.GetShared()});
    return program;
}

// CFontProgramType1 -------------------------------------------------------------------------

CFontProgramType1::CFontProgramType1() : m_pFont(std::make_unique<PFB::CPFB>()) {}

// A program made this way has no model of its own: m_pFont stays null until Own or Read creates
// one.
CFontProgramType1::CFontProgramType1(std::shared_ptr<const SType1SharedModel> shared)
    : m_pShared(std::move(shared)) {}

CFontProgramType1::~CFontProgramType1() {
    Clear();
}

// The index is built on first use over the model of that moment. Whatever changes glyph names or
// their order, or puts another model in place, must call DropNames, or Find would return stale
// glyph numbers.
const CGlyphNameIndex& CFontProgramType1::Names() {
    if (!m_pNames)
        m_pNames = std::make_unique<CGlyphNameIndex>(Font());
    return *m_pNames;
}

void CFontProgramType1::DropNames() {
    m_pNames.reset();
}

// Copy on write: each method that changes the model goes through here, while the getters read
// through Font. The first call on a shared program parses the kept data again into a private
// model; later calls return that model at once.
PFB::CPFB& CFontProgramType1::Own() {
    if (m_pShared == nullptr)
        return *m_pFont;
    // The program reads the shared model until its own one is complete.
    auto pFont = std::make_unique<PFB::CPFB>();
    const std::vector<unsigned char>& data = m_pShared->m_data;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pIn(new BSE::CBufferedInputStream(pData.Get(), false, 8192));
    // The data were read cleanly once: only a lack of memory stops the second read.
    if (!pFont->Read(pIn.Get(), true))
        BSE::ThrowOutOfMemory();
    m_pFont = std::move(pFont);
    // The caches keep pointing into the shared model, which stays with the program; the glyph
    // index is made again over the own model.
    m_pFormerShared = std::move(m_pShared);
    m_pShared.reset();
    DropNames();
    // As the encoding handed out of an own model: every entry a text.
    if (m_bSharedEncoding)
        for (const char*& name : m_pFont->m_aszEncoding)
            if (name == nullptr)
                name = PFB::SharedEmpty();
    return *m_pFont;
}

// Either sign is enough, a registry or a list of font dictionaries. GetEncoding and OnMerge refuse
// such fonts, and HashFont adds their dictionaries.
bool CFontProgramType1::IsCIDFont() {
    const PFB::CPFB& font = Font();
    return font.m_szRegistry != nullptr || !font.m_aFDArray.empty();
}

bool CFontProgramType1::Read(BSE::CBufferedInputStream* stream, const unsigned short*, bool) {
    Clear();
    DropNames();
    m_pShared.reset();
    m_pFormerShared.reset();
    m_bSharedEncoding = false;
    // A program that came from the cache has no model here, since the shared one has just been let
    // go; otherwise the existing model is emptied and used again.
    if (m_pFont == nullptr)
        m_pFont = std::make_unique<PFB::CPFB>();
    else
        m_pFont->Clear();
    return m_pFont->Read(stream, true);
}

bool CFontProgramType1::Write(BSE::CBufferedOutputStream* stream) {
    // Writing goes through Own, so a program still on a shared model parses its data a second time
    // before the first write.
    return Own().Write(stream, false);
}

bool CFontProgramType1::WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                         bool install, bool unicode) {
    // The format follows from the file name: one containing ".ttf" gives TrueType, one containing
    // ".otf" gives OpenType with CFF outlines, and anything else, a null name included, gives Type
    // 1.
    if (fileName != nullptr && std::strstr(fileName, ".ttf") != nullptr)
        return FontProgramDetail::WriteTrueType(this, stream, font, unicode);
    if (fileName != nullptr && std::strstr(fileName, ".otf") != nullptr) {
        // The outlines as CFF, the metrics and codes from this program.
        CFF::CCFF cff;
        if (!CFF::ImportType1(cff, Own())) {
            BSE_TRACE("E", kFontProgramComponent, "The Type 1 program could not be converted to CFF.");
            return false;
        }
        return FontProgramDetail::WriteOpenType(this, cff, stream, font, unicode);
    }
    return WriteType1(stream, font, fileName, install, unicode);
}

const unsigned short* CFontProgramType1::GetFontName() {
    const char* n = Font().m_szFontName;
    unsigned short name[128];
    BytesToName(reinterpret_cast<const unsigned char*>(n), n != nullptr ? std::strlen(n) : 0, name);
    std::size_t length = 0;
    while (name[length] != 0)
        ++length;
    // The closing zero is copied too. The returned pointer leads into m_aName, so the next call
    // replaces the text behind it.
    m_aName.assign(name, name + length + 1);
    return m_aName.data();
}

int CFontProgramType1::GetFirstChar() {
    // Code 255 needs no test, as it is the answer when nothing earlier is found. An encoding
    // without names therefore gives 255 here and 0 from GetLastChar, a first code above the last.
    // An entry ".notdef" counts as a name in both.
    for (int c = 0; c <= 254; ++c)
        if (!IsEmptyName(Font().m_aszEncoding[c]))
            return c;
    return 255;
}

int CFontProgramType1::GetLastChar() {
    for (int c = 255; c >= 1; --c)
        if (!IsEmptyName(Font().m_aszEncoding[c]))
            return c;
    return 0;
}

const double* CFontProgramType1::GetWidths() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bWidths) {
        Fill(m_aWidths, static_cast<std::size_t>(n), 0.0);
        const PFB::CPFB& font = Font();
        PFB::CType1CharWidthParser parser(&font);
        for (int g = 0; g < n; ++g) {
            // Reset for each glyph, so that a charstring that sets no width gives 0 and not the
            // width of the glyph before it.
            parser.m_dWx = 0;
            parser.ParseWidth(font.m_apCharStrings[static_cast<std::size_t>(g)],
                              font.m_anCharStringLengths[static_cast<std::size_t>(g)]);
            // Widths are given in thousandths of the text unit. With a matrix value of 0.001 the
            // factor is 1 and 500 stays 500; with 0.0005 a width of 1000 becomes 500.
            m_aWidths[static_cast<std::size_t>(g)] = parser.m_dWx * (font.m_adFontMatrix[0] * 1000.0);
        }
        m_bWidths = true;
    }
    return m_aWidths.data();
}

const char* const* CFontProgramType1::GetGlyphNames() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    // The cached array holds pointers to the model's texts, not copies of them.
    if (!m_bGlyphNames) {
        Fill(m_aGlyphNames, static_cast<std::size_t>(n), nullptr);
        std::copy(Font().m_aszGlyphNames.begin(), Font().m_aszGlyphNames.begin() + n, m_aGlyphNames.begin());
        m_bGlyphNames = true;
    }
    return m_aGlyphNames.data();
}

const char* const* CFontProgramType1::GetEncoding() {
    if (IsCIDFont())
        return nullptr;
    // The model's own table, every entry a text: a missing one is the empty text, which
    // names no glyph as well. A shared model stays as read: the table of its entry is handed
    // out, made so once.
    if (m_pShared != nullptr) {
        // Notes that the table has been handed out, so that Own gives the private model the same
        // form, with no null entries.
        m_bSharedEncoding = true;
        return m_pShared->m_aszEncoding;
    }
    for (const char*& name : m_pFont->m_aszEncoding)
        if (name == nullptr)
            name = PFB::SharedEmpty();
    return m_pFont->m_aszEncoding;
}

const unsigned short* CFontProgramType1::GetUnicodes() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bUnicodes) {
        m_aUnicodes.assign(static_cast<std::size_t>(n), 0);
        for (int g = 0; g < n; ++g)
            m_aUnicodes[static_cast<std::size_t>(g)] =
                GlyphNameToUnicode(Font().m_aszGlyphNames[static_cast<std::size_t>(g)]);
        m_bUnicodes = true;
    }
    return m_aUnicodes.data();
}

bool CFontProgramType1::GetFontMatrix(double matrix[6]) {
    std::copy(Font().m_adFontMatrix, Font().m_adFontMatrix + 6, matrix);
    return true;
}

int CFontProgramType1::GetFontWeight() {
    const char* weight = Font().m_szWeight;
    // Only the exact text "Bold" counts as 700; "Black" or a missing weight gives 400.
    return weight != nullptr && std::strcmp(weight, "Bold") == 0 ? 700 : 400;
}

unsigned int CFontProgramType1::GetFlags() {
    const PFB::CPFB& font = Font();
    // The value 32 is set in all cases and the other bits follow the model. A fixed-pitch font
    // with a slant gives 32 + 1 + 64 = 97.
    unsigned int flags = 32;
    if (font.m_bIsFixedPitch)
        flags |= 1;
    if (font.m_dItalicAngle != 0)
        flags |= 64;
    if (font.m_bForceBold)
        flags |= 0x40000;
    return flags;
}

bool CFontProgramType1::GetFontBBox(double box[4]) {
    std::copy(Font().m_adFontBBox, Font().m_adFontBBox + 4, box);
    return false;
}

double CFontProgramType1::GetAscent() {
    const PFB::CPFB& font = Font();
    return Ascent(font.m_adBlueValues, font.m_nBlueValues, font.m_adFontBBox[3]);
}

double CFontProgramType1::GetDescent() {
    const PFB::CPFB& font = Font();
    return Descent(font.m_adOtherBlues, font.m_nOtherBlues, font.m_adFontBBox[1]);
}

// With names each request is answered anew (a table made with other names would give another
// font's glyphs); without names the last table serves, as long as the request (codes beyond it
// have no glyph).
const unsigned short* CFontProgramType1::GetCodeToGlyphMap(int n, bool, const char* const* names, const unsigned short*) {
    if (n <= 0)
        return nullptr;
    if (names == nullptr) {
        if (!m_bCodeToGlyph)
            return nullptr;
        // The table only grows here. A shorter request gets the longer table, and new places are
        // filled with 0xFFFF, the mark for "no glyph".
        if (m_aCodeToGlyph.size() < static_cast<std::size_t>(n))
            m_aCodeToGlyph.resize(static_cast<std::size_t>(n), 0xFFFF);
        return m_aCodeToGlyph.data();
    }
    m_aCodeToGlyph.assign(static_cast<std::size_t>(n), 0xFFFF);
    for (int i = 0; i < n; ++i) {
        if (IsEmptyName(names[i]))
            continue;
        if (std::strcmp(names[i], ".notdef") == 0) {
            // ".notdef" is mapped to glyph 0 without asking the index.
            m_aCodeToGlyph[static_cast<std::size_t>(i)] = 0;
            continue;
        }
        const int g = Names().Find(names[i]);
        // Glyph 0xFFFF is left out because that number is the mark itself. If "A" is glyph 5 and
        // "zz" is unknown, the names "A", null, ".notdef", "zz" give 5, 0xFFFF, 0, 0xFFFF.
        if (g >= 0 && g < 0xFFFF)
            m_aCodeToGlyph[static_cast<std::size_t>(i)] = static_cast<unsigned short>(g);
    }
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

bool CFontProgramType1::HasGlyph(int glyph) {
    // A glyph with an empty charstring counts as missing, even though it has a place in the
    // tables.
    return glyph >= 0 && glyph < GetGlyphCount() &&
           Font().m_anCharStringLengths[static_cast<std::size_t>(glyph)] != 0;
}

const CFontProgram::COutline* CFontProgramType1::GetOutline(int glyph, bool hints) {
    std::unique_ptr<COutline>* slot = OutlineSlot(glyph);
    if (slot == nullptr)
        return nullptr;
    // Each glyph is converted once and kept in its slot. When the conversion gives null the slot
    // stays empty, and the next call tries again.
    if (!*slot) {
        const PFB::CPFB& font = Font();
        CType1CharstringToOutlineConverter converter(&font, hints, &Names());
        slot->reset(converter.Convert(font.m_apCharStrings[static_cast<std::size_t>(glyph)],
                                      font.m_anCharStringLengths[static_cast<std::size_t>(glyph)]));
    }
    return slot->get();
}

bool CFontProgramType1::SetFontName(const unsigned short* name) {
    const std::string bytes = NameToBytes(name);
    Own().SetFontName(bytes.c_str(), bytes.c_str());
    return true;
}

bool CFontProgramType1::SetEncoding(const char* const* names) {
    // The encoding is handed out from the model: no cache is kept beside it.
    std::vector<const char*>().swap(m_aEncoding);
    PFB::CPFB& font = Own();
    for (int c = 0; c < 256; ++c) {
        // A null table or a null entry becomes the empty text, which keeps the rule of GetEncoding
        // that every entry is a text.
        const char* name = names != nullptr && names[c] != nullptr ? names[c] : "";
        font.m_aszEncoding[c] = font.AddString(name);
    }
    return true;
}

bool CFontProgramType1::SetFontWeight(int weight) {
    // Only 700 is stored; other weights are accepted and leave the model as it is.
    if (weight == 700) {
        PFB::CPFB& font = Own();
        font.m_szWeight = font.AddString("Bold");
    }
    return true;
}

bool CFontProgramType1::SetFlags(unsigned int flags) {
    // Flags are only switched on, never off. Own is called just for a bit that is set, so a call
    // without these bits does not make a shared program parse its data again.
    if ((flags & 1) != 0)
        Own().m_bIsFixedPitch = true;
    if ((flags & 0x40000) != 0)
        Own().m_bForceBold = true;
    return true;
}

bool CFontProgramType1::ExtendFontBBox(double llx, double lly, double urx, double ury) {
    double* b = Own().m_adFontBBox;
    b[0] = std::min(b[0], llx);
    b[1] = std::min(b[1], lly);
    b[2] = std::max(b[2], urx);
    b[3] = std::max(b[3], ury);
    return true;
}

bool CFontProgramType1::SetItalicAngle(double angle) {
    // GetFlags takes its bit 64 from this value: any angle other than 0 sets it.
    Own().m_dItalicAngle = angle;
    return true;
}

bool CFontProgramType1::SetAscent(double value) {
    PFB::CPFB& font = Own();
    // The ascent can only raise the top of the box. With a top of 900, a value of 850 changes
    // nothing and 950 gives 950; SetDescent lowers the bottom in the same way.
    font.m_adFontBBox[3] = std::max(font.m_adFontBBox[3], value);
    return true;
}

bool CFontProgramType1::SetDescent(double value) {
    PFB::CPFB& font = Own();
    font.m_adFontBBox[1] = std::min(font.m_adFontBBox[1], value);
    return true;
}

bool CFontProgramType1::SetStemV(double value) {
    Own().m_dStdVW = value;
    return true;
}

bool CFontProgramType1::SetStemH(double value) {
    Own().m_dStdHW = value;
    return true;
}

// Keeps the glyphs marked in m_aUsage and moves them together in place, in their old order. Marks
// 1, 0, 1, 1 leave glyph 0 where it is, move 2 to 1 and 3 to 2, and end with w = 3. Glyph numbers
// change by this, so whatever is indexed by them is dropped at the end. False means that nothing
// was removed.
bool CFontProgramType1::Subset(unsigned int) {
    if (m_aUsage.empty())
        return false;
    PFB::CPFB& font = Own();
    const int n = GetGlyphCount();
    // Glyphs beyond the end of the usage table count as unused and are removed.
    const int marked = std::min(n, static_cast<int>(m_aUsage.size()));
    int w = 0;
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        if (g < marked && m_aUsage[gi] != 0) {
            const auto wi = static_cast<std::size_t>(w);
            // A glyph already in its place must be skipped, as clearing the old place would wipe
            // the glyph itself.
            if (w != g) {
                font.m_aszGlyphNames[wi] = font.m_aszGlyphNames[gi];
                font.m_apCharStrings[wi] = font.m_apCharStrings[gi];
                font.m_anCharStringLengths[wi] = font.m_anCharStringLengths[gi];
                // The charstring now belongs to the new place. Clearing the old one keeps a single
                // reference to it.
                font.m_apCharStrings[gi] = nullptr;
                font.m_anCharStringLengths[gi] = 0;
            }
            // Since w never passes g, this overwrites only marks that have already been read.
            m_aUsage[wi] = 1;
            ++w;
        } else {
            font.ReleaseCharString(g);
            font.m_aszGlyphNames[gi] = nullptr;
        }
    }
    // With no glyph removed none has moved either, so the caches and the name index still fit.
    if (w == n)
        return false;
    // The usage table keeps its length; the marks behind the last kept glyph are cleared.
    for (std::size_t i = static_cast<std::size_t>(w); i < m_aUsage.size(); ++i)
        m_aUsage[i] = 0;
    font.m_aszGlyphNames.resize(static_cast<std::size_t>(w));
    font.m_apCharStrings.resize(static_cast<std::size_t>(w));
    font.m_anCharStringLengths.resize(static_cast<std::size_t>(w));
    font.m_nGlyphs = w;
    font.CompactCharStrings();
    DropNames();
    m_aOutlines.clear();
    DropGlyphCaches();
    return true;
}

// Extends the marks to what the marked glyphs depend on. It belongs before Subset, which releases
// whatever is still unmarked.
bool CFontProgramType1::CompleteSubset() {
    if (m_aUsage.empty())
        return false;
    const int n = std::min(GetGlyphCount(), static_cast<int>(m_aUsage.size()));
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        const char* name = Font().m_aszGlyphNames[gi];
        // ".notdef" is found by its name, wherever it stands, and kept even if nothing uses it.
        if (m_aUsage[gi] == 0 && name != nullptr && std::strcmp(name, ".notdef") == 0) {
            m_aUsage[gi] = 1;
        } else if (m_aUsage[gi] != 0) {
            // An accented character built with seac draws two other glyphs, found through their
            // names, so the checker gets the usage table and the name index along with the
            // charstring.
            CType1SeacChecker checker(&Font(), m_aUsage.data(), &Names());
            checker.Check(Font().m_apCharStrings[gi], Font().m_anCharStringLengths[gi]);
        }
    }
    return true;
}

bool CFontProgramType1::SetAdvance(int glyph, double width) {
    if (glyph < 0 || glyph >= GetGlyphCount() || !std::isfinite(width))
        return false;
    // The same factor as in GetWidths, used in the other direction. A zero factor is refused
    // because the width is divided by it.
    const double scale = Font().m_adFontMatrix[0] * 1000.0;
    if (!(scale != 0))
        return false;
    // Charstring units are rounded to whole numbers. With a factor of 0.5, a width of 300.3 is
    // 600.6 units, stored as 601.
    const double units = std::floor(width / scale + 0.5);
    if (!PFB::SetCharStringWidth(Own(), glyph, units))
        return false;
    if (m_bWidths)
        m_aWidths[static_cast<std::size_t>(glyph)] = units * scale;
    return true;
}

int CFontProgramType1::DuplicateGlyph(int glyph, int code, const char* name) {
    // Returns 0 for a refused request, otherwise the number of the new glyph.
    if (glyph < 0 || glyph >= GetGlyphCount() || code < 0 || code > 255 || name == nullptr)
        return 0;
    const auto gi = static_cast<std::size_t>(glyph);
    PFB::CPFB& font = Own();
    const char* pooled = font.AddString(name);
    font.m_aszEncoding[code] = pooled;
    // The new glyph gets its own copy of the bytes, as Subset releases charstrings glyph by glyph
    // and both must be able to go separately.
    const int added = font.AddGlyph(pooled, CopyBytes(font.m_apCharStrings[gi], font.m_anCharStringLengths[gi]),
                                    font.m_anCharStringLengths[gi]);
    DropNames();
    // The arrays kept per glyph grow by one to stay in step with the model. The copy has the width
    // of its source, and its usage mark starts at 0.
    if (m_bWidths)
        m_aWidths.push_back(m_aWidths[gi]);
    if (!m_aUsage.empty())
        m_aUsage.push_back(0);
    if (m_bGlyphNames)
        m_aGlyphNames.push_back(pooled);
    m_aUnicodes.clear();
    m_bUnicodes = false;
    // The code table is dropped because the encoding has changed. Until a request with names
    // builds it again, GetCodeToGlyphMap without names returns null.
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    return added;
}

// ---- merging ----

namespace {

bool SameBlues(const double* a, int na, const double* b, int nb) {
    return na == nb && NearlyEqual(a, b, na, 0.01);
}

} // namespace

// Takes the glyphs of another Type 1 program that this one lacks. The result is 0 when the two do
// not fit together, 2 when there is nothing to add, and 1 when glyphs or codes were taken over.
// The other program is only read.
int CFontProgramType1::OnMerge(CFontProgram* otherProgram, unsigned int flags) {
    auto* other = dynamic_cast<CFontProgramType1*>(otherProgram);
    if (other == nullptr || IsCIDFont() || other->IsCIDFont())
        return 0;
    PFB::CPFB& a = Own();
    const PFB::CPFB& b = other->Font();
    // Charstring units must have the same size in both fonts, or the copied glyphs would be scaled
    // wrongly.
    if (!NearlyEqual(a.m_adFontMatrix, b.m_adFontMatrix, 6, 1e-6))
        return 0;
    if (!SameBlues(a.m_adBlueValues, a.m_nBlueValues, b.m_adBlueValues, b.m_nBlueValues) ||
        !SameBlues(a.m_adOtherBlues, a.m_nOtherBlues, b.m_adOtherBlues, b.m_nOtherBlues) ||
        a.m_nSubrs != b.m_nSubrs)
        return 0;
    // Charstrings call subroutines by number, so a copied glyph draws the same outline only if
    // each number leads to the same bytes in both fonts.
    for (int i = 0; i < a.m_nSubrs; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (!SameBytes(a.m_apSubrs[si], a.m_anSubrLengths[si], b.m_apSubrs[si], b.m_anSubrLengths[si]))
            return 0;
    }
    // Shared and new glyphs; every comparison runs before anything changes.
    int shared = 0, added = 0;
    // For each glyph of the other font, its number in this one, or -1 if it is absent or has no
    // name. The later steps use this list, since the name index is dropped before glyphs are
    // added.
    std::vector<int> found(static_cast<std::size_t>(b.m_nGlyphs), -1);
    for (int k = 0; k < b.m_nGlyphs; ++k) {
        const auto ki = static_cast<std::size_t>(k);
        const char* name = b.m_aszGlyphNames[ki];
        if (IsEmptyName(name))
            continue;
        const int g = Names().Find(name);
        found[ki] = g;
        if (g < 0) {
            ++added;
            continue;
        }
        const auto gi = static_cast<std::size_t>(g);
        // A glyph here whose charstring is the single byte 14 is not compared: it neither refuses
        // the merge nor counts as shared.
        if (a.m_anCharStringLengths[gi] == 1 && a.m_apCharStrings[gi] != nullptr &&
            a.m_apCharStrings[gi][0] == 14)
            continue;
        // The same name with different bytes means two different glyphs, and a font can hold only
        // one under that name.
        if (!SameBytes(a.m_apCharStrings[gi], a.m_anCharStringLengths[gi], b.m_apCharStrings[ki],
                       b.m_anCharStringLengths[ki]))
            return 0;
        ++shared;
    }
    bool encodingUpdate = false;
    if ((flags & 8) != 0 && shared > 0) {
        for (int k = 0; k < b.m_nGlyphs; ++k) {
            const char* name = b.m_aszGlyphNames[static_cast<std::size_t>(k)];
            if (found[static_cast<std::size_t>(k)] < 0 || IsEmptyName(name))
                continue;
            // Codes matter only for glyphs that both fonts have. If the other font has "A" at 65,
            // an empty or ".notdef" entry here asks for an update, "A" is in order, and "B"
            // refuses the merge.
            for (int c = 0; c < 256; ++c) {
                if (b.m_aszEncoding[c] == nullptr || std::strcmp(b.m_aszEncoding[c], name) != 0)
                    continue;
                const char* own = a.m_aszEncoding[c];
                if (IsNotdefOrEmpty(own))
                    encodingUpdate = true;
                else if (std::strcmp(own, name) != 0)
                    return 0;
            }
        }
    }
    // Left before the first change, so the name index and the usage marks stay as they were.
    if (added == 0 && !encodingUpdate)
        return 2;
    DropNames();
    const bool usage = !m_aUsage.empty();
    for (int k = 0; k < b.m_nGlyphs; ++k) {
        const auto ki = static_cast<std::size_t>(k);
        const char* name = b.m_aszGlyphNames[ki];
        if (IsEmptyName(name))
            continue;
        const unsigned char otherUsage = ki < other->m_aUsage.size() ? other->m_aUsage[ki] : 0;
        const int g = found[ki];
        if (g >= 0) {
            // Marks are joined only when both programs keep them; a glyph used in either one is
            // then used in the merged font.
            if (usage && !other->m_aUsage.empty() && otherUsage != 0 &&
                static_cast<std::size_t>(g) < m_aUsage.size())
                m_aUsage[static_cast<std::size_t>(g)] = 1;
            continue;
        }
        // Name and bytes go into this program's model, so nothing in it depends on the other
        // program afterwards.
        a.AddGlyph(a.AddString(name), CopyBytes(b.m_apCharStrings[ki], b.m_anCharStringLengths[ki]),
                   b.m_anCharStringLengths[ki]);
        if (usage)
            m_aUsage.push_back(otherUsage);
    }
    if (added > 0 || encodingUpdate) {
        for (int c = 0; c < 256; ++c)
            if (IsNotdefOrEmpty(a.m_aszEncoding[c]) && !IsNotdefOrEmpty(b.m_aszEncoding[c]))
                a.m_aszEncoding[c] = a.AddString(b.m_aszEncoding[c]);
    }
    ExtendFontBBox(b.m_adFontBBox[0], b.m_adFontBBox[1], b.m_adFontBBox[2], b.m_adFontBBox[3]);
    return 1;
}

// ---- hashing ----

namespace {

// Feeds what the glyphs of a font depend on together: matrix, alignment zones and subroutines.
// Each list is preceded by its count, so that values cannot slip from one list into the next:
// zones 1, 2 followed by 3 feed differently from 1 followed by 2, 3.
void HashPrivate(BSE::CHashFunction& hash, const PFB::CPFB& f) {
    FeedCount(hash, 6);
    for (double v : f.m_adFontMatrix)
        FeedInt32(hash, v, 10000);
    FeedCount(hash, static_cast<std::uint64_t>(std::max(f.m_nBlueValues, 0)));
    for (int i = 0; i < f.m_nBlueValues; ++i)
        FeedInt32(hash, f.m_adBlueValues[i], 10);
    FeedCount(hash, static_cast<std::uint64_t>(std::max(f.m_nOtherBlues, 0)));
    for (int i = 0; i < f.m_nOtherBlues; ++i)
        FeedInt32(hash, f.m_adOtherBlues[i], 10);
    const std::int32_t subrs = f.m_nSubrs;
    hash.Update(&subrs, sizeof subrs);
    for (int i = 0; i < f.m_nSubrs; ++i) {
        const auto si = static_cast<std::size_t>(i);
        // A negative length is fed as 0, so that the count and the bytes that follow it agree.
        const std::int64_t len = std::max<std::int64_t>(f.m_anSubrLengths[si], 0);
        FeedCount(hash, static_cast<std::uint64_t>(len));
        Feed(hash, f.m_apSubrs[si], static_cast<std::size_t>(len));
    }
}

} // namespace

void CFontProgramType1::HashFont(BSE::CHashFunction& hash) {
    const unsigned char cid = IsCIDFont() ? 1 : 0;
    hash.Update(&cid, 1);
    const PFB::CPFB& font = Font();
    HashPrivate(hash, font);
    if (cid != 0) {
        // The count includes empty places in the list, although only the dictionaries present are
        // fed after it.
        const std::int32_t fds = static_cast<std::int32_t>(font.m_aFDArray.size());
        hash.Update(&fds, sizeof fds);
        for (const auto& fd : font.m_aFDArray)
            if (fd)
                HashPrivate(hash, *fd);
    }
}

// Feeds the length and bytes of the charstring but not the glyph name, so equal charstrings under
// different names hash alike. The subroutines they call are covered by HashFont. A glyph number
// out of range feeds nothing.
void CFontProgramType1::HashGlyph(BSE::CHashFunction& hash, int glyph, bool) {
    if (glyph < 0 || glyph >= GetGlyphCount())
        return;
    const auto gi = static_cast<std::size_t>(glyph);
    const PFB::CPFB& font = Font();
    const std::int64_t len = std::max<std::int64_t>(font.m_anCharStringLengths[gi], 0);
    FeedCount(hash, static_cast<std::uint64_t>(len));
    Feed(hash, font.m_apCharStrings[gi], static_cast<std::size_t>(len));
}

} // namespace PDF
