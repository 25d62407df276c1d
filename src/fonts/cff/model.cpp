// The CFF font model: byte blocks, INDEXes, dictionaries and the font set.
#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "base/trace.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/charstring.h"
#include "fonts/cff/tables.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace CFF {

// ---------------------------------------------------------------------------
// CData

CData::CData(const CData& other) {
    // Keeps the difference between no block (null data) and an allocated block of length 0; only
    // the latter goes through Assign.
    if (other.data != nullptr)
        Assign(other.data, static_cast<std::size_t>(other.len));
}

// Takes over the block and leaves the source null and empty, so that its destructor does not free
// the same memory.
CData::CData(CData&& other) noexcept : data(other.data), len(other.len) {
    other.data = nullptr;
    other.len = 0;
}

CData& CData::operator=(const CData& other) {
    if (this != &other) {
        if (other.data != nullptr)
            Assign(other.data, static_cast<std::size_t>(other.len));
        else
            Free();
    }
    return *this;
}

CData& CData::operator=(CData&& other) noexcept {
    // Without this test a self-assignment would free the block and then keep a pointer to it.
    if (this != &other) {
        BSE::Free(data);
        data = other.data;
        len = other.len;
        other.data = nullptr;
        other.len = 0;
    }
    return *this;
}

CData::~CData() {
    BSE::Free(data);
}

// Allocates one byte more than asked and sets it to zero, so that text entries can be read as C
// strings; len does not count it. Resize(5) allocates 6 bytes and clears data[5]. Resize(0) still
// leaves a non-null block. Failure is reported by an exception from the allocation helpers, not by
// the return value.
bool CData::Resize(std::size_t n) {
    data = static_cast<unsigned char*>(BSE::ReallocateOrThrow(data, BSE::AddOrThrow(n, 1)));
    data[n] = 0;
    len = n;
    return true;
}

void CData::Free() {
    BSE::Free(data);
    data = nullptr;
    len = 0;
}

// bytes must not point into this block, because Resize may move or free the old memory before the
// copy. With n at 0, bytes may be null, as memcpy is skipped.
void CData::Assign(const void* bytes, std::size_t n) {
    Resize(n);
    if (n != 0)
        std::memcpy(data, bytes, n);
}

bool CData::operator==(const CData& other) const {
    // Length 0 settles the comparison without touching data, so a null block equals an allocated
    // empty one.
    return len == other.len && (len == 0 || std::memcmp(data, other.data, len) == 0);
}

bool CData::ReadAt(BSE::CBufferedInputStream* stream, std::int64_t offset, std::size_t size) {
    // The size is checked before anything is allocated, so a size field from a font cannot ask for
    // more than kMaxBlockSize bytes.
    if (size > static_cast<std::size_t>(kMaxBlockSize)) {
        BSE_TRACE("E", kTraceComponent, "Invalid DICT size %8d", static_cast<int>(size));
        return false;
    }
    // Failing here leaves the old contents alone. A short read further down does not: the block
    // has been resized by then, and the caller has to discard it.
    if (offset < 0 || BSE::IsNull(stream) || !stream->Seek(offset))
        return false;
    Resize(size);
    return size == 0 || stream->ReadAll(data, size) == size;
}

bool CData::WriteTo(BSE::CBufferedOutputStream* stream) const {
    return len == 0 || stream->WriteAll(data, static_cast<std::size_t>(len));
}

// ---------------------------------------------------------------------------
// CIndex

// The offsets of a deferred INDEX and the stream its entries are in.
struct SIndexSource {
    BSE::CObjectPtr<BSE::CBufferedInputStream> stream;
    std::int64_t base = 0; // the position before the first entry (offsets count from 1)
    // Entry k spans offsets[k] up to offsets[k + 1], so there is one offset more than there are
    // entries. If the first entry starts at stream position 100, base is 99 and its offset 1 leads
    // back to 100.
    std::vector<std::uint32_t> offsets;
};

CIndex::CIndex(const CIndex& other) {
    *this = other;
}

