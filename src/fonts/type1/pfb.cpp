/*
 * Keeps the storage of a Type 1 font model: its defaults, its texts, its glyph and subroutine
 * arrays and its multiple-master weights. Texts are packed into one byte pool and live until
 * Clear, while a charstring or subroutine buffer is either a separate C allocation or a piece of a
 * second pool. FreeBytes tells the two apart by asking that pool, so the pool has to outlive the
 * pointers into it. The glyph arrays run in parallel and change together with m_nGlyphs, as the
 * subroutine arrays do with m_nSubrs.
 */
#include "fonts/type1/pfb.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/objects/string.h"

namespace PFB {

namespace {

// These two texts are recognised by address, so there must be a single object of each.
const char g_notdef[] = ".notdef";
const char g_empty[] = "";

} // namespace

const char* SharedNotdef() {
    return g_notdef;
}

const char* SharedEmpty() {
    return g_empty;
}

// Compares addresses, not characters: a separate buffer spelling .notdef counts as a glyph name
// here. Entries therefore have to pass through AddString, which maps such texts to the shared
// ones.
bool IsNoGlyph(const char* name) {
    return name == nullptr || name == g_notdef || name == g_empty;
}

// ---- the byte pool ----

namespace {

// Keeps a small pool from allocating a block for each short text.
constexpr std::size_t kMinBlock = 256;

// The length kept for a buffer: 0 without one.
std::int32_t Count(const unsigned char* data, std::int64_t length) {
    if (data == nullptr)
        return 0;
    // Clamps before narrowing; a bare cast would turn a length of 4294967301 into 5.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, INT32_MIN, INT32_MAX));
}

} // namespace

// Earlier blocks stay where they are, so pointers already handed out remain valid. The unused tail
// of the previous block is given up, since m_nUsed describes the last block alone.
void CBytePool::Reserve(std::size_t n) {
    if (n == 0 || (!m_aBlocks.empty() && m_aBlocks.back().m_nSize - m_nUsed >= n))
        return;
    m_aBlocks.push_back({std::unique_ptr<unsigned char, SFree>(static_cast<unsigned char*>(BSE::AllocateOrThrow(n))), n});
    m_nUsed = 0;
    m_nTotal += n;
}

unsigned char* CBytePool::Allocate(std::size_t n) {
    // A request for 0 bytes still takes one, so the pointer lies inside a block and Owns
    // recognises it. Pieces are packed without alignment, which suits byte data only.
    n = std::max<std::size_t>(n, 1);
    // Small requests starting from an empty pool get blocks of 256, 256, 256 and then 384 bytes,
    // half of the 768 held by then.
    if (m_aBlocks.empty() || m_aBlocks.back().m_nSize - m_nUsed < n)
        Reserve(std::max({n, kMinBlock, m_nTotal / 2}));
    unsigned char* p = m_aBlocks.back().m_pData.get() + m_nUsed;
    m_nUsed += n;
    return p;
}

bool CBytePool::Owns(const void* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const SBlock& b : m_aBlocks) {
        const auto start = reinterpret_cast<std::uintptr_t>(b.m_pData.get());
        // Subtracting the start avoids computing an end address that could overflow. A null
        // pointer lies below any block and is not owned.
        if (at >= start && at - start < b.m_nSize)
            return true;
    }
    return false;
}

void CBytePool::Clear() {
    m_aBlocks.clear();
    m_aBlocks.shrink_to_fit();
    m_nUsed = 0;
    m_nTotal = 0;
}

// ---- the model ----

CPFB::CPFB() {
    Init();
}

CPFB::~CPFB() {
    Clear();
}

