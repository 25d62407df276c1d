// A PDF string read as text.
#include "pdf/objects/textstring.h"

#include <cstring>

#include "base/text.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Reads and writes a PDF string as text, with the bytes in the CString base as the master copy. A
// mark at the start of the bytes decides their form; without one they are PDFDocEncoding codes.
// GetUnicode decodes them into a zero-terminated UTF-16 cache, and GetMultiByte derives a second
// cache from the first. OnChange empties both when the bytes change, so pointers from either call
// last only until then. SetUnicode chooses between PDFDocEncoding and big-endian UTF-16, whereas
// Append keeps the form it finds unless a character does not fit.
enum EForm { eDoc, eUtf16BE, eUtf16LE, eUtf8 };

// The length is tested before any byte is read, so an empty string with its null buffer is
// answered as eDoc, as is one too short for a whole mark.
EForm FormOf(const CString& s) {
    const int n = s.GetLength();
    const unsigned char* p = s.GetData();
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return eUtf16BE;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return eUtf16LE;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return eUtf8;
    return eDoc;
}

// The predefined PDFDocEncoding, as text strings use it.

// The Unicode value of a byte read as PDFDocEncoding: bytes below 0x20 stand for themselves.
unsigned short DocToUnicode(unsigned char b) {
    if (b < 0x20)
        return b;
    unsigned short u = 0;
    // A byte without a character in the encoding reads as U+0000 and still takes up one unit.
    if (!g_pdfDocEncoding.GetUnicode(static_cast<int>(b), u))
        return 0;
    return u;
}

// The exact code of a character, or -1.
int DocExactCode(unsigned short u) {
    // SetUnicode uses this strict lookup so that a character is stored as itself or not at all in
    // this form. Append and ToPDFDocEncoding use DocCode, which may settle for a substitute.
    return g_pdfDocEncoding.FindCode(u);
}

// The code of a character with the fall-backs of the encodings, or -1.
int DocCode(unsigned short u) {
    return CEncoding::GetCodeFromUnicode(&g_pdfDocEncoding, u);
}

// UTF-16 units in a growable buffer.
class CUnits {
public:
    void Add(unsigned short u) {
        const size_t n = m_buffer.GetSize();
        m_buffer.Resize(BSE::AddOrThrow(n, sizeof u));
        std::memcpy(m_buffer.GetData() + n, &u, sizeof u);
    }
    void Add(const unsigned short* p, size_t n) {
        const size_t nOld = m_buffer.GetSize();
        m_buffer.Resize(BSE::AddOrThrow(nOld, BSE::MultiplyOrThrow(n, sizeof *p)));
        if (n)
            std::memcpy(m_buffer.GetData() + nOld, p, n * sizeof *p);
    }
    const unsigned short* GetData() const { return m_buffer.GetAs<unsigned short>(); }
    size_t GetCount() const { return m_buffer.GetSize() / sizeof(unsigned short); }

private:
    BSE::CBuffer<64> m_buffer;
};

// Compares two UTF-16 texts of known lengths.
bool SameUnits(const unsigned short* a, int na, const unsigned short* b, int nb) {
    return na == nb && (na == 0 || std::memcmp(a, b, static_cast<size_t>(na) * sizeof *a) == 0);
}

} // namespace

// The copied caches stay valid because the bytes are the same, which spares the copy a second
// decoding.
CTextString::CTextString(const CTextString& other)
    : CString(other), m_unicode(other.m_unicode), m_multiByte(other.m_multiByte) {}

CTextString::CTextString(CTextString&& other) noexcept
    : CString(static_cast<CString&&>(other)), m_unicode(static_cast<BSE::CBuffer<8>&&>(other.m_unicode)),
      m_multiByte(static_cast<BSE::CBuffer<8>&&>(other.m_multiByte)) {}

CTextString::CTextString(const unsigned short* szText) {
    SetUnicode(szText);
}

CTextString::CTextString(const char* szText) {
    SetText(szText);
}

CTextString& CTextString::operator=(const CTextString& other) {
    if (this != &other) {
        // Comes before the caches are copied, since the base assignment ends in OnChange, which
        // would empty them again.
        CString::operator=(other);
        m_unicode = other.m_unicode;
        m_multiByte = other.m_multiByte;
    }
    return *this;
}