CIndex& CIndex::operator=(const CIndex& other) {
    if (this == &other)
        return *this;
    // The deep copy is built aside and then moved in, so an allocation failure during it leaves
    // the target's blocks as they were. Blocks that were never created stay absent in the copy.
    std::vector<std::unique_ptr<CData[]>> blocks(other.m_blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (other.m_blocks[b]) {
            blocks[b] = std::make_unique<CData[]>(kBlockEntries);
            for (int k = 0; k < kBlockEntries; ++k)
                blocks[b][k] = other.m_blocks[b][k];
        }
    m_blocks = std::move(blocks);
    count = other.count;
    // The copy shares the source record but has its own pending flags, so loading or dropping an
    // entry in one INDEX does not mark it as done in the other.
    m_pSource = other.m_pSource;
    m_aPending = other.m_aPending;
    m_nPending = other.m_nPending;
    return *this;
}

// Creates the block on first access, even through a const INDEX. i must lie within the count, as
// there is no check here. Growing m_blocks moves only the pointers to the blocks, so references to
// entries survive it.
CData& CIndex::Entry(int i) const {
    const auto k = static_cast<std::size_t>(i);
    auto& block = m_blocks[k / kBlockEntries];
    if (!block)
        block = std::make_unique<CData[]>(kBlockEntries);
    return block[k % kBlockEntries];
}

bool CIndex::SetCount(int n) {
    if (n < 1) {
        // Swapping with empty vectors gives the memory back, which clear() alone would not
        // promise. Resetting the source also lets go of its stream.
        std::vector<std::unique_ptr<CData[]>>().swap(m_blocks);
        count = 0;
        m_pSource.reset();
        std::vector<bool>().swap(m_aPending);
        m_nPending = 0;
        return true;
    }
    // The entries from n on go (those past the count in its last block stay empty).
    for (int i = n; i < count; ++i)
        if (m_blocks[static_cast<std::size_t>(i / kBlockEntries)])
            m_blocks[static_cast<std::size_t>(i / kBlockEntries)][i % kBlockEntries].Free();
    // Rounds up to whole blocks: with 4 entries to a block, 5 entries would need (5 + 3) / 4 = 2
    // blocks.
    m_blocks.resize((static_cast<std::size_t>(n) + kBlockEntries - 1) / kBlockEntries);
    count = n;
    // New entries are not pending, since there is nothing to read for them. Shrinking can cut off
    // pending ones, so the number is counted afresh, and the source is released once none is left.
    if (m_nPending != 0) {
        m_aPending.resize(static_cast<std::size_t>(n), false);
        m_nPending = static_cast<int>(std::count(m_aPending.begin(), m_aPending.end(), true));
        if (m_nPending == 0) {
            m_pSource.reset();
            std::vector<bool>().swap(m_aPending);
        }
    }
    return true;
}

// Takes the length of a pending entry from its two offsets, without reading it: offsets 1 and 21
// mean 20 bytes. An entry that is neither pending nor held counts as 0.
std::uint64_t CIndex::EntryLength(int i) const {
    const auto k = static_cast<std::size_t>(i);
    if (m_nPending != 0 && m_aPending[k])
        return m_pSource->offsets[k + 1] - m_pSource->offsets[k];
    const CData* pEntry = Held(i);
    return pEntry != nullptr ? pEntry->len : 0;
}

// Call only for a pending entry, since the source record exists only while something is pending.
// With bHold the entry counts as settled even if the read failed, so it stays empty and is not
// tried again; without bHold it remains pending and can be read once more.
bool CIndex::ReadEntry(int i, CData& block, bool bHold) const {
    const auto k = static_cast<std::size_t>(i);
    const std::uint32_t from = m_pSource->offsets[k];
    const std::uint32_t to = m_pSource->offsets[k + 1];
    const bool bRead = block.ReadAt(m_pSource->stream.Get(), m_pSource->base + from, to - from);
    if (!bRead) {
        BSE_TRACE("E", kTraceComponent, "Unable to read INDEX entry %d.", i);
        block.Free();
    }
    if (bHold) {
        m_aPending[k] = false;
        // The last settled entry releases the source, so m_pSource must not be used after this
        // point.
        if (--m_nPending == 0) {
            m_pSource.reset();
            std::vector<bool>().swap(m_aPending);
        }
    }
    return bRead;
}

// The count has to be set before this call, because it gives the number of pending flags; offsets
// needs count + 1 values, relative to base.
void CIndex::Defer(BSE::CBufferedInputStream* stream, std::int64_t base, std::vector<std::uint32_t>&& offsets) {
    auto pSource = std::make_shared<SIndexSource>();
    pSource->stream = stream;
    pSource->base = base;
    pSource->offsets = std::move(offsets);
    m_pSource = std::move(pSource);
    m_aPending.assign(static_cast<std::size_t>(count), true);
    m_nPending = count;
}

// Empties an entry without changing the count, so the numbers of the other entries hold. A pending
// entry is only unmarked, never read, and its length is 0 from then on.
void CIndex::Drop(int i) {
    const auto k = static_cast<std::size_t>(i);
    if (CData* pEntry = Held(i))
        pEntry->Free();
    if (m_nPending != 0 && m_aPending[k]) {
        m_aPending[k] = false;
        if (--m_nPending == 0) {
            m_pSource.reset();
            std::vector<bool>().swap(m_aPending);
        }
    }
}

bool CIndex::operator==(const CIndex& other) const {
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!((*this)[i] == other[i]))
            return false;
    return true;
}

