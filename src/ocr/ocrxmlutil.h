// Helpers shared by the OCR XML writer and reader (not part of the library's interface).
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "base/string.h"

namespace XML {
class CElement;
}

namespace TIFF::ocrxml {

using U16 = BSE::CBasicString<unsigned short>;

inline const unsigned short* Lit(const char16_t* sz) { return reinterpret_cast<const unsigned short*>(sz); }

// The trace component of the format.
constexpr const char* kComponent = "OCR XML";

// A UTF-8 copy for trace lines, cut after a few hundred characters.
std::string TraceText(const unsigned short* sz);

// The attribute (no namespace) into sValue; false when absent.
bool GetAttr(XML::CElement* pElement, const char* szName, U16& sValue);
void SetAttr(XML::CElement* pElement, const char* szName, const unsigned short* szValue);
void SetAttr(XML::CElement* pElement, const char* szName, const char* szValue);

// Reals of a blank-separated list read as "%lf" would: up to nMax values; the count read.
// Reading stops at the first word that is not a finite number. pnWords: the words looked at,
// at most nMax + 1 (so a count above nMax says that more words follow).
int ParseReals(const unsigned short* sz, double* pValues, int nMax, int* pnWords = nullptr);
// A decimal integer at the start of the text (after blanks, an optional sign); false without
// digits. Values beyond 32 bits saturate.
bool ParseInt32(const unsigned short* sz, int32_t& nValue);
// A real to an integer truncated toward zero, saturated, NaN giving 0.
int32_t TruncToInt32(double d);

// Blank-separated words of a list, one at a time.
class CWordReader {
public:
    explicit CWordReader(const unsigned short* sz) : m_p(sz) {}
    // The next word (start and length); false at the end.
    bool Next(const unsigned short*& pWord, size_t& nLength);

private:
    const unsigned short* m_p;
};

// The reading frame of a text rotation on a content box of width w and height h: image pixels
// to the frame in which the text runs left to right. Angles other than 90, 180 and 270 read as 0.
BSE::CTransformMatrix ReadingFrame(int iRotation, double w, double h);

inline bool IsBlankUnit(unsigned short c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace TIFF::ocrxml
