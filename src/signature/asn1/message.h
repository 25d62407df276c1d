// The byte buffer of the ASN.1 layer, the BER decoder into value trees and the header scanner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "signature/asn1/values.h"

namespace BSE {
template <class T> class IBasicStream;
}

namespace SIG {

// An encoded message: read by the decoder from the read position up to the length, written by
// the encoder at the length up to the capacity (the encoder never grows it).
class CMessage {
public:
    explicit CMessage(std::uint64_t capacity = 0);
    CMessage(const void* data, std::uint64_t size);
    virtual ~CMessage();
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;

    // Fills an empty message with the whole content of the stream.
    bool Read(BSE::IBasicStream<unsigned char>* stream);
    // Hexadecimal text in (up to the capacity; other characters than hexadecimal digits are
    // skipped) and out ("%02X" per byte).
    bool ReadHex(BSE::IBasicStream<unsigned char>* stream);
    bool WriteHex(BSE::IBasicStream<unsigned char>* stream) const;

    const unsigned char* GetData() const { return m_pData; }
    std::uint64_t GetLength() const { return m_nLength; }
    std::uint64_t GetCapacity() const { return m_nCapacity; }
    std::int64_t GetReadPosition() const { return m_nReadPosition; }
    void SetReadPosition(std::int64_t position) { m_nReadPosition = position; }
    bool IsDER() const { return m_bDER; }
    void SetDER(bool der) { m_bDER = der; }

    // For the encoder: allocates the block of an empty message without one.
    void Allocate(std::uint64_t capacity);
    // Appends bytes when they fit below the capacity; false otherwise (nothing written).
    bool Append(const void* data, std::uint64_t size);
    bool AppendByte(unsigned char b) { return Append(&b, 1); }

private:
    std::int64_t m_nReadPosition = 0;
    std::uint64_t m_nCapacity = 0;
    std::uint64_t m_nLength = 0;
    unsigned char* m_pData = nullptr;
    bool m_bDER = false;
};

// Decodes one value at the read position and leaves the read position after it; null when
// nothing decodes there. Constructed values nest at most kMaxValueDepth deep: deeper input is
// cut with a trace and the shorter tree returned.
CDataValue* DecodeValue(CMessage& message);
// Decodes from position 0; afterwards the message's DER flag tells whether the decoder met no
// construction that DER forbids (indefinite lengths, constructed BIT and OCTET STRINGs).
CDataValue* DecodeMessage(CMessage& message);
// DecodeMessage for a value found at the given nesting depth of an enclosing walk, so that
// the walk and the decoded tree together stay within kMaxValueDepth.
CDataValue* DecodeMessageAtDepth(CMessage& message, int depth);

// Reads element headers over raw bytes without building values.
class CScanner {
public:
    CScanner() = default;
    virtual ~CScanner() = default;

    // Reads one identifier and length; false when no byte is available.
    bool ReadHeader(const unsigned char* p, std::int64_t available);
    // The position just after the whole element at p, or null when its header cannot be read.
    const unsigned char* Skip(const unsigned char* p, std::int64_t available);

    int m_nClass = 0;
    int m_nConstructed = 0;
    int m_nTag = 0;
    const unsigned char* m_pContent = nullptr;
    std::int64_t m_nLength = 0;
};

} // namespace SIG