// Sets the counts to 0 without touching the vectors, so Clear empties those first. The flags
// m_bPFB, m_bHexEncrypted, m_bRepaired and m_bDamaged are not reset here and survive a Clear.
void CPFB::Init() {
    m_szFontName = nullptr;
    for (auto& entry : m_aszEncoding)
        entry = g_empty;
    m_iPaintType = 0;
    m_iFontType = 1;
    const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    std::memcpy(m_adFontMatrix, matrix, sizeof matrix);
    for (auto& v : m_adFontBBox)
        v = 0;
    m_iUniqueID = 0;
    m_dStrokeWidth = 0;
    m_nGlyphs = 0;
    m_iFID = 0;
    m_szVersion = m_szNotice = m_szCopyright = nullptr;
    m_szFullName = m_szFamilyName = m_szWeight = nullptr;
    m_dItalicAngle = 0;
    m_bIsFixedPitch = false;
    m_dUnderlinePosition = -100;
    m_dUnderlineThickness = 50;
    m_nSubrs = 0;
    for (auto& v : m_adBlueValues)
        v = 0;
    for (auto& v : m_adOtherBlues)
        v = 0;
    for (auto& v : m_adFamilyBlues)
        v = 0;
    for (auto& v : m_adFamilyOtherBlues)
        v = 0;
    for (auto& v : m_adStemSnapH)
        v = 0;
    for (auto& v : m_adStemSnapV)
        v = 0;
    m_nBlueValues = m_nOtherBlues = m_nFamilyBlues = m_nFamilyOtherBlues = 0;
    m_nStemSnapH = m_nStemSnapV = 0;
    m_dBlueScale = 0.039625;
    m_iBlueShift = 7;
    m_iBlueFuzz = 1;
    m_dStdHW = m_dStdVW = 0;
    m_bForceBold = false;
    m_iLanguageGroup = 0;
    m_iLenIV = 4;
    m_dExpansionFactor = 0.06;
    m_szCIDFontName = m_szRegistry = m_szOrdering = nullptr;
    m_iSupplement = 0;
    m_iCIDFontVersion = m_iCIDFontRevision = m_iCIDFontType = 0;
    m_iCIDCount = 8720;
    m_iUIDBase = 0;
    m_nFDs = 0;
    m_nAxes = 0;
    m_nMasters = 0;
    m_dForceBoldThreshold = 0;
    for (auto& v : m_adDesignVector)
        v = 0;
    m_nLength1 = m_nLength2 = m_nLength3 = 0;
    m_nStrings = 0;
}

// A pointer into the pool is not the start of an allocation of its own, and freeing it would
// corrupt the heap.
void CPFB::FreeBytes(unsigned char* data) {
    if (data != nullptr && !m_charStrings.Owns(data))
        BSE::Free(data);
}

// Drops the name pointers only; the texts behind them stay in the pool until Clear.
void CPFB::FreeGlyphs() {
    for (unsigned char* p : m_apCharStrings)
        FreeBytes(p);
    m_apCharStrings.clear();
    m_anCharStringLengths.clear();
    m_aszGlyphNames.clear();
    m_nGlyphs = 0;
}

void CPFB::FreeSubrs() {
    for (unsigned char* p : m_apSubrs)
        FreeBytes(p);
    m_apSubrs.clear();
    m_anSubrLengths.clear();
    m_nSubrs = 0;
}

void CPFB::Clear() {
    // Buffers go before the pool: once its blocks were gone, Owns would answer false for pointers
    // into them, and FreeBytes would free that memory again.
    FreeGlyphs();
    FreeSubrs();
    m_charStrings.Clear();
    m_texts.Clear();
    while (!m_aFDArray.empty())
        m_aFDArray.pop_back();
    m_abFDSelect.clear();
    while (!m_aMasters.empty())
        m_aMasters.pop_back();
    m_adWeightVector.clear();
    m_adBlendDesignPositions.clear();
    m_adBlendDesignMap.clear();
    m_aszBlendAxisTypes.clear();
    Init();
}

