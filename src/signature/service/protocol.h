// What the protocols of the remote signature service share: the error text with its trace,
// the hash whose digest arrived in a message, the password digest both sides compute, and
// Base64 between bytes and UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/array.h"
#include "base/object.h"
#include "base/string.h"
#include "signature/service/sigrequest.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/values.h"

namespace XML {
class CDocument;
} // namespace XML

namespace SIGSVR {

// The trace component of the service layer.
extern const char kTraceComponent[];
// Messages keep at most this many UTF-16 code units.
constexpr std::size_t kMaxMessageUnits = 255;

// A UTF-8 (or ASCII) text as UTF-16, cut at kMaxMessageUnits code units.
BSE::CBasicString<unsigned short> MessageText(const char* utf8);
// printf into a message (UTF-8 arguments), cut as MessageText; traced at severity E with the
// service component when bTrace.
BSE::CBasicString<unsigned short> FormatMessage(bool bTrace, const char* format, ...);
// A UTF-16 text as UTF-8.
BSE::CBasicString<char> ToUtf8(const unsigned short* text);
// A UTF-16 text in the locale's multibyte encoding (null: empty).
std::string ToLocal(const unsigned short* text);

// The base of the protocol classes: reference counting and the error text.
class CProtocolBase : public BSE::CObject, public IProtocol {
public:
    bool IsValid() const override { return true; }
    const unsigned short* GetErrorMessage() override { return m_errorText.GetData(); }

protected:
    ~CProtocolBase() override = default;
    // Formats the error text (UTF-8 arguments) and traces it; answers false.
    bool Fail(const char* format, ...);

    BSE::CBasicString<unsigned short> m_errorText;
};

// A hash whose digest was received, not computed: it takes no data and answers the received
// value.
class CHash : public SIG::CHash {
public:
    // The OID text is cut at 79 characters; null keeps none.
    CHash(const char* szOID, SIG::CDataValue* pDigest);
    bool Update(const void*, std::size_t) override { return false; }
    const char* GetAlgorithm() const override { return m_szOID[0] != 0 ? m_szOID : nullptr; }
    SIG::COctetStringValue* Finish() override { return nullptr; }

protected:
    ~CHash() override = default;

private:
    char m_szOID[80] = {};
};

// From SEQUENCE { AlgorithmIdentifier, digest }: a new hash (count 0: put it into a
// CHashPtr) with the algorithm's dotted OID and that digest value; null when an element is
// missing or the OID text is shorter than two characters.
CHash* CreateHashFromValue(const SIG::CDataValue* pValue);

// The 20-byte SHA-1 digest over two bytes per UTF-16 code unit: the unit shifted right by 8,
// then the unit modulo 255. Null or empty: the digest of the empty message.
void GetPasswordDigest(const unsigned short* szPassword, BSE::CBasicArray<unsigned char>& digest);

// Base64 (standard, "=" fill) of the bytes into the string.
bool EncodeBase64(const unsigned char* pData, std::size_t nLength, BSE::CBasicString<unsigned short>& text);
// The bytes of a Base64 text (taken in the locale's 8-bit form); false for null or bad text.
bool DecodeBase64(const unsigned short* szText, BSE::CBasicArray<unsigned char>& bytes);

// A service response parsed by the XML layer as untrusted input (no network, DTD or entity
// substitution, bounded nesting); null when it is no XML or carries a document type
// declaration, which no service message has (traced).
BSE::CObjectPtr<XML::CDocument> ParseServiceXml(BSE::IBasicStream<unsigned char>* pBody);

// Bytes into an array, replacing its content.
void AssignBytes(BSE::CBasicArray<unsigned char>& array, const unsigned char* pData, std::size_t nLength);

} // namespace SIGSVR
