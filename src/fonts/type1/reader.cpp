/*
 * Turns a Type 1 font file into the fields of CPFB. CPFB::Read finds the clear text and the
 * encrypted part, either from PFB segment headers or by looking for the word eexec, and chains
 * streams so that the decrypted part follows the clear text directly. CParser runs over that chain
 * and leaves the font as a dictionary of PDF objects in m_pFont. Load then copies it into the
 * members, with ReserveFor sizing the text and charstring blocks beforehand. Read keeps its own
 * findings in locals until Load is done, because Load starts with Clear.
 */
#include "fonts/type1/reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/trace.h"
#include "fonts/postscript/scanner.h"
#include "fonts/type1/charstring.h"
#include "fonts/type1/eexec.h"
#include "fonts/type1/pfb.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/string.h"
#include "pdf/objects/values.h"
#include "streams/asciihex.h"
#include "streams/bufferedstream.h"
#include "streams/compoundstream.h"
#include "streams/embeddedstream.h"
#include "streams/file.h"
#include "text/encodings/encoding.h"

namespace PFB {

namespace {

constexpr const char* kComponent = "PFB";
constexpr int kMaxLenIV = 4096;

const int kOpFontDirectory = PS::CScanner::LookupOperator("FontDirectory");
const int kOpStandardEncoding = PS::CScanner::LookupOperator("StandardEncoding");
const int kOpDefineFont = PS::CScanner::LookupOperator("definefont");
const int kOpFindFont = PS::CScanner::LookupOperator("findfont");

bool IsComposite(PDF::CObject* object) {
    return object != nullptr && (object->IsArray() || object->IsDictionary());
}

// Entry access on a possibly null object.
PDF::CObjectPtr Entry(PDF::CObject* dict, const char* key) {
    // The empty result lets lookups be nested without tests in between. The inner smart pointer
    // lives until the end of the full expression, so the raw pointer from Get stays good for the
    // outer call.
    if (dict == nullptr || !dict->IsDictionary())
        return {};
    return (*dict)[key];
}

PDF::CObjectPtr Element(PDF::CObject* array, int i) {
    if (array == nullptr || !array->IsArray())
        return {};
    return (*array)[i];
}

bool IsNumber(PDF::CObject* o) {
    return o != nullptr && (o->IsInteger() || o->IsReal());
}

double Real(PDF::CObject* o, double fallback) {
    return IsNumber(o) ? o->GetRealValue() : fallback;
}

std::int32_t Integer(PDF::CObject* o, std::int32_t fallback) {
    return IsNumber(o) ? ClampToInt32(o->GetRealValue()) : fallback;
}

bool Boolean(PDF::CObject* o, bool fallback) {
    return o != nullptr && o->IsBoolean() ? o->GetBooleanValue() : fallback;
}

bool IsArray(PDF::CObject* o) {
    return o != nullptr && o->IsArray();
}

bool IsDict(PDF::CObject* o) {
    return o != nullptr && o->IsDictionary();
}

// Reads an array of numbers into a fixed array; longer arrays are cut with a trace.
void ReadNumbers(PDF::CObject* array, const char* key, double* values, std::int32_t& count, int capacity) {
    // Without an array both values and count stay as they are.
    if (!IsArray(array))
        return;
    int n = array->GetSize();
    if (n > capacity) {
        BSE_TRACE("E", kComponent, "%s has %d values; the first %d are kept.", key, n, capacity);
        n = capacity;
    }
    count = n;
    for (int i = 0; i < n; ++i)
        values[i] = Real((*array)[i].Get(), 0);
}

// The per-master form of a number array: value j is element m of element j.
void ReadBlendNumbers(PDF::CObject* array, int m, const char* key, double* values, std::int32_t& count,
                      int capacity) {
    if (!IsArray(array))
        return;
    int n = array->GetSize();
    if (n > capacity) {
        BSE_TRACE("E", kComponent, "%s has %d values; the first %d are kept.", key, n, capacity);
        n = capacity;
    }
    count = n;
    // For [[-20 -18] [0 0]] and m = 1 this gives -18 and 0: the outer index picks the value, the
    // inner one the master.
    for (int j = 0; j < n; ++j)
        values[j] = Real(Element((*array)[j].Get(), m).Get(), 0);
}

// The bytes AddString takes from the pool for a text (none for the shared texts).
std::size_t PooledSize(const char* text) {
    // Has to agree with AddString, since ReserveFor adds these sizes up before a text is stored.
    // "Helvetica" counts 10 bytes, its 9 letters and the zero.
    return text == nullptr || *text == 0 || std::strcmp(text, SharedNotdef()) == 0 ? 0 : std::strlen(text) + 1;
}

std::size_t PooledSize(const PDF::CString& text) {
    const int n = text.GetLength();
    if (n <= 0 || (n == 7 && std::memcmp(text.GetData(), SharedNotdef(), 7) == 0))
        return 0;
    return static_cast<std::size_t>(n) + 1;
}

std::size_t PlainSize(PDF::CObject* value, int lenIV) {
    if (value == nullptr || !value->IsString())
        return 0;
    return static_cast<std::size_t>(PlainCharStringLength(value->GetStringValue().GetLength(), lenIV));
}

} // namespace

// ---------------------------------------------------------------------------
// CParser

// The reader runs no procedure and takes only data from the program (RD, ND and NP are
// carried out by name).
CParser::CParser(BSE::IBasicStream<unsigned char>* input) : PS::CParser(input) {
    m_bDropCode = true;
}

CParser::~CParser() {
    m_pFontDirectory = nullptr;
    m_pFont = nullptr;
}

void CParser::Reset() {
    m_pFontDirectory = nullptr;
    PS::CParser::Reset();
}

// Walks what is reachable from value and refuses the store when container is among it, because a
// cycle would send later walks over the objects round for ever. Scalars pass at once. Storing a
// dictionary into itself is caught in the first round, where node is value itself.
bool CParser::MayStore(PDF::CObject* container, PDF::CObject* value) {
    if (!IsComposite(value) || container == nullptr)
        return true;
    std::vector<PDF::CObject*> pending{value};
    // An object shared by several parents is queued once; without this set, nested sharing would
    // multiply the work with each level.
    std::unordered_set<PDF::CObject*> visited{value};
    while (!pending.empty()) {
        PDF::CObject* node = pending.back();
        pending.pop_back();
        // m_nSearchLeft is a budget that successive calls use up and this function does not
        // refill. Once it is spent, further arrays and dictionaries are refused even without a
        // cycle, while scalars still pass through the early return.
        if (node == container || m_nSearchLeft <= 0) {
            BSE_TRACE("E", kComponent, "A value that holds its own container is not stored.");
            return false;
        }
        const auto visit = [&](const PDF::CObjectPtr& child) {
            --m_nSearchLeft;
            PDF::CObject* c = child.Get();
            if (IsComposite(c) && visited.insert(c).second)
                pending.push_back(c);
        };
        if (node->IsArray()) {
            const int n = node->GetSize();
            for (int i = 0; i < n; ++i)
                visit((*node)[i]);
        } else {
            for (int pos = node->GetBegin(); pos < node->GetEnd(); pos = node->GetNext(pos))
                visit(node->GetValue(pos));
        }
    }
    return true;
}

// Carries out "n RD": n comes from the stack, one separating byte is skipped and the next n bytes
// are taken raw, past the scanner, since charstring bytes may look like PostScript tokens. A
// string is pushed in every case, empty or short when the input is, so a following ND or NP finds
// its operand.
void CParser::ReadBinary() {
    const PDF::CObjectPtr count = Pop();
    std::int64_t n = count ? count->GetIntegerValue() : 0;
    if (n < 0)
        n = 0;
    if (n > 0x7FFFFFFF)
        n = 0x7FFFFFFF;
    BSE::CBufferedInputStream* in = m_scanner.m_pInput.Get();
    std::vector<unsigned char> bytes;
    if (in != nullptr) {
        in->ReadByte(); // the blank after the token
        // Only what the input holds is read: the buffer grows with the data.
        unsigned char chunk[8192];
        if (n <= static_cast<std::int64_t>(sizeof chunk)) {
            // The usual charstring fits the chunk: no second copy.
            const std::size_t got = n > 0 ? in->Read(chunk, static_cast<std::size_t>(n)) : 0;
            Push(PDF::CObjectPtr(new PDF::CStringObject(chunk, static_cast<int>(got))));
            return;
        }
        while (n > 0) {
            // A count of 20000 is fetched as 8192, 8192 and 3616 bytes; a read that yields nothing
            // ends the loop early.
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, sizeof chunk));
            const std::size_t got = in->Read(chunk, want);
            if (got == 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            n -= static_cast<std::int64_t>(got);
        }
    }
    Push(PDF::CObjectPtr(new PDF::CStringObject(bytes.data(), static_cast<int>(bytes.size()))));
}

