/*
 * Reads the code mappings of a CMap into tables and uses them to turn codes into Unicode units and
 * back. The reader appends records; Find picks the record for a code, GetUnicode remembers that
 * choice and writes the units, and FromUnicode searches the same records the other way. The font
 * half loads such an encoding and the widths of a descendant font, then measures and encodes
 * strings in which two bytes make one code. Load has to run before measuring, since until then
 * there is no width array and every width is the default.
 */
#include "linearizer/pdtounicode.h"

#include "linearizer/pddiag.h"
#include "linearizer/pdfontutil.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdtextscan.h"

namespace {

// A destination string: the token decoded as a PDF string, its bytes in pairs as big-endian
// units, at most eight (an odd last byte is dropped).
PDUnicodeEncoding::SDest ReadDest(const PDScan& scan) {
    // A token that is not a string gives a destination with no units, which GetUnicode treats as
    // unmapped. The bytes 00 66 00 69 give the two units 0x0066 and 0x0069.
    PDUnicodeEncoding::SDest d;
    if (scan.m_kind != PDScan::eString)
        return d;
    PDString bytes;
    PDDecodeString(scan.m_text.Data(), scan.m_text.Length(), true, bytes);
    for (int i = 0; i + 1 < bytes.Length() && d.m_count < PDUnicodeEncoding::kMaxUnits; i += 2)
        d.m_units[d.m_count++] = static_cast<std::uint16_t>(bytes[i] * 256 + bytes[i + 1]);
    return d;
}

void ReportShort(const char* section, std::int64_t read, std::int64_t count) {
    if (read < count)
        PDReport("CMap: %s ends after %d of %d entries\n", section, read, count);
}

// Whether the token ends the section before its count is reached: the end of the input, or
// a keyword ("endbfchar" and the like) where an entry should stand.
bool SectionEnds(const PDScan& scan) {
    return scan.m_kind == PDScan::eEnd || (scan.m_kind == PDScan::eWord && scan.m_text.Length() > 0 &&
                                           scan.m_text[0] >= 'a' && scan.m_text[0] <= 'z');
}

} // namespace

// The arrays hold pointers to records allocated in ReadCMap, so the records are deleted here one
// by one. Being separate allocations, they stay in place when the arrays grow, and the pointers
// kept in m_found rely on that.
PDUnicodeEncoding::~PDUnicodeEncoding() {
    for (int i = 0; i < m_ranges.Count(); ++i)
        delete m_ranges[i];
    for (int i = 0; i < m_chars.Count(); ++i)
        delete m_chars[i];
}

void PDUnicodeEncoding::ReadCMap(const PDString& bytes) { ReadCMap(bytes.Data(), bytes.Length()); }

