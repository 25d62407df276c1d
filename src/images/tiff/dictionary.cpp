/*
 * Reads and writes TIFF directories and the values of their entries. The word m_nValue has three
 * forms: a lone value of up to four bytes as a plain number, several small values packed from the
 * top byte down, or the stream offset of longer data. Read fills these words, and the getters seek
 * to longer data only when asked. For output the order is reversed: setters first put long values
 * into the stream and keep their offsets, then Write emits the directory. Reading past the end
 * gives values with all bits set instead of an error.
 */
#include "images/tiff/dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/date.h"
#include "base/error.h"
#include "base/errorcontext.h"

namespace TIFF {

// Byte, ASCII, signed byte and undefined share the default with unknown types, so an unknown type
// counts as one byte per value.
int GetTypeSize(unsigned type) {
    switch (type) {
    case eTypeShort:
    case eTypeSShort:
        return 2;
    case eTypeLong:
    case eTypeSLong:
    case eTypeFloat:
        return 4;
    case eTypeRational:
    case eTypeSRational:
    case eTypeDouble:
        return 8;
    default:
        return 1;
    }
}

// Only the low 16 bits are written: 0x1234 becomes 12 34 in a big-endian stream and 34 12 in a
// little-endian one.
bool WriteUInt16(BSE::CBufferedOutputStream* pStream, std::uint32_t value) {
    if (pStream == nullptr)
        return false;
    const unsigned char hi = static_cast<unsigned char>(value >> 8);
    const unsigned char lo = static_cast<unsigned char>(value);
    const bool a = pStream->WriteByte(pStream->m_bBigEndian ? hi : lo);
    const bool b = pStream->WriteByte(pStream->m_bBigEndian ? lo : hi);
    return a && b;
}

// A negative result means the data ended. The filler 0xFFFF cannot be told from a stored 65535.
std::uint32_t ReadUInt16Filled(BSE::CBufferedInputStream* pStream) {
    const int v = pStream->ReadUInt16();
    return v < 0 ? 0xFFFFu : static_cast<std::uint32_t>(v);
}

std::uint32_t ReadUInt32Filled(BSE::CBufferedInputStream* pStream) {
    // The result needs 64 bits so that a negative end mark stays distinct from a stored
    // 0xFFFFFFFF.
    const std::int64_t v = pStream->ReadUInt32();
    return v < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

namespace {

std::uint32_t ReadByteFilled(BSE::CBufferedInputStream* pStream) {
    const int b = pStream->ReadByte();
    return b < 0 ? 0xFFu : static_cast<std::uint32_t>(b);
}

bool Positioned(BSE::CBufferedInputStream* pStream, std::uint32_t offset) {
    return pStream != nullptr && pStream->Seek(static_cast<std::int64_t>(offset));
}

// One value of an integer type from the stream; filler values at the end of the data.
std::int32_t ReadIntegerValue(BSE::CBufferedInputStream* pStream, unsigned type) {
    switch (type) {
    case eTypeShort:
        return static_cast<std::int32_t>(ReadUInt16Filled(pStream));
    case eTypeSShort:
        // The narrow cast extends the sign, so 0xFFFE comes out as -2.
        return static_cast<std::int16_t>(ReadUInt16Filled(pStream));
    case eTypeLong:
    case eTypeSLong:
        return static_cast<std::int32_t>(ReadUInt32Filled(pStream));
    case eTypeSByte:
        return static_cast<std::int8_t>(ReadByteFilled(pStream));
    default:
        return static_cast<std::int32_t>(ReadByteFilled(pStream));
    }
}

} // namespace

// ---- SEntry ----

std::int64_t SEntry::GetOutOfLineBytes() const {
    // The product is taken in 64 bits because a large count times 8 would overflow an int. Three
    // shorts give 6 bytes, while two shorts fit the value word and give 0.
    const std::int64_t bytes = static_cast<std::int64_t>(m_nCount) * GetTypeSize(m_nType);
    return bytes > 4 ? bytes : 0;
}

namespace {

void ReportInvalidEntryType(BSE::IErrorContext* context) {
    BSE::ReportError(context, new BSE::CError(kInvalidEntryType));
}

} // namespace

void SEntry::ReportInvalidType() const {
    ReportInvalidEntryType(m_pErrorContext);
}

// Delivers the smaller of m_nCount and n values and still returns true when that is fewer than n,
// so the caller must compare with m_nCount to know how many were filled.
bool SEntry::GetIntegers(BSE::CBufferedInputStream* pStream, int n, std::int32_t* pValues) const {
    if (m_nCount < 0 || n < 0 || (pValues == nullptr && n > 0))
        return false;
    const int k = std::min(m_nCount, n);
    if (m_nCount == 1) {
        if (k > 0)
            pValues[0] = static_cast<std::int32_t>(m_nValue);
        return true;
    }
    const int size = GetTypeSize(m_nType);
    if (static_cast<std::int64_t>(m_nCount) * size <= 4) {
        const bool isSigned = m_nType == eTypeSByte || m_nType == eTypeSShort;
        const int bits = size * 8;
        for (int i = 0; i < k; ++i) {
            // The left shift drops the values before this one and the right shift those after it.
            // With shorts 1 and 2 packed as 0x00010002, i = 1 gives 0x00020000 and then 2. The
            // loop runs only for two or more values, so bits is 8 or 16 and no shift reaches 32.
            const std::uint32_t raw = (m_nValue << (i * bits)) >> (32 - bits);
            if (!isSigned)
                pValues[i] = static_cast<std::int32_t>(raw);
            else if (bits == 8)
                pValues[i] = static_cast<std::int8_t>(raw);
            else
                pValues[i] = static_cast<std::int16_t>(raw);
        }
        return true;
    }
    if (!Positioned(pStream, m_nValue))
        return false;
    // Rational is the only non-integer type numbered below eTypeSLong, hence its own test. The
    // seek comes first, so a null stream fails without an error report.
    if (m_nType == 0 || m_nType == eTypeRational || m_nType > eTypeSLong) {
        ReportInvalidType();
        return false;
    }
    for (int i = 0; i < k; ++i)
        pValues[i] = ReadIntegerValue(pStream, m_nType);
    return true;
}

// m_nType must be set beforehand, as it decides the width of the values and whether they fit the
// value word.
bool SEntry::SetIntegers(BSE::CBufferedOutputStream* pStream, int n, const std::int32_t* pValues) {
    if (n < 0 || (pValues == nullptr && n > 0))
        return false;
    m_nCount = n;
    const int size = GetTypeSize(m_nType);
    if (n == 1) {
        m_nValue = static_cast<std::uint32_t>(pValues[0]);
        return true;
    }
    if (static_cast<std::int64_t>(n) * size <= 4) {
        m_nValue = 0;
        const int bits = size * 8;
        // The mask cuts off sign extension. Without it, a short of -1 would set all 32 bits and
        // overwrite its neighbour.
        const std::uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
        for (int i = 0; i < n; ++i)
            m_nValue |= (static_cast<std::uint32_t>(pValues[i]) & mask) << (32 - bits * (i + 1));
        return true;
    }
    // Without a stream the entry still receives its count, with offset 0, and the call succeeds.
    if (pStream == nullptr) {
        m_nValue = 0;
        return true;
    }
    // The offset must be taken before the first value moves the position.
    m_nValue = static_cast<std::uint32_t>(pStream->Tell());
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(pValues[i]);
        switch (m_nType) {
        case eTypeLong:
        case eTypeSLong:
            // The write stands before ok so that it runs even after an earlier failure.
            ok = pStream->WriteUInt32(v) && ok;
            break;
        case eTypeShort:
        case eTypeSShort:
            ok = WriteUInt16(pStream, v) && ok;
            break;
        case eTypeByte:
        case eTypeASCII:
        case eTypeSByte:
        case eTypeUndefined:
            ok = pStream->WriteByte(static_cast<unsigned char>(v)) && ok;
            break;
        default:
            return false;
        }
    }
    return ok;
}

// Scales by tens until the numerator has at least seven digits or the denominator reaches
// 1000000000, which still fits 32 bits. For example, 72.5 becomes 7250000 / 100000.
void SEntry::EncodeRational(double value, std::uint32_t& numerator, std::uint32_t& denominator) {
    numerator = 0;
    denominator = 1;
    // Written as a negation so that NaN, like zero and negative values, ends as 0/1.
    if (!(value > 0))
        return;
    if (value >= 4294967295.0) {
        numerator = 0xFFFFFFFFu;
        return;
    }
    double x = value;
    while (x < 1000000.0 && denominator < 1000000000u) {
        x *= 10;
        denominator *= 10;
    }
    // Adding 0.5 rounds to nearest, and the minimum keeps the result within the range of the cast.
    numerator = static_cast<std::uint32_t>(std::min(x + 0.5, 4294967295.0));
}

namespace {

bool WriteRational(BSE::CBufferedOutputStream* pStream, double value) {
    std::uint32_t num, den;
    SEntry::EncodeRational(value, num, den);
    const bool a = pStream->WriteUInt32(num);
    const bool b = pStream->WriteUInt32(den);
    return a && b;
}

} // namespace

// A rational takes eight bytes, so even a single one lies out of line and m_nValue is an offset.
bool SEntry::GetReals(BSE::CBufferedInputStream* pStream, int n, double* pValues) const {
    if (!Positioned(pStream, m_nValue))
        return false;
    if (m_nType != eTypeRational) {
        ReportInvalidType();
        return false;
    }
    const int k = std::max(0, std::min(m_nCount, n));
    for (int i = 0; i < k; ++i) {
        const double num = ReadUInt32Filled(pStream);
        const double den = ReadUInt32Filled(pStream);
        // The division is in floating point, so a zero denominator gives infinity or NaN. Past the
        // end of the data both halves are 0xFFFFFFFF and the result is 1.
        pValues[i] = num / den;
    }
    return true;
}

// Unlike SetReal, this leaves m_nType alone and expects it to be eTypeRational already. The count
// and offset are changed even when the type is then refused.
bool SEntry::SetReals(BSE::CBufferedOutputStream* pStream, int n, const double* pValues) {
    if (n < 0 || (pValues == nullptr && n > 0))
        return false;
    m_nCount = n;
    if (pStream == nullptr) {
        m_nValue = 0;
        return true;
    }
    m_nValue = static_cast<std::uint32_t>(pStream->Tell());
    if (m_nType != eTypeRational)
        return false;
    bool ok = true;
    for (int i = 0; i < n; ++i)
        ok = WriteRational(pStream, pValues[i]) && ok;
    return ok;
}

// Reads the first pair whatever the count, and refuses a wrong type silently, where GetReals
// reports it.
bool SEntry::GetRational(BSE::CBufferedInputStream* pStream, std::uint32_t pair[2]) const {
    if (!Positioned(pStream, m_nValue) || m_nType != eTypeRational)
        return false;
    pair[0] = ReadUInt32Filled(pStream);
    pair[1] = ReadUInt32Filled(pStream);
    return true;
}

// A return of 0.0 can mean a stored zero as well as a wrong type or a failed seek.
double SEntry::GetReal(BSE::CBufferedInputStream* pStream) const {
    std::uint32_t pair[2];
    if (!GetRational(pStream, pair))
        return 0.0;
    return static_cast<double>(pair[0]) / static_cast<double>(pair[1]);
}

bool SEntry::SetReal(BSE::CBufferedOutputStream* pStream, double value) {
    std::uint32_t offset = 0;
    if (pStream != nullptr) {
        // TIFF wants values to begin at even offsets. At position 101 one zero byte is added and
        // the offset becomes 102, so it must be taken after the padding.
        if (pStream->Tell() & 1)
            pStream->WriteByte(0);
        offset = static_cast<std::uint32_t>(pStream->Tell());
        WriteRational(pStream, value);
    }
    m_nType = eTypeRational;
    m_nCount = 1;
    m_nValue = offset;
    return true;
}

// Returns the pairs as stored, without dividing, so no precision is lost.
bool SEntry::GetRationals(BSE::CBufferedInputStream* pStream, int n,
                          std::uint32_t (*pPairs)[2]) const {
    if (!Positioned(pStream, m_nValue))
        return false;
    if (m_nType != eTypeRational) {
        ReportInvalidType();
        return false;
    }
    const int k = std::max(0, std::min(m_nCount, n));
    for (int i = 0; i < k; ++i) {
        pPairs[i][0] = ReadUInt32Filled(pStream);
        pPairs[i][1] = ReadUInt32Filled(pStream);
    }
    return true;
}

// Returns the length including the terminator, or 0 on failure. A null buffer asks for the size
// needed, which is one more than the count because the stored text may lack its terminator.
std::size_t SEntry::GetString(BSE::CBufferedInputStream* pStream, char* pBuffer,
                              std::size_t size) const {
    if (m_nType != eTypeASCII && m_nType != eTypeUndefined) {
        ReportInvalidType();
        return 0;
    }
    if (m_nCount < 0)
        return 0;
    const std::size_t count = static_cast<std::size_t>(m_nCount);
    if (pBuffer == nullptr)
        return count + 1;
    if (count == 0) {
        if (size == 0)
            return 0;
        pBuffer[0] = 0;
        return 1;
    }
    if (size < count)
        return 0;
    if (count <= 4) {
        for (std::size_t i = 0; i < count; ++i)
            pBuffer[i] = static_cast<char>(m_nValue >> (24 - 8 * i));
    } else {
        if (!Positioned(pStream, m_nValue))
            return 0;
        if (pStream->ReadAll(reinterpret_cast<unsigned char*>(pBuffer), count) != count)
            return 0;
    }
    if (pBuffer[count - 1] == 0)
        return count;
    // Text without a terminator gets one if there is room. Five characters in a buffer of 6 return
    // 6; in a buffer of 5 the last character is overwritten and 0 tells the caller that the text
    // was cut.
    if (size > count) {
        pBuffer[count] = 0;
        return count + 1;
    }
    pBuffer[count - 1] = 0;
    return 0;
}

bool SEntry::GetDate(BSE::CBufferedInputStream* pStream, BSE::CDate& date) const {
    const std::size_t size = GetString(pStream, nullptr, 0);
    // The limit keeps a damaged count from causing a huge allocation.
    if (size == 0 || size > 4096)
        return false;
    std::vector<char> text(size);
    if (GetString(pStream, text.data(), size) == 0)
        return false;
    return date.Parse(text.data(), 4);
}

// ---- CDictionary ----

CDictionary::CDictionary(BSE::IErrorContext* pErrorContext) : m_pErrorContext(pErrorContext) {}

// Binary search, valid only while m_entries is sorted by tag. Among duplicate tags it returns
// whichever the halving meets first.
SEntry* CDictionary::Find(std::uint16_t tag) {
    int low = 0, high = static_cast<int>(m_entries.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const std::uint16_t t = m_entries[static_cast<std::size_t>(middle)].m_nTag;
        if (tag < t)
            high = middle - 1;
        else if (tag > t)
            low = middle + 1;
        else
            return &m_entries[static_cast<std::size_t>(middle)];
    }
    return nullptr;
}

const SEntry* CDictionary::Find(std::uint16_t tag) const {
    return const_cast<CDictionary*>(this)->Find(tag);
}

// Appends without looking for the same tag, so Find is unreliable until Sort has run. The returned
// pointer lasts only until the next Add, which may move the vector's storage, or the next Sort,
// which may put another entry in its place.
SEntry* CDictionary::Add(std::uint16_t tag, std::uint16_t type) {
    SEntry e;
    e.m_nTag = tag;
    e.m_nType = type;
    e.m_nCount = 1;
    e.m_pErrorContext = m_pErrorContext;
    m_entries.push_back(e);
    return &m_entries.back();
}

// The sort is not stable, so entries with equal tags may change their order.
void CDictionary::Sort() {
    std::sort(m_entries.begin(), m_entries.end(),
              [](const SEntry& a, const SEntry& b) { return a.m_nTag < b.m_nTag; });
}

bool CDictionary::Read(BSE::CBufferedInputStream* pStream, std::uint64_t nOffset) {
    // Offset 0 means in TIFF that there is no directory.
    if (nOffset == 0 || pStream == nullptr)
        return false;
    m_nIFDOffset = nOffset;
    if (nOffset > static_cast<std::uint64_t>(INT64_MAX) ||
        !pStream->Seek(static_cast<std::int64_t>(nOffset)))
        return false;
    const int n = pStream->ReadUInt16();
    // The negative result at the end of the data fails here together with an empty directory.
    // Earlier entries are still intact at this point, but m_nIFDOffset has already changed.
    if (n < 1 || n > kMaxEntries)
        return false;
    m_entries.assign(static_cast<std::size_t>(n), SEntry());
    bool unsorted = false;
    // An entry is 12 bytes: tag, type, count and a four-byte value field. Each branch below must
    // consume exactly four bytes for that field, or all later entries would be read out of step.
    for (int i = 0; i < n; ++i) {
        SEntry& e = m_entries[static_cast<std::size_t>(i)];
        e.m_pErrorContext = m_pErrorContext;
        e.m_nTag = static_cast<std::uint16_t>(ReadUInt16Filled(pStream));
        e.m_nType = static_cast<std::uint16_t>(ReadUInt16Filled(pStream));
        e.m_nCount = static_cast<std::int32_t>(ReadUInt32Filled(pStream));
        if (i > 0 && e.m_nTag < m_entries[static_cast<std::size_t>(i) - 1].m_nTag)
            unsorted = true;
        const int size = GetTypeSize(e.m_nType);
        const std::int64_t bytes = static_cast<std::int64_t>(e.m_nCount) * size;
        const bool known = e.m_nType <= eTypeDouble;
        if (e.m_nCount < 2 && size <= 4 && (!known || e.m_nType == 0 || e.m_nType == eTypeFloat)) {
            // No single-value form: the raw four bytes as one number.
            ReportInvalidEntryType(m_pErrorContext);
            e.m_nValue = ReadUInt32Filled(pStream);
        } else if (e.m_nCount < 2 && size <= 4) {
            // A lone value sits at the start of the field in its own width. A big-endian short 8
            // is stored as 00 08 00 00, so two bytes are read and two skipped.
            e.m_nValue = static_cast<std::uint32_t>(ReadIntegerValue(pStream, e.m_nType));
            pStream->Skip(4 - size);
        } else if (bytes <= 4) {
            e.m_nValue = 0;
            if (e.m_nCount == 0 || e.m_nCount < 0) {
                pStream->Skip(4);
            } else if (size == 1) {
                for (int k = 0; k < 4; ++k)
                    e.m_nValue = (e.m_nValue << 8) | ReadByteFilled(pStream);
            } else {
                // Each short is put in byte order on its own. The little-endian bytes 01 00 02 00
                // give 0x00010002, whereas one 32-bit read would swap the two values.
                const std::uint32_t a = ReadUInt16Filled(pStream);
                const std::uint32_t b = ReadUInt16Filled(pStream);
                e.m_nValue = (a << 16) | b;
            }
        } else {
            e.m_nValue = ReadUInt32Filled(pStream);
        }
    }
    if (unsorted)
        Sort();
    std::uint64_t next = ReadUInt32Filled(pStream);
    const std::int64_t length = pStream->GetLength();
    // An offset beyond the data, the end-of-data filler included, becomes 0 and so ends the chain
    // of directories. The same happens when the length is unknown.
    if (length < 0 || next >= static_cast<std::uint64_t>(length))
        next = 0;
    m_nNextIFDOffset = next;
    return true;
}

// Values stored out of line must already be in the stream, since only their offsets are written
// here. Entries are sorted first because TIFF requires ascending tags.
bool CDictionary::Write(BSE::CBufferedOutputStream* pStream) {
    Sort();
    if (pStream == nullptr) {
        m_nIFDOffset = 0;
        return false;
    }
    bool ok = true;
    // Directories must begin at an even offset, so the position is recorded after the padding.
    if (pStream->Tell() & 1)
        ok = pStream->WriteByte(0);
    m_nIFDOffset = static_cast<std::uint64_t>(pStream->Tell());
    ok = WriteUInt16(pStream, static_cast<std::uint32_t>(m_entries.size())) && ok;
    for (const SEntry& e : m_entries) {
        ok = WriteUInt16(pStream, e.m_nTag) && ok;
        ok = WriteUInt16(pStream, e.m_nType) && ok;
        ok = pStream->WriteUInt32(static_cast<std::uint32_t>(e.m_nCount)) && ok;
        const int size = GetTypeSize(e.m_nType);
        const std::int64_t bytes = static_cast<std::int64_t>(e.m_nCount) * size;
        // Mirrors the forms that Read produces: a lone short is written in two bytes followed by
        // zeros, because a 32-bit write would put a big-endian 8 at the wrong end of the field.
        if (e.m_nCount == 1 && size <= 4) {
            if (size == 4) {
                ok = pStream->WriteUInt32(e.m_nValue) && ok;
            } else if (size == 2) {
                ok = WriteUInt16(pStream, e.m_nValue) && ok;
                ok = WriteUInt16(pStream, 0) && ok;
            } else {
                ok = pStream->WriteByte(static_cast<unsigned char>(e.m_nValue)) && ok;
                for (int k = 0; k < 3; ++k)
                    ok = pStream->WriteByte(0) && ok;
            }
        } else if (bytes > 4) {
            ok = pStream->WriteUInt32(e.m_nValue) && ok;
        } else if (size == 2) {
            // Packed shorts go out one by one, first value from the upper half, so that the byte
            // order applies within each and not across both.
            ok = WriteUInt16(pStream, e.m_nValue >> 16) && ok;
            ok = WriteUInt16(pStream, e.m_nValue & 0xFFFF) && ok;
        } else if (size == 1) {
            for (int k = 0; k < 4; ++k)
                ok = pStream->WriteByte(static_cast<unsigned char>(e.m_nValue >> (24 - 8 * k))) && ok;
        } else {
            // A count of 0 (or less) with a 4- or 8-byte type: the value word as it is.
            ok = pStream->WriteUInt32(e.m_nValue) && ok;
        }
    }
    ok = pStream->WriteUInt32(static_cast<std::uint32_t>(m_nNextIFDOffset)) && ok;
    return ok && pStream->IsValid();
}

} // namespace TIFF
