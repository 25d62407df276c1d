/*
 * Reads the byte range and the raw value of a signature field. GetSignatureByteRange fills the
 * numbers and their count, and ReadSignatureValue takes such an array to find the gap between the
 * two ranges, where the value stands as hex digits. The digits are read from the file's input
 * stream, not from the parsed Contents entry, which only has to exist.
 */
#include "pdf/document/sigvalue.h"

#include <limits>

#include "pdf/objects/pdffile.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

// A missing file, a field that is not a dictionary and a V that is not a dictionary all give null,
// so callers need a single test.
CObjectPtr FieldValue(CFileImpl* pFile, int nFieldObjNumber) {
    if (pFile == nullptr || nFieldObjNumber <= 0)
        return CObjectPtr();
    CObjectPtr pField = pFile->GetObject(nFieldObjNumber, 0);
    if (pField.IsNull() || !pField->IsDictionary())
        return CObjectPtr();
    CObjectPtr pV = pField["V"];
    return !pV.IsNull() && pV->IsDictionary() ? pV : CObjectPtr();
}

int Nibble(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

// Entries from nValues on are left unset, so the count must travel with the array. A non-integer
// element is stored as 0 to keep the later ones in position.
bool GetSignatureByteRange(CFileImpl* pFile, int nFieldObjNumber, int64_t (&byteRange)[4], int& nValues) {
    nValues = 0;
    CObjectPtr pV = FieldValue(pFile, nFieldObjNumber);
    CObjectPtr pRange = pV.IsNull() ? CObjectPtr() : pV["ByteRange"];
    if (pRange.IsNull() || !pRange->IsArray())
        return false;
    const int n = pRange->GetSize();
    for (int i = 0; i < n && i < 4; ++i) {
        CObjectPtr p = pRange[i];
        byteRange[i] = !p.IsNull() && p->IsInteger() ? p->GetIntegerValue() : 0;
        ++nValues;
    }
    return true;
}

bool ReadSignatureValue(CFileImpl* pFile, int nFieldObjNumber, const int64_t* pByteRange, int nValues,
                        BSE::CBasicArray<unsigned char>& value) {
    CObjectPtr pV = FieldValue(pFile, nFieldObjNumber);
    if (pV.IsNull() || pV["Contents"].IsNull())
        return false;
    const int64_t b0 = nValues > 0 ? pByteRange[0] : 0;
    const int64_t b1 = nValues > 1 ? pByteRange[1] : 0;
    const int64_t b2 = nValues > 2 ? pByteRange[2] : 0;
    // The sum is tested by subtraction before it is formed, as the numbers come from the document.
    if (b0 < 0 || b1 < 0 || b2 < 0 || b0 > std::numeric_limits<int64_t>::max() - b1)
        return false;
    const int64_t nStart = b0 + b1;
    if (b2 < nStart || b2 - nStart < 2)
        return false;
    IByteStream* pInput = pFile->GetInputStream();
    if (pInput == nullptr)
        return false;
    // The gap must lie inside the file, so that the output is never sized beyond it.
    const int64_t nLength = pInput->GetLength();
    if (nLength < 0 || b2 > nLength)
        return false;
    // Two bytes of the gap are the delimiters and two digits make one byte: a gap from 1000 to
    // 1010 gives (10 - 2) / 2 = 4 bytes.
    const int64_t n = (b2 - nStart - 2) / 2;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pBuffered(new BSE::CBufferedInputStream(pInput, false, 8192));
    if (!pBuffered->Seek(nStart))
        return false;
    // Failures before this point leave value as it was; later ones leave it empty.
    value.RemoveAll();
    // The byte read here is the opening delimiter, so the loop starts at the first digit.
    if (n > std::numeric_limits<int>::max() || pBuffered->ReadByte() < 0)
        return false;
    value.SetSize(static_cast<int>(n));
    bool bAllZero = true;
    for (int64_t i = 0; i < n; ++i) {
        int nibbles[2];
        for (int& v : nibbles) {
            const int c = pBuffered->ReadByte();
            if (c < 0 || c == '>') {
                value.RemoveAll();
                return false;
            }
            v = Nibble(c);
        }
        const auto b = static_cast<unsigned char>(nibbles[0] * 16 + nibbles[1]);
        value[static_cast<int>(i)] = b;
        bAllZero = bAllZero && b == 0;
    }
    // A value of zero bytes only is reported as true with an empty array, so callers must look at
    // the size as well.
    if (bAllZero)
        value.RemoveAll();
    return true;
}

} // namespace PDF
