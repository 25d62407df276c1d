#include "signature/service/protocol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/hash.h"
#include "base/text.h"
#include "base/trace.h"
#include "streams/base64.h"
#include "streams/memorystream.h"
#include "xmp/xmlnode.h"

#include <libxml/tree.h>

namespace SIGSVR {

const char kTraceComponent[] = "SIGSVR";

BSE::CBasicString<unsigned short> MessageText(const char* utf8) {
    BSE::CBasicString<unsigned short> text;
    if (utf8 == nullptr)
        return text;
    const char* pos = utf8;
    const char* end = utf8 + std::strlen(utf8);
    while (pos < end && text.GetLength() < kMaxMessageUnits) {
        int codePoint = 0;
        pos = BSE::Utf8DecodeChar(codePoint, pos, end);
        if (codePoint < 0)
            codePoint = 0xFFFD;
        if (codePoint >= 0x10000) {
            if (text.GetLength() + 2 > kMaxMessageUnits)
                break;
            codePoint -= 0x10000;
            text.Append(static_cast<unsigned short>(0xD800 + (codePoint >> 10)));
            text.Append(static_cast<unsigned short>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            text.Append(static_cast<unsigned short>(codePoint));
        }
    }
    return text;
}

namespace {

std::string VFormat(const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

BSE::CBasicString<unsigned short> FormatMessage(bool bTrace, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormat(format, args);
    va_end(args);
    if (bTrace)
        BSE_TRACE("E", kTraceComponent, "%s", text.c_str());
    return MessageText(text.c_str());
}

BSE::CBasicString<char> ToUtf8(const unsigned short* text) {
    if (text == nullptr)
        return BSE::CBasicString<char>();
    const std::string utf8 = BSE::Utf16ToUtf8Text(text, BSE::kZeroTerminated);
    return BSE::CBasicString<char>(utf8.c_str(), utf8.size());
}

std::string ToLocal(const unsigned short* text) {
    if (text == nullptr)
        return std::string();
    std::string local(4 * BSE::StrLenU16(text) + 1, '\0');
    BSE::Utf16ToLocal(local.data(), local.size(), text);
    local.resize(std::strlen(local.c_str()));
    return local;
}

bool CProtocolBase::Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormat(format, args);
    va_end(args);
    BSE_TRACE("E", kTraceComponent, "%s", text.c_str());
    m_errorText = MessageText(text.c_str());
    return false;
}

CHash::CHash(const char* szOID, SIG::CDataValue* pDigest) {
    if (szOID != nullptr) {
        std::strncpy(m_szOID, szOID, sizeof m_szOID - 1);
        m_szOID[sizeof m_szOID - 1] = 0;
    }
    SetValue(pDigest);
}

CHash* CreateHashFromValue(const SIG::CDataValue* pValue) {
    if (pValue == nullptr || pValue->GetCount() < 2)
        return nullptr;
    const SIG::CDataValue* pAlgorithm = pValue->GetAt(0);
    SIG::CDataValue* pDigest = pValue->GetAt(1);
    if (pAlgorithm == nullptr || pDigest == nullptr || pAlgorithm->GetCount() < 1)
        return nullptr;
    const auto* pOID = dynamic_cast<const SIG::CObjectIdentifier*>(pAlgorithm->GetAt(0));
    if (pOID == nullptr)
        return nullptr;
    unsigned short units[80] = {};
    pOID->GetText(units, 80);
    units[79] = 0;
    if (BSE::StrLenU16(units) < 2)
        return nullptr;
    char oid[80] = {};
    for (int i = 0; i < 79 && units[i] != 0; ++i)
        oid[i] = units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
    return new CHash(oid, pDigest);
}

void GetPasswordDigest(const unsigned short* szPassword, BSE::CBasicArray<unsigned char>& digest) {
    BSE::CHashSHA1 sha1;
    for (const unsigned short* p = szPassword; p != nullptr && *p != 0; ++p) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(*p >> 8),
                                        static_cast<unsigned char>(*p % 255)};
        sha1.Update(bytes, 2);
    }
    unsigned char out[20];
    sha1.Final(out);
    AssignBytes(digest, out, sizeof out);
}

BSE::CObjectPtr<XML::CDocument> ParseServiceXml(BSE::IBasicStream<unsigned char>* pBody) {
    if (pBody == nullptr)
        return BSE::CObjectPtr<XML::CDocument>();
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument(pBody, nullptr, false));
    if (!pDoc->IsValid() || pDoc->GetDocumentElement() == nullptr)
        return BSE::CObjectPtr<XML::CDocument>();
    const _xmlDoc* pXml = pDoc->GetXmlDoc();
    if (pXml->intSubset != nullptr || pXml->extSubset != nullptr) {
        BSE_TRACE("E", kTraceComponent, "%s", "XML response with a document type declaration refused.");
        return BSE::CObjectPtr<XML::CDocument>();
    }
    return pDoc;
}

void AssignBytes(BSE::CBasicArray<unsigned char>& array, const unsigned char* pData, std::size_t nLength) {
    array.SetSize(static_cast<int>(nLength));
    if (nLength != 0)
        std::memcpy(array.GetData(), pData, nLength);
}

bool EncodeBase64(const unsigned char* pData, std::size_t nLength, BSE::CBasicString<unsigned short>& text) {
    text.Clear();
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream((nLength + 2) / 3 * 4, 8192));
    {
        BSE::CObjectPtr<BSE::CBase64EncodeFilter> pFilter(new BSE::CBase64EncodeFilter(pOut.Get()));
        if (nLength != 0 && pFilter->Write(pData, nLength) != nLength)
            return false;
        if (!pFilter->Close())
            return false;
    }
    pOut->Reset();
    unsigned char buffer[4096];
    for (;;) {
        const std::size_t got = pOut->Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        for (std::size_t i = 0; i < got; ++i)
            text.Append(static_cast<unsigned short>(buffer[i]));
    }
    return true;
}

bool DecodeBase64(const unsigned short* szText, BSE::CBasicArray<unsigned char>& bytes) {
    bytes.RemoveAll();
    if (szText == nullptr)
        return false;
    std::string local(4 * BSE::StrLenU16(szText) + 1, '\0');
    BSE::Utf16ToLocal(local.data(), local.size(), szText);
    local.resize(std::strlen(local.c_str()));
    BSE::CObjectPtr<BSE::CMemoryStream> pIn(new BSE::CMemoryStream(local.data(), local.size()));
    BSE::CObjectPtr<BSE::CBase64DecodeFilter> pFilter(new BSE::CBase64DecodeFilter(pIn.Get()));
    unsigned char buffer[4096];
    for (;;) {
        const std::ptrdiff_t got = pFilter->ReadEx(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (std::ptrdiff_t i = 0; i < got; ++i)
            bytes.Add(buffer[i]);
    }
    return true;
}

} // namespace SIGSVR
