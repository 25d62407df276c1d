/*
 * Encodes a tree of ASN.1 values as DER in two walks over the same visitor interface. Lengths
 * stand before contents, so CDERSizeComputer first adds up the sizes and records the content size
 * of every structure in the order in which it is entered. CDEREncoder then writes into a CMessage
 * and takes those sizes one by one through a shared cursor. Both walks must therefore visit the
 * structures in the same order, and each size callback must count what its encoder counterpart
 * writes.
 */
#include "signature/asn1/encoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"

namespace SIG {

namespace {

const char kComponent[] = "ASN Module";

// Numbers up to 30 fit into the identifier octet. Larger ones need a leading octet and then one
// per 7 bits: 31 takes 2 octets, 200 takes 3.
int TagOctets(std::uint32_t id) {
    if (id <= 30)
        return 1;
    int n = 1;
    for (std::uint32_t v = id; v; v >>= 7)
        ++n;
    return n;
}

// Below 128 the length is one octet. Otherwise one octet holds the count and the length bytes
// follow: 128 takes 2 octets, 300 takes 3.
int LengthOctets(std::uint64_t size) {
    if (size < 128)
        return 1;
    int n = 1;
    for (std::uint64_t v = size; v; v >>= 8)
        ++n;
    return n;
}

// The minimal two's-complement bytes of a 32-bit value.
int MinimalInteger(int value, unsigned char out[4]) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    int start = 0;
    // A leading 00 or FF can go only while the next byte still shows the same sign. 128 is 00 00
    // 00 80 and keeps two bytes, 00 80, since 80 alone would read as -128; -1 shrinks to FF. The
    // limit of 3 leaves one byte for the value 0.
    while (start < 3 && ((b[start] == 0x00 && !(b[start + 1] & 0x80)) || (b[start] == 0xFF && (b[start + 1] & 0x80))))
        ++start;
    std::memcpy(out, b + start, static_cast<std::size_t>(4 - start));
    return 4 - start;
}

// Counts 7-bit groups, with at least one for zero: 113549 takes 3.
int Base128Octets(std::uint64_t v) {
    int n = 1;
    while (v >>= 7)
        ++n;
    return n;
}

// The subidentifiers of an identifier: the first from the first two arcs, then one per arc.
template <class F> bool ForEachSubidentifier(const int* arcs, int count, F&& each) {
    if (count < 1)
        return false;
    // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42, and
    // 2.100 gives 180, which already needs two octets. The sum is 64 bits wide so that large arcs
    // do not overflow.
    std::uint64_t first = 40ull * static_cast<std::uint32_t>(arcs[0]);
    if (count >= 2)
        first += static_cast<std::uint32_t>(arcs[1]);
    each(first);
    for (int i = 2; i < count; ++i)
        each(static_cast<std::uint64_t>(static_cast<std::uint32_t>(arcs[i])));
    return true;
}

// Uses the same walk as the writing code, so the announced length and the octets written agree. No
// arcs give 0; the callers reject that case themselves.
std::uint64_t OidContentSize(const int* arcs, int count) {
    std::uint64_t size = 0;
    ForEachSubidentifier(arcs, count, [&](std::uint64_t v) { size += static_cast<std::uint64_t>(Base128Octets(v)); });
    return size;
}

// Code 0 means that a header byte could not be appended, code 1 that the content does not fit or
// is missing.
void TraceAddEncoding(int code, int iFlags, int id, std::uint64_t nSize) {
    BSE_TRACE("E", kComponent, "AddEncoding(): throw %d, iFlags = %d, id = %d, nSize = %d", code, iFlags, id,
              static_cast<int>(nSize));
}

// Writes identifier and length octets and checks that the content will fit.
bool AddHeader(CMessage& m, int iFlags, int id, std::uint64_t nSize) {
    std::uint32_t tag = static_cast<std::uint32_t>(id);
    // Large enough for the longest header: 6 octets for a 32-bit tag number and 9 for a 64-bit
    // length.
    unsigned char header[24];
    int n = 0;
    if (tag <= 30) {
        header[n++] = static_cast<unsigned char>(iFlags | static_cast<int>(tag));
    } else {
        // All five low bits set announce that the number follows in 7-bit groups, highest first,
        // with the top bit set on all but the last. With iFlags 0x80, number 200 becomes 9F 81 48.
        header[n++] = static_cast<unsigned char>(iFlags | 0x1F);
        int groups = TagOctets(tag) - 1;
        for (int g = groups - 1; g >= 0; --g)
            header[n++] = static_cast<unsigned char>(((tag >> (7 * g)) & 0x7F) | (g ? 0x80 : 0));
    }
    if (nSize < 128) {
        header[n++] = static_cast<unsigned char>(nSize);
    } else {
        // The long form gives the count of length bytes and then the bytes, highest first: 300
        // becomes 82 01 2C.
        int bytes = LengthOctets(nSize) - 1;
        header[n++] = static_cast<unsigned char>(0x80 | bytes);
        for (int i = bytes - 1; i >= 0; --i)
            header[n++] = static_cast<unsigned char>(nSize >> (8 * i));
    }
    for (int i = 0; i < n; ++i) {
        if (!m.AppendByte(header[i])) {
            TraceAddEncoding(0, iFlags, id, nSize);
            return false;
        }
    }
    // Comparing with the room left avoids a sum that could overflow. The header is already in the
    // message at this point, so after a failure the message holds a partial encoding.
    if (nSize > m.GetCapacity() - m.GetLength()) {
        TraceAddEncoding(1, iFlags, id, nSize);
        return false;
    }
    return true;
}

bool EncodeElements(CMessage& m, const BSE::CBasicArray<void*>& elements, int depth,
                    const std::vector<std::uint64_t>* sizes, std::size_t* next) {
    for (int i = 0; i < elements.GetCount(); ++i) {
        auto* v = static_cast<CDataValue*>(elements.GetAt(i));
        if (BSE::IsNull(v))
            return false;
        // Every element gets a new encoder, but all share the size list and the cursor, so each
        // goes on where the one before it stopped.
        CDEREncoder encoder(m, depth, sizes, next);
        if (!v->Accept(encoder))
            return false;
    }
    return true;
}

bool SizeOfElements(const BSE::CBasicArray<void*>& elements, int depth, std::uint64_t& size,
                    std::vector<std::uint64_t>* record = nullptr) {
    // One computer adds up all elements. If a record is given, structures nested in them append
    // their sizes to it; size is set only on success.
    CDERSizeComputer computer(depth, record);
    for (int i = 0; i < elements.GetCount(); ++i) {
        auto* v = static_cast<CDataValue*>(elements.GetAt(i));
        if (BSE::IsNull(v) || !v->Accept(computer))
            return false;
    }
    size = computer.GetSize();
    return true;
}

// X.690 order of SET OF components: unsigned bytes, a longer encoding after its prefix unless
// its extra bytes are all zero.
bool EncodingLess(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::size_t common = std::min(a.size(), b.size());
    // With an empty encoding there is nothing to compare, and data() may then be null.
    int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
    if (c)
        return c < 0;
    // 05 comes before 05 01, while 05 and 05 00 compare as equal in both directions, as if the
    // shorter one were filled up with zeros.
    if (b.size() > common)
        return std::any_of(b.begin() + static_cast<std::ptrdiff_t>(common), b.end(), [](unsigned char x) { return x != 0; });
    return false;
}

} // namespace