CTextString& CTextString::operator=(CTextString&& other) noexcept {
    if (this != &other) {
        // The caches are parked in locals across MoveFrom and put back afterwards, when they match
        // the bytes that have moved here.
        BSE::CBuffer<8> unicode(static_cast<BSE::CBuffer<8>&&>(other.m_unicode));
        BSE::CBuffer<8> multiByte(static_cast<BSE::CBuffer<8>&&>(other.m_multiByte));
        MoveFrom(other); // empties the caches of both
        m_unicode = static_cast<BSE::CBuffer<8>&&>(unicode);
        m_multiByte = static_cast<BSE::CBuffer<8>&&>(multiByte);
    }
    return *this;
}

CTextString& CTextString::SetString(const CString& bytes) {
    if (&bytes != this) {
        CString::operator=(bytes);
        OnChange();
    }
    return *this;
}

void CTextString::OnChange() {
    m_unicode.Clear();
    m_multiByte.Clear();
}

bool CTextString::IsUnicode() const {
    return FormOf(*this) != eDoc;
}

// The answer points into m_unicode and is null for a string without bytes. A string that holds
// only a mark gives an empty text instead, a pointer to the terminator.
const unsigned short* CTextString::GetUnicode() {
    const int n = GetLength();
    if (n == 0)
        return nullptr;
    // A filled cache holds at least the terminator, so size 0 means that nothing has been decoded
    // yet.
    if (m_unicode.GetSize() != 0)
        return m_unicode.GetAs<unsigned short>();
    const unsigned char* p = GetData();
    CUnits units;
    switch (FormOf(*this)) {
    case eUtf16BE:
        // Starts behind the mark, and the bound drops an odd last byte: FE FF 00 41 00 gives the
        // single unit 0x0041.
        for (int i = 2; i + 1 < n; i += 2)
            units.Add(static_cast<unsigned short>(p[i] << 8 | p[i + 1]));
        break;
    case eUtf16LE:
        for (int i = 2; i + 1 < n; i += 2)
            units.Add(static_cast<unsigned short>(p[i + 1] << 8 | p[i]));
        break;
    case eUtf8: {
        const char* pText = reinterpret_cast<const char*>(p + 3);
        // In this form the text ends at the first zero byte; the other forms keep zero units
        // inside the text.
        const void* pZero = std::memchr(pText, 0, static_cast<size_t>(n - 3));
        const size_t nBytes = pZero ? static_cast<const char*>(pZero) - pText : static_cast<size_t>(n - 3);
        // This call only counts the units; the second one below fills the buffer and has to arrive
        // at the same count, or the text stays empty.
        const size_t nUnits = nBytes ? BSE::Utf8ToUtf16(pText, nBytes, nullptr, 0) : 0;
        if (nUnits != 0) { // 0: nothing, or invalid UTF-8, which reads as the empty text
            BSE::CBuffer<64> tmp(BSE::MultiplyOrThrow(nUnits, sizeof(unsigned short)));
            if (BSE::Utf8ToUtf16(pText, nBytes, tmp.GetAs<unsigned short>(), nUnits) == nUnits)
                units.Add(tmp.GetAs<unsigned short>(), nUnits);
        }
        break;
    }
    case eDoc:
        for (int i = 0; i < n; ++i)
            units.Add(DocToUnicode(p[i]));
        break;
    }
    // Added for every form, even when nothing was decoded. GetUnicodeLength takes it off again.
    units.Add(0);
    m_unicode.Resize(units.GetCount() * sizeof(unsigned short));
    std::memcpy(m_unicode.GetData(), units.GetData(), m_unicode.GetSize());
    return m_unicode.GetAs<unsigned short>();
}

// Calls GetUnicode for its side effect of filling the cache. The result counts UTF-16 units, so a
// character outside the 16-bit range counts as 2.
int CTextString::GetUnicodeLength() {
    if (GetUnicode() == nullptr)
        return 0;
    return static_cast<int>(m_unicode.GetSize() / sizeof(unsigned short)) - 1;
}

// Converts the UTF-16 cache to the local encoding in two calls, one for the size and one for the
// bytes. A failed conversion answers null and leaves the cache empty, so the next call tries
// again.
const char* CTextString::GetMultiByte() {
    if (m_multiByte.GetSize() != 0)
        return reinterpret_cast<const char*>(m_multiByte.GetData());
    const unsigned short* pText = GetUnicode();
    if (pText == nullptr)
        return nullptr;
    const size_t nSize = BSE::Utf16ToLocal(nullptr, 0, pText);
    if (nSize == 0)
        return nullptr;
    m_multiByte.Resize(nSize);
    if (BSE::Utf16ToLocal(reinterpret_cast<char*>(m_multiByte.GetData()), nSize, pText) == 0) {
        m_multiByte.Clear();
        return nullptr;
    }
    return reinterpret_cast<const char*>(m_multiByte.GetData());
}

