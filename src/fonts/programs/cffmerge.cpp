// Merging two CFF programs of one font, and the digests of CFF fonts and glyphs.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/hash.h"
#include "base/trace.h"
#include "fonts/cff/tables.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/charstrings.h"

namespace PDF {

using namespace FontProgramDetail;

namespace {

// Traces the refusal and leaves the enclosing function with 0. The do/while wrapper makes the
// macro a single statement, so it can stand under an if without braces.
#define ABORT_MERGE(...)                                                                                     \
    do {                                                                                                     \
        BSE_TRACE("D", kFontProgramComponent, __VA_ARGS__);                                                  \
        return 0;                                                                                            \
    } while (0)

// The lengths are compared first, so NearlyEqual reads na elements only when both arrays have that
// many.
bool SameArray(const double* a, int na, const double* b, int nb) {
    return na == nb && NearlyEqual(a, b, na, 0.01);
}

// The DICT comparison: null when the dictionaries agree, else the refusal's message.
const char* CompareDicts(const CFF::CDictionary& a, const CFF::CDictionary& b) {
    // The tolerance is finer than the 0.01 used below because matrix entries are commonly near
    // 0.001; 0.01 would let clearly different scales pass as equal.
    if (a.bFontMatrix != b.bFontMatrix || !NearlyEqual(a.FontMatrix, b.FontMatrix, 6, 1e-5))
        return "Aborting CFF merge because of different font matrices.";
    if (!NearlyEqual(a.FontBBox, b.FontBBox, 4, 0.01))
        return "Aborting CFF merge because of different FontBBox.";
    if (a.CharstringType != b.CharstringType)
        return "Aborting CFF merge because of different CharstringType.";
    if (!SameArray(a.BlueValues, a.nBlueValues, b.BlueValues, b.nBlueValues))
        return "Aborting CFF merge because of different BlueValues.";
    if (!SameArray(a.OtherBlues, a.nOtherBlues, b.OtherBlues, b.nOtherBlues))
        return "Aborting CFF merge because of different OtherBlues.";
    if (!NearlyEqual(&a.StdHW, &b.StdHW, 1, 0.01))
        return "Aborting CFF merge because of different StdHW.";
    if (!NearlyEqual(&a.StdVW, &b.StdVW, 1, 0.01))
        return "Aborting CFF merge because of different StdVW.";
    if (!SameArray(a.StemSnapH, a.nStemSnapH, b.StemSnapH, b.nStemSnapH))
        return "Aborting CFF merge because of different StemSnapH.";
    if (!SameArray(a.StemSnapV, a.nStemSnapV, b.StemSnapV, b.nStemSnapV))
        return "Aborting CFF merge because of different StemSnapV.";
    // Charstrings call subroutines by number. Equal charstring bytes therefore give equal glyphs
    // only while the subroutine lists agree as well.
    if (!(a.subrs == b.subrs))
        return "Aborting CFF merge because of different font dict subr.";
    return nullptr;
}

// Gives the SID, or the CID in a CID-keyed font. A glyph past the end of the charset reads as 0,
// the key of .notdef, which the key loop of OnMerge passes over.
int SIDOf(const CFF::CDictionary& f, int g) {
    return static_cast<std::size_t>(g) < f.charset.size() ? f.charset[static_cast<std::size_t>(g)] : 0;
}

// Returns -1 for a glyph without an FDSelect entry, so callers test the range before they index
// fdArray with the result.
int FDOf(const CFF::CDictionary& f, int g) {
    return static_cast<std::size_t>(g) < f.fdSelect.size() ? f.fdSelect[static_cast<std::size_t>(g)] : -1;
}

// A glyph draws when its charstring is not empty and does not start with endchar, or
// (name-keyed) when it is the space.
bool Draws(const CFF::CDictionary& f, int g) {
    const CFF::CData& cs = f.charStrings[g];
    if (cs.len > 0 && cs.data != nullptr && cs.data[0] != 14)
        return true;
    // The charset of a CIDFont holds CIDs, where 1 need not mean the space, so this exception is
    // limited to name-keyed fonts.
    return !f.IsCIDFont() && SIDOf(f, g) == 1;
}

} // namespace

// Merges in two phases. The first compares both programs and records in plan where each glyph
// comes from, without changing either font; the second copies the planned glyphs. That order lets
// a refusal at any point leave this program's font data as it was. The result is 0 for a refusal,
// 1 when glyphs were taken over, and 2 when there is nothing to take.
int CFontProgramType1C::OnMerge(CFontProgram* otherProgram, unsigned int flags) {
    // The cast also yields null for a program of another type, which is refused like a missing
    // font.
    auto* other = dynamic_cast<CFontProgramType1C*>(otherProgram);
    if (other == nullptr || GetFont() == nullptr || other->GetFont() == nullptr)
        return 0;
    CFF::CDictionary& a = *GetFont();
    const CFF::CDictionary& b = *other->GetFont();
    const CFF::CCFF& bcff = other->m_cff;
    const bool cid = a.IsCIDFont();
    if (cid != b.IsCIDFont())
        ABORT_MERGE("Aborting CFF merge because of CID type difference.");
    if (const char* message = CompareDicts(a, b))
        ABORT_MERGE("%s", message);
    if (m_cff.globalSubrs.count != bcff.globalSubrs.count)
        return 0;
    // Global subroutines are called by number from the charstrings, so one differing entry could
    // change the glyphs taken over.
    for (int i = 0; i < m_cff.globalSubrs.count; ++i)
        if (!(m_cff.globalSubrs[i] == bcff.globalSubrs[i]))
            ABORT_MERGE("Aborting CFF merge because of different global subr.");
    // Equal sizes let one Font DICT index, checked against fds, address both arrays below.
    if (cid && a.fdArray.size() != b.fdArray.size())
        ABORT_MERGE("Aborting CFF merge because of different FDArray.");

    const int na = a.GetGlyphCount(), nb = b.GetGlyphCount();
    // The position in plan is the glyph index after the merge. With na = 3, own glyph 1 empty and
    // matched by the other's glyph 2, and the other's glyph 3 unknown here, the plan ends as {-1,
    // 2, -1, 3}: slot 1 is filled in place and one glyph is appended.
    std::vector<int> plan(static_cast<std::size_t>(na), -1); // -1 keep own, k take glyph k
    std::vector<bool> taken(static_cast<std::size_t>(nb), false);
    const std::size_t fds = a.fdArray.size();
    // Per Font DICT: compared marks those already checked, copyFD those to overwrite with the
    // other's, and ownUses those that a drawing glyph of this font depends on.
    std::vector<bool> compared(fds, false), copyFD(fds, false), ownUses(fds, false);
    if (cid)
        for (int g = 0; g < na; ++g)
            if (FDOf(a, g) >= 0 && static_cast<std::size_t>(FDOf(a, g)) < fds && Draws(a, g))
                ownUses[static_cast<std::size_t>(FDOf(a, g))] = true;
    // Null means no objection, which includes an index out of range and a Font DICT already
    // compared. The lambda returns its message instead of using ABORT_MERGE, whose return 0 would
    // become a null pointer here and read as agreement.
    auto compareFD = [&](int fd) -> const char* {
        if (fd < 0 || static_cast<std::size_t>(fd) >= fds || compared[static_cast<std::size_t>(fd)])
            return nullptr;
        compared[static_cast<std::size_t>(fd)] = true;
        const auto& fa = a.fdArray[static_cast<std::size_t>(fd)];
        const auto& fb = b.fdArray[static_cast<std::size_t>(fd)];
        if (!fa || !fb)
            return fa || fb ? "Aborting CFF merge because of different FDArray." : nullptr;
        return CompareDicts(*fa, *fb);
    };
    // Appends glyph k of the other program. The taken flag keeps it from being added twice when
    // both the index pass and the key pass reach it.
    auto take = [&](int k) {
        if (!taken[static_cast<std::size_t>(k)]) {
            taken[static_cast<std::size_t>(k)] = true;
            plan.push_back(k);
        }
    };
    // Counts matches between glyphs that draw in both fonts. Just the test against zero uses it,
    // so a glyph counted by index and again by key does no harm.
    int shared = 0;
    bool encodingUpdate = false;
    // Own glyphs by key: the first glyph of each SID or CID, and of each custom name.
    const std::vector<int>& sids = SIDs();
    // The views borrow text from the strings of m_cff. The map is last searched before the copying
    // phase starts registering names with GetSID.
    std::unordered_map<std::string_view, int> ownNames;
    for (int g = 0; !cid && g < na; ++g) {
        const int sid = SIDOf(a, g);
        // Standard SIDs mean the same name in both programs and are found through sids. A custom
        // SID is a position in its own font's String INDEX, so the same number may stand for
        // different names and the text has to be compared.
        const char* s = sid >= CFF::kStandardStringCount ? m_cff.GetString(sid) : nullptr;
        if (s != nullptr)
            ownNames.emplace(s, g);
    }

    // With this bit set, name-keyed glyphs are first matched by index: where both fonts draw at
    // the same index, the charstrings must be identical.
    if ((flags & 1) != 0 && !cid) {
        for (int i = 0; i < std::min(na, nb); ++i) {
            if (!Draws(b, i))
                continue;
            if (Draws(a, i)) {
                if (!(a.charStrings[i] == b.charStrings[i]))
                    ABORT_MERGE("Aborting CFF merge because of different char string (GID %d).", i);
                ++shared;
            } else {
                take(i);
            }
        }
        // Glyphs past this font's count are taken whether they draw or not, and being marked as
        // taken they are skipped by the key pass.
        for (int i = na; i < nb; ++i)
            take(i);
    }

    // Matches the remaining glyphs by CID, standard SID or custom name. An unknown key is
    // appended, an empty own slot is filled, and two drawing glyphs must agree.
    for (int k = 0; k < nb; ++k) {
        const int key = SIDOf(b, k);
        if (key == 0 || taken[static_cast<std::size_t>(k)])
            continue;
        const char* otherName = !cid && key >= CFF::kStandardStringCount ? bcff.GetString(key) : nullptr;
        int own = -1;
        if (cid || key < CFF::kStandardStringCount) {
            own = sids[static_cast<std::size_t>(key)];
        } else if (otherName != nullptr) {
            const auto it = ownNames.find(otherName);
            own = it != ownNames.end() ? it->second : -1;
        }
        // plan and the own charstrings are indexed with own below, so an index beyond the glyph
        // count is treated as not found.
        if (own >= na)
            own = -1;
        if (own < 0) {
            if (cid) {
                const int fd = FDOf(b, k);
                if (fd >= 0 && static_cast<std::size_t>(fd) < fds &&
                    !compared[static_cast<std::size_t>(fd)]) {
                    // A Font DICT in use here is compared rather than replaced.
                    if (ownUses[static_cast<std::size_t>(fd)]) {
                        if (const char* message = compareFD(fd))
                            ABORT_MERGE("%s", message);
                    } else {
                        // No drawing glyph here relies on this Font DICT, so the other's version
                        // may replace it once the whole merge is accepted.
                        copyFD[static_cast<std::size_t>(fd)] = true;
                    }
                }
            }
            take(k);
            continue;
        }
        // A glyph that is empty in the other program adds nothing and proves nothing: the own one
        // stays and shared is not raised.
        if (!Draws(b, k))
            continue;
        // The own slot exists but draws nothing, so the other's glyph goes into it and keeps this
        // font's glyph index.
        if (!Draws(a, own)) {
            plan[static_cast<std::size_t>(own)] = k;
            taken[static_cast<std::size_t>(k)] = true;
            continue;
        }
        if (!(a.charStrings[own] == b.charStrings[k])) {
            if (cid || key < CFF::kStandardStringCount)
                ABORT_MERGE("Aborting CFF merge because of different char string (SID %d).", key);
            ABORT_MERGE("Aborting CFF merge because of different char string (%s).",
                        otherName != nullptr ? otherName : "");
        }
        if (cid) {
            // The Font DICT supplies the local subroutines, so identical bytes under different
            // Font DICTs could still draw differently.
            if (FDOf(a, own) != FDOf(b, k))
                ABORT_MERGE("Aborting CFF merge because of different FDSelect.");
            if (const char* message = compareFD(FDOf(b, k)))
                ABORT_MERGE("%s", message);
        } else if ((flags & 8) != 0) {
            const int ownSID = SIDOf(a, own);
            // Checks each code that the other font gives to this glyph. Suppose the name has SID
            // 400 there and 395 here, and the other encodes code 65 with 400: an own entry of 395
            // agrees, 0 asks for an update, and anything else refuses the merge. The own entry is
            // compared with ownSID because custom numbers differ between fonts.
            for (int c = 0; c < 256; ++c) {
                if (b.encoding[c] != key)
                    continue;
                if (a.encoding[c] == 0)
                    encodingUpdate = true;
                else if (a.encoding[c] != ownSID)
                    ABORT_MERGE("Aborting CFF merge because of different intrinsic encoding for SID %d.",
                                key);
            }
        }
        ++shared;
    }

    // Without one common drawing glyph there is no evidence that the programs belong to the same
    // font. The exception is a pair of single-glyph programs where the own glyph is .notdef.
    if (shared == 0)
        return na == 1 && nb == 1 && SIDOf(a, 0) == 0 ? 2 : 0;
    bool anyTake = std::any_of(plan.begin(), plan.end(), [](int p) { return p >= 0; });
    if (!anyTake)
        return 2;

    // Nothing was refused: copy.
    DropSIDs();
    const int total = static_cast<int>(plan.size());
    m_aMergeList.clear();
    for (int t = 0; t < total; ++t) {
        const int k = plan[static_cast<std::size_t>(t)];
        // The high half tells the source, 1 for this program and 2 for the other, and the low half
        // the glyph index there. The plan {-1, 2, -1, 3} gives 0x10000, 0x20002, 0x10002, 0x20003.
        m_aMergeList.push_back(k < 0 ? 0x10000u | static_cast<std::uint32_t>(t) : 0x20000u | static_cast<std::uint32_t>(k));
    }
    // The arrays grow to the final size first, because the loop below writes by index, also beyond
    // the old glyph count.
    a.charStrings.SetCount(total);
    a.charset.resize(static_cast<std::size_t>(total), 0);
    if (cid)
        a.fdSelect.resize(static_cast<std::size_t>(total), 0);
    // An empty usage table is left empty; Subset and CompleteSubset read that as no usage
    // recorded.
    if (!m_aUsage.empty())
        m_aUsage.resize(static_cast<std::size_t>(total), 0);
    for (int t = 0; t < total; ++t) {
        const int k = plan[static_cast<std::size_t>(t)];
        if (k < 0)
            continue;
        a.charStrings[t] = b.charStrings[k];
        const int key = SIDOf(b, k);
        if (cid) {
            // A CID has the same meaning in both fonts and is copied as it is, while a name below
            // must be given an SID of this font.
            a.charset[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(key);
            const int fd = FDOf(b, k);
            // A glyph without a usable FDSelect entry falls back to Font DICT 0, since -1 does not
            // fit the unsigned byte.
            a.fdSelect[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(std::max(fd, 0));
        } else {
            const char* name = bcff.GetString(key);
            a.charset[static_cast<std::size_t>(t)] = name != nullptr ? m_cff.GetSID(name) : 0;
            // The new glyph may be reachable by a code in the other's encoding, so the free codes
            // are filled afterwards.
            encodingUpdate = true;
        }
        if (!m_aUsage.empty())
            m_aUsage[static_cast<std::size_t>(t)] = 1;
    }
    if (cid)
        for (std::size_t i = 0; i < fds; ++i)
            if (copyFD[i] && !compared[i] && a.fdArray[i] && b.fdArray[i])
                a.fdArray[i]->CopyFrom(*b.fdArray[i]);
    // Fills free codes only and leaves existing entries untouched. The SID goes through its name
    // because the other font's number may mean something else here.
    if (encodingUpdate && !cid)
        for (int c = 0; c < 256; ++c)
            if (a.encoding[c] == 0 && b.encoding[c] != 0) {
                const char* name = bcff.GetString(b.encoding[c]);
                if (name != nullptr)
                    a.encoding[c] = m_cff.GetSID(name);
            }
    // CompareDicts has already required nearly equal boxes, so this widens the box by no more than
    // the tolerated difference.
    ExtendFontBBox(b.FontBBox[0], b.FontBBox[1], b.FontBBox[2], b.FontBBox[3]);
    if (cid)
        a.CIDCount = std::max(a.CIDCount, b.CIDCount);
    // These tables were made for the glyph list and encoding before the merge; they are filled
    // again on demand.
    m_aOutlines.clear();
    m_aCIDs.clear();
    m_bCIDs = false;
    m_aEncoding.clear();
    return 1;
}

#undef ABORT_MERGE

// ---- hashing ----

namespace {

// The length goes in before the bytes, so that a run of blocks keeps its boundaries: "ab" then "c"
// feeds other data than "a" then "bc".
void HashBlock(BSE::CHashFunction& hash, const CFF::CData& d) {
    FeedCount(hash, d.len);
    Feed(hash, d.data, static_cast<std::size_t>(d.len));
}

// A negative count is fed as 0, which matches the loop that then does not run.
void HashArray(BSE::CHashFunction& hash, const double* values, int n) {
    FeedCount(hash, static_cast<std::uint64_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        FeedInt32(hash, values[i], 10);
}

// The order and width of the fields are part of the digest. Changing either gives the same font a
// new digest that no longer matches one computed before.
void HashDict(BSE::CHashFunction& hash, const CFF::CDictionary& d) {
    const unsigned char present = d.bFontMatrix ? 1 : 0;
    hash.Update(&present, 1);
    // Without a matrix of its own the dictionary feeds just the flag, whatever values FontMatrix
    // holds.
    if (present != 0) {
        FeedCount(hash, 6);
        for (double v : d.FontMatrix)
            FeedInt32(hash, v, 10000);
    }
    FeedCount(hash, 4);
    for (double v : d.FontBBox)
        FeedInt32(hash, v, 10000);
    const std::int32_t type = d.CharstringType;
    hash.Update(&type, sizeof type);
    HashArray(hash, d.BlueValues, d.nBlueValues);
    HashArray(hash, d.OtherBlues, d.nOtherBlues);
    // The raw bytes of the double are hashed, so a difference that CompareDicts would tolerate
    // still changes the digest.
    hash.Update(&d.StdHW, sizeof d.StdHW);
    hash.Update(&d.StdVW, sizeof d.StdVW);
    HashArray(hash, d.StemSnapH, d.nStemSnapH);
    HashArray(hash, d.StemSnapV, d.nStemSnapV);
    const std::int32_t subrs = d.subrs.count;
    hash.Update(&subrs, sizeof subrs);
    for (int i = 0; i < d.subrs.count; ++i)
        HashBlock(hash, d.subrs[i]);
}

} // namespace

// Covers what the glyphs share: the kind of font, the top dictionary and the global subroutines.
// Font DICTs are left to HashGlyph, which feeds the one its glyph selects.
void CFontProgramType1C::HashFont(BSE::CHashFunction& hash) {
    const CFF::CDictionary* f = GetFont();
    const unsigned char cid = f != nullptr && f->IsCIDFont() ? 1 : 0;
    hash.Update(&cid, 1);
    if (f != nullptr)
        HashDict(hash, *f);
    const std::int32_t n = m_cff.globalSubrs.count;
    hash.Update(&n, sizeof n);
    for (int i = 0; i < n; ++i)
        HashBlock(hash, m_cff.globalSubrs[i]);
}

// Feeds nothing for a glyph out of range. In a CIDFont the selected Font DICT goes in before the
// charstring, because the same bytes can draw differently under other local subroutines. The
// glyph's SID or CID is not part of the digest.
void CFontProgramType1C::HashGlyph(BSE::CHashFunction& hash, int glyph, bool) {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr || glyph < 0 || glyph >= f->GetGlyphCount())
        return;
    if (f->IsCIDFont()) {
        const int fd = FDOf(*f, glyph);
        if (fd >= 0 && static_cast<std::size_t>(fd) < f->fdArray.size() &&
            f->fdArray[static_cast<std::size_t>(fd)])
            HashDict(hash, *f->fdArray[static_cast<std::size_t>(fd)]);
    }
    HashBlock(hash, f->charStrings[glyph]);
}

} // namespace PDF
