// ASN.1 values: the reference-counted tree in which every ASN.1 structure of the signature
// layer is held, and the visitor that walks it (DER size computer, DER encoder, XML dump).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/array.h"
#include "base/object.h"
#include "base/string.h"

namespace BSE {
class CDate;
template <class T> class IBasicStream;
} // namespace BSE

namespace SIG {

class CDataValueVisitor;

// The nesting limit of value trees: the decoder cuts deeper input, and the encoder, the size
// computer and the XML dump refuse to go deeper. CMS, certificates, CRLs and OCSP responses
// nest far less than this.
constexpr int kMaxValueDepth = 64;

// Base of every value. The tag is the universal tag number, or the tag number within the
// value's class; -1 for an encoded value.
class CDataValue : public BSE::CObject {
public:
    explicit CDataValue(int tag) : m_nTag(tag) {}

    int GetTag() const { return m_nTag; }
    bool IsValid() const override { return true; }

    virtual bool Accept(CDataValueVisitor& visitor) = 0;
    virtual int GetIntValue() const { return 0; }
    // The text as UTF-16 into the buffer (null: the needed size including the terminator).
    virtual int GetText(unsigned short* buffer, int size) const;
    virtual bool GetText(BSE::CBasicString<unsigned short>& text) const;
    virtual bool GetTime(BSE::CDate& date) const;
    virtual bool IsEqual(const char* text) const;
    // The content bytes (see each class); 0 and null by default.
    virtual std::uint64_t GetSize() const { return 0; }
    virtual const unsigned char* GetData() const { return nullptr; }
    virtual void Add(CDataValue* value);
    virtual CDataValue* GetAt(int index) const;
    virtual void SetAt(int index, CDataValue* value);
    virtual int GetCount() const { return 0; }
    virtual int FindTag(int tag) const;

protected:
    ~CDataValue() override = default;

private:
    const int m_nTag;
};

using CDataValuePtr = BSE::CObjectPtr<CDataValue>;

// A block of bytes owned by a value (C allocator); copies on construction.
class CByteBlock {
public:
    CByteBlock() = default;
    CByteBlock(const void* data, std::uint64_t size) { Assign(data, size); }
    ~CByteBlock();
    CByteBlock(const CByteBlock&) = delete;
    CByteBlock& operator=(const CByteBlock&) = delete;

