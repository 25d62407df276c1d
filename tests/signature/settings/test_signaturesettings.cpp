// The signature record: its defaults, and what it reads of a document's signature field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "signature/settings/signaturesettings.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"

namespace {

// A record built without a document. The values matter to code that fills in only some of the
// fields.
TEST(SignatureSettings, Defaults) {
    const CSignatureSettings s;
    EXPECT_EQ(s.m_nType, 0);
    // No page yet. A page read from a document counts from 1, as the tests below expect for the
    // first page.
    EXPECT_EQ(s.m_nPage, -1);
    EXPECT_EQ(s.m_dFontSize1, 16);
    EXPECT_EQ(s.m_dFontSize2, 8);
    EXPECT_EQ(s.m_dLineWidth, 2);
    EXPECT_EQ(s.m_nStoreLocation, 1);
    EXPECT_EQ(s.m_nEmbedRevocationInfo, 1);
    EXPECT_TRUE(s.m_partialCoverage);
    EXPECT_FALSE(s.HasFingerprint());
    // The buffer has its full 20 bytes even while no fingerprint is set, so its size says nothing;
    // HasFingerprint is the test to use.
    EXPECT_EQ(s.m_signerFingerprint.size(), 20u);
    EXPECT_EQ(s.m_nBorderColor, 0x804040);
    EXPECT_EQ(s.m_nBackgroundColor, 0xFFC0C0);
    EXPECT_EQ(s.m_nTextColor1, -1);
    EXPECT_TRUE(s.m_name.empty() && s.m_reason.empty() && s.m_filter.empty());
    std::u16string text;
    EXPECT_FALSE(s.GetCertificateDescription(text, 100));
}

// Drops reports and declines every error, so the small documents built here can be opened without
// output.
class CSilent : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

TEST(SignatureSettings, ReadsAFieldOfADocument) {
    // The strings become objects 1, 2, 3 and so on in their order, which is what the references
    // rely on: object 4 is the field and its widget in one, object 5 the signature value.
    const std::string bytes = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
         "<< /FT /Sig /T (Signer) /Type /Annot /Subtype /Widget /Rect [10 20 110 70] /P 3 0 R /V 5 0 R >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Jane Roe) /Reason (approved) "
         "/Location (Bern) /ContactInfo (jane@example.org) /M (D:20240102030405Z) /ByteRange [0 10 30 5000000000] "
         "/Contents <3082ABCD> /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] >>"},
        " /ID [<01> <01>]", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // Declared before the document, which is given its address, so that it is destroyed after it.
    CSilent handler;
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
    PDF::CObjectPtr pField = document.GetFile()->GetObject(4, 0);
    const CSignatureSettings s(&document, pField.Get());
    EXPECT_TRUE(s.m_bSigned);
    EXPECT_EQ(s.m_nObjNumber, 4);
    EXPECT_EQ(s.m_nPage, 1);
    EXPECT_EQ(s.m_fieldName, u"Signer");
    EXPECT_EQ(s.m_name, u"Jane Roe");
    EXPECT_EQ(s.m_reason, u"approved");
    EXPECT_EQ(s.m_location, u"Bern");
    EXPECT_EQ(s.m_contactInfo, u"jane@example.org");
    EXPECT_EQ(s.m_filter, "Adobe.PPKLite");
    EXPECT_EQ(s.m_subFilter, "adbe.pkcs7.detached");
    // The type follows the TransformMethod in Reference, not Filter or SubFilter, and the
    // permission is the P of its TransformParams.
    EXPECT_EQ(s.m_nType, CSignatureSettings::eDocMDP);
    EXPECT_EQ(s.m_nDocMDPPermissions, 1);
    // An assertion, since the next line indexes the fourth entry. That entry is larger than
    // 4294967295, so it holds only if offsets are read as 64-bit numbers.
    ASSERT_EQ(s.m_byteRange.size(), 4u);
    EXPECT_EQ(s.m_byteRange[3], 5000000000LL);
    // The range reaches beyond the file: the first revision, whose end stays; the value is the
    // parsed Contents, as no string lies between the ranges.
    EXPECT_EQ(s.m_nRevision, 0);
    EXPECT_TRUE(s.m_partialCoverage);
    EXPECT_EQ(*document.GetFile()->GetRevisionEnd(0), static_cast<int64_t>(bytes.size()));
    // Eight hex digits in Contents make four bytes.
    EXPECT_EQ(s.m_value.size(), 4u);
    EXPECT_TRUE(s.m_signingTime.IsSet());
    // The page is not rotated, so the width is simply 110 - 10 = 100.
    EXPECT_NEAR(s.m_rect.x2 - s.m_rect.x1, 100, 1e-9);
    std::u16string text;
    EXPECT_TRUE(s.GetCertificateDescription(text, 100));
    EXPECT_EQ(text, u"for Jane Roe");
    // The limit cuts the text without failing: "for Jane Roe" cut to 4 characters leaves "for ",
    // and the result is still true.
    EXPECT_TRUE(s.GetCertificateDescription(text, 4));
    EXPECT_EQ(text, u"for ");
    // A field without a value is not signed; a time-stamp signature has its own type.
    const CSignatureSettings none(&document, document.GetFile()->GetObject(3, 0).Get());
    // Object 3 is the page; having no V, it stands in for an unsigned field.
    EXPECT_FALSE(none.m_bSigned);
    EXPECT_EQ(none.m_nType, CSignatureSettings::eOther);
    document.Close();
}

