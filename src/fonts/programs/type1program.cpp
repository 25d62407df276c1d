// The Type 1 font program: metrics from the model's dictionaries, widths, names,
// Unicode values and outlines from its CharStrings, subsetting, renaming, merging and
// hashing.
#include "fonts/programs/type1program.h"

#include <algorithm>
#include <cstring>

#include "base/hash.h"
#include "base/memory.h"
#include "base/trace.h"
#include "fonts/cffconv/converters.h"
#include "fonts/programs/charstrings.h"
#include "fonts/type1/pfm.h"

namespace PDF {

using namespace FontProgramDetail;

namespace {

bool IsEmptyName(const char* name) {
    return name == nullptr || *name == 0;
}
bool IsNotdefOrEmpty(const char* name) {
    return IsEmptyName(name) || std::strcmp(name, ".notdef") == 0;
}

unsigned char* CopyBytes(const unsigned char* data, std::int64_t length) {
    if (data == nullptr || length <= 0)
        return nullptr;
    auto* copy = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(length)));
    std::memcpy(copy, data, static_cast<std::size_t>(length));
    return copy;
}

bool SameBytes(const unsigned char* a, std::int64_t na, const unsigned char* b, std::int64_t nb) {
    return na == nb && (na <= 0 || std::memcmp(a, b, static_cast<std::size_t>(na)) == 0);
}

} // namespace

CFontProgramType1::CFontProgramType1() = default;

CFontProgramType1::~CFontProgramType1() {
    Clear();
}

const CGlyphNameIndex& CFontProgramType1::Names() {
    if (!m_pNames)
        m_pNames = std::make_unique<CGlyphNameIndex>(m_font);
    return *m_pNames;
}

void CFontProgramType1::DropNames() {
    m_pNames.reset();
}

bool CFontProgramType1::IsCIDFont() {
    return m_font.m_szRegistry != nullptr || !m_font.m_aFDArray.empty();
}

bool CFontProgramType1::Read(BSE::CBufferedInputStream* stream, const unsigned short*, bool) {
    Clear();
    DropNames();
    m_font.Clear();
    return m_font.Read(stream, true);
}

bool CFontProgramType1::Write(BSE::CBufferedOutputStream* stream) {
    return m_font.Write(stream, false);
}

bool CFontProgramType1::WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                         bool install, bool unicode) {
    if (fileName != nullptr && std::strstr(fileName, ".ttf") != nullptr)
        return FontProgramDetail::WriteTrueType(this, stream, font, unicode);
    if (fileName != nullptr && std::strstr(fileName, ".otf") != nullptr) {
        // The outlines as CFF, the metrics and codes from this program.
        CFF::CCFF cff;
        if (!CFF::ImportType1(cff, m_font)) {
            BSE_TRACE("E", kFontProgramComponent, "The Type 1 program could not be converted to CFF.");
            return false;
        }
        return FontProgramDetail::WriteOpenType(this, cff, stream, font, unicode);
    }
    return WriteType1(stream, font, fileName, install, unicode);
}

const unsigned short* CFontProgramType1::GetFontName() {
    const char* n = m_font.m_szFontName;
    unsigned short name[128];
    BytesToName(reinterpret_cast<const unsigned char*>(n), n != nullptr ? std::strlen(n) : 0, name);
    std::size_t length = 0;
    while (name[length] != 0)
        ++length;
    m_aName.assign(name, name + length + 1);
    return m_aName.data();
}

int CFontProgramType1::GetFirstChar() {
    for (int c = 0; c <= 254; ++c)
        if (!IsEmptyName(m_font.m_aszEncoding[c]))
            return c;
    return 255;
}

int CFontProgramType1::GetLastChar() {
    for (int c = 255; c >= 1; --c)
        if (!IsEmptyName(m_font.m_aszEncoding[c]))
            return c;
    return 0;
}

const double* CFontProgramType1::GetWidths() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bWidths) {
        Fill(m_aWidths, static_cast<std::size_t>(n), 0.0);
        PFB::CType1CharWidthParser parser(&m_font);
        for (int g = 0; g < n; ++g) {
            parser.m_dWx = 0;
            parser.ParseWidth(m_font.m_apCharStrings[static_cast<std::size_t>(g)],
                              m_font.m_anCharStringLengths[static_cast<std::size_t>(g)]);
            m_aWidths[static_cast<std::size_t>(g)] = parser.m_dWx * m_font.m_adFontMatrix[0] * 1000.0;
        }
        m_bWidths = true;
    }
    return m_aWidths.data();
}

