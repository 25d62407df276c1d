// Writing a Unicode mapping as the program of a ToUnicode CMap stream.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "pdf/objects/name.h"
#include "streams/bufferedstream.h"
#include "text/cmaps/tounicode.h"

namespace PDF {

namespace {

// One less than the arrays hold, so that a full text of 11 units still has a zero unit after it.
constexpr int kMaxTextUnits = 11;

// Codes m_nFirst to m_nLast, both included. The text belongs to m_nFirst alone; TextAt counts it
// up for the codes after it.
struct SEntry {
    unsigned int m_nFirst;
    unsigned int m_nLast;
    unsigned short m_aText[kMaxTextUnits + 1];
    int m_nUnits;
};

// The text of an entry at a code: the last unit plus (code - first), the carry going into the
// units before it (the text grows by one unit at the front when it passes the first one).
bool TextAt(const SEntry& e, unsigned int code, unsigned short out[kMaxTextUnits + 1], int& nUnits) {
    // The difference is unsigned, so code must not lie below m_nFirst.
    unsigned int add = code - e.m_nFirst;
    unsigned short text[kMaxTextUnits + 1];
    std::memcpy(text, e.m_aText, sizeof text);
    int n = e.m_nUnits;
    for (int i = n - 1; i >= 0 && add != 0; --i) {
        // Example: text 0041 FFFF plus 1 gives 0000 in the last unit and carries 1, so the next
        // round makes the first unit 0042.
        const unsigned int sum = text[i] + add;
        text[i] = static_cast<unsigned short>(sum & 0xFFFF);
        add = sum >> 16;
    }
    if (add != 0) {
        // A text already at the limit has no room for one more unit; out and nUnits are then left
        // as they were.
        if (n >= kMaxTextUnits)
            return false;
        std::memmove(text + 1, text, sizeof(unsigned short) * static_cast<std::size_t>(n));
        text[0] = static_cast<unsigned short>(add);
        ++n;
    }
    text[n] = 0;
    std::memcpy(out, text, sizeof text);
    nUnits = n;
    return true;
}

bool SameText(const unsigned short* a, int na, const unsigned short* b, int nb) {
    return na == nb && std::memcmp(a, b, sizeof(unsigned short) * static_cast<std::size_t>(na)) == 0;
}

// Gives hexadecimal digits for the trace, four per unit: the units 0x0041 and 0x0301 become "0041
// 0301".
std::string Utf8Of(const unsigned short* text, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "%04X", text[i]);
        s += i > 0 ? " " : "";
        s += sz;
    }
    return s;
}

// Sorts the entries and compacts them in place: kept counts the finished entries at the front, and
// each round adds at most one, so no unread entry is overwritten. Afterwards the list is in code
// order, which the code space ranges in Write depend on.
void Merge(std::vector<SEntry>& list) {
    // Stable, so entries for the same code keep the order in which they were added. Write adds
    // them by rising CID, and the lowest CID wins a conflict over one code.
    std::stable_sort(list.begin(), list.end(), [](const SEntry& a, const SEntry& b) {
        return a.m_nFirst != b.m_nFirst ? a.m_nFirst < b.m_nFirst : a.m_nLast < b.m_nLast;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A copy, because the slot at i can be the one written below.
        SEntry c = list[i];
        if (kept == 0) {
            list[kept++] = c;
            continue;
        }
        SEntry& p = list[kept - 1];
        unsigned short t[kMaxTextUnits + 1];
        int nt = 0;
        if (c.m_nFirst > p.m_nLast) {
            // Joins c to p when it follows directly, has the same high byte and its text is the
            // next one in p's count. 0x41 to U+0041 and 0x42 to U+0042 become one range; 0x00FF
            // and 0x0100 stay apart, as only the last byte may vary within a bfrange.
            if (c.m_nFirst == p.m_nLast + 1 && (c.m_nFirst >> 8) == (p.m_nFirst >> 8) &&
                TextAt(p, p.m_nLast + 1, t, nt) && SameText(t, nt, c.m_aText, c.m_nUnits))
                p.m_nLast = c.m_nLast;
            else
                list[kept++] = c;
            continue;
        }
        if (!TextAt(p, c.m_nFirst, t, nt))
            continue;
        if (SameText(t, nt, c.m_aText, c.m_nUnits)) {
            p.m_nLast = std::max(p.m_nLast, c.m_nLast);
            continue;
        }
        BSE_TRACE("D", "Ranges", "Conflicting range 0x%04X - 0x%04X: '%s' vs. '%s'", c.m_nFirst,
                  std::min(p.m_nLast, c.m_nLast), Utf8Of(t, nt).c_str(), Utf8Of(c.m_aText, c.m_nUnits).c_str());
        // On a conflict the longer range wins. A shorter p is replaced when both start together,
        // else cut off before c: p 0x10-0x12 and c 0x11-0x20 leave 0x10-0x10 and the whole of c.
        if (p.m_nLast - p.m_nFirst < c.m_nLast - c.m_nFirst) {
            if (p.m_nFirst == c.m_nFirst) {
                p = c;
            } else {
                p.m_nLast = c.m_nFirst - 1;
                list[kept++] = c;
            }
        } else if (c.m_nLast > p.m_nLast) {
            SEntry moved = c;
            if (!TextAt(c, p.m_nLast + 1, moved.m_aText, moved.m_nUnits))
                continue;
            moved.m_nFirst = p.m_nLast + 1;
            list[kept++] = moved;
        }
    }
    list.resize(kept);
}

} // namespace

