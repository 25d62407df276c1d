// The error handler at the top of a pdfa-converter run and the usage text.
//
// The handler writes every message reported to it into the log (indented by two blanks per
// nesting level, at most 20) and, in verbose mode, echoes it to standard output with the same
// indentation; error objects take the stream handler's road (log only) and the last one is
// kept, so that the driver's open failures can name their cause.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "streams/streamerrorhandler.h"

class CErrorHandler : public BSE::CAPIErrorHandler {
public:
    CErrorHandler();
    ~CErrorHandler() override;

    void OnReport(uint32_t code, va_list args) override;

    // min(2 x nesting level, 20) blanks (empty for a level of 0 or below).
    const char* GetIndentation();

    // Echo every written message to the echo stream (standard output by default).
    bool m_verbose = false;
    std::FILE* m_pEcho = stdout;

    // While held, the message that a file was converted successfully is kept back, not written:
    // the output is not in place yet. ReleaseSuccessMessage writes it when the output was put
    // in place (bWrite) and drops it otherwise, and ends the holding.
    void HoldSuccessMessage() { m_bHoldSuccess = true; }
    void ReleaseSuccessMessage(bool bWrite);

private:
    // Reports the code with the arguments given (through OnReport).
    void Emit(uint32_t code, ...);

    char m_indent[21] = {};
    bool m_bHoldSuccess = false;
    bool m_bSuccessHeld = false;
    std::u16string m_successName; // the file name of the held message
};

// The version line and the usage text to the stream (standard output for the driver).
void PrintUsage(const char* szProgram, std::FILE* pOut = stdout);
