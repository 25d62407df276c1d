// The signature record: its defaults, and what it reads of a document's signature field.
#include <gtest/gtest.h>

#include <string>

#include "../../pdf/objects/reader_test_util.h"
#include "cli/settings/signaturesettings.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"

namespace {

// A record built without a document has an empty name, and asking it for a certificate description
// returns false even though the limit of 100 leaves ample room.
TEST(SignatureSettings, Defaults) {
    const CSignatureSettings s;
    EXPECT_EQ(s.m_nType, 0);
    EXPECT_EQ(s.m_nPage, -1);
    EXPECT_EQ(s.m_dFontSize1, 16);
    EXPECT_EQ(s.m_dFontSize2, 8);
    EXPECT_EQ(s.m_dLineWidth, 2);
    EXPECT_EQ(s.m_nStoreLocation, 1);
    EXPECT_EQ(s.m_nEmbedRevocationInfo, 1);
    EXPECT_EQ(s.m_nBorderColor, 0x804040);
    EXPECT_EQ(s.m_nBackgroundColor, 0xFFC0C0);
    EXPECT_EQ(s.m_nTextColor1, -1);
    EXPECT_TRUE(s.m_name.empty() && s.m_reason.empty() && s.m_filter.empty());
    std::u16string text;
    EXPECT_FALSE(s.GetCertificateDescription(text, 100));
}

// Swallows reports and returns false for each error, so a failure shows only in return values and
// in the fields of the record.
class CSilent : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

// The bodies are objects 1 to 5 in the order given, which is what references such as 4 0 R rely
// on. Object 4 is field and widget in one dictionary, so a single object supplies the name, the
// rectangle, the page and the value.
TEST(SignatureSettings, ReadsAFieldOfADocument) {
    const std::string bytes = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
         "<< /FT /Sig /T (Signer) /Type /Annot /Subtype /Widget /Rect [10 20 110 70] /P 3 0 R /V 5 0 R >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Jane Roe) /Reason (approved) "
         "/Location (Bern) /ContactInfo (jane@example.org) /M (D:20240102030405Z) /ByteRange [0 10 30 5000000000] "
         "/Contents <3082ABCD> /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] >>"},
        " /ID [<01> <01>]", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    CSilent handler;
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
    PDF::CObjectPtr pField = document.GetFile()->GetObject(4, 0);
    const CSignatureSettings s(&document, pField.Get());
    EXPECT_TRUE(s.m_bSigned);
    EXPECT_EQ(s.m_nObjNumber, 4);
    // Pages count from 1: /P refers to object 3, the only page. A default record has -1 here.
    EXPECT_EQ(s.m_nPage, 1);
    EXPECT_EQ(s.m_fieldName, u"Signer");
    EXPECT_EQ(s.m_name, u"Jane Roe");
    EXPECT_EQ(s.m_reason, u"approved");
    EXPECT_EQ(s.m_location, u"Bern");
    EXPECT_EQ(s.m_contactInfo, u"jane@example.org");
    // PDF names come back as narrow strings without their slash, while the text entries above are
    // UTF-16.
    EXPECT_EQ(s.m_filter, "Adobe.PPKLite");
    EXPECT_EQ(s.m_subFilter, "adbe.pkcs7.detached");
    EXPECT_EQ(s.m_nType, CSignatureSettings::eDocMDP);
    EXPECT_EQ(s.m_nDocMDPPermissions, 1);
    ASSERT_EQ(s.m_byteRange.size(), 4u);
    // Too large for 32 bits, so the entry has to pass through the parser and the record as a
    // 64-bit number.
    EXPECT_EQ(s.m_byteRange[3], 5000000000LL);
    // The revision ends where the second byte range does: offset 30 plus length 5000000000.
    EXPECT_EQ(s.m_nRevision, 5000000030LL);
    // Eight hex digits in /Contents make four bytes.
    EXPECT_EQ(s.m_value.size(), 4u);
    EXPECT_TRUE(s.m_signingTime.IsSet());
    EXPECT_NEAR(s.m_rect.x2 - s.m_rect.x1, 100, 1e-9);
    std::u16string text;
    // The limit cuts the text rather than failing the call: the first 4 characters of "Jane Roe"
    // are "Jane".
    EXPECT_TRUE(s.GetCertificateDescription(text, 4));
    EXPECT_EQ(text, u"Jane");
    // A field without a value is not signed; a time-stamp signature has its own type.
    const CSignatureSettings none(&document, document.GetFile()->GetObject(3, 0).Get());
    // Object 3 is the page dictionary, which has no /V and so stands in for an unsigned field.
    EXPECT_FALSE(none.m_bSigned);
    EXPECT_EQ(none.m_nType, CSignatureSettings::eOther);
    document.Close();
}

// The kind of an existing signature: from V's Type, then its references in order.
TEST(SignatureSettings, TypeFollowsTheReferencesInOrder) {
    // A /DocTimeStamp type decides before any reference is looked at. Otherwise FieldMDP
    // references are passed over and the first other one decides: FieldMDP then DocMDP with /P 3
    // gives eDocMDP and 3, while UR then DocMDP gives eUR.
    struct SCase {
        const char* value;
        int nType;
        // Stays 0 in the rows that have no /P, even where the kind is eDocMDP.
        int nPermissions;
    } const kCases[] = {
        {"<< /Type /Sig >>", CSignatureSettings::eSignature, 0},
        {"<< /Type /DocTimeStamp /Reference [<< /TransformMethod /DocMDP >>] >>", CSignatureSettings::eDocTimeStamp, 0},
        {"<< /Reference [] >>", CSignatureSettings::eSignature, 0},
        {"<< /Reference [<< /TransformMethod /FieldMDP >>] >>", CSignatureSettings::eSignature, 0},
        {"<< /Reference [<< /TransformMethod /FieldMDP >> << /TransformMethod /DocMDP /TransformParams << /P 3 >> >>] >>",
         CSignatureSettings::eDocMDP, 3},
        {"<< /Reference [<< /TransformMethod /DocMDP >>] >>", CSignatureSettings::eDocMDP, 0},
        {"<< /Reference [<< /TransformMethod /UR3 >>] >>", CSignatureSettings::eOther, 0},
        {"<< /Reference [<< /TransformMethod /UR >> << /TransformMethod /DocMDP >>] >>", CSignatureSettings::eUR, 0},
        {"<< /Reference [<< /TransformMethod /Identity >> << /TransformMethod /DocMDP >>] >>", CSignatureSettings::eOther, 0},
    };
    CSilent handler;
    for (const SCase& c : kCases) {
        // The value is spliced in as a direct dictionary, where the test above used a reference.
        // The page tree is empty, so the kind is found without a page.
        const std::string bytes = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>", "<< /Type /Pages /Kids [] /Count 0 >>",
             std::string("<< /FT /Sig /T (S) /V ") + c.value + " >>"},
            "", "%PDF-1.7\n");
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
        const CSignatureSettings s(&document, document.GetFile()->GetObject(3, 0).Get());
        // Several rows have no /Type in the value: the presence of /V is enough to count as
        // signed.
        EXPECT_TRUE(s.m_bSigned) << c.value;
        EXPECT_EQ(s.m_nType, c.nType) << c.value;
        EXPECT_EQ(s.m_nDocMDPPermissions, c.nPermissions) << c.value;
        document.Close();
    }
}

} // namespace