void PDUnicodeEncoding::ReadCMap(const void* data, std::int64_t length) {
    // Both lookup caches describe the tables as they were, so they are emptied before records are
    // added. The tables themselves are kept: a second call adds to the first, and earlier records
    // take precedence in lookups.
    m_found.clear();
    m_charIndex.clear();
    PDText_BufInput input(data, length);
    PDScan scan(&input, false);
    std::int64_t count = 0;
    for (;;) {
        scan.GetToken();
        if (scan.m_kind == PDScan::eEnd) {
            // An end token stops the reading only when the input is really used up; otherwise
            // scanning goes on behind it.
            if (scan.AtInputEnd())
                break;
            continue;
        }
        if (scan.m_kind == PDScan::eInteger) {
            // The count stands before its keyword, as in "2 beginbfchar", so the latest integer is
            // kept until a section needs it.
            count = PDParseInt(scan.m_text.Data(), scan.m_text.Length());
            continue;
        }
        if (scan.m_kind != PDScan::eWord)
            continue;
        if (scan.m_text.Compare("begincodespacerange") == 0) {
            std::int64_t i = 0;
            for (; i < count; ++i) {
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                const std::uint32_t first = PDHexValue(scan.m_text.Data());
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                m_codespaces.Add({static_cast<int>(first), static_cast<int>(PDHexValue(scan.m_text.Data()))});
            }
            ReportShort("codespacerange", i, count);
        } else if (scan.m_text.Compare("beginbfchar") == 0) {
            std::int64_t i = 0;
            for (; i < count; ++i) {
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                const int code = static_cast<int>(PDHexValue(scan.m_text.Data()));
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                auto* c = new SChar{code, ReadDest(scan)};
                m_chars.Add(c);
            }
            ReportShort("bfchar", i, count);
        } else if (scan.m_text.Compare("beginbfrange") == 0) {
            std::int64_t i = 0;
            for (; i < count; ++i) {
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                const int first = static_cast<int>(PDHexValue(scan.m_text.Data()));
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                const int last = static_cast<int>(PDHexValue(scan.m_text.Data()));
                scan.GetToken();
                if (SectionEnds(scan))
                    break;
                auto* r = new SRange{first, last};
                // The range is stored before its destinations are read, so the encoding owns it
                // even if the input ends inside the array.
                m_ranges.Add(r);
                if (scan.m_kind == PDScan::eOpenArray) {
                    for (;;) {
                        scan.GetToken();
                        if (scan.m_kind == PDScan::eCloseArray || scan.m_kind == PDScan::eEnd)
                            break;
                        r->m_dests.Add(ReadDest(scan));
                    }
                    // The break skips the loop's increment, so the entry just read is counted by
                    // hand for the report.
                    if (scan.m_kind == PDScan::eEnd && scan.AtInputEnd()) {
                        ++i;
                        break;
                    }
                } else {
                    r->m_dests.Add(ReadDest(scan));
                }
            }
            ReportShort("bfrange", i, count);
        }
        if (scan.m_kind == PDScan::eEnd && scan.AtInputEnd())
            break;
    }
}

// Ranges are tried before single characters, and the first range holding the code decides. The
// number of destinations picks the form: one destination serves the whole range through an offset,
// any other number is indexed by code. With the range 0x10 to 0x1F and the destination 0x0041,
// code 0x12 returns that destination with offset 2.
const PDUnicodeEncoding::SDest* PDUnicodeEncoding::Find(int code, int* offset) const {
    if (offset != nullptr)
        *offset = -1;
    for (int i = 0; i < m_ranges.Count(); ++i) {
        const SRange& r = *m_ranges[i];
        if (code < r.m_first || code > r.m_last)
            continue;
        if (r.m_dests.Count() == 1) {
            if (offset != nullptr)
                *offset = code - r.m_first;
            return &r.m_dests[0];
        }
        // A static object, because its address is returned and remembered by GetUnicode. It stops
        // the search at this range, whereas null would mean that no record covers the code.
        static const SDest kNone;
        return code - r.m_first < r.m_dests.Count() ? &r.m_dests[code - r.m_first] : &kNone;
    }
    // Built on the first lookup that gets past the ranges. Going backwards lets the earliest
    // record overwrite the later ones of the same code.
    if (m_charIndex.size() == 0 && m_chars.Count() > 0)
        for (int i = m_chars.Count() - 1; i >= 0; --i)
            m_charIndex[m_chars[i]->m_code] = i; // the first record of a code wins
    const auto it = m_charIndex.find(code);
    return it != m_charIndex.end() ? &m_chars[it->second]->m_dest : nullptr;
}

int PDUnicodeEncoding::GetUnicode(int code, PDString& out) {
    // Lookups are remembered per code, so that a long text over a large CMap stays linear.
    auto it = m_found.find(code);
    // Misses are remembered too, as a null destination, so an unmapped code is searched only once.
    if (it == m_found.end()) {
        int offset = -1;
        const SDest* d = Find(code, &offset);
        it = m_found.emplace(code, std::make_pair(d, offset)).first;
    }
    const SDest* d = it->second.first;
    const int offset = it->second.second;
    if (d == nullptr || d->m_count == 0)
        return 0;
    for (int i = 0; i < d->m_count; ++i) {
        int u = d->m_units[i];
        // Only the last unit moves with the offset, and it wraps within 16 bits without a carry
        // into the unit before it. An offset of 2 turns 0x0041 into 0x0043.
        if (offset >= 0 && i == d->m_count - 1)
            u = (u + offset) & 0xFFFF;
        AppendUnit(out, u);
    }
    return d->m_count;
}

