/*
 * Reads a ToUnicode CMap token by token into a mapping from CIDs to UTF-16 text, and answers
 * lookups from that mapping. CToUnicode::Read lays a new mapping over the encoding, lets
 * CToUnicodeReader::Run hand each section to its own method, and then compacts the result. Entries
 * reach the mapping through AddMapping, which puts one-unit texts and ligatures into the range
 * list and other texts into a shared pool that the string entries point into. A lookup asks the
 * ranges, then the strings, then the predefined table, and at last the base encoding. Code that
 * edits the lists must call Compact before lookups rely on their order.
 */
#include "text/cmaps/tounicode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/tokenizer.h"
#include "base/trace.h"
#include "pdf/objects/object.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/cmaptokens.h"
#include "text/cmaps/embeddedcmap.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "ToUnicode CMap";
constexpr int kMaxTextUnits = 32;
// Leaves out the terminating zero, for which the buffer has one place more.
constexpr std::size_t kMaxLiteral = 79;

// A destination text of a ToUnicode CMap.
struct SText {
    unsigned short m_aUnits[kMaxTextUnits];
    int m_nCount = 0;

    // The bytes in pairs as big-endian units, an odd last byte as a unit of its own.
    void FromBytes(const unsigned char* bytes, int length) {
        int units = (length + 1) / 2;
        if (units > kMaxTextUnits) {
            BSE_TRACE("E", kComponent, "Unicode string too long (%d).", length / 2);
            units = kMaxTextUnits;
        }
        // The bytes 00 41 00 42 43 become the units 0x0041, 0x0042 and 0x0043. Units past the
        // array's capacity are cut off, so a long text keeps its beginning.
        for (int i = 0; i < units; ++i) {
            const int at = 2 * i;
            m_aUnits[i] =
                at + 1 < length ? static_cast<unsigned short>((bytes[at] << 8) | bytes[at + 1]) : bytes[at];
        }
        m_nCount = units;
    }
    // Increases the last unit by one, a wrap to 0 carrying into the unit before it;
    // false when the carry passes the first unit.
    bool Increment() {
        // The text {0x0041, 0xFFFF} becomes {0x0042, 0x0000}: the last unit wraps and the carry
        // raises the one before it. An empty text has nothing to raise and counts as success.
        for (int i = m_nCount - 1; i >= 0; --i) {
            if (++m_aUnits[i] != 0)
                return true;
        }
        return m_nCount == 0;
    }
};

// The code of a code string: its bytes as a big-endian number, kept to 16 bits.
unsigned short CodeOf(const unsigned char* bytes, int length) {
    unsigned int value = 0;
    // Longer strings keep their last two bytes, so 01 02 03 gives 0x0203; an empty string gives 0.
    // The mask in each round keeps the value from growing with the length.
    for (int i = 0; i < length; ++i)
        value = ((value << 8) | bytes[i]) & 0xFFFF;
    return static_cast<unsigned short>(value);
}

// Compares the low 16 bits, so that both -1 and 0xFFFF mean that there is no CID.
bool IsNone(int cid) {
    return (cid & 0xFFFF) == 0xFFFF;
}

// Reading one ToUnicode CMap program.
class CToUnicodeReader {
public:
    CToUnicodeReader(CToUnicode& mapping, const CEncoding& encoding, bool strict,
                     BSE::IBasicStream<unsigned char>* stream)
        : m_mapping(mapping), m_encoding(encoding), m_bStrict(strict), m_reader(stream) {
        m_nLimit = encoding.GetCIDCount();
        // The limit is exclusive and lies between 1 and 0x10000. A CID count outside that span is
        // replaced by the full 16-bit range.
        if (m_nLimit <= 0 || m_nLimit > 0x10000)
            m_nLimit = 0x10000;
        m_bIdentity = encoding.IsIdentity();
        m_nCodeLength = encoding.GetCodeLength();
    }

