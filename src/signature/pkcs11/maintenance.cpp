// Token maintenance: importing, exporting and deleting certificates and keys.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"

namespace CrypTokI {

namespace {

constexpr CK_ULONG kCleanUpBatch = 200;
// Search rounds of one clean-up part: a module that reports deletions without removing the
// objects must not keep the clean-up going for ever.
constexpr int kMaxCleanUpRounds = 1000;

bool EncodeValue(SIG::CDataValue* pValue, std::vector<unsigned char>& bytes) {
    SIG::CMessage message;
    if (pValue == nullptr || !SIG::EncodeMessage(message, pValue))
        return false;
    bytes.assign(message.GetData(), message.GetData() + message.GetLength());
    return true;
}

// The object of the class with the CKA_ID, when exactly one matches the search (0 otherwise).
CK_OBJECT_HANDLE FindByClassAndId(CSession* pSession, CK_OBJECT_CLASS objectClass, std::vector<unsigned char>& id) {
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)}, {CKA_ID, id.data(), id.size()}};
    CObjectFinder finder(pSession, search, 2);
    CK_OBJECT_HANDLE h = 0;
    CK_ULONG nFound = 0;
    return finder.FindObjects(&h, 1, &nFound) && nFound == 1 ? h : 0;
}

void ContentWithoutLeadingZero(const SIG::CDataValue* pValue, std::vector<unsigned char>& bytes) {
    const unsigned char* p = pValue != nullptr ? pValue->GetData() : nullptr;
    std::size_t n = pValue != nullptr ? static_cast<std::size_t>(pValue->GetSize()) : 0;
    if (p != nullptr && n > 1 && p[0] == 0) {
        ++p;
        --n;
    }
    bytes.assign(p, p + (p != nullptr ? n : 0));
}

void ToCkDate(const BSE::CDate& date, CK_DATE& out) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", date.GetYear() % 10000, date.GetMonth() % 100, date.GetDay() % 100);
    std::memcpy(out.year, text, 4);
    std::memcpy(out.month, text + 4, 2);
    std::memcpy(out.day, text + 6, 2);
}

bool ReadID(CObjectFinder& finder, CK_OBJECT_HANDLE h, std::vector<unsigned char>& id) {
    CK_ATTRIBUTE a = {CKA_ID, nullptr, 0};
    if (!finder.GetAttributeValue(h, &a, 1) || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    id.resize(a.ulValueLen);
    a.pValue = id.empty() ? nullptr : id.data();
    return id.empty() || (finder.GetAttributeValue(h, &a, 1) && a.ulValueLen <= id.size());
}

} // namespace