std::uint64_t GetHeaderSize(int id, std::uint64_t nSize) {
    return static_cast<std::uint64_t>(TagOctets(static_cast<std::uint32_t>(id)) + LengthOctets(nSize));
}

bool AddEncoding(CMessage& message, int iFlags, int id, const unsigned char* content, std::uint64_t nSize) {
    if (!AddHeader(message, iFlags, id, nSize))
        return false;
    if (nSize && !content) {
        TraceAddEncoding(1, iFlags, id, nSize);
        return false;
    }
    return message.Append(content, nSize);
}

bool EncodeMessage(CMessage& message, CDataValue* value) {
    if (BSE::IsNull(value))
        return false;
    // One size walk records the size of every structure; the encoder reuses them.
    std::vector<std::uint64_t> sizes;
    // The computer starts at depth 0 like the encoder below, so both meet the nesting limit at the
    // same place.
    CDERSizeComputer computer(0, &sizes);
    if (!value->Accept(computer))
        return false;
    // A message that already has a capacity keeps it and must have enough room; otherwise the
    // encoding fails in AddHeader.
    if (message.GetCapacity() == 0)
        message.Allocate(computer.GetSize());
    std::size_t next = 0;
    CDEREncoder encoder(message, 0, &sizes, &next);
    return value->Accept(encoder);
}

