// A signature handler for the tests: detached CMS over the data source through OpenSSL, with a
// key and a self-signed certificate made by `openssl req` on first use. What it answers is
// steered by its configuration (error codes, oversized values, exceptions, entries for the
// security store); what it was asked is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sigtest {

struct SDoubleConfig {
    // Answers.
    int nSessionError = 0;
    std::u16string sessionMessage;
    int nDestroyError = 0;
    int nSizeError = 0;
    int64_t nSize = 8192;
    int nSignError = 0;
    bool bOversize = false;
    // 1 an error object, 2 anything else, thrown by the session creation; 3 and 4 the same
    // thrown by the signature creation.
    int nThrow = 0;
    std::vector<std::string> certs, ocsps, crls;
    // Validation: the answer and its message; the proof-of-existence dates by signature value
    // (value bytes, PDF date text); the answer to adding validation information.
    int nValidateResult = 0;
    std::u16string validateMessage;
    std::vector<std::pair<std::string, std::string>> poeDates;
    int nAddValidationResult = 0;
    // Observations.
    int nSessions = 0;
    int nSizeCalls = 0;
    int nSignCalls = 0;
    bool bSizeStoreGiven = false;
    bool bTimeStampUrlAtSign = false;
    int nDocumentTimeStamp = -1;
    std::vector<std::pair<std::u16string, std::string>> properties;
    std::string signedBytes;
    std::string validatedBytes;
    std::string validatedDate;
    int nValidateTimeStamp = -1;
    int nValidateCalls = 0;
    std::vector<std::string> addValidationDates;
};

SDoubleConfig& Config();
// While it lives, the signer's handler table is the double's (for a program in which another
// handler may have been taken first); the table before it is back afterwards.
class CDoubleInUse {
public:
    CDoubleInUse();
    ~CDoubleInUse();
    CDoubleInUse(const CDoubleInUse&) = delete;
    CDoubleInUse& operator=(const CDoubleInUse&) = delete;

private:
    struct SSaved;
    SSaved* m_pSaved;
};
void ResetDouble();
// The folder with key.pem and cert.pem (made on first call); empty when openssl failed.
const std::string& IdentityFolder();

} // namespace sigtest
