/*
 * Derives and checks the keys of password-protected PDF files and encrypts or decrypts their
 * strings and streams. Reading goes from Open through Create, which parses the encryption
 * dictionary and checks its values, to Authenticate, which tries the password and leaves the file
 * key in m_key. Writing starts from passwords and permissions instead: the second constructor
 * computes the key and the check values, and CreateEncryptDictionary turns them into a dictionary.
 * The ciphers are set up from the handler for the current object, so the object numbers have to be
 * set before a string or stream is processed. Revisions 2 to 4 build the key from MD5 and RC4,
 * revisions 5 and 6 unwrap a random key with SHA-2 and AES-256.
 */
#include "pdf/objects/securityhandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/random.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr const char* kEncryption = "Encryption";
constexpr const char* kHandler = "PDF Security Handler";

// Fills up short passwords and is also the plaintext from which ComputeU derives its check value.
// A change to any byte would alter the keys and check values of revisions 2 to 4, so existing
// files would no longer open.
constexpr unsigned char kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The longest password of revisions 5 and 6, in bytes.
constexpr int kMaxR6Password = 127;

// Reals are accepted as well as integers. A missing entry or one of another type gives nDefault,
// and pFound lets the caller tell that from an entry that happens to hold the default value.
int64_t IntegerEntry(CObject* pDict, const char* szKey, int64_t nDefault, bool* pFound = nullptr) {
    CObjectPtr p = (*pDict)[szKey];
    bool found = p && (p->IsInteger() || p->IsReal());
    if (pFound)
        *pFound = found;
    return found ? p->GetIntegerValue() : nDefault;
}

// A missing entry and one of the wrong type both come back as an empty string, which the length
// checks in CStandardSecurityHandler::IsValid then refuse.
CString StringEntry(CObject* pDict, const char* szKey) {
    CObjectPtr p = (*pDict)[szKey];
    if (p && p->IsString())
        return CString(p->GetStringValue());
    return CString();
}

// Reported as an error (not as a bare message), so that error handlers and recorders take it
// and the file adds its name.
void ReportTo(BSE::IErrorContext* pContext, uint32_t nCode) {
    if (pContext != nullptr)
        BSE::ReportError(pContext, new CError(nCode));
}

const char* NameEntry(CObject* pDict, const char* szKey) {
    CObjectPtr p = (*pDict)[szKey];
    return p && p->IsName() ? p->GetName() : nullptr;
}

// Recognises the UTF-16 marks of both byte orders and the UTF-8 mark. The lengths are tested
// first, so an empty password is never read.
bool HasBOM(const CString& s) {
    const unsigned char* p = s.GetData();
    int n = s.GetLength();
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)))
        return true;
    return n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// The 32 bytes of a password padded (or cut) with the padding string.
void PadPassword(const unsigned char* pPassword, int nLength, unsigned char out[32]) {
    int n = std::clamp(nLength, 0, 32);
    if (n > 0)
        std::memcpy(out, pPassword, static_cast<size_t>(n));
    std::memcpy(out + n, kPadding, static_cast<size_t>(32 - n));
}

// RC4 XORs the data with a key stream, so this one routine both encrypts and decrypts, in place.
// Each call starts a fresh key stream.
void RC4(const unsigned char* pKey, int nKeyLength, unsigned char* pData, size_t n) {
    CRC4CryptAlgorithm rc4;
    rc4.SetDecryptionKey(pKey, nKeyLength);
    rc4.Decrypt(pData, pData, n);
}

// AES-256 in CBC mode with a zero IV and no padding over whole blocks.
void AES256(const unsigned char* pKey, bool bEncrypt, const unsigned char* pIn, unsigned char* pOut,
            size_t n) {
    static const unsigned char zero[16] = {};
    CAESV3CryptAlgorithm aes;
    if (bEncrypt) {
        aes.SetEncryptionKey(pKey, 32);
        aes.SetIV(zero);
        aes.Encrypt(pIn, pOut, n);
    } else {
        aes.SetDecryptionKey(pKey, 32);
        aes.SetIV(zero);
        aes.Decrypt(pIn, pOut, n);
    }
}

// The UTF-8 form of a password's text, at most 127 bytes.
std::vector<unsigned char> Utf8Form(const CString& password) {
    CTextString text(password);
    const unsigned short* pUnits = text.GetUnicode();
    int nUnits = text.GetUnicodeLength();
    std::vector<unsigned char> out;
    if (pUnits == nullptr || nUnits <= 0)
        return out;
    // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
    // units. The vector starts zeroed, and the length is then cut at the first zero byte.
    std::vector<char> buf(static_cast<size_t>(nUnits) * 3 + 4);
    size_t n = BSE::Utf16ToUtf8(pUnits, static_cast<size_t>(nUnits), buf.data(), buf.size());
    n = std::min(n, std::strlen(buf.data()));
    out.assign(buf.data(), buf.data() + std::min<size_t>(n, kMaxR6Password));
    return out;
}

} // namespace

// CSecurityHandler

CSecurityHandler::~CSecurityHandler() = default;