// Escapes bytes for a PostScript string in parentheses. Octal escapes have three digits, so a
// digit that follows is not read as part of them: 0xE9 becomes \351.
std::string PostScriptString(const std::string& bytes) {
    std::string s;
    for (unsigned char b : bytes) {
        if (b == '\\' || b == '(' || b == ')') {
            s += '\\';
            s += static_cast<char>(b);
        } else if (b < 0x20 || b > 0x7E) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\%03o", b);
            s += sz;
        } else {
            s += static_cast<char>(b);
        }
    }
    return s;
}

namespace {

// Passes text on to a stream it does not own. A failure is remembered, not reported at once, so
// Write can send the whole program and ask Failed() at the end.
class CWriter {
public:
    explicit CWriter(BSE::CBufferedOutputStream* out) : m_pOut(out) {}
    // The format argument is number 2 because the hidden this pointer counts as 1.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Longer output is cut to fit, so strings of variable length go through Text.
        char sz[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(sz, sizeof sz, format, args);
        va_end(args);
        Text(sz);
    }
    void Text(const char* sz) {
        if (!m_pOut->WriteString(sz))
            m_bFailed = true;
    }
    bool Failed() const { return m_bFailed; }

private:
    BSE::CBufferedOutputStream* m_pOut;
    bool m_bFailed = false;
};

void WriteEntries(CWriter& w, const std::vector<SEntry>& list, bool twoBytes) {
    // A CMap section may hold at most 100 entries, so 250 entries make sections of 100, 100 and
    // 50. An empty list writes nothing.
    for (std::size_t start = 0; start < list.size(); start += 100) {
        const std::size_t n = std::min<std::size_t>(100, list.size() - start);
        w.Line("%d beginbfrange\n", static_cast<int>(n));
        for (std::size_t i = start; i < start + n; ++i) {
            const SEntry& e = list[i];
            // The number of digits tells the reader the code length: <41> is a one-byte code,
            // <0041> a two-byte one.
            if (twoBytes)
                w.Line("<%04X> <%04X> <", e.m_nFirst, e.m_nLast);
            else
                w.Line("<%02X> <%02X> <", e.m_nFirst, e.m_nLast);
            for (int k = 0; k < e.m_nUnits; ++k)
                w.Line("%04X", e.m_aText[k]);
            w.Text(">\n");
        }
        w.Text("endbfrange\n");
    }
}

} // namespace

