/*
 * Turns the SubFilter name of a signature into its kind by an exact, case-sensitive comparison
 * with a fixed table, and traces a name that is absent or not listed.
 */
#include "validator/sigservices.h"

#include <cstring>

#include "base/trace.h"

namespace SIG {

int ParseSubFilter(const char* szSubFilter) {
    // Null and empty both give eKindNone, so a caller can tell an absent name from one the table
    // does not list, which gives eKindUnknown.
    if (szSubFilter == nullptr || *szSubFilter == 0) {
        BSE_TRACE("I", "PDF Signature Plugin", "Missing signature SubFilter.");
        return eKindNone;
    }
    static const struct {
        const char* m_szName;
        int m_nKind;
    } kKinds[] = {{"adbe.pkcs7.detached", eKindPKCS7Detached},
                  {"adbe.pkcs7.sha1", eKindPKCS7SHA1},
                  {"ETSI.RFC3161", eKindRFC3161},
                  {"ETSI.CAdES.detached", eKindCAdESDetached}};
    for (const auto& k : kKinds)
        if (std::strcmp(szSubFilter, k.m_szName) == 0)
            return k.m_nKind;
    BSE_TRACE("I", "PDF Signature Plugin", "Unknown signature SubFilter \"%s\".", szSubFilter);
    return eKindUnknown;
}

} // namespace SIG