// Checks that key length and ciphers fit the V value. It looks at nothing specific to passwords,
// so the writing constructor can call it before O and U exist.
bool CSecurityHandler::IsValid() const {
    switch (m_nV) {
    case 1:
        if (m_nKeyLength != 5)
            return false;
        break;
    case 2:
        if (m_nKeyLength < 5 || m_nKeyLength > 16)
            return false;
        break;
    case 4:
        // RC4 crypt filters may use 5 to 16 bytes, AES-128 needs 16.
        if (m_nKeyLength < 5 || m_nKeyLength > 16)
            return false;
        // AES-128 has no shorter key form, so one AESV2 cipher on either side is enough to demand
        // 16 bytes.
        if (((m_pStringCipher && std::strcmp(m_pStringCipher->GetName(), "AESV2") == 0) ||
             (m_pStreamCipher && std::strcmp(m_pStreamCipher->GetName(), "AESV2") == 0)) &&
            m_nKeyLength != 16)
            return false;
        break;
    case 5:
        if (m_nKeyLength != 32)
            return false;
        break;
    default:
        return false;
    }
    // A missing cipher is acceptable only when the dictionary named Identity for that side.
    // Otherwise it stands for a crypt filter that could not be understood, and passing it would
    // leave encrypted data undecoded.
    if ((!m_pStringCipher && !m_bStringIdentity) || (!m_pStreamCipher && !m_bStreamIdentity))
        return false;
    // Both sides share one file key and one key length, so two different ciphers are refused. One
    // cipher beside Identity passes.
    if (m_pStringCipher && m_pStreamCipher &&
        std::strcmp(m_pStringCipher->GetName(), m_pStreamCipher->GetName()) != 0)
        return false;
    return true;
}

// The caller owns the returned handler, which is not yet authenticated. An argument that is no
// dictionary gives nullptr without a report; the other refusals are reported to pContext.
CSecurityHandler* CSecurityHandler::Create(CObject* pEncrypt, const CString& firstID,
                                           BSE::IErrorContext* pContext) {
    if (pEncrypt == nullptr || !pEncrypt->IsDictionary())
        return nullptr;
    if (IsName((*pEncrypt)["Filter"], "Standard")) {
        std::unique_ptr<CStandardSecurityHandler> p(new CStandardSecurityHandler(pEncrypt, firstID));
        if (p->IsValid())
            return p.release();
        ReportTo(pContext, MSG::kFileUsesAProprietarySecurityHandler);
        return nullptr;
    }
    // Only the Standard filter is supported. The SubFilter is looked at merely to choose the
    // message, so that public-key files are told apart from proprietary handlers.
    CObjectPtr pSub = (*pEncrypt)["SubFilter"];
    bool bPublicKey = IsName(pSub, "adbe.pkcs7.s3") || IsName(pSub, "adbe.pkcs7.s4") ||
                      IsName(pSub, "adbe.pkcs7.s5");
    ReportTo(pContext, bPublicKey ? MSG::kFileUsesASecurityAlgorithmThat : MSG::kFileUsesAProprietarySecurityHandler);
    return nullptr;
}

// Returns a handler only after the password has been accepted, and the caller then owns it. On the
// other paths the unique_ptr frees the handler.
CSecurityHandler* CSecurityHandler::Open(CObject* pEncrypt, const CString& firstID,
                                         const CString& password, BSE::IErrorContext* pContext) {
    std::unique_ptr<CSecurityHandler> p;
    try {
        p.reset(Create(pEncrypt, firstID, pContext));
        // Create has already reported its reason, so a second report here would duplicate it.
        if (!p)
            return nullptr;
        if (!p->Authenticate(password)) {
            ReportTo(pContext, MSG::kAuthenticationFailedDueToAWrong);
            return nullptr;
        }
    } catch (BSE::IError* pError) {
        BSE::DeleteError(pError);
        ReportTo(pContext, MSG::kFileUsesASecurityAlgorithmThat);
        return nullptr;
    } catch (...) {
        ReportTo(pContext, MSG::kFileUsesASecurityAlgorithmThat);
        return nullptr;
    }
    return p.release();
}

void CSecurityHandler::SetCurrentObject(CObject* pObject) {
    if (pObject == nullptr)
        SetCurrentObject(0, 0);
    else
        SetCurrentObject(pObject->GetObjNumber(), pObject->GetGenNumber());
}

// For a block cipher the output is the IV, the whole blocks and one final padded block. 20 bytes
// give whole = 16 and an output of 16 + 16 + 16 = 48 bytes; an empty string gives 32.
void CSecurityHandler::EncryptString(const CString& in, CString& out) {
    CCryptAlgorithm* c = m_pStringCipher.get();
    if (c == nullptr) {
        out = in;
        return;
    }
    int n = in.GetLength();
    // Zero means a cipher without IV and padding, whose output is as long as its input. Other
    // values lead to the layout in 16-byte blocks below.
    int a = c->InitEncryption(this);
    if (a == 0) {
        out.SetLength(n);
        if (n > 0)
            c->Encrypt(in.GetData(), out.GetData(), static_cast<size_t>(n));
        return;
    }
    int whole = n / 16 * 16;
    out.SetLength(16 + whole + 16);
    unsigned char* p = out.GetData();
    c->GenerateIV(p);
    if (whole > 0)
        c->Encrypt(in.GetData(), p + 16, static_cast<size_t>(whole));
    // Called even when no bytes are left over: a 16-byte input still gets a full block of padding,
    // because the reader takes the last byte of the data as the padding count.
    c->EncryptFinal(in.GetData() + whole, p + 16 + whole, static_cast<size_t>(n - whole));
}

