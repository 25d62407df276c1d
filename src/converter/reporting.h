// Small helpers the converter and the validator share: catalogue messages to an error
// context, scoped names and object assignments, number clamping to the PDF/A limits and a few
// container helpers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/errorcontext.h"
#include "base/object.h"
#include "pdf/objects/object.h"
#include "streams/stream.h"
#include "text/cmaps/cjktables.h"

namespace PDF {

class CFileImpl;

// Writes the catalogue message of the code, formatted with the arguments ("%s" UTF-16, "%S"
// bytes, "%d" integers), to the context; without a context traces "Message %d not reported.".
void ReportMessage(BSE::IErrorContext* pContext, uint32_t nCode, ...);

// Reports the code as an error object when the context's handler admits it (warnings only
// with a threshold of at most 0x8000).
void ReportCode(BSE::IErrorContext* pContext, uint32_t nCode);

// A UTF-16 text of a byte string (locale 8-bit, taken as UTF-8) and back.
std::u16string ToUtf16(const char* sz);
std::string ToBytes(const std::u16string& text);
inline const unsigned short* Ucs(const std::u16string& s) {
    return reinterpret_cast<const unsigned short*>(s.c_str());
}
// The message of an error as UTF-16 (at most nMax units).
std::u16string ErrorMessage(const BSE::IError* pError, size_t nMax = 512);
// The name of the kind of a (direct) value as messages give it ("integer", "dictionary", ...;
// "null" for none).
const char* ValueKindName(CObject* pValue);

// Names the file being converted while it lives: an empty target takes the stream's file name
// or the default; the file's name follows the target. The destructor restores both.
class ScopedFileName {
public:
    ScopedFileName(std::u16string& target, BSE::IBasicStream<unsigned char>* pStream,
                   const char16_t* szDefault, CFileImpl* pFile);
    ~ScopedFileName();
    ScopedFileName(const ScopedFileName&) = delete;
    ScopedFileName& operator=(const ScopedFileName&) = delete;

private:
    std::u16string& m_target;
    std::u16string m_saved;
    CFileImpl* m_pFile;
};

// Assigns a new value to a counted object pointer while it lives and puts the old one back.
template <class T> class ScopedObjectAssignment {
public:
    ScopedObjectAssignment(T& target, const T& newValue) : m_target(target), m_saved(target) {
        if (&target != &m_saved)
            m_target = newValue;
    }
    ~ScopedObjectAssignment() { m_target = m_saved; }
    ScopedObjectAssignment(const ScopedObjectAssignment&) = delete;
    ScopedObjectAssignment& operator=(const ScopedObjectAssignment&) = delete;

private:
    T& m_target;
    T m_saved;
};

// Releases every value of a string-keyed map of counted objects and empties it.
template <class TMap> void RemoveAll(TMap& map) {
    map.clear();
}

// Clamps a number to the PDF/A range (PDF/A-1: +-32767; otherwise the 32-bit signed range),
// reporting 0x0041831F or 0x00418320; true when the value was in range.
bool ClampNumber(bool bPdfA1, BSE::IErrorContext* pContext, double& dValue);

// The largest magnitude a number may have in the target (PDF/A-1: 32767; otherwise the
// 32-bit signed range).
inline double NumberLimit(bool bPdfA1) { return bPdfA1 ? 32767.0 : 2147483647.0; }

// The power of two that brings the magnitude within the limit (1 when it is within).
double PowerOfTwoWithin(double dLargest, double dLimit);

// Element i of an array when it exists, else null (a counted pointer: the element stays alive
// while the caller holds it).
CObjectPtr ObjectAt(CObject* pArray, int i);

// Appends the files to the target's AF array, or sets AF to them.
void AppendAssociatedFiles(CObject* pTarget, const CObjectPtr& pFiles);

// The mapped code of a sorted, non-overlapping range table; 0xFFFFFFFF when no range holds it.
uint32_t MapCodeByRanges(const SCodeRange* pTable, int nCount, uint32_t nCode);

} // namespace PDF
