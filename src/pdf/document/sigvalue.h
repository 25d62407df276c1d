// The value of an existing signature: the Contents string of a signature field's value, read
// straight from the bytes of the file at the gap that the ByteRange leaves out.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace PDF {

class CFileImpl;

// The ByteRange of the signature field's value (at most four values), or false when the field
// has no value dictionary or no ByteRange array.
bool GetSignatureByteRange(CFileImpl* pFile, int nFieldObjNumber, int64_t (&byteRange)[4], int& nValues);

// Reads the hexadecimal string between b0 + b1 and b2 into bytes. The byte range is checked
// first: its values non-negative, b0 + b1 without overflow, a gap of at least 2 (the angle
// brackets) and b2 inside the file; otherwise false. False too when the field or its value's
// Contents is missing or the string ends (">" or end of file) before the gap says. A value
// that is all zero bytes (reserved, not signed) gives an empty output.
bool ReadSignatureValue(CFileImpl* pFile, int nFieldObjNumber, const int64_t* pByteRange, int nValues,
                        BSE::CBasicArray<unsigned char>& value);

} // namespace PDF
