/*
 * Gathers one record per code (code, glyph, candidate value), counts the values in use in CHeld,
 * and lets SeparateValues sort the records and split neighbours that share a value but draw
 * different glyphs. The simple and the composite entry point each bring their own lose and replace
 * rules for that walk. Private-use values come from counters that only move upwards, so the order
 * in which codes are visited decides which code gets which value. The ToUnicode mapping is read
 * first and cleared only after the records are final, because they are built from it. When nothing
 * had to change, the output table is filled from the existing mapping instead.
 */
#include "fonts/programs/uniqueunicodes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fonts/programs/fontprogram.h"
#include "fonts/programs/fontview.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// The range holds 0xF8FE - 0xE000 + 1 = 6399 values, as many as the run of codes 1 to 6399 that
// MakeUniqueCIDUnicodes maps for a small font without a mapping.
constexpr unsigned kPrivateFirst = 0xE000, kPrivateLast = 0xF8FE;
constexpr unsigned kNoGlyph = 0xFFFF;

// Format and separator characters and surrogates.
bool IsRejected(unsigned u) {
    return (u >= 0x200E && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) || (u >= 0xFFF9 && u <= 0xFFFC) ||
           (u >= 0xD800 && u <= 0xDFFF);
}

// Usable for a simple font: printable Latin-1 or a value from U+00FF on that is not rejected.
bool IsUsableSimple(unsigned u) {
    return (u >= 32 && u <= 126) || (u >= 160 && u <= 254) || (u >= 255 && !IsRejected(u));
}

// Usable for a composite font.
bool IsUsableComposite(unsigned u) {
    // Lets 0 through, so a caller has to test for "no value" before asking.
    return !((u >= 1 && u <= 31) || (u >= 127 && u <= 159) || IsRejected(u));
}

// The single UTF-16 unit a mapping gives a code, else 0.
unsigned SingleUnit(const IToUnicode* map, unsigned code) {
    // The lookup takes 16-bit codes; without the check 0x10041 would be cut to 0x41 and get the
    // value of another code.
    if (map == nullptr || code > 0xFFFF)
        return 0;
    unsigned short text[4];
    // A code mapped to several units, such as a ligature mapped to "fi", gives 0 and looks just
    // like an unmapped one to the callers.
    return map->GetUnicode(static_cast<unsigned short>(code), text, 4) == 1 ? text[0] : 0;
}

// Covers ASCII letters only: 'A' (65) gives 'a' (97). 0 means there is no other case to try.
unsigned SwappedCase(unsigned u) {
    if (u >= 'A' && u <= 'Z')
        return u + 32;
    if (u >= 'a' && u <= 'z')
        return u - 32;
    return 0;
}

// The candidate value of one code. The priority ranks the source of the value, the higher one
// keeping it; simple fonts store 0 and do not compare it.
struct SRecord {
    unsigned code, glyph, value, priority;
};

// Brings equal values together and, among them, equal glyphs, which SeparateValues needs since it
// compares neighbours only. The code is no part of the key, so records equal in both come in no
// fixed order.
bool ByValueThenGlyph(const SRecord& a, const SRecord& b) {
    return a.value != b.value ? a.value < b.value : a.glyph < b.glyph;
}

// Counts of the values held by the records (values are 16-bit).
class CHeld {
public:
    // Counts rather than flags: when one of several records gives up a value, the value must still
    // read as held by the others.
    CHeld() : m_count(0x10000, 0) {}
    bool Has(unsigned u) const { return u <= 0xFFFF && m_count[u] != 0; }
    void Add(unsigned u) {
        if (u <= 0xFFFF)
            ++m_count[u];
    }
    void Remove(unsigned u) {
        if (u <= 0xFFFF && m_count[u] != 0)
            --m_count[u];
    }

private:
    std::vector<unsigned> m_count;
};