// Reverses EncryptString. The plaintext is built in a separate string and moved at the end, so in
// and out may be the same object.
void CSecurityHandler::DecryptString(const CString& in, CString& out) {
    CCryptAlgorithm* c = m_pStringCipher.get();
    if (c == nullptr) {
        out = in;
        return;
    }
    int n = in.GetLength();
    int a = c->InitDecryption(this);
    if (a == 0) {
        CString result;
        result.SetLength(n);
        if (n > 0)
            c->Decrypt(in.GetData(), result.GetData(), static_cast<size_t>(n));
        out.MoveFrom(result);
        return;
    }
    if (n < 16) {
        // Too short to hold an IV: kept as it is.
        if (&out != &in)
            out = in;
        return;
    }
    // The first 16 bytes are the IV. An input of 48 bytes leaves whole = 32, and a last byte of 12
    // then gives 20 bytes of text. An input of just 16 bytes gives an empty string.
    int whole = (n - 16) / 16 * 16;
    CString result;
    result.SetLength(whole);
    c->SetIV(in.GetData());
    if (whole > 0)
        c->Decrypt(in.GetData() + 16, result.GetData(), static_cast<size_t>(whole));
    int p = whole > 0 ? result.GetData()[whole - 1] : 0;
    if (whole != n - 16 || p > 16) {
        // An incomplete last block is dropped; a bad padding byte removes one block.
        BSE_TRACE("E", kHandler, "Error in AES decrypt of string");
        if (p > 16)
            p = 16;
    }
    // With whole = 32 and a last byte of 200, the count has been limited to 16 and 16 bytes
    // remain. Damaged strings thus give as much text as possible instead of an error.
    result.SetLength(whole - std::min(p, whole));
    out.MoveFrom(result);
}

// Returns pRaw itself when there is nothing to decrypt or the stream is unusable, so the result
// may be the argument and not a new object.
IByteStream* CSecurityHandler::CreateDecryptStream(IByteStream* pRaw, int nObjNumber,
                                                   int nGenNumber) {
    if (!m_pStreamCipher || BSE::IsNull(pRaw) || !pRaw->IsValid())
        return pRaw;
    // The filter is initialised while the stream's own object numbers are in force. Restoring them
    // afterwards lets a stream be opened in the middle of decrypting another object's strings.
    int nSavedNum = m_nObjNumber, nSavedGen = m_nGenNumber;
    SetCurrentObject(nObjNumber, nGenNumber);
    CDecryptFilter* pFilter = new CDecryptFilter(pRaw, m_pStreamCipher.get());
    pFilter->Init(this);
    SetCurrentObject(nSavedNum, nSavedGen);
    return pFilter;
}

// Unlike CreateDecryptStream this returns nullptr, not the given stream, when no filter is
// created. The caller has to handle that both for a missing cipher and for an unusable output.
IByteStream* CSecurityHandler::CreateEncryptStream(IByteStream* pOutput, CObject* pObject) {
    if (!m_pStreamCipher || BSE::IsNull(pOutput) || !pOutput->IsValid())
        return nullptr;
    int nSavedNum = m_nObjNumber, nSavedGen = m_nGenNumber;
    SetCurrentObject(pObject);
    CEncryptFilter* pFilter = new CEncryptFilter(pOutput, m_pStreamCipher.get());
    pFilter->Init(this);
    SetCurrentObject(nSavedNum, nSavedGen);
    return pFilter;
}

// Gives the size after encryption, which can exceed n by an IV and padding. Without a cipher the
// data is written unchanged and n is returned.
int64_t CSecurityHandler::GetEncryptedStreamLength(int64_t n) const {
    return m_pStreamCipher ? m_pStreamCipher->GetOutputSize(n) : n;
}

int64_t CSecurityHandler::GetEncryptedStringLength(int64_t n) const {
    return m_pStringCipher ? m_pStringCipher->GetOutputSize(n) : n;
}

// V 3 and values outside 0 to 5 are traced and give version 0.0.
CVersion CSecurityHandler::GetRequiredVersion() const {
    if (m_nV >= 0 && m_nV <= 2)
        return CVersion(1, 2);
    if (m_nV == 4)
        return CVersion(1, 6);
    if (m_nV == 5)
        return CVersion(1, 7);
    BSE_TRACE("E", kEncryption, "Unknown V value %d of security handler.", m_nV);
    return CVersion(0, 0);
}

const char* CSecurityHandler::GetStringCipherName() const {
    return m_pStringCipher ? m_pStringCipher->GetName() : "";
}

const char* CSecurityHandler::GetStreamCipherName() const {
    return m_pStreamCipher ? m_pStreamCipher->GetName() : "";
}

// CStandardSecurityHandler: reading

