// The readable XML-like dump of value trees.
#pragma once

#include "base/object.h"
#include "signature/asn1/values.h"

namespace BSE {
class CBufferedOutputStream;
template <class T> class IBasicStream;
} // namespace BSE

namespace SIG {

// Writes a value as indented, XML-like text, one element per value named after its ASN.1 type.
// Contents are not escaped. Nesting, encapsulated contents of OCTET STRINGs included, stops at
// kMaxValueDepth: deeper contents are shown in hexadecimal.
class CToXMLConverter : public CDataValueVisitor {
public:
    explicit CToXMLConverter(BSE::IBasicStream<unsigned char>* stream);
    ~CToXMLConverter() override;
    CToXMLConverter(const CToXMLConverter&) = delete;
    CToXMLConverter& operator=(const CToXMLConverter&) = delete;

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

    // Flushes the buffered text to the stream.
    bool Flush();

private:
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteBytes(const unsigned char* data, std::uint64_t size);
    void NewLine();
    void HexDump(const unsigned char* data, std::uint64_t size);
    bool Elements(int flags, int tag, const char* universalName, const BSE::CBasicArray<void*>& elements);

    int m_nDepth = 0;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pStream;
};

} // namespace SIG
