// Where xmptool's commands read a packet from: a file holding the packet, or with --pdf the
// document metadata stream of a PDF file.
#pragma once

#include "base/errorcontext.h"
#include "streams/stream.h"

// A new stream (count 0) over the packet bytes, or null when the file cannot be read (with
// --pdf also when it is no PDF or has no /Metadata stream; an encrypted file is opened with
// the empty password). Errors go to the context.
BSE::IBasicStream<unsigned char>* OpenPacketInput(const char* szPath, bool bPdf, BSE::IErrorContext* pContext);
