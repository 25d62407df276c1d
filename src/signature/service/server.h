// The server side of the ASN.1 signature protocol: a request message answered with a local
// signature session (a PKCS#11 session, for example). The embedding server receives and
// answers the HTTP exchange itself.
#pragma once

#include "signature/service/sigrequest.h"
#include "signature/session/session.h"
#include "streams/stream.h"

namespace SIGSVR {

// Reads one request message and answers a new memory stream holding the response (a
// reference the caller takes over: Attach it),
// or null when no response could be written (or the stream is null). The password of the
// token the requests must name (null: the empty password).
BSE::IBasicStream<unsigned char>* HandleSignatureRequest(SIG::CSession* pSession,
                                                         const unsigned short* szPassword,
                                                         BSE::IBasicStream<unsigned char>* pRequest);
// The work on parsed records: the password digest checked (in constant time), a ping
// answered, else the signature made by the session.
void ServeSignatureRequest(SIG::CSession* pSession, const unsigned short* szPassword, const CRequest& request,
                           CResponse& response);

} // namespace SIGSVR
