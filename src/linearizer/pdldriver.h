// The driver of a linearized rewrite, and the writer that the PDF file layer calls when it
// saves a file linearized.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace BSE {
template <class T> class IBasicStream;
}

// Why a rewrite failed (0: it did not).
enum EPDLResult {
    kPDLOk = 0,
    kPDLCannotOpen,      // the input cannot be opened
    kPDLWrongPassword,   // the input is encrypted and the password does not open it
    kPDLEncrypted,       // the input is encrypted: the security handler is not available
    kPDLEncryptOutput,   // encrypted output was asked: the security handler is not available
    kPDLNoPages,         // the input has no pages: nothing is written
    kPDLCannotCreate,    // the output cannot be created
    kPDLFailed,          // the rewrite failed (an object unreadable, a write failed)
};

struct SPDLRewrite {
    std::string m_password;     // opens the input; never traced
    bool m_encrypt = false;     // encrypted output asked (not available)
    std::string m_detail;       // the failure's detail ("" when none)
};

// From a file into a file: the output goes to a temporary file in the target's folder, which
// replaces the target only when everything succeeded (the target is left as it was otherwise).
EPDLResult PDLRewriteFile(const char* inputPath, const char* outputPath, SPDLRewrite& job);
// From a memory block into memory (out is replaced only on success).
EPDLResult PDLRewriteMemory(const void* data, std::int64_t length, std::vector<unsigned char>& out, SPDLRewrite& job);
const char* PDLResultText(EPDLResult r);
// Writes the bytes to a temporary file in the target's folder that replaces the target on
// success.
bool PDLWriteFile(const std::vector<unsigned char>& data, const char* path);

// Installs the rewrite as the PDF file layer's linearized writer; the program's start-up
// calls it once.
void PDLInstallLinearizedWriter();
