/*
 * Turns a PDF signature field into plain settings and describes them as text. The constructor
 * reads the field and its widget, and for a signed field also the signature dictionary under V,
 * the signed byte range, the revision it belongs to and the raw signature bytes. ReadContents
 * takes those bytes straight from the file, from the gap between the two signed ranges, and so
 * depends on m_bSigned and m_byteRange being set before it runs. The description methods work on
 * the stored members, GetDescription also decoding the signature value for the signer's name, and
 * the fingerprint methods convert between text and bytes.
 */
#include "signature/settings/signaturesettings.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "net/http.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "signature/asn1/message.h"
#include "signature/certificates/certificate.h"
#include "signature/session/cms.h"

namespace {

// A missing entry and one of another type both give an empty text, so callers need no type test of
// their own.
std::u16string TextOf(const PDF::CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return std::u16string();
    PDF::CTextString text(p->GetStringValue());
    const unsigned short* sz = text.GetUnicode();
    const int n = text.GetUnicodeLength();
    return sz != nullptr && n > 0 ? std::u16string(reinterpret_cast<const char16_t*>(sz), static_cast<size_t>(n))
                                  : std::u16string();
}

std::string NameOfEntry(const PDF::CObjectPtr& p) {
    return !p.IsNull() && p->IsName() && p->GetName() != nullptr ? std::string(p->GetName()) : std::string();
}

BSE::CDate DateOf(const PDF::CObjectPtr& p) {
    return !p.IsNull() && p->IsString() ? PDF::ReadDate(p.Get()) : BSE::CDate();
}

// Returns -1 for anything that is not a hexadecimal digit. Callers also use -1 as their mark for
// "no high digit pending", which works because real digits are 0 to 15.
int HexDigit(unsigned int c) {
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

std::u16string Widen(const char* sz) {
    std::u16string out;
    // The cast through unsigned char prevents sign extension: byte 0xE9 becomes unit 0x00E9, where
    // a signed char would give 0xFFE9.
    for (; sz != nullptr && *sz != 0; ++sz)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz)));
    return out;
}

std::string Narrow(const std::u16string& text) {
    return BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(text.c_str()), text.size());
}

} // namespace

