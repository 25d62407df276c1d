/*
 * Turns PDF objects into bytes at the end of a buffered output, by recursive descent through
 * WriteValue, which hands arrays and dictionaries to their own writers and comes back for the
 * elements. WriteIndirectObject wraps this with the object header and pumps stream data through an
 * encoder, then an encryptor, into the same output. Texts are built in one shared scratch buffer,
 * so each must be written before the next one is formatted. The security handler has to know the
 * current object before its strings are written, and Tell gives usable offsets only while the
 * output stands at its end.
 */
#include "pdf/objects/generator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/trace.h"
#include "pdf/objects/name.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/xreftable.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// A byte that a name may hold as it is: 0x21 to 0x7F, no delimiter and no "#".
bool IsPlainNameByte(unsigned char c) {
    // 0x7F passes as plain, while the space (0x20) and the bytes from 0x80 up do not.
    if (c < 0x21 || c > 0x7F)
        return false;
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%': case '#':
        return false;
    default:
        return true;
    }
}

// The literal length of the bytes with their parentheses.
int64_t LiteralLength(const unsigned char* p, int n) {
    // Starts at 2 for the parentheses. The sum is 64-bit because four characters per byte would
    // overflow an int for long inputs.
    int64_t nLength = 2;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '\b': case '\t': case '\n': case '\f': case '\r': case '(': case ')': case '\\':
            nLength += 2;
            break;
        default:
            // Four is a backslash and three octal digits, exactly what EncodeInto writes for such
            // a byte. The two functions must agree case by case, as the buffer is sized from this
            // count.
            nLength += (c >= 0x20 && c <= 0x7E) ? 1 : 4;
        }
    }
    return nLength;
}

// Writes the string form into pOut, which has room for the chosen form and its NUL.
int EncodeInto(const unsigned char* p, int n, int64_t nLiteral, char* pOut) {
    char* q = pOut;
    // A tie goes to hexadecimal. "A" counts 3 against 4 and becomes (A); "(" counts 4 against 4
    // and becomes <28>; no bytes count 2 against 2 and become <>.
    if (nLiteral < 2 * static_cast<int64_t>(n) + 2) {
        *q++ = '(';
        for (int i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            char e = 0;
            switch (c) {
            case '\b': e = 'b'; break;
            case '\t': e = 't'; break;
            case '\n': e = 'n'; break;
            case '\f': e = 'f'; break;
            case '\r': e = 'r'; break;
            case '(': case ')': case '\\': e = static_cast<char>(c); break;
            default: break;
            }
            // Bytes without a letter escape that are not printable get three octal digits, leading
            // zeros included, so that a digit following in the text cannot be read as part of the
            // escape: 0x80 gives \200, and 0x01 before "7" gives \0017.
            if (e != 0) {
                *q++ = '\\';
                *q++ = e;
            } else if (c >= 0x20 && c <= 0x7E) {
                *q++ = static_cast<char>(c);
            } else {
                *q++ = '\\';
                *q++ = static_cast<char>('0' + (c >> 6));
                *q++ = static_cast<char>('0' + ((c >> 3) & 7));
                *q++ = static_cast<char>('0' + (c & 7));
            }
        }
        *q++ = ')';
    } else {
        *q++ = '<';
        // Two digits for every byte, high half first, so the length is 2n + 2 whatever the bytes
        // are.
        for (int i = 0; i < n; ++i) {
            *q++ = kHexDigits[p[i] >> 4];
            *q++ = kHexDigits[p[i] & 15];
        }
        *q++ = '>';
    }
    *q = 0;
    return static_cast<int>(q - pOut);
}

// The needed size (text and NUL) of the string form.
int64_t EncodedSize(const unsigned char* p, int n, int64_t& nLiteral) {
    nLiteral = LiteralLength(p, n);
    const int64_t nHex = 2 * static_cast<int64_t>(n) + 2;
    return (nLiteral < nHex ? nLiteral : nHex) + 1;
}

