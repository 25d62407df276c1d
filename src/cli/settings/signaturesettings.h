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
class CObject;
} // namespace PDF

class CSignatureSettings {
public:
    // The kinds of signature: 0 other, 1 approval signature, 2 certification, 3 usage rights,
    // 4 document time-stamp.
    enum EType { eOther = 0, eSignature = 1, eDocMDP = 2, eUR = 3, eDocTimeStamp = 4 };

    CSignatureSettings() = default;
    // Reads the form field of the document: "T", the page of its widget, "Rect", "M", and from
    // its value "V" the "Filter", "SubFilter", "Name", "Location", "Reason", "ContactInfo",
    // "ByteRange" and the stored signature value; the type from "Type" "DocTimeStamp" and the
    // references' "TransformMethod" in order (FieldMDP entries are passed over).
    CSignatureSettings(PDF::CDocument* pDocument, PDF::CObject* pField);
    virtual ~CSignatureSettings() = default;

    // A short description of the signer for field descriptions, at most nMaxUnits UTF-16 units:
    // the signer's name, else the e-mail address, else the issuer with the serial number. The
    // certificate itself (its subject) is not read here. False (text empty) when none is known.
    bool GetCertificateDescription(std::u16string& text, size_t nMaxUnits) const;

    int m_nType = eOther;
    bool m_bSigned = false;
    int m_nObjNumber = 0;
    // The page of the field's widget (from 1), or -1.
    int m_nPage = -1;
    // A greater number is a newer revision: the end of the signed byte range.
    int64_t m_nRevision = 0;
    int m_nDocMDPPermissions = 0;
    std::vector<int64_t> m_byteRange;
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
    std::vector<unsigned char> m_signerFingerprint;
    std::vector<unsigned char> m_timeStampFingerprint;
    // The stored signature value (the decoded "Contents").
    std::vector<unsigned char> m_value;
    // The signature handler's session (not owned).
    void* m_pSession = nullptr;
};
