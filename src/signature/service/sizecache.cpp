#include "signature/service/sizecache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/hash.h"

namespace SIGSVR {

namespace {

void AddText(BSE::CHashSHA1& sha1, const char* szName) {
    sha1.Update(szName, std::strlen(szName));
}

void AddUtf16(BSE::CHashSHA1& sha1, const char* szName, const BSE::CBasicString<unsigned short>& text) {
    if (text.IsEmpty())
        return;
    AddText(sha1, szName);
    for (std::size_t i = 0; i < text.GetLength(); ++i) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(text[i] & 0xFF),
                                        static_cast<unsigned char>(text[i] >> 8)};
        sha1.Update(bytes, 2);
    }
}

void AddNumber(BSE::CHashSHA1& sha1, const char* szName, std::int32_t value) {
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
    AddText(sha1, szName);
    AddText(sha1, number);
}

} // namespace

BSE::CFileCache<false>& GetSignatureSizeCache() {
    // Made once (thread-safe) and destroyed at exit.
    static BSE::CFileCache<false> cache("Signature Sizes");
    return cache;
}

void GetSignatureSizeKey(const CRequest& request, const char* szUrl, unsigned char key[20]) {
    BSE::CHashSHA1 sha1;
    AddText(sha1, "URL");
    AddText(sha1, szUrl != nullptr ? szUrl : "");
    AddUtf16(sha1, "IDENTITY", request.m_identity);
    if (!request.m_fingerprint.IsEmpty()) {
        AddText(sha1, "FINGERPRINT");
        sha1.Update(request.m_fingerprint.GetData(),
                    static_cast<std::size_t>(request.m_fingerprint.GetCount()));
    }
    AddUtf16(sha1, "SUBJECT", request.m_subject);
    AddUtf16(sha1, "ISSUER", request.m_issuer);
    AddUtf16(sha1, "SERIALNUMBER", request.m_serialNumber);
    if (request.m_addTimeStamp) {
        AddText(sha1, "ADDTIMESTAMP");
        if (!request.m_timeStampUrl.m_text.IsEmpty()) {
            AddText(sha1, "TIMESTAMPURL");
            AddText(sha1, request.m_timeStampUrl.m_text.GetData());
        }
    }
    AddNumber(sha1, "SIGTYPE", request.m_signatureType);
    AddUtf16(sha1, "PROFILE", request.m_profile);
    AddNumber(sha1, "REVOCATIONINFO", request.m_revocationInfo);
    sha1.Final(key);
}

std::string GetSignatureSizeFileName(const CRequest& request, const char* szUrl) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    unsigned char key[20];
    GetSignatureSizeKey(request, szUrl, key);
    std::string name;
    // 160 bits: 32 groups of 5, most significant bit first.
    for (int group = 0; group < 32; ++group) {
        int value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            const int n = group * 5 + bit;
            value = (value << 1) | ((key[n / 8] >> (7 - n % 8)) & 1);
        }
        name.push_back(kAlphabet[value]);
    }
    return name + ".bin";
}

std::uint32_t LookupSignatureSize(BSE::CFileCache<false>& cache, const char* szUrl, const CRequest& request) {
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pEntry(
        cache.Get(GetSignatureSizeFileName(request, szUrl).c_str()));
    if (!pEntry)
        return 0;
    char text[256] = {};
    const std::size_t got = pEntry->Read(reinterpret_cast<unsigned char*>(text), 255);
    text[got] = 0;
    unsigned int size = 0;
    if (std::sscanf(text, "%x", &size) != 1)
        return 0;
    return size;
}

bool StoreSignatureSize(BSE::CFileCache<false>& cache, const char* szUrl, const CRequest& request,
                        std::uint32_t size) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%x", size);
    return cache.Put(GetSignatureSizeFileName(request, szUrl).c_str(), text, static_cast<std::size_t>(n));
}

} // namespace SIGSVR