int CSession::ImportCertificate(SIG::CCertificate* pCertificate, const unsigned short* szLabel, bool bTrusted,
                                SIG::CDataValue* pID, SIG::CDataValue* pPrivateKey) {
    if (m_hSession == 0)
        return 1;
    std::vector<unsigned char> der, subject, issuer;
    SIG::CDataValuePtr pEncoded = pCertificate != nullptr ? pCertificate->GetEncoded() : nullptr;
    if (!pEncoded || !EncodeValue(pEncoded.Get(), der) || der.empty()) {
        BSE_TRACE("D", kComponent, "Invalid certificate.");
        return 3;
    }
    SIG::CDataValuePtr pSubject = pCertificate->GetSubject();
    SIG::CDataValuePtr pIssuer = pCertificate->GetIssuer();
    EncodeValue(pSubject.Get(), subject);
    EncodeValue(pIssuer.Get(), issuer);
    SIG::CDataValuePtr pFingerprint = pCertificate->GetFingerprint();
    std::vector<unsigned char> id;
    if (pID != nullptr && pID->GetData() != nullptr)
        id.assign(pID->GetData(), pID->GetData() + pID->GetSize());
    else if (pFingerprint)
        id.assign(pFingerprint->GetData(), pFingerprint->GetData() + pFingerprint->GetSize());
    const unsigned short* szName = szLabel != nullptr ? szLabel : pCertificate->GetSubjectName();
    std::string label = szName != nullptr ? BSE::CBasicString<char>(szName).GetData() : "";

    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    CK_ULONG category = 2;
    std::vector<CK_ATTRIBUTE> attrs = {{CKA_CLASS, &certClass, sizeof(certClass)},
                                       {CKA_TOKEN, &yes, sizeof(yes)},
                                       {CKA_PRIVATE, &no, sizeof(no)},
                                       {CKA_LABEL, &label[0], label.size()},
                                       {CKA_CERTIFICATE_TYPE, &certType, sizeof(certType)},
                                       {CKA_SUBJECT, subject.data(), subject.size()},
                                       {CKA_ISSUER, issuer.data(), issuer.size()},
                                       {CKA_ID, id.data(), id.size()},
                                       {CKA_VALUE, der.data(), der.size()}};
    if (bTrusted && m_nInterfaceVersion >= 0x020A)
        attrs.push_back({CKA_TRUSTED, &yes, sizeof(yes)});
    if (bTrusted && m_nInterfaceVersion >= 0x0214)
        attrs.push_back({CKA_CERTIFICATE_CATEGORY, &category, sizeof(category)});
    CK_OBJECT_HANDLE hCert = 0;
    if (TraceCall("C_CreateObject(hCert)", m_pFunctions->C_CreateObject(m_hSession, attrs.data(), attrs.size(),
                                                                          &hCert)) != CKR_OK)
        return 3;
    OnObjectsChanged(+1);
    m_pStore = nullptr;
    if (pPrivateKey == nullptr)
        return 0;

    bool bOk = false;
    CK_OBJECT_HANDLE hKey = 0;
    do {
        SIG::CDataValuePtr pInfo;
        if (pPrivateKey->GetTag() == -1) {
            SIG::CMessage message(pPrivateKey->GetData(), pPrivateKey->GetSize());
            pInfo.Attach(SIG::DecodeMessage(message));
        } else {
            pInfo = pPrivateKey;
        }
        if (!pInfo || pInfo->GetCount() < 3 || pInfo->GetAt(0) == nullptr || pInfo->GetAt(0)->GetTag() != 2) {
            BSE_TRACE("E", kComponent, "Unable to import private key, because the key version is not supported.");
            break;
        }
        SIG::CDataValue* pAlgorithm = pInfo->GetAt(1);
        SIG::CDataValue* pKeyOctets = pInfo->GetAt(2);
        if (pKeyOctets == nullptr || pKeyOctets->GetTag() != 4) {
            BSE_TRACE("E", kComponent, "Private key has invalid type.");
            break;
        }
        std::string oid;
        if (pAlgorithm != nullptr && pAlgorithm->GetCount() > 0)
            if (auto* pOID = dynamic_cast<SIG::CObjectIdentifier*>(pAlgorithm->GetAt(0)))
                oid = pOID->GetDottedText().GetData();
        SIG::CMessage keyMessage(pKeyOctets->GetData(), pKeyOctets->GetSize());
        SIG::CDataValuePtr pKey;
        pKey.Attach(SIG::DecodeMessage(keyMessage));
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        CK_KEY_TYPE keyType = CKK_RSA;
        CK_DATE start{}, end{};
        BSE::CDate date;
        if (pCertificate->GetNotBefore(date))
            ToCkDate(date, start);
        if (pCertificate->GetNotAfter(date))
            ToCkDate(date, end);
        std::vector<std::vector<unsigned char>> parts;
        std::vector<CK_ATTRIBUTE> key = {{CKA_CLASS, &keyClass, sizeof(keyClass)},
                                         {CKA_TOKEN, &yes, sizeof(yes)},
                                         {CKA_PRIVATE, &yes, sizeof(yes)},
                                         {CKA_MODIFIABLE, &yes, sizeof(yes)},
                                         {CKA_LABEL, &label[0], label.size()},
                                         {CKA_KEY_TYPE, &keyType, sizeof(keyType)},
                                         {CKA_ID, id.data(), id.size()},
                                         {CKA_START_DATE, &start, sizeof(start)},
                                         {CKA_END_DATE, &end, sizeof(end)},
                                         {CKA_SUBJECT, subject.data(), subject.size()},
                                         {CKA_SENSITIVE, &yes, sizeof(yes)},
                                         {CKA_SIGN, &yes, sizeof(yes)}};
        if (oid == "1.2.840.113549.1.1.1") {
            if (!pKey || pKey->GetCount() < 9)
                break;
            const CK_ATTRIBUTE_TYPE types[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
                                               CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT};
            parts.resize(8);
            for (int i = 0; i < 8; ++i) {
                ContentWithoutLeadingZero(pKey->GetAt(i + 1), parts[i]);
                key.push_back({types[i], parts[i].data(), parts[i].size()});
            }
        } else if (oid == "1.2.840.10045.2.1") {
            const int nVersion = pKey && pKey->GetAt(0) != nullptr ? pKey->GetAt(0)->GetIntValue() : -1;
            if (nVersion != 1) {
                BSE_TRACE("E", kComponent, "Unable to import ECPrivateKey, because the key version %d is not supported.",
                          nVersion);
                break;
            }
            keyType = CKK_EC;
            parts.resize(2);
            if (pAlgorithm->GetCount() < 2 || !EncodeValue(pAlgorithm->GetAt(1), parts[0]) || pKey->GetCount() < 2)
                break;
            ContentWithoutLeadingZero(pKey->GetAt(1), parts[1]);
            key.push_back({CKA_EC_PARAMS, parts[0].data(), parts[0].size()});
            key.push_back({CKA_VALUE, parts[1].data(), parts[1].size()});
        } else {
            BSE_TRACE("E", kComponent, "Unable to import private key, because the key algorithm %s is not supported.",
                      oid.c_str());
            break;
        }
        if (TraceCall("C_CreateObject(hPrivateKey)",
                      m_pFunctions->C_CreateObject(m_hSession, key.data(), key.size(), &hKey)) != CKR_OK) {
            BSE_TRACE("D", kComponent, "Unable to import private key");
            hKey = 0;
            break;
        }
        OnObjectsChanged(+1);
        bOk = true;
    } while (false);
    m_pStore = nullptr;
    if (bOk)
        return 0;
    if (TraceCall("C_DestroyObject(hCert)", m_pFunctions->C_DestroyObject(m_hSession, hCert)) == CKR_OK)
        OnObjectsChanged(-1);
    return 3;
}

