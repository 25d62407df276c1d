// Null-safe access to PDF objects, the load guard, and conversions between PDF objects and
// rectangles, matrices, colour values and dates.
#pragma once

#include "base/date.h"
#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace PDF {

// Each answers null for a null object; otherwise the object's operator[] with the key or the
// index, or its GetValueObject (for an indirect object its value, loaded when needed; for a
// direct object null, with the trace of the default body).
CObjectPtr GetEntry(CObject* pObject, const char* szKey);
CObjectPtr GetElement(CObject* pObject, int nIndex);
CObjectPtr GetReferencedObject(CObject* pObject);

// Keeps an object loaded while it lives: Lock at the start; at the end Unlock and, with the
// unload flag, Unload (a clean indirect object that is no longer locked drops its value).
class CObjectLoadGuard {
public:
    CObjectLoadGuard(CObject* pObject, bool bUnload);
    ~CObjectLoadGuard();
    CObjectLoadGuard(const CObjectLoadGuard&) = delete;
    CObjectLoadGuard& operator=(const CObjectLoadGuard&) = delete;

private:
    CObjectPtr m_pObject;
    bool m_bUnload;
};

// Whether the object is an indirect object without its value in memory (a read loads it):
// the unload flag of a load guard for a value that only this read needs.
bool IsUnloadedIndirect(CObject* pObject);

// An integer of flags as viewers read it: its low 32 bits as a signed 32-bit integer (a damaged
// file's number beyond that range too); 0 for anything that is no integer.
int32_t FlagsValue(CObject* pObject);

// Elements 0 to 3 as reals (0 for a missing element and for anything that is not an array),
// normalised.
BSE::CRect ReadRect(CObject* pObject);
// The identity unless the object is an array of exactly six elements; then each element as a
// real, a null element keeping the identity's value.
BSE::CTransformMatrix ReadMatrix(CObject* pObject);
// New arrays of real objects: x1 y1 x2 y2, and a b c d e f.
CObjectPtr CreateRectArray(const BSE::CRect& rect);
CObjectPtr CreateMatrixArray(const BSE::CTransformMatrix& matrix);

// One component per element of an array (0 for a null element); anything else gives no
// components. An array of more than 32 elements gives its first 32 and reports 0x8041031C
// ("n" the size, "nmax" 32) to the array, or leaves it as the thread's last error for a direct
// array.
DOC::CColorValue ReadColor(CObject* pObject);
// A new array of one real object per component.
CObjectPtr CreateColorArray(const DOC::CColorValue& color);

// Clears the date, then parses at most the first 39 bytes of the string as a PDF date; the
// date stays cleared when that fails.
void ParseDate(BSE::CDate& date, const CString& text);
// The date of a string object; the cleared date for a missing or non-string object or a text
// that does not parse.
BSE::CDate ReadDate(CObject* pObject);
// The date in the PDF date form (at most 40 bytes); empty when the date cannot be written.
CString FormatDate(const BSE::CDate& date);
// A new string object holding FormatDate of the date.
CObjectPtr CreateDateObject(const BSE::CDate& date);

// Comparators (qsort and bsearch style) over records of unsigned 16-bit values, for the code
// tables: by the first value and then the second, or by the first value only (for records of
// any length). Each answers the difference of the compared values.
int CompareCodePairs(const void* a, const void* b);
int CompareFirstCode(const void* a, const void* b);

} // namespace PDF