namespace {

// Picks the number of bytes for an offset from the largest one to be stored: 255 fits in 1 byte,
// 256 needs 2, 65536 needs 3.
int OffSizeFor(std::int64_t lastOffset) {
    if (lastOffset < 256)
        return 1;
    if (lastOffset <= 65535)
        return 2;
    if (lastOffset <= 16777215)
        return 3;
    return 4;
}

} // namespace

std::int64_t CIndex::GetDataLength() const {
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += static_cast<std::int64_t>(EntryLength(i));
    return total;
}

int CIndex::GetOffSize() const {
    // Offsets count from 1, so the last one is the data length plus 1: 255 bytes of data already
    // need 2-byte offsets.
    return OffSizeFor(1 + GetDataLength());
}

std::int64_t CIndex::GetSize() const {
    // An empty INDEX is just its 2-byte count, with no offset size and no offsets.
    if (count == 0)
        return 2;
    const std::int64_t total = GetDataLength();
    // Count field, offset size byte, count + 1 offsets, then the data. Three entries with 20 bytes
    // in total have a last offset of 21, so the size is 2 + 1 + 1 * 4 + 20 = 27.
    return 2 + 1 + static_cast<std::int64_t>(OffSizeFor(1 + total)) * (count + 1) + total;
}

// ---------------------------------------------------------------------------
// CDictionary

CDictionary::CDictionary(CCFF* owner_) : owner(owner_) {
    Reset();
}

CDictionary::~CDictionary() = default;

// Sets the values that hold until a DICT supplies others. It leaves owner, fdArray, charset and
// fdSelect alone; Clear empties the last three before calling this.
void CDictionary::Reset() {
    std::memset(encoding, 0, sizeof encoding);
    PaintType = 0;
    FontType = 1;
    CharstringType = 2;
    static const double kMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    std::memcpy(FontMatrix, kMatrix, sizeof FontMatrix);
    // The matrix holds usable defaults even while this flag is false; the flag decides whether the
    // dump shows it.
    bFontMatrix = false;
    std::memset(FontBBox, 0, sizeof FontBBox);
    UniqueID = 0;
    StrokeWidth = 0;
    std::memset(XUID, 0, sizeof XUID);
    nXUID = 0;
    FID = 0;
    version = Notice = Copyright = FullName = FamilyName = Weight = 0;
    ItalicAngle = 0;
    isFixedPitch = false;
    UnderlinePosition = -100;
    UnderlineThickness = 50;
    PostScript = 0;
    initialRandomSeed = 0;
    nBlueValues = nOtherBlues = nFamilyBlues = nFamilyOtherBlues = 0;
    std::memset(BlueValues, 0, sizeof BlueValues);
    std::memset(OtherBlues, 0, sizeof OtherBlues);
    std::memset(FamilyBlues, 0, sizeof FamilyBlues);
    std::memset(FamilyOtherBlues, 0, sizeof FamilyOtherBlues);
    BlueScale = 0.039625;
    BlueShift = 7;
    BlueFuzz = 1;
    StdHW = StdVW = 0;
    std::memset(StemSnapH, 0, sizeof StemSnapH);
    std::memset(StemSnapV, 0, sizeof StemSnapV);
    nStemSnapH = nStemSnapV = 0;
    ForceBold = false;
    LanguageGroup = 0;
    lenIV = 4;
    ExpansionFactor = 0.06;
    defaultWidthX = nominalWidthX = 0;
    Registry = Ordering = 0;
    Supplement = 0;
    CIDFontVersion = CIDFontRevision = CIDFontType = 0;
    CIDCount = 8720;
    UIDBase = 0;
    FontName = 0;
    SyntheticBase = 0;
    BaseFontName = 0;
    std::memset(BaseFontBlend, 0, sizeof BaseFontBlend);
    nBaseFontBlend = 0;
    privateOffset = privateSize = subrsOffset = charsetOffset = encodingOffset = 0;
    charStringsOffset = fdArrayOffset = fdSelectOffset = 0;
    charStrings.SetCount(0);
    subrs.SetCount(0);
}