    // Reads the program to its end or endcmap. Entries that cannot be read (a code or
    // destination of the wrong kind, a section that another word ends) are skipped, as viewers
    // skip them, a range whose codes of one or two bytes differ in length is read over their
    // values; either marks the mapping repaired.
    void Run() {
        // The scanner's fields describe the current token and change with each Next, so the
        // section methods copy a code and its length before they read on.
        const PS::CScanner& s = m_reader.m_scanner;
        while (m_reader.Next()) {
            const int kind = m_reader.m_nKind;
            if (kind == PS::eTokLiteralName) {
                // The operand stands before its operator, as in "/Adobe-Japan1-UCS2 usecmap", so
                // each literal name is remembered until usecmap turns up. Longer names are cut to
                // fit the buffer with its terminator.
                std::size_t n = std::strlen(s.m_szName);
                if (n > kMaxLiteral)
                    n = kMaxLiteral;
                std::memcpy(m_szLastLiteral, s.m_szName, n);
                m_szLastLiteral[n] = 0;
                continue;
            }
            if (kind != PS::eTokName)
                continue;
            const char* name = s.m_szName;
            if (std::strcmp(name, "usecmap") == 0) {
                UseCMap();
            } else if (std::strcmp(name, "begincodespacerange") == 0) {
                SkipCodeSpace();
            } else if (std::strcmp(name, "beginbfrange") == 0 || std::strcmp(name, "begincidrange") == 0) {
                ReadRanges();
            } else if (std::strcmp(name, "beginbfchar") == 0 || std::strcmp(name, "begincidchar") == 0) {
                ReadChars();
            } else if (std::strcmp(name, "endcmap") == 0) {
                return;
            }
        }
    }

private:
    void UseCMap() {
        // The second '-'-separated part names the ordering (Adobe-Japan1-UCS2).
        const SCIDToUnicode* table = nullptr;
        // The first token is passed over and the second one looked up, here "Japan1". A name
        // without a second part leaves the table null, which also clears one set by an earlier
        // usecmap.
        BSE::CStringTokenizer<char> parts(m_szLastLiteral, "-");
        if (parts.HasToken() && parts.GetNextToken())
            table = CCJKTables::GetUnicodeTable(parts.GetToken());
        m_mapping.SetPredefinedTable(table);
    }

    // The destination after the codes: a string or an integer gives a text; false for
    // anything else.
    bool ReadText(SText& text) {
        const PS::CScanner& s = m_reader.m_scanner;
        if (m_reader.m_nKind == PS::eTokString) {
            text.FromBytes(s.m_aString, s.m_iStringLength);
            return true;
        }
        if (m_reader.m_nKind == PS::eTokInteger) {
            // An integer keeps its low 16 bits as a single unit. The mapping is marked as giving
            // numbers here, even if Map later drops the entry because its CID is out of range.
            text.m_aUnits[0] = static_cast<unsigned short>(s.m_iInteger);
            text.m_nCount = 1;
            m_mapping.SetGivesNumbers();
            return true;
        }
        return false;
    }

    // The CID of a code found through the encoding, or -1.
    int Lookup(unsigned short code, int length) const {
        // The length of the code string selects the one-byte or the two-byte lookup; any length
        // other than 1 goes to the two-byte one.
        int cid = length == 1 ? m_encoding.GetCIDFromCode1(code) : m_encoding.GetCIDFromCode2(code);
        if (!IsNone(cid))
            return cid & 0xFFFF;
        if (m_bStrict)
            return -1;
        // Outside strict mode the code is tried again with the other length. That result is
        // accepted only for a CID to which the encoding gives no usable text, so a code of the
        // wrong length cannot replace a good text.
        cid = length == 1 ? m_encoding.GetCIDFromCode2(code) : m_encoding.GetCIDFromCode1(code);
        if (IsNone(cid) || CToUnicode::HasUsableUnicode(&m_encoding, cid & 0xFFFF))
            return -1;
        return cid & 0xFFFF;
    }

    // The CID of a code of a bfchar entry or an array destination, or -1.
    int CodeRule(unsigned short code, int length) const {
        if (!m_bIdentity)
            return Lookup(code, length);
        // With an identity encoding the code is itself the CID. A code of another length than the
        // encoding's is refused in strict mode, and otherwise taken only where the encoding has no
        // usable text.
        if (length != m_nCodeLength && (m_bStrict || CToUnicode::HasUsableUnicode(&m_encoding, code)))
            return -1;
        return code;
    }

