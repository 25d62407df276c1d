// The verification of an existing signature for the custom checks: the hexadecimal Contents
// read from the file at the gap its ByteRange leaves, decoded as a CMS message, and the signed
// ranges hashed in chunks and verified by the profile's signature session.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "signature/settings/signaturesettings.h"
#include "pdf/document/document.h"
#include "pdf/objects/utilities.h"
#include "signature/asn1/message.h"
#include "streams/codecchars.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// A hexadecimal digit's value; any other character counts as 0.
int HexValue(unsigned char c) { return std::max(BSE::HexDigitValue(c), 0); }

// Reads n bytes at the position of the stream in chunks into fn; false on a read failure or an
// early end.
template <class F> bool ReadRange(IByteStream* pInput, int64_t nOffset, int64_t nLength, F&& fn) {
    if (!pInput->Seek(nOffset))
        return false;
    unsigned char buffer[8192];
    while (nLength > 0) {
        const size_t nWant = static_cast<size_t>(std::min<int64_t>(nLength, sizeof buffer));
        const size_t n = pInput->Read(buffer, nWant);
        if (n == 0)
            return false;
        fn(buffer, n);
        nLength -= static_cast<int64_t>(n);
    }
    return true;
}

// The number of entries of the value's ByteRange array (the record keeps only a range of four).
int RangeEntryCount(const CObjectPtr& pV) {
    CObjectPtr pRange = pV["ByteRange"];
    return !pRange.IsNull() && pRange->IsArray() ? pRange->GetSize() : 0;
}

} // namespace