const char* const* CFontProgramType1::GetGlyphNames() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bGlyphNames) {
        Fill(m_aGlyphNames, static_cast<std::size_t>(n), nullptr);
        std::copy(m_font.m_aszGlyphNames.begin(), m_font.m_aszGlyphNames.begin() + n, m_aGlyphNames.begin());
        m_bGlyphNames = true;
    }
    return m_aGlyphNames.data();
}

const char* const* CFontProgramType1::GetEncoding() {
    if (IsCIDFont())
        return nullptr;
    // The model's own table, every entry a text: a missing one is the empty text, which
    // names no glyph as well.
    for (const char*& name : m_font.m_aszEncoding)
        if (name == nullptr)
            name = PFB::SharedEmpty();
    return m_font.m_aszEncoding;
}

const unsigned short* CFontProgramType1::GetUnicodes() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bUnicodes) {
        m_aUnicodes.assign(static_cast<std::size_t>(n), 0);
        for (int g = 0; g < n; ++g)
            m_aUnicodes[static_cast<std::size_t>(g)] =
                GlyphNameToUnicode(m_font.m_aszGlyphNames[static_cast<std::size_t>(g)]);
        m_bUnicodes = true;
    }
    return m_aUnicodes.data();
}

bool CFontProgramType1::GetFontMatrix(double matrix[6]) {
    std::copy(m_font.m_adFontMatrix, m_font.m_adFontMatrix + 6, matrix);
    return true;
}

int CFontProgramType1::GetFontWeight() {
    return m_font.m_szWeight != nullptr && std::strcmp(m_font.m_szWeight, "Bold") == 0 ? 700 : 400;
}

unsigned int CFontProgramType1::GetFlags() {
    unsigned int flags = 32;
    if (m_font.m_bIsFixedPitch)
        flags |= 1;
    if (m_font.m_dItalicAngle != 0)
        flags |= 64;
    if (m_font.m_bForceBold)
        flags |= 0x40000;
    return flags;
}

bool CFontProgramType1::GetFontBBox(double box[4]) {
    std::copy(m_font.m_adFontBBox, m_font.m_adFontBBox + 4, box);
    return false;
}

double CFontProgramType1::GetAscent() {
    return Ascent(m_font.m_adBlueValues, m_font.m_nBlueValues, m_font.m_adFontBBox[3]);
}

double CFontProgramType1::GetDescent() {
    return Descent(m_font.m_adOtherBlues, m_font.m_nOtherBlues, m_font.m_adFontBBox[1]);
}