    void Map(int cid, const SText& text) {
        // This is where the -1 of Lookup and CodeRule is dropped, as are CIDs at or above the
        // limit, before the cast to 16 bits could turn them into other CIDs.
        if (cid >= 0 && cid < m_nLimit)
            m_mapping.AddMapping(static_cast<unsigned short>(cid), static_cast<unsigned short>(cid),
                                 text.m_aUnits, text.m_nCount);
    }

    bool TakeCode() {
        // One budget serves all ranges of the program. Its 1,048,576 codes are enough for 16
        // ranges over all 65,536 codes; array entries, single characters and ranges added whole
        // take nothing from it.
        if (m_nCodesLeft > 0) {
            --m_nCodesLeft;
            return true;
        }
        if (!m_bCodesTraced) {
            m_bCodesTraced = true;
            BSE_TRACE("E", kComponent, "Too many codes in ranges; further codes are skipped.");
        }
        return false;
    }

    void Damaged(const char* what) {
        // The flag has to be tested before it is set, as this limits the trace to the first damage
        // in a mapping.
        if (!m_mapping.WasRepaired())
            BSE_TRACE("W", kComponent, "%s.", what);
        m_mapping.SetRepaired();
    }

    // The next token of a section: false at the end of the data and at a word (the section's
    // end word is taken, another word is handed back as the end of a section that lacks its own).
    bool NextInSection(const char* end) {
        if (!m_reader.Next())
            return false;
        if (m_reader.m_nKind != PS::eTokName)
            return true;
        if (std::strcmp(m_reader.m_scanner.m_szName, end) != 0) {
            Damaged("A CMap section ends without its end word");
            // Run then sees the word as its next token, so a "beginbfchar" that cuts a range
            // section short still opens its own section.
            m_reader.HandBack();
        }
        return false;
    }

    // The code space ranges (the codes come from the font's encoding): strings up to the end.
    void SkipCodeSpace() {
        int strings = 0;
        while (NextInSection("endcodespacerange")) {
            if (m_reader.m_nKind == PS::eTokString)
                ++strings;
            else
                Damaged("A code space range that is no pair of codes");
        }
        // An odd number of strings means that the last low code has no high code.
        if (strings % 2 != 0)
            Damaged("A code space range that is no pair of codes");
    }

    void ReadRanges() {
        const PS::CScanner& s = m_reader.m_scanner;
        // The end word must be chosen before the first NextInSection, because the name of the
        // section's opening word is lost once the scanner moves on.
        const char* end = std::strcmp(s.m_szName, "begincidrange") == 0 ? "endcidrange" : "endbfrange";
        while (NextInSection(end)) {
            // Only this one token is skipped and the next is tried as a low code. In "12 <01> <02>
            // <0041>" the 12 is dropped and the range after it is still read.
            if (m_reader.m_nKind != PS::eTokString) {
                Damaged("A range whose low code is no string");
                continue;
            }
            const int lowLength = s.m_iStringLength;
            const unsigned short low = CodeOf(s.m_aString, lowLength);
            if (!NextInSection(end))
                return;
            if (m_reader.m_nKind != PS::eTokString) {
                Damaged("A range whose high code is no string");
                continue;
            }
            const int highLength = s.m_iStringLength;
            int high = CodeOf(s.m_aString, highLength);
            if (!NextInSection(end))
                return;
            // Codes of different lengths: the range over their values, as viewers read it, unless
            // one is longer than a code can be.
            if (lowLength != highLength) {
                Damaged("A range whose two codes differ in length");
                if (lowLength < 1 || lowLength > 2 || highLength < 1 || highLength > 2) {
                    // The opening bracket is already taken. Without skipping to the closing one,
                    // the strings of the array would be read as the codes of further ranges.
                    if (m_reader.m_nKind == PS::eTokArrayBegin)
                        SkipArray();
                    continue;
                }
            }
            // Codes are CIDs here, so the range is cut at the CID count: with a limit of 1000,
            // <0000> <FFFF> covers 0 to 999. A range that starts past the limit ends up empty.
            if (m_bIdentity && high >= m_nLimit)
                high = m_nLimit - 1;
            if (m_reader.m_nKind == PS::eTokArrayBegin) {
                ReadArray(low, high, lowLength);
                continue;
            }
            SText text;
            if (!ReadText(text)) {
                Damaged("A range whose destination is no text");
                continue;
            }
            // With CIDs as codes the whole range is stored as one entry, without expansion: <0041>
            // <0043> <0061> maps 0x41 to 0x43 onto 0x61 to 0x63.
            if (m_bIdentity && lowLength == m_nCodeLength) {
                if (low < m_nLimit && high < m_nLimit)
                    m_mapping.AddMapping(low, static_cast<unsigned short>(high), text.m_aUnits,
                                         text.m_nCount);
                continue;
            }
            // Other ranges go code by code through the encoding, since neighbouring codes need not
            // have neighbouring CIDs. The counter is an int so that a high code of 0xFFFF ends the
            // loop instead of wrapping. The bound is tested before TakeCode, so that an empty
            // range costs no budget.
            for (int code = low; code <= high && TakeCode(); ++code) {
                Map(Lookup(static_cast<unsigned short>(code), lowLength), text);
                // The text advances even when the code has no CID, which keeps later codes in
                // step: from 0x20 and the text 0x41, code 0x22 gets 0x43 whether or not 0x21 was
                // found. An overflow after the last code is of no interest and is not traced.
                if (!text.Increment() && code < high)
                    BSE_TRACE("E", kComponent, "Unicode overflow");
            }
        }
    }