CStandardSecurityHandler::CStandardSecurityHandler(CObject* pEncrypt, const CString& firstID)
    : m_firstID(firstID) {
    if (pEncrypt == nullptr || !pEncrypt->IsDictionary())
        return;
    m_nV = static_cast<int>(IntegerEntry(pEncrypt, "V", 0));
    bool bHasLength = false;
    int64_t nBits = IntegerEntry(pEncrypt, "Length", 40, &bHasLength);
    // The entry counts bits, the member bytes: 128 becomes 16. Clamping first keeps a huge or
    // negative number from overflowing the int.
    m_nKeyLength = static_cast<int>(std::clamp<int64_t>(nBits, 0, 4096) / 8);
    if (m_nV < 2)
        m_nKeyLength = 5;
    // RC4 of V 2 with a /Length that is absent or no key length in bits (a multiple of 8 from
    // 40 to 128): the 40-bit default first, the others when the password does not fit.
    if (m_nV == 2 && (!bHasLength || nBits % 8 != 0 || nBits < 40 || nBits > 128)) {
        m_bGuessKeyLength = true;
        m_nKeyLength = 5;
    }
    if (m_nV < 4) {
        m_pStringCipher.reset(new CRC4CryptAlgorithm);
        m_pStreamCipher.reset(new CRC4CryptAlgorithm);
    } else {
        CObjectPtr pCF = (*pEncrypt)["CF"];
        int nFilterKeyLength = 0; // from the crypt filters, 0 when they tell none
        // Returns the cipher for one side, and the caller takes ownership. Null with bIdentity set
        // means that data is left plain; null without it makes IsValid refuse the file.
        auto cipherFor = [&](const char* szKey, bool& bIdentity) -> CCryptAlgorithm* {
            const char* szName = NameEntry(pEncrypt, szKey);
            if (szName != nullptr && std::strcmp(szName, "Identity") == 0) {
                bIdentity = true;
                return nullptr;
            }
            if (!pCF || !pCF->IsDictionary() || szName == nullptr)
                return new CRC4CryptAlgorithm;
            CObjectPtr pFilter = pCF[szName];
            if (!pFilter || !pFilter->IsDictionary())
                return nullptr;
            const char* szMethod = NameEntry(pFilter, "CFM");
            if (szMethod == nullptr)
                return nullptr;
            CCryptAlgorithm* c = CCryptAlgorithm::Create(szMethod);
            if (c == nullptr)
                return nullptr;
            // The AES methods fix the key length whatever the filter's Length says. An RC4 filter
            // sets it only if the other side has not done so already.
            if (std::strcmp(c->GetName(), "AESV2") == 0) {
                nFilterKeyLength = 16;
            } else if (std::strcmp(c->GetName(), "AESV3") == 0) {
                nFilterKeyLength = 32;
            } else if (nFilterKeyLength == 0) {
                bool bFound = false;
                int64_t n = IntegerEntry(pFilter, "Length", 0, &bFound);
                // The filter's Length may be in bytes or in bits, and 40 is the dividing line: 16
                // is taken as 16 bytes, 128 as bits and so also as 16 bytes. The upper limit of
                // 256 bits gives 32 bytes.
                if (bFound && n > 0)
                    nFilterKeyLength = static_cast<int>(n >= 40 ? std::min<int64_t>(n, 256) / 8 : n);
            }
            return c;
        };
        m_pStringCipher.reset(cipherFor("StrF", m_bStringIdentity));
        m_pStreamCipher.reset(cipherFor("StmF", m_bStreamIdentity));
        // The filters take precedence over the Length of the encryption dictionary. If neither
        // tells a length, V 5 gets 32 bytes and the others 16.
        if (nFilterKeyLength > 0)
            m_nKeyLength = nFilterKeyLength;
        else if (!bHasLength)
            m_nKeyLength = m_nV == 5 ? 32 : 16;
    }
    m_nR = static_cast<int>(IntegerEntry(pEncrypt, "R", 0));
    m_O = StringEntry(pEncrypt, "O");
    m_U = StringEntry(pEncrypt, "U");
    // Going through uint32_t accepts both spellings of the 32-bit value: 4294967292 and -4 both
    // end up as -4. The exact bits matter because they are hashed into the file key.
    m_nP = static_cast<int>(static_cast<uint32_t>(IntegerEntry(pEncrypt, "P", 0)));
    // The mask keeps just the eight bits that ParsePermissions can set by letter and drops the
    // reserved ones.
    m_nPermissionFlags = m_nP & 0xF3C;
    m_bEncryptMetadata = true;
    if (m_nR > 3) {
        CObjectPtr pMeta = (*pEncrypt)["EncryptMetadata"];
        if (pMeta && pMeta->IsBoolean())
            m_bEncryptMetadata = pMeta->GetBooleanValue();
    }
    if (m_nR > 4) {
        m_OE = StringEntry(pEncrypt, "OE");
        m_UE = StringEntry(pEncrypt, "UE");
        m_Perms = StringEntry(pEncrypt, "Perms");
    }
}

// Requires the revision that belongs to V and strings long enough for the fixed offsets read
// later. V 0 and 3 get through this switch but are refused by the base class check at the end.
bool CStandardSecurityHandler::IsValid() const {
    bool bLong;
    switch (m_nV) {
    case 0:
    case 1:
        if (m_nR != 2)
            return false;
        bLong = false;
        break;
    case 2:
    case 3:
        if (m_nR != 3)
            return false;
        bLong = false;
        break;
    case 4:
        if (m_nR != 4)
            return false;
        bLong = false;
        break;
    case 5:
        if (m_nR != 5 && m_nR != 6)
            return false;
        bLong = true;
        break;
    default:
        bLong = m_nR >= 5;
        break;
    }
    if (bLong) {
        if (m_O.GetLength() < 48 || m_U.GetLength() < 48 || m_OE.GetLength() < 32 ||
            m_UE.GetLength() < 32)
            return false;
    } else if (m_O.GetLength() < 32 || m_U.GetLength() < 32) {
        return false;
    }
    return CSecurityHandler::IsValid();
}

// Revisions 2 to 4