// Members keep their defaults when the field is null or no dictionary. A null document is
// accepted: the page and the displayed rectangle are then not worked out, and the file length
// counts as 0.
CSignatureSettings::CSignatureSettings(PDF::CDocument* pDocument, PDF::CObject* pField) {
    if (pField == nullptr || !pField->IsDictionary())
        return;
    PDF::CFileImpl* pFile = pDocument != nullptr ? pDocument->GetFile() : nullptr;
    PDF::IByteStream* pInput = pFile != nullptr ? pFile->GetInputStream() : nullptr;
    const int64_t nFileLength = pInput != nullptr && pInput->GetLength() > 0 ? pInput->GetLength() : 0;
    PDF::CObjectPtr field(pField);
    m_nObjNumber = pField->IsIndirect() ? pField->GetObjNumber() : 0;
    m_fieldName = TextOf(field["T"]);
    // Provisional for an unsigned field. Once V is a dictionary, its own M replaces this date
    // below, even if that entry is missing.
    m_signingTime = DateOf(field["M"]);
    // The widget: the field itself, else its first kid with a page.
    PDF::CObjectPtr pWidget = field;
    if (!PDF::IsName(field["Subtype"].Get(), "Widget")) {
        PDF::CObjectPtr pKids = field["Kids"];
        const int n = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
        for (int i = 0; i < n; ++i) {
            PDF::CObjectPtr pKid = pKids[i];
            // Kids without a page entry are passed over, since the page lookup below needs P. If
            // no kid qualifies, pWidget remains the field itself.
            if (!pKid.IsNull() && pKid->IsDictionary() && !pKid["P"].IsNull()) {
                pWidget = pKid;
                break;
            }
        }
    }
    PDF::CObjectPtr pRect = pWidget["Rect"];
    if (!pRect.IsNull() && pRect->IsArray())
        m_rect = PDF::ReadRect(pRect.Get());
    PDF::CObjectPtr pPage = pWidget["P"];
    if (pDocument != nullptr && !pPage.IsNull() && pPage->IsDictionary() && pDocument->GetPageTree() != nullptr) {
        const int n = pDocument->GetPageTree()->GetIndexOf(pPage);
        // An index of 0 or less leaves m_nPage at its default, but the rectangle is still
        // transformed, because that needs just the page dictionary.
        if (n > 0)
            m_nPage = n;
        // The rectangle as the page is displayed: relative to its crop box, turned by Rotate.
        const PDF::CPage page(pPage);
        BSE::CRect shown;
        page.TransformRect(m_rect, shown, true);
        m_rect = shown;
    }
    PDF::CObjectPtr pV = field["V"];
    m_bSigned = !pV.IsNull() && pV->IsDictionary();
    if (!m_bSigned)
        return;
    m_filter = NameOfEntry(pV["Filter"]);
    m_subFilter = NameOfEntry(pV["SubFilter"]);
    m_name = TextOf(pV["Name"]);
    m_signingTime = DateOf(pV["M"]);
    m_location = TextOf(pV["Location"]);
    m_reason = TextOf(pV["Reason"]);
    m_contactInfo = TextOf(pV["ContactInfo"]);

    PDF::CObjectPtr pRange = pV["ByteRange"];
    // Other array sizes leave m_byteRange empty, which makes ReadContents refuse and leads to the
    // parsed Contents further down.
    if (!pRange.IsNull() && pRange->IsArray() && pRange->GetSize() == 4) {
        for (int i = 0; i < 4; ++i) {
            PDF::CObjectPtr e = pRange[i];
            // A non-integer element is stored as 0 and not skipped, so the four positions keep
            // their meaning.
            m_byteRange.push_back(!e.IsNull() && e->IsInteger() ? e->GetIntegerValue() : 0);
        }
        const int64_t b0 = m_byteRange[0], b1 = m_byteRange[1], b2 = m_byteRange[2], b3 = m_byteRange[3];
        // The end of the signed range, when it is a sound one inside the file.
        const bool bSound = b0 >= 0 && b1 >= 0 && b2 >= 0 && b3 >= 0 &&
                            b3 <= std::numeric_limits<int64_t>::max() - b2 && b2 + b3 <= nFileLength;
        // In a file of 10000 bytes, the range 0 1000 5000 4000 ends at 9000 and is partial, while
        // 0 1000 5000 5000 reaches the end and is not. An unsound range counts as partial before
        // the sum is evaluated again.
        m_partialCoverage = !bSound || b2 + b3 < nFileLength || b0 != 0;
        const int nRevisions = pFile != nullptr ? pFile->GetRevisionCount() : 0;
        for (int i = 0; i < nRevisions; ++i) {
            const int64_t* pEnd = pFile->GetRevisionEnd(i);
            // Picks the first revision that ends beyond b1. With revision ends 6000 and 10000, a
            // b1 of 1000 gives revision 0 and a b1 of 7000 gives revision 1.
            if (pEnd != nullptr && *pEnd > b1) {
                m_nRevision = i;
                // This changes the shared file object: the revision's end is moved to the end of
                // the signed range. An unsound range must not get that far.
                if (bSound)
                    pFile->SetRevisionEnd(i, b2 + b3);
                break;
            }
        }
        if (!ReadContents(pFile, m_value))
            m_value.clear();
    }
    // A value that cannot be read between the signed ranges (a range that frames no string):
    // the parsed Contents, so that checking the signature can say what is wrong with it.
    if (m_value.empty()) {
        PDF::CObjectPtr pContents = pV["Contents"];
        if (!pContents.IsNull() && pContents->IsString()) {
            const PDF::CString& bytes = pContents->GetStringValue();
            const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.GetData());
            if (p != nullptr)
                m_value.assign(p, p + bytes.GetLength());
        }
    }

    PDF::CObjectPtr pRefs = pV["Reference"];
    // The dictionary's Type outranks its references, so a document time-stamp never reaches the
    // loop below and keeps the default permissions.
    if (PDF::IsName(pV["Type"].Get(), "DocTimeStamp"))
        m_nType = eDocTimeStamp;
    else {
        m_nType = eSignature;
        const int n = !pRefs.IsNull() && pRefs->IsArray() ? pRefs->GetSize() : 0;
        for (int i = 0; i < n; ++i) {
            PDF::CObjectPtr pMethod = pRefs[i]["TransformMethod"];
            // FieldMDP entries do not decide the type; the first other entry does, and the loop
            // then stops. FieldMDP followed by DocMDP with P 2 gives eDocMDP and permissions 2,
            // and FieldMDP alone leaves eSignature.
            if (PDF::IsName(pMethod.Get(), "FieldMDP"))
                continue;
            if (PDF::IsName(pMethod.Get(), "DocMDP")) {
                m_nType = eDocMDP;
                PDF::CObjectPtr pP = pRefs[i]["TransformParams"]["P"];
                // A missing or non-integer P is recorded as 0.
                m_nDocMDPPermissions = !pP.IsNull() && pP->IsInteger() ? static_cast<int>(pP->GetIntegerValue()) : 0;
            } else
                m_nType = PDF::IsName(pMethod.Get(), "UR") ? eUR : eOther;
            break;
        }
    }
}

