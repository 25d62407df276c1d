#include "signature/service/asn1protocol.h"

#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"

namespace SIGSVR {

namespace {

enum { eTagInteger = 2, eTagOctetString = 4, eTagNull = 5, eTagUtf8String = 12, eTagSequence = 16 };

const char kRequestType[] = "application/x-signature-request";
const char kRequestTypeAlt[] = "application/signature-request";
const char kResponseType[] = "application/x-signature-response";
const char kResponseTypeAlt[] = "application/signature-response";

bool Equals(const char* a, const char* b) {
    return a != nullptr && std::strcmp(a, b) == 0;
}

SIG::CDataValue* Utf8Value(const BSE::CBasicString<unsigned short>& text) {
    const BSE::CBasicString<char> utf8 = ToUtf8(text.GetData());
    return new SIG::CStringValue(eTagUtf8String, utf8.GetData(), utf8.GetLength());
}

SIG::CDataValue* Utf8Value(const char* text) {
    return new SIG::CStringValue(eTagUtf8String, text, std::strlen(text));
}

// Reads the elements of a message one after the other.
class CCursor {
public:
    explicit CCursor(const SIG::CDataValue* pMessage) : m_pMessage(pMessage) {}
    // The next element (null at the end) and its tag (-1 at the end).
    SIG::CDataValue* Next(int& tag) {
        SIG::CDataValue* p =
            m_pMessage != nullptr && m_index < m_pMessage->GetCount() ? m_pMessage->GetAt(m_index) : nullptr;
        ++m_index;
        tag = p != nullptr ? p->GetTag() : -1;
        return p;
    }

private:
    const SIG::CDataValue* m_pMessage;
    int m_index = 0;
};

std::int32_t Text16(const SIG::CDataValue* p, BSE::CBasicString<unsigned short>& text) {
    text.Clear();
    if (p != nullptr)
        p->GetText(text);
    return 0;
}

// The URL without user information, and that user information.
void SplitCredentials(const BSE::CUriReference& url, BSE::CBasicString<char>& plain,
                      BSE::CBasicString<char>& user) {
    BSE::CUriReference shown(url);
    user = shown.m_authority.m_userInfo;
    shown.m_authority.m_userInfo.Clear();
    shown.m_authority.Compose();
    shown.Compose();
    plain = shown.m_text;
}

} // namespace

bool CProtocolASN1::IsRequestSupported(const CRequest& request) {
    switch (request.m_requestType) {
    case eRequestSignatureCreation:
    case eRequestInformational:
        return request.m_signatureType == 1 || (request.m_signatureType == 5 && m_version > 2);
    case eRequestPing:
        return true;
    default:
        return false;
    }
}

const char* CProtocolASN1::GetResponseContentType(const char* requestContentType) {
    return Equals(requestContentType, kRequestTypeAlt) ? kResponseTypeAlt : kResponseType;
}

bool CProtocolASN1::Write(SIG::CDataValue* pMessage, BSE::IBasicStream<unsigned char>* output) {
    SIG::CMessage message;
    if (output == nullptr || !SIG::EncodeMessage(message, pMessage) ||
        output->Write(message.GetData(), static_cast<std::size_t>(message.GetLength())) !=
            message.GetLength())
        return Fail("Failed to encode ASN.1 message.");
    return true;
}

SIG::CDataValuePtr CProtocolASN1::ReadMessage(BSE::IBasicStream<unsigned char>* input) {
    SIG::CDataValuePtr pValue;
    if (input == nullptr)
        return pValue;
    input->Reset();
    std::vector<unsigned char> bytes;
    unsigned char buffer[8192];
    for (;;) {
        const std::size_t got = input->Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        if (static_cast<std::int64_t>(bytes.size() + got) > kMaxASN1MessageBytes)
            return pValue;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.empty())
        return pValue;
    SIG::CMessage message(bytes.data(), bytes.size());
    pValue.Attach(SIG::DecodeMessage(message));
    if (pValue && pValue->GetTag() != eTagSequence)
        pValue = nullptr;
    return pValue;
}

bool CProtocolASN1::SerializeRequest(BSE::CHttpRequest&, const CRequest& request, SIG::CSessionProperties*,
                                     BSE::IBasicStream<unsigned char>* body) {
    SIG::CDataValuePtr pMessage(new SIG::CSequence());
    pMessage->Add(new SIG::CIntegerValue(m_version));
    pMessage->Add(new SIG::CIntegerValue(request.m_requestType));
    if (!request.m_samlToken.IsEmpty() || !request.m_passwordDigest.IsEmpty()) {
        const bool bToken = !request.m_samlToken.IsEmpty();
        const BSE::CBasicArray<unsigned char>& bytes =
            bToken ? request.m_samlToken : request.m_passwordDigest;
        SIG::CDataValuePtr pAuth(new SIG::CStructValue(0x80, bToken ? 1 : 0));
        pAuth->Add(new SIG::COctetStringValue(bytes.GetData(), static_cast<std::uint64_t>(bytes.GetCount())));
        pMessage->Add(pAuth.Get());
    } else {
        pMessage->Add(new SIG::CNullValue());
    }
    if (!request.m_fingerprint.IsEmpty()) {
        SIG::CDataValuePtr pKey(new SIG::CSequence());
        pKey->Add(new SIG::CIntegerValue(0));
        pKey->Add(new SIG::COctetStringValue(request.m_fingerprint.GetData(),
                                             static_cast<std::uint64_t>(request.m_fingerprint.GetCount())));
        pMessage->Add(pKey.Get());
    } else if (!request.m_issuer.IsEmpty() && !request.m_serialNumber.IsEmpty()) {
        SIG::CDataValuePtr pKey(new SIG::CSequence());
        pKey->Add(new SIG::CIntegerValue(1));
        pKey->Add(Utf8Value(request.m_issuer));
        pKey->Add(Utf8Value(request.m_serialNumber));
        pMessage->Add(pKey.Get());
    } else if (!request.m_subject.IsEmpty()) {
        SIG::CDataValuePtr pKey(new SIG::CSequence());
        pKey->Add(new SIG::CIntegerValue(2));
        pKey->Add(Utf8Value(request.m_subject));
        if (request.m_issuer.IsEmpty())
            pKey->Add(new SIG::CNullValue());
        else
            pKey->Add(Utf8Value(request.m_issuer));
        pMessage->Add(pKey.Get());
    } else {
        pMessage->Add(new SIG::CNullValue());
    }
    SIG::CDataValuePtr pDigest = request.m_hash ? request.m_hash->GetValue() : SIG::CDataValuePtr();
    const char* szOID = request.m_hash ? request.m_hash->GetAlgorithm() : nullptr;
    if (pDigest && szOID != nullptr) {
        SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
        pAlgorithm->Add(new SIG::CObjectIdentifier(szOID));
        pAlgorithm->Add(new SIG::CNullValue());
        SIG::CDataValuePtr pHash(new SIG::CSequence());
        pHash->Add(pAlgorithm.Get());
        pHash->Add(new SIG::COctetStringValue(pDigest->GetData(), pDigest->GetSize()));
        pMessage->Add(pHash.Get());
    } else {
        pMessage->Add(new SIG::CNullValue());
    }
    if (m_version > 2)
        pMessage->Add(new SIG::CIntegerValue(request.m_signatureType));
    if (request.m_addTimeStamp && !request.m_timeStampUrl.m_text.IsEmpty()) {
        BSE::CBasicString<char> plain, user;
        SplitCredentials(request.m_timeStampUrl, plain, user);
        SIG::CDataValuePtr pServer(new SIG::CSequence());
        pServer->Add(Utf8Value(plain.GetData()));
        if (user.IsEmpty())
            pServer->Add(new SIG::CNullValue());
        else
            pServer->Add(Utf8Value(user.GetData()));
        pMessage->Add(pServer.Get());
    } else {
        pMessage->Add(new SIG::CNullValue());
    }
    pMessage->Add(new SIG::CIntegerValue(request.m_revocationInfo != 0 ? 1 : 0));
    return Write(pMessage.Get(), body);
}

bool CProtocolASN1::ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int,
                                  SIG::CSessionProperties*, CResponse& response) {
    if (!Equals(contentType, kResponseType) && !Equals(contentType, kResponseTypeAlt))
        return Fail("Invalid content type: '%s'.", contentType != nullptr ? contentType : "(null)");
    response.m_requestType = eRequestUnknown;
    SIG::CDataValuePtr pMessage = ReadMessage(body);
    if (!pMessage)
        return Fail("Unable to decode message.");
    CCursor cursor(pMessage.Get());
    int tag = 0;
    SIG::CDataValue* p = cursor.Next(tag);
    if (tag != eTagInteger)
        return Fail("Message format version is missing.");
    m_version = p->GetIntValue();
    if (m_version > kASN1ProtocolVersion)
        return Fail("Message format version %d is not supported.", static_cast<int>(m_version));
    BSE_TRACE("D", kTraceComponent, "ASN.1 message format version: %d", static_cast<int>(m_version));
    p = cursor.Next(tag);
    if (tag != eTagInteger)
        return Fail("Invalid datatype for error code, expected integer.");
    response.m_resultCode = p->GetIntValue();
    response.m_message.Clear();
    if (m_version > 1) {
        p = cursor.Next(tag);
        if (tag == eTagUtf8String) {
            BSE::CBasicString<unsigned short> text;
            p->GetText(text);
            response.m_message = text.GetLength() > kMaxMessageUnits ? text.Mid(0, kMaxMessageUnits) : text;
        } else if (tag != eTagNull) {
            return Fail("Invalid format, expected error message.");
        }
    }
    if (response.m_resultCode == 6 && response.m_message.IsEmpty())
        response.m_message = MessageText("Private key not available.");
    p = cursor.Next(tag);
    response.m_signature.RemoveAll();
    response.m_signatureSize = 0;
    if (tag == eTagInteger)
        response.m_signatureSize = p->GetIntValue();
    else if (tag == eTagOctetString)
        AssignBytes(response.m_signature, p->GetData(), static_cast<std::size_t>(p->GetSize()));
    else if (tag != eTagNull)
        return Fail("Invalid format, expected signature or signature size.");
    return true;
}