// Appends to the generator's output. The encoders and encryptors are made before the stream's
// dictionary is written; their own buffered writers remember the position of their output when
// they are made and would write back there. This stream answers no position, so they write
// where the output is when the data flows.
class CAppendStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CAppendStream(BSE::CBufferedOutputStream* pOutput) : m_pOutput(pOutput) {}
    bool IsValid() const override { return m_pOutput->IsValid(); }
    // There is no position to go back to; the stream can only be appended to.
    bool Reset() override { return false; }
    size_t Read(unsigned char*, size_t) override { return 0; }
    size_t Write(const unsigned char* pData, size_t n) override { return m_pOutput->Write(pData, n); }
    size_t GetBlockSize() override { return m_pOutput->GetBlockSize(); }

private:
    ~CAppendStream() override = default;
    // A counted reference, so the output outlives any encoder or encryptor that still writes
    // through this stream.
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pOutput;
};

} // namespace

// CScratchBuffer ------------------------------------------------------------------------------

CScratchBuffer::~CScratchBuffer() {
    if (m_pData != m_inline)
        std::free(m_pData);
}

// May replace the block, so pointers taken from GetData before a call that grows the buffer are
// invalid afterwards.
bool CScratchBuffer::Reserve(size_t n) {
    if (n <= m_nCapacity)
        return true;
    const size_t kStep = 65536;
    // Keeps the rounding below from wrapping to a small size.
    if (n > SIZE_MAX - kStep)
        return false;
    // Rounds up to whole steps: 257 gives 65,536 and 65,537 gives 131,072.
    const size_t nNew = (n + kStep - 1) / kStep * kStep;
    char* p = static_cast<char*>(std::malloc(nNew));
    if (p == nullptr)
        return false;
    // The old block is released only once the new one exists, so a failed call leaves the buffer
    // usable. The inline array was never allocated and must not be freed.
    if (m_pData != m_inline)
        std::free(m_pData);
    m_pData = p;
    m_nCapacity = nNew;
    return true;
}

// Free functions ------------------------------------------------------------------------------

int stoa(const unsigned char* pBytes, int nLength, char* pBuffer, size_t nSize) {
    if (pBuffer == nullptr || nSize == 0)
        return 0;
    if (pBytes == nullptr || nLength < 0)
        nLength = 0;
    int64_t nLiteral = 0;
    const int64_t nNeeded = EncodedSize(pBytes, nLength, nLiteral);
    // The needed size includes the NUL, so a text that exactly fills the buffer still fits. A
    // result of 0 always means failure, since even an empty string has the two characters of <>.
    if (static_cast<uint64_t>(nNeeded) > nSize) {
        BSE_TRACE("E", "PDF Generator", "stoa: buffer overflow");
        pBuffer[0] = 0;
        return 0;
    }
    return EncodeInto(pBytes, nLength, nLiteral, pBuffer);
}

int EncodeString(const unsigned char* pBytes, int nLength, CScratchBuffer& scratch) {
    if (pBytes == nullptr || nLength < 0)
        nLength = 0;
    // The hexadecimal form with its NUL is 2n + 3 bytes, and the literal form is chosen only when
    // shorter, so this bound covers both.
    if (!scratch.Reserve(2 * static_cast<size_t>(nLength) + 3))
        return 0;
    return stoa(pBytes, nLength, scratch.GetData(), scratch.GetCapacity());
}