// When this returns false, text may already hold the opening prefix without a name, so callers
// must test the result before using it.
bool CSignatureSettings::GetDescription(std::u16string& text) const {
    if (!m_bSigned) {
        if (m_fieldName.empty())
            return false;
        text = u"signature form field \"" + m_fieldName + u"\"";
        return true;
    }
    // The entries must stand in the order of the type constants from eSignature to eDocTimeStamp,
    // because the type minus eSignature is the index. The range test below keeps other types out
    // of the table.
    static const char16_t* const kPrefixes[] = {u"document signature of \"", u"DocMDP signature of \"",
                                                u"usage rights signature of \"",
                                                u"document time-stamp signature from \""};
    if (m_nType < eSignature || m_nType > eDocTimeStamp)
        return false;
    text = kPrefixes[m_nType - eSignature];
    std::u16string name;
    if (!m_value.empty()) {
        SIG::CMessage message(m_value.data(), m_value.size());
        SIG::CDataValuePtr pCMS;
        pCMS.Attach(SIG::DecodeMessage(message));
        // The subject name from the signer's certificate is preferred. The Name entry of the
        // dictionary is the fallback when the value is empty, does not decode, or yields no
        // certificate or subject.
        if (SIG::CDataValue* pSignedData = pCMS ? SIG::CCMS::GetSignedData(pCMS.Get()) : nullptr)
            if (SIG::CCertificatePtr pSigner = SIG::GetSignerCertificate(pSignedData))
                if (const unsigned short* sz = pSigner->GetSubjectName())
                    name = reinterpret_cast<const char16_t*>(sz);
    }
    if (name.empty())
        name = m_name;
    if (name.empty())
        return false;
    text += name + u"\"";
    return true;
}

// Returns true when a complete hexadecimal string was read, which can still be an empty one; on
// failure value is empty. The constructor therefore tests for emptiness as well as for the result.
bool CSignatureSettings::ReadContents(PDF::CFileImpl* pFile, std::vector<unsigned char>& value) const {
    value.clear();
    if (!m_bSigned || m_byteRange.size() != 4 || pFile == nullptr)
        return false;
    PDF::IByteStream* pInput = pFile->GetInputStream();
    const int64_t nLength = pInput != nullptr ? pInput->GetLength() : -1;
    const int64_t b0 = m_byteRange[0], b1 = m_byteRange[1], b2 = m_byteRange[2];
    // b1 is compared with nLength - b0 so that large values cannot overflow, and this also makes
    // the later sum b0 + b1 safe. The last test demands a gap of at least one byte.
    if (nLength <= 0 || b0 < 0 || b1 < 0 || b0 > nLength || b1 > nLength - b0 || b2 > nLength || b2 <= b0 + b1)
        return false;
    const int64_t nStart = b0 + b1;
    if (!pInput->Seek(nStart))
        return false;
    // The gap holds "<", the hexadecimal digits and ">"; read in blocks.
    unsigned char buffer[4096];
    // For the range 0 1000 5000 4000, reading starts at 1000 and the gap is 4000 bytes: two
    // delimiters and up to 3998 digits, so at most 1999 value bytes.
    int64_t nLeft = b2 - nStart;
    bool bOpened = false, bClosed = false;
    // Lives outside the block loop because a digit pair can straddle two blocks. With "<" at
    // offset 0 and no white space, the digit at offset 4095 is a high digit whose partner opens
    // the next block.
    int nHigh = -1;
    while (nLeft > 0 && !bClosed) {
        const size_t nWant = nLeft < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(nLeft) : sizeof buffer;
        const size_t nRead = pInput->Read(buffer, nWant);
        // Running out of data early ends the loop with bClosed still false, so a truncated string
        // is rejected below.
        if (nRead == 0)
            break;
        nLeft -= static_cast<int64_t>(nRead);
        for (size_t i = 0; i < nRead && !bClosed; ++i) {
            const unsigned char c = buffer[i];
            if (!bOpened) {
                // The very first byte of the gap has to be the opening delimiter; not even white
                // space may precede it.
                if (c != '<')
                    return false;
                bOpened = true;
            } else if (c == '>') {
                bClosed = true;
            } else if (const int d = HexDigit(c); d >= 0) {
                if (nHigh < 0)
                    nHigh = d;
                else {
                    value.push_back(static_cast<unsigned char>(nHigh * 16 + d));
                    nHigh = -1;
                }
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 0) {
                value.clear();
                return false;
            }
        }
    }
    if (!bClosed) {
        value.clear();
        return false;
    }
    // An odd final digit counts as the high half of a last byte, as PDF defines for hexadecimal
    // strings: the digits ABC give the bytes AB and C0.
    if (nHigh >= 0)
        value.push_back(static_cast<unsigned char>(nHigh * 16));
    return true;
}

