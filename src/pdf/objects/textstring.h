// A PDF string read as text.
#pragma once

#include "base/memory.h"
#include "pdf/objects/string.h"

namespace PDF {

// A PDF text string: the bytes as stored in the file (the CString base) and two caches, the
// text as zero-terminated UTF-16 and in the locale's multibyte encoding, each computed on first
// use. Every change of the bytes empties both caches.
//
// The form of the text is told by its first bytes: FE FF is UTF-16 big-endian, FF FE UTF-16
// little-endian (each in a string of at least 2 bytes), EF BB BF UTF-8 (at least 3 bytes);
// anything else, and every string of 1 byte, is PDFDocEncoding.
//
// Reading fills the caches, so a text string must not be read from two threads at once.
class CTextString : public CString {
public:
    CTextString() = default;
    // The given bytes.
    CTextString(const CString& bytes) : CString(bytes) {}
    CTextString(const CTextString& other);
    CTextString(CTextString&& other) noexcept;
    // From zero-terminated UTF-16 text (SetUnicode).
    explicit CTextString(const unsigned short* szText);
    // From a C string (SetText).
    explicit CTextString(const char* szText);
    ~CTextString() override = default;

    CTextString& operator=(const CTextString& other);
    CTextString& operator=(CTextString&& other) noexcept;
    CTextString& operator=(const CString& bytes) { return SetString(bytes); }
    // The given bytes.
    CTextString& SetString(const CString& bytes);

    // True for the UTF-16 and UTF-8 forms.
    bool IsUnicode() const;

    // The text as zero-terminated UTF-16, computed once; null for the empty string. UTF-16 is
    // read after its byte-order mark (an odd last byte is ignored, the units are copied as they
    // are), UTF-8 after its mark up to a zero byte (invalid UTF-8 gives the empty text), and
    // PDFDocEncoding one unit per byte: bytes below 0x20 stand for themselves, the others are
    // mapped by the predefined PDFDocEncoding (undefined codes give 0).
    const unsigned short* GetUnicode();
    // The length of the UTF-16 form in units without the terminator (0 for the empty string).
    int GetUnicodeLength();
    // The text in the locale's multibyte encoding (from the UTF-16 form), cached; null for the
    // empty string or when the conversion gives nothing.
    const char* GetMultiByte();

    // Sets the text from zero-terminated UTF-16 (null clears): as PDFDocEncoding when every
    // character has an exact code there, else as UTF-16 big-endian with FE FF. A text that
    // begins with U+00FE U+00FF or U+00FF U+00FE is always written as UTF-16 big-endian.
    CTextString& SetUnicode(const unsigned short* szText);
    // Sets the text from a C string (null clears): one that is longer than 2 bytes and begins
    // with EF BB BF is stored as UTF-16 big-endian from the UTF-8 after those bytes; any other
    // is read in the locale's multibyte encoding and set by SetUnicode.
    CTextString& SetText(const char* szText);
    // Appends UTF-16 text (null appends nothing) in the present form; a PDFDocEncoding text
    // that meets a character without code there becomes UTF-16 big-endian as a whole.
    CTextString& Append(const unsigned short* szText);
    // Appends a C string in the locale's multibyte encoding.
    CTextString& Append(const char* szText);

    // Writes the text as PDFDocEncoding bytes into out: a string without byte-order mark is
    // copied; UTF-16 and UTF-8 are mapped character by character, "?" standing for a character
    // without code.
    void ToPDFDocEncoding(CString& out);

    // Compares with a PDF string as text.
    bool IsEqual(const CString& other);
    // An empty text string equals only a null pointer; otherwise the UTF-16 forms are compared.
    bool operator==(const unsigned short* szText);
    bool operator!=(const unsigned short* szText) { return !(*this == szText); }
    // UTF-16 comparison when either side is Unicode, else byte comparison.
    bool operator==(CTextString& other);
    bool operator!=(CTextString& other) { return !(*this == other); }
    // An empty text string equals only a null pointer; a Unicode one is compared in UTF-16 with
    // the text string SetText makes of the C string, any other with its multibyte form.
    bool operator==(const char* szText);
    bool operator!=(const char* szText) { return !(*this == szText); }

protected:
    void OnChange() override;

private:
    // Appends UTF-16 units high byte first.
    void AppendUtf16BE(const unsigned short* pUnits, size_t n);
    // Sets the bytes to FE FF and the units, high byte first.
    void SetUtf16BE(const unsigned short* pUnits, size_t n);

    // Units of the UTF-16 form with the terminator (size 0: not computed).
    BSE::CBuffer<8> m_unicode;
    // Bytes of the multibyte form with the terminator (size 0: not computed).
    BSE::CBuffer<8> m_multiByte;
};

// A text string's characters in the shortest encoding that holds them all (PDFDocEncoding or
// UTF-16 big-endian), cut to at most nLimit bytes at a whole character: a surrogate pair is
// never split. Bytes that give no text (the empty string, invalid UTF-8) are answered as they are.
CString ReencodeTextString(const CString& bytes, size_t nLimit);

} // namespace PDF