int CSession::ExportCertificate(BSE::IBasicStream<unsigned char>* pStream, int nIndex) {
    if (m_hSession == 0 || pStream == nullptr)
        return 3;
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certClass, sizeof(certClass)}};
    CObjectFinder finder(this, search, 1);
    CK_OBJECT_HANDLE handles[kCertificatesPerSearch];
    CK_ULONG nFound = 0;
    finder.FindObjects(handles, kCertificatesPerSearch, &nFound);
    BSE_TRACE("D", kComponent, "ExportCertificate: iThis %d, Count %d", nIndex, static_cast<int>(nFound));
    if (nIndex < 0 || static_cast<CK_ULONG>(nIndex) >= nFound)
        return 3;
    CK_ATTRIBUTE a = {CKA_VALUE, nullptr, 0};
    if (!finder.GetAttributeValue(handles[nIndex], &a, 1) || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return 3;
    std::vector<unsigned char> value(a.ulValueLen);
    a.pValue = value.data();
    if (!finder.GetAttributeValue(handles[nIndex], &a, 1) || a.ulValueLen > value.size())
        return 3;
    return pStream->WriteAll(value.data(), a.ulValueLen) ? 0 : 3;
}

bool CSession::DeleteCertificate(const unsigned char* pID, std::size_t nIDLength, CK_OBJECT_HANDLE hCertificate) {
    if (m_hSession == 0)
        return false;
    std::vector<unsigned char> id(pID, pID + (pID != nullptr ? nIDLength : 0));
    bool bKeyDestroyed = false;
    const CK_OBJECT_HANDLE hKey = FindByClassAndId(this, CKO_PRIVATE_KEY, id);
    if (hKey != 0 && TraceCall("C_DestroyObject(hPrivateKey)", m_pFunctions->C_DestroyObject(m_hSession, hKey)) == CKR_OK) {
        bKeyDestroyed = true;
        OnObjectsChanged(-1);
    }
    if (hCertificate == 0) {
        hCertificate = FindByClassAndId(this, CKO_CERTIFICATE, id);
        if (hCertificate == 0) {
            BSE_TRACE("E", kComponent, "DeleteCertificate(): Certificate not found.");
            return bKeyDestroyed;
        }
    }
    if (TraceCall("C_DestroyObject(hCert)", m_pFunctions->C_DestroyObject(m_hSession, hCertificate)) != CKR_OK)
        return false;
    OnObjectsChanged(-1);
    return true;
}

int CSession::DeleteCertificateAt(int nIndex) {
    if (m_hSession == 0)
        return 3;
    m_pStore = nullptr;
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certClass, sizeof(certClass)}};
    CObjectFinder finder(this, search, 1);
    CK_OBJECT_HANDLE handles[kCertificatesPerSearch];
    CK_ULONG nFound = 0;
    finder.FindObjects(handles, kCertificatesPerSearch, &nFound);
    if (nIndex < 0 || static_cast<CK_ULONG>(nIndex) >= nFound)
        return 3;
    if (TraceCall("C_DestroyObject()", m_pFunctions->C_DestroyObject(m_hSession, handles[nIndex])) != CKR_OK)
        return 3;
    OnObjectsChanged(-1);
    return 0;
}

bool CSession::HasPrivateKey(CCertificate* pCertificate, bool& bHasKey) {
    bHasKey = false;
    if (m_hSession == 0 || pCertificate == nullptr)
        return false;
    std::vector<unsigned char> id = pCertificate->GetID();
    bHasKey = FindByClassAndId(this, CKO_PRIVATE_KEY, id) != 0;
    return true;
}

