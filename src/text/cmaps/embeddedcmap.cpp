/*
 * Reads a CMap program from a PDF object into four range lists, CID and notdef ranges for one-byte
 * and two-byte codes, and answers lookups from them. Load runs Read on the decoded stream and
 * then, unless the program named a parent itself, builds one from the /UseCMap entry. A code is
 * looked for in the own CID ranges, then in the parent, and in the notdef ranges only when there
 * is no parent. AddRange and MoveCID change the lists afterwards; like Read, they must drop the
 * cached CID count. Neither Load nor Read chooses the Unicode table.
 */
#include "text/cmaps/embeddedcmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "fonts/postscript/scanner.h"
#include "pdf/objects/error.h"
#include "pdf/objects/file.h"
#include "pdf/objects/object.h"
#include "text/cmaps/cmaptokens.h"

namespace PDF {

namespace {

constexpr std::uint32_t kCIDTooLarge = MSG::kMaximumValueOfACIDExceeded; // "Maximum value of a CID exceeded."
constexpr std::uint32_t kWrongValue = MSG::kValueOfTheKeyIsButMustBe_80410607;  // "The value of the key %key% is ..."

bool IsIdentityRange(const SCodeRange& r, unsigned short last) {
    return r.m_nFirst == 0 && r.m_nLast == last && r.m_nValue == 0;
}

// The code of a code string: two bytes big-endian, one byte, else 0.
unsigned short CodeOf(const unsigned char* bytes, int length) {
    if (length == 2)
        return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
    if (length == 1)
        return bytes[0];
    return 0;
}

struct SCode {
    // At most two bytes are kept, but m_nLength can be larger when it comes from TakeCode. Value
    // is then 0 and Read finds no list for the length, so the entry is dropped.
    unsigned char m_aBytes[2] = {0, 0};
    int m_nLength = 0;
    unsigned short Value() const { return CodeOf(m_aBytes, m_nLength); }
};

// Copies the bytes out because the scanner's string is that of the current token: the low code of
// a range has to survive the reading of the high one.
SCode TakeCode(const PS::CScanner& s) {
    SCode c;
    c.m_nLength = s.m_iStringLength;
    for (int i = 0; i < 2 && i < s.m_iStringLength; ++i)
        c.m_aBytes[i] = s.m_aString[i];
    return c;
}

// Parses "<8140>": the bytes (at most two kept) and their count.
SCode ParseHexCode(const char* text) {
    SCode c;
    if (!text)
        return c;
    int digits = 0;
    unsigned char bytes[2] = {0, 0};
    int count = 0;
    bool traced = false;
    for (const char* p = text; *p; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else
            continue;
        // An even digit opens a byte with its high half and an odd one completes it: 8, 1, 4, 0
        // give 0x80, 0x81, 0x40, 0x40. With an odd number of digits the last byte keeps a low half
        // of 0, so "<814>" reads as 81 40. Brackets and other characters are skipped.
        if (digits % 2 == 0) {
            // A fifth digit would need a third byte; parsing stops there and keeps the first two.
            if (count == 2) {
                if (!traced) {
                    traced = true;
                    BSE_TRACE("E", "Font Encoding", "Unicode too long.");
                }
                break;
            }
            bytes[count++] = static_cast<unsigned char>(v << 4);
        } else {
            bytes[count - 1] = static_cast<unsigned char>(bytes[count - 1] | v);
        }
        ++digits;
    }
    c.m_aBytes[0] = bytes[0];
    c.m_aBytes[1] = bytes[1];
    c.m_nLength = count;
    return c;
}

} // namespace

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(const SCodeRange* ranges1, int count1, const SCodeRange* ranges2,
                                             int count2, const SCodeRange* notdef1, int notdefCount1,
                                             const SCodeRange* notdef2, int notdefCount2, const char* name,
                                             int wmode, const char* ordering)
    : m_nWMode(wmode != 0 ? 1 : 0), m_registry("Adobe"), m_ordering(ordering) {
    if (name)
        m_name = name;
    SetUnicodeTable(ordering);
    // Copies range by range, so the caller's arrays need not outlive the constructor. A null array
    // counts as empty.
    const auto add = [](CToUnicode::CRangeList& list, const SCodeRange* ranges, int count) {
        for (int i = 0; ranges && i < count; ++i)
            list.Add(ranges[i].m_nFirst, ranges[i].m_nLast, ranges[i].m_nValue, false);
    };
    add(m_ranges1, ranges1, count1);
    add(m_ranges2, ranges2, count2);
    add(m_notdef1, notdef1, notdefCount1);
    add(m_notdef2, notdef2, notdefCount2);
}

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(CObject* cmap) {
    Load(cmap, 0);
}

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(CObject* cmap, int depth) {
    Load(cmap, depth);
}

CEmbeddedCMapEncoding::~CEmbeddedCMapEncoding() {
    // The parent is owned, and deleting it takes its own parents along.
    delete m_pParent;
}

void CEmbeddedCMapEncoding::Load(CObject* cmap, int depth) {
    if (BSE::IsNull(cmap))
        return;
    const bool indirect = cmap->IsIndirect();
    {
        // The block releases the decoded stream before any parent is loaded, so a long /UseCMap
        // chain does not hold all its streams at once. The result of Read is not looked at: a CMap
        // with an unreadable stream can still work through its parent.
        BSE::CObjectPtr<IByteStream> stream(cmap->OnGetDecodedStream());
        Read(stream.Get(), indirect ? cmap->GetFile() : nullptr);
    }
    // A parent set by the usecmap operator in the program wins over the /UseCMap entry.
    if (m_pParent)
        return;
    // The CMap stays locked while its parent is read, so that a /UseCMap chain
    // leading back to it ends there.
    if (indirect)
        cmap->Lock();
    const CObjectPtr use = (*cmap)["UseCMap"];
    // A locked object is one whose parent is being read further up the call chain; following it
    // would never end.
    if (use && !use->IsLocked()) {
        // The lock stops loops through indirect objects; the depth limit bounds the recursion for
        // any chain.
        if (depth + 1 > kMaxUseCMapDepth)
            BSE_TRACE("E", "CMap Encoding", "UseCMap chain deeper than %d is not followed.",
                      kMaxUseCMapDepth);
        else
            m_pParent = CreateFromObject(use, depth + 1);
    }
    if (indirect)
        cmap->Unlock();
}

CEncoding* CEmbeddedCMapEncoding::CreateFromObject(CObject* object) {
    return CreateFromObject(object, 0);
}

CEncoding* CEmbeddedCMapEncoding::CreateFromObject(CObject* object, int depth) {
    if (BSE::IsNull(object))
        return nullptr;
    // An unknown name still gives an encoding, since CStandardCMapEncoding falls back to
    // Identity-H. The caller owns what is returned.
    if (object->IsName())
        return new CStandardCMapEncoding(object->GetName());
    if (object->IsDictionary())
        return new CEmbeddedCMapEncoding(object, depth);
    return nullptr;
}

bool CEmbeddedCMapEncoding::Read(BSE::IBasicStream<unsigned char>* stream, BSE::IErrorContext* context) {
    if (BSE::IsNull(stream) || !stream->IsValid())
        return false;
    // Cleared before the stream is reset, so a failing Reset leaves empty lists, while a null or
    // invalid stream above leaves the old ones. Name, ordering and parent keep their values until
    // the program sets them again.
    m_ranges1.RemoveAll();
    m_ranges2.RemoveAll();
    m_notdef1.RemoveAll();
    m_notdef2.RemoveAll();
    m_bCIDCountKnown = false;
    if (!stream->Reset())
        return false;

    CCMapTokenReader r(stream);
    const PS::CScanner& s = r.m_scanner;
    // Chooses the list by the length of the code string. Other lengths have no list, and callers
    // drop the entry on null.
    const auto listFor = [this](int length, bool notdef) -> CToUnicode::CRangeList* {
        if (length == 1)
            return notdef ? &m_notdef1 : &m_ranges1;
        if (length == 2)
            return notdef ? &m_notdef2 : &m_ranges2;
        return nullptr;
    };
    m_bCIDBeyondLimit = false;
    const auto reportCID = [this, context]() {
        m_bCIDBeyondLimit = true;
        BSE::ReportError(context, new BSE::CError(kCIDTooLarge));
    };

    while (r.Next()) {
        // Keys such as /WMode arrive as literal names and operators such as begincidrange as plain
        // ones; both are compared by text, and everything else is passed over.
        if (r.m_nKind != PS::eTokLiteralName && r.m_nKind != PS::eTokName)
            continue;
        const char* name = s.m_szName;
        if (std::strcmp(name, "CMapName") == 0) {
            // In "CMapName currentdict /CMap defineresource" a plain name follows, so Expect hands
            // it back and the name read earlier stays.
            if (r.Expect(PS::eTokLiteralName))
                m_name = s.m_szName;
        } else if (std::strcmp(name, "WMode") == 0) {
            if (r.Expect(PS::eTokInteger))
                m_nWMode = s.m_iInteger != 0 ? 1 : 0;
        } else if (std::strcmp(name, "CMapVersion") == 0) {
            if (r.Next()) {
                if (s.m_iKind == PS::eTokInteger || s.m_iKind == PS::eTokReal)
                    m_dVersion = s.m_dReal;
                else
                    r.HandBack();
            }
        } else if (std::strcmp(name, "Registry") == 0 || std::strcmp(name, "Ordering") == 0) {
            // The target is picked before Expect reads on, because name points into the scanner's
            // buffer.
            BSE::CBasicString<char>& target = name[0] == 'R' ? m_registry : m_ordering;
            if (r.Expect(PS::eTokString))
                target.Assign(reinterpret_cast<const char*>(s.m_aString),
                              static_cast<std::size_t>(s.m_iStringLength));
        } else if (std::strcmp(name, "Supplement") == 0) {
            if (r.Expect(PS::eTokInteger))
                m_nSupplement = s.m_iInteger;
        } else if (std::strcmp(name, "usecmap") == 0) {
            // The operand stands before the operator, as in "/Name usecmap", so it is the literal
            // of the previous token that counts.
            if (r.m_nPreviousKind == PS::eTokLiteralName) {
                m_useCMap = r.m_szLastLiteral;
                // Checked first because CStandardCMapEncoding would turn an unknown name into
                // Identity-H. On failure the error is reported and m_pParent is left alone, so the
                // /UseCMap entry can still supply a parent.
                if (CCJKTables::GetCMap(r.m_szLastLiteral)) {
                    BSE_TRACE("D", "CMap Encoding", "Operator usecmap: %s", r.m_szLastLiteral);
                    // A second usecmap replaces the parent set by the first.
                    delete m_pParent;
                    m_pParent = nullptr;
                    m_pParent = new CStandardCMapEncoding(r.m_szLastLiteral);
                } else {
                    CError* error = new CError(kWrongValue);
                    error->Add("key", "usecmap");
                    error->Add("v1", r.m_szLastLiteral);
                    error->Add("v2", "a predefined CMap");
                    BSE::ReportError(context, error);
                }
            }
        } else if (std::strcmp(name, "begincidrange") == 0 || std::strcmp(name, "beginnotdefrange") == 0) {
            // Index 5 is the letter after "begin": 'n' for beginnotdefrange, 'c' for
            // begincidrange. It is read before the scanner moves on.
            const bool notdefSection = name[5] == 'n';
            // The section ends at the first token that is not a string, normally its end operator.
            // Expect hands that token back to the outer loop, so the entry count in front of the
            // section is not needed.
            while (r.Expect(PS::eTokString)) {
                const SCode low = TakeCode(s);
                if (!r.Expect(PS::eTokString))
                    break;
                const SCode high = TakeCode(s);
                if (!r.Expect(PS::eTokInteger))
                    break;
                std::int64_t cid = s.m_iInteger;
                const unsigned short first = low.Value();
                const unsigned short last = high.Value();
                if (notdefSection) {
                    if (cid < 0 || cid > 0xFFFF) {
                        // A notdef CID out of range is reported and replaced by 0; the range
                        // itself is kept.
                        reportCID();
                        cid = 0;
                    }
                    if (CToUnicode::CRangeList* list = listFor(low.m_nLength, true))
                        list->Add(first, last, static_cast<unsigned short>(cid), false);
                    continue;
                }
                // When even the first CID is out of range, all codes of the entry become notdef
                // codes with CID 0.
                if (cid < 0 || cid > 0xFFFF) {
                    reportCID();
                    if (CToUnicode::CRangeList* list = listFor(low.m_nLength, true))
                        list->Add(first, last, 0, false);
                    continue;
                }
                unsigned short cidLast = last;
                // The entry starts within the limit but runs past it, so it is split. For codes 0
                // to 255 from CID 65500, codes 0 to 35 keep CIDs 65500 to 65535 and codes 36 to
                // 255 go to the notdef list with CID 0. A reversed range is not split.
                if (last >= first && static_cast<std::int64_t>(last - first) + cid > 0xFFFF) {
                    reportCID();
                    const int notdefFirst = first + static_cast<int>(0x10000 - cid);
                    if (CToUnicode::CRangeList* list = listFor(low.m_nLength, true))
                        list->Add(static_cast<unsigned short>(notdefFirst), last, 0, false);
                    cidLast = static_cast<unsigned short>(first + (0xFFFF - cid));
                }
                if (CToUnicode::CRangeList* list = listFor(low.m_nLength, false))
                    list->Add(first, cidLast, static_cast<unsigned short>(cid), true);
            }
        } else if (std::strcmp(name, "begincidchar") == 0) {
            while (r.Expect(PS::eTokString)) {
                const SCode code = TakeCode(s);
                if (!r.Expect(PS::eTokInteger))
                    break;
                const std::int64_t cid = s.m_iInteger;
                const unsigned short value = code.Value();
                // The same rule as for ranges, for a single code: a CID out of range makes it a
                // notdef code with CID 0.
                if (cid < 0 || cid > 0xFFFF) {
                    reportCID();
                    if (CToUnicode::CRangeList* list = listFor(code.m_nLength, true))
                        list->Add(value, value, 0, false);
                } else if (CToUnicode::CRangeList* list = listFor(code.m_nLength, false)) {
                    list->Add(value, value, static_cast<unsigned short>(cid), true);
                }
            }
        }
    }
    // Sections can come in any order and mix code lengths, so the lists are sorted once, after the
    // whole program has been read.
    m_ranges1.Sort();
    m_ranges2.Sort();
    m_notdef1.Sort();
    m_notdef2.Sort();
    m_bCIDCountKnown = false;
    return true;
}

void CEmbeddedCMapEncoding::AddRange(const char* low, const char* high, int cid, bool notdef) {
    const SCode lo = ParseHexCode(low);
    // A null high end means a single code. The length of the low code picks the list for the whole
    // range.
    const SCode hi = high ? ParseHexCode(high) : lo;
    CToUnicode::CRangeList& list =
        lo.m_nLength == 1 ? (notdef ? m_notdef1 : m_ranges1) : (notdef ? m_notdef2 : m_ranges2);
    list.Add(lo.Value(), hi.Value(), static_cast<unsigned short>(cid), !notdef);
    m_bCIDCountKnown = false;
}

void CEmbeddedCMapEncoding::AddCIDRange(const char* low, const char* high, int cid) {
    AddRange(low, high, cid, false);
}

void CEmbeddedCMapEncoding::AddNotdefRange(const char* low, const char* high, int cid) {
    AddRange(low, high, cid, true);
}

int CEmbeddedCMapEncoding::MoveCID(unsigned short from, unsigned short to) {
    int moved = 0;
    const auto moveIn = [&](CToUnicode::CRangeList& list) {
        // The new entries are collected aside, since a range may break into three while the list
        // is being walked.
        std::vector<SCodeRange> out;
        out.reserve(static_cast<std::size_t>(list.GetCount()) + 2);
        bool changed = false;
        for (int i = 0; i < list.GetCount(); ++i) {
            const SCodeRange e = list[i];
            const int span = static_cast<int>(e.m_nLast) - static_cast<int>(e.m_nFirst);
            const int offset = static_cast<int>(from) - static_cast<int>(e.m_nValue);
            // from lies in the range when its distance from the first value is between 0 and the
            // span; a reversed range is copied unchanged.
            if (span < 0 || offset < 0 || offset > span) {
                out.push_back(e);
                continue;
            }
            // (The read lists hold no overlapping CID ranges: the parts keep every other code's CID.)
            changed = true;
            // Moving CID 34 to 500 in the range 0x20 to 0x7E of value 1 gives offset 33 and code
            // 0x41. The parts are 0x20 to 0x40 from CID 1, 0x41 with 500, and 0x42 to 0x7E from
            // CID 35.
            const auto code = static_cast<unsigned short>(e.m_nFirst + offset);
            // The tests here and below leave out empty parts, and so keep code - 1 from wrapping
            // at code 0 and code + 1 at 0xFFFF.
            if (code > e.m_nFirst)
                out.push_back({e.m_nFirst, static_cast<unsigned short>(code - 1), e.m_nValue});
            out.push_back({code, code, to});
            if (code < e.m_nLast)
                out.push_back({static_cast<unsigned short>(code + 1), e.m_nLast, static_cast<unsigned short>(from + 1)});
            ++moved;
        }
        if (!changed)
            return;
        list.RemoveAll();
        for (const SCodeRange& e : out)
            list.Add(e.m_nFirst, e.m_nLast, e.m_nValue, false);
        list.Sort();
    };
    // A notdef range answers only for codes without a CID range and without a parent: each such
    // code of the CID becomes a CID range of its own, by which the CID's code is found again.
    const auto moveNotdef = [&](CToUnicode::CRangeList& notdef, CToUnicode::CRangeList& ranges, bool twoBytes) {
        if (m_pParent != nullptr)
            return;
        // Codes are gathered before either list changes, because GetCID reads both.
        std::vector<unsigned short> codes;
        for (int i = 0; i < notdef.GetCount(); ++i) {
            const SCodeRange& e = notdef[i];
            if (e.m_nValue != from)
                continue;
            // The counter is an int: an unsigned short would wrap after 0xFFFF and the loop would
            // not end. The GetCID test drops codes that a CID range maps to something else.
            for (int c = e.m_nFirst; c <= e.m_nLast; ++c)
                if (GetCID(static_cast<unsigned short>(c), twoBytes) == from)
                    codes.push_back(static_cast<unsigned short>(c));
        }
        if (codes.empty())
            return;
        // Runs backwards so that removing an entry does not shift those still to be visited. The
        // codes these entries served get CID ranges below; their other codes were answered by CID
        // ranges already.
        for (int i = notdef.GetCount() - 1; i >= 0; --i)
            if (notdef[i].m_nValue == from)
                notdef.RemoveAt(i);
        // Overlapping notdef ranges can list a code twice; it must be added and counted once.
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        for (unsigned short c : codes)
            ranges.Add(c, c, to, false);
        ranges.Sort();
        moved += static_cast<int>(codes.size());
    };
    moveNotdef(m_notdef1, m_ranges1, false);
    moveNotdef(m_notdef2, m_ranges2, true);
    moveIn(m_ranges1);
    moveIn(m_ranges2);
    // The parent's code of the CID (code 0 of Identity-H) takes a CID range of the own, which
    // answers before the parent.
    unsigned char bytes[2] = {};
    // The parent itself is not changed; an own range for the code covers its answer.
    // GetCodeFromCID puts the low byte first, so 0x40, 0x81 is put together again as 0x8140.
    const int length = m_pParent != nullptr ? m_pParent->GetCodeFromCID(from, bytes) : 0;
    if (length == 1 || length == 2) {
        const auto code = static_cast<unsigned short>(length == 1 ? bytes[0] : bytes[0] | (bytes[1] << 8));
        // An own range may already give this code another CID; it then stays as it is.
        if (GetCID(code, length == 2) == from) {
            CToUnicode::CRangeList& ranges = length == 1 ? m_ranges1 : m_ranges2;
            ranges.Add(code, code, to, false);
            ranges.Sort();
            ++moved;
        }
    }
    if (moved > 0)
        m_bCIDCountKnown = false;
    return moved;
}

bool CEmbeddedCMapEncoding::IsIdentity() const {
    // A CMap without any CID ranges of its own is as much an identity as its parent. With own
    // ranges, the single range must cover the full one-byte or two-byte code space from CID 0.
    if (m_ranges1.GetCount() == 0) {
        if (m_ranges2.GetCount() == 1 && IsIdentityRange(m_ranges2[0], 0xFFFF))
            return true;
        if (m_pParent && m_ranges2.GetCount() == 0)
            return m_pParent->IsIdentity();
        return false;
    }
    return m_ranges1.GetCount() == 1 && IsIdentityRange(m_ranges1[0], 0xFF) && m_ranges2.GetCount() == 0;
}

int CEmbeddedCMapEncoding::GetCID(unsigned short code, bool twoBytes) const {
    const CToUnicode::CRangeList& ranges = twoBytes ? m_ranges2 : m_ranges1;
    const int i = ranges.Find(code);
    // Own ranges come first, which is how a single code of the parent can be overridden, as
    // MoveCID does.
    if (i >= 0)
        return ranges[i].m_nValue + (code - ranges[i].m_nFirst);
    if (m_pParent) {
        const int cid = twoBytes ? m_pParent->GetCIDFromCode2(code) : m_pParent->GetCIDFromCode1(code);
        // The parent's answer is final, and its -1 for an unmapped code comes back as 0xFFFF. The
        // notdef lists below are therefore reached only without a parent.
        return cid & 0xFFFF;
    }
    const CToUnicode::CRangeList& notdef = twoBytes ? m_notdef2 : m_notdef1;
    const int k = notdef.Find(code);
    return k >= 0 ? notdef[k].m_nValue : -1;
}

int CEmbeddedCMapEncoding::GetCIDFromCode1(unsigned short code) const {
    return GetCID(code, false);
}

int CEmbeddedCMapEncoding::GetCIDFromCode2(unsigned short code) const {
    return GetCID(code, true);
}

int CEmbeddedCMapEncoding::GetCodeFromCID(int cid, unsigned char code[2]) const {
    if (cid >= 0 && cid <= 0xFFFF) {
        // These lists can change after loading and carry no value order, so null is passed and the
        // search scans them; the earliest matching range wins.
        int k =
            FindRangeByValue(m_ranges1.GetData(), m_ranges1.GetCount(), nullptr, static_cast<unsigned>(cid));
        if (k >= 0) {
            code[0] = static_cast<unsigned char>(m_ranges1[k].m_nFirst + (cid - m_ranges1[k].m_nValue));
            return 1;
        }
        k = FindRangeByValue(m_ranges2.GetData(), m_ranges2.GetCount(), nullptr, static_cast<unsigned>(cid));
        if (k >= 0) {
            const unsigned int c = m_ranges2[k].m_nFirst + (cid - m_ranges2[k].m_nValue);
            code[0] = static_cast<unsigned char>(c & 0xFF);
            code[1] = static_cast<unsigned char>(c >> 8);
            return 2;
        }
    }
    // The parent gets the last word here as it does in GetCID, so the notdef search below is for
    // CMaps without one.
    if (m_pParent)
        return m_pParent->GetCodeFromCID(cid, code);
    // Without a parent a notdef range answers for the codes that no CID range holds (the first
    // codes of an entry are tried).
    if (cid < 0 || cid > 0xFFFF)
        return 0;
    for (const bool twoBytes : {false, true}) {
        const CToUnicode::CRangeList& notdef = twoBytes ? m_notdef2 : m_notdef1;
        for (int i = 0; i < notdef.GetCount(); ++i) {
            const SCodeRange& e = notdef[i];
            if (e.m_nValue != cid)
                continue;
            // A notdef range can span the whole code space and each code costs a GetCID call,
            // hence the limit of 256 tries per entry. The call is needed because a CID range may
            // have taken the code over.
            for (int c = e.m_nFirst; c <= e.m_nLast && c < e.m_nFirst + 256; ++c)
                if (GetCID(static_cast<unsigned short>(c), twoBytes) == cid) {
                    code[0] = static_cast<unsigned char>(c & 0xFF);
                    code[1] = static_cast<unsigned char>(c >> 8);
                    return twoBytes ? 2 : 1;
                }
        }
    }
    return 0;
}

int CEmbeddedCMapEncoding::GetCodeLength() const {
    const bool one = m_ranges1.GetCount() > 0;
    const bool two = m_ranges2.GetCount() > 0;
    // 0 stands for mixed lengths and also for no own ranges; a parent of another length turns a
    // clear answer into 0 too.
    const int own = one && !two ? 1 : (two && !one ? 2 : 0);
    if (own != 0 && m_pParent && m_pParent->GetCodeLength() != own)
        return 0;
    return own;
}

int CEmbeddedCMapEncoding::GetCIDCount() const {
    // Every method here that changes the lists clears the flag, so a new one has to do so as well.
    if (m_bCIDCountKnown)
        return m_nCIDCount;
    int own = 0;
    for (const CToUnicode::CRangeList* list : {&m_ranges1, &m_ranges2}) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const SCodeRange& r = (*list)[i];
            // The highest CID plus one: the range 0x20 to 0x7E of value 1 holds CIDs 1 to 95 and
            // gives 96. Reversed ranges are ignored.
            if (r.m_nLast >= r.m_nFirst)
                own = std::max(own, r.m_nLast - r.m_nFirst + r.m_nValue + 1);
        }
    }
    int count = own;
    const int parent = m_pParent ? m_pParent->GetCIDCount() : 0;
    // The larger of own and parent count wins. When both are 0, the size of the Unicode table
    // stands in.
    if (parent > own)
        count = parent;
    else if (own == 0)
        count = CCMapEncoding::GetCIDCount();
    m_nCIDCount = count;
    m_bCIDCountKnown = true;
    return count;
}

} // namespace PDF