// Fills the buffer from its end, which is why the result is usually not pBuffer itself. In 6
// bytes, 42 gives "42", or "00042" zero-filled; in 4 bytes, 1234 gives "234".
char* FormatDecimal(int64_t nValue, char* pBuffer, size_t nSize, bool bZeroFill) {
    if (pBuffer == nullptr || nSize == 0)
        return pBuffer;
    char* pEnd = pBuffer + nSize - 1;
    *pEnd = 0;
    const bool bNegative = nValue < 0;
    // Negates in unsigned arithmetic, because the lowest 64-bit value has no positive counterpart
    // as a signed number.
    uint64_t u = bNegative ? 0 - static_cast<uint64_t>(nValue) : static_cast<uint64_t>(nValue);
    char* p = pEnd;
    // Tests at the end so that 0 still produces one digit.
    do {
        if (p == pBuffer)
            break; // the remaining digits are dropped from the left
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // A negative value loses its sign here, and also below when its digits already fill the
    // buffer.
    if (bZeroFill) {
        while (p > pBuffer)
            *--p = '0';
    } else if (bNegative && p > pBuffer) {
        *--p = '-';
    }
    return p;
}

// Works from the right like FormatDecimal: 0x1A2F in 4 bytes gives "A2F", and in 7 bytes with zero
// fill "001A2F".
char* FormatHex(uint64_t nValue, char* pBuffer, size_t nSize, bool bZeroFill) {
    if (pBuffer == nullptr || nSize == 0)
        return pBuffer;
    char* pEnd = pBuffer + nSize - 1;
    *pEnd = 0;
    char* p = pEnd;
    do {
        if (p == pBuffer)
            break;
        *--p = kHexDigits[nValue & 15];
        nValue >>= 4;
    } while (nValue != 0);
    if (bZeroFill)
        while (p > pBuffer)
            *--p = '0';
    return p;
}

bool WriteUInt16(BSE::CBufferedOutputStream* pOutput, uint16_t nValue) {
    if (pOutput == nullptr)
        return false;
    for (int i = 0; i < 2; ++i) {
        // With the flag set the high byte goes first: 0x1234 is written as 12 34, otherwise as 34
        // 12.
        const int nShift = pOutput->m_bBigEndian ? 8 * (1 - i) : 8 * i;
        if (!pOutput->WriteByte(static_cast<unsigned char>(nValue >> nShift)))
            return false;
    }
    return true;
}

bool WriteUInt64(BSE::CBufferedOutputStream* pOutput, uint64_t nValue) {
    if (pOutput == nullptr)
        return false;
    for (int i = 0; i < 8; ++i) {
        // The shift runs from 56 down to 0 with the flag set, from 0 up to 56 without it. A
        // failure midway leaves the bytes before it written.
        const int nShift = pOutput->m_bBigEndian ? 8 * (7 - i) : 8 * i;
        if (!pOutput->WriteByte(static_cast<unsigned char>(nValue >> nShift)))
            return false;
    }
    return true;
}

// Spaces and minus signs are skipped even between digits, so " 12-3x9" gives -123. A "+" ends the
// number like any other character, so "+5" gives 0.
int64_t atol(const char* szText) {
    if (szText == nullptr) {
        BSE_TRACE("E", "PDF Generator", "atol: Invalid string");
        return 0;
    }
    uint64_t u = 0;
    bool bNegative = false;
    for (const char* p = szText; *p != 0; ++p) {
        if (*p == ' ')
            continue;
        if (*p == '-') {
            bNegative = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        u = u * 10 + static_cast<uint64_t>(*p - '0'); // wraps on overflow, never traps
    }
    const int64_t n = static_cast<int64_t>(u);
    return bNegative ? -n : n;
}

// Exponents are not understood: "1e5" gives 1. A second point ends the number, so "1.5.7" gives
// 1.5.
double atof(const char* szText) {
    if (szText == nullptr) {
        BSE_TRACE("E", "PDF Generator", "atof: Invalid string");
        return 0;
    }
    double d = 0;
    double dScale = 0; // 0 before the point, then the weight of the next decimal
    bool bNegative = false;
    for (const char* p = szText; *p != 0; ++p) {
        if (*p == ' ')
            continue;
        if (*p == '-') {
            bNegative = true;
            continue;
        }
        if (*p == '.') {
            if (dScale != 0)
                break;
            dScale = 0.1;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        if (dScale == 0) {
            d = d * 10 + (*p - '0');
        } else {
            // For "1.25" the weight is 0.1 at the "2" and about 0.01 at the "5", adding 0.2 and
            // then 0.05 to the 1.
            d += dScale * (*p - '0');
            dScale /= 10;
        }
    }
    return bNegative ? -d : d;
}

// CGenerator ----------------------------------------------------------------------------------

CGenerator::CGenerator(CFileImpl* pFile, IByteStream* pWriter)
    : m_pFile(pFile), m_pOutput(new BSE::CBufferedOutputStream(pWriter, false)) {}

// Leaves the file null: Tell then subtracts no header offset, names follow SetNameFile, and a
// stream whose length is not known beforehand cannot be written.
CGenerator::CGenerator(BSE::CBufferedOutputStream* pOutput, bool bMemberMode)
    : m_pOutput(pOutput), m_bMemberMode(bMemberMode) {}

// The output may be shared and live on, so its buffered bytes are pushed out here. A failure at
// this point is not reported; callers that need to know must flush and check before.
CGenerator::~CGenerator() {
    if (!m_pOutput.IsNull())
        m_pOutput->Flush();
}

void CGenerator::WriteText(const char* szText) {
    if (szText != nullptr && !m_pOutput.IsNull())
        m_pOutput->Write(reinterpret_cast<const unsigned char*>(szText), std::strlen(szText));
}

void CGenerator::WriteBytes(const void* pData, size_t nLength) {
    if (pData != nullptr && nLength > 0 && !m_pOutput.IsNull())
        m_pOutput->WriteAll(static_cast<const unsigned char*>(pData), nLength);
}

void CGenerator::WriteHeader() {
    int nMajor = 1, nMinor = 4;
    if (m_pFile != nullptr) {
        nMajor = m_pFile->GetVersion().m_nMajor;
        nMinor = m_pFile->GetVersion().m_nMinor;
    }
    // The longest 64-bit decimal has 19 digits and a sign, 21 bytes with the NUL.
    char aMajor[24], aMinor[24];
    WriteText(m_pFile != nullptr && m_pFile->IsFdf() ? "%FDF-" : "%PDF-");
    WriteText(FormatDecimal(nMajor, aMajor, sizeof aMajor, false));
    WriteText(".");
    WriteText(FormatDecimal(nMinor, aMinor, sizeof aMinor, false));
    // The comment line of four bytes above 0x7F makes tools that inspect the start of the file
    // treat it as binary.
    static const unsigned char kBinary[] = {'\n', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\n'};
    WriteBytes(kBinary, sizeof kBinary);
}

void CGenerator::WriteUpdateStart() {
    if (m_pOutput.IsNull())
        return;
    // The position may have been left elsewhere, and writing there would overwrite existing data.
    m_pOutput->Seek(m_pOutput->GetLength());
    WriteText("\n");
}

int64_t CGenerator::Tell() {
    if (m_pOutput.IsNull())
        return 0;
    // Taken from the length and not from the current position. With 500 bytes in the output and a
    // header offset of 10 the answer is 490.
    const int64_t nLength = m_pOutput->GetLength();
    return nLength - (m_pFile != nullptr ? m_pFile->GetHeaderOffset() : 0);
}

void CGenerator::WriteInteger(int64_t nValue) {
    char a[24];
    WriteText(FormatDecimal(nValue, a, sizeof a, false));
}

void CGenerator::WriteReal(double dValue) {
    // The formatter is told 100 bytes, which keeps the last four free for the appended ".0".
    char a[104];
    // The fewest digits that read back as the value, as content numbers are written.
    char* p = BSE::FormatRealExact(a, 100, dValue);
    // Digits without a point read as an integer, and beyond the 64-bit range readers refuse
    // them: such values keep a ".0".
    if (p != nullptr && std::fabs(dValue) >= 9223372036854775808.0 && std::strchr(p, '.') == nullptr)
        std::strcat(p, ".0");
    WriteText(p);
}

void CGenerator::WriteName(const char* szName) {
    WriteText("/");
    if (szName == nullptr)
        return;
    // Declared outside the condition because szName may point into it until the name is written.
    std::string repaired;
    CFileImpl* pLevelFile = m_pFile != nullptr ? m_pFile : m_pNameFile;
    if (pLevelFile != nullptr && pLevelFile->HasTextNames() && !IsNameText(szName) &&
        RepairNameText(szName, repaired))
        szName = repaired.c_str();
    const size_t n = std::strlen(szName);
    // Worst case is three characters for every byte. No NUL is added, as the length is passed on:
    // "A B" becomes A#20B.
    if (!m_scratch.Reserve(3 * n + 1))
        return;
    char* q = m_scratch.GetData();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(szName[i]);
        if (IsPlainNameByte(c)) {
            *q++ = static_cast<char>(c);
        } else {
            *q++ = '#';
            *q++ = kHexDigits[c >> 4];
            *q++ = kHexDigits[c & 15];
        }
    }
    WriteBytes(m_scratch.GetData(), static_cast<size_t>(q - m_scratch.GetData()));
}

void CGenerator::WriteString(const unsigned char* pBytes, int nLength) {
    const int nText = EncodeString(pBytes, nLength, m_scratch);
    // A successful encoding is never empty, so 0 means that no memory was had; "null" keeps the
    // surrounding array or dictionary well-formed.
    if (nText == 0)
        WriteText("null");
    else
        WriteBytes(m_scratch.GetData(), static_cast<size_t>(nText));
}

void CGenerator::WriteString(const CString& string) {
    WriteString(string.GetData(), string.GetLength());
}

void CGenerator::WriteReference(CObject* pObject) {
    if (BSE::IsNull(pObject)) {
        WriteText("null");
        return;
    }
    WriteInteger(pObject->GetObjNumber());
    WriteText(" ");
    WriteInteger(pObject->GetGenNumber());
    WriteText(" R");
}

void CGenerator::WriteObject(CObject* pObject) {
    WriteValue(pObject, false);
}

void CGenerator::WriteObjectCompact(CObject* pObject) {
    WriteValue(pObject, true);
}

// The compact flag reaches only the outermost dictionary, since the container writers pass false
// for their children.
void CGenerator::WriteValue(CObject* pObject, bool bCompact) {
    if (BSE::IsNull(pObject)) {
        WriteText("null");
        return;
    }
    switch (pObject->GetType()) {
    case eBoolean:
        WriteText(pObject->GetBooleanValue() ? "true" : "false");
        return;
    case eInteger:
        WriteInteger(pObject->GetIntegerValue());
        return;
    case eReal:
        WriteReal(pObject->GetRealValue());
        return;
    case eString: {
        // A signature placeholder is written as zeros and returns before the encryption below, so
        // its width in the output is exactly the one reserved.
        CContentsObject* pContents =
            pObject->IsPlaceholder() ? dynamic_cast<CContentsObject*>(pObject) : nullptr;
        if (pContents != nullptr) {
            // Recorded before the "<" goes out, so the position is that of the bracket itself.
            pContents->SetPosition(Tell());
            WriteText("<");
            static const char kZeros[] = "0000000000000000000000000000000000000000000000000000000000000000";
            // The width counts both brackets: a width of 10 leaves 4 pairs, thus 8 zeros between
            // them.
            int64_t nPairs = pContents->GetWidth() / 2 - 1;
            while (nPairs > 0) {
                const int64_t nChunk = nPairs < 32 ? nPairs : 32;
                WriteBytes(kZeros, static_cast<size_t>(2 * nChunk));
                nPairs -= nChunk;
            }
            WriteText(">");
            return;
        }
        // Strings are encrypted for the object last given to SetCurrentObject, which
        // WriteIndirectObject does before it writes any value.
        if (m_pSecurityHandler != nullptr) {
            CString encrypted;
            m_pSecurityHandler->EncryptString(pObject->GetStringValue(), encrypted);
            WriteString(encrypted);
        } else {
            WriteString(pObject->GetStringValue());
        }
        return;
    }
    case eName:
        WriteName(pObject->GetName());
        return;
    case eArray:
    case eDictionary: {
        // The depth is a member because the recursion passes through WriteArray and
        // WriteDictionary. The flag limits the trace to one per object and makes
        // WriteIndirectObject answer false.
        if (m_nDepth >= kMaxNesting) {
            if (!m_bTooDeep)
                BSE_TRACE("E", "PDF Generator", "WriteObject: nesting too deep");
            m_bTooDeep = true;
            WriteText("null");
            return;
        }
        ++m_nDepth;
        if (pObject->GetType() == eDictionary) {
            if (bCompact)
                WriteDictionaryCompact(pObject);
            else
                WriteDictionary(pObject);
        } else {
            CByteRangeObject* pRange =
                pObject->IsPlaceholder() ? dynamic_cast<CByteRangeObject*>(pObject) : nullptr;
            // Start and written length are both kept for a byte range, because its final numbers
            // must later fit in the same space.
            const int64_t nStart = Tell();
            if (pRange != nullptr)
                pRange->SetPosition(nStart);
            WriteArray(pObject);
            if (pRange != nullptr)
                pRange->SetWrittenLength(Tell() - nStart);
        }
        --m_nDepth;
        return;
    }
    case eStream:
        return; // stream data is written only with its indirect object
    // Writing a reference instead of following it is what ends cycles between indirect objects.
    case eIndirect:
        WriteReference(pObject);
        return;
    default:
        WriteText("null");
        return;
    }
}

void CGenerator::WriteDictionary(CObject* pObject) {
    WriteText("<<\n");
    if (!BSE::IsNull(pObject)) {
        const int nEnd = pObject->GetEnd();
        for (int nPos = pObject->GetBegin(); nPos != nEnd; nPos = pObject->GetNext(nPos)) {
            WriteName(pObject->GetKey(nPos));
            WriteText(" ");
            // Holds the value for as long as it is being written.
            CObjectPtr pValue = pObject->GetValue(nPos);
            WriteValue(pValue.Get(), false);
            WriteText("\n");
        }
    }
    WriteText(">>");
}

// Entries need no separator because the next key begins with a slash: <</A 1/B 2>>.
void CGenerator::WriteDictionaryCompact(CObject* pObject) {
    WriteText("<<");
    if (!BSE::IsNull(pObject)) {
        const int nEnd = pObject->GetEnd();
        for (int nPos = pObject->GetBegin(); nPos != nEnd; nPos = pObject->GetNext(nPos)) {
            WriteName(pObject->GetKey(nPos));
            WriteText(" ");
            CObjectPtr pValue = pObject->GetValue(nPos);
            WriteValue(pValue.Get(), false);
        }
    }
    WriteText(">>");
}

void CGenerator::WriteArray(CObject* pObject) {
    WriteText("[");
    if (!BSE::IsNull(pObject)) {
        const int nSize = pObject->GetSize();
        for (int i = 0; i < nSize; ++i) {
            if (i > 0)
                WriteText(" ");
            CObjectPtr pElement = (*pObject)[i];
            WriteValue(pElement.Get(), false);
        }
    }
    WriteText("]");
}

// An object that is clean, locked or not indirect counts as success, so callers cannot tell from
// true that something was written.
bool CGenerator::WriteIndirectObject(CObject* pObject) {
    if (BSE::IsNull(pObject) || pObject->GetType() != eIndirect || !pObject->IsDirty() || pObject->IsLocked())
        return true;
    if (m_pOutput.IsNull())
        return false;
    // Must come before any value is written, as the strings inside are encrypted for this object.
    if (m_pSecurityHandler != nullptr)
        m_pSecurityHandler->SetCurrentObject(pObject);
    m_pOutput->Seek(m_pOutput->GetLength());
    // Taken before the "obj" line, since cross-reference entries point to the object number.
    const int64_t nObjectStart = Tell();
    m_bTooDeep = false;
    bool bOk = true;

    if (!m_bMemberMode) {
        WriteInteger(pObject->GetObjNumber());
        WriteText(" ");
        WriteInteger(pObject->GetGenNumber());
        WriteText(" obj\n");
    }

    CObjectPtr pData = pObject->IsStream() ? pObject->GetStreamObject() : CObjectPtr();
    CObjectPtr pValue = pObject->GetValueObject();
    CObjectPtr pLength; // the object that holds the length of encoded or unknown data
    BSE::CObjectPtr<IByteStream> pAppend, pEncrypt, pSource, pEncoder;
    IByteStream* pSink = nullptr;
    if (!pData.IsNull()) {
        // Stream data needs a dictionary to carry its Length, so a missing or different value is
        // replaced, in the object as well.
        if (pValue.IsNull() || pValue->GetType() != eDictionary) {
            pValue = new CDictionaryObject();
            pObject->SetValueObject(pValue);
        }
        // The chain is built from its end: the append stream, the encryptor in front of it, then
        // the encoder, so data is encoded first and encrypted afterwards.
        pAppend = new CAppendStream(m_pOutput.Get());
        pSink = pAppend.Get();
        if (m_pSecurityHandler != nullptr) {
            pEncrypt = m_pSecurityHandler->CreateEncryptStream(pAppend.Get(), pObject);
            if (!pEncrypt.IsNull())
                pSink = pEncrypt.Get();
            else if (m_pSecurityHandler->GetStreamCipher() != nullptr)
                return false; // never write data unencrypted that should be encrypted
        }
        // An object without data is written as an empty stream.
        pSource = pData->GetEncodedStream();
        if (pSource.IsNull())
            pSource = new BSE::CMemoryStream();
        pEncoder = pData->GetEncodeFilter(pSink);
        const int64_t nSourceLength = pSource->GetLength();
        // A negative source length means unknown. Only unencoded data of known length has a size
        // that can be stated before it is written; encryption may still change it, hence the
        // handler's own calculation.
        if (pEncoder.IsNull() && nSourceLength >= 0) {
            int64_t nLength = nSourceLength;
            if (!pEncrypt.IsNull())
                nLength = m_pSecurityHandler->GetEncryptedStreamLength(nSourceLength);
            pValue->AddEntry("Length", new CIntegerObject(nLength));
        } else {
            if (m_pFile == nullptr) {
                BSE_TRACE("E", "PDF Generator", "WriteIndirectObject: no file for the stream length");
                return false;
            }
            // The dictionary precedes the data, so a length not known yet goes into a separate
            // object that is written after this one.
            pLength = m_pFile->CreateIndirectObject(0, 0, 3);
            if (pLength.IsNull())
                return false;
            // Locked objects are skipped by the writer, so this one cannot go out before it has
            // its value.
            pLength->Lock();
            pValue->AddEntry("Length", pLength);
            if (!pEncoder.IsNull())
                pSink = pEncoder.Get();
        }
    }

    WriteValue(pValue.Get(), false);
    WriteText("\n");
    // Read here because the nested call for the length object clears the flag again.
    if (m_bTooDeep)
        bOk = false;

    int64_t nDataLength = 0;
    if (!pData.IsNull()) {
        WriteText("stream\n");
        // The output's own position, not the generator's Tell: it does not subtract the header
        // offset.
        const int64_t nDataStart = m_pOutput->Tell();
        bool bCopied = pSource->Reset() && pSink->CopyFrom(pSource.Get(), BSE::kStreamNoLimit);
        // Releasing the encoder and the encryptor finishes their data.
        pSink = nullptr;
        // The encoder goes first because its last bytes still have to pass through the encryptor.
        // The end position is read after both, so it includes whatever they wrote on release.
        pEncoder = nullptr;
        pEncrypt = nullptr;
        pAppend = nullptr;
        pSource = nullptr;
        const int64_t nDataEnd = m_pOutput->Tell();
        // Pushes the data out of the buffer before the object is pointed at its written range
        // below.
        if (!m_pOutput->Flush())
            bCopied = false;
        nDataLength = nDataEnd - nDataStart;
        m_pOutput->Seek(nDataEnd);
        // The LF before the keyword lies after nDataEnd and is not counted: data from 1000 to 1250
        // has the length 250.
        WriteText("\nendstream\n");
        if (!bCopied || nDataStart < 0 || nDataEnd < nDataStart) {
            bOk = false;
        } else {
            // From here on the object's data is the written range of the output, in its stored
            // form, instead of the original source.
            pObject->SetStreamObject(new CEmbeddedStreamObject(pObject, nDataStart, nDataLength));
        }
    }

    if (!m_bMemberMode) {
        WriteText("endobj\n");
        // Records where the object starts; a position of 0 or more is what marks it as written for
        // WriteUnwrittenObjects.
        pObject->Seek(nObjectStart);
    }

    if (!pLength.IsNull()) {
        // The length as stored, after encoding and encryption.
        pLength->SetValueObject(new CIntegerObject(nDataLength));
        // Has to precede the nested call, which would otherwise skip the object and still answer
        // true. The nesting ends there, as an integer has no stream data.
        pLength->Unlock();
        if (!WriteIndirectObject(pLength.Get()))
            bOk = false;
    }
    // The text operations report nothing, so a failed write is noticed only through the state of
    // the output.
    if (!m_pOutput->IsValid())
        bOk = false;
    return bOk;
}

bool CGenerator::WriteUnwrittenObjects(CXRefTable& table, int64_t nRevisionStart) {
    if (nRevisionStart == 0)
        return true;
    // Number 0 heads the free list and is never an object. The size is read once, so numbers added
    // while flushing are not visited by this loop.
    const int nSize = table.GetSize();
    for (int n = 1; n < nSize; ++n) {
        // Only objects that were handed out exist; none is made here.
        CObjectPtr pObject = static_cast<CObject*>(table.GetHeldObject(n));
        if (pObject.IsNull() || pObject->Tell() >= 0 || pObject->IsLocked())
            continue;
        // Stops at the first failure, leaving the objects after it unwritten.
        if (!pObject->Flush(true))
            return false;
    }
    return true;
}

} // namespace PDF