bool CSession::GetCertificateLabel(CCertificate* pCertificate, BSE::CBasicString<unsigned short>& label) {
    label = BSE::CBasicString<unsigned short>();
    if (m_hSession == 0 || pCertificate == nullptr)
        return false;
    std::vector<unsigned char> id = pCertificate->GetID();
    const CK_OBJECT_HANDLE h = FindByClassAndId(this, CKO_CERTIFICATE, id);
    if (h == 0)
        return false;
    CSessionLock lock(this);
    auto getAttribute = [&](CK_ATTRIBUTE& a) {
        return TraceCall("C_GetAttributeValue()", m_pFunctions->C_GetAttributeValue(m_hSession, h, &a, 1)) == CKR_OK;
    };
    CK_ATTRIBUTE a = {CKA_LABEL, nullptr, 0};
    if (!getAttribute(a) || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    std::string text(a.ulValueLen, '\0');
    a.pValue = &text[0];
    if (getAttribute(a) && a.ulValueLen <= text.size()) {
        text.resize(a.ulValueLen);
        label = BSE::CBasicString<unsigned short>(text.c_str());
    }
    return true;
}

bool CSession::CleanUp(int nFlags) {
    if (m_hSession == 0)
        return false;
    bool bAllOk = true;
    CK_BBOOL yes = CK_TRUE;
    if (nFlags & 8) {
        int nRounds = 0;
        for (bool bMore = true; bMore && nRounds < kMaxCleanUpRounds; ++nRounds) {
            CK_ATTRIBUTE search[] = {{CKA_TOKEN, &yes, sizeof(yes)}};
            CObjectFinder finder(this, search, 1);
            CK_OBJECT_HANDLE handles[kCleanUpBatch];
            CK_ULONG nFound = 0;
            bMore = finder.FindObjects(handles, kCleanUpBatch, &nFound) && nFound > 0;
            for (CK_ULONG i = 0; bMore && i < nFound; ++i) {
                if (TraceCall("C_DestroyObject(hObj)", m_pFunctions->C_DestroyObject(m_hSession, handles[i])) != CKR_OK) {
                    bAllOk = false;
                    bMore = false;
                } else {
                    OnObjectsChanged(-1);
                }
            }
        }
    }
    // Deletions by the IDs of certificates (4), all private keys (2) or expired keys (1).
    char today[32] = {};
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(today, sizeof(today), "%04d%02d%02d", (local.tm_year + 1900) % 10000, local.tm_mon + 1,
                      local.tm_mday);
    }
    const struct {
        int nFlag;
        CK_OBJECT_CLASS cls;
        bool bExpiredOnly;
    } parts[] = {{4, CKO_CERTIFICATE, false}, {2, CKO_PRIVATE_KEY, false}, {1, CKO_PRIVATE_KEY, true}};
    for (const auto& part : parts) {
        if ((nFlags & part.nFlag) == 0)
            continue;
        int nRounds = 0;
        for (bool bMore = true; bMore && bAllOk && nRounds < kMaxCleanUpRounds; ++nRounds) {
            std::vector<std::vector<unsigned char>> ids;
            {
                CK_OBJECT_CLASS cls = part.cls;
                CK_ATTRIBUTE search[] = {{CKA_CLASS, &cls, sizeof(cls)}};
                CObjectFinder finder(this, search, 1);
                CK_OBJECT_HANDLE handles[kCleanUpBatch];
                CK_ULONG nFound = 0;
                if (!finder.FindObjects(handles, kCleanUpBatch, &nFound))
                    nFound = 0;
                for (CK_ULONG i = 0; i < nFound; ++i) {
                    if (part.bExpiredOnly) {
                        char end[8] = {};
                        CK_ATTRIBUTE a = {CKA_END_DATE, nullptr, 0};
                        if (!finder.GetAttributeValue(handles[i], &a, 1) || a.ulValueLen != sizeof(end))
                            continue;
                        a.pValue = end;
                        if (!finder.GetAttributeValue(handles[i], &a, 1) || a.ulValueLen != sizeof(end) ||
                            std::memcmp(end, today, sizeof(end)) >= 0)
                            continue;
                    }
                    std::vector<unsigned char> id;
                    if (ReadID(finder, handles[i], id))
                        ids.push_back(id);
                }
            }
            bMore = !ids.empty();
            for (const auto& id : ids) {
                if (!DeleteCertificate(id.data(), id.size(), 0)) {
                    bAllOk = false;
                    break;
                }
            }
        }
    }
    m_pStore = nullptr;
    return bAllOk;
}

} // namespace CrypTokI
