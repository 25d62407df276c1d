// The PDF object writer: PDF objects in PDF syntax onto a buffered output.
//
// One generator per output file writes the header, the indirect objects with their stream
// data, and the cross-reference sections and trailer; object streams use one in member mode
// (values only, no "obj" line, no recorded position); content generators derive from it and use
// its writing operations directly. Every number, string and name is formatted in a reusable
// scratch buffer before it is written.
//
// Write failures of the output are not reported by the writing operations: they simply stop
// writing. WriteIndirectObject answers false when the output failed, the stream data could not
// be copied, or a value was nested too deeply to be written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"
#include "streams/bufferedstream.h"

namespace PDF {

class CFileImpl;
class CSecurityHandler;
class CXRefTable;

// A byte buffer that is grown on demand: 256 bytes inline, then in multiples of 65,536.
class CScratchBuffer {
public:
    CScratchBuffer() = default;
    ~CScratchBuffer();
    CScratchBuffer(const CScratchBuffer&) = delete;
    CScratchBuffer& operator=(const CScratchBuffer&) = delete;

    // Makes room for at least n bytes (the content is not kept); false when the memory cannot
    // be had.
    bool Reserve(size_t n);
    char* GetData() { return m_pData; }
    size_t GetCapacity() const { return m_nCapacity; }

private:
    char m_inline[256];
    char* m_pData = m_inline;
    size_t m_nCapacity = sizeof m_inline;
};

class CGenerator {
public:
    // Values nested deeper than this are written as "null" (traced "WriteObject: nesting too
    // deep", severity E, component "PDF Generator").
    static constexpr int kMaxNesting = 4096;

    // The file writer over the file's output stream (a new buffered output, byte-order flag
    // clear). The file gives the version of the header, the header offset of Tell and the new
    // objects that hold the lengths of encoded stream data.
    CGenerator(CFileImpl* pFile, IByteStream* pWriter);
    // Over a given buffered output, without file (content streams, object streams, buffers).
    CGenerator(BSE::CBufferedOutputStream* pOutput, bool bMemberMode);
    virtual ~CGenerator();
    CGenerator(const CGenerator&) = delete;
    CGenerator& operator=(const CGenerator&) = delete;

    BSE::CBufferedOutputStream* GetOutput() const { return m_pOutput.Get(); }
    CFileImpl* GetFile() const { return m_pFile; }
    bool IsMemberMode() const { return m_bMemberMode; }
    // The handler that encrypts strings and stream data (not owned; null: nothing is
    // encrypted). The file writer sets its file's handler here.
    void SetSecurityHandler(CSecurityHandler* pHandler) { m_pSecurityHandler = pHandler; }
    CSecurityHandler* GetSecurityHandler() const { return m_pSecurityHandler; }

    // "%PDF-<major>.<minor>", LF, "%", the bytes E2 E3 CF D3, LF; version 1.4 without file.
    void WriteHeader();
    // To the end of the output and one LF, so that an appended update starts on a new line.
    void WriteUpdateStart();
    // The offset that the next written byte has in the cross-reference sections: the output's
    // length less the file's header offset.
    int64_t Tell();

    // Any object in PDF syntax; a null pointer is "null". Stream data objects write nothing
    // (their data is written by WriteIndirectObject); indirect objects write a reference.
    void WriteObject(CObject* pObject);
    // The same, but a dictionary at the top level is written on one line.
    void WriteObjectCompact(CObject* pObject);
    // "<<", LF, then per entry the key, a space, the value and a LF, then ">>".
    void WriteDictionary(CObject* pObject);
    // "<<", per entry the key, a space and the value, ">>"; nested dictionaries are not
    // compact.
    void WriteDictionaryCompact(CObject* pObject);
    // "[", the elements separated by one space, "]".
    void WriteArray(CObject* pObject);
    // "<number> <generation> R".
    void WriteReference(CObject* pObject);
    // "/" and the bytes; regular characters from 0x21 to 0x7F other than "#" as they are,
    // every other byte as "#" and two upper-case hexadecimal digits. Null writes "/". For a
    // file that holds text names only (CFileImpl::HasTextNames of the generator's file, or of
    // the one SetNameFile gives), a name that is no UTF-8 text of at most 127 bytes (a damaged
    // name, a name made from bytes of another encoding) is written as the text RepairNameText
    // makes of it, keys and values alike, so that no such name leaves the writer whatever
    // made it.
    void WriteName(const char* szName);
    // The file that says whether names are repaired, for a generator without file (the body of
    // an object stream).
    void SetNameFile(CFileImpl* pFile) { m_pNameFile = pFile; }
    // The shorter of the literal and the hexadecimal form (hexadecimal on a tie); "<>" when
    // empty.
    void WriteString(const CString& string);
    void WriteString(const unsigned char* pBytes, int nLength);
    void WriteInteger(int64_t nValue);
    // Plain decimal, at most 12 significant digits (see BSE::FormatReal). Magnitudes from 2^63
    // on end in ".0", so that they read back as reals and not as integers out of range.
    void WriteReal(double dValue);