const unsigned short* CFontProgramType1::GetCodeToGlyphMap(int n, bool, const char* const* names) {
    if (m_bCodeToGlyph || names == nullptr)
        return m_bCodeToGlyph ? m_aCodeToGlyph.data() : nullptr;
    if (n <= 0)
        return nullptr;
    m_aCodeToGlyph.assign(static_cast<std::size_t>(n), 0xFFFF);
    for (int i = 0; i < n; ++i) {
        if (IsEmptyName(names[i]))
            continue;
        if (std::strcmp(names[i], ".notdef") == 0) {
            m_aCodeToGlyph[static_cast<std::size_t>(i)] = 0;
            continue;
        }
        const int g = Names().Find(names[i]);
        if (g >= 0 && g < 0xFFFF)
            m_aCodeToGlyph[static_cast<std::size_t>(i)] = static_cast<unsigned short>(g);
    }
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

bool CFontProgramType1::HasGlyph(int glyph) {
    return glyph >= 0 && glyph < GetGlyphCount() &&
           m_font.m_anCharStringLengths[static_cast<std::size_t>(glyph)] != 0;
}

const CFontProgram::COutline* CFontProgramType1::GetOutline(int glyph, bool hints) {
    std::unique_ptr<COutline>* slot = OutlineSlot(glyph);
    if (slot == nullptr)
        return nullptr;
    if (!*slot) {
        CType1CharstringToOutlineConverter converter(&m_font, hints, &Names());
        slot->reset(converter.Convert(m_font.m_apCharStrings[static_cast<std::size_t>(glyph)],
                                      m_font.m_anCharStringLengths[static_cast<std::size_t>(glyph)]));
    }
    return slot->get();
}

bool CFontProgramType1::SetFontName(const unsigned short* name) {
    const std::string bytes = NameToBytes(name);
    m_font.SetFontName(bytes.c_str(), bytes.c_str());
    return true;
}

bool CFontProgramType1::SetEncoding(const char* const* names) {
    // The encoding is handed out from the model: no cache is kept beside it.
    std::vector<const char*>().swap(m_aEncoding);
    for (int c = 0; c < 256; ++c) {
        const char* name = names != nullptr && names[c] != nullptr ? names[c] : "";
        m_font.m_aszEncoding[c] = m_font.AddString(name);
    }
    return true;
}

bool CFontProgramType1::SetFontWeight(int weight) {
    if (weight == 700)
        m_font.m_szWeight = m_font.AddString("Bold");
    return true;
}

bool CFontProgramType1::SetFlags(unsigned int flags) {
    if ((flags & 1) != 0)
        m_font.m_bIsFixedPitch = true;
    if ((flags & 0x40000) != 0)
        m_font.m_bForceBold = true;
    return true;
}

bool CFontProgramType1::ExtendFontBBox(double llx, double lly, double urx, double ury) {
    double* b = m_font.m_adFontBBox;
    b[0] = std::min(b[0], llx);
    b[1] = std::min(b[1], lly);
    b[2] = std::max(b[2], urx);
    b[3] = std::max(b[3], ury);
    return true;
}

bool CFontProgramType1::SetItalicAngle(double angle) {
    m_font.m_dItalicAngle = angle;
    return true;
}

bool CFontProgramType1::SetAscent(double value) {
    m_font.m_adFontBBox[3] = std::max(m_font.m_adFontBBox[3], value);
    return true;
}

bool CFontProgramType1::SetDescent(double value) {
    m_font.m_adFontBBox[1] = std::min(m_font.m_adFontBBox[1], value);
    return true;
}

bool CFontProgramType1::SetStemV(double value) {
    m_font.m_dStdVW = value;
    return true;
}

bool CFontProgramType1::SetStemH(double value) {
    m_font.m_dStdHW = value;
    return true;
}

bool CFontProgramType1::Subset(unsigned int) {
    if (m_aUsage.empty())
        return false;
    const int n = GetGlyphCount();
    const int marked = std::min(n, static_cast<int>(m_aUsage.size()));
    int w = 0;
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        if (g < marked && m_aUsage[gi] != 0) {
            const auto wi = static_cast<std::size_t>(w);
            if (w != g) {
                m_font.m_aszGlyphNames[wi] = m_font.m_aszGlyphNames[gi];
                m_font.m_apCharStrings[wi] = m_font.m_apCharStrings[gi];
                m_font.m_anCharStringLengths[wi] = m_font.m_anCharStringLengths[gi];
                m_font.m_apCharStrings[gi] = nullptr;
                m_font.m_anCharStringLengths[gi] = 0;
            }
            m_aUsage[wi] = 1;
            ++w;
        } else {
            m_font.ReleaseCharString(g);
            m_font.m_aszGlyphNames[gi] = nullptr;
        }
    }
    if (w == n)
        return false;
    for (std::size_t i = static_cast<std::size_t>(w); i < m_aUsage.size(); ++i)
        m_aUsage[i] = 0;
    m_font.m_aszGlyphNames.resize(static_cast<std::size_t>(w));
    m_font.m_apCharStrings.resize(static_cast<std::size_t>(w));
    m_font.m_anCharStringLengths.resize(static_cast<std::size_t>(w));
    m_font.m_nGlyphs = w;
    m_font.CompactCharStrings();
    DropNames();
    m_aOutlines.clear();
    DropGlyphCaches();
    return true;
}

bool CFontProgramType1::CompleteSubset() {
    if (m_aUsage.empty())
        return false;
    const int n = std::min(GetGlyphCount(), static_cast<int>(m_aUsage.size()));
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        const char* name = m_font.m_aszGlyphNames[gi];
        if (m_aUsage[gi] == 0 && name != nullptr && std::strcmp(name, ".notdef") == 0) {
            m_aUsage[gi] = 1;
        } else if (m_aUsage[gi] != 0) {
            CType1SeacChecker checker(&m_font, m_aUsage.data(), &Names());
            checker.Check(m_font.m_apCharStrings[gi], m_font.m_anCharStringLengths[gi]);
        }
    }
    return true;
}