bool CProtocolASN1::ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void*,
                                 CRequest& request) {
    if (!Equals(contentType, kRequestType) && !Equals(contentType, kRequestTypeAlt))
        return Fail("Invalid content type.");
    SIG::CDataValuePtr pMessage = ReadMessage(input);
    if (!pMessage)
        return Fail("Unable to decode message.");
    CCursor cursor(pMessage.Get());
    int tag = 0;
    SIG::CDataValue* p = cursor.Next(tag);
    if (tag != eTagInteger)
        return Fail("Invalid datatype for message format, expected integer.");
    const int version = p->GetIntValue();
    if (version > kASN1ProtocolVersion) {
        m_version = kASN1ProtocolVersion;
        return Fail("Message format version %d is not supported.", version);
    }
    m_version = version;
    BSE_TRACE("D", kTraceComponent, "ASN.1 message format version: %d", version);
    request.m_requestType = eRequestSignatureCreation;
    int authentication = 0;
    SIG::CDataValue* pAuth = nullptr;
    if (version <= 1) {
        pAuth = cursor.Next(tag);
    } else {
        p = cursor.Next(tag);
        if (tag != eTagInteger)
            return Fail("Invalid datatype for request type, expected integer.");
        const int type = p->GetIntValue();
        if (type < 1 || type > 3)
            return Fail("Unkown request type %d.", type);
        request.m_requestType = type;
        SIG::CDataValue* pTagged = cursor.Next(tag);
        if (tag != 0 && tag != 1)
            return Fail("Unkown authentication type %d.", tag);
        authentication = tag;
        pAuth = pTagged->GetCount() > 0 ? pTagged->GetAt(0) : nullptr;
    }
    if (pAuth == nullptr || pAuth->GetTag() != eTagOctetString)
        return Fail(authentication == 1 ? "Invalid datatype for SAML token, expected octet string."
                                        : "Invalid datatype for password digest, expected octet string.");
    AssignBytes(authentication == 1 ? request.m_samlToken : request.m_passwordDigest, pAuth->GetData(),
                static_cast<std::size_t>(pAuth->GetSize()));
    p = cursor.Next(tag);
    if (tag == eTagSequence) {
        CCursor key(p);
        int keyTag = 0;
        SIG::CDataValue* pMethod = key.Next(keyTag);
        if (keyTag != eTagInteger)
            return Fail("Invalid datatype for key selection method, expected integer.");
        const int method = pMethod->GetIntValue();
        SIG::CDataValue* pItem = key.Next(keyTag);
        if (method == 0) {
            if (keyTag != eTagOctetString)
                return Fail("Invalid datatype for key selection fingerprint, expected octet string.");
            AssignBytes(request.m_fingerprint, pItem->GetData(), static_cast<std::size_t>(pItem->GetSize()));
        } else if (method == 1) {
            if (keyTag != eTagUtf8String)
                return Fail("Invalid datatype for key selection issuer, expected UTF-8 string.");
            Text16(pItem, request.m_issuer);
            pItem = key.Next(keyTag);
            if (keyTag != eTagUtf8String)
                return Fail("Invalid datatype for key selection serial number, expected UTF-8 string.");
            Text16(pItem, request.m_serialNumber);
        } else if (method == 2) {
            if (keyTag != eTagUtf8String)
                return Fail("Invalid datatype for key selection subject, expected UTF-8 string.");
            Text16(pItem, request.m_subject);
            pItem = key.Next(keyTag);
            if (keyTag == eTagUtf8String)
                Text16(pItem, request.m_issuer);
            else if (keyTag != eTagNull)
                return Fail("Invalid datatype for key selection issuer, expected UTF-8 string or null.");
        } else {
            return Fail("Unkown key selection method %d.", method);
        }
    } else if (tag != eTagNull) {
        return Fail("Invalid datatype for key selection, expected sequence or null.");
    }
    p = cursor.Next(tag);
    if (tag != eTagNull) {
        request.m_hash = CreateHashFromValue(p);
        if (!request.m_hash)
            return Fail("Failed create hash algorithm for OID.");
    }
    request.m_signatureType = 1;
    if (version == 3) {
        p = cursor.Next(tag);
        if (tag != eTagInteger)
            return Fail("Invalid datatype for signature type, expected integer.");
        request.m_signatureType = p->GetIntValue();
    }
    p = cursor.Next(tag);
    if (tag == eTagSequence) {
        request.m_addTimeStamp = true;
        CCursor server(p);
        int serverTag = 0;
        SIG::CDataValue* pUrl = server.Next(serverTag);
        if (serverTag != eTagUtf8String)
            return Fail("Invalid datatype for time-stamp URL, expected UTF-8 string.");
        BSE::CBasicString<char> url(reinterpret_cast<const char*>(pUrl->GetData()),
                                    static_cast<std::size_t>(pUrl->GetSize()));
        request.m_timeStampUrl.SetText(url.GetData());
        SIG::CDataValue* pUser = server.Next(serverTag);
        if (serverTag == eTagUtf8String) {
            BSE::CBasicString<char> user(reinterpret_cast<const char*>(pUser->GetData()),
                                         static_cast<std::size_t>(pUser->GetSize()));
            request.m_timeStampUrl.m_authority.m_userInfo = user;
            request.m_timeStampUrl.m_authority.Compose();
            request.m_timeStampUrl.Compose();
        } else if (serverTag != eTagNull && serverTag != -1) {
            return Fail("Invalid datatype for time-stamp credentials, expected UTF-8 string or null.");
        }
    } else if (tag != eTagNull) {
        return Fail("Invalid datatype for time stamp server, expected sequence or null.");
    }
    p = cursor.Next(tag);
    if (tag != eTagInteger)
        return Fail("Invalid datatype for options, expected integer.");
    request.m_revocationInfo = (p->GetIntValue() & 1) != 0 ? 3 : 0;
    return true;
}

bool CProtocolASN1::SerializeResponse(const CResponse& response, void*,
                                      BSE::IBasicStream<unsigned char>* output) {
    SIG::CDataValuePtr pMessage(new SIG::CSequence());
    pMessage->Add(new SIG::CIntegerValue(m_version));
    pMessage->Add(new SIG::CIntegerValue(response.m_resultCode));
    if (m_version > 1) {
        if (response.m_message.IsEmpty())
            pMessage->Add(new SIG::CNullValue());
        else
            pMessage->Add(Utf8Value(response.m_message));
    }
    if (!response.m_signature.IsEmpty())
        pMessage->Add(new SIG::COctetStringValue(
            response.m_signature.GetData(), static_cast<std::uint64_t>(response.m_signature.GetCount())));
    else
        pMessage->Add(new SIG::CIntegerValue(response.m_signatureSize));
    return Write(pMessage.Get(), output);
}

} // namespace SIGSVR
