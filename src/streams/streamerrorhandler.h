// Error handlers that write what they take to a text stream.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "streams/stream.h"
#include "streams/textstream.h"

namespace BSE {

// An error handler that writes the errors it takes, and the messages reported by
// code, to its log stream (a text stream over a byte stream). Without a log stream
// nothing is written, but the base handler still records every reported code and
// applies its threshold and observer.
//
// An error is written as "0x%08X - %c - %S\n" (code, severity letter E, W or I, the
// message of at most 512 UTF-16 units) followed by "    - %s: %S\n" for each
// property that the message does not use. The first line is indented by two
// blanks per nesting level when the handler is at the start of a line, each
// property line always; afterwards the handler is at a line start and the log is
// flushed. The handler never keeps the error.
//
// A message reported by code is the catalogue template of the code formatted with
// the arguments (an unknown code writes nothing), indented the same way when at a
// line start; the handler is at a line start afterwards exactly when the template
// ends with a line feed.
class CStreamErrorHandler : public CErrorHandler {
public:
    // The log stream over the byte stream (see SetStream); null: none. The second
    // argument is the text encoding of the log (1: the locale's).
    explicit CStreamErrorHandler(IBasicStream<unsigned char>* stream = nullptr, int encoding = 1);
    ~CStreamErrorHandler() override;

    // With a valid byte stream the log becomes a text stream over it in that
    // encoding (byte-order mark on, line feeds as line ends); otherwise there is
    // no log stream. The previous log stream is released.
    void SetStream(IBasicStream<unsigned char>* stream, int encoding);
    // The log stream, or null.
    CTextOutputStream* GetLogStream() const { return m_pLog.Get(); }

    void OnReport(uint32_t code, va_list args) override;
    bool OnHandleError(IError* error) override;

protected:
    // Two blanks per nesting level.
    void WriteIndentation();
    bool HasLog() const { return m_pLog && m_pLog->IsValid(); }

    CObjectPtr<CTextOutputStream> m_pLog;
};

// A stream handler (without log stream at first, encoding 1) that keeps the last
// error it took. With the echo flag on (the default) a taken error is first written
// to the log; with it off it is only kept.
class CAPIErrorHandler : public CStreamErrorHandler {
public:
    CAPIErrorHandler();
    ~CAPIErrorHandler() override;

    bool OnHandleError(IError* error) override;

    void SetEcho(bool echo) { m_bEcho = echo; }
    bool IsEcho() const { return m_bEcho; }

    // The error kept last, or null.
    const IError* GetLastError() const { return m_pLastError; }

    // The text of the last reported code (GetLastCode), in the handler's own buffer
    // of 512 units (longer texts are cut): the kept error's message when the kept
    // error has that code, else the system's text for codes 1 to 0x7FFF, else the
    // catalogue template of the code. Null when there is no such text or the text
    // still holds a percent sign. Valid until the next call.
    const unsigned short* GetLastErrorMessage();

private:
    IError* m_pLastError = nullptr;
    bool m_bEcho = true;
    unsigned short m_szMessage[512];
};

} // namespace BSE