bool CToUnicode::Write(BSE::IBasicStream<unsigned char>* stream, const unsigned short* registry,
                       const CCodeSet* used, int count, bool skipPlaceholders) const {
    const auto* encoding = dynamic_cast<const CEncoding*>(m_pBase);
    if (encoding == nullptr)
        return false;
    // Tested after the encoding, so a call with a null stream tells whether this object has an
    // encoding to write from.
    if (stream == nullptr)
        return true;
    if (!stream->IsValid())
        return false;
    if (count <= 0)
        count = encoding->GetCIDCount();
    // CIDs are passed on as 16-bit values; a higher count would wrap round to CID 0.
    count = std::min(count, 0x10000);

    std::vector<SEntry> one, two;
    for (int i = 0; i < count; ++i) {
        if (used != nullptr && !used->Test(i))
            continue;
        SEntry e{};
        unsigned short text[12] = {};
        int n = GetUnicode(static_cast<unsigned short>(i), text, 12);
        if (n <= 0)
            continue;
        n = std::min(n, kMaxTextUnits);
        // Leaves out private-use values that only repeat the CID, such as U+F041 or U+E041 for CID
        // 0x41.
        if (skipPlaceholders && n == 1 &&
            (text[0] == static_cast<unsigned short>(0xF000 + i) || text[0] == static_cast<unsigned short>(0xE000 + i)))
            continue;
        unsigned char code[2] = {};
        const int length = encoding->GetCodeFromCID(i, code);
        if (length != 1 && length != 2)
            continue;
        std::memcpy(e.m_aText, text, sizeof(unsigned short) * static_cast<std::size_t>(n));
        e.m_nUnits = n;
        // A two-byte code arrives low byte first: the bytes 34 12 give 0x1234.
        e.m_nFirst = e.m_nLast = length == 1 ? code[0] : static_cast<unsigned int>(code[0] | code[1] << 8);
        (length == 1 ? one : two).push_back(e);
    }
    Merge(one);
    Merge(two);

    // The registry as PDFDocEncoding bytes.
    std::string reg;
    // A null registry gives an empty string. Characters without a PDFDocEncoding code become '?',
    // and the text stops at 255 bytes.
    for (std::size_t i = 0; registry != nullptr && registry[i] != 0 && reg.size() < 255; ++i) {
        const int c = CEncoding::GetCodeFromUnicode(&g_pdfDocEncoding, registry[i]);
        reg += c < 0 ? '?' : static_cast<char>(c);
    }
    std::vector<char> name(reg.size() * 3 + 2, 0);
    EscapeName(name.data(), name.size(), reg.c_str());

    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(stream));
    CWriter w(out.Get());
    w.Text("/CIDInit /ProcSet findresource begin\n");
    w.Text("12 dict begin\n");
    w.Text("begincmap\n");
    w.Text("/CIDSystemInfo << /Registry (");
    w.Text(PostScriptString(reg).c_str());
    w.Text(") /Ordering (UCS) /Supplement 0 >> def\n");
    w.Text("/CMapName ");
    w.Text(name.data());
    w.Text(" def\n");
    w.Text("/CMapType 2 def\n");
    const int codeLength = encoding->GetCodeLength();
    if (codeLength == 1) {
        const unsigned int last = one.empty() ? 0xFF : std::min(0xFFu, one.back().m_nLast);
        w.Text("1 begincodespacerange\n");
        w.Line("<%02X> <%02X>\n", 0u, last);
        w.Text("endcodespacerange\n");
    } else if (codeLength == 0) {
        CRangeList twoRanges;
        // Beyond any 16-bit value, so the first entry never counts as a repeat.
        unsigned int lastEnd = 0x1FFFF;
        for (const SEntry& e : two) {
            // Widens an entry to the whole block of its first byte: 0x8140-0x817E gives
            // 0x8100-0x81FF.
            const unsigned int first = (e.m_nFirst >> 8) << 8, last = ((e.m_nLast >> 8) << 8) | 0xFF;
            if (last == lastEnd)
                continue;
            twoRanges.Add(static_cast<unsigned short>(first), static_cast<unsigned short>(last),
                          static_cast<unsigned short>(first), true);
            lastEnd = last;
        }
        std::vector<std::pair<unsigned int, unsigned int>> oneRanges;
        int search = 0;
        // Joins one-byte entries into ranges that stop before g, the next first byte of a two-byte
        // range. With entries 20-7E and A1-DF and two-byte blocks at 81 and E0, the ranges are
        // 20-7E and A1-DF. Since c only rises, search never has to go back.
        for (std::size_t i = 0; i < one.size();) {
            const unsigned int c = one[i].m_nFirst;
            unsigned int g = 0x10000;
            while (search < twoRanges.GetCount() && (twoRanges[search].m_nFirst >> 8) <= c)
                ++search;
            if (search < twoRanges.GetCount())
                g = twoRanges[search].m_nFirst >> 8;
            unsigned int end = one[i].m_nLast;
            ++i;
            while (i < one.size() && one[i].m_nLast < g)
                end = one[i++].m_nLast;
            oneRanges.emplace_back(c, end);
        }
        // The count comes before the rows, so both lists must be complete by now.
        w.Line("%d begincodespacerange\n", static_cast<int>(oneRanges.size()) + twoRanges.GetCount());
        for (const auto& r : oneRanges)
            w.Line("  <%02X> <%02X>\n", r.first, r.second);
        for (int i = 0; i < twoRanges.GetCount(); ++i)
            w.Line("  <%04X> <%04X>\n", twoRanges[i].m_nFirst, twoRanges[i].m_nLast);
        w.Text("endcodespacerange\n");
    } else {
        const unsigned int last = two.empty() ? 0xFF : two.back().m_nLast;
        w.Text("1 begincodespacerange\n");
        w.Line("<%04X> <%04X>\n", 0u, last);
        w.Text("endcodespacerange\n");
    }
    WriteEntries(w, one, false);
    WriteEntries(w, two, true);
    // CMapName leaves the name on the stack as the key for defineresource. The two end operators
    // close the 12 dict and then CIDInit.
    w.Text("endcmap CMapName\n");
    w.Text("currentdict /CMap defineresource pop\n");
    w.Text("end\n");
    w.Text("end\n");
    // Flushed before the checks, since buffered output may fail only when it reaches the stream.
    const bool flushed = out->Flush();
    return !w.Failed() && flushed && out->IsValid() && stream->IsValid();
}

} // namespace PDF
