// The signature record that crosses the command-line driver, the converter, the signer and the
// validator: what a signature to be made should look like (the driver fills it from options),
// or what an existing signature field holds (read from a document and a form field).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/geometry.h"

namespace PDF {
class CDocument;
class CFileImpl;
class CObject;
} // namespace PDF

class CSignatureSettings {
public:
    // The kinds of signature: 0 other, 1 approval signature, 2 certification, 3 usage rights,
    // 4 document time-stamp.
    enum EType { eOther = 0, eSignature = 1, eDocMDP = 2, eUR = 3, eDocTimeStamp = 4 };

    CSignatureSettings() = default;
    // Reads an existing signature field of the document (the field or its widget dictionary):
    // the object number, "T", "M", the page and "Rect" of its widget (in the coordinates of the
    // page as displayed), and from its value "V" the "Filter", "SubFilter", "Name", "M",
    // "Location", "Reason", "ContactInfo", a "ByteRange" of four numbers (partial coverage,
    // the revision it signs, whose end is moved to the end of the range when the range lies
    // inside the file) with the stored value read from the file, and the type from "Type"
    // "DocTimeStamp" and the references' "TransformMethod" in order (FieldMDP entries are
    // passed over). Never fails: what is missing or malformed keeps its default.
    CSignatureSettings(PDF::CDocument* pDocument, PDF::CObject* pField);
    virtual ~CSignatureSettings() = default;

    // A short description of the signing certificate or service, at most nMaxUnits UTF-16
    // units, by the first rule that applies: the fingerprint ("using certificate with
    // fingerprint \"..\""), the issuer with the serial number, the name ("for ..."), the host
    // of the time-stamp server of a document time-stamp ("from ..."). False (text empty) when
    // none applies.
    bool GetCertificateDescription(std::u16string& text, size_t nMaxUnits) const;

    // A one-line description of the field's signature for the event list: a signed field
    // gives its kind ("document signature of ", "DocMDP signature of ", "usage rights
    // signature of ", "document time-stamp signature from ") and the quoted name of the
    // signer (the subject of the signing certificate in the stored value, else "Name"); an
    // unsigned field with a name gives "signature form field " and its quoted name. False
    // when there is no description (a signed field of another kind or without a name, whose
    // text then holds at most the prefix; any other field leaves the text untouched).
    bool GetDescription(std::u16string& text) const;

    // The 20 fingerprint bytes from hexadecimal digits in pairs (high digit first); every
    // other character is passed over; the bytes not given stay zero.
    void SetFingerprint(const std::u16string& text);
    // The 20 fingerprint bytes as lower-case hexadecimal pairs separated by one blank.
    std::u16string GetFingerprintText() const;
    // True when some fingerprint byte is not zero.
    bool HasFingerprint() const;
    // The stored value of a signed field with a byte range: the hexadecimal string between
    // the two signed ranges of the file, decoded. False when there is none or it is malformed.
    bool ReadContents(PDF::CFileImpl* pFile, std::vector<unsigned char>& value) const;

    static constexpr size_t kFingerprintSize = 20;

    int m_nType = eOther;
    // The signed byte range does not start at offset 0 or ends before the end of the file.
    bool m_partialCoverage = true;
    bool m_bSigned = false;
    int m_nObjNumber = 0;
    // The page of the field's widget (from 1), or -1.
    int m_nPage = -1;
    // The index of the file revision that the signature covers (0 when unknown).
    int64_t m_nRevision = 0;
    int m_nDocMDPPermissions = 0;
    // The four numbers of an existing signature's ByteRange (empty when it has none).
    std::vector<int64_t> m_byteRange;
    // The DocMDP permission value for a new certification signature.
    int m_certificationPermissions = 0;
    int m_nStoreLocation = 1;
    int m_nEmbedRevocationInfo = 1;
    double m_dFontSize1 = 16;
    double m_dFontSize2 = 8;
    double m_dLineWidth = 2;
    BSE::CRect m_rect{0, 0, 0, 0};
    BSE::CDate m_signingTime;
    // Colours as 0xBBGGRR; -1 is unset.
    int32_t m_nBorderColor = 0x804040;
    int32_t m_nBackgroundColor = 0xFFC0C0;
    int32_t m_nTextColor1 = -1;
    int32_t m_nTextColor2 = -1;
    // Names as in the file (bytes).
    std::string m_filter;
    std::string m_subFilter;
    // Texts (UTF-16).
    std::u16string m_fieldName;
    std::u16string m_name;
    std::u16string m_email;
    std::u16string m_issuer;
    std::u16string m_serialNumber;
    std::u16string m_provider;
    std::u16string m_store;
    std::u16string m_timeStampSigner;
    std::u16string m_timeStampUrl;
    // "user:password" texts: never written to a log, a trace or a console.
    std::u16string m_timeStampCredentials;
    std::u16string m_proxyUrl;
    std::u16string m_proxyCredentials;
    std::u16string m_reason;
    std::u16string m_contactInfo;
    std::u16string m_location;
    std::u16string m_imagePath;
    std::u16string m_fontName1;
    std::u16string m_fontName2;
    std::u16string m_text1;
    std::u16string m_text2;
    std::vector<unsigned char> m_fontProgram1;
    std::vector<unsigned char> m_fontProgram2;
    // SHA-1 fingerprints (20 bytes; all zero: none).
    std::vector<unsigned char> m_signerFingerprint = std::vector<unsigned char>(kFingerprintSize, 0);
    std::vector<unsigned char> m_timeStampFingerprint = std::vector<unsigned char>(kFingerprintSize, 0);
    // The stored signature value (the decoded "Contents").
    std::vector<unsigned char> m_value;
    // The signature handler's session (not owned).
    void* m_pSession = nullptr;
};
