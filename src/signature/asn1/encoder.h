// The DER encoder and size computer over value trees.
#pragma once

#include <cstdint>

#include "signature/asn1/message.h"
#include "signature/asn1/values.h"

namespace SIG {

// Appends the encoding of the value at the message's length. A message of capacity 0 is first
// given a block of exactly the encoded size. False for a null value, a structure holding a null
// entry, a tree nested deeper than kMaxValueDepth, or a message too small for the encoding.
bool EncodeMessage(CMessage& message, CDataValue* value);

// Appends one identifier, length and content (class-and-form bits iFlags, tag id).
bool AddEncoding(CMessage& message, int iFlags, int id, const unsigned char* content, std::uint64_t nSize);

// Number of identifier and length octets for a tag and a content length.
std::uint64_t GetHeaderSize(int id, std::uint64_t nSize);

// Adds up the size of the DER encoding of the values it visits.
class CDERSizeComputer : public CDataValueVisitor {
public:
    CDERSizeComputer() = default;
    explicit CDERSizeComputer(int depth) : m_nDepth(depth) {}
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
};

// Writes the DER encoding of the values it visits into the target message. Values that were
// decoded keep the content bytes they were read from: INTEGERs and BOOLEANs with raw bytes are
// written with them, and decoded SETs (plain struct values) keep their element order; values
// built here get minimal integers, TRUE as FF, and CSet elements in DER order.
class CDEREncoder : public CDataValueVisitor {
public:
    explicit CDEREncoder(CMessage& target, int depth = 0) : m_target(target), m_nDepth(depth) {}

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
    CMessage& m_target;
    int m_nDepth;
};

} // namespace SIG
