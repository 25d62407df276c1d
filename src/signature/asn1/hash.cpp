/*
 * Maps dotted digest OID texts to new hash objects by exact string comparison, and gives hashes
 * one kept result: GetValue calls Finish while no value is held and afterwards returns the held
 * one.
 */
#include "signature/asn1/hash.h"

#include <cstring>

namespace SIG {

const char g_szOID_OIWSEC_sha1[] = "1.3.14.3.2.26";
const char g_szOID_OIWSEC_sha256[] = "2.16.840.1.101.3.4.2.1";
const char g_szOID_OIWSEC_sha384[] = "2.16.840.1.101.3.4.2.2";
const char g_szOID_OIWSEC_sha512[] = "2.16.840.1.101.3.4.2.3";
const char g_szOID_RSA_MD5[] = "1.2.840.113549.2.5";

CDataValuePtr CHash::GetValue() {
    // Finish returns a reference that Attach takes over. A non-null value placed earlier by
    // SetValue means Finish is not called here.
    if (!m_pValue)
        m_pValue.Attach(Finish());
    return m_pValue;
}

CHash* CreateBSEHash(const char* szDigestOID) {
    if (!szDigestOID)
        return nullptr;
    if (std::strcmp(szDigestOID, g_szOID_OIWSEC_sha1) == 0)
        return new CSHA1Hash();
    if (std::strcmp(szDigestOID, g_szOID_OIWSEC_sha256) == 0)
        return new CSHA256Hash();
    if (std::strcmp(szDigestOID, g_szOID_OIWSEC_sha384) == 0)
        return new CSHA384Hash();
    if (std::strcmp(szDigestOID, g_szOID_OIWSEC_sha512) == 0)
        return new CSHA512Hash();
    if (std::strcmp(szDigestOID, g_szOID_RSA_MD5) == 0)
        return new CMD5Hash();
    return nullptr;
}

} // namespace SIG
