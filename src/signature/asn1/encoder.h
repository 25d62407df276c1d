// The DER encoder and size computer over value trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signature/asn1/message.h"
#include "signature/asn1/values.h"

namespace SIG {

// Appends the encoding of the value at the message's length. A message of capacity 0 is first
// given a block of exactly the encoded size. False for a null value, a structure holding a null
// entry, a tree nested deeper than kMaxValueDepth, or a message too small for the encoding.
bool EncodeMessage(CMessage& message, CDataValue* value);

// The DER encoding of a value (empty when it cannot be encoded).
std::string EncodeToString(CDataValue* pValue);

// Appends one identifier, length and content (class-and-form bits iFlags, tag id).
bool AddEncoding(CMessage& message, int iFlags, int id, const unsigned char* content, std::uint64_t nSize);

// Number of identifier and length octets for a tag and a content length.
std::uint64_t GetHeaderSize(int id, std::uint64_t nSize);

// Adds up the size of the DER encoding of the values it visits.
class CDERSizeComputer : public CDataValueVisitor {
public:
    CDERSizeComputer() = default;
    // sizes: when given, the content size of every structure is recorded there in visit
    // order, for an encoder that then need not compute them again.
    explicit CDERSizeComputer(int depth, std::vector<std::uint64_t>* sizes = nullptr)
        : m_nDepth(depth), m_pSizes(sizes) {}
    std::uint64_t GetSize() const { return m_nSize; }

    bool OnNull() override;
    bool OnBoolean(int value, const unsigned char* raw, std::uint64_t rawSize) override;
    bool OnInteger(int tag, int value, const unsigned char* raw, std::uint64_t rawSize) override;
    bool OnString(int flags, int tag, const unsigned char* data, std::uint64_t size) override;
    bool OnBitString(const unsigned char* block, std::uint64_t size) override;
    bool OnOctetString(const unsigned char* data, std::uint64_t size) override;
    bool OnObjectIdentifier(const int* arcs, int count) override;
    bool OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& elements) override;
    bool OnSequence(const BSE::CBasicArray<void*>& elements) override;
    bool OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) override;
    bool OnEncodedValue(const unsigned char* data, std::uint64_t size) override;

private:
    std::uint64_t m_nSize = 0;
    int m_nDepth = 0;
    std::vector<std::uint64_t>* m_pSizes = nullptr;
};

// Writes the DER encoding of the values it visits into the target message. Values that were
// decoded keep the content bytes they were read from: INTEGERs and BOOLEANs with raw bytes are
// written with them, and decoded SETs (plain struct values) keep their element order; values
// built here get minimal integers, TRUE as FF, and CSet elements in DER order.
class CDEREncoder : public CDataValueVisitor {
public:
    // sizes: the structure sizes a CDERSizeComputer recorded over the same value, consumed
    // from *next on; without them every structure computes its own.
    explicit CDEREncoder(CMessage& target, int depth = 0, const std::vector<std::uint64_t>* sizes = nullptr,
                         std::size_t* next = nullptr)
        : m_target(target), m_nDepth(depth), m_pSizes(sizes), m_pNext(next) {}

    bool OnNull() override;
    bool OnBoolean(int value, const unsigned char* raw, std::uint64_t rawSize) override;
    bool OnInteger(int tag, int value, const unsigned char* raw, std::uint64_t rawSize) override;
    bool OnString(int flags, int tag, const unsigned char* data, std::uint64_t size) override;
    bool OnBitString(const unsigned char* block, std::uint64_t size) override;
    bool OnOctetString(const unsigned char* data, std::uint64_t size) override;
    bool OnObjectIdentifier(const int* arcs, int count) override;
    bool OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& elements) override;
    bool OnSequence(const BSE::CBasicArray<void*>& elements) override;
    bool OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) override;
    bool OnEncodedValue(const unsigned char* data, std::uint64_t size) override;

private:
    bool ContentSize(const BSE::CBasicArray<void*>& elements, std::uint64_t& size);

    CMessage& m_target;
    int m_nDepth;
    const std::vector<std::uint64_t>* m_pSizes;
    std::size_t* m_pNext;
};

} // namespace SIG
