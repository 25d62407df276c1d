/*
 * Turns the token stream of a CMap program into entries with a state machine that looks at one
 * token per loop pass. GetNext pulls the token through Advance, and the section state decides
 * whether it is a keyword, the first operand of a line or an element of a destination list.
 * Operands are copied into buffers that the section cases share, and Entry hands out pointers into
 * those buffers. A caller must therefore finish with one entry before asking for the next.
 */
#include "text/cmapdecoding/cmapparser.h"

#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/messagecodes.h"
#include "base/trace.h"

namespace DOC {

namespace {

constexpr const char* kComponent = "CMap Parser";

bool IsOperatorKind(int kind) {
    return kind == PS::eTokName || kind >= PS::eTokFirstOperator;
}

} // namespace

// Grows to twice the capacity or to n, whichever is larger: a buffer of 8 bytes asked for 9 goes
// to 16, asked for 40 it goes to 40. It does not shrink, so the storage is reused from line to
// line. With n = 0 only the length changes and bytes is not read.
void CCodeBuffer::Assign(const unsigned char* bytes, std::size_t n) {
    if (n > m_nCapacity) {
        std::size_t capacity = m_nCapacity * 2;
        if (capacity < n)
            capacity = n;
        // The new block is obtained before the old one is freed, so a throwing allocation leaves
        // the buffer with its earlier bytes and length. The old bytes are not carried over because
        // the new code replaces them.
        auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(capacity));
        if (m_pData != m_aInline)
            BSE::Free(m_pData);
        m_pData = data;
        m_nCapacity = capacity;
    }
    if (n > 0)
        std::memmove(m_pData, bytes, n);
    m_nLength = n;
}

CCodeBuffer::~CCodeBuffer() {
    // The inline array is part of the object, so only a block allocated by Assign may be freed.
    if (m_pData != m_aInline)
        BSE::Free(m_pData);
}

CCmapParser::CCmapParser(BSE::IBasicStream<unsigned char>* stream, BSE::IErrorContext* context)
    : PS::CScanner(stream), m_pContext(context) {}

CCmapParser::~CCmapParser() = default;

void CCmapParser::Reset() {
    throw kCmapExtractorNoReset;
}

const char* CCmapParser::GetKindName(int kind) {
    // Indexed directly by token kind, so the order must follow the scanner's token constants up to
    // eTokEOF.
    static const char* const names[] = {"space",
                                        "integer",
                                        "real",
                                        "string",
                                        "name",
                                        "operator",
                                        "left square bracket",
                                        "right square bracket",
                                        "left curly brace",
                                        "right curly brace",
                                        "left angle bracket",
                                        "right angle bracket",
                                        "error",
                                        "end of file"};
    if (kind >= 0 && kind <= PS::eTokEOF)
        return names[kind];
    if (kind >= PS::eTokFirstOperator)
        return "operator";
    return "other";
}

bool CCmapParser::Advance() {
    // The end is remembered, so every later call returns false without touching the scanner again.
    // That lets GetNext ignore the result of some calls and still stop on its next pass.
    if (m_bEnd)
        return false;
    if (!GetToken() || m_iKind == PS::eTokEOF) {
        m_bEnd = true;
        return false;
    }
    return true;
}

bool CCmapParser::IsKeyword(const char* text, bool operatorOnly) const {
    // With operatorOnly false a literal name counts too, so both endcidrange and /endcidrange
    // close a CID section. With it true only the bare word matches.
    if (!IsOperatorKind(m_iKind) && (operatorOnly || m_iKind != PS::eTokLiteralName))
        return false;
    return std::strcmp(m_szName, text) == 0;
}

void CCmapParser::RaiseType(int expected) {
    // The trace folds all operators into the name kind, while the error below names the kind from
    // the unfolded token.
    const int found = IsOperatorKind(m_iKind) ? PS::eTokName : m_iKind;
    BSE_TRACE("E", kComponent, "Unexpected token type %d expected %s (%d)", found,
              expected == PS::eTokString ? "string" : "integer", expected);
    BSE::CError error(MSG::kUnexpectedTokenInCMapStreamExpected);
    error.Add("type", GetKindName(m_iKind));
    error.Add("expected", expected == PS::eTokString ? "string" : "integer");
    throw error;
}