// The kind of an existing signature: from V's Type, then its references in order.
TEST(SignatureSettings, TypeFollowsTheReferencesInOrder) {
    // One row per value dictionary, with the type and the DocMDP permission expected from it. A
    // DocTimeStamp type wins whatever the references say. Otherwise FieldMDP is passed over and
    // the first other method decides: FieldMDP then DocMDP with P 3 gives eDocMDP and 3, but UR
    // then DocMDP gives eUR. With no deciding reference it is a plain signature, and DocMDP
    // without parameters leaves the permission 0.
    struct SCase {
        const char* value;
        int nType;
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
        const std::string bytes = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>", "<< /Type /Pages /Kids [] /Count 0 >>",
             std::string("<< /FT /Sig /T (S) /V ") + c.value + " >>"},
            "", "%PDF-1.7\n");
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
        // The pointer returned by GetObject is a temporary that lives to the end of this
        // statement, so the object is held while the constructor reads it.
        const CSignatureSettings s(&document, document.GetFile()->GetObject(3, 0).Get());
        // The value is streamed into each check because all rows share these lines; it tells which
        // row failed.
        EXPECT_TRUE(s.m_bSigned) << c.value;
        EXPECT_EQ(s.m_nType, c.nType) << c.value;
        EXPECT_EQ(s.m_nDocMDPPermissions, c.nPermissions) << c.value;
        document.Close();
    }
}