void CStandardSecurityHandler::ComputeFileKey(const unsigned char* pPassword, int nLength) {
    int n = std::clamp(m_nKeyLength, 0, 16);
    unsigned char pad[32], digest[16];
    PadPassword(pPassword, nLength, pad);
    m_md5.Init();
    m_md5.Update(pad, 32);
    m_md5.Update(m_O.GetData() ? m_O.GetData() : pad, static_cast<size_t>(std::min(m_O.GetLength(), 32)));
    unsigned char p[4];
    uint32_t up = static_cast<uint32_t>(m_nP);
    // P is hashed with its lowest byte first, independent of the machine's byte order: -4 gives FC
    // FF FF FF.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(up >> (8 * i));
    m_md5.Update(p, 4);
    if (m_firstID.GetLength() > 0)
        m_md5.Update(m_firstID.GetData(), static_cast<size_t>(m_firstID.GetLength()));
    if (m_nR >= 4 && !m_bEncryptMetadata) {
        static const unsigned char ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        m_md5.Update(ff, 4);
    }
    m_md5.Final(digest);
    // The repeated rounds hash just the first n bytes of the digest, so another key length gives
    // an entirely different key and not a longer or shorter version of the same one.
    if (m_nR >= 3)
        for (int i = 0; i < 50; ++i)
            m_md5.Compute(digest, static_cast<size_t>(n), digest);
    std::memset(m_key, 0, sizeof(m_key));
    std::memcpy(m_key, digest, static_cast<size_t>(n));
}

// Computes the check value from m_key, so ComputeFileKey has to run first. Revision 2 encrypts the
// padding string once; later revisions encrypt an MD5 of padding and file ID 20 times.
void CStandardSecurityHandler::ComputeU(CString& out) {
    int n = std::clamp(m_nKeyLength, 0, 16);
    out.SetLength(32);
    unsigned char* u = out.GetData();
    if (m_nR == 2) {
        std::memcpy(u, kPadding, 32);
        RC4(m_key, n, u, 32);
        return;
    }
    m_md5.Init();
    m_md5.Update(kPadding, 32);
    if (m_firstID.GetLength() > 0)
        m_md5.Update(m_firstID.GetData(), static_cast<size_t>(m_firstID.GetLength()));
    m_md5.Final(u);
    unsigned char key[16];
    for (int i = 0; i < 20; ++i) {
        // Each pass XORs the key bytes with the pass number. Pass 0 therefore uses the file key
        // itself.
        for (int k = 0; k < n; ++k)
            key[k] = static_cast<unsigned char>(m_key[k] ^ i);
        RC4(key, n, u, 16);
    }
    // Just the first 16 bytes carry the check. The rest is filler to reach 32 bytes, which is why
    // AuthenticateUser compares no more than 16.
    std::memcpy(u + 16, kPadding, 16);
}

// Derives the key that protects the user password inside O. The extra rounds hash all 16 bytes,
// unlike those of ComputeFileKey, and n bytes are written to pOut.
void CStandardSecurityHandler::ComputeOwnerKey(const unsigned char* pPassword, int nLength,
                                               unsigned char* pOut) const {
    int n = std::clamp(m_nKeyLength, 0, 16);
    unsigned char pad[32], digest[16];
    PadPassword(pPassword, nLength, pad);
    BSE::CHashMD5 md5;
    md5.Compute(pad, 32, digest);
    if (m_nR >= 3)
        for (int i = 0; i < 50; ++i)
            md5.Compute(digest, 16, digest);
    std::memcpy(pOut, digest, static_cast<size_t>(n));
}

// Stores the padded user password in m_O, encrypted under a key from the owner password, so that
// the owner password can later recover it. It has to run before ComputeFileKey, which hashes m_O.
void CStandardSecurityHandler::ComputeO(const CString& user, const CString& owner) {
    int n = std::clamp(m_nKeyLength, 0, 16);
    unsigned char key[16], xkey[16];
    ComputeOwnerKey(owner.GetData(), owner.GetLength(), key);
    m_O.SetLength(32);
    unsigned char* o = m_O.GetData();
    PadPassword(user.GetData(), user.GetLength(), o);
    RC4(key, n, o, 32);
    if (m_nR >= 3)
        for (int i = 1; i <= 19; ++i) {
            for (int k = 0; k < n; ++k)
                xkey[k] = static_cast<unsigned char>(key[k] ^ i);
            RC4(xkey, n, o, 32);
        }
}

bool CStandardSecurityHandler::AuthenticateUser(const unsigned char* pPassword, int nLength) {
    if (m_U.GetLength() < 16)
        return false;
    // This leaves the candidate key in m_key, so after a match the handler holds the right key
    // without further work.
    ComputeFileKey(pPassword, nLength);
    CString u;
    ComputeU(u);
    return std::memcmp(u.GetData(), m_U.GetData(), 16) == 0;
}

// The owner password does not give the file key directly. It decrypts O to the padded user
// password, which then goes through the normal user check and so sets m_key.
bool CStandardSecurityHandler::AuthenticateOwner(const unsigned char* pPassword, int nLength) {
    int n = std::clamp(m_nKeyLength, 0, 16);
    unsigned char key[16], xkey[16], user[32];
    ComputeOwnerKey(pPassword, nLength, key);
    int len = std::min(m_O.GetLength(), 32);
    if (len <= 0)
        return false;
    std::memcpy(user, m_O.GetData(), static_cast<size_t>(len));
    if (m_nR == 2) {
        RC4(key, n, user, static_cast<size_t>(len));
    } else {
        // Applies the 20 key variants of ComputeO, 19 to 1 and the plain key for i = 0, to remove
        // its layers.
        for (int i = 19; i >= 0; --i) {
            for (int k = 0; k < n; ++k)
                xkey[k] = static_cast<unsigned char>(key[k] ^ i);
            RC4(xkey, n, user, static_cast<size_t>(len));
        }
    }
    return AuthenticateUser(user, len);
}

// Revisions 5 and 6