// An empty string stands for a null value as well as for a failed encoding.
std::string EncodeToString(CDataValue* pValue) {
    CMessage message;
    if (pValue == nullptr || !EncodeMessage(message, pValue))
        return std::string();
    return std::string(reinterpret_cast<const char*>(message.GetData()), static_cast<std::size_t>(message.GetLength()));
}

// CDERSizeComputer

bool CDERSizeComputer::OnNull() {
    m_nSize += 2;
    return true;
}
bool CDERSizeComputer::OnBoolean(int, const unsigned char*, std::uint64_t rawSize) {
    // Raw content is counted at its own length; without it a boolean takes one octet.
    std::uint64_t n = rawSize ? rawSize : 1;
    m_nSize += GetHeaderSize(1, n) + n;
    return true;
}
bool CDERSizeComputer::OnInteger(int tag, int value, const unsigned char*, std::uint64_t rawSize) {
    unsigned char b[4];
    std::uint64_t n = rawSize ? rawSize : static_cast<std::uint64_t>(MinimalInteger(value, b));
    m_nSize += GetHeaderSize(tag, n) + n;
    return true;
}
bool CDERSizeComputer::OnString(int, int tag, const unsigned char*, std::uint64_t size) {
    m_nSize += GetHeaderSize(tag, size) + size;
    return true;
}
bool CDERSizeComputer::OnBitString(const unsigned char*, std::uint64_t size) {
    m_nSize += GetHeaderSize(3, size) + size;
    return true;
}
bool CDERSizeComputer::OnOctetString(const unsigned char*, std::uint64_t size) {
    m_nSize += GetHeaderSize(4, size) + size;
    return true;
}
bool CDERSizeComputer::OnObjectIdentifier(const int* arcs, int count) {
    if (count < 1)
        return false;
    std::uint64_t n = OidContentSize(arcs, count);
    m_nSize += GetHeaderSize(6, n) + n;
    return true;
}
bool CDERSizeComputer::OnStruct(int, int tag, const BSE::CBasicArray<void*>& elements) {
    if (m_nDepth >= kMaxValueDepth)
        return false;
    // The slot is taken before the elements are sized, so an outer structure stands before its
    // inner ones, which is the order the encoder reads. It is kept as an index because the vector
    // may move while the elements add theirs.
    std::size_t slot = 0;
    if (m_pSizes) {
        slot = m_pSizes->size();
        m_pSizes->push_back(0);
    }
    std::uint64_t n;
    if (!SizeOfElements(elements, m_nDepth + 1, n, m_pSizes))
        return false;
    if (m_pSizes)
        (*m_pSizes)[slot] = n;
    m_nSize += GetHeaderSize(tag, n) + n;
    return true;
}
bool CDERSizeComputer::OnSequence(const BSE::CBasicArray<void*>& elements) { return OnStruct(0x20, 16, elements); }
bool CDERSizeComputer::OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) {
    return OnStruct(flags, tag, elements);
}
// The value brings its own header, so only its bytes count.
bool CDERSizeComputer::OnEncodedValue(const unsigned char*, std::uint64_t size) {
    m_nSize += size;
    return true;
}

// CDEREncoder

bool CDEREncoder::OnNull() { return AddEncoding(m_target, 0, 5, nullptr, 0); }

bool CDEREncoder::OnBoolean(int value, const unsigned char* raw, std::uint64_t rawSize) {
    if (raw && rawSize)
        return AddEncoding(m_target, 0, 1, raw, rawSize);
    // DER wants FF for true: -1 cut to a byte is FF, and 0 stays 00.
    unsigned char b = static_cast<unsigned char>(-value);
    return AddEncoding(m_target, 0, 1, &b, 1);
}

bool CDEREncoder::OnInteger(int tag, int value, const unsigned char* raw, std::uint64_t rawSize) {
    if (raw && rawSize)
        return AddEncoding(m_target, 0, tag, raw, rawSize);
    unsigned char b[4];
    int n = MinimalInteger(value, b);
    return AddEncoding(m_target, 0, tag, b, static_cast<std::uint64_t>(n));
}

bool CDEREncoder::OnString(int flags, int tag, const unsigned char* data, std::uint64_t size) {
    return AddEncoding(m_target, flags, tag, data, size);
}