bool CValidator::CheckSignature(const CSignatureSettings& settings, std::u16string& msg) {
    SIG::CSession* pSession = m_pProfile ? m_pProfile->m_pSession.Get() : nullptr;
    if (pSession == nullptr || !pSession->IsValid()) {
        msg = pSession != nullptr ? pSession->GetErrorText() : std::u16string();
        return false;
    }
    const std::string& filter = settings.m_filter;
    const std::string& subFilter = settings.m_subFilter;
    if (!((filter == "Adobe.PPKLite" && subFilter == "adbe.pkcs7.detached") ||
          (filter == "Adobe.PPKMS" && subFilter == "adbe.pkcs7.sha1"))) {
        msg = u"Invalid signature type";
        if (filter.empty() && subFilter.empty())
            msg += u".";
        else {
            msg += u" (Filter=\"" + LocalTextToUtf16(filter.c_str()) + u"\", SubFilter=\"" + LocalTextToUtf16(subFilter.c_str()) + u"\").";
        }
        return false;
    }
    CFileImpl* pFile = m_pDocument->GetFile();
    CObjectPtr pField = pFile != nullptr ? pFile->GetObject(settings.m_nObjNumber, 0) : CObjectPtr();
    CObjectPtr pV = GetEntry(pField.Get(), "V");
    if (pV.IsNull()) {
        msg = u"Signature not signed.";
        return false;
    }
    CObjectPtr pContents = pV["Contents"];
    if (pContents.IsNull() || !pContents->IsString() || pContents->GetStringValue().GetLength() == 0) {
        msg = u"Invalid signature content.";
        return false;
    }
    const std::vector<int64_t>& range = settings.m_byteRange;
    auto value = [&](size_t i) { return i < range.size() ? range[i] : int64_t(0); };
    const int64_t a = value(0), b = value(1), c = value(2), d = value(3);
    IByteStream* pInput = pFile->GetInputStream();
    const int64_t nFileLength = pInput != nullptr ? pInput->GetLength() : -1;
    if (a < 0 || b < 0 || c < 0 || d < 0 || a > INT64_MAX / 4 || b > INT64_MAX / 4 || c > INT64_MAX / 4 ||
        d > INT64_MAX / 4 || RangeEntryCount(pV) % 2 != 0) {
        msg = u"Invalid signature byte range (negative value).";
        return false;
    }
    if (c == a + b) {
        msg = u"Invalid signature byte range (empty content length).";
        return false;
    }
    // The gap holds the two angle brackets and two hexadecimal digits per byte.
    if (c < a + b + 2 || (c - (a + b)) % 2 != 0) {
        msg = u"Invalid signature byte range (negative content length).";
        return false;
    }
    if (pInput == nullptr || a + b > nFileLength) {
        msg = u"Invalid signature byte range (pos 2).";
        return false;
    }
    for (size_t i = 0; i + 1 < range.size(); i += 2)
        if (range[i] < 0 || range[i + 1] < 0 || range[i] > nFileLength || range[i + 1] > nFileLength - range[i]) {
            msg = u"Invalid signature byte range (beyond the end of the file).";
            return false;
        }
    const int64_t nBytes = (c - (a + b) - 2) / 2;
    const int64_t nSavedPosition = pInput->Tell();
    struct SRestorePosition {
        IByteStream* m_p;
        int64_t m_n;
        ~SRestorePosition() { m_p->Seek(m_n); }
    } restorePosition{pInput, nSavedPosition};
    // The contents: the opening bracket, the digits, the closing bracket. The gap must hold
    // exactly the signature dictionary's Contents string.
    std::vector<unsigned char> encoded;
    encoded.reserve(static_cast<size_t>(std::min<int64_t>(nBytes, 1 << 20)));
    std::vector<unsigned char> gap;
    bool bBrackets = true;
    int nHigh = -1;
    int64_t nSeen = 0;
    const bool bRead = ReadRange(pInput, a + b, c - (a + b), [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i, ++nSeen) {
            if (nSeen == 0 || nSeen == c - (a + b) - 1) {
                bBrackets = bBrackets && p[i] == (nSeen == 0 ? '<' : '>');
                continue;
            }
            if (nHigh < 0)
                nHigh = HexValue(p[i]);
            else {
                encoded.push_back(static_cast<unsigned char>(nHigh * 16 + HexValue(p[i])));
                nHigh = -1;
            }
        }
    });
    if (!bRead) {
        msg = u"Invalid signature byte range (pos 2).";
        return false;
    }
    const CString& stored = pContents->GetStringValue();
    if (!bBrackets || static_cast<int64_t>(encoded.size()) != nBytes || stored.GetLength() != static_cast<int>(encoded.size()) ||
        std::memcmp(stored.GetData(), encoded.data(), encoded.size()) != 0) {
        msg = u"Invalid signature byte range (the gap does not hold the signature contents).";
        return false;
    }
    BSE::CObjectPtr<SIG::CSignature> pSignature(new SIG::CSignature());
    {
        SIG::CMessage message(encoded.data(), encoded.size());
        pSignature->m_pCMS.Attach(SIG::DecodeMessage(message));
    }
    pSignature->SetBytes(encoded.data(), encoded.size());
    const int nKind = SIG::ParseSubFilter(subFilter.c_str());
    if (nKind == SIG::eKindUnknown)
        BSE_TRACE("I", "PDF Validator", "Unknown digital signature SubFilter \"%s\".", subFilter.c_str());
    char szAlgorithm[80] = "";
    if (pSession->GetDigestAlgorithm(pSignature.Get(), szAlgorithm, sizeof szAlgorithm, nKind) != 0) {
        msg = u"Invalid CMS (message digest algorithm missing).";
        return false;
    }
    szAlgorithm[sizeof szAlgorithm - 1] = 0;
    SIG::CHashPtr pHash(pSession->CreateHash(szAlgorithm));
    if (!pHash) {
        msg = u"Hash algorithm not supported by cryptographic provider.";
        return false;
    }
    for (size_t i = 0; i + 1 < range.size(); i += 2)
        if (!ReadRange(pInput, range[i], range[i + 1],
                       [&](const unsigned char* p, size_t n) { pHash->Update(p, n); })) {
            msg = u"Invalid signature byte range (beyond the end of the file).";
            return false;
        }
    BSE::CDate validationTime = settings.m_signingTime;
    const int r = pSession->VerifyCMS(pSignature.Get(), pHash.Get(), validationTime, nKind, nullptr);
    // The results above 4 other than a bad certificate say that the signature value matches
    // the signed bytes and only the trust or revocation evidence is incomplete (no trust
    // store is given here): the signature passes.
    if (r == SIG::eVerifyValid || (r > SIG::eVerifyInvalid && r != SIG::eVerifyBadCertificate))
        return true;
    switch (r) {
    case SIG::eVerifyMalformed:
        msg = u"Malformed cryptographic message syntax (CMS).";
        break;
    case SIG::eVerifyDigestMismatch:
        msg = u"Digest mismatch (document has been modified).";
        break;
    case SIG::eVerifyNoCertificate:
        msg = u"Signer's certificate is missing.";
        break;
    case SIG::eVerifyInvalid:
        msg = u"Signature is not valid.";
        break;
    case SIG::eVerifyBadCertificate:
        msg = u"Invalid certificate: " + pSession->GetErrorText();
        break;
    case SIG::eVerifyUnsupported:
        msg = u"Unsupported algorithm found.";
        break;
    default: {
        char sz[64];
        std::snprintf(sz, sizeof sz, "Signature validation error %d.", r);
        msg.clear();
        for (const char* p = sz; *p != 0; ++p)
            msg.push_back(static_cast<char16_t>(*p));
    }
    }
    return false;
}

} // namespace PDF