// Walks the sorted records: of two neighbours with one value and different glyphs, the
// one chosen by lose(earlier, later) (true: the earlier) takes the value that replace
// gives it (0: none free, the pair stays). A moved record holds a value no other record
// holds, so it never meets another one again and the walk goes on with the one that kept
// the value.
template <class Lose, class Replace>
bool SeparateValues(std::vector<SRecord>& records, CHeld& held, Lose&& lose, Replace&& replace) {
    bool changed = false;
    std::sort(records.begin(), records.end(), ByValueThenGlyph);
    std::size_t current = 0;
    for (std::size_t next = 1; next < records.size(); ++next) {
        SRecord& a = records[current];
        SRecord& b = records[next];
        // Codes that draw the same glyph may share a value, so only a pair with different glyphs
        // goes on to be separated.
        if (a.value != b.value || a.glyph == b.glyph) {
            current = next;
            continue;
        }
        const bool earlier = lose(a, b);
        SRecord& moved = earlier ? a : b;
        const unsigned value = replace(moved);
        // No free value is left: the pair keeps sharing, and the walk continues from the later
        // record.
        if (value == 0) {
            current = next;
            continue;
        }
        // Released only after replace has searched; until then the old value counts as held and
        // cannot be handed back to the same record.
        held.Remove(moved.value);
        moved.value = value;
        held.Add(value);
        changed = true;
        // With glyphs 5, 9 and 12 on one value, if 9 moves away, 5 stays current and is compared
        // with 12 next; if 5 moves away, 9 takes its place.
        if (earlier)
            current = next;
    }
    return changed;
}

} // namespace

void AddUnicodeRun(unsigned int& unicode, unsigned int first, unsigned int last, CToUnicode* toUnicode) {
    // An inverted run, or one past 16-bit codes, is ignored and leaves the running value where it
    // was.
    if (last < first || last > 0xFFFF)
        return;
    // Without a mapping, or with a running value beyond 16 bits, nothing is added, yet the value
    // still advances below.
    if (toUnicode != nullptr && unicode <= 0xFFFF) {
        const unsigned short text = static_cast<unsigned short>(unicode);
        toUnicode->AddMapping(static_cast<unsigned short>(first), static_cast<unsigned short>(last), &text, 1);
    }
    // From 0xE000 the run 1..31 leaves 0xE01F, and the run 127..159 after it leaves 0xE040.
    unicode += last - first + 1;
}