const char* CPFB::AddString(const char* text) {
    if (text == nullptr)
        return nullptr;
    // The comparison by content maps a foreign .notdef to the shared one, which IsNoGlyph depends
    // on.
    if (text == g_notdef || std::strcmp(text, g_notdef) == 0)
        return g_notdef;
    if (*text == 0)
        return g_empty;
    return AddString(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

const char* CPFB::AddString(const PDF::CString& text) {
    if (text.GetLength() <= 0)
        return nullptr;
    return AddString(text.GetData(), static_cast<std::size_t>(text.GetLength()));
}

const char* CPFB::AddString(const unsigned char* data, std::size_t length) {
    if (length == 0)
        return nullptr;
    if (length == 7 && std::memcmp(data, g_notdef, 7) == 0)
        return g_notdef;
    // One byte more for the terminator. The source may lie in this same pool, because allocating
    // never moves a block.
    char* copy = reinterpret_cast<char*>(m_texts.Allocate(length + 1));
    std::memcpy(copy, data, length);
    copy[length] = 0;
    ++m_nStrings;
    return copy;
}

// A null argument leaves its fields alone. A replaced name keeps its room in the pool until Clear,
// and a registry text is what marks the model as CID-keyed.
void CPFB::SetFontName(const char* familyName, const char* fontName) {
    if (fontName != nullptr) {
        const char* name = AddString(fontName);
        m_szFontName = name;
        m_szFullName = name;
        if (m_szRegistry != nullptr)
            m_szCIDFontName = name;
    }
    if (familyName != nullptr)
        m_szFamilyName = AddString(familyName);
}

void CPFB::SetDesignVector(const double* coordinates) {
    const int k = m_nAxes;
    double u[kMaxAxes] = {};
    double range[kMaxAxes] = {};
    for (int a = 0; a < k && a < kMaxAxes; ++a) {
        // Four numbers per axis: design value p maps to q, and r maps to s. With 200, 0, 800, 1 a
        // coordinate of 350 becomes 0.25, and 900 is first held to 800 and becomes 1.
        const double p = m_adBlendDesignMap[4 * a];
        const double q = m_adBlendDesignMap[4 * a + 1];
        const double r = m_adBlendDesignMap[4 * a + 2];
        const double s = m_adBlendDesignMap[4 * a + 3];
        const double c = std::max(std::min(coordinates[a], r), p);
        // A degenerate map (both points at one design value) puts every coordinate at
        // the first point.
        u[a] = r != p ? q + (c - p) * (s - q) / (r - p) : q;
        range[a] = s - q;
    }
    // Fills the weight vector but never resizes it, so it must already have one entry per master.
    for (int m = 0; m < m_nMasters && m < static_cast<int>(m_adWeightVector.size()); ++m) {
        double w = 1;
        for (int a = 0; a < k && a < kMaxAxes; ++a) {
            const double position = m_adBlendDesignPositions[static_cast<std::size_t>(m * k + a)];
            // The weight falls linearly with the distance from the master: at 0.25 on a single
            // axis, masters at 0 and 1 get 0.75 and 0.25. An axis without range contributes the
            // factor 1.
            const double d = range[a] != 0 ? (u[a] - position) / range[a] : 0;
            w *= 1 - std::fabs(d);
        }
        m_adWeightVector[static_cast<std::size_t>(m)] = w;
    }
}

// Needs one value per master and does not normalise: weights 0.75 and 0.25 with values 100 and 200
// give 125.
double CPFB::Blend(const double* values) const {
    double sum = 0;
    for (int m = 0; m < m_nMasters && m < static_cast<int>(m_adWeightVector.size()); ++m)
        sum += m_adWeightVector[static_cast<std::size_t>(m)] * values[m];
    return sum;
}

void CPFB::ResizeGlyphs(int n) {
    FreeGlyphs();
    if (n < 0)
        n = 0;
    m_aszGlyphNames.assign(static_cast<std::size_t>(n), nullptr);
    m_apCharStrings.assign(static_cast<std::size_t>(n), nullptr);
    m_anCharStringLengths.assign(static_cast<std::size_t>(n), 0);
    m_nGlyphs = n;
    if (n > 0)
        m_aszGlyphNames[0] = g_notdef;
}

void CPFB::SetCharString(int i, unsigned char* data, std::int64_t length) {
    // The buffer is taken over even when the index is out of range, so the caller must not free it
    // in either case.
    if (i < 0 || i >= m_nGlyphs) {
        BSE::Free(data);
        return;
    }
    // The new buffer must not be the one already stored, which is released here.
    FreeBytes(m_apCharStrings[static_cast<std::size_t>(i)]);
    m_apCharStrings[static_cast<std::size_t>(i)] = data;
    m_anCharStringLengths[static_cast<std::size_t>(i)] = Count(data, length);
}

void CPFB::ReleaseCharString(int i) {
    if (i < 0 || i >= m_nGlyphs)
        return;
    FreeBytes(m_apCharStrings[static_cast<std::size_t>(i)]);
    m_apCharStrings[static_cast<std::size_t>(i)] = nullptr;
    m_anCharStringLengths[static_cast<std::size_t>(i)] = 0;
}

void CPFB::CompactCharStrings() {
    if (m_charStrings.GetSize() == 0)
        return;
    // A buffer of the block holds at least its length (a charstring emptied by the check
    // keeps one byte).
    const auto held = [](std::int32_t length) { return static_cast<std::size_t>(std::max<std::int32_t>(length, 1)); };
    std::size_t live = 0;
    for (std::size_t i = 0; i < m_apCharStrings.size(); ++i)
        if (m_charStrings.Owns(m_apCharStrings[i]))
            live += held(m_anCharStringLengths[i]);
    for (std::size_t i = 0; i < m_apSubrs.size(); ++i)
        if (m_charStrings.Owns(m_apSubrs[i]))
            live += held(m_anSubrLengths[i]);
    // With 1000 bytes in the pool, 400 live bytes are moved, while 500 stay where they are.
    if (2 * live >= m_charStrings.GetSize())
        return;
    CBytePool compact;
    // Reserves the exact sum, so the allocations below fit into this one block. A failing
    // allocation throws here, before any pointer has changed.
    compact.Reserve(live);
    const auto move = [&](std::vector<unsigned char*>& data, const std::vector<std::int32_t>& lengths) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Null entries and buffers with an allocation of their own keep their pointers.
            if (!m_charStrings.Owns(data[i]))
                continue;
            unsigned char* p = compact.Allocate(held(lengths[i]));
            if (lengths[i] > 0)
                std::memcpy(p, data[i], static_cast<std::size_t>(lengths[i]));
            data[i] = p;
        }
    };
    move(m_apCharStrings, m_anCharStringLengths);
    move(m_apSubrs, m_anSubrLengths);
    // Frees the old blocks, which is possible only now that the pointers into them have been
    // replaced.
    m_charStrings = std::move(compact);
}