// The bytes are built in a separate string and moved in last, so pUnits may point into this
// string's own cache, which MoveFrom empties. With n of 0 the mark alone is stored, and IsEmpty is
// then false.
void CTextString::SetUtf16BE(const unsigned short* pUnits, size_t n) {
    // 0x3FFFF000 units need 0x7FFFE002 bytes, which still fits in an int and in the capacity rule
    // of CString.
    if (n > static_cast<size_t>(0x3FFFF000))
        BSE::ThrowOutOfMemory();
    CString bytes;
    bytes.SetLength(static_cast<int>(2 + 2 * n));
    unsigned char* p = bytes.GetData();
    p[0] = 0xFE;
    p[1] = 0xFF;
    for (size_t i = 0; i < n; ++i) {
        p[2 + 2 * i] = static_cast<unsigned char>(pUnits[i] >> 8);
        p[3 + 2 * i] = static_cast<unsigned char>(pUnits[i]);
    }
    MoveFrom(bytes);
}

// Writes no mark, so the string must already be in big-endian form.
void CTextString::AppendUtf16BE(const unsigned short* pUnits, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char pair[2] = {static_cast<unsigned char>(pUnits[i] >> 8),
                                       static_cast<unsigned char>(pUnits[i])};
        CString::Append(pair, 2);
    }
}

CTextString& CTextString::SetUnicode(const unsigned short* szText) {
    if (IsSharedEmpty())
        return *this;
    const size_t n = BSE::StrLenU16(szText);
    if (n == 0) {
        Clear();
        return *this;
    }
    if (n >= 2 && ((szText[0] == 0xFE && szText[1] == 0xFF) || (szText[0] == 0xFF && szText[1] == 0xFE))) {
        // As PDFDocEncoding these two bytes would read as a byte-order mark.
        SetUtf16BE(szText, n);
        return *this;
    }
    if (n > static_cast<size_t>(0x7FFFF000))
        BSE::ThrowOutOfMemory();
    CString bytes;
    bytes.SetLength(static_cast<int>(n));
    unsigned char* p = bytes.GetData();
    for (size_t i = 0; i < n; ++i) {
        // A string has a single form, so one character without an exact code sends the whole text
        // to UTF-16 and the codes gathered so far are dropped.
        const int c = DocExactCode(szText[i]);
        if (c < 0) {
            SetUtf16BE(szText, n);
            return *this;
        }
        p[i] = static_cast<unsigned char>(c);
    }
    MoveFrom(bytes);
    return *this;
}