    void Assign(const void* data, std::uint64_t size);
    // Takes over a block from BSE::AllocateOrThrow.
    void Attach(unsigned char* block, std::uint64_t size);
    const unsigned char* GetData() const { return m_pData; }
    unsigned char* GetData() { return m_pData; }
    std::uint64_t GetSize() const { return m_nSize; }

private:
    unsigned char* m_pData = nullptr;
    std::uint64_t m_nSize = 0;
};

// A complete DER encoding kept as bytes; re-encoded unchanged.
class CEncodedValue : public CDataValue {
public:
    CEncodedValue(const void* data, std::uint64_t size) : CDataValue(-1), m_data(data, size) {}
    bool Accept(CDataValueVisitor& visitor) override;
    std::uint64_t GetSize() const override { return m_data.GetSize(); }
    const unsigned char* GetData() const override { return m_data.GetData(); }

private:
    CByteBlock m_data;
};

class CNullValue : public CDataValue {
public:
    CNullValue() : CDataValue(5) {}
    bool Accept(CDataValueVisitor& visitor) override;
};

// A BOOLEAN. A decoded value keeps the content bytes it was read from (GetData), so that it
// re-encodes as read; a value built from a number has none and encodes as FF or 00.
class CBooleanValue : public CDataValue {
public:
    explicit CBooleanValue(int value) : CDataValue(1), m_nValue(value) {}
    CBooleanValue(int value, const void* raw, std::uint64_t rawSize)
        : CDataValue(1), m_nValue(value), m_raw(raw, rawSize) {}
    bool Accept(CDataValueVisitor& visitor) override;
    int GetIntValue() const override { return m_nValue; }
    std::uint64_t GetSize() const override { return m_raw.GetSize(); }
    const unsigned char* GetData() const override { return m_raw.GetData(); }

private:
    int m_nValue;
    CByteBlock m_raw;
};

// An INTEGER or ENUMERATED of up to 32 bits. Raw content bytes (up to 6) are kept when given:
// a decoded value re-encodes exactly as read; without them the minimal form is written.
class CIntegerValue : public CDataValue {
public:
    enum { eMaxRawSize = 6 };
    explicit CIntegerValue(int value) : CIntegerValue(2, value) {}
    CIntegerValue(int tag, int value) : CDataValue(tag), m_nValue(value) {}
    CIntegerValue(int tag, int value, const void* raw, std::uint64_t rawSize);
    bool Accept(CDataValueVisitor& visitor) override;
    int GetIntValue() const override { return m_nValue; }
    std::uint64_t GetSize() const override { return m_nRawSize; }
    const unsigned char* GetData() const override { return m_nRawSize ? m_aRaw : nullptr; }

private:
    int m_nValue;
    std::uint64_t m_nRawSize = 0;
    unsigned char m_aRaw[eMaxRawSize] = {};
};

// Every primitive value without a class of its own: strings, times, long integers, and the
// primitive values of the application, context-specific and private classes. Flags are the
// class bits of the identifier (0x40, 0x80, 0xC0, 0 universal); a decoded value read in the
// constructed form also keeps the constructed bit 0x20 and its content as read.
class CStringValue : public CDataValue {
public:
    CStringValue(int tag, const void* data, std::uint64_t size) : CStringValue(0, tag, data, size) {}
    CStringValue(int flags, int tag, const void* data, std::uint64_t size)
        : CDataValue(tag), m_nFlags(flags), m_data(data, size) {}
    // A UTCTime or GeneralizedTime of the date.
    explicit CStringValue(const BSE::CDate& date);
    bool Accept(CDataValueVisitor& visitor) override;
    int GetFlags() const { return m_nFlags; }
    int GetText(unsigned short* buffer, int size) const override;
    bool GetText(BSE::CBasicString<unsigned short>& text) const override;
    bool GetTime(BSE::CDate& date) const override;
    std::uint64_t GetSize() const override { return m_data.GetSize(); }
    const unsigned char* GetData() const override { return m_data.GetData(); }

private:
    static int TimeTag(const BSE::CDate& date);
    int m_nFlags;
    CByteBlock m_data;
};

// A BIT STRING: the block holds the number of unused bits, then the content bytes.
class CBitStringValue : public CDataValue {
public:
    CBitStringValue(const void* data, std::uint64_t size, int unusedBits);
    bool Accept(CDataValueVisitor& visitor) override;
    int GetUnusedBits() const { return m_block.GetData()[0]; }
    std::uint64_t GetSize() const override { return m_block.GetSize() - 1; }
    const unsigned char* GetData() const override { return m_block.GetData() + 1; }

private:
    CByteBlock m_block;
};

class COctetStringValue : public CDataValue {
public:
    COctetStringValue(const void* data, std::uint64_t size) : CDataValue(4), m_data(data, size) {}
    // The whole content of the stream (null: empty).
    explicit COctetStringValue(BSE::IBasicStream<unsigned char>* stream);
    // Takes over a block from BSE::AllocateOrThrow.
    COctetStringValue(unsigned char* block, std::uint64_t size, bool /*attach*/) : CDataValue(4) {
        m_data.Attach(block, size);
    }
    bool Accept(CDataValueVisitor& visitor) override;
    std::uint64_t GetSize() const override { return m_data.GetSize(); }
    const unsigned char* GetData() const override { return m_data.GetData(); }

private:
    CByteBlock m_data;
};

class CObjectIdentifier : public CDataValue {
public:
    enum { eMaxArcs = 64 };
    CObjectIdentifier(const int* arcs, int count);
    CObjectIdentifier(const CObjectIdentifier&) = delete;
    CObjectIdentifier& operator=(const CObjectIdentifier&) = delete;
    // From a dotted text such as "1.2.840.113549.1.7.2"; null gives no arcs.
    explicit CObjectIdentifier(const char* text);
    bool Accept(CDataValueVisitor& visitor) override;
    int GetText(unsigned short* buffer, int size) const override;
    bool GetText(BSE::CBasicString<unsigned short>& text) const override;
    bool IsEqual(const char* text) const override;
    // The dotted text in 8 bits.
    BSE::CBasicString<char> GetDottedText() const;
    const int* GetArcs() const { return m_pArcs; }
    int GetArcCount() const { return m_nCount; }

protected:
    ~CObjectIdentifier() override;

private:
    // Up to 64 arcs; a few are held inside the object, more in a block of their own.
    enum { eInlineArcs = 10 };
    void SetArcs(const int* arcs, int count);
    int m_aInline[eInlineArcs] = {};
    int* m_pArcs = m_aInline;
    int m_nCount = 0;
};

// A constructed value; each non-null element holds one reference.
class CStructValue : public CDataValue {
public:
    CStructValue(int flags, int tag) : CDataValue(tag), m_nFlags(flags | 0x20) {}
    bool Accept(CDataValueVisitor& visitor) override;
    int GetFlags() const { return m_nFlags; }
    void Add(CDataValue* value) override;
    CDataValue* GetAt(int index) const override;
    void SetAt(int index, CDataValue* value) override;
    int GetCount() const override { return m_elements.GetCount(); }
    int FindTag(int tag) const override;
    const BSE::CBasicArray<void*>& GetElements() const { return m_elements; }

protected:
    ~CStructValue() override;

private:
    int m_nFlags;
    BSE::CBasicArray<void*> m_elements;
};

// A SEQUENCE we build; always encodes as a universal SEQUENCE.
class CSequence : public CStructValue {
public:
    CSequence() : CStructValue(0x20, 16) {}
    bool Accept(CDataValueVisitor& visitor) override;
};

// A SET we build; its elements are encoded in DER order.
class CSet : public CStructValue {
public:
    CSet() : CStructValue(0x20, 17) {}
    CSet(int classBits, int tag) : CStructValue(classBits | 0x20, tag) {}
    bool Accept(CDataValueVisitor& visitor) override;
};

// The visitor over value trees. OnBoolean and OnInteger also receive the raw content bytes
// the value was read from (null and 0 for values built from a number).
class CDataValueVisitor {
public:
    virtual ~CDataValueVisitor() = default;
    virtual bool OnNull() = 0;
    virtual bool OnBoolean(int value, const unsigned char* raw, std::uint64_t rawSize) = 0;
    virtual bool OnInteger(int tag, int value, const unsigned char* raw, std::uint64_t rawSize) = 0;
    virtual bool OnString(int flags, int tag, const unsigned char* data, std::uint64_t size) = 0;
    virtual bool OnBitString(const unsigned char* block, std::uint64_t size) = 0;
    virtual bool OnOctetString(const unsigned char* data, std::uint64_t size) = 0;
    virtual bool OnObjectIdentifier(const int* arcs, int count) = 0;
    virtual bool OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& elements) = 0;
    virtual bool OnSequence(const BSE::CBasicArray<void*>& elements) = 0;
    virtual bool OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) = 0;
    virtual bool OnEncodedValue(const unsigned char* data, std::uint64_t size) = 0;
};

} // namespace SIG
