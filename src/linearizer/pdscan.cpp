/*
 * Turns raw input bytes into tokens and builds PDValue trees from them, stream data included. The
 * scanner keeps one unread byte in m_ch, where the next GetToken starts; the parser keeps one
 * token ahead in m_kind and m_text, so a parse method starts on the first token of its value and
 * leaves the token after it. ReadObject reads header, value and, when the word "stream" follows a
 * dictionary, leaves the tokens and takes raw bytes from the input. The kind eEnd stands for
 * used-up input as well as for text that forms no token, and it stops the loops of enclosing
 * arrays and dictionaries. Searches for the end of stream data draw on a budget kept by m_file.
 */
#include "linearizer/pdscan.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "linearizer/pdfile.h"
#include "base/limits.h"

namespace {

bool IsWhite(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == 0 || c == '\f'; }

bool IsDelimiter(unsigned char c) {
    return IsWhite(c) || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == '/';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// The default firstChar is a space, which the first GetToken skips before it reads the input; a
// caller that has already read a byte passes it here so that it is not lost. Setting PDF_TEST in
// the environment traces the tokens.
PDScan::PDScan(PDInput* input, bool lookahead, char firstChar)
    : m_input(input), m_ch(static_cast<unsigned char>(firstChar)), m_debug(std::getenv("PDF_TEST") != nullptr),
      m_lookahead(lookahead) {
    // Room for ordinary tokens, so that they never reallocate.
    m_text.Resize(1000);
    m_text.Clear();
}

// A missing input acts like an empty one. At the end m_ch becomes a space, so that loops looking
// for a delimiter stop, and only m_atEnd tells this space from a real one.
bool PDScan::Advance() {
    const int c = m_input != nullptr ? m_input->GetByte() : -1;
    if (c < 0) {
        m_ch = ' ';
        m_atEnd = true;
        return false;
    }
    m_ch = static_cast<unsigned char>(c);
    m_atEnd = false;
    m_fromInput = true;
    return true;
}

// A byte beyond the limit is dropped and m_tooLong stays set until the next GetToken clears it;
// GetToken turns the flag into eEnd.
bool PDScan::AddToToken(unsigned char c) {
    if (m_text.Length() >= kPDMaxTokenBytes) {
        m_tooLong = true;
        return false;
    }
    m_text.AppendChar(static_cast<char>(c));
    return true;
}

// Stops at the size limit without setting m_tooLong. In GetToken the digit left in m_ch then sends
// the token on to ReadWord, whose AddToToken sets the flag.
void PDScan::ReadDigits(PDString& into) {
    while (!m_atEnd && IsDigit(m_ch) && into.Length() < kPDMaxTokenBytes) {
        into.AppendChar(static_cast<char>(m_ch));
        Advance();
    }
}

void PDScan::ReadWord() {
    // The current byte starts or continues the word.
    while (!m_atEnd && !IsDelimiter(m_ch)) {
        // The refused byte stays in m_ch, so the next GetToken would go on in the middle of this
        // word.
        if (!AddToToken(m_ch))
            return;
        Advance();
    }
}

void PDScan::GetToken() {
    m_text.Clear();
    m_second.Clear();
    m_tooLong = false;
    for (;;) {
        // Skips every control byte, not just those IsWhite knows. The end is tested in here
        // because m_ch is a space then.
        if (m_ch < 0x21) {
            if (m_atEnd) {
                m_kind = eEnd;
                goto done;
            }
            Advance();
            continue;
        }
        if (m_ch == '%') {
            // If the input ends inside the comment, the space in m_ch leads the next round to the
            // end test above.
            while (Advance() && m_ch != '\r' && m_ch != '\n') {
            }
            continue;
        }
        break;
    }
    if (IsDigit(m_ch)) {
        m_kind = eInteger;
        ReadDigits(m_text);
        // '%' is no delimiter for IsDelimiter, so it is tested separately: "12%note" gives the
        // integer 12, and the comment is skipped by the next call.
        if (!m_atEnd && !IsDelimiter(m_ch) && m_ch != '%') {
            // "12abc", "1.5": the whole run is a word.
            m_kind = eWord;
            ReadWord();
        } else if (m_lookahead && !m_atEnd && IsWhite(m_ch)) {
            // The look-ahead stays within the inputs' window for a saved position, so that
            // going back never fails: a longer run is not combined.
            m_input->SavePosition();
            int span = 0;
            bool tooFar = false;
            // Counts the bytes read since SavePosition and refuses to go on 8 short of the window.
            // Each loop below tests tooFar as well, since m_ch keeps its old value after a
            // refusal.
            auto step = [&]() {
                if (++span >= kPDLookaheadBytes - 8) {
                    tooFar = true;
                    return false;
                }
                return Advance();
            };
            while (step() && IsWhite(m_ch)) {
            }
            if (!tooFar && !m_atEnd && IsDigit(m_ch)) {
                while (!tooFar && !m_atEnd && IsDigit(m_ch)) {
                    m_second.AppendChar(static_cast<char>(m_ch));
                    step();
                }
                while (!tooFar && !m_atEnd && IsWhite(m_ch))
                    step();
                if (!tooFar && !m_atEnd && m_ch == 'R') {
                    const bool more = step();
                    // "5 0 R" counts at the end of the input and before "/Next" or ">>", but not
                    // in "5 0 Rx", where a word merely starts with R.
                    if (!tooFar && (!more || !IsLetter(m_ch))) {
                        m_kind = eReference;
                        m_input->DropPosition();
                        goto done;
                    }
                } else if (!tooFar && !m_atEnd && IsLetter(m_ch)) {
                    char word[4];
                    int n = 0;
                    // Up to four bytes are read so that a longer word such as "objx" gives n == 4
                    // and is turned down, while "obj<<" stops at the delimiter with n == 3.
                    while (!tooFar && !m_atEnd && !IsDelimiter(m_ch) && n < 4) {
                        word[n++] = static_cast<char>(m_ch);
                        step();
                    }
                    if (!tooFar && n == 3 && std::memcmp(word, "obj", 3) == 0 && (m_atEnd || IsDelimiter(m_ch))) {
                        m_kind = eObjHeader;
                        m_input->DropPosition();
                        goto done;
                    }
                }
            }
            // No reference or header: the input goes back behind the white byte and a space takes
            // that byte's place, so the second number is read again as a token of its own.
            // m_second is emptied because only combined tokens carry one.
            m_input->RestorePosition();
            m_ch = ' ';
            m_atEnd = false;
            m_fromInput = true;
            m_second.Clear();
        }
    } else if (m_ch == '/') {
        m_kind = eName;
        // The slash is itself a delimiter, so it has to be stored and passed first; ReadWord would
        // otherwise stop at once. Names keep their slash in m_text, and a lone "/" is a name too.
        AddToToken('/');
        Advance();
        ReadWord();
    } else if (m_ch == '-' || m_ch == '.' || m_ch == '+') {
        AddToToken(m_ch);
        Advance();
        if (!m_atEnd && (IsDigit(m_ch) || m_ch == '.')) {
            ReadWord();
            // "-5" becomes an integer, "-.5" and ".5" become words. Signed numbers never start the
            // look-ahead for a reference or header.
            m_kind = m_text.FindChar('.') < 0 ? eInteger : eWord;
        } else {
            m_kind = eWord;
            ReadWord();
        }
    } else if (IsLetter(m_ch)) {
        m_kind = eWord;
        ReadWord();
    } else if (m_ch == '"' || m_ch == '\'') {
        // A quote character is a complete word of one byte.
        m_kind = eWord;
        AddToToken(m_ch);
        Advance();
    } else if (m_ch == '(') {
        // The text keeps its parentheses and escapes as written; decoding is left to the users of
        // the value. The depth counts open parentheses, so "(a(b)c)" ends at the second closing
        // one.
        m_kind = eString;
        AddToToken('(');
        int depth = 1;
        bool nested = false;
        bool have = Advance();
        for (;;) {
            if (!have || m_tooLong) {
                m_kind = eEnd;
                goto done;
            }
            const unsigned char c = m_ch;
            if (c == '\\') {
                if (!Advance())
                    continue; // have stays true; the end is met next round
                // A backslash before a carriage return joins two lines: neither it nor the line
                // end, be it CR or CR LF, enters the text.
                if (m_ch == '\r') {
                    have = Advance();
                    if (have && m_ch == '\n')
                        have = Advance();
                    continue;
                }
                // Both bytes are stored together, so that an escaped "\)" or "\(" never reaches
                // the depth count below.
                AddToToken('\\');
                AddToToken(m_ch);
                have = Advance();
                continue;
            }
            if (c == '(') {
                ++depth;
                nested = true;
            } else if (c == ')' && --depth == 0) {
                AddToToken(')');
                Advance();
                break;
            }
            AddToToken(c);
            // Tested only after an inner parenthesis was opened, so "(endobj)" remains a normal
            // string.
            if (nested && m_text.Length() >= 6 && std::memcmp(m_text.Data() + m_text.Length() - 6, "endobj", 6) == 0) {
                // An unbalanced parenthesis: the string would swallow the file.
                Advance();
                m_kind = eEnd;
                goto done;
            }
            have = Advance();
        }
    } else if (m_ch == '<') {
        Advance();
        if (!m_atEnd && m_ch == '<') {
            m_kind = eOpenDict;
            m_text = "<<";
            Advance();
        } else {
            m_kind = eString;
            AddToToken('<');
            for (;;) {
                // A "]" means that the closing ">" is missing. It stays in m_ch and is the next
                // token, so the rest of the file is not swallowed.
                if (m_atEnd || m_tooLong || m_ch == ']') {
                    m_kind = eEnd;
                    break;
                }
                AddToToken(m_ch);
                if (m_ch == '>') {
                    Advance();
                    break;
                }
                Advance();
            }
        }
    } else if (m_ch == '>') {
        Advance();
        if (!m_atEnd && m_ch == '>') {
            m_kind = eCloseDict;
            m_text = ">>";
            Advance();
        } else {
            m_kind = eEnd;
            m_text = ">";
        }
    } else {
        const unsigned char c = m_ch;
        // Other bytes, such as a stray ")", give eEnd although the input may go on. They are
        // consumed, so a repeated call makes progress.
        m_kind = c == '[' ? eOpenArray : c == ']' ? eCloseArray : c == '\\' ? eBackslash : eEnd;
        AddToToken(c);
        Advance();
    }
    if (m_tooLong)
        m_kind = eEnd;
done:
    if (m_debug)
        PDReport("GetToken: %d %s\n", m_kind, m_text);
}

// Reals arrive as words, so words are judged by their first character after an optional minus:
// "1.5" and "-.5" pass, "true" does not.
bool PDScan::IsNumber() const {
    if (m_kind == eInteger)
        return true;
    if (m_kind != eWord || m_text.Length() == 0)
        return false;
    const int i = m_text[0] == '-' ? 1 : 0;
    return i < m_text.Length() && (IsDigit(m_text[i]) || m_text[i] == '.');
}

// Starts with Advance, so the byte now in m_ch is not counted, and the last byte read is left
// there. The text is appended to, not cleared.
void PDScan::ReadBytes(int count) {
    for (int i = 0; i < count; ++i) {
        if (!Advance())
            return;
        if (m_ch != 0)
            AddToToken(m_ch);
    }
}

// ---------------------------------------------------------------------------------------------

PDParser::PDParser(PDInput* input, char firstChar) : PDScan(input, true, firstChar), m_value(new PDValue()) {}

// The parser owns the passed value until TakeValue is called, and frees it otherwise.
PDParser::PDParser(PDInput* input, PDValue* value) : PDScan(input, true, ' '), m_value(value) {}

// TakeValue leaves null behind, so a value that was handed out is not freed a second time here.
PDParser::~PDParser() { PDValue::Free(m_value); }

PDValue* PDParser::TakeValue() {
    PDValue* v = m_value;
    m_value = nullptr;
    return v;
}

// For a reference or an object header m_text holds the first number, so this gives the object
// number. Text that starts with neither a digit nor a minus is reported and gives -1.
std::int64_t PDParser::GetCurNumber() {
    if (m_text.Length() > 0 && (m_text[0] == '-' || IsDigit(m_text[0])))
        return PDParseInt(m_text.Data(), m_text.Length());
    PDReport("PDParser::GetCurNumber: cannot convert %s\n", m_text);
    return -1;
}

// Gives the index in the list, 2 for "stream" for example, or 4 when the text is none of these
// words.
int PDParser::Keyword(const PDString& text) {
    static const char* const words[] = {"obj", "endobj", "stream", "endstream"};
    for (int i = 0; i < 4; ++i)
        if (text.Compare(words[i]) == 0)
            return i;
    return 4;
}

void PDParser::ParseValue(PDValue* v) {
    switch (m_kind) {
    case eInteger:
        v->SetIntegerFromText(m_text);
        NextToken();
        break;
    case eReference:
        v->SetType(PDValue::eReference);
        // Only the object number enters the value; the generation in m_second is not kept.
        v->SetNumber(PDParseInt(m_text.Data(), m_text.Length()));
        NextToken();
        break;
    case eWord:
    case eName:
        ParseAtom(v);
        break;
    case eOpenArray:
        ParseArray(v);
        break;
    case eString:
        ParseString(v);
        break;
    case eOpenDict:
        ParseDictionary(v);
        break;
    default:
        PDReport("unexpected value %d %s\n", m_kind, m_text);
        m_error = true;
        v->SetType(PDValue::eNone);
        // An unusable token is passed over, for ParseArray would otherwise meet a stray ">>" again
        // and again. eEnd stays current so that the loops of the callers see it and stop.
        if (m_kind != eEnd)
            NextToken();
    }
}

void PDParser::ParseAtom(PDValue* v) {
    v->SetType(PDValue::eToken);
    // Names, reals, "true" and "null" are all kept as the text read, names with their slash.
    v->Text() = m_text;
    NextToken();
}

void PDParser::ParseString(PDValue* v) {
    v->SetType(PDValue::eString);
    // The text still has its "(" or "<" and its escapes; the first character tells later code
    // which form it was.
    v->Text() = m_text;
    NextToken();
}

// The false return leaves m_depth as it was, so callers return without lowering it. Setting eEnd
// ends the loops of all levels above, and the recursion unwinds.
bool PDParser::EnterNesting(PDValue* v) {
    if (m_depth >= kPDMaxDepth) {
        PDReport("nesting deeper than %d levels\n", kPDMaxDepth);
        m_error = true;
        m_kind = eEnd;
        v->SetType(PDValue::eNone);
        return false;
    }
    ++m_depth;
    return true;
}

void PDParser::ParseArray(PDValue* v) {
    if (!EnterNesting(v))
        return;
    v->SetType(PDValue::eArray);
    NextToken();
    while (m_kind != eCloseArray && m_kind != eEnd) {
        PDValue* e = new PDValue();
        // The element joins the array before it is parsed, so it belongs to the tree even when
        // parsing stops early. An array cut off by the end keeps the elements read so far.
        AppendEl(v, e);
        ParseValue(e);
    }
    if (m_kind == eCloseArray)
        NextToken();
    --m_depth;
}

void PDParser::ParseDictionary(PDValue* v) {
    if (!EnterNesting(v))
        return;
    v->MakeDictionary();
    NextToken();
    for (bool done = false; !done;) {
        switch (m_kind) {
        case eCloseDict:
            NextToken();
            done = true;
            break;
        case eName:
            OnName(v);
            break;
        case eInteger:
        case eReference:
        case eWord:
        case eOpenArray:
        case eString:
            PDReport("error parsing dictionary, key expected (%s)\n", m_text);
            m_error = true;
            // A value without a key means the pairs are out of step. Pretending the end stops the
            // enclosing arrays and dictionaries too, instead of pairing keys with wrong values.
            m_kind = eEnd;
            done = true;
            break;
        case eEnd:
            done = true;
            break;
        default:
            NextToken();
        }
    }
    --m_depth;
}

void PDParser::OnName(PDValue* dict) {
    PDDict* d = dict->Dict();
    m_keyId = d->AddKey(m_text.Data());
    PDValue* value = new PDValue();
    std::unique_ptr<PDValue> scratch;
    // When the dictionary does not take the entry, the value is still parsed, into a scratch
    // object freed on return, so that its tokens are consumed and the next key is found.
    if (!d->SaveAttrVal(m_keyId, value)) {
        m_error = true;
        value = new PDValue();
        scratch.reset(value);
    }
    NextToken();
    // Key id 0 is /Length. Its value is also noted in m_lengthValue, where a later one replaces an
    // earlier one.
    if (m_keyId == 0) {
        if (m_kind != eInteger && m_kind != eReference)
            PDReport("/Length: number or reference expected\n");
        if (m_lengthValue != nullptr)
            PDReport("OnName: /Length encountered more than once\n");
        m_lengthValue = value;
        ParseValue(value);
    } else {
        if (m_kind == eEnd)
            return;
        ParseValue(value);
    }
    if (value->Type() == PDValue::eReference && m_kind == eInteger) {
        NextToken();
        if (m_kind == eWord && m_text.Compare("R") == 0) {
            std::int64_t n = 0;
            if (m_file != nullptr && m_file->ResolveInteger(value->Number(), n))
                value->SetNumber(n);
            NextToken();
        }
    }
}

void PDParser::NoteType(PDValue* v) {
    m_type[0] = 0;
    if (v == nullptr || v->Type() != PDValue::eDictionary)
        return;
    const PDValue* t = v->Dict()->GetAt(5);
    if (t == nullptr)
        return;
    // m_type has 25 bytes: at most 24 characters and the closing zero. Longer texts are cut, and a
    // name keeps its slash.
    std::int32_t n = t->Text().Length();
    if (n > 24)
        n = 24;
    std::memcpy(m_type, t->Text().Data(), static_cast<std::size_t>(n));
    m_type[n] = 0;
}

PDValue* PDParser::ReadValue() {
    m_lengthValue = nullptr;
    NextToken();
    // Frees what an earlier call of ReadObject may have left; the new value is handed to the
    // caller, who must free it.
    PDValue::Free(m_value);
    m_value = new PDValue();
    ParseValue(m_value);
    NoteType(m_value);
    return TakeValue();
}

std::int64_t PDParser::ReadObject(bool headerOnly) {
    m_lengthValue = nullptr;
    m_generation = 0;
    NextToken();
    std::int64_t number = 0;
    // The look-ahead normally delivers "12 0 obj" as one eObjHeader token. Without a leading
    // number the object number is 0 and the current token already belongs to the value.
    if (m_kind == eInteger || m_kind == eReference || m_kind == eObjHeader) {
        number = GetCurNumber();
        // Has to come before NextToken, which clears m_second. The cast keeps the low 16 bits,
        // enough for the highest generation 65535.
        m_generation = static_cast<std::uint16_t>(PDParseInt(m_second.Data(), m_second.Length()));
        NextToken();
    }
    PDValue::Free(m_value);
    m_value = new PDValue();
    ParseValue(m_value);
    NoteType(m_value);
    // The look-ahead byte now is the one right behind "stream". No further token may be read here,
    // or the start of the raw data would be lost.
    if (m_kind != eWord || m_text.Compare("stream") != 0 || m_value->Type() != PDValue::eDictionary)
        return number;
    PDValue* lengthValue = m_value->Dict()->GetAt(0);
    std::int64_t declared = -1;
    if (lengthValue != nullptr) {
        if (lengthValue->Type() == PDValue::eReference) {
            std::int64_t n = 0;
            if (m_file != nullptr && m_file->ResolveInteger(lengthValue->Number(), n)) {
                // The reference in the dictionary is replaced by the number found, so later users
                // see a direct /Length.
                lengthValue->SetType(PDValue::eInteger);
                lengthValue->SetNumber(n);
                declared = n;
            } else {
                // A missing, unreadable, self-referring or looping /Length counts as missing.
                PDReport("error reading indirect Length object\n");
            }
        } else if (lengthValue->Type() == PDValue::eInteger) {
            declared = lengthValue->Number();
        }
    }
    if (declared < 0)
        declared = -1;
    // The value stays in m_value, to be fetched with TakeValue, and the stream data remain unread
    // in the input.
    if (headerOnly)
        return number;
    ReadStreamData(m_value, declared);
    return number;
}

namespace {

// A growing buffer for stream data; grows geometrically, never beyond what the input holds.
struct SBuffer {
    unsigned char* p = nullptr;
    std::int64_t n = 0;
    std::int64_t cap = 0;
    ~SBuffer() { std::free(p); }
    void Reserve(std::int64_t need) {
        if (need <= cap)
            return;
        // The first Push allocates 256 bytes, the next steps give 384 and 576. One byte more than
        // cap is allocated each time.
        std::int64_t c = cap + cap / 2;
        if (c < need)
            c = need;
        if (c < 256)
            c = 256;
        unsigned char* q = static_cast<unsigned char*>(std::realloc(p, static_cast<std::size_t>(c) + 1));
        if (q == nullptr)
            throw std::bad_alloc();
        p = q;
        cap = c;
    }
    void Push(unsigned char c) {
        if (n == cap)
            Reserve(n + 1);
        p[n++] = c;
    }
    bool EndsWith(const char* s, std::int64_t len, std::int64_t at) const {
        return at >= len && std::memcmp(p + at - len, s, static_cast<std::size_t>(len)) == 0;
    }
    // The caller gets the block, which came from realloc and must go back to free; the destructor
    // then finds null.
    unsigned char* Take() {
        unsigned char* q = p;
        p = nullptr;
        return q;
    }
};

bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

// The data end before "endstream" at found, without the line end before it.
std::int64_t TakeBackLineEnd(const SBuffer& b, std::int64_t found, std::int64_t declared) {
    std::int64_t m = found;
    int count = 0;
    // One line end byte is always dropped, more only down to declared - 2. With 100 declared and
    // CR LF at 100 and 101 before "endstream" at 102, m goes to 101 and 100; further line end
    // bytes before them could take it to 98 but no lower.
    while (m > 0 && IsLineEnd(b.p[m - 1]) && (count == 0 || m - 1 >= declared - 2)) {
        --m;
        ++count;
    }
    return m;
}

// The last position at or before from where text begins, or -1.
std::int64_t FindBackwards(const SBuffer& b, std::int64_t from, const char* text) {
    const std::int64_t len = static_cast<std::int64_t>(std::strlen(text));
    // Moves the start back so that no comparison reads past the data; with fewer bytes than the
    // text it is negative and the result is -1.
    if (from + len > b.n)
        from = b.n - len;
    for (std::int64_t i = from; i >= 0; --i)
        if (std::memcmp(b.p + i, text, static_cast<std::size_t>(len)) == 0)
            return i;
    return -1;
}

} // namespace

void PDParser::ReadStreamData(PDValue* v, std::int64_t declared) {
    while (!m_atEnd && (m_ch == ' ' || m_ch == '\t'))
        Advance();
    SBuffer b;
    bool ended = m_atEnd;
    // CR LF is dropped as a whole. After a single CR the next byte has already been read, so it is
    // stored as the first data byte.
    if (!m_atEnd && m_ch == '\r') {
        const int c = m_input->GetByte();
        if (c < 0)
            ended = true;
        else if (c != '\n')
            b.Push(static_cast<unsigned char>(c));
    } else if (!m_atEnd && m_ch != '\n') {
        b.Push(m_ch); // no line end after "stream": the byte belongs to the data
    }
    // Never more than the input still holds.
    const std::int64_t left = ended ? 0 : m_input->Remaining();
    std::int64_t length = declared;
    std::int64_t found = -1;
    // The search takes its bytes from the file's budget (no limit without a file: the input
    // is then a block in memory, read once).
    auto readByteWise = [&]() {
        // The whole possible amount is asked for up front, and what the search did not use is
        // given back at the end.
        const std::int64_t wanted = left + 16;
        std::int64_t granted = m_file != nullptr ? m_file->TakeRecoveryBudget(wanted) : wanted;
        const std::int64_t start = b.n;
        for (;;) {
            if (b.n - start >= granted) {
                PDReport("stream data search stopped: budget used up\n");
                break;
            }
            const int c = m_input->GetByte();
            if (c < 0)
                break;
            b.Push(static_cast<unsigned char>(c));
            if (b.EndsWith("endstream", 9, b.n)) {
                found = b.n - 9;
                break;
            }
            // An "endobj" ends the data as well, for streams that lack "endstream".
            if (b.EndsWith("endobj", 6, b.n)) {
                found = b.n - 6;
                break;
            }
        }
        if (m_file != nullptr && granted > b.n - start)
            m_file->ReturnRecoveryBudget(granted - (b.n - start));
    };
    // A length beyond what the input holds cannot be right: the data are searched for.
    if (declared > left + b.n)
        declared = -1;
    // Lengths of 1 to 4 are not relied on but checked by a search. The found end wins only when it
    // lies more than 4 bytes beyond: with 3 declared, an end at 50 gives 50, an end at 6 gives 3.
    if (declared < 0 || (declared >= 1 && declared <= 4)) {
        if (!ended)
            readByteWise();
        const std::int64_t base = declared > 0 ? declared : 0;
        if (found < 0) {
            PDReport("stream data without endstream\n");
            length = b.n;
        } else {
            const std::int64_t m = TakeBackLineEnd(b, found, base);
            length = m > base + 4 ? m : base;
        }
    } else {
        // The 12 extra bytes have room for a line end of two bytes and the 9 of "endstream".
        std::int64_t want = declared + 12 - b.n;
        if (want > left)
            want = left;
        if (want < 0)
            want = 0;
        b.Reserve(b.n + want + 40);
        if (!ended)
            b.n += m_input->ReadBlock(b.p + b.n, want);
        if (b.n >= 14) {
            // With 100 declared, 112 bytes are read and the last 23 examined, so the word is found
            // when it starts between 89 and 103. Otherwise the search goes on behind the block; as
            // EndsWith looks at the buffer, a word split at the border is found too.
            const std::int64_t from = b.n > 23 ? b.n - 23 : 0;
            void* hit = memmem(b.p + from, static_cast<std::size_t>(b.n - from), "endstream", 9);
            if (hit != nullptr)
                found = static_cast<unsigned char*>(hit) - b.p;
            else if (!ended)
                readByteWise();
        }
        if (found < 0 && b.n > 0) {
            // The declared length runs past the end of the input: the first "endstream"
            // in the data read ends them.
            void* hit = memmem(b.p, static_cast<std::size_t>(b.n), "endstream", 9);
            if (hit != nullptr)
                found = static_cast<unsigned char*>(hit) - b.p;
        }
        if (found >= 0) {
            const std::int64_t m = TakeBackLineEnd(b, found, declared);
            if (m <= declared + 100) {
                // The declared length stands when the end found is at most 8 bytes short of it.
                // With 100 declared, an end at 95 keeps 100, while 103 and 90 replace it.
                if (m > declared || m < declared - 8)
                    length = m;
            } else {
                // The end lies far behind the declared length. If an object header comes before
                // the declared end, the data stopped earlier: the "endstream" before that header
                // counts, less one byte for its line end, so 3000 gives 2999.
                const std::int64_t obj = FindBackwards(b, declared, " 0 obj");
                const std::int64_t end = obj >= 0 ? FindBackwards(b, obj, "endstream") : -1;
                length = end > 0 ? end - 1 : m;
            }
        }
    }
    if (length > b.n)
        length = b.n;
    if (length < 0)
        length = 0;
    // Even empty data get a block this way, so that the closing zero can be written.
    b.Reserve(length + 1);
    b.p[length] = 0;
    v->TakeStream(b.Take(), length);
    PDValue* l = v->Dict()->GetAt(0);
    if (l != nullptr) {
        // /Length now matches the data stored, whatever the file declared.
        l->SetType(PDValue::eInteger);
        l->SetNumber(length);
    } else {
        v->Dict()->SaveAttrVal(0, PDValue::NewInteger(length));
    }
    m_ch = ' ';
    m_atEnd = false;
    // The space did not come from the input, so LookaheadOffset must not subtract a byte for it.
    // Where the input stands depends on the path: right behind the word after a search, up to 12
    // bytes past the declared length after a block read.
    m_fromInput = false;
}