CTextString& CTextString::SetText(const char* szText) {
    if (IsSharedEmpty())
        return *this;
    if (szText == nullptr) {
        Clear();
        return *this;
    }
    const size_t n = std::strlen(szText);
    if (n > 2 && static_cast<unsigned char>(szText[0]) == 0xEF &&
        static_cast<unsigned char>(szText[1]) == 0xBB && static_cast<unsigned char>(szText[2]) == 0xBF) {
        CUnits units;
        const char* p = szText + 3;
        const char* pEnd = szText + n;
        while (p < pEnd) {
            int cp = 0;
            // The answer is the position to go on from, and cp is negative for an invalid
            // sequence.
            p = BSE::Utf8DecodeChar(cp, p, pEnd);
            if (cp < 0)
                continue; // an invalid sequence gives no character
            if (cp > 0xFFFF) {
                // Splits the character into a surrogate pair: U+1F600 leaves 0xF600, whose upper
                // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
                cp -= 0x10000;
                units.Add(static_cast<unsigned short>(0xD800 + (cp >> 10)));
                units.Add(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
            } else {
                units.Add(static_cast<unsigned short>(cp));
            }
        }
        // Text with a UTF-8 mark is stored as UTF-16 without trying PDFDocEncoding, even when it
        // is plain ASCII: EF BB BF 41 becomes FE FF 00 41.
        SetUtf16BE(units.GetData(), units.GetCount());
        return *this;
    }
    const size_t nUnits = BSE::LocalToUtf16(nullptr, 0, szText);
    if (nUnits == 0) {
        Clear();
        return *this;
    }
    // The buffer goes to SetUnicode as zero-terminated text, so nUnits has to include the
    // terminator.
    BSE::CBuffer<64> tmp(BSE::MultiplyOrThrow(nUnits, sizeof(unsigned short)));
    if (BSE::LocalToUtf16(tmp.GetAs<unsigned short>(), nUnits, szText) == 0) {
        Clear();
        return *this;
    }
    return SetUnicode(tmp.GetAs<unsigned short>());
}

CTextString& CTextString::Append(const unsigned short* szText) {
    if (szText == nullptr || IsSharedEmpty())
        return *this;
    const size_t n = BSE::StrLenU16(szText);
    if (n == 0)
        return *this;
    // The bytes already present decide how the new text is written, because the mark at the start
    // applies to the whole string. An empty string counts as eDoc.
    switch (FormOf(*this)) {
    case eUtf16BE:
        AppendUtf16BE(szText, n);
        break;
    case eUtf16LE:
        for (size_t i = 0; i < n; ++i) {
            const unsigned char pair[2] = {static_cast<unsigned char>(szText[i]),
                                           static_cast<unsigned char>(szText[i] >> 8)};
            CString::Append(pair, 2);
        }
        break;
    case eUtf8: {
        // As in GetUnicode, one call measures and the next converts; if either fails, nothing is
        // appended.
        const size_t nBytes = BSE::Utf16ToUtf8(szText, n, nullptr, 0);
        if (nBytes != 0) {
            BSE::CBuffer<64> tmp(nBytes);
            if (BSE::Utf16ToUtf8(szText, n, reinterpret_cast<char*>(tmp.GetData()), nBytes) == nBytes)
                CString::Append(tmp.GetData(), static_cast<int>(nBytes));
        }
        break;
    }
    case eDoc: {
        // The codes are gathered first and appended in one go, so the old bytes are still
        // untouched when a later character turns out to have no code.
        BSE::CBuffer<64> codes(n);
        for (size_t i = 0; i < n; ++i) {
            const int c = DocCode(szText[i]);
            if (c < 0) {
                // The whole string becomes UTF-16: the old text, then the new units.
                CUnits units;
                // The old text is copied without its terminator before SetUtf16BE empties the
                // cache. "ab" followed by a U+4E2D that has no code becomes FE FF 00 61 00 62 4E
                // 2D.
                if (const unsigned short* pOld = GetUnicode())
                    units.Add(pOld, static_cast<size_t>(GetUnicodeLength()));
                units.Add(szText, n);
                SetUtf16BE(units.GetData(), units.GetCount());
                return *this;
            }
            codes[i] = static_cast<unsigned char>(c);
        }
        if (n > static_cast<size_t>(0x7FFFF000))
            BSE::ThrowOutOfMemory();
        CString::Append(codes.GetData(), static_cast<int>(n));
        break;
    }
    }
    return *this;
}

CTextString& CTextString::Append(const char* szText) {
    if (szText == nullptr || IsSharedEmpty())
        return *this;
    const size_t nUnits = BSE::LocalToUtf16(nullptr, 0, szText);
    if (nUnits == 0)
        return *this;
    BSE::CBuffer<64> tmp(BSE::MultiplyOrThrow(nUnits, sizeof(unsigned short)));
    if (BSE::LocalToUtf16(tmp.GetAs<unsigned short>(), nUnits, szText) == 0)
        return *this;
    return Append(tmp.GetAs<unsigned short>());
}

// A string already in PDFDocEncoding is copied byte for byte. The other forms are converted into a
// local string first, so out may be this same string.
void CTextString::ToPDFDocEncoding(CString& out) {
    const EForm form = FormOf(*this);
    if (form == eDoc) {
        if (&out != this)
            out = *this;
        return;
    }
    const int n = GetLength();
    const unsigned char* p = GetData();
    CString bytes;
    if (form == eUtf16BE || form == eUtf16LE) {
        for (int i = 2; i + 1 < n; i += 2) {
            const unsigned short u = form == eUtf16BE ? static_cast<unsigned short>(p[i] << 8 | p[i + 1])
                                                      : static_cast<unsigned short>(p[i + 1] << 8 | p[i]);
            // Control characters keep their value, matching DocToUnicode. Each unit is converted
            // by itself, so a surrogate pair takes two bytes of output.
            int c = u < 0x20 ? (u & 0xFF) : DocCode(u);
            bytes.Append(static_cast<char>(c < 0 ? '?' : c));
        }
    } else {
        const char* q = reinterpret_cast<const char*>(p + 3);
        const char* pEnd = reinterpret_cast<const char*>(p + n);
        while (q < pEnd) {
            int cp = 0;
            q = BSE::Utf8DecodeChar(cp, q, pEnd);
            // DocCode takes a 16-bit unit, so a larger character must not reach it cut down to its
            // low bits; it becomes one '?'.
            const int c = (cp < 0 || cp > 0xFFFE) ? -1 : DocCode(static_cast<unsigned short>(cp));
            bytes.Append(static_cast<char>(c < 0 ? '?' : c));
        }
    }
    out.MoveFrom(bytes);
}

// Two strings of the same form are compared by their bytes, others by their decoded text: the byte
// 41 equals FE FF 00 41, since both decode to the unit 0x0041. An empty string equals only another
// one without bytes.
bool CTextString::IsEqual(const CString& other) {
    if (IsEmpty())
        return other.IsEmpty();
    if (other.IsEmpty())
        return false;
    const EForm mine = FormOf(*this);
    const EForm theirs = FormOf(other);
    const bool bSameMark = mine == theirs && mine != eDoc;
    // The cast picks the byte comparison of the base class instead of an overload of this class.
    if (bSameMark || (mine == eDoc && theirs == eDoc))
        return static_cast<const CString&>(*this) == other;
    CTextString text(other);
    const unsigned short* a = GetUnicode();
    const unsigned short* b = text.GetUnicode();
    // GetUnicodeLength finds the cache filled and does not decode again, so a and b stay valid
    // here.
    return SameUnits(a, GetUnicodeLength(), b, text.GetUnicodeLength());
}

// Null stands for the string without bytes. Not const, like the other comparisons, because
// decoding fills the cache.
bool CTextString::operator==(const unsigned short* szText) {
    if (IsEmpty())
        return szText == nullptr;
    if (szText == nullptr)
        return false;
    return SameUnits(GetUnicode(), GetUnicodeLength(), szText, static_cast<int>(BSE::StrLenU16(szText)));
}

bool CTextString::operator==(CTextString& other) {
    // One string with a mark is enough to need the decoded texts. For an empty string the pointer
    // is null and the length 0, which SameUnits accepts without reading.
    if (IsUnicode() || other.IsUnicode()) {
        const unsigned short* a = GetUnicode();
        const unsigned short* b = other.GetUnicode();
        return SameUnits(a, GetUnicodeLength(), b, other.GetUnicodeLength());
    }
    return static_cast<const CString&>(*this) == static_cast<const CString&>(other);
}

bool CTextString::operator==(const char* szText) {
    if (IsEmpty())
        return szText == nullptr;
    if (szText == nullptr)
        return false;
    if (IsUnicode()) {
        CTextString text;
        text.SetText(szText);
        return SameUnits(GetUnicode(), GetUnicodeLength(), text.GetUnicode(), text.GetUnicodeLength());
    }
    // Without a mark the comparison is made in the local encoding. A string that cannot be
    // converted counts as the empty text.
    const char* pMine = GetMultiByte();
    return std::strcmp(pMine != nullptr ? pMine : "", szText) == 0;
}

// Decodes the bytes and stores the text again by the choice of SetUnicode, then cuts the result to
// at most nLimit bytes. A string without bytes comes back as it is.
CString ReencodeTextString(const CString& bytes, size_t nLimit) {
    CTextString source(bytes);
    const unsigned short* pUnits = source.GetUnicode();
    if (pUnits == nullptr)
        return bytes;
    CTextString target;
    target.SetUnicode(pUnits);
    const auto nLength = static_cast<size_t>(target.GetLength());
    if (nLength <= nLimit)
        return CString(target);
    const unsigned char* p = target.GetData();
    size_t nCut = nLimit;
    // SetUnicode stores a text beginning with the characters FE FF as UTF-16, so these two bytes
    // can only be the mark here.
    if (nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        // An even cut keeps whole units, since the mark takes two bytes as well: a limit of 7
        // gives 6, the mark and two units.
        nCut &= ~static_cast<size_t>(1);
        // Not between the two units of a surrogate pair.
        if (nCut >= 4) {
            // Reads the last unit that would be kept. If it is the first half of a pair it goes
            // too, so the cut at 6 becomes 4; below 4 bytes there is no unit to look at.
            const unsigned int last = (static_cast<unsigned int>(p[nCut - 2]) << 8) | p[nCut - 1];
            if (last >= 0xD800 && last <= 0xDBFF)
                nCut -= 2;
        }
    }
    return CString(p, static_cast<int>(nCut));
}

} // namespace PDF