int CFontProgramType1::DuplicateGlyph(int glyph, int code, const char* name) {
    if (glyph < 0 || glyph >= GetGlyphCount() || code < 0 || code > 255 || name == nullptr)
        return 0;
    const auto gi = static_cast<std::size_t>(glyph);
    const char* pooled = m_font.AddString(name);
    m_font.m_aszEncoding[code] = pooled;
    const int added =
        m_font.AddGlyph(pooled, CopyBytes(m_font.m_apCharStrings[gi], m_font.m_anCharStringLengths[gi]),
                        m_font.m_anCharStringLengths[gi]);
    DropNames();
    if (m_bWidths)
        m_aWidths.push_back(m_aWidths[gi]);
    if (!m_aUsage.empty())
        m_aUsage.push_back(0);
    if (m_bGlyphNames)
        m_aGlyphNames.push_back(pooled);
    m_aUnicodes.clear();
    m_bUnicodes = false;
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

int CFontProgramType1::OnMerge(CFontProgram* otherProgram, unsigned int flags) {
    auto* other = dynamic_cast<CFontProgramType1*>(otherProgram);
    if (other == nullptr || IsCIDFont() || other->IsCIDFont())
        return 0;
    PFB::CPFB& a = m_font;
    PFB::CPFB& b = other->m_font;
    if (!NearlyEqual(a.m_adFontMatrix, b.m_adFontMatrix, 6, 1e-6))
        return 0;
    if (!SameBlues(a.m_adBlueValues, a.m_nBlueValues, b.m_adBlueValues, b.m_nBlueValues) ||
        !SameBlues(a.m_adOtherBlues, a.m_nOtherBlues, b.m_adOtherBlues, b.m_nOtherBlues) ||
        a.m_nSubrs != b.m_nSubrs)
        return 0;
    for (int i = 0; i < a.m_nSubrs; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (!SameBytes(a.m_apSubrs[si], a.m_anSubrLengths[si], b.m_apSubrs[si], b.m_anSubrLengths[si]))
            return 0;
    }
    // Shared and new glyphs; every comparison runs before anything changes.
    int shared = 0, added = 0;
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
        if (a.m_anCharStringLengths[gi] == 1 && a.m_apCharStrings[gi] != nullptr &&
            a.m_apCharStrings[gi][0] == 14)
            continue;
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
            if (usage && !other->m_aUsage.empty() && otherUsage != 0 &&
                static_cast<std::size_t>(g) < m_aUsage.size())
                m_aUsage[static_cast<std::size_t>(g)] = 1;
            continue;
        }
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
        const std::int64_t len = std::max<std::int64_t>(f.m_anSubrLengths[si], 0);
        FeedCount(hash, static_cast<std::uint64_t>(len));
        Feed(hash, f.m_apSubrs[si], static_cast<std::size_t>(len));
    }
}

} // namespace

void CFontProgramType1::HashFont(BSE::CHashFunction& hash) {
    const unsigned char cid = IsCIDFont() ? 1 : 0;
    hash.Update(&cid, 1);
    HashPrivate(hash, m_font);
    if (cid != 0) {
        const std::int32_t fds = static_cast<std::int32_t>(m_font.m_aFDArray.size());
        hash.Update(&fds, sizeof fds);
        for (const auto& fd : m_font.m_aFDArray)
            if (fd)
                HashPrivate(hash, *fd);
    }
}

void CFontProgramType1::HashGlyph(BSE::CHashFunction& hash, int glyph, bool) {
    if (glyph < 0 || glyph >= GetGlyphCount())
        return;
    const auto gi = static_cast<std::size_t>(glyph);
    const std::int64_t len = std::max<std::int64_t>(m_font.m_anCharStringLengths[gi], 0);
    FeedCount(hash, static_cast<std::uint64_t>(len));
    Feed(hash, m_font.m_apCharStrings[gi], static_cast<std::size_t>(len));
}

} // namespace PDF
