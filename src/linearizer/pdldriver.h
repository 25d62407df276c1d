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
    kPDLCannotOpen,    // the input cannot be opened
    kPDLWrongPassword, // the input is encrypted and the password does not open it
    kPDLEncrypted,     // the input's encryption is not the standard security handler's
    kPDLEncryptOutput, // the output's encryption cannot be set up
    kPDLNoPages,       // the input has no pages: nothing is written
    kPDLCannotCreate,  // the output cannot be created
    kPDLFailed,        // the rewrite failed (an object unreadable, a write failed)
};

// What a rewrite reads and how its output is encrypted. An output is encrypted when the input
// is or when encryption is asked: with a password given, with new keys for the passwords;
// without one, an encrypted input's encryption is taken over as it is (values, key and the
// identifier's first part). An encrypted input never comes out plain.
struct SPDLRewrite {
    std::string m_password;      // opens the input; never traced
    bool m_encrypt = false;      // encrypted output asked
    std::string m_userPassword;  // never traced
    std::string m_ownerPassword; // never traced; empty: the user password
    int m_permissions = -4;
    int m_keyBits = 0;    // 40 to 128 RC4, 128 AES-128, 256 AES-256
    std::string m_method; // "V2" (or empty) RC4, "AESV2", "AESV3"
    std::string m_detail; // the failure's detail ("" when none)
    int m_systemError = 0; // the system's error number when the output could not be made or written
};

// Asks for the standard security handler of revision 2 (RC4 40 bits), 3 (RC4 128 bits),
// 4 (AES-128) or 6 (AES-256) with the passwords; false for another revision.
bool PDLSetEncryption(SPDLRewrite& job, int revision, const std::string& user, const std::string& owner);

// From a file into a file: the output goes to a temporary file in the target's folder, which
// replaces the target only when everything succeeded (the target is left as it was otherwise).
EPDLResult PDLRewriteFile(const char* inputPath, const char* outputPath, SPDLRewrite& job);
// From a memory block into memory (out is replaced only on success).
EPDLResult PDLRewriteMemory(const void* data, std::int64_t length, std::vector<unsigned char>& out,
                            SPDLRewrite& job);
const char* PDLResultText(EPDLResult r);
// Writes the bytes to a temporary file in the target's folder that replaces the target on
// success.
bool PDLWriteFile(const std::vector<unsigned char>& data, const char* path);

// Installs the rewrite as the PDF file layer's linearized writer; the program's start-up
// calls it once.
void PDLInstallLinearizedWriter();