// A file whose signature's ByteRange frames its Contents: b3 bytes are signed after the string,
// nShort fewer than the file has.
std::string SignedFile(int64_t nShort, std::string* pRange = nullptr) {
    std::string bytes = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>",
         "<< /FT /Sig /T (S) /Kids [<< /Subtype /Widget >> << /Subtype /Widget /P 3 0 R /Rect [10 20 60 40] >>] "
         "/V << /Type /Sig /ByteRange [0000000000 0000000000 0000000000 0000000000] /Contents <3082ABCD> >> >>"},
        "", "%PDF-1.7\n");
    // The leading bracket keeps the search on the ByteRange placeholder rather than on some other
    // run of ten zeros.
    const size_t nRange = bytes.find("[0000000000");
    const size_t nOpen = bytes.find("<3082ABCD>");
    // The gap is exactly the string with its angle brackets: 8 digits and 2 brackets, 10 bytes.
    // The first range ends before "<" and the second starts after ">".
    const int64_t b1 = static_cast<int64_t>(nOpen), b2 = b1 + 10;
    // Makes b2 + b3 equal the file size less nShort. With 900 bytes and b1 = 500, b2 is 510 and b3
    // is 390, or 383 when nShort is 7.
    const int64_t b3 = static_cast<int64_t>(bytes.size()) - b2 - nShort;
    char range[64];
    std::snprintf(range, sizeof range, "[%010d %010lld %010lld %010lld]", 0, static_cast<long long>(b1),
                  static_cast<long long>(b2), static_cast<long long>(b3));
    // Each number is padded to ten digits, so the new text is as long as the placeholder (45
    // characters). Any other length would shift the bytes behind it and spoil both the offsets
    // just computed and the file's cross-reference table.
    bytes.replace(nRange, std::strlen(range), range);
    if (pRange != nullptr)
        *pRange = range;
    return bytes;
}

TEST(SignatureSettings, ByteRangeGivesCoverageRevisionAndValueFromTheFile) {
    CSilent handler;
    // 0 signs the file to its last byte; 7 leaves seven bytes at the end unsigned, which makes the
    // coverage partial.
    for (const int64_t nShort : {0, 7}) {
        const std::string bytes = SignedFile(nShort);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
        const CSignatureSettings s(&document, document.GetFile()->GetObject(4, 0).Get());
        EXPECT_EQ(s.m_partialCoverage, nShort != 0);
        EXPECT_EQ(s.m_value, (std::vector<unsigned char>{0x30, 0x82, 0xAB, 0xCD}));
        EXPECT_EQ(s.m_nRevision, 0);
        // The revision's end moves to the end of the signed range.
        EXPECT_EQ(*document.GetFile()->GetRevisionEnd(0), static_cast<int64_t>(bytes.size()) - nShort);
        // The widget is the first kid with a page; its rectangle as the turned page shows it.
        EXPECT_EQ(s.m_nPage, 1);
        // The Rect is 50 wide and 20 high; the page's Rotate 90 swaps the two, so the width shown
        // is 20 and the height 50.
        EXPECT_NEAR(s.m_rect.x2 - s.m_rect.x1, 20, 1e-9);
        EXPECT_NEAR(s.m_rect.y2 - s.m_rect.y1, 50, 1e-9);
        document.Close();
    }
}

TEST(SignatureSettings, HostileByteRangesMoveNoRevision) {
    CSilent handler;
    // Three ways to be unusable: an offset and length whose sum overflows a signed 64-bit integer,
    // a negative offset, and three numbers that do not form two pairs.
    for (const char* szRange : {"[0 10 9223372036854775000 9223372036854775000]", "[0 10 -40 20]", "[0 10 20]"}) {
        const std::string bytes = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
             std::string("<< /FT /Sig /V << /ByteRange ") + szRange + " /Contents <01> >> >>"},
            "", "%PDF-1.7\n");
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
        const CSignatureSettings s(&document, document.GetFile()->GetObject(3, 0).Get());
        // A bad range does not make the field unsigned. It only means that coverage counts as
        // partial and the revision still ends where the file does.
        EXPECT_TRUE(s.m_bSigned);
        EXPECT_TRUE(s.m_partialCoverage) << szRange;
        EXPECT_EQ(*document.GetFile()->GetRevisionEnd(0), static_cast<int64_t>(bytes.size())) << szRange;
        document.Close();
    }
}