void CCmapParser::ReadString(CCodeBuffer& target) {
    if (m_iKind != PS::eTokString)
        RaiseType(PS::eTokString);
    // Copied, because the low code must survive while the scanner reads the other operands of the
    // line.
    target.Assign(m_aString, static_cast<std::size_t>(m_iStringLength));
}

std::int32_t CCmapParser::ReadInteger() {
    if (m_iKind != PS::eTokInteger)
        RaiseType(PS::eTokInteger);
    return m_iInteger;
}

// Tests the pair in m_low and m_high, so both must have been read. Two empty codes pass.
bool CCmapParser::CheckRange() {
    const std::size_t lo = m_low.GetLength();
    const std::size_t hi = m_high.GetLength();
    if (lo != hi) {
        BSE_TRACE("E", kComponent, "Length of low and hi code does not match.");
        auto* error = new BSE::CError(MSG::kLengthMismatchBetweenLowAndHigh);
        error->Add("lo", static_cast<int>(lo));
        error->Add("hi", static_cast<int>(hi));
        BSE::ReportError(m_pContext, error);
        return false;
    }
    // Compares byte by byte from the first byte, which orders equally long codes as big-endian
    // numbers. <00FF> to <0100> passes here although it spans more than the last byte; consumers
    // that can't handle that test it themselves.
    if (lo > 0 && std::memcmp(m_low.GetData(), m_high.GetData(), lo) > 0) {
        BSE_TRACE("E", kComponent, "Lo code is higher than hi code.");
        BSE::ReportError(m_pContext, new BSE::CError(MSG::kInvalidCodeRangeInCMapLow));
        return false;
    }
    return true;
}

void CCmapParser::ReportListError(const char* cmp) {
    // The first letter alone picks the trace text: "few" gives the first message, any other word
    // the second.
    if (cmp[0] == 'f')
        BSE_TRACE("E", kComponent, "Not enough strings in bfrange string list.");
    else
        BSE_TRACE("E", kComponent, "Too many strings in bfrange string list, skipping.");
    auto* error = new BSE::CError(MSG::kInvalidBfrangeStringListInCMap);
    error->Add("cmp", cmp);
    BSE::ReportError(m_pContext, error);
}

// Has a side effect: on a match the parser leaves the section, so the caller only has to break out
// of its case.
bool CCmapParser::EndsSection(const char* keyword, bool operatorOnly) {
    if (!IsKeyword(keyword, operatorOnly))
        return false;
    m_nState = eOutside;
    return true;
}

bool CCmapParser::NextString(CCodeBuffer& target) {
    if (!Advance())
        return false;
    ReadString(target);
    return true;
}

bool CCmapParser::NextInteger(std::int32_t& value) {
    if (!Advance())
        return false;
    value = ReadInteger();
    return true;
}

// Without withHigh the low code serves as both ends, which makes a single-code entry. The pointers
// refer to the parser's own buffers and hold only until the next GetNext call changes them.
CCmapEntry CCmapParser::Entry(std::int32_t kind, bool withHigh, std::int32_t value) {
    CCmapEntry entry;
    entry.m_nKind = kind;
    entry.m_nValue = value;
    entry.m_pLow = m_low.GetData();
    entry.m_nLowLength = m_low.GetLength();
    const CCodeBuffer& high = withHigh ? m_high : m_low;
    entry.m_pHigh = high.GetData();
    entry.m_nHighLength = high.GetLength();
    if (kind == CCmapEntry::eUnicode) {
        entry.m_pDestination = m_destination.GetData();
        entry.m_nDestinationLength = m_destination.GetLength();
    }
    return entry;
}