// Stores the name pointer as it is, so the text must live as long as the model: pooled or shared.
// The index returned is the count before the call.
int CPFB::AddGlyph(const char* pooledName, unsigned char* data, std::int64_t length) {
    m_aszGlyphNames.push_back(pooledName);
    m_apCharStrings.push_back(data);
    m_anCharStringLengths.push_back(Count(data, length));
    return m_nGlyphs++;
}

void CPFB::ResizeSubrs(int n) {
    FreeSubrs();
    if (n < 0)
        n = 0;
    m_apSubrs.assign(static_cast<std::size_t>(n), nullptr);
    m_anSubrLengths.assign(static_cast<std::size_t>(n), 0);
    m_nSubrs = n;
}

// Follows the ownership rules of SetCharString.
void CPFB::SetSubr(int i, unsigned char* data, std::int64_t length) {
    if (i < 0 || i >= m_nSubrs) {
        BSE::Free(data);
        return;
    }
    FreeBytes(m_apSubrs[static_cast<std::size_t>(i)]);
    m_apSubrs[static_cast<std::size_t>(i)] = data;
    m_anSubrLengths[static_cast<std::size_t>(i)] = Count(data, length);
}

int CPFB::FindGlyph(const char* name) const {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < m_nGlyphs; ++i) {
        const char* g = m_aszGlyphNames[static_cast<std::size_t>(i)];
        // Compares the characters because equal names may be separate copies in the pool. Unnamed
        // glyphs are passed over.
        if (g != nullptr && std::strcmp(g, name) == 0)
            return i;
    }
    return -1;
}

} // namespace PFB