// Values already usable in ToUnicode are kept, the others filled in, then shared ones separated.
// With a null font or table, or no codes, it returns without touching out.
void MakeUniqueUnicodes(const CEncoding* encoding, IFontView* font, int* out, int n) {
    if (font == nullptr || out == nullptr || n <= 0)
        return;
    // Entries of out from 256 on are not written.
    n = std::min(n, 256);
    const CEncoding* base = font->GetBaseEncoding();
    const unsigned short* glyphs = font->GetGlyphMap();
    CFontProgram* program = font->GetFontProgram();
    const IToUnicode* guessed = font->GetUnicodeMap();
    const IToUnicode* toUnicode = font->GetToUnicode();
    auto hasGlyph = [&](unsigned g) { return program != nullptr && program->HasGlyph(static_cast<int>(g)); };

    std::vector<SRecord> records;
    records.reserve(static_cast<std::size_t>(n));
    CHeld held;
    bool changed = false;
    unsigned running = kPrivateFirst;
    for (int k = 0; k < n; ++k) {
        const unsigned code = static_cast<unsigned>(k);
        const unsigned g = glyphs != nullptr ? glyphs[k] : code;
        const unsigned c = SingleUnit(toUnicode, code);
        // Code 0 is always examined. Any other code without a single ToUnicode value needs a
        // glyph: a real entry in the glyph map or, without a map, a glyph of the program with the
        // code as its index.
        if (c == 0 && k != 0) {
            if (g == 0 || g == kNoGlyph)
                continue;
            if (glyphs == nullptr && !hasGlyph(g))
                continue;
        }
        unsigned value = 0;
        if (c != 0 && IsUsableSimple(c)) {
            value = c;
        } else {
            const unsigned c2 = SingleUnit(guessed, code);
            // A guessed private-use value tells nothing about the character, so it is passed over
            // for one from the counter; a private-use value in ToUnicode itself is kept by the
            // test above.
            if (c2 != 0 && !(c2 >= 0xE000 && c2 <= 0xF8FF) && IsUsableSimple(c2)) {
                value = c2;
            } else {
                // Starts at 0xE000 plus the code where the counter allows it, so code 65 gets
                // U+E041 if that is free. Taking the larger of the two keeps the values rising, so
                // none is given out twice here.
                for (unsigned v = std::max(running, kPrivateFirst + code); v <= kPrivateLast; ++v) {
                    // A value that ToUnicode already gives to a code other than 0 is skipped.
                    const int owner = CEncoding::GetCodeFromUnicode(toUnicode, v);
                    if (owner == -1 || owner == 0) {
                        value = v;
                        running = v + 1;
                        break;
                    }
                }
                if (value == 0)
                    continue;
            }
            // The value did not come from ToUnicode, so the mapping must be rewritten even if no
            // two codes collide.
            changed = true;
        }
        records.push_back({code, g, value, 0});
        held.Add(value);
    }

    // The encoding's (or the base encoding's) code of the value decides between two
    // records whose outlines do not.
    auto ownerTest = [&](const IToUnicode* map, const SRecord& a, bool& earlier) {
        if (map == nullptr || !map->HasMappings())
            return false;
        earlier = CEncoding::GetCodeFromUnicode(map, a.value) == static_cast<int>(a.code);
        return true;
    };
    auto lose = [&](const SRecord& a, const SRecord& b) {
        // A code without a glyph gives the value up to one that has a glyph, since only the latter
        // can show the character.
        if (a.glyph == kNoGlyph && b.glyph != kNoGlyph)
            return true;
        if (b.glyph == kNoGlyph && a.glyph != kNoGlyph)
            return false;
        if (program != nullptr && a.value > 32 && hasGlyph(a.glyph) != hasGlyph(b.glyph))
            return false;
        bool earlier = false;
        if (encoding != toUnicode && ownerTest(encoding, a, earlier))
            return earlier;
        if (ownerTest(base, a, earlier))
            return earlier;
        // Last resort: the code equal to the value keeps it, as code 65 does for U+0041; otherwise
        // the later record moves.
        return b.code == a.value;
    };
    // Starts again at 0xE000, apart from the counter above, and checks the held values, so gaps
    // left by the first pass can be used.
    unsigned second = kPrivateFirst;
    auto replace = [&](const SRecord& r) -> unsigned {
        // Of two glyphs on "A", the one that moves becomes "a" if no record holds that; next comes
        // the WinAnsi character of its own code, and a private-use value last.
        const unsigned swapped = SwappedCase(r.value);
        if (swapped != 0 && !held.Has(swapped))
            return swapped;
        const unsigned win = SingleUnit(&g_winAnsiEncoding, r.code);
        if (win != 0 && !held.Has(win))
            return win;
        for (; second <= kPrivateLast; ++second)
            if (!held.Has(second))
                return second++;
        return 0;
    };
    if (SeparateValues(records, held, lose, replace))
        changed = true;

    if (!changed) {
        std::fill(out, out + n, 0);
        if (toUnicode != nullptr)
            toUnicode->GetUnicodeTable(out, n);
        return;
    }
    std::fill(out, out + n, 0);
    // The records carry everything needed from here on; the mapping cleared may be the one
    // toUnicode points at.
    CToUnicode* map = font->GetOrCreateToUnicode();
    if (map != nullptr)
        map->Clear();
    for (const SRecord& r : records) {
        if (map != nullptr)
            map->SetUnicode(static_cast<unsigned short>(r.code), static_cast<unsigned short>(r.value));
        out[r.code] = static_cast<int>(r.value);
    }
    if (map != nullptr)
        map->Compact();
}