// Lines that yield no entry fall through to another pass of the loop. If the input ends in the
// middle of a line, its partial operands are dropped and the invalid entry is returned.
CCmapEntry CCmapParser::GetNext() {
    for (;;) {
        if (!Advance())
            return CCmapEntry();
        switch (m_nState) {
        case eOutside:
            if (m_iKind == PS::eTokLiteralName) {
                static const char* const skipped[] = {"CMapName", "WMode",    "CMapVersion",
                                                      "Registry", "Ordering", "Supplement"};
                for (const char* name : skipped) {
                    if (std::strcmp(m_szName, name) == 0) {
                        // Consumes the value that follows the key, so that in /Registry (Adobe)
                        // the value is not itself looked up as a key or keyword.
                        Advance();
                        break;
                    }
                }
            } else if (IsOperatorKind(m_iKind)) {
                static const struct {
                    const char* m_szName;
                    int m_nState;
                } begins[] = {{"begincodespacerange", eCodeSpaceSection},
                              {"begincidrange", eCidRangeSection},
                              {"begincidchar", eCidCharSection},
                              {"beginnotdefrange", eNotdefSection},
                              {"beginbfrange", eBfRangeSection},
                              {"beginbfchar", eBfCharSection},
                              {"endcmap", eAfterEnd}};
                for (const auto& b : begins) {
                    if (std::strcmp(m_szName, b.m_szName) == 0) {
                        m_nState = b.m_nState;
                        break;
                    }
                }
            }
            break;
        case eAfterEnd:
            // No case leaves this state, so all tokens after endcmap are read and dropped until
            // the input ends.
            break;
        case eCodeSpaceSection:
            if (EndsSection("endcodespacerange", false))
                break;
            // The token that was not the end keyword is already the low code; only the later
            // operands need a further Advance.
            ReadString(m_low);
            if (!NextString(m_high))
                return CCmapEntry();
            if (CheckRange())
                return Entry(CCmapEntry::eCodeSpace, true);
            break;
        case eCidRangeSection:
        case eNotdefSection: {
            const bool cid = m_nState == eCidRangeSection;
            if (EndsSection(cid ? "endcidrange" : "endnotdefrange", false))
                break;
            ReadString(m_low);
            std::int32_t value = 0;
            // All operands are read before the range is checked, so a rejected line is fully
            // consumed and the next pass starts on the following line.
            if (!NextString(m_high) || !NextInteger(value))
                return CCmapEntry();
            if (CheckRange())
                return Entry(cid ? CCmapEntry::eCidRange : CCmapEntry::eNotdef, true, value);
            break;
        }
        case eCidCharSection: {
            if (EndsSection("endcidchar", false))
                break;
            ReadString(m_low);
            std::int32_t value = 0;
            if (!NextInteger(value))
                return CCmapEntry();
            return Entry(CCmapEntry::eCidRange, false, value);
        }
        case eBfRangeSection:
            if (EndsSection("endbfrange", true))
                break;
            ReadString(m_low);
            if (!NextString(m_high) || !Advance())
                return CCmapEntry();
            if (m_iKind == PS::eTokArrayBegin) {
                // The range is checked before the list is entered. If it is bad, the whole list is
                // skipped up to its closing bracket, as its strings would otherwise be taken for
                // the codes of new lines.
                if (CheckRange()) {
                    m_nState = eListFirst;
                    m_bHighMapped = false;
                } else {
                    while (Advance() && m_iKind != PS::eTokArrayEnd) {
                    }
                }
                break;
            }
            ReadString(m_destination);
            if (CheckRange())
                return Entry(CCmapEntry::eUnicode, true);
            break;
        case eBfCharSection:
            if (EndsSection("endbfchar", true))
                break;
            ReadString(m_low);
            if (!NextString(m_destination))
                return CCmapEntry();
            return Entry(CCmapEntry::eUnicode, false);
        case eListFirst:
        case eListLater:
            if (m_iKind == PS::eTokArrayEnd) {
                if (!m_bHighMapped)
                    ReportListError("few");
                m_nState = eBfRangeSection;
                break;
            }
            // Each string after the one for the high code is reported and dropped, and the state
            // stays in the list until the bracket closes it.
            if (m_iKind == PS::eTokString && m_bHighMapped) {
                ReportListError("many");
                break;
            }
            ReadString(m_destination);
            // The low code is stepped when the next string arrives, not when the entry is
            // returned, because the returned entry still points to it. For <10> <12> [<0041>
            // <0042> <0043>] the entries are 10, 11 and 12.
            if (m_nState == eListLater && m_low.GetLength() > 0) {
                unsigned char& last = m_low.GetData()[m_low.GetLength() - 1];
                last = static_cast<unsigned char>(last + 1);
            }
            m_nState = eListLater;
            // Once the low code has reached the high code the list is complete; a closing bracket
            // before that is reported as "few".
            m_bHighMapped = m_low.GetLength() == m_high.GetLength() &&
                            (m_low.GetLength() == 0 ||
                             std::memcmp(m_low.GetData(), m_high.GetData(), m_low.GetLength()) == 0);
            return Entry(CCmapEntry::eUnicode, false);
        default:
            break;
        }
    }
}

} // namespace DOC