// No octet for the number of unused bits is added here, so block has to begin with it.
bool CDEREncoder::OnBitString(const unsigned char* block, std::uint64_t size) {
    return AddEncoding(m_target, 0, 3, block, size);
}

bool CDEREncoder::OnOctetString(const unsigned char* data, std::uint64_t size) {
    return AddEncoding(m_target, 0, 4, data, size);
}

bool CDEREncoder::OnObjectIdentifier(const int* arcs, int count) {
    if (count < 1)
        return false;
    std::uint64_t n = OidContentSize(arcs, count);
    if (!AddHeader(m_target, 0, 6, n))
        return false;
    // The single appends are not checked, because AddHeader has already made sure that all n
    // octets fit.
    ForEachSubidentifier(arcs, count, [&](std::uint64_t v) {
        int groups = Base128Octets(v);
        for (int g = groups - 1; g >= 0; --g)
            m_target.AppendByte(static_cast<unsigned char>(((v >> (7 * g)) & 0x7F) | (g ? 0x80 : 0)));
    });
    return true;
}

// Must run once per structure and before its elements, or the cursor would hand out the size of
// another structure. Without a record, or at its end, both pointers are dropped, and this encoder
// and those it creates compute sizes anew.
bool CDEREncoder::ContentSize(const BSE::CBasicArray<void*>& elements, std::uint64_t& size) {
    if (m_pSizes && m_pNext && *m_pNext < m_pSizes->size()) {
        size = (*m_pSizes)[(*m_pNext)++];
        return true;
    }
    m_pSizes = nullptr;
    m_pNext = nullptr;
    return SizeOfElements(elements, m_nDepth + 1, size);
}

bool CDEREncoder::OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& elements) {
    if (m_nDepth >= kMaxValueDepth)
        return false;
    std::uint64_t n;
    if (!ContentSize(elements, n))
        return false;
    // The constructed bit is added here, so the caller's flags need not contain it.
    if (!AddHeader(m_target, flags | 0x20, tag, n))
        return false;
    return EncodeElements(m_target, elements, m_nDepth + 1, m_pSizes, m_pNext);
}

bool CDEREncoder::OnSequence(const BSE::CBasicArray<void*>& elements) { return OnStruct(0x20, 16, elements); }

bool CDEREncoder::OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) {
    // With fewer than two elements there is nothing to sort, and the direct way needs no buffers.
    if (elements.GetCount() < 2)
        return OnStruct(flags, tag, elements);
    if (m_nDepth >= kMaxValueDepth)
        return false;
    std::uint64_t recorded;
    // The header below uses the measured total; this call is needed to move the cursor past the
    // slot of the set itself before the elements take theirs.
    if (!ContentSize(elements, recorded))
        return false;
    std::vector<std::vector<unsigned char>> encodings;
    encodings.reserve(static_cast<std::size_t>(elements.GetCount()));
    std::uint64_t total = 0;
    for (int i = 0; i < elements.GetCount(); ++i) {
        auto* v = static_cast<CDataValue*>(elements.GetAt(i));
        if (BSE::IsNull(v))
            return false;
        // Sizes the buffer for one element. It gets no record, so the shared list does not grow
        // during encoding.
        CDERSizeComputer computer(m_nDepth + 1);
        if (!v->Accept(computer))
            return false;
        CMessage m(computer.GetSize());
        // The elements are encoded in their stored order, which is the order of the recorded
        // sizes; only the finished bytes are sorted afterwards.
        CDEREncoder encoder(m, m_nDepth + 1, m_pSizes, m_pNext);
        if (!v->Accept(encoder))
            return false;
        encodings.emplace_back(m.GetData(), m.GetData() + m.GetLength());
        total += m.GetLength();
    }
    std::sort(encodings.begin(), encodings.end(), EncodingLess);
    if (!AddHeader(m_target, flags | 0x20, tag, total))
        return false;
    for (const auto& e : encodings)
        m_target.Append(e.data(), e.size());
    return true;
}

bool CDEREncoder::OnEncodedValue(const unsigned char* data, std::uint64_t size) {
    // No header is written for this value, so the room check that AddHeader makes for the others
    // has to be made here.
    if (size > m_target.GetCapacity() - m_target.GetLength() || (size && !data)) {
        BSE_TRACE("E", kComponent, "OnEncodedValue(): throw %d, nSize = %d", 1, static_cast<int>(size));
        return false;
    }
    return m_target.Append(data, size);
}

} // namespace SIG
