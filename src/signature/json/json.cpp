// JSON values, the reader and the writer.
#include "signature/json/json.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/format.h"
#include "streams/codecchars.h"
#include "streams/encoding.h"
#include "streams/textstream.h"

namespace JSON {

// The shared result of lookups that find nothing. Because it is a real value, lookups can be
// chained: GetMember("a").GetMember("b") gives null whether "a" is missing, is no object or lacks
// "b".
const CValue CValue::null;

namespace {

using CText16 = BSE::CBasicString<unsigned short>;

} // namespace

// ---------------------------------------------------------------------------------------
// Values

CValue::CValue(EKind kind) : m_nKind(kind), m_pPayload(nullptr) {
    switch (kind) {
    case eObject:
        m_pObject = new CMembers();
        break;
    case eArray:
        m_pArray = new CElements();
        break;
    case eString:
        m_pString = new CText();
        break;
    case eNumber:
        m_dNumber = 0.0;
        break;
    case eNull:
    case eTrue:
    case eFalse:
        break;
    // A kind outside the enumeration becomes null, so Clear and Accept never meet a kind without a
    // matching payload.
    default:
        m_nKind = eNull;
        break;
    }
}

// Null text makes an empty string value, not a JSON null, so m_pString is set whenever the kind is
// eString.
CValue::CValue(const unsigned short* text) : m_nKind(eString) {
    m_pString = new CText();
    if (text)
        m_pString->Assign(text);
}

CValue::CValue(const char* text) : m_nKind(eString) {
    m_pString = text ? new CText(text) : new CText();
}

CValue::CValue(CValue&& other) noexcept : m_nKind(other.m_nKind) {
    m_dNumber = 0.0;
    // Copies the raw bytes of the payload, whichever member is in use. The size is that of a
    // double because a pointer may be smaller and would cut a number short.
    std::memcpy(static_cast<void*>(&m_pPayload), &other.m_pPayload, sizeof(double));
    // The payload now belongs to this value. Turning the source into null keeps its own Clear from
    // freeing it a second time.
    other.m_nKind = eNull;
}

CValue& CValue::operator=(CValue&& other) noexcept {
    // Without this test a self-assignment would free its own payload before copying it. The source
    // must also not lie inside this value's own subtree, since Clear deletes that first.
    if (this != &other) {
        Clear();
        m_nKind = other.m_nKind;
        std::memcpy(static_cast<void*>(&m_pPayload), &other.m_pPayload, sizeof(double));
        other.m_nKind = eNull;
    }
    return *this;
}

// Frees the payload by kind. Objects and arrays own their children through raw pointers and must
// delete each one before the container; deleting a child clears its own subtree in turn.
void CValue::Clear() {
    // Subtrees are at most as deep as what built them (the reader bounds its depth).
    switch (m_nKind) {
    case eObject:
        for (int p = m_pObject->GetStartPosition(); p < m_pObject->GetEndPosition();
             p = m_pObject->GetNextPosition(p))
            delete static_cast<CValue*>(m_pObject->GetValueAt(p));
        delete m_pObject;
        break;
    case eArray:
        for (int i = 0; i < m_pArray->GetCount(); ++i)
            delete m_pArray->GetAt(i);
        delete m_pArray;
        break;
    case eString:
        delete m_pString;
        break;
    default:
        break;
    }
    // Leaves a valid null value, so clearing twice is harmless and operator= can fill the value
    // again.
    m_nKind = eNull;
    m_pPayload = nullptr;
}

void CValue::Accept(IVisitor& visitor) const {
    switch (m_nKind) {
    case eNull:
        visitor.VisitNull();
        break;
    case eObject:
        visitor.VisitObject(*this);
        break;
    case eArray:
        visitor.VisitArray(*this);
        break;
    case eString:
        visitor.VisitString(m_pString->GetData());
        break;
    case eNumber:
        visitor.VisitNumber(m_dNumber);
        break;
    case eTrue:
        visitor.VisitBoolean(true);
        break;
    case eFalse:
        visitor.VisitBoolean(false);
        break;
    default:
        break;
    }
}

const CValue& CValue::GetMember(const char* name) const {
    if (m_nKind != eObject || !name)
        return null;
    // Keys are stored as 16-bit text including the terminating zero, and the size is counted in
    // bytes: "ab" is looked up with 3 units, 6 bytes. SetMember must build its keys the same way
    // or nothing is found.
    CText key(name);
    const CValue* v = static_cast<const CValue*>(
        m_pObject->Lookup(key.GetData(), (key.GetLength() + 1) * sizeof(unsigned short)));
    return v ? *v : null;
}

const unsigned short* CValue::GetString() const {
    return m_nKind == eString ? m_pString->GetData() : nullptr;
}

int CValue::GetCount() const {
    if (m_nKind == eArray)
        return m_pArray->GetCount();
    if (m_nKind == eObject)
        return m_pObject->GetCount();
    return 0;
}

const CValue& CValue::GetAt(int i) const {
    if (m_nKind != eArray)
        return null;
    const CValue* v = m_pArray->GetAt(i);
    return v ? *v : null;
}

// Moves the element into a heap copy that the array owns until Clear. On a value that is no array
// the call does nothing and the element keeps its content.
void CValue::Add(CValue&& element) {
    if (m_nKind != eArray)
        return;
    CValue* v = new CValue(std::move(element));
    m_pArray->Add(v);
}

int CValue::GetMemberCount() const { return m_nKind == eObject ? m_pObject->GetCount() : 0; }

// Positions are those of the map, not a running index, so a walk must step with GetNextMember. For
// a value that is no object, start and end are both 0 and the usual loop does not run.
int CValue::GetFirstMember() const {
    return m_nKind == eObject ? m_pObject->GetStartPosition() : 0;
}

int CValue::GetEndMember() const { return m_nKind == eObject ? m_pObject->GetEndPosition() : 0; }

int CValue::GetNextMember(int pos) const {
    return m_nKind == eObject ? m_pObject->GetNextPosition(pos) : 0;
}

const unsigned short* CValue::GetMemberName(int pos) const {
    if (m_nKind != eObject || pos < 0 || pos >= m_pObject->GetEndPosition())
        return nullptr;
    // The stored key includes its terminating zero, so it can be returned as text without a copy.
    return static_cast<const unsigned short*>(m_pObject->GetKeyAt(pos));
}

const CValue& CValue::GetMemberValue(int pos) const {
    if (m_nKind != eObject || pos < 0 || pos >= m_pObject->GetEndPosition())
        return null;
    const CValue* v = static_cast<const CValue*>(m_pObject->GetValueAt(pos));
    return v ? *v : null;
}

void CValue::SetMember(const char* name, CValue&& value) {
    CText key(name ? name : "");
    SetMember(key.GetData(), key.GetLength(), std::move(value));
}

// Adds a member or replaces the one of that name. Duplicate names in parsed text therefore leave
// one member with the last value: {"a":1,"a":2} gives a = 2.
void CValue::SetMember(const unsigned short* name, std::size_t length, CValue&& value) {
    if (m_nKind != eObject)
        return;
    CText key(name, length);
    const std::size_t bytes = (key.GetLength() + 1) * sizeof(unsigned short);
    // The new value is moved out before the old one is deleted below, so it may even come from
    // inside the member being replaced.
    CValue* v = new CValue(std::move(value));
    const int pos = m_pObject->LookupPosition(key.GetData(), bytes);
    if (pos >= 0) {
        delete static_cast<CValue*>(m_pObject->GetValueAt(pos));
        m_pObject->SetValueAt(pos, v);
        return;
    }
    // The map holds the pointer only once SetAt has succeeded; if it throws, the value has no
    // other owner and must be deleted here.
    try {
        m_pObject->SetAt(key.GetData(), bytes, v);
    } catch (...) {
        delete v;
        throw;
    }
}

// Default walk that visits just the members' values, without their names. A visitor that overrides
// this and still wants the children has to call Accept on them itself, as CGenerator does.
void IVisitor::VisitObject(const CValue& object) {
    for (int p = object.GetFirstMember(); p < object.GetEndMember(); p = object.GetNextMember(p))
        object.GetMemberValue(p).Accept(*this);
}

void IVisitor::VisitArray(const CValue& array) {
    for (int i = 0; i < array.GetCount(); ++i)
        array.GetAt(i).Accept(*this);
}

// ---------------------------------------------------------------------------------------
// Errors

CError::CError(uint32_t code, const char* format, ...) : m_nCode(code) {
    char buffer[512];
    // Gives an empty message when there is no format. A longer message is cut by vsnprintf to 511
    // characters plus the terminating zero.
    buffer[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    m_message = CText16(buffer);
}

size_t CError::GetMessage(unsigned short* buffer, size_t size) const {
    // Sizes are in 16-bit units and include the terminating zero: "abc" needs 4. A null buffer
    // asks for that size, and one that is too small gets nothing written and the result 0.
    const size_t need = m_message.GetLength() + 1;
    if (!buffer)
        return need;
    if (size < need)
        return 0;
    std::memcpy(buffer, m_message.GetData(), need * sizeof(unsigned short));
    return need;
}

BSE::IError* CError::Clone() const { return new CError(m_nCode, m_message); }

// ---------------------------------------------------------------------------------------
// Reader

namespace {

enum EToken {
    eTokNull = 0,
    eTokString,
    eTokNumber,
    eTokTrue,
    eTokFalse,
    eTokComma,
    eTokColon,
    eTokOpenBracket,
    eTokCloseBracket,
    eTokOpenBrace,
    eTokCloseBrace,
    eTokEof,
};

// Indexed by EToken for the error text in ParseValue, so the order and number of entries must
// follow the enumeration.
const char* const kTokenNames[] = {"null", "string", "number", "true", "false", ",",
                                   ":",    "[",      "]",      "{",    "}",     "EOF"};

// Throws a pointer, so a handler must catch a pointer too. The "%s" keeps a percent sign in the
// message from being taken as a format. Code 1 is used for these failures, code 2 for a token that
// cannot start a value.
[[noreturn]] void Fail(const char* message) { throw new CError(1, "%s", message); }

// A recursive-descent reader with one character (m_nChar) and one token (m_nToken) of lookahead.
// NextToken leaves m_nChar just past the token; ParseValue expects the first token of a value to
// be current and returns with its last one still current, so the caller has to advance.
class CParser {
public:
    CParser(BSE::CTextInputStream* stream, const unsigned short* text)
        : m_pStream(stream), m_pText(text) {
        m_nChar = Read();
    }

    CValue ParseTop() {
        NextToken();
        // Empty or blank input arrives here as the EOF token and fails with code 2, "Unexpected
        // token EOF.".
        return ParseValue(0);
    }

private:
    int Read() {
        if (m_pStream)
            return m_pStream->ReadChar();
        // The pointer stays on the terminating zero, so reading again at the end keeps giving -1
        // and does not run past the text.
        if (!m_pText || *m_pText == 0)
            return -1;
        return *m_pText++;
    }
    void Advance() { m_nChar = Read(); }

    // Called with the word's first character still current, so the whole word is compared, that
    // character included, and the character after it ends up current.
    void Keyword(const char* word, EToken token) {
        for (const char* p = word; *p; ++p) {
            if (m_nChar != static_cast<unsigned char>(*p))
                Fail("Invalid keyword.");
            Advance();
        }
        m_nToken = token;
    }

    // The range test has to come before the cast: the character 0x130 would otherwise shrink to
    // 0x30 and pass as the digit 0.
    static int HexDigit(int c) { return c >= 0 && c < 128 ? BSE::HexDigitValue(static_cast<unsigned char>(c)) : -1; }

    // Collects the unescaped text in m_text, which the next string token overwrites. The opening
    // quote is current on entry, and the character after the closing quote on return.
    void String() {
        m_text.Clear();
        Advance();
        for (;;) {
            if (m_nChar < 0)
                Fail("Unexpected EOF in string.");
            if (m_nChar == '"') {
                Advance();
                break;
            }
            if (m_nChar != '\\') {
                m_text += static_cast<unsigned short>(m_nChar);
                Advance();
                continue;
            }
            Advance();
            int unit;
            switch (m_nChar) {
            case -1:
                // Fail does not return, so this case cannot run on into the next one.
                Fail("Unexpected escape character in string.");
            case '"':
            case '\\':
            case '/':
                unit = m_nChar;
                break;
            case 'b':
                unit = 8;
                break;
            case 'f':
                unit = 12;
                break;
            case 'n':
                unit = 10;
                break;
            case 'r':
                unit = 13;
                break;
            case 't':
                unit = 9;
                break;
            case 'u':
                unit = 0;
                for (int i = 0; i < 4; ++i) {
                    Advance();
                    const int d = HexDigit(m_nChar);
                    if (d < 0)
                        Fail("Invalid hex encoded character.");
                    unit = unit * 16 + d;
                }
                break;
            default:
                Fail("Unexpected character in string.");
            }
            m_text += static_cast<unsigned short>(unit);
            Advance();
        }
        m_nToken = eTokString;
    }

    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

    // Accumulates a digit run and counts its digits; a run whose value goes beyond the
    // signed 64-bit range is refused (leading zeros only add to the count).
    int64_t Digits(int64_t& count) {
        int64_t value = 0;
        count = 0;
        while (IsDigit(m_nChar)) {
            const int d = m_nChar - '0';
            // Tests before multiplying, since signed overflow is undefined. With
            // 922337203685477580 so far, a 7 still fits and gives the largest value, while an 8
            // lowers the limit to 922337203685477579 and is refused.
            if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
                Fail("Number out of range.");
            value = value * 10 + d;
            if (count < std::numeric_limits<int64_t>::max())
                ++count;
            Advance();
        }
        return value;
    }

    // Builds the number from up to three digit runs: -12.05e2 gives 12, then 5 over 10^2, then
    // times 10^2, and the sign last, so -1205. Digits bounds each run, so a fraction too long for
    // 64 bits is refused, not rounded.
    void Number() {
        bool negative = false;
        if (m_nChar == '+' || m_nChar == '-') {
            negative = m_nChar == '-';
            Advance();
        }
        if (!IsDigit(m_nChar))
            Fail("Unexpected character.");
        int64_t n = 0;
        double value = static_cast<double>(Digits(n));
        if (m_nChar == '.') {
            Advance();
            int64_t count = 0;
            const int64_t fraction = Digits(count);
            // The count keeps the zeros that the value of the run loses: in .05 the run is 5 with
            // a count of 2, so 0.05 is added. With no digits after the point nothing is added.
            if (count > 0)
                value += static_cast<double>(fraction) / std::pow(10.0, static_cast<double>(count));
        }
        if (m_nChar == 'e' || m_nChar == 'E') {
            Advance();
            bool negativeExponent = false;
            if (m_nChar == '+' || m_nChar == '-') {
                negativeExponent = m_nChar == '-';
                Advance();
            }
            if (!IsDigit(m_nChar))
                Fail("Invalid number format.");
            // Here n only receives a digit count that is not needed; the value of the run is the
            // exponent.
            const double power = std::pow(10.0, static_cast<double>(Digits(n)));
            value = negativeExponent ? value / power : value * power;
        }
        m_dNumber = negative ? -value : value;
        m_nToken = eTokNumber;
    }

    void NextToken() {
        // Every character up to the space counts as white space, control characters included. The
        // lower bound keeps the end marker -1 out of the loop.
        while (m_nChar >= 0 && m_nChar <= 0x20)
            Advance();
        switch (m_nChar) {
        case -1:
            m_nToken = eTokEof;
            return;
        case ',':
            m_nToken = eTokComma;
            break;
        case ':':
            m_nToken = eTokColon;
            break;
        case '[':
            m_nToken = eTokOpenBracket;
            break;
        case ']':
            m_nToken = eTokCloseBracket;
            break;
        case '{':
            m_nToken = eTokOpenBrace;
            break;
        case '}':
            m_nToken = eTokCloseBrace;
            break;
        case 't':
            // Keywords, strings and numbers return directly because they have already moved past
            // their last character. Only the one-character tokens break out to the Advance at the
            // end; doing both would swallow a character.
            Keyword("true", eTokTrue);
            return;
        case 'f':
            Keyword("false", eTokFalse);
            return;
        case 'n':
            Keyword("null", eTokNull);
            return;
        case '"':
            String();
            return;
        default:
            if (m_nChar == '+' || m_nChar == '-' || IsDigit(m_nChar)) {
                Number();
                return;
            }
            Fail("Unexpected character.");
        }
        Advance();
    }

    CValue ParseValue(int depth) {
        switch (m_nToken) {
        case eTokNull:
            return CValue();
        case eTokString:
            return CValue(m_text.GetData());
        case eTokNumber:
            return CValue(m_dNumber);
        case eTokTrue:
            return CValue(true);
        case eTokFalse:
            return CValue(false);
        case eTokOpenBracket:
            // The depth counts the containers already open, so kMaxDepth nested ones are accepted
            // and the next is refused. This bounds the recursion here and also in Clear and
            // Accept, which descend through the same tree.
            if (depth >= kMaxDepth)
                Fail("Nesting too deep.");
            return ParseArray(depth + 1);
        case eTokOpenBrace:
            if (depth >= kMaxDepth)
                Fail("Nesting too deep.");
            return ParseObject(depth + 1);
        default:
            throw new CError(2, "Unexpected token %s.", kTokenNames[m_nToken]);
        }
    }

    CValue ParseArray(int depth) {
        CValue array(eArray);
        NextToken();
        for (bool first = true; m_nToken != eTokCloseBracket; first = false) {
            if (!first) {
                if (m_nToken != eTokComma)
                    Fail("Missing comma in array.");
                // After a comma a value is required: in [1,] the closing bracket reaches
                // ParseValue and fails with code 2. An empty array does not enter the loop at all.
                NextToken();
            }
            array.Add(ParseValue(depth));
            NextToken();
        }
        return array;
    }

    CValue ParseObject(int depth) {
        CValue object(eObject);
        NextToken();
        for (bool first = true; m_nToken != eTokCloseBrace; first = false) {
            if (!first) {
                if (m_nToken != eTokComma)
                    Fail("Missing comma in object.");
                NextToken();
            }
            // Also catches a comma before the closing brace, since a name has to follow each
            // comma.
            if (m_nToken != eTokString)
                Fail("Unexpected token in object.");
            // Copied because m_text is reused: a string value, or a name inside a nested object,
            // would overwrite it before SetMember is called.
            CText16 name(m_text);
            NextToken();
            if (m_nToken != eTokColon)
                Fail("Missing colon in object.");
            NextToken();
            CValue value = ParseValue(depth);
            object.SetMember(name.GetData(), name.GetLength(), std::move(value));
            // Steps from the value's last token to the comma or closing brace that the loop tests
            // next.
            NextToken();
        }
        return object;
    }

    BSE::CTextInputStream* m_pStream;
    const unsigned short* m_pText;
    int m_nChar = -1;
    int m_nToken = eTokEof;
    CText16 m_text;
    double m_dNumber = 0.0;
};

} // namespace

CValue CValue::Parse(BSE::CTextInputStream* stream) {
    CParser parser(stream, nullptr);
    return parser.ParseTop();
}

CValue CValue::Parse(const unsigned short* text) {
    CParser parser(nullptr, text);
    return parser.ParseTop();
}

// ---------------------------------------------------------------------------------------
// Writer

void CSink<unsigned short>::Put(const unsigned short* text, std::size_t n) {
    // The count goes on growing after the buffer is full, so it has to be compared with the
    // capacity first; the subtraction would otherwise wrap to a huge number and let the copy run
    // past the end.
    if (pBuffer && nCount <= nCapacity && n <= nCapacity - nCount)
        std::memcpy(pBuffer + nCount, text, n * sizeof(unsigned short));
    else
        pBuffer = nullptr; // once a piece did not fit nothing more is written
    // Counts pieces that were not written too, which is how Serialize learns the full size needed.
    nCount += n;
}

void CSink<BSE::CTextOutputStream>::Put(const unsigned short* text, std::size_t n) {
    if (pStream)
        pStream->WriteText(text, n);
}

bool CSink<BSE::CTextOutputStream>::EscapeNonAscii() const {
    return pStream && pStream->GetEncoding() == BSE::eEncodingLocal;
}

// Widens plain ASCII to the 16-bit units that the sinks take. One call passes on at most 128
// characters, so it suits punctuation, keywords, escapes and formatted numbers; string contents go
// to the sink directly.
template <class TSink> void CGenerator<TSink>::Put(const char* ascii) {
    unsigned short units[128];
    std::size_t n = 0;
    while (ascii[n] && n < 128) {
        units[n] = static_cast<unsigned char>(ascii[n]);
        ++n;
    }
    m_sink.Put(units, n);
}

template <class TSink> void CGenerator<TSink>::Indent(int depth) {
    static const unsigned short kSpaces[255] = {
#define PDFA_JSON_S8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
#define PDFA_JSON_S64 PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8, \
                      PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8
        PDFA_JSON_S64, PDFA_JSON_S64, PDFA_JSON_S64, PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8,
        PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8, PDFA_JSON_S8, ' ', ' ', ' ', ' ', ' ', ' ', ' '
#undef PDFA_JSON_S64
#undef PDFA_JSON_S8
    };
    std::size_t n = depth > 0 ? static_cast<std::size_t>(depth) * 2 : 0;
    // Two spaces a level, written in pieces of at most 255 from the fixed table: depth 130 needs
    // 260 and gives pieces of 255 and 5.
    while (n > 0) {
        const std::size_t piece = n < 255 ? n : 255;
        m_sink.Put(kSpaces, piece);
        n -= piece;
    }
}

template <class TSink> void CGenerator<TSink>::VisitNull() { Put("null"); }

template <class TSink> void CGenerator<TSink>::VisitBoolean(bool b) { Put(b ? "true" : "false"); }

template <class TSink> void CGenerator<TSink>::VisitNumber(double number) {
    char buffer[128];
    if (!BSE::FormatReal(buffer, sizeof buffer, number))
        buffer[0] = 0;
    // A number that could not be formatted is written as 0, since an empty value would leave
    // invalid JSON.
    Put(buffer[0] ? buffer : "0");
}

// Writes the text in runs: unescaped characters are only stepped over, and run marks where the
// part not yet written begins. For a"b the sink gets the opening quote, a, the escaped quote, b
// and the closing quote. Null text gives an empty string.
template <class TSink> void CGenerator<TSink>::VisitString(const unsigned short* text) {
    static const char kHex[] = "0123456789ABCDEF";
    const bool escapeNonAscii = m_sink.EscapeNonAscii();
    const unsigned short quote = '"';
    m_sink.Put(&quote, 1);
    const unsigned short* run = text;
    const unsigned short* p = text;
    for (; p && *p; ++p) {
        const unsigned short c = *p;
        const char* escape = nullptr;
        char hex[7] = {'\\', 'u', '0', '0', 0, 0, 0};
        switch (c) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case 8:
            escape = "\\b";
            break;
        case 9:
            escape = "\\t";
            break;
        case 10:
            escape = "\\n";
            break;
        case 12:
            escape = "\\f";
            break;
        case 13:
            escape = "\\r";
            break;
        default:
            // Other control characters are not allowed raw in JSON text.
            if (c < 0x20 || (escapeNonAscii && c >= 128)) {
                hex[2] = kHex[(c >> 12) & 15];
                hex[3] = kHex[(c >> 8) & 15];
                hex[4] = kHex[(c >> 4) & 15];
                hex[5] = kHex[c & 15];
                escape = hex;
            }
            break;
        }
        if (!escape)
            continue;
        // The run before the escaped character has to go out first to keep the order; the new run
        // then starts after that character.
        if (p > run)
            m_sink.Put(run, static_cast<std::size_t>(p - run));
        Put(escape);
        run = p + 1;
    }
    if (p > run)
        m_sink.Put(run, static_cast<std::size_t>(p - run));
    m_sink.Put(&quote, 1);
}

namespace {
// Restores the writer's depth when a walk ends, also by an exception.
struct CDepthGuard {
    int& depth;
    int saved;
    explicit CDepthGuard(int& d) : depth(d), saved(d) {}
    ~CDepthGuard() { depth = saved; }
};
} // namespace

template <class TSink> void CGenerator<TSink>::VisitObject(const CValue& object) {
    if (object.GetMemberCount() == 0) {
        Put("{}");
        return;
    }
    // Puts m_nDepth back even if a sink or a nested visit throws, so the generator does not keep
    // the depth of an abandoned walk.
    CDepthGuard guard(m_nDepth);
    const int depth = m_nDepth;
    Put("{\n");
    bool first = true;
    for (int p = object.GetFirstMember(); p < object.GetEndMember(); p = object.GetNextMember(p)) {
        if (!first)
            Put(",\n");
        first = false;
        Indent(depth + 1);
        VisitString(object.GetMemberName(p));
        Put(": ");
        // The depth reaches nested containers through the member, because Accept passes only the
        // visitor. The local copy keeps this object's own level for its remaining members and the
        // closing brace.
        m_nDepth = depth + 1;
        object.GetMemberValue(p).Accept(*this);
        m_nDepth = depth;
    }
    Put("\n");
    Indent(depth);
    Put("}");
}

template <class TSink> void CGenerator<TSink>::VisitArray(const CValue& array) {
    if (array.GetCount() == 0) {
        Put("[]");
        return;
    }
    // Works like VisitObject: [1,[]] gives an opening bracket, then 1 and [] on lines of their own
    // indented by two spaces, then the closing bracket at the outer level.
    CDepthGuard guard(m_nDepth);
    const int depth = m_nDepth;
    Put("[\n");
    for (int i = 0; i < array.GetCount(); ++i) {
        if (i > 0)
            Put(",\n");
        Indent(depth + 1);
        m_nDepth = depth + 1;
        array.GetAt(i).Accept(*this);
        m_nDepth = depth;
    }
    Put("\n");
    Indent(depth);
    Put("]");
}

// The member templates are defined in this file only, so each sink type used elsewhere has to be
// instantiated here, or linking fails.
template class CGenerator<CSink<unsigned short>>;
template class CGenerator<CSink<BSE::CTextOutputStream>>;

// Returns the units needed including the terminating zero, whether or not they fit. Calling it
// with a null buffer first gives the size to allocate; a result above the capacity means the
// output is not complete.
std::size_t CValue::Serialize(unsigned short* buffer, std::size_t capacity) const {
    CSink<unsigned short> sink;
    sink.pBuffer = buffer;
    sink.nCapacity = capacity;
    CGenerator<CSink<unsigned short>> generator(sink);
    Accept(generator);
    // If the text fills the buffer exactly, it is written without a terminator: null into 4 units
    // writes all 4 and returns 5.
    if (sink.pBuffer && sink.nCount < capacity)
        buffer[sink.nCount] = 0;
    return sink.nCount + 1;
}

void CValue::Serialize(BSE::CTextOutputStream* stream) const {
    CSink<BSE::CTextOutputStream> sink;
    sink.pStream = stream;
    CGenerator<CSink<BSE::CTextOutputStream>> generator(sink);
    Accept(generator);
}

} // namespace JSON