    // Past the closing bracket of an array whose entry is skipped.
    void SkipArray() {
        while (m_reader.Next() && m_reader.m_nKind != PS::eTokArrayEnd) {
        }
    }

    // One text per code from the low code on, up to the closing bracket.
    void ReadArray(int low, int high, int length) {
        const PS::CScanner& s = m_reader.m_scanner;
        int code = low;
        // Tokens that are no strings are skipped without using up a code, and surplus strings are
        // read but ignored, so that the closing bracket is always looked for. With codes 5 to 6,
        // [<0041> 7 <0042> <0043>] gives 5 the text 0x41 and 6 the text 0x42. Words inside the
        // array do not end the section, as NextInSection is not used here.
        while (m_reader.Next() && m_reader.m_nKind != PS::eTokArrayEnd) {
            if (m_reader.m_nKind != PS::eTokString || code > high)
                continue;
            SText text;
            text.FromBytes(s.m_aString, s.m_iStringLength);
            Map(CodeRule(static_cast<unsigned short>(code), length), text);
            ++code;
        }
    }

    void ReadChars() {
        const PS::CScanner& s = m_reader.m_scanner;
        const char* end = std::strcmp(s.m_szName, "begincidchar") == 0 ? "endcidchar" : "endbfchar";
        while (NextInSection(end)) {
            const bool isCode = m_reader.m_nKind == PS::eTokString;
            const int length = s.m_iStringLength;
            const unsigned short code = isCode ? CodeOf(s.m_aString, length) : 0;
            // The destination is taken before the code is judged. A bad code thus costs its whole
            // pair, and the entries after it stay aligned.
            if (!NextInSection(end))
                return;
            if (!isCode) {
                Damaged("A character whose code is no string");
                continue;
            }
            SText text;
            if (!ReadText(text)) {
                Damaged("A character whose destination is no text");
                continue;
            }
            // 0xFFFF stands for "no CID" and cannot be a CID of its own.
            if (m_bIdentity && code == 0xFFFF)
                continue;
            Map(CodeRule(code, length), text);
        }
    }

    CToUnicode& m_mapping;
    const CEncoding& m_encoding;
    const bool m_bStrict;
    CCMapTokenReader m_reader;
    int m_nLimit = 0x10000;
    bool m_bIdentity = false;
    int m_nCodeLength = 0;
    // Counts down over the whole program and is not renewed for a new section.
    std::int64_t m_nCodesLeft = CToUnicode::kMaxCodesPerRead;
    bool m_bCodesTraced = false;
    char m_szLastLiteral[kMaxLiteral + 1] = {};
};

} // namespace

CToUnicode::CToUnicode(const IToUnicode* base) : m_pBase(base) {}

CToUnicode::~CToUnicode() {
    Clear();
}

void CToUnicode::Clear() {
    // The string entries hold offsets into the pool, so both must be emptied together. The
    // repaired mark is not reset.
    m_reverseRanges.RemoveAll();
    m_ranges.RemoveAll();
    m_strings.RemoveAll();
    m_pool.clear();
    m_pool.shrink_to_fit();
    m_bNumbers = false;
}