TEST(SignatureSettings, FingerprintTextAndDescriptionRules) {
    CSignatureSettings s;
    // Two bytes are given and the other 18 read as zero. The text has two lower-case digits per
    // byte and a space between bytes: 20 * 2 + 19 = 59 characters.
    s.SetFingerprint(u"01:AB");
    const std::u16string text = s.GetFingerprintText();
    EXPECT_EQ(text.size(), 59u);
    EXPECT_EQ(text.substr(0, 12), u"01 ab 00 00 ");
    s.m_name = u"Jane";
    std::u16string description;
    // The name is set as well, but the fingerprint goes first.
    EXPECT_TRUE(s.GetCertificateDescription(description, 200));
    EXPECT_EQ(description, u"using certificate with fingerprint \"" + text + u"\"");
    s.SetFingerprint(u"");
    s.m_issuer = u"CA";
    s.m_serialNumber = u"0A";
    // Next in rank is the issuer together with the serial number, still ahead of the name.
    EXPECT_TRUE(s.GetCertificateDescription(description, 200));
    EXPECT_EQ(description, u"using certificate from CA with serial number 0A");
    // The issuer alone is not enough: with the serial number gone the description falls back to
    // the name.
    s.m_serialNumber.clear();
    EXPECT_TRUE(s.GetCertificateDescription(description, 200));
    EXPECT_EQ(description, u"for Jane");
    CSignatureSettings stamp;
    stamp.m_nType = CSignatureSettings::eDocTimeStamp;
    stamp.m_timeStampUrl = u"http://user:pw@tsa.example.org:8080/ts?x=1";
    EXPECT_TRUE(stamp.GetCertificateDescription(description, 200));
    // Only the host of the URL is shown; the user and password, port, path and query are left out.
    EXPECT_EQ(description, u"from tsa.example.org");
    // The URL counts only for a time stamp. As an ordinary signature this record has nothing to
    // describe it, so the call fails and empties the text left from the call before.
    stamp.m_nType = CSignatureSettings::eSignature;
    EXPECT_FALSE(stamp.GetCertificateDescription(description, 200));
    EXPECT_TRUE(description.empty());
}

} // namespace

namespace {

// The description of a field for the event list: the kind of a signed field with its signer's
// name (no certificate in the value here: the Name), or an unsigned field's name.
TEST(SignatureSettings, DescriptionsByKind) {
    struct SCase {
        bool bSigned;
        int nType;
        const char16_t* szName;
        const char16_t* szField;
        bool bResult;
        const char16_t* szText; // the text afterwards (it starts as "untouched")
    };
    // The type picks the wording, and a time stamp says "from" where the others say "of". An empty
    // signer name fails after the opening words have been written, whereas eOther or an unnamed
    // field fails with the text as it was. Callers therefore have to go by the result, not by the
    // text.
    const SCase cases[] = {
        {true, CSignatureSettings::eSignature, u"Jane", u"F", true, u"document signature of \"Jane\""},
        {true, CSignatureSettings::eDocMDP, u"Jane", u"F", true, u"DocMDP signature of \"Jane\""},
        {true, CSignatureSettings::eUR, u"Jane", u"F", true, u"usage rights signature of \"Jane\""},
        {true, CSignatureSettings::eDocTimeStamp, u"TSA", u"F", true, u"document time-stamp signature from \"TSA\""},
        {true, CSignatureSettings::eSignature, u"", u"F", false, u"document signature of \""},
        {true, CSignatureSettings::eOther, u"Jane", u"F", false, u"untouched"},
        {false, CSignatureSettings::eOther, u"", u"Sig1", true, u"signature form field \"Sig1\""},
        {false, CSignatureSettings::eOther, u"", u"", false, u"untouched"},
    };
    for (const SCase& c : cases) {
        CSignatureSettings s;
        s.m_bSigned = c.bSigned;
        s.m_nType = c.nType;
        s.m_name = c.szName;
        s.m_fieldName = c.szField;
        // A value that is no CMS message: the name comes from the settings.
        s.m_value = {0x30, 0x82};
        // A known starting text makes it visible whether a failing call wrote anything.
        std::u16string text = u"untouched";
        EXPECT_EQ(s.GetDescription(text), c.bResult) << c.nType;
        EXPECT_EQ(text, std::u16string(c.szText)) << c.nType;
    }
}

} // namespace
