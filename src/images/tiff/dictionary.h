// One TIFF image file directory: its tag entries, sorted by tag, with the offsets of the
// directory and of the next one in the chain.
//
// Value word of an entry: a single value of at most 4 bytes is held as a number (unsigned
// types zero-extended, signed ones sign-extended); 2 to 4 one-byte values or 2 two-byte
// values are packed left-justified, the first value in the most significant position;
// larger values are the file offset of the data. Inline values are numbers, not file bytes,
// so a dictionary does not depend on the byte order of the file it was read from; the
// byte order of the buffered stream in use decides how numbers are read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/messagecodes.h"
#include "streams/bufferedstream.h"

namespace BSE {
class IErrorContext;
class CDate;
} // namespace BSE

namespace TIFF {

// "Invalid entry type in TIFF dictionary."
constexpr std::uint32_t kInvalidEntryType = MSG::kInvalidEntryTypeInTIFFDictionary;

// TIFF 6.0 field types.
enum EFieldType : std::uint16_t {
    eTypeByte = 1,
    eTypeASCII = 2,
    eTypeShort = 3,
    eTypeLong = 4,
    eTypeRational = 5,
    eTypeSByte = 6,
    eTypeUndefined = 7,
    eTypeSShort = 8,
    eTypeSLong = 9,
    eTypeSRational = 10,
    eTypeFloat = 11,
    eTypeDouble = 12,
};

// Bytes of one value of a field type (1 for unknown types).
int GetTypeSize(unsigned type);

struct SEntry {
    std::uint16_t m_nTag = 0;
    std::uint16_t m_nType = 0;
    std::int32_t m_nCount = 0;
    std::uint32_t m_nValue = 0;
    BSE::IErrorContext* m_pErrorContext = nullptr;

    // count x size when the values lie at an offset (more than 4 bytes), else 0.
    std::int64_t GetOutOfLineBytes() const;

    // The first min(count, n) values as integers.
    bool GetIntegers(BSE::CBufferedInputStream* pStream, int n, std::int32_t* pValues) const;
    // Count n and the values; values that do not fit the value word are written to the
    // stream at its position at once.
    bool SetIntegers(BSE::CBufferedOutputStream* pStream, int n, const std::int32_t* pValues);
    // RATIONAL values as quotients.
    bool GetReals(BSE::CBufferedInputStream* pStream, int n, double* pValues) const;
    // n RATIONAL values written at the stream's position.
    bool SetReals(BSE::CBufferedOutputStream* pStream, int n, const double* pValues);
    // The first RATIONAL value as numerator and denominator.
    bool GetRational(BSE::CBufferedInputStream* pStream, std::uint32_t pair[2]) const;
    // The first RATIONAL value as a quotient, 0.0 on any failure.
    double GetReal(BSE::CBufferedInputStream* pStream) const;
    // Makes the entry one RATIONAL written at the next even position.
    bool SetReal(BSE::CBufferedOutputStream* pStream, double value);
    // min(count, n) pairs of numerator and denominator.
    bool GetRationals(BSE::CBufferedInputStream* pStream, int n, std::uint32_t (*pPairs)[2]) const;
    // An ASCII or UNDEFINED value as a NUL-terminated string: with a null buffer the size
    // needed (count + 1); else the size stored including the NUL, 0 on failure.
    std::size_t GetString(BSE::CBufferedInputStream* pStream, char* pBuffer, std::size_t size) const;
    // An ASCII date-time value ("YYYY:MM:DD HH:MM:SS").
    bool GetDate(BSE::CBufferedInputStream* pStream, BSE::CDate& date) const;

    // A real as the 32-bit rational that holds it best: 0/1 for 0, negative and NaN; values
    // of 2^32 - 1 and more become 0xFFFFFFFF/1; denominators stay at most 10^9.
    static void EncodeRational(double value, std::uint32_t& numerator, std::uint32_t& denominator);

private:
    void ReportInvalidType() const;
};

class CDictionary {
public:
    // The largest entry count a directory may have.
    static constexpr int kMaxEntries = 500;

    explicit CDictionary(BSE::IErrorContext* pErrorContext = nullptr);
    virtual ~CDictionary() = default;
    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    // Replaces the table with the directory at the offset.
    bool Read(BSE::CBufferedInputStream* pStream, std::uint64_t nOffset);
    // Writes the directory at the stream's position (an even one); false when the stream
    // is missing or any byte of the directory could not be flushed.
    bool Write(BSE::CBufferedOutputStream* pStream);

    // Copies the page of the source dictionary (read from pInput) into pOutput without
    // decoding it: its strips or tiles, every entry but SubIFDs with its values, then this
    // dictionary as the new directory; the offsets and byte-count entries become LONG entries
    // holding the new values. nPageNumber >= 0 replaces an inline PageNumber by (n, 0). The
    // caller links the directory into the output's chain. Uncompressed samples of 16 or 32
    // bits change byte order with the file; compressed ones of more than 8 bits cannot and
    // are refused between files of different byte orders. False then and when any write
    // fails.
    bool Copy(const CDictionary& source, BSE::CBufferedOutputStream* pOutput, BSE::CBufferedInputStream* pInput,
              int nPageNumber);

    SEntry* Find(std::uint16_t tag);
    const SEntry* Find(std::uint16_t tag) const;
    // Appends an entry of count 1 and value 0 (the table is not re-sorted).
    SEntry* Add(std::uint16_t tag, std::uint16_t type);
    void Sort();

    std::uint64_t GetOffset() const { return m_nIFDOffset; }
    std::uint64_t GetNextIFDOffset() const { return m_nNextIFDOffset; }
    void SetNextIFDOffset(std::uint64_t offset) { m_nNextIFDOffset = offset; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const SEntry& GetEntry(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }

private:
    std::vector<SEntry> m_entries;
    BSE::IErrorContext* m_pErrorContext;
    std::uint64_t m_nIFDOffset = 0;
    std::uint64_t m_nNextIFDOffset = 0;
};

// Byte-order aware helpers over the buffered streams.
bool WriteUInt16(BSE::CBufferedOutputStream* pStream, std::uint32_t value);
// A 16-bit number, 0xFFFF at the end of the data.
std::uint32_t ReadUInt16Filled(BSE::CBufferedInputStream* pStream);
// A 32-bit number, 0xFFFFFFFF at the end of the data.
std::uint32_t ReadUInt32Filled(BSE::CBufferedInputStream* pStream);

} // namespace TIFF