const unsigned short* CToUnicode::GetString(const SCodeRange& entry) const {
    // For string mappings the entry's value is an offset into the pool, not a Unicode value.
    return entry.m_nValue < m_pool.size() ? m_pool.data() + entry.m_nValue : nullptr;
}

bool CToUnicode::HasMappings() const {
    if (m_ranges.GetCount() > 0 || m_strings.GetCount() > 0)
        return true;
    if (m_pPredefined && m_pPredefined->m_nRanges > 1)
        return true;
    return m_pBase && m_pBase->HasMappings();
}

int CToUnicode::GetUnicode(unsigned short code, unsigned short* out, int capacity) const {
    const int n = GetStatedUnicode(code, out, capacity);
    if (n > 0)
        return n;
    return m_pBase ? m_pBase->GetUnicode(code, out, capacity) : 0;
}

int CToUnicode::GetStatedUnicode(unsigned short code, unsigned short* out, int capacity) const {
    int i = m_ranges.Find(code);
    if (i >= 0) {
        // The answer is 1 even without room for the unit, so a caller can ask for the length
        // alone. With codes 0x20 to 0x7E starting at 0x41, code 0x22 gives 0x43.
        if (capacity > 0 && out)
            out[0] = static_cast<unsigned short>(m_ranges[i].m_nValue + (code - m_ranges[i].m_nFirst));
        return 1;
    }
    i = m_strings.Find(code);
    if (i >= 0) {
        const SCodeRange& entry = m_strings[i];
        const int n = CopyStringUnicode(GetString(entry), code - entry.m_nFirst, out, capacity, code);
        if (n > 0)
            return n;
    }
    if (m_pPredefined) {
        const int n = GetTableUnicode(m_pPredefined, code, out, capacity);
        if (n > 0)
            return n;
    }
    return 0;
}

bool CToUnicode::GetUnicodeTable(int* table, int count) const {
    bool result = false;
    // The base fills the table first and the mapping's own entries are written over it; without a
    // base, 0 marks codes that have no value.
    if (m_pBase)
        result = m_pBase->GetUnicodeTable(table, count);
    else if (table && count > 0)
        std::fill(table, table + count, 0);
    if (m_ranges.GetCount() > 0)
        result = true;
    if (!table || count <= 0)
        return result;
    for (int i = 0; i < m_ranges.GetCount(); ++i) {
        const SCodeRange& r = m_ranges[i];
        if (r.m_nLast < r.m_nFirst || r.m_nFirst >= count)
            continue;
        // Ranges are clipped to the table: with a count of 256, a range from 0xF0 to 0x1FF is
        // written up to 0xFF.
        const int last = std::min<int>(r.m_nLast, count - 1);
        for (int c = r.m_nFirst; c <= last; ++c)
            table[c] = r.m_nValue + (c - r.m_nFirst);
    }
    for (int i = 0; i < m_strings.GetCount(); ++i) {
        const SCodeRange& r = m_strings[i];
        if (r.m_nLast < r.m_nFirst || r.m_nFirst >= count)
            continue;
        // A cell holds one number, so only a string that makes up a single code point is entered,
        // a surrogate pair for example. Further codes of the entry count up from it.
        const long cp = GetSingleCodePoint(GetString(r));
        if (cp < 0)
            continue;
        result = true;
        const int last = std::min<int>(r.m_nLast, count - 1);
        for (int c = r.m_nFirst; c <= last; ++c)
            table[c] = static_cast<int>(cp + (c - r.m_nFirst));
    }
    return result;
}

void CToUnicode::GetUnicodeRangeBits(unsigned int bits[4]) const {
    if (m_pBase)
        m_pBase->GetUnicodeRangeBits(bits);
    else
        bits[0] = bits[1] = bits[2] = bits[3] = 0;
    for (int i = 0; i < m_ranges.GetCount(); ++i) {
        const SCodeRange& r = m_ranges[i];
        // A range adds the span of its values: codes 5 to 9 starting at 0x41 add 0x41 to 0x45.
        // String mappings add nothing.
        if (r.m_nLast >= r.m_nFirst)
            AddUnicodeRangeBits(r.m_nValue, r.m_nValue + (r.m_nLast - r.m_nFirst), bits);
    }
}