void CStandardSecurityHandler::ComputeHash(const unsigned char* pPassword, int nLength,
                                           const unsigned char* pSalt,
                                           const unsigned char* pUserKey,
                                           unsigned char* pOut) const {
    nLength = std::clamp(nLength, 0, kMaxR6Password);
    size_t nUser = pUserKey ? 48 : 0;
    // 64 bytes are needed because a round may end with a SHA-512 digest, though only 32 are
    // returned.
    unsigned char k[64];
    BSE::CHashSHA256 sha256;
    sha256.Update(pPassword, static_cast<size_t>(nLength));
    sha256.Update(pSalt, 8);
    if (nUser)
        sha256.Update(pUserKey, nUser);
    sha256.Final(k);
    if (m_nR == 5) {
        std::memcpy(pOut, k, 32);
        return;
    }
    BSE::CHashSHA384 sha384;
    BSE::CHashSHA512 sha512;
    size_t nK = 32;
    std::vector<unsigned char> k1, e;
    for (int round = 0;; ) {
        // The block repeats password, current hash and U 64 times. An empty password with a
        // 32-byte hash and no U gives 32 * 64 = 2048 bytes. The factor 64 keeps the size a
        // multiple of 16, so AES needs no padding.
        size_t seq = static_cast<size_t>(nLength) + nK + nUser;
        k1.resize(seq * 64);
        for (int r = 0; r < 64; ++r) {
            unsigned char* p = k1.data() + seq * static_cast<size_t>(r);
            if (nLength > 0)
                std::memcpy(p, pPassword, static_cast<size_t>(nLength));
            std::memcpy(p + nLength, k, nK);
            if (nUser)
                std::memcpy(p + nLength + nK, pUserKey, nUser);
        }
        e.resize(k1.size());
        CAESCryptAlgorithm aes;
        // The first 16 bytes of the hash are the key and the next 16 the IV; the shortest digest
        // has exactly these 32 bytes.
        aes.SetEncryptionKey(k, 16);
        aes.SetIV(k + 16);
        aes.Encrypt(k1.data(), e.data(), k1.size());
        unsigned sum = 0;
        // The choice depends on the first 16 bytes as a big-endian number modulo 3. Since 256
        // leaves remainder 1 when divided by 3, the sum of the bytes has the same remainder.
        for (int i = 0; i < 16; ++i)
            sum += e[static_cast<size_t>(i)];
        BSE::CHashFunction* h;
        switch (sum % 3) {
        case 0:
            h = &sha256;
            break;
        case 1:
            h = &sha384;
            break;
        default:
            h = &sha512;
            break;
        }
        h->Init();
        h->Update(e.data(), e.size());
        h->Final(k);
        nK = static_cast<size_t>(h->GetDigestSize());
        ++round;
        // At least 64 rounds run. After round 64 the last byte has to be 32 or less, after round
        // 65 33 or less, and so on. As a byte is at most 255, the loop ends by round 287.
        if (round >= 64 && static_cast<int>(e.back()) <= round - 32)
            break;
    }
    std::memcpy(pOut, k, 32);
}

// Confirms the unwrapped key: decrypting Perms with it has to show the fixed letters that
// ComputeR6Values puts at bytes 9 to 11. It needs the candidate key in m_key.
bool CStandardSecurityHandler::PermsOK() {
    if (m_Perms.GetLength() < 16)
        return false;
    unsigned char plain[16];
    AES256(m_key, false, m_Perms.GetData(), plain, 16);
    return plain[9] == 'a' && plain[10] == 'd' && plain[11] == 'b';
}

// O and U each hold a 32-byte hash, a salt for checking at offset 32 and a salt for the key at
// offset 40. A matching hash proves the password; a second hash with the other salt decrypts OE or
// UE to the file key.
bool CStandardSecurityHandler::AuthenticateR6(const unsigned char* pPassword, int nLength) {
    if (m_O.GetLength() < 48 || m_U.GetLength() < 48 || m_OE.GetLength() < 32 ||
        m_UE.GetLength() < 32)
        return false;
    nLength = std::clamp(nLength, 0, kMaxR6Password);
    const unsigned char* o = m_O.GetData();
    const unsigned char* u = m_U.GetData();
    unsigned char hash[32];
    // The owner hashes include U, so an owner entry is bound to the user entry it was made with.
    ComputeHash(pPassword, nLength, o + 32, u, hash);
    if (std::memcmp(hash, o, 32) == 0) {
        ComputeHash(pPassword, nLength, o + 40, u, hash);
        AES256(hash, false, m_OE.GetData(), m_key, 32);
        if (PermsOK())
            return true;
    }
    ComputeHash(pPassword, nLength, u + 32, nullptr, hash);
    if (std::memcmp(hash, u, 32) == 0) {
        ComputeHash(pPassword, nLength, u + 40, nullptr, hash);
        AES256(hash, false, m_UE.GetData(), m_key, 32);
        if (PermsOK())
            return true;
    }
    std::memset(m_key, 0, sizeof(m_key));
    return false;
}

