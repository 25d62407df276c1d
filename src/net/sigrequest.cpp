/*
 * Turns request type numbers into names for messages, and asks a protocol about a pair of type
 * numbers through its own record check.
 */
#include "net/sigrequest.h"

namespace SIGSVR {

const char* GetRequestTypeName(std::int32_t requestType) {
    static const char* const kNames[] = {"unknown", "signature creation", "informational", "ping", "validation",
                                         "login",   "logout",             "sign",          "identity",
                                         "certificates"};
    // Both bounds are checked before indexing: 9 answers "certificates", while -1 and 10 answer
    // "unknown".
    if (requestType < 0 || requestType >= static_cast<std::int32_t>(sizeof kNames / sizeof kNames[0]))
        return kNames[0];
    return kNames[requestType];
}

bool IProtocol::IsRequestTypeSupported(std::int32_t requestType, std::int32_t signatureType) {
    CRequest request;
    request.m_requestType = requestType;
    request.m_signatureType = signatureType;
    return IsRequestSupported(request);
}

} // namespace SIGSVR