int CToUnicode::GetCode(unsigned short unicode) const {
    // Where reverse ranges exist they alone answer, and neither the ranges nor the base are asked
    // on a miss.
    if (m_reverseRanges.GetCount() > 0) {
        const int i = m_reverseRanges.Find(unicode);
        return i >= 0 ? m_reverseRanges[i].m_nValue + (unicode - m_reverseRanges[i].m_nFirst) : -1;
    }
    const int i = FindRangeByValue(m_ranges.GetData(), m_ranges.GetCount(), nullptr, unicode);
    // Turns the entry around: with codes 0x10 to 0x1F starting at 0x61, the value 0x63 gives code
    // 0x12.
    if (i >= 0)
        return m_ranges[i].m_nFirst + (unicode - m_ranges[i].m_nValue);
    return m_pBase ? m_pBase->GetCode(unicode) : -1;
}

void CToUnicode::SetUnicode(unsigned short code, unsigned short unicode) {
    int found = -1;
    for (int i = 0; i < m_ranges.GetCount(); ++i) {
        const SCodeRange& r = m_ranges[i];
        if (code >= r.m_nFirst && code <= r.m_nLast) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        m_ranges.Add(code, code, unicode, false);
        return;
    }
    // A copy, because the entry is narrowed below while the new parts are still worked out from
    // its old bounds.
    const SCodeRange r = m_ranges[found];
    const unsigned short current = static_cast<unsigned short>(r.m_nValue + (code - r.m_nFirst));
    if (current == unicode)
        return;
    // Not to be used after an Add, which may grow the array and move its entries. The entry is
    // therefore narrowed first.
    SCodeRange& e = m_ranges.GetAt(found);
    if (r.m_nFirst == r.m_nLast) {
        e.m_nValue = unicode;
    } else if (code == r.m_nFirst) {
        e.m_nFirst = static_cast<unsigned short>(code + 1);
        e.m_nValue = static_cast<unsigned short>(r.m_nValue + 1);
        m_ranges.Add(code, code, unicode, false);
    } else if (code == r.m_nLast) {
        e.m_nLast = static_cast<unsigned short>(code - 1);
        m_ranges.Add(code, code, unicode, false);
    } else {
        // The entry is split in three. Setting code 15 to 500 in {10 to 20, from 100} leaves 10 to
        // 14 from 100, 15 at 500, and 16 to 20 from 106.
        e.m_nLast = static_cast<unsigned short>(code - 1);
        m_ranges.Add(code, code, unicode, false);
        m_ranges.Add(static_cast<unsigned short>(code + 1), r.m_nLast,
                     static_cast<unsigned short>(r.m_nValue + (code + 1 - r.m_nFirst)), false);
    }
}

bool CToUnicode::AddString(unsigned short first, unsigned short last, const unsigned short* text, int count) {
    // The extra unit is the terminating zero. The bound also keeps each offset within the 16 bits
    // of an entry's value.
    if (m_pool.size() + static_cast<std::size_t>(count) + 1 > static_cast<std::size_t>(kMaxPoolUnits)) {
        if (!m_bPoolTraced) {
            m_bPoolTraced = true;
            BSE_TRACE("E", kComponent, "String mappings beyond %d units are dropped.", kMaxPoolUnits);
        }
        return false;
    }
    // The pool's size is the offset of the text about to be appended, so the entry has to be added
    // before the text.
    m_strings.Add(first, last, static_cast<unsigned short>(m_pool.size()), false);
    if (count > 0)
        m_pool.insert(m_pool.end(), text, text + count);
    m_pool.push_back(0);
    return true;
}