void CDictionary::Clear() {
    fdArray.clear();
    std::vector<std::uint16_t>().swap(charset);
    std::vector<std::uint8_t>().swap(fdSelect);
    Reset();
}

// Finds the dictionary whose private values apply to a glyph. A glyph outside fdSelect, or an
// entry past the end of fdArray, falls back to font DICT 0: with 3 font DICTs an entry of 5 gives
// the first one. Fonts without font DICTs use this dictionary itself.
const CDictionary& CDictionary::GetGlyphDictionary(int glyph) const {
    if (!IsCIDFont() || fdArray.empty())
        return *this;
    unsigned fd = 0;
    if (glyph >= 0 && static_cast<std::size_t>(glyph) < fdSelect.size())
        fd = fdSelect[static_cast<std::size_t>(glyph)];
    if (fd >= fdArray.size())
        fd = 0;
    return *fdArray[fd];
}

// Copies values by encoding the source's DICTs and parsing the bytes back. source must be a
// different dictionary, because its subrs are read after Clear has emptied this one.
bool CDictionary::CopyFrom(const CDictionary& source) {
    CData top, priv;
    source.WriteTopDict(top);
    source.WritePrivateDict(priv);
    CCFF* keepOwner = owner;
    Clear();
    owner = keepOwner;
    // The blocks were written by our own encoder: a failure here is a fault of ours,
    // and the values parsed so far are kept.
    try {
        CDictParser parser(this);
        parser.Parse(&top, true);
        // Keeps anything still counted from the top DICT out of the parse of the Private DICT.
        parser.count = 0;
        parser.Parse(&priv, true);
    } catch (int) {
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    {
        // The writer must have flushed its buffer into the memory stream before that is rewound
        // and read, or the end of the subroutines would be missing.
        BSE::CBufferedOutputStream out(pMemory.Get(), true);
        source.subrs.Write(&out);
        out.Flush();
    }
    pMemory->Reset();
    BSE::CBufferedInputStream in(pMemory.Get(), true);
    if (!subrs.Read(&in))
        subrs.SetCount(0);
    return true;
}

// ---------------------------------------------------------------------------
// CFontDicts

CFontDicts::CFontDicts(const CFontDicts& other) : std::vector<std::unique_ptr<CDictionary>>() {
    *this = other;
}

CFontDicts& CFontDicts::operator=(const CFontDicts& other) {
    if (this == &other)
        return *this;
    clear();
    reserve(other.size());
    // Null slots are copied as null, so that the indexes held in fdSelect still point to the same
    // font DICTs. Each copy keeps its old owner; CDictionary::Copy changes that afterwards.
    for (const auto& pDict : other)
        push_back(pDict ? pDict->Copy(pDict->owner) : nullptr);
    return *this;
}

// The copied font DICTs still refer to the source's owner, so they are redirected too; otherwise
// their strings would be looked up in the wrong font set.
std::unique_ptr<CDictionary> CDictionary::Copy(CCFF* newOwner) const {
    std::unique_ptr<CDictionary> pCopy(new CDictionary(*this));
    pCopy->owner = newOwner;
    for (auto& pDict : pCopy->fdArray)
        if (pDict)
            pDict->owner = newOwner;
    return pCopy;
}

// ---------------------------------------------------------------------------
// CCFF

void CCFF::CopyFrom(const CCFF& source) {
    // Clear below would delete the fonts of the source itself.
    if (this == &source)
        return;
    Clear();
    major = source.major;
    minor = source.minor;
    hdrSize = source.hdrSize;
    offSize = source.offSize;
    names = source.names;
    topDicts = source.topDicts;
    strings = source.strings;
    globalSubrs = source.globalSubrs;
    // Each font keeps its slot number. release() hands the copy to the raw pointer in fonts, which
    // Clear deletes later.
    for (int i = 0; i < kMaxFonts; ++i)
        if (source.fonts[i] != nullptr)
            fonts[i] = source.fonts[i]->Copy(this).release();
    repaired = source.repaired;
}

CCFF::CCFF() {
    Reset();
}

CCFF::~CCFF() {
    Clear();
}

// Overwrites the font pointers without deleting them. That suits the constructor, where nothing is
// owned yet; for a set holding fonts, call Clear.
void CCFF::Reset() {
    major = 1;
    minor = 0;
    hdrSize = 4;
    offSize = 1;
    for (CDictionary*& font : fonts)
        font = nullptr;
    repaired = false;
}

void CCFF::Clear() {
    for (CDictionary* font : fonts)
        delete font;
    Reset();
}

// Null means there is no such string, while a defined but empty entry gives "". SIDs from
// kStandardStringCount on index the font set's own strings, starting at entry 0. The pointer
// belongs to the table or the entry, so it must not be freed or kept past a change to that entry.
const char* CCFF::GetString(int sid) const {
    if (sid <= 0)
        return nullptr;
    if (sid < kStandardStringCount)
        return kStandardStrings[sid];
    if (sid < kStandardStringCount + strings.count) {
        const CData& entry = strings[sid - kStandardStringCount];
        return entry.data != nullptr ? reinterpret_cast<const char*>(entry.data) : "";
    }
    if (sid > 64999)
        BSE_TRACE("E", kTraceComponent, "Invalid SID: %8d", sid);
    else
        BSE_TRACE("E", kTraceComponent, "String not defined: %8d", sid);
    return nullptr;
}

// Searches the standard strings, then the set's own, and appends only if neither has the text, so
// repeated calls with one text give the same SID. Null and empty text give 0, as does a full
// INDEX.
std::uint16_t CCFF::GetSID(const char* text) {
    if (text == nullptr || *text == 0)
        return 0;
    const int sid = FindStandardSID(text);
    if (sid >= 0)
        return static_cast<std::uint16_t>(sid);
    const std::size_t n = std::strlen(text);
    for (int i = 0; i < strings.count; ++i) {
        const CData& entry = strings[i];
        if (entry.len == n && std::memcmp(entry.data, text, n) == 0)
            return static_cast<std::uint16_t>(kStandardStringCount + i);
    }
    // This sum is the SID the new string would get, so the test keeps it within 16 bits before
    // anything is added.
    if (kStandardStringCount + strings.count > 65535) {
        BSE_TRACE("E", kTraceComponent, "String INDEX full: no SID for \"%s\".", text);
        return 0;
    }
    strings.SetCount(strings.count + 1);
    strings[strings.count - 1].Assign(text, n);
    return static_cast<std::uint16_t>(kStandardStringCount + strings.count - 1);
}

// ---------------------------------------------------------------------------
// Type 1 encryption steps

unsigned char EncryptByte(unsigned char plain, std::uint16_t& state) {
    // The high byte of the state masks the byte, and the cipher byte then drives the state on, so
    // bytes must be handled in order. With state 0x1234, plain 0x41 gives 0x12 ^ 0x41 = 0x53, and
    // the state becomes (83 + 4660) * 52845 + 22719, cut to 16 bits: 56890.
    const auto cipher = static_cast<unsigned char>(plain ^ (state >> 8));
    state = static_cast<std::uint16_t>((cipher + state) * 52845u + 22719u);
    return cipher;
}

unsigned char DecryptByte(unsigned char cipher, std::uint16_t& state) {
    const auto plain = static_cast<unsigned char>(cipher ^ (state >> 8));
    // The state advances on the cipher byte, not the plain one, exactly as in EncryptByte. Both
    // sides thus pass through the same states if they start from the same value: 0x53 with state
    // 0x1234 gives back 0x41.
    state = static_cast<std::uint16_t>((cipher + state) * 52845u + 22719u);
    return plain;
}

} // namespace CFF
