/*
 * Reads encoded items through count, get and add callbacks, decodes them, and caches the results
 * as a certificate store and a set of revocation data. Reading runs from a getter through
 * ForEachDecodedItem to the array source, and happens once per cache, on the first getter call.
 * Adding runs the other way: the item is encoded, offered to the source, and put into the cache
 * only if the source took it and the cache already exists. Items changed behind the callbacks
 * after a cache is built don't show up in it.
 */
#include "signature/session/dss.h"

#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"

namespace SIG {

namespace {

// Reads, decodes and hands every item of the source to the sink; unreadable items are skipped.
template <class TSink> void ForEachDecodedItem(IDSSArraySource* pSource, TSink sink) {
    std::vector<unsigned char> bytes;
    // The count is taken once, so items added while the loop runs are not visited; a null source
    // counts as empty.
    const int count = pSource != nullptr ? pSource->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (!pSource->GetItem(i, bytes))
            continue;
        CMessage message(bytes.data(), bytes.size());
        CDataValuePtr value;
        value.Attach(DecodeMessage(message));
        if (value)
            sink(value.Get());
    }
}

} // namespace

int CDSSArraySource::GetCount() { return m_pfCount != nullptr ? m_pfCount(m_pContext) : 0; }

bool CDSSArraySource::GetItem(int nIndex, std::vector<unsigned char>& buffer) {
    if (m_pfGet == nullptr)
        return false;
    // The callback is called twice: with a null buffer it reports the size, then it fills a buffer
    // of that size.
    const std::int64_t size = m_pfGet(m_pContext, nIndex, nullptr, 0);
    // The limit is checked before the resize, so a bad size can't force a huge allocation; exactly
    // 67108864 bytes still pass.
    if (size <= 0 || size > kMaxDSSItemBytes)
        return false;
    buffer.resize(static_cast<std::size_t>(size));
    // A second result that differs from the first rejects the item, though the buffer keeps its
    // new size.
    return m_pfGet(m_pContext, nIndex, buffer.data(), size) == size;
}

bool CDSSArraySource::AddItem(const unsigned char* pData, std::int64_t nSize) {
    return CanAdd() && pData != nullptr && nSize > 0 && m_pfAdd(m_pContext, pData, nSize) != 0;
}

CDSS::CDSS(IDSSArraySource* pCertificates, IDSSArraySource* pOCSPResponses, IDSSArraySource* pCRLs)
    : m_pCertificates(pCertificates), m_pOCSPResponses(pOCSPResponses), m_pCRLs(pCRLs) {}

BSE::CObjectPtr<CEmbeddedStore> CDSS::GetStore() {
    if (m_pStore.IsNull()) {
        BSE::CObjectPtr<CEmbeddedStore> store(new CEmbeddedStore("DSS Store"));
        ForEachDecodedItem(m_pCertificates, [&](CDataValue* value) {
            CCertificatePtr certificate(new CEmbeddedCertificate(value));
            store->AddCertificate(certificate);
        });
        m_pStore = store;
    }
    return m_pStore;
}

BSE::CObjectPtr<CRevocationInformation> CDSS::GetRevocationInformation() {
    if (m_pRevocationInformation.IsNull()) {
        BSE::CObjectPtr<CRevocationInformation> information(new CRevocationInformation());
        ForEachDecodedItem(m_pCRLs, [&](CDataValue* value) { information->AddCRL(value); });
        ForEachDecodedItem(m_pOCSPResponses, [&](CDataValue* value) { information->AddOCSPResponse(value); });
        m_pRevocationInformation = information;
    }
    return m_pRevocationInformation;
}

bool CDSS::AddCertificate(CCertificate* pCertificate) {
    CDataValuePtr encoded = pCertificate != nullptr ? pCertificate->GetEncoded() : nullptr;
    std::string der;
    // Bytes the certificate already carries are stored unchanged; encoding is the fallback.
    if (encoded && encoded->GetData() != nullptr)
        der.assign(reinterpret_cast<const char*>(encoded->GetData()), static_cast<std::size_t>(encoded->GetSize()));
    else
        der = EncodeToString(encoded);
    if (der.empty() || m_pCertificates.IsNull() ||
        !m_pCertificates->AddItem(reinterpret_cast<const unsigned char*>(der.data()), static_cast<std::int64_t>(der.size())))
        return false;
    // Without a store yet, nothing is lost: GetStore reads the source on first use.
    if (m_pStore)
        m_pStore->AddCertificate(pCertificate);
    return true;
}

bool CDSS::AddOCSPResponse(CDataValue* pValue) {
    const std::string der = EncodeToString(pValue);
    if (der.empty() || m_pOCSPResponses.IsNull() ||
        !m_pOCSPResponses->AddItem(reinterpret_cast<const unsigned char*>(der.data()), static_cast<std::int64_t>(der.size())))
        return false;
    if (m_pRevocationInformation)
        m_pRevocationInformation->AddOCSPResponse(pValue);
    return true;
}

bool CDSS::AddCRL(CDataValue* pValue) {
    const std::string der = EncodeToString(pValue);
    if (der.empty() || m_pCRLs.IsNull() ||
        !m_pCRLs->AddItem(reinterpret_cast<const unsigned char*>(der.data()), static_cast<std::int64_t>(der.size())))
        return false;
    if (m_pRevocationInformation)
        m_pRevocationInformation->AddCRL(pValue);
    return true;
}

// All three sources share one context pointer, which must outlive this object.
CDSSProvider::CDSSProvider(const TDSSCallbacks& c)
    : CDSS(new CDSSArraySource(c.pContext, c.pfCertCount, c.pfCertGet, c.pfCertAdd),
           new CDSSArraySource(c.pContext, c.pfOCSPCount, c.pfOCSPGet, c.pfOCSPAdd),
           new CDSSArraySource(c.pContext, c.pfCRLCount, c.pfCRLGet, c.pfCRLAdd)) {}

} // namespace SIG