// Without a ToUnicode mapping that lists ranges, the table comes from the encoding or from a
// generated mapping; otherwise records are built and separated. Once out is zeroed, each early
// return leaves at least a table of zeros.
void MakeUniqueCIDUnicodes(const CCMapEncoding* encoding, IFontView* font, int* out, int n) {
    if (encoding == nullptr || font == nullptr || out == nullptr || n <= 0 || !font->IsComposite())
        return;
    n = std::min(n, 0x10000);
    std::fill(out, out + n, 0);
    const IToUnicode* current = font->GetToUnicode();
    // Only CToUnicode gives access to its ranges and strings, so any other kind of mapping is
    // handled like none at all.
    const auto* toUnicode = dynamic_cast<const CToUnicode*>(current);
    if (toUnicode == nullptr) {
        if (encoding->HasMappings()) {
            encoding->GetUnicodeTable(out, n);
            return;
        }
        CToUnicode* made = font->GetOrCreateToUnicode();
        if (made == nullptr)
            return;
        unsigned running = kPrivateFirst;
        // Small fonts get private-use values throughout, code 1 as U+E000 up to code 6399 as
        // U+F8FE; code 0 stays unmapped.
        if (n < 6400) {
            AddUnicodeRun(running, 1, 6399, made);
        } else {
            // The codes that IsUsableComposite refuses below the surrogates take 31 + 33 + 2 + 7 =
            // 73 private-use values, U+E000 to U+E048. The codes in kSelf stand for themselves,
            // and those from 55296 on get nothing.
            static constexpr unsigned kPrivate[][2] = {{1, 31}, {127, 159}, {8206, 8207}, {8232, 8238}};
            static constexpr unsigned kSelf[][2] = {{32, 126}, {160, 8205}, {8208, 8231}, {8239, 55295}};
            for (const auto& r : kPrivate)
                AddUnicodeRun(running, r[0], r[1], made);
            for (const auto& r : kSelf) {
                unsigned self = r[0];
                AddUnicodeRun(self, r[0], r[1], made);
            }
        }
        made->Compact();
        made->GetUnicodeTable(out, n);
        return;
    }

    CFontProgram* program = font->GetFontProgram();
    // Without a program the count is 65535, so the glyph limit excludes next to nothing.
    const unsigned glyphCount = program != nullptr ? static_cast<unsigned>(std::max(0, program->GetGlyphCount())) : 65535u;
    const unsigned short* glyphs = font->GetGlyphMap();
    const int codeCount = font->GetCodeCount();
    // Without a glyph map the code is the glyph index, and codes past the glyph count have nothing
    // to draw.
    const int last = glyphs != nullptr ? n : static_cast<int>(std::min<unsigned>(static_cast<unsigned>(n), glyphCount));
    auto glyphOf = [&](unsigned code) -> unsigned {
        if (glyphs == nullptr)
            return code;
        return static_cast<int>(code) < codeCount ? glyphs[code] : kNoGlyph;
    };
    auto hasGlyph = [&](unsigned g) { return program != nullptr && program->HasGlyph(static_cast<int>(g)); };

    bool ignoreRanges = false;
    // An encoding that just numbers its codes from U+E000 says nothing about characters: it is not
    // used as a source, and the mapping is rewritten in any case.
    if (const SCIDToUnicode* table = encoding->GetUnicodeTableData())
        ignoreRanges = table->m_nRanges == 1 && table->m_pRanges[0].m_nFirst == 0 &&
                       table->m_pRanges[0].m_nValue == kPrivateFirst;
    const IToUnicode* guessed = font->GetUnicodeMap();
    if (guessed == current)
        guessed = nullptr;

    bool rewrite = false;
    unsigned running = kPrivateFirst;
    // A private-use value no present glyph of the encoding stands for; 0 when exhausted.
    auto nextPrivate = [&]() -> unsigned {
        for (; running <= kPrivateLast; ++running) {
            const int owner = CEncoding::GetCodeFromUnicode(encoding, running);
            bool taken = false;
            if (owner > 0) {
                const unsigned g = glyphOf(static_cast<unsigned>(owner));
                // An owner that draws no present glyph does not block the value.
                taken = g < glyphCount && ((glyphs != nullptr && g > 0) || hasGlyph(g));
            }
            if (!taken)
                return running++;
        }
        return 0;
    };

    const CToUnicode::CRangeList& ranges = toUnicode->GetRangeList();
    const CToUnicode::CRangeList& strings = toUnicode->GetStringMappings();
    std::vector<SRecord> records;
    CHeld held;
    for (int k = 0; k < last; ++k) {
        const unsigned code = static_cast<unsigned>(k);
        const unsigned g = glyphOf(code);
        unsigned value = 0, priority = 6;
        // Sources in falling priority: a ToUnicode range (10), the encoding (8), the guessed map
        // (7), a private-use value (6). In a range from code 0x20 with value 0x41, code 0x22 gets
        // 0x43.
        const int hit = ranges.Find(static_cast<unsigned short>(code));
        if (hit >= 0) {
            value = ranges[hit].m_nValue + (code - ranges[hit].m_nFirst);
            priority = 10;
        } else if (strings.Find(static_cast<unsigned short>(code)) >= 0) {
            // A record holds a single value, so a code mapped to a string goes on to the sources
            // below.
            rewrite = true;
        }
        if (value == 0 && !ignoreRanges) {
            value = SingleUnit(encoding, code);
            if (value != 0)
                priority = 8;
        }
        if (value == 0) {
            value = SingleUnit(guessed, code);
            if (value != 0) {
                priority = 7;
                rewrite = true;
            }
        }
        if (value != 0) {
            // The replacement keeps the priority of the source it came from; with the private
            // values used up, the unusable value stays.
            if (!IsUsableComposite(value)) {
                if (const unsigned v = nextPrivate()) {
                    value = v;
                    rewrite = true;
                }
            }
        } else {
            // The upper limit also shuts out kNoGlyph: 0xFFFF + 1 exceeds even the 65535 assumed
            // without a program.
            const bool present = k == 0 || (g >= 1 && g + 1 <= glyphCount && (glyphs != nullptr || hasGlyph(g)));
            if (!present)
                continue;
            value = nextPrivate();
            if (value == 0)
                continue;
            priority = 6;
            rewrite = true;
        }
        records.push_back({code, g, value, priority});
        held.Add(value);
    }

    // Each test decides only where the two records differ: a glyph entry first, then a glyph other
    // than 0, presence in the program, the priority, and finally a code equal to its value.
    auto lose = [&](const SRecord& a, const SRecord& b) {
        if ((a.glyph == kNoGlyph) != (b.glyph == kNoGlyph))
            return a.glyph == kNoGlyph;
        if ((a.glyph == 0) != (b.glyph == 0))
            return a.glyph == 0;
        if (program != nullptr && a.value > 0x20 && hasGlyph(a.glyph) != hasGlyph(b.glyph))
            return !hasGlyph(a.glyph);
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return b.value == b.code;
    };
    unsigned usable = 0x20;
    auto replace = [&](const SRecord& r) -> unsigned {
        const unsigned swapped = SwappedCase(r.value);
        if (swapped != 0 && !held.Has(swapped))
            return swapped;
        if (r.code <= 255) {
            const unsigned win = SingleUnit(&g_winAnsiEncoding, r.code);
            if (win != 0 && !held.Has(win))
                return win;
        }
        // nextPrivate looks only at the encoding, so a value that ToUnicode gave to some code has
        // to be caught by the held check.
        while (const unsigned v = nextPrivate())
            if (!held.Has(v))
                return v;
        // With the private range used up, any usable value will do; the position is kept between
        // calls so that values already tried are not tested again.
        for (; usable <= 0xFFFF; ++usable)
            if (IsUsableComposite(usable) && !held.Has(usable))
                return usable++;
        return 0;
    };
    if (SeparateValues(records, held, lose, replace))
        rewrite = true;

    if (!rewrite && !ignoreRanges) {
        toUnicode->GetUnicodeTable(out, n);
        return;
    }
    // ranges and strings refer into the old mapping and must not be read after the clear.
    CToUnicode* map = font->GetOrCreateToUnicode();
    if (map != nullptr)
        map->Clear();
    for (const SRecord& r : records) {
        if (map != nullptr && r.value <= 0xFFFF)
            map->SetUnicode(static_cast<unsigned short>(r.code), static_cast<unsigned short>(r.value));
        out[r.code] = static_cast<int>(r.value);
    }
    if (map != nullptr)
        map->Compact();
}

} // namespace PDF