// Returns the code or -1, trying ranges before single characters. For the range 0x10 to 0x1F
// starting at 0x0041, the unit 0x0043 gives 0x10 + 2 = 0x12.
int PDUnicodeEncoding::FromUnicode(int unicode) {
    int found = -1;
    for (int i = 0; i < m_ranges.Count() && found < 0; ++i) {
        const SRange& r = *m_ranges[i];
        if (r.m_dests.Count() == 1) {
            const SDest& d = r.m_dests[0];
            if (d.m_count > 0 && unicode >= d.m_units[0] && unicode <= d.m_units[0] + (r.m_last - r.m_first))
                found = r.m_first + (unicode - d.m_units[0]);
        } else {
            for (int j = 0; j < r.m_dests.Count(); ++j)
                if (r.m_dests[j].m_count > 0 && r.m_dests[j].m_units[0] == unicode) {
                    found = r.m_first + j;
                    break;
                }
        }
    }
    for (int i = 0; i < m_chars.Count() && found < 0; ++i)
        if (m_chars[i]->m_dest.m_count > 0 && m_chars[i]->m_dest.m_units[0] == unicode)
            found = m_chars[i]->m_code;
    // The top bit makes the result negative, which tells EncodeText to write one byte instead of
    // two. Code 0x41 becomes 0x80000041, of which the low byte 0x41 is written.
    if (found >= 0 && unicode < 128 && m_name.Compare("/90ms-RKSJ-H") == 0)
        found = static_cast<int>(static_cast<unsigned>(found) | 0x80000000u);
    return found;
}

// ---------------------------------------------------------------------------------------------

PDUnicodeFont::~PDUnicodeFont() { PDValue::Free(m_widthArray); }

int PDUnicodeFont::Load(PDFile* file, PDObj* font) {
    m_defaultWidth = 1000;
    if (PDFontData::Load(file, font) == 0)
        return 0;
    // Without an encoding of its own the font decodes through the ToUnicode map. The pointer is
    // moved, not shared, so the two fields do not name the same object; EncodeText then falls back
    // to m_encoding.
    if (m_encoding == nullptr && m_toUnicode != nullptr) {
        m_encoding = m_toUnicode;
        m_toUnicode = nullptr;
    }
    const PDDict* dict = PDDictOf(font->Value());
    if (dict == nullptr)
        return 0;
    PDObjHandle h(file, 0);
    const PDValue* descendants = PDResolveValue(dict->Get("/DescendantFonts"), h);
    const PDValue* first = descendants != nullptr ? descendants->First() : nullptr;
    if (first == nullptr || first->Type() != PDValue::eReference)
        return 0;
    PDObjHandle dh(file, first->Number());
    const PDDict* descendant = dh.Get() != nullptr ? PDDictOf(dh->Value()) : nullptr;
    if (descendant == nullptr)
        return 0;
    const PDValue* dw = descendant->Get("/DW");
    if (dw != nullptr && dw->Type() == PDValue::eInteger)
        m_defaultWidth = dw->GetInt();
    const PDValue* w = descendant->Get("/W");
    if (w != nullptr && w->Type() == PDValue::eReference) {
        PDObj* wo = file->GetObject(w->Number());
        w = wo != nullptr ? wo->Value() : nullptr;
    }
    if (w != nullptr && w->Type() == PDValue::eArray) {
        // The font keeps its own copy and frees it in the destructor; the old one goes first so
        // that Load can be repeated. A failed copy is null, and GetWidth then answers with the
        // default.
        PDValue::Free(m_widthArray);
        m_widthArray = PDValue::Copy(w);
    }
    return 1;
}