bool CToUnicode::AddMapping(unsigned short first, unsigned short last, const unsigned short* text,
                            int count) {
    if (last < first)
        return false;
    // A null text or a negative count is stored as an empty text, not refused.
    if (!text || count < 0)
        count = 0;
    unsigned short single = 0;
    bool isSingle = count == 1;
    if (count == 1)
        single = text[0];
    if ((count == 2 || count == 3) && text[0] == 'f') {
        static const struct {
            unsigned short m_aText[3];
            int m_nCount;
            unsigned short m_nLigature;
        } ligatures[] = {{{'f', 'f'}, 2, 0xFB00},
                         {{'f', 'i'}, 2, 0xFB01},
                         {{'f', 'l'}, 2, 0xFB02},
                         {{'f', 'f', 'i'}, 3, 0xFB03},
                         {{'f', 'f', 'l'}, 3, 0xFB04}};
        for (const auto& l : ligatures) {
            if (l.m_nCount == count && std::equal(text, text + count, l.m_aText)) {
                single = l.m_nLigature;
                isSingle = true;
                break;
            }
        }
    }
    // Adding with resolve lets the newest range win over earlier ones that disagree with it.
    if (isSingle)
        return m_ranges.Add(first, last, single, true);
    return AddString(first, last, text, count);
}

bool CToUnicode::SetMapping(unsigned short code, const unsigned short* text, int count) {
    // The code is cut out of its range first. Lookups ask the ranges before the strings, so a
    // longer text would otherwise stay hidden behind the old value.
    const int i = m_ranges.Find(code);
    if (i >= 0) {
        const SCodeRange r = m_ranges[i];
        if (r.m_nFirst == r.m_nLast) {
            if (count == 1 && text) {
                m_ranges.GetAt(i).m_nValue = text[0];
                return true;
            }
            m_ranges.RemoveAt(i);
        } else if (code == r.m_nFirst) {
            SCodeRange& e = m_ranges.GetAt(i);
            e.m_nFirst = static_cast<unsigned short>(code + 1);
            e.m_nValue = static_cast<unsigned short>(r.m_nValue + 1);
        } else if (code == r.m_nLast) {
            m_ranges.GetAt(i).m_nLast = static_cast<unsigned short>(code - 1);
        } else {
            m_ranges.GetAt(i).m_nLast = static_cast<unsigned short>(code - 1);
            // The first value of the part above the code: cutting 15 out of {10 to 20, from 100}
            // leaves 16 to 20 starting at 106.
            const unsigned short rest = static_cast<unsigned short>(r.m_nValue + (code + 1 - r.m_nFirst));
            AddMapping(static_cast<unsigned short>(code + 1), r.m_nLast, &rest, 1);
        }
    }
    AddMapping(code, code, text, count);
    // The changes above can leave the lists out of order, while Find does a binary search on
    // sorted ones.
    Compact();
    return true;
}

void CToUnicode::SetUnicodes(const int* values, int count) {
    Clear();
    if (count < 1 || !values)
        return;
    if (count > 0x10000)
        count = 0x10000;
    // Codes whose values rise in step are gathered into one run. The values {0, 65, 66, 67, 0, 70}
    // give codes 1 to 3 from 65 and code 5 at 70. The end passed to flush is exclusive.
    int runFirst = -1;
    int runValue = 0;
    const auto flush = [&](int end) {
        if (runFirst >= 0)
            m_ranges.Add(static_cast<unsigned short>(runFirst), static_cast<unsigned short>(end - 1),
                         static_cast<unsigned short>(runValue), false);
        runFirst = -1;
    };
    for (int code = 0; code < count; ++code) {
        const int v = values[code];
        if (v <= 0 || v > 0xFFFF) {
            flush(code);
            // A value beyond the 16-bit range is kept as its surrogate pair.
            if (v > 0xFFFF && v <= 0x10FFFF) {
                // 0x1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D 0xDE00. Negative
                // values and those above 0x10FFFF get no mapping.
                const unsigned short pair[2] = {
                    static_cast<unsigned short>(0xD800 + ((v - 0x10000) >> 10)),
                    static_cast<unsigned short>(0xDC00 + ((v - 0x10000) & 0x3FF))};
                AddString(static_cast<unsigned short>(code), static_cast<unsigned short>(code), pair, 2);
            }
            continue;
        }
        if (runFirst >= 0 && v == runValue + (code - runFirst))
            continue;
        flush(code);
        runFirst = code;
        runValue = v;
    }
    // Closes a run that reaches the last code, for which no later value does so.
    flush(count);
}

void CToUnicode::Compact() {
    m_ranges.Merge(kComponent);
    // Strings are only sorted and not merged, as their values are pool offsets.
    m_strings.Sort();
}