// Tries the password in several encodings, because the key is computed from bytes and the same
// text in another encoding gives another key. Calling it again is allowed and starts anew; after a
// failure the key is zeroed and the handler is not ready.
bool CStandardSecurityHandler::Authenticate(const CString& password) {
    m_bReady = false;
    CTextString text(password);
    CString docForm;
    bool bBOM = HasBOM(password);
    if (bBOM)
        text.ToPDFDocEncoding(docForm);
    else
        docForm = password;
    const char* szLocale = text.GetMultiByte();
    CString localeForm(szLocale);

    auto tryR4 = [&](const CString& pw) {
        return AuthenticateUser(pw.GetData(), pw.GetLength()) ||
               AuthenticateOwner(pw.GetData(), pw.GetLength());
    };
    auto tryR6 = [&](const CString& pw) { return AuthenticateR6(pw.GetData(), pw.GetLength()); };

    bool ok = false;
    if (m_nR <= 4) {
        // The original bytes are tried separately only with a byte order mark, because without one
        // docForm already equals them.
        auto tryForms = [&]() { return tryR4(docForm) || (bBOM && tryR4(password)) || tryR4(localeForm); };
        ok = tryForms();
        if (!ok && m_bGuessKeyLength) {
            // The password check proves the key, so a key length that passes it is the one
            // the file was encrypted with: 128 bits, the usual one, first.
            const int nTried = m_nKeyLength;
            static const int kLengths[] = {16, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            for (int n : kLengths) {
                // The first length has been tried above. It is usually 5, but may be another one
                // if an earlier call found it, which is why 5 is also in the list.
                if (n == nTried)
                    continue;
                m_nKeyLength = n;
                if ((ok = tryForms()))
                    break;
            }
            // Restores the starting length, so that a wrong password does not leave the last guess
            // behind for the next call.
            if (!ok)
                m_nKeyLength = nTried;
        }
    } else {
        std::vector<unsigned char> utf8 = Utf8Form(password);
        ok = AuthenticateR6(utf8.data(), static_cast<int>(utf8.size()));
        // Revision 6 accepts just the UTF-8 form. For revision 5 the other encodings are tried as
        // well.
        if (!ok && m_nR == 5)
            ok = tryR6(docForm) || (bBOM && tryR6(password)) || tryR6(localeForm);
    }
    m_bReady = ok;
    if (!ok)
        std::memset(m_key, 0, sizeof(m_key));
    return ok;
}

// Writing

CStandardSecurityHandler::CStandardSecurityHandler(const CString& firstID,
                                                   const CString& userPassword,
                                                   const CString& ownerPassword, int nPermissions,
                                                   int nKeyBits, const char* szStringCipher,
                                                   const char* szStreamCipher)
    : m_firstID(firstID) {
    // The key size chooses V 1 or 2 at first; a named AES cipher then overrides both V and the key
    // length. Asking for 40 bits with AESV2 gives V 4 and 16 bytes.
    m_nV = nKeyBits <= 40 ? 1 : 2;
    m_nKeyLength = nKeyBits / 8;
    m_pStringCipher.reset(CCryptAlgorithm::Create(szStringCipher));
    m_pStreamCipher.reset(CCryptAlgorithm::Create(szStreamCipher));
    auto named = [&](const char* szName) {
        return (szStringCipher && std::strcmp(szStringCipher, szName) == 0) ||
               (szStreamCipher && std::strcmp(szStreamCipher, szName) == 0);
    };
    if (named("AESV2") && m_nV < 4)
        m_nV = 4;
    if (named("AESV3"))
        m_nV = 5;
    if (m_nV == 4)
        m_nKeyLength = 16;
    else if (m_nV == 5)
        m_nKeyLength = 32;
    m_userPassword = userPassword;
    // Without an owner password the user password serves for both, so that it also opens the file
    // as owner.
    m_ownerPassword = ownerPassword.IsEmpty() ? userPassword : ownerPassword;
    m_nPermissionFlags = nPermissions;
    m_nR = m_nV <= 1 ? 2 : m_nV <= 3 ? 3 : m_nV == 4 ? 4 : 6;
    // Sets the reserved bits that have to be one and clears the lowest two. Permissions of 0x4
    // give 0xFFFFF0C4, stored as -3900, and the reading mask 0xF3C brings back 0x4.
    m_nP = static_cast<int>((static_cast<uint32_t>(nPermissions) | 0xFFFFF0C0u) & ~3u);
    m_bEncryptMetadata = true;
    // The base class version is named explicitly because the derived one also checks O and U,
    // which are still empty. On failure the handler stays not ready.
    if (!CSecurityHandler::IsValid())
        return;
    if (m_nR <= 4) {
        if (HasBOM(m_userPassword) || HasBOM(m_ownerPassword))
            BSE_TRACE("D", kEncryption, "Encrypt using Unicode password and handler revision %d.",
                      m_nR);
        // The order is fixed: the file key hashes O, and U is encrypted with the file key.
        ComputeO(m_userPassword, m_ownerPassword);
        ComputeFileKey(m_userPassword.GetData(), m_userPassword.GetLength());
        ComputeU(m_U);
    } else if (!ComputeR6Values(m_userPassword, m_ownerPassword)) {
        return; // no random bytes: no keys
    }
    m_bReady = true;
}

// Creates a random file key and wraps it twice, in UE for the user and in OE for the owner, so
// either password leads to the same key. It returns false if random bytes cannot be had, and the
// values set so far are then unusable.
bool CStandardSecurityHandler::ComputeR6Values(const CString& user, const CString& owner) {
    if (!BSE::GetRandomBytes(m_key, 32))
        return false;
    unsigned char salts[32], hash[32];
    if (!BSE::GetRandomBytes(salts, sizeof(salts)))
        return false;
    std::vector<unsigned char> upw = Utf8Form(user);
    std::vector<unsigned char> opw = Utf8Form(owner);
    const int nu = static_cast<int>(upw.size()), no = static_cast<int>(opw.size());

    m_U.SetLength(48);
    unsigned char* u = m_U.GetData();
    // Each entry takes 16 of the 32 random bytes: 8 for checking the password and 8 for wrapping
    // the key.
    std::memcpy(u + 32, salts, 16);
    ComputeHash(upw.data(), nu, u + 32, nullptr, u);
    ComputeHash(upw.data(), nu, u + 40, nullptr, hash);
    m_UE.SetLength(32);
    AES256(hash, true, m_key, m_UE.GetData(), 32);

    // U has to be complete, salts included, before this point, since both owner hashes cover its
    // 48 bytes.
    m_O.SetLength(48);
    unsigned char* o = m_O.GetData();
    std::memcpy(o + 32, salts + 16, 16);
    ComputeHash(opw.data(), no, o + 32, u, o);
    ComputeHash(opw.data(), no, o + 40, u, hash);
    m_OE.SetLength(32);
    AES256(hash, true, m_key, m_OE.GetData(), 32);

    // A copy of the permissions, encrypted with the file key: P with its lowest byte first, four
    // bytes of FF, the metadata flag, the letters PermsOK looks for and four random bytes.
    unsigned char perms[16];
    uint32_t p = static_cast<uint32_t>(m_nP);
    for (int i = 0; i < 4; ++i)
        perms[i] = static_cast<unsigned char>(p >> (8 * i));
    std::memset(perms + 4, 0xFF, 4);
    perms[8] = m_bEncryptMetadata ? 'T' : 'F';
    std::memcpy(perms + 9, "adb", 3);
    if (!BSE::GetRandomBytes(perms + 12, 4))
        return false;
    m_Perms.SetLength(16);
    AES256(m_key, true, perms, m_Perms.GetData(), 16);
    return true;
}

// Writes what the reading constructor expects. It needs a handler whose keys were computed,
// because O, U and the related strings are copied as they are.
CObjectPtr CStandardSecurityHandler::CreateEncryptDictionary() {
    CObjectPtr pDict = new CDictionaryObject;
    pDict->AddEntry("Filter", new CNameObject("Standard"));
    pDict->AddEntry("V", new CIntegerObject(m_nV));
    // The length is in bits here but in bytes in the crypt filters below: a 16-byte key is written
    // as 128 and as 16.
    pDict->AddEntry("Length", new CIntegerObject(m_nKeyLength * 8));
    pDict->AddEntry("R", new CIntegerObject(m_nR));
    pDict->AddEntry("O", new CStringObject(m_O));
    pDict->AddEntry("U", new CStringObject(m_U));
    pDict->AddEntry("P", new CIntegerObject(m_nP));
    if (m_nR > 4) {
        pDict->AddEntry("OE", new CStringObject(m_OE));
        pDict->AddEntry("UE", new CStringObject(m_UE));
        pDict->AddEntry("Perms", new CStringObject(m_Perms));
    }
    if (m_nR > 3) {
        // Written only when false, because a missing entry is read as true.
        if (!m_bEncryptMetadata)
            pDict->AddEntry("EncryptMetadata", new CBooleanObject(false));
        auto filter = [&](CCryptAlgorithm* c) {
            CObjectPtr f = new CDictionaryObject;
            f->AddEntry("Type", new CNameObject("CryptFilter"));
            f->AddEntry("CFM", new CNameObject(c ? c->GetName() : "None"));
            f->AddEntry("AuthEvent", new CNameObject("DocOpen"));
            f->AddEntry("Length", new CIntegerObject(m_nKeyLength));
            return f;
        };
        CObjectPtr pCF = new CDictionaryObject;
        // Equal ciphers share one filter. Because two different ciphers do not pass the base class
        // check, separate filters arise when one side has no cipher, whose name is then the empty
        // string.
        if (std::strcmp(GetStringCipherName(), GetStreamCipherName()) == 0) {
            pCF->AddEntry("StdCF", filter(m_pStreamCipher.get()));
            pDict->AddEntry("CF", pCF);
            pDict->AddEntry("StmF", new CNameObject("StdCF"));
            pDict->AddEntry("StrF", new CNameObject("StdCF"));
        } else {
            pCF->AddEntry("StmCF", filter(m_pStreamCipher.get()));
            pCF->AddEntry("StrCF", filter(m_pStringCipher.get()));
            pDict->AddEntry("CF", pCF);
            pDict->AddEntry("StmF", new CNameObject("StmCF"));
            pDict->AddEntry("StrF", new CNameObject("StrCF"));
        }
    }
    return pDict;
}

// Turns letters into permission bits, in any order and with repeats allowed: "pc" gives 0x4 | 0x10
// = 0x14. Null or empty text gives -1, that is all bits set.
int CStandardSecurityHandler::ParsePermissions(const char* szText) {
    if (szText == nullptr || *szText == 0)
        return -1;
    int bits = 0;
    for (const char* p = szText; *p; ++p) {
        switch (*p) {
        case 'p': bits |= 0x4; break;
        case 'm': bits |= 0x8; break;
        case 'c': bits |= 0x10; break;
        case 'o': bits |= 0x20; break;
        case 'f': bits |= 0x100; break;
        case 's': bits |= 0x200; break;
        case 'a': bits |= 0x400; break;
        case 'd': bits |= 0x800; break;
        // Drops the letters before it, so "p0c" leaves 0x10.
        case '0': bits = 0; break;
        // An unknown letter sets all bits, and later letters cannot change that; only a following
        // '0' does.
        default: bits = -1; break;
        }
    }
    return bits;
}

} // namespace PDF