    // Writes a dirty, unlocked indirect object with its stream data at the end of the output
    // and records its position (not in member mode); true also when there was nothing to write.
    bool WriteIndirectObject(CObject* pObject);
    // With a revision start of 0 nothing; otherwise flushes every object of the table that
    // exists, has not been written (negative position) and is not locked. False at the first
    // failure.
    bool WriteUnwrittenObjects(CXRefTable& table, int64_t nRevisionStart);

    // The cross-reference section of a revision and the trailer (generator_xref.cpp).
    //
    // A number counts as in use when its object was written or read (a position of 0 or more),
    // is compressed, or is listed in use by data read from the file; every other number below
    // the table's size is free. The free chain: entry 0 names the lowest free number, each free
    // entry the next higher one, the last 0. A revision start of 0 lists every number (full
    // section); otherwise only the free numbers and what this revision wrote at or after the
    // revision start.
    //
    // The classic section at nPosition (relative to the header): "xref", the subsections, every
    // entry 20 bytes ending in CR LF. False (traced, nothing written) when an entry to be listed
    // does not fit a classic table: an offset above 9,999,999,999 or a compressed object.
    bool WriteXRefTable(int64_t nPosition, CXRefTable& table, int64_t nRevisionStart);
    // A cross-reference stream written as a new object of the file at nPosition (the end of the
    // output), with the trailer dictionary as its dictionary; the length of its stored data, or
    // -1 on failure. The field widths are W1 = 1, W2 the bytes needed by the largest field-2
    // value written (at least 2, then 3, 4 or 8) and W3 the bytes needed by the largest field-3
    // value (at least 2, 3 for a table of more than 65,535 entries), so that no value is cut.
    int64_t WriteXRefStream(int64_t nPosition, CXRefTable& table, int64_t nRevisionStart, CObject* pTrailer);
    // "trailer", LF, the dictionary, LF (only with a dictionary); then "startxref", LF, the
    // position, LF, "%%EOF", LF; a position of 0 writes only "%%EOF" and LF.
    void WriteTrailer(CObject* pTrailer, int64_t nStartXRef);

    // The signature placeholders, rewritten in the written output (the output position is at
    // its end afterwards). True when written or when there is nothing to do (a null
    // placeholder, an empty signature); false (traced) when the placeholder is too small or was
    // never written. The signature bytes go as upper-case hexadecimal pairs after the "<".
    bool UpdateSignatureContents(CObject* pContents);
    // The byte range becomes [0 a a+w n-(a+w)] (a the position of the contents' "<" in the
    // output, w the contents' width, n the output's length), padded with spaces to the written
    // length of the placeholder.
    bool UpdateByteRange(CObject* pByteRange);

    // Raw text and bytes, for the writers built on the generator.
    void WriteText(const char* szText);
    void WriteBytes(const void* pData, size_t nLength);

protected:
    CScratchBuffer& GetScratch() { return m_scratch; }

private:
    void WriteValue(CObject* pObject, bool bCompact);

    CFileImpl* m_pFile = nullptr;
    CFileImpl* m_pNameFile = nullptr;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pOutput;
    CScratchBuffer m_scratch;
    bool m_bMemberMode = false;
    CSecurityHandler* m_pSecurityHandler = nullptr;
    int m_nDepth = 0;
    bool m_bTooDeep = false;
};

// The PDF string form of the bytes into a caller buffer (zero-terminated); the text length, or
// 0 (an empty text, traced "stoa: buffer overflow") when it does not fit.
int stoa(const unsigned char* pBytes, int nLength, char* pBuffer, size_t nSize);
// The same into a growable buffer; the text length, 0 when the memory cannot be had.
int EncodeString(const unsigned char* pBytes, int nLength, CScratchBuffer& scratch);

// Right-aligned decimal digits ending before the last byte of the buffer (which becomes the
// NUL); with bZeroFill the rest is filled with "0" and no sign is written, otherwise "-"
// precedes negative values. Digits that do not fit are dropped from the left. Answers the first
// character.
char* FormatDecimal(int64_t nValue, char* pBuffer, size_t nSize, bool bZeroFill);
// The same in upper-case hexadecimal, without sign.
char* FormatHex(uint64_t nValue, char* pBuffer, size_t nSize, bool bZeroFill);

// The data of a cross-reference stream of the table: finds the field widths (W1 = 1, W2 and W3
// as WriteXRefStream says) and writes the rows into pOutput (whose byte-order flag should be
// set), adding the pairs of first number and count of each run of rows to pIndex (an array).
// The number nSelf is listed in use at nSelfPosition (the stream's own object, written after
// its data). False when the output fails.
bool WriteXRefStreamData(BSE::CBufferedOutputStream* pOutput, CXRefTable& table, int64_t nRevisionStart,
                         int nSelf, int64_t nSelfPosition, int aWidths[3], CObject* pIndex);

// 2 and 8 bytes, most significant first when the output's byte-order flag is set.
bool WriteUInt16(BSE::CBufferedOutputStream* pOutput, uint16_t nValue);
bool WriteUInt64(BSE::CBufferedOutputStream* pOutput, uint64_t nValue);

// Lenient conversions: decimal digits, skipping spaces, up to any other character; a "-"
// anywhere makes the result negative; atof also takes "." (digits after it are decimals). A
// null text is traced ("atol: Invalid string", "atof: Invalid string") and gives 0.
int64_t atol(const char* szText);
double atof(const char* szText);

} // namespace PDF