bool CToUnicode::GetRanges(CRangeList& list) const {
    list = m_ranges;
    return m_ranges.GetCount() > 0;
}

bool CToUnicode::HasUsableUnicode(const CEncoding* encoding, int cid) {
    if (!encoding)
        return false;
    unsigned short units[12];
    const int n = encoding->GetUnicode(static_cast<unsigned short>(cid), units, 12);
    if (n <= 0)
        return false;
    if (n >= 2)
        return true;
    const unsigned short u = units[0];
    // The bound at 0xFFF9 also rules out U+FFFD, the replacement character.
    return u > 0x1F && (u < 0xE000 || u > 0xF8FF) && u != 0xFEFF && u < 0xFFF9 && (u < 0xD800 || u > 0xDFFF);
}

CToUnicode* CToUnicode::Read(BSE::IBasicStream<unsigned char>* stream, CEncoding* encoding, bool strict) {
    if (!encoding || BSE::IsNull(stream) || !stream->IsValid())
        return nullptr;
    // The mapping keeps a plain pointer to the encoding, which must therefore outlive it. The
    // caller owns the result, and a program without entries gives an empty mapping, not null.
    std::unique_ptr<CToUnicode> mapping(new CToUnicode(encoding));
    CToUnicodeReader reader(*mapping, *encoding, strict, stream);
    reader.Run();
    mapping->Compact();
    // The bitmap only speeds up reading; a font keeps its mapping for the whole document.
    mapping->m_ranges.ReleaseCoverage();
    return mapping.release();
}

CToUnicode* CToUnicode::Create(CObject* toUnicode, CEncoding* encoding, bool strict) {
    if (!encoding || BSE::IsNull(toUnicode))
        return nullptr;
    if (toUnicode->IsStream()) {
        BSE::CObjectPtr<IByteStream> stream(toUnicode->OnGetDecodedStream());
        return Read(stream.Get(), encoding, strict);
    }
    const char* name = toUnicode->IsName() ? toUnicode->GetName() : nullptr;
    // Compares the first eight characters only, so Identity-H and Identity-V are both accepted.
    if (!name || std::strncmp(name, "Identity", 8) != 0)
        return nullptr;
    std::unique_ptr<CToUnicode> mapping(new CToUnicode(encoding));
    // Every CID maps to the Unicode value equal to its code.
    const auto addRanges = [&mapping](const SCodeRange* ranges, int count) {
        for (int i = 0; ranges && i < count; ++i) {
            const SCodeRange& r = ranges[i];
            if (r.m_nLast < r.m_nFirst)
                continue;
            const int last = std::min(0xFFFF, r.m_nValue + (r.m_nLast - r.m_nFirst));
            const unsigned short code = r.m_nFirst;
            // The encoding's range is turned around, with its CIDs as codes and its first code as
            // text: codes 0x8140 to 0x817E with CIDs from 633 map CIDs 633 to 695, and 635 gives
            // 0x8142.
            mapping->AddMapping(r.m_nValue, static_cast<unsigned short>(last), &code, 1);
        }
    };
    if (const auto* standard = dynamic_cast<const CStandardCMapEncoding*>(encoding)) {
        // Runs from the end of the chain to record 0, because later additions override earlier
        // ones. Where several records name a CID, the one with the lowest index wins, and within a
        // record its second list.
        for (int i = standard->GetChainLength() - 1; i >= 0; --i) {
            const SPredefinedCMap* r = standard->GetChainRecord(i);
            addRanges(r->m_pRanges1, r->m_nRanges1);
            addRanges(r->m_pRanges2, r->m_nRanges2);
        }
    } else if (const auto* embedded = dynamic_cast<const CEmbeddedCMapEncoding*>(encoding)) {
        addRanges(embedded->GetRanges1().GetData(), embedded->GetRanges1().GetCount());
        addRanges(embedded->GetRanges2().GetData(), embedded->GetRanges2().GetCount());
    } else {
        // The mapping is still returned, without ranges of its own, so lookups fall through to the
        // encoding.
        BSE_TRACE("E", kComponent, "Non standard Identity ToUnicode not implemented for encoding type.");
    }
    mapping->SetGivesNumbers();
    mapping->Compact();
    return mapping.release();
}

} // namespace PDF