// True means that the token has been carried out here; false leaves it to the caller. Plain names
// are told apart by their text, the operators by the numbers looked up above.
bool CParser::OnOperator(int kind, const char* text) {
    if (kind == PS::eTokName) {
        // Type 1 fonts commonly name these procedures either RD, ND and NP or -|, |- and |, hence
        // the two spellings in each of the three tests.
        if (std::strcmp(text, "RD") == 0 || std::strcmp(text, "-|") == 0) {
            ReadBinary();
            return true;
        }
        // In "dup 5 23 RD ... NP" the stack holds the array twice, then 5 and the string. Three
        // pops remove the string, the index and the copy made by dup; the array itself stays for
        // the next entry. A missing index becomes -1 and fails the range test.
        if (std::strcmp(text, "NP") == 0 || std::strcmp(text, "|") == 0) {
            const PDF::CObjectPtr value = Pop();
            const PDF::CObjectPtr index = Pop();
            const PDF::CObjectPtr array = Pop();
            const std::int64_t i = index ? index->GetIntegerValue() : -1;
            if (array && array->IsArray() && i >= 0 && i < array->GetSize() && MayStore(array, value))
                array->SetAt(static_cast<int>(i), value);
            return true;
        }
        // In "/A 120 RD ... ND" the string is on top and the name below it; the pair goes into
        // m_pCurrentDict. Without such a dictionary both operands are still removed, so that the
        // stack stays level.
        if (std::strcmp(text, "ND") == 0 || std::strcmp(text, "|-") == 0) {
            const PDF::CObjectPtr value = Pop();
            const PDF::CObjectPtr key = Pop();
            const char* name = key ? key->GetName() : nullptr;
            if (m_pCurrentDict && MayStore(m_pCurrentDict, value))
                m_pCurrentDict->AddEntry(name != nullptr ? name : "NONAME", value);
            return true;
        }
        // Nothing to switch: Read has already placed the decrypted part right behind the clear
        // text in the same stream.
        if (std::strcmp(text, "eexec") == 0)
            return true;
        return false;
    }
    if (kind == kOpFontDirectory) {
        if (!m_pFontDirectory)
            m_pFontDirectory = new PDF::CDictionaryObject();
        Push(m_pFontDirectory);
        return true;
    }
    if (kind == kOpStandardEncoding) {
        // A fresh array is built on each use, so a program that changes entries of its encoding
        // does not alter a later StandardEncoding.
        PDF::CObjectPtr array(new PDF::CArrayObject());
        for (int c = 0; c < 256; ++c) {
            const unsigned short index = PDF::g_encodingTables[PDF::eEncodingBlockStandard][c];
            const char* name = PDF::g_glyphList[index].m_szName;
            array->Add(PDF::CObjectPtr(new PDF::CNameObject(name != nullptr ? name : "")));
        }
        Push(array);
        return true;
    }
    if (kind == kOpDefineFont) {
        // The stack holds the key and above it the font. The key is dropped; the font is
        // remembered for Read and pushed again, since definefont leaves it as its result. With
        // several definefont calls the last one counts.
        PDF::CObjectPtr font = Pop();
        Pop();
        m_pFont = font;
        Push(font);
        return true;
    }
    if (kind == kOpFindFont) {
        Pop();
        Push(m_pFont);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Scans an unsegmented encrypted part from its start: its end and whether it is
// hexadecimal. The part ends before a line of at least 31 zeros and the white space
// before it, or at the end of the stream less the zeros and white space there.
std::int64_t ScanEncryptedPart(BSE::CBufferedInputStream* s, std::int64_t start, std::int64_t limit, bool& hex) {
    // hex starts as true and can only turn false, so an empty part counts as hexadecimal. A
    // negative limit leaves the end of the stream as the only bound.
    hex = true;
    if (!s->Seek(start))
        return start;
    std::int64_t pos = start;
    // zeros counts the current run of '0' and white the white space counted before it; where the
    // data stop, both are taken off pos to get the end of the part.
    std::int64_t zeros = 0, white = 0;
    // Byte by byte on the stream's window: the bytes taken are those a ReadByte loop takes.
    for (;;) {
        if (limit >= 0 && pos >= limit)
            return pos - zeros - white;
        if (s->m_pCur >= s->m_pBuffer + s->m_nLength && !s->Refill())
            return pos - zeros - white;
        const unsigned char* p = s->m_pCur;
        const unsigned char* end = s->m_pBuffer + s->m_nLength;
        // The window may reach past the limit, so it is shortened to the bytes that still belong
        // to the segment: a limit 100 bytes ahead of pos leaves at most 100.
        if (limit >= 0 && end - p > limit - pos)
            end = p + (limit - pos);
        while (p < end) {
            // The shortcut waits until hex is false, as the bytes have to be checked one by one
            // before that. It also stays out of a run of zeros, which the next byte has to extend
            // or end.
            if (!hex && zeros == 0) {
                // Binary bytes before the next '0' cannot end the part: they only set the white
                // space that precedes it (the run at their end, added to the run before when all
                // of them are white space).
                const void* zero = std::memchr(p, '0', static_cast<std::size_t>(end - p));
                const unsigned char* stop = zero != nullptr ? static_cast<const unsigned char*>(zero) : end;
                if (stop > p) {
                    const unsigned char* t = stop;
                    while (t > p && (t[-1] == ' ' || t[-1] == '\r' || t[-1] == '\n'))
                        --t;
                    white = t == p ? white + (stop - p) : stop - t;
                    pos += stop - p;
                    p = stop;
                    continue;
                }
            }
            const int b = *p++;
            // Bytes below 0x21 prove nothing. OR with 0x20 folds letters to lower case: 'F' passes
            // as 'f', while 'G' or a byte from 0x80 up shows that the part is binary.
            if (hex && b >= 0x21 && !((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'f')))
                hex = false;
            if (b == '0') {
                // pos still points at the 31st zero, so the run began at pos - 30. With that zero
                // at offset 1032 and CR LF before the run, the part ends at 1000.
                if (++zeros == 31) {
                    s->m_pCur = const_cast<unsigned char*>(p);
                    return pos - 30 - white;
                }
            } else {
                zeros = 0;
                if (b == ' ' || b == '\r' || b == '\n')
                    ++white;
                else
                    white = 0;
            }
            ++pos;
        }
        // The stream has to learn how far the scan got; otherwise the test at the top would find
        // the same window again and Refill would not be reached.
        s->m_pCur = const_cast<unsigned char*>(p);
    }
}

// Two header bytes and a 32-bit little-endian length; false when the data end first.
bool ReadSegmentHeader(BSE::CBufferedInputStream* s, int& b0, int& b1, std::int64_t& length) {
    b0 = s->ReadByte();
    b1 = s->ReadByte();
    // The length is read in the byte order set on the stream, so the caller has to set
    // m_bBigEndian to false first. These 6 bytes are the distance from a header to its data.
    length = s->ReadUInt32();
    return b0 >= 0 && b1 >= 0 && length >= 0;
}

} // namespace

// Returns false when no font can be obtained; segment lengths that run past the end of the stream
// are cut and reported through m_bDamaged instead. With check set, the glyph programs are also
// parsed once, which can empty some of them.
bool CPFB::Read(BSE::CBufferedInputStream* stream, bool check) {
    if (BSE::IsNull(stream) || !stream->Reset())
        return false;
    stream->m_bBigEndian = false;
    bool hex = false;
    if (stream->IsFile() && stream->GetName() != nullptr && BSE::CFile(stream->GetName()).HasExtension("pfa", true))
        hex = true;
    const std::int64_t streamLength = stream->GetLength();

    bool pfb = false;
    bool damaged = false;
    m_bRepaired = false;
    m_bDamaged = false;
    std::int64_t clearStart = 0, length1 = 0, length2 = 0, length3 = 0;
    // The windows of the encrypted part: more than one for a PFB file that splits it
    // into several binary segments.
    std::vector<std::pair<std::int64_t, std::int64_t>> encrypted;

    int b0 = 0, b1 = 0;
    std::int64_t len = 0;
    const bool haveHeader = ReadSegmentHeader(stream, b0, b1, len);
    // 0x80 0x01 opens an ASCII segment of a PFB file. Anything else is taken as an unsegmented
    // font.
    if (haveHeader && b0 == 0x80 && b1 == 0x01) {
        pfb = true;
        clearStart = 6;
        length1 = len;
        // A 1000-byte file whose header claims 5000 bytes gives 1000 - 6 = 994. A negative
        // streamLength means unknown and skips the cut.
        if (streamLength >= 0 && length1 > streamLength - 6) {
            length1 = std::max<std::int64_t>(streamLength - 6, 0);
            damaged = true;
        }
        // The segments after the clear text: binary ones hold the encrypted part; an
        // ASCII one after them either continues it (some tools split the part there) or
        // is the trailer of zeros; an ASCII one first holds the part in hexadecimal form.
        std::int64_t at = 6 + length1;
        // Ends at the PFB end marker, type 3, at a first byte other than 0x80 or when no full
        // header is left. The offset grows by at least 6 in each round, so segments of length 0
        // cannot hold the loop.
        while (stream->Seek(at) && ReadSegmentHeader(stream, b0, b1, len) && b0 == 0x80 && (b1 == 1 || b1 == 2)) {
            const std::int64_t start = at + 6;
            std::int64_t n = len;
            if (streamLength >= 0 && n > streamLength - start) {
                n = std::max<std::int64_t>(streamLength - start, 0);
                damaged = true;
            }
            if (b1 == 2) {
                encrypted.emplace_back(start, n);
                length2 += n;
                at = start + n;
                continue;
            }
            bool segmentHex = false;
            // The scan separates cipher text from trailer. For a segment that opens with the
            // trailer of zeros it returns start, so no window is added and the full length goes to
            // length3.
            const std::int64_t end = ScanEncryptedPart(stream, start, start + n, segmentHex);
            if (end > start) {
                if (encrypted.empty())
                    hex = segmentHex;
                encrypted.emplace_back(start, end - start);
                length2 += end - start;
            }
            length3 += start + n - end;
            at = start + n;
            // Something was left behind the cipher text, so the trailer has begun and later
            // segments are not looked at.
            if (end < start + n)
                break;
        }
    } else {
        if (!stream->Reset())
            return false;
        // The state is the number of letters of "eexec" matched so far: 'e' is accepted at 0, 1
        // and 3, 'x' at 2 and 'c' at 4.
        int state = 0;
        bool found = false;
        for (int b = stream->ReadByte(); b >= 0; b = stream->ReadByte()) {
            if (b == 'e') {
                // A third e in a row starts over.
                state = (state == 0 || state == 1 || state == 3) ? state + 1 : 0;
            } else if (b == 'x') {
                state = state == 2 ? 3 : 0;
            } else if (b == 'c' && state == 4) {
                found = true;
                break;
            } else {
                state = 0;
            }
        }
        if (!found) {
            BSE_TRACE("E", kComponent, "EOF encountered.");
            return false;
        }
        // The white space after eexec still belongs to the clear text, so length1 becomes the
        // offset of the first encrypted byte. PeekByte leaves that byte unread.
        for (int b = stream->PeekByte(); b == 9 || b == 10 || b == 13 || b == 32; b = stream->PeekByte())
            stream->ReadByte();
        length1 = stream->Tell();
        // The bytes themselves settle hex here and replace the guess from the file extension.
        const std::int64_t end = ScanEncryptedPart(stream, length1, -1, hex);
        encrypted.emplace_back(length1, end - length1);
        length2 = end - length1;
    }

    // The program: the clear text, then the decrypted private part.
    BSE::CObjectPtr<BSE::CCompoundStream> program(new BSE::CCompoundStream());
    if (length1 > 0)
        program->SetStream(
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>(new BSE::CEmbeddedStream(stream, clearStart, length1))
                .Get(),
            -1);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> cipher;
    if (encrypted.size() == 1) {
        cipher = new BSE::CEmbeddedStream(stream, encrypted[0].first, encrypted[0].second > 0 ? encrypted[0].second : -1);
    } else {
        // Windows are joined before decryption because the eexec cipher runs on across segment
        // borders: its key state depends on the preceding bytes.
        BSE::CObjectPtr<BSE::CCompoundStream> parts(new BSE::CCompoundStream());
        for (const auto& w : encrypted)
            if (w.second > 0)
                parts->SetStream(BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>(
                                     new BSE::CEmbeddedStream(stream, w.first, w.second))
                                     .Get(),
                                 -1);
        cipher = parts.Get();
    }
    if (length2 > 0) {
        // Hexadecimal digits have to become bytes before the decryption, so this filter sits in
        // front of it.
        if (hex)
            cipher = new BSE::CASCIIHexDecodeFilter(cipher.Get(), nullptr);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> plain(new CPFBDecryptFilter(cipher.Get(), kEexecKey, 4));
        program->SetStream(plain.Get(), -1);
    }

    PDF::CObjectPtr font;
    {
        CParser parser(program.Get());
        const bool ok = parser.Parse();
        // This reference keeps the font beyond the parser, which gives up its own at the end of
        // the block.
        font = parser.m_pFont;
        if (!ok || !font || !font->IsDictionary()) {
            BSE_TRACE("E", kComponent, "Error while parsing PostScript.");
            return false;
        }
    }
    Load(font.Get());
    // Load has copied what it needs, so the parsed objects are let go before the glyphs are
    // checked.
    font = nullptr;
    m_bDamaged = damaged;
    m_bPFB = pfb;
    m_bHexEncrypted = hex;
    BSE_TRACE("I", kComponent, "Reading Type1 font \"%s\"...", m_szFullName != nullptr ? m_szFullName : "");

    // In an unsegmented file the rest is the trailer: 40000 bytes with 1500 of clear text and
    // 38000 encrypted leave 500.
    if (!pfb && streamLength >= 0)
        length3 = std::max<std::int64_t>(streamLength - length2 - length1, 0);
    m_nLength1 = length1;
    // Counted as stored in the file: a hexadecimal part counts its digits and white space, and PFB
    // segment headers are left out.
    m_nLength2 = length2;
    m_nLength3 = length3;

    if (check) {
        CType1CharStringParser parser(this);
        for (int i = 0; i < m_nGlyphs; ++i) {
            // State left from one glyph must not reach the next. Result -2 empties the glyph but
            // keeps its slot, -3 ends the check for the whole font; other results change nothing
            // here.
            parser.ResetState();
            const int r = parser.Parse(m_apCharStrings[static_cast<std::size_t>(i)],
                                       m_anCharStringLengths[static_cast<std::size_t>(i)]);
            if (r == -3)
                break;
            if (r == -2)
                m_anCharStringLengths[static_cast<std::size_t>(i)] = 0;
        }
    }
    return true;
}

// Dry run of Load: it visits the entries that Load will store and adds up what AddString and
// DecryptIntoBlock will take. A text or charstring newly taken in Load has to be counted here as
// well. m_iLenIV must be set before, as the plain lengths depend on it.
void CPFB::ReserveFor(PDF::CObject* font) {
    std::size_t texts = 0, bytes = 0;
    PDF::CObjectPtr o = Entry(font, "FontName");
    if (o)
        texts += PooledSize(o->GetName());
    o = Entry(font, "Encoding");
    if (IsArray(o.Get()))
        for (int i = 0, n = std::min(o->GetSize(), 256); i < n; ++i)
            if (const PDF::CObjectPtr e = (*o)[i])
                texts += PooledSize(e->GetName());
    const PDF::CObjectPtr info = Entry(font, "FontInfo");
    if (IsDict(info.Get()))
        for (const char* key : {"version", "Notice", "Copyright", "FullName", "FamilyName", "Weight"}) {
            const PDF::CObjectPtr s = Entry(info.Get(), key);
            if (s && s->IsString())
                texts += PooledSize(s->GetStringValue());
        }
    // Load stores no axis types when the limits are exceeded, so this sum can be larger than
    // needed.
    if (IsDict(Entry(font, "Blend").Get())) {
        o = Entry(info.Get(), "BlendAxisTypes");
        if (IsArray(o.Get()))
            for (int a = 0, n = std::min(o->GetSize(), kMaxAxes); a < n; ++a)
                if (const PDF::CObjectPtr t = (*o)[a])
                    texts += PooledSize(t->GetName());
    }
    o = Entry(Entry(font, "Private").Get(), "Subrs");
    if (IsArray(o.Get()))
        for (int i = 0, n = o->GetSize(); i < n; ++i)
            bytes += PlainSize((*o)[i].Get(), m_iLenIV);
    o = Entry(font, "CharStrings");
    if (IsDict(o.Get())) {
        for (int pos = o->GetBegin(); pos < o->GetEnd(); pos = o->GetNext(pos)) {
            texts += PooledSize(o->GetKey(pos));
            bytes += PlainSize(o->GetValue(pos).Get(), m_iLenIV);
        }
        // One byte for the program that Load makes up when .notdef is missing.
        if (!(*o)[".notdef"])
            bytes += 1;
    }
    m_texts.Reserve(texts);
    m_charStrings.Reserve(bytes);
}

unsigned char* CPFB::DecryptIntoBlock(const PDF::CString& stored, std::int64_t& plainLength) {
    // PlainSize used the same PlainCharStringLength for the reservation, so both passes arrive at
    // the same size. The returned bytes lie in m_charStrings and are not the caller's to free; an
    // empty result gives a null pointer.
    plainLength = stored.GetData() != nullptr ? PlainCharStringLength(stored.GetLength(), m_iLenIV) : 0;
    if (plainLength <= 0)
        return nullptr;
    unsigned char* plain = m_charStrings.Allocate(static_cast<std::size_t>(plainLength));
    DecryptCharStringInto(stored.GetData(), stored.GetLength(), m_iLenIV, plain);
    return plain;
}

void CPFB::Load(PDF::CObject* font) {
    Clear();
    if (font == nullptr || !font->IsDictionary())
        return;
    // lenIV comes before the rest: ReserveFor and DecryptIntoBlock work with it, and reading it
    // later would give wrong charstring lengths.
    const PDF::CObjectPtr priv = Entry(font, "Private");
    if (IsDict(priv.Get())) {
        m_iLenIV = Integer(Entry(priv.Get(), "lenIV").Get(), 4);
        // Every negative lenIV means "not encrypted"; a huge one would make every written
        // charstring that long.
        if (m_iLenIV < -1)
            m_iLenIV = -1;
        if (m_iLenIV > kMaxLenIV) {
            BSE_TRACE("E", kComponent, "lenIV %d is cut to %d.", m_iLenIV, kMaxLenIV);
            m_iLenIV = kMaxLenIV;
            m_bRepaired = true;
        }
    }
    // The texts and the decrypted charstrings each take one block.
    ReserveFor(font);
    PDF::CObjectPtr o;

    o = Entry(font, "FontName");
    if (o && o->GetName() != nullptr)
        m_szFontName = AddString(o->GetName());

    o = Entry(font, "Encoding");
    // An encoding given as StandardEncoding arrives as an array too, since OnOperator expands it.
    // Entries without a name get the shared empty text instead of null.
    if (IsArray(o.Get())) {
        const int n = std::min(o->GetSize(), 256);
        for (int i = 0; i < n; ++i) {
            const PDF::CObjectPtr e = (*o)[i];
            const char* name = e ? e->GetName() : nullptr;
            const char* pooled = name != nullptr ? AddString(name) : nullptr;
            m_aszEncoding[i] = pooled != nullptr ? pooled : SharedEmpty();
        }
    }

    m_iPaintType = Integer(Entry(font, "PaintType").Get(), 0);
    m_iFontType = Integer(Entry(font, "FontType").Get(), 1);
    o = Entry(font, "FontMatrix");
    if (IsArray(o.Get()))
        for (int i = 0; i < 6; ++i)
            m_adFontMatrix[i] = Real((*o)[i].Get(), 0);
    o = Entry(font, "FontBBox");
    if (IsArray(o.Get()))
        for (int i = 0; i < 4; ++i)
            m_adFontBBox[i] = Real((*o)[i].Get(), 0);
    m_iUniqueID = Integer(Entry(font, "UniqueID").Get(), 0);
    m_dStrokeWidth = Real(Entry(font, "StrokeWidth").Get(), 0);
    m_iFID = Integer(Entry(font, "FID").Get(), 0);

    const PDF::CObjectPtr info = Entry(font, "FontInfo");
    if (IsDict(info.Get())) {
        const auto text = [&](const char* key) -> const char* {
            const PDF::CObjectPtr s = Entry(info.Get(), key);
            return s && s->IsString() ? AddString(s->GetStringValue()) : nullptr;
        };
        m_szVersion = text("version");
        m_szNotice = text("Notice");
        m_szCopyright = text("Copyright");
        m_szFullName = text("FullName");
        m_szFamilyName = text("FamilyName");
        m_szWeight = text("Weight");
        m_dItalicAngle = Real(Entry(info.Get(), "ItalicAngle").Get(), 0);
        m_bIsFixedPitch = Boolean(Entry(info.Get(), "isFixedPitch").Get(), false);
        m_dUnderlinePosition = Real(Entry(info.Get(), "UnderlinePosition").Get(), 0);
        m_dUnderlineThickness = Real(Entry(info.Get(), "UnderlineThickness").Get(), 0);
    }

    if (IsDict(priv.Get())) {
        o = Entry(priv.Get(), "Subrs");
        if (IsArray(o.Get())) {
            const int n = o->GetSize();
            // Charstrings call subroutines by number, so the table keeps its full size and an
            // entry that is no string leaves its slot unset: with entry 5 missing, entry 6 is
            // still number 6.
            ResizeSubrs(n);
            for (int i = 0; i < n; ++i) {
                const PDF::CObjectPtr e = (*o)[i];
                if (!e || !e->IsString())
                    continue;
                std::int64_t plain = 0;
                unsigned char* data = DecryptIntoBlock(e->GetStringValue(), plain);
                SetSubr(i, data, plain);
            }
        }
        // The UniqueID in Private goes before the one in the font dictionary; if it is no number,
        // the earlier value stays.
        if (Entry(priv.Get(), "UniqueID"))
            m_iUniqueID = Integer(Entry(priv.Get(), "UniqueID").Get(), m_iUniqueID);
        ReadNumbers(Entry(priv.Get(), "BlueValues").Get(), "BlueValues", m_adBlueValues, m_nBlueValues,
                    kMaxBlueValues);
        ReadNumbers(Entry(priv.Get(), "OtherBlues").Get(), "OtherBlues", m_adOtherBlues, m_nOtherBlues,
                    kMaxOtherBlues);
        ReadNumbers(Entry(priv.Get(), "FamilyBlues").Get(), "FamilyBlues", m_adFamilyBlues, m_nFamilyBlues,
                    kMaxFamilyBlues);
        ReadNumbers(Entry(priv.Get(), "FamilyOtherBlues").Get(), "FamilyOtherBlues", m_adFamilyOtherBlues,
                    m_nFamilyOtherBlues, kMaxFamilyOtherBlues);
        ReadNumbers(Entry(priv.Get(), "StemSnapH").Get(), "StemSnapH", m_adStemSnapH, m_nStemSnapH, kMaxStemSnap);
        ReadNumbers(Entry(priv.Get(), "StemSnapV").Get(), "StemSnapV", m_adStemSnapV, m_nStemSnapV, kMaxStemSnap);
        // The fallbacks are the format's defaults: 0.039625, 7, 1 and, below, 0.06 apply when a
        // font leaves the entry out.
        m_dBlueScale = Real(Entry(priv.Get(), "BlueScale").Get(), 0.039625);
        m_iBlueShift = Integer(Entry(priv.Get(), "BlueShift").Get(), 7);
        m_iBlueFuzz = Integer(Entry(priv.Get(), "BlueFuzz").Get(), 1);
        m_dStdHW = Real(Element(Entry(priv.Get(), "StdHW").Get(), 0).Get(), 0);
        m_dStdVW = Real(Element(Entry(priv.Get(), "StdVW").Get(), 0).Get(), 0);
        m_bForceBold = Boolean(Entry(priv.Get(), "ForceBold").Get(), false);
        m_iLanguageGroup = Integer(Entry(priv.Get(), "LanguageGroup").Get(), 0);
        m_dExpansionFactor = Real(Entry(priv.Get(), "ExpansionFactor").Get(), 0.06);
    }

    const PDF::CObjectPtr charStrings = Entry(font, "CharStrings");
    if (IsDict(charStrings.Get())) {
        const bool hasNotdef = static_cast<bool>((*charStrings)[".notdef"]);
        const int entries = charStrings->GetSize();
        // Slot 0 belongs to .notdef. A, B and .notdef need 3 slots; A and B alone also get 3, the
        // first of them for the glyph made up below.
        ResizeGlyphs(entries + (hasNotdef ? 0 : 1));
        int next = 1;
        for (int pos = charStrings->GetBegin(); pos < charStrings->GetEnd(); pos = charStrings->GetNext(pos)) {
            const char* key = charStrings->GetKey(pos);
            if (key == nullptr)
                continue;
            const char* name = AddString(key);
            int index;
            // AddString hands out the shared text for .notdef, so comparing pointers is enough.
            // The other glyphs are numbered from 1 in the order of the dictionary walk.
            if (name == SharedNotdef()) {
                index = 0;
            } else {
                if (next >= m_nGlyphs)
                    continue;
                index = next++;
                m_aszGlyphNames[static_cast<std::size_t>(index)] = name != nullptr ? name : SharedEmpty();
            }
            const PDF::CObjectPtr value = charStrings->GetValue(pos);
            // The name is already set here, so a glyph whose value is no string keeps its slot and
            // name without a program.
            if (!value || !value->IsString())
                continue;
            std::int64_t plain = 0;
            unsigned char* data = DecryptIntoBlock(value->GetStringValue(), plain);
            SetCharString(index, data, plain);
        }
        if (!hasNotdef) {
            // 14 is the charstring command endchar, so the made-up glyph has no outline.
            // m_bRepaired records that the loaded font differs from the file.
            unsigned char* endchar = m_charStrings.Allocate(1);
            endchar[0] = 14;
            SetCharString(0, endchar, 1);
            BSE_TRACE("D", kComponent, ".notdef glyph is missing");
            m_bRepaired = true;
        }
    }

    const PDF::CObjectPtr blend = Entry(font, "Blend");
    if (IsDict(blend.Get())) {
        m_dForceBoldThreshold = Real(Entry(priv.Get(), "ForceBoldThreshold").Get(), 0);
        const PDF::CObjectPtr axisTypes = Entry(info.Get(), "BlendAxisTypes");
        const PDF::CObjectPtr positions = Entry(info.Get(), "BlendDesignPositions");
        const PDF::CObjectPtr map = Entry(info.Get(), "BlendDesignMap");
        const int axes = IsArray(axisTypes.Get()) ? axisTypes->GetSize() : 0;
        const int masters = IsArray(positions.Get()) ? positions->GetSize() : 0;
        // A font beyond the limits still loads, just without its per-master data.
        if (axes > kMaxAxes || masters > kMaxMasters) {
            BSE_TRACE("E", kComponent,
                      "Multiple-master font with %d axes and %d masters (at most %d and %d) is read without its masters.",
                      axes, masters, kMaxAxes, kMaxMasters);
        } else if (masters > 0) {
            m_nAxes = axes;
            m_nMasters = masters;
            const PDF::CObjectPtr weights = Entry(font, "WeightVector");
            const PDF::CObjectPtr design = Entry(font, "DesignVector");
            m_adWeightVector.assign(static_cast<std::size_t>(masters), 0);
            for (int m = 0; m < masters; ++m)
                m_adWeightVector[static_cast<std::size_t>(m)] = Real(Element(weights.Get(), m).Get(), 0);
            // Laid out master by master: with 2 axes, master 3 has its position at 6 and 7. The
            // design map holds 4 numbers per axis, two points of two, so point 1 of axis 1 also
            // lies at 6 and 7.
            m_adBlendDesignPositions.assign(static_cast<std::size_t>(masters * axes), 0);
            m_adBlendDesignMap.assign(static_cast<std::size_t>(4 * axes), 0);
            m_aszBlendAxisTypes.assign(static_cast<std::size_t>(axes), nullptr);
            for (int a = 0; a < axes; ++a) {
                const PDF::CObjectPtr t = (*axisTypes)[a];
                m_aszBlendAxisTypes[static_cast<std::size_t>(a)] =
                    t && t->GetName() != nullptr ? AddString(t->GetName()) : nullptr;
                m_adDesignVector[a] = Real(Element(design.Get(), a).Get(), 0);
                const PDF::CObjectPtr axisMap = Element(map.Get(), a);
                for (int p = 0; p < 2; ++p) {
                    const PDF::CObjectPtr point = Element(axisMap.Get(), p);
                    m_adBlendDesignMap[static_cast<std::size_t>(4 * a + 2 * p)] = Real(Element(point.Get(), 0).Get(), 0);
                    m_adBlendDesignMap[static_cast<std::size_t>(4 * a + 2 * p + 1)] =
                        Real(Element(point.Get(), 1).Get(), 0);
                }
            }
            const PDF::CObjectPtr bbox = Entry(blend.Get(), "FontBBox");
            const PDF::CObjectPtr binfo = Entry(blend.Get(), "FontInfo");
            const PDF::CObjectPtr bpriv = Entry(blend.Get(), "Private");
            for (int m = 0; m < masters; ++m) {
                // A master is a CPFB of its own that receives metrics and hints here, but no
                // glyphs. The vector owns it through a pointer, so the reference stays valid while
                // the vector grows.
                m_aMasters.push_back(std::make_unique<CPFB>());
                CPFB& master = *m_aMasters.back();
                const PDF::CObjectPtr position = (*positions)[m];
                for (int a = 0; a < axes; ++a)
                    m_adBlendDesignPositions[static_cast<std::size_t>(m * axes + a)] =
                        Real(Element(position.Get(), a).Get(), 0);
                // Blend stores the box as four arrays with one number per master, hence the index
                // order i, then m.
                for (int i = 0; i < 4; ++i)
                    master.m_adFontBBox[i] =
                        IsArray(bbox.Get()) ? Real(Element((*bbox)[i].Get(), m).Get(), 0) : m_adFontBBox[i];
                if (IsDict(binfo.Get())) {
                    master.m_dItalicAngle = Real(Element(Entry(binfo.Get(), "ItalicAngle").Get(), m).Get(), 0);
                    master.m_dUnderlinePosition =
                        Real(Element(Entry(binfo.Get(), "UnderlinePosition").Get(), m).Get(), 0);
                    master.m_dUnderlineThickness =
                        Real(Element(Entry(binfo.Get(), "UnderlineThickness").Get(), m).Get(), 0);
                } else {
                    master.m_dItalicAngle = m_dItalicAngle;
                    master.m_dUnderlinePosition = m_dUnderlinePosition;
                    master.m_dUnderlineThickness = m_dUnderlineThickness;
                }
                if (!IsDict(bpriv.Get()))
                    continue;
                PDF::CObject* p = bpriv.Get();
                // One row per hint array: the font's own values as fallback, the master's array as
                // target. The table is built anew for each master because its rows point into that
                // master.
                const struct {
                    const char* key;
                    double* own;
                    std::int32_t ownCount;
                    double* values;
                    std::int32_t* count;
                    int capacity;
                } arrays[] = {
                    {"BlueValues", m_adBlueValues, m_nBlueValues, master.m_adBlueValues, &master.m_nBlueValues,
                     kMaxBlueValues},
                    {"OtherBlues", m_adOtherBlues, m_nOtherBlues, master.m_adOtherBlues, &master.m_nOtherBlues,
                     kMaxOtherBlues},
                    {"FamilyBlues", m_adFamilyBlues, m_nFamilyBlues, master.m_adFamilyBlues,
                     &master.m_nFamilyBlues, kMaxFamilyBlues},
                    {"FamilyOtherBlues", m_adFamilyOtherBlues, m_nFamilyOtherBlues, master.m_adFamilyOtherBlues,
                     &master.m_nFamilyOtherBlues, kMaxFamilyOtherBlues},
                    {"StemSnapH", m_adStemSnapH, m_nStemSnapH, master.m_adStemSnapH, &master.m_nStemSnapH,
                     kMaxStemSnap},
                    {"StemSnapV", m_adStemSnapV, m_nStemSnapV, master.m_adStemSnapV, &master.m_nStemSnapV,
                     kMaxStemSnap},
                };
                for (const auto& a : arrays) {
                    const PDF::CObjectPtr e = Entry(p, a.key);
                    if (IsArray(e.Get())) {
                        ReadBlendNumbers(e.Get(), m, a.key, a.values, *a.count, a.capacity);
                    } else {
                        *a.count = a.ownCount;
                        // ReadNumbers cut the font's own arrays to the same capacities, so the
                        // copy fits the target.
                        std::memcpy(a.values, a.own, sizeof(double) * static_cast<std::size_t>(a.ownCount));
                    }
                }
                // These entries hold one value per master; where it is missing or of another type,
                // the font's own value is taken.
                master.m_dBlueScale = Real(Element(Entry(p, "BlueScale").Get(), m).Get(), m_dBlueScale);
                master.m_iBlueShift = Integer(Element(Entry(p, "BlueShift").Get(), m).Get(), m_iBlueShift);
                master.m_iBlueFuzz = Integer(Element(Entry(p, "BlueFuzz").Get(), m).Get(), m_iBlueFuzz);
                master.m_bForceBold = Boolean(Element(Entry(p, "ForceBold").Get(), m).Get(), m_bForceBold);
                // One level deeper than the entries above: for StdHW [[30 45]], element 0 gives
                // the inner list and m = 1 then gives 45.
                master.m_dStdHW = Real(Element(Element(Entry(p, "StdHW").Get(), 0).Get(), m).Get(), m_dStdHW);
                master.m_dStdVW = Real(Element(Element(Entry(p, "StdVW").Get(), 0).Get(), m).Get(), m_dStdVW);
            }
        }
    }
}

} // namespace PFB