// Characters that are not hexadecimal digits are skipped, so "AB:CD" and "ab cd" give the same
// bytes. A short text leaves the remaining bytes zero, an unpaired last digit is dropped, and
// digits beyond kFingerprintSize bytes are ignored. A text without a digit pair thus resets the
// fingerprint to "not set" as HasFingerprint sees it.
void CSignatureSettings::SetFingerprint(const std::u16string& text) {
    m_signerFingerprint.assign(kFingerprintSize, 0);
    size_t nByte = 0;
    int nHigh = -1;
    for (const char16_t c : text) {
        if (nByte >= kFingerprintSize)
            break;
        const int d = c < 0x80 ? HexDigit(c) : -1;
        if (d < 0)
            continue;
        if (nHigh < 0)
            nHigh = d;
        else {
            m_signerFingerprint[nByte++] = static_cast<unsigned char>(nHigh * 16 + d);
            nHigh = -1;
        }
    }
}

// An empty vector and one filled with zeros both mean that no fingerprint is set.
bool CSignatureSettings::HasFingerprint() const {
    for (const unsigned char b : m_signerFingerprint)
        if (b != 0)
            return true;
    return false;
}

std::u16string CSignatureSettings::GetFingerprintText() const {
    static const char kDigits[] = "0123456789abcdef";
    std::u16string text;
    for (size_t i = 0; i < kFingerprintSize; ++i) {
        // The size test lets this run before any fingerprint was assigned; absent bytes print as
        // 00. The text always has kFingerprintSize pairs, and SetFingerprint reads it back
        // unchanged because it skips the spaces.
        const unsigned char b = i < m_signerFingerprint.size() ? m_signerFingerprint[i] : 0;
        if (i > 0)
            text.push_back(u' ');
        text.push_back(static_cast<char16_t>(kDigits[b >> 4]));
        text.push_back(static_cast<char16_t>(kDigits[b & 15]));
    }
    return text;
}

// The first source available wins: fingerprint, then issuer together with serial number, then
// name, then the time-stamp server's host. An issuer without a serial number is passed over.
bool CSignatureSettings::GetCertificateDescription(std::u16string& text, size_t nMaxUnits) const {
    text.clear();
    if (HasFingerprint())
        text = u"using certificate with fingerprint \"" + GetFingerprintText() + u"\"";
    else if (!m_issuer.empty() && !m_serialNumber.empty())
        text = u"using certificate from " + m_issuer + u" with serial number " + m_serialNumber;
    else if (!m_name.empty())
        text = u"for " + m_name;
    else if (m_nType == eDocTimeStamp && !m_timeStampUrl.empty()) {
        const BSE::CURL url(Narrow(m_timeStampUrl).c_str());
        text = u"from " + Widen(url.m_szHost);
    }
    // The limit counts UTF-16 units, including the fixed words, and the cut can remove the closing
    // quotation mark. A limit of 0 empties the text and so returns false.
    if (text.size() > nMaxUnits)
        text.resize(nMaxUnits);
    return !text.empty();
}
