// Decrypts arbitrary data as encrypted stream data and as encrypted strings: the first byte
// chooses AES-128, AES-256 or RC4, the rest is the data.
#include <cstring>

#include "fuzz_decode_util.h"
#include "pdf/objects/crypt.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/string.h"

namespace {

// A security handler that is ready at once with a fixed key, so decryption runs without a password
// or an encryption dictionary.
class CFuzzHandler : public PDF::CSecurityHandler {
public:
    explicit CFuzzHandler(const char* szCipher) {
        m_pStringCipher.reset(PDF::CCryptAlgorithm::Create(szCipher));
        m_pStreamCipher.reset(PDF::CCryptAlgorithm::Create(szCipher));
        // All 32 bytes are filled (1, 8, 15 up to 218), though AESV2 and V2 use only the first 16.
        for (int i = 0; i < 32; ++i)
            m_key[i] = static_cast<unsigned char>(i * 7 + 1);
        m_nKeyLength = std::strcmp(szCipher, "AESV3") == 0 ? 32 : 16;
        m_bReady = true;
    }
    PDF::CObjectPtr CreateEncryptDictionary() override { return nullptr; }
    bool Authenticate(const PDF::CString&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* names[3] = {"AESV2", "AESV3", "V2"};
    CFuzzHandler handler(names[data[0] % 3]);
    // The byte that chose the cipher is also the object number: 4 selects AESV3 (4 % 3 = 1) and
    // object 4.
    handler.SetCurrentObject(data[0], 0);
    fuzzdecode::Run(data + 1, size - 1, [&](fuzzdecode::Stream* in, BSE::IErrorContext* context) {
        auto* f = new PDF::CDecryptFilter(in, handler.GetStreamCipher(), context);
        f->Init(&handler);
        return f;
    });
    PDF::CString in(data + 1, static_cast<int>(size - 1)), out;
    handler.DecryptString(in, out);
    // Decryption may drop a leading block and padding but can't add bytes, so a longer result is
    // reported as a crash.
    if (out.GetLength() > in.GetLength())
        std::abort();
    return 0;
}