// Walks the two entry forms of /W: a first code with an array of widths, or first code, last code
// and one width. In [1 [500 600] 10 20 700], code 2 has width 600, code 15 has 700 and code 30 the
// default. An entry that fits neither form ends the walk.
int PDUnicodeFont::GetWidth(int code) {
    if (m_encoding == nullptr || m_widthArray == nullptr)
        return m_defaultWidth;
    const PDValue* e = m_widthArray->First();
    while (e != nullptr && PDIsNumber(e)) {
        const std::int64_t c = e->GetInt64();
        const PDValue* next = e->Next();
        if (next == nullptr)
            break;
        if (next->Type() == PDValue::eArray) {
            std::int64_t i = c;
            for (const PDValue* w = next->First(); w != nullptr; w = w->Next(), ++i)
                if (i == code)
                    return static_cast<int>(w->GetReal());
            e = next->Next();
            continue;
        }
        const PDValue* width = next->Next();
        if (!PDIsNumber(next) || width == nullptr || !PDIsNumber(width))
            break;
        if (code >= c && code <= next->GetInt64())
            return static_cast<int>(width->GetReal());
        e = width->Next();
    }
    return m_defaultWidth;
}

void PDUnicodeFont::MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding*) {
    out.ClearRun();
    out.m_twoByte = true;
    const double size = state != nullptr && state->m_size != 0 ? state->m_size : 1;
    for (int i = 0; i + 1 < bytes.Length(); i += 2) {
        const int code = bytes[i] * 256 + bytes[i + 1];
        // A code without a mapping is kept as a unit of its own value, so the text does not lose
        // it.
        if (m_encoding == nullptr || m_encoding->GetUnicode(code, out) <= 0) {
            out.AppendUnit(code);
        }
        if (state != nullptr) {
            const double spacing = (code == 32 ? state->m_charSpacing + state->m_wordSpacing : state->m_charSpacing);
            // Metrics are pushed once per code, even when the code decodes to several units.
            // Widths are in thousandths of the size and the scale is a percentage: width 500 at
            // size 12 and scale 100 gives 6.
            out.PushMetrics(GetWidth(code) / 1000.0 * size * state->m_scale / 100, spacing * state->m_scale / 100);
        }
    }
}

// Replaces Unicode units, two bytes each, by the font's codes. The result is built aside because
// the input is read until the loop ends; an odd last byte is dropped.
void PDUnicodeFont::EncodeText(PDString& bytes) {
    static const struct {
        unsigned char m_byte;
        std::uint16_t m_unicode;
    } kWindows1252[] = {{128, 0x20AC}, {130, 0x201A}, {131, 0x0192}, {132, 0x201E}, {134, 0x2020}, {135, 0x2021},
                        {137, 0x2030}, {138, 0x0160}, {139, 0x2039}, {140, 0x0152}, {142, 0x017D}, {145, 0x2018},
                        {146, 0x2019}, {147, 0x201C}, {148, 0x201D}, {149, 0x2022}, {150, 0x2013}, {151, 0x2014},
                        {152, 0x02DC}, {153, 0x2122}, {154, 0x0161}, {155, 0x203A}, {156, 0x0153}, {158, 0x017E},
                        {159, 0x0178}, {183, 0x2219}};
    PDEncoding* encoder = m_toUnicode != nullptr ? static_cast<PDEncoding*>(m_toUnicode) : m_encoding;
    PDString out;
    for (int i = 0; i + 1 < bytes.Length(); i += 2) {
        const int u = bytes[i] * 256 + bytes[i + 1];
        int r = u;
        if (encoder != nullptr) {
            r = encoder->FromUnicode(u);
            // The unit may be a Windows-1252 byte value rather than Unicode, so it is looked up
            // again through the table: 149 is retried as 0x2022. If that fails too, the unit
            // itself is written. The test is for exactly -1, since other negative results are
            // one-byte codes.
            if (r == -1) {
                int retry = u;
                for (const auto& e : kWindows1252)
                    if (e.m_byte == u)
                        retry = e.m_unicode;
                r = encoder->FromUnicode(retry);
                if (r == -1)
                    r = u;
            }
        }
        if (r < 0) {
            out.AppendChar(static_cast<char>(r & 0xFF));
        } else {
            out.AppendChar(static_cast<char>((r >> 8) & 0xFF));
            out.AppendChar(static_cast<char>(r & 0xFF));
        }
    }
    bytes = out;
}
