// Signature templates: images whose red samples spell the marker become empty signature fields
// at the places they are drawn, and leave the copy as an empty form.
#include "signer_test_util.h"

#include "images/object/image.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"

namespace {

using namespace sigtest;

// The array has 57 bytes, 56 characters and the terminating zero. TemplateSamples relies on sizeof
// counting that zero, and the cases for blocks 56 and 57 below follow from this length.
const char kMarker[] = "http://ns.pdfa-converter.org/tarnwell/signature-template";

// 64 x 64 samples: the marker's bytes in 8 x 8 blocks (red), then zero blocks. nWrongBlock
// changes one block before the terminator; nComponents 1 makes a gray image of the same bytes.
std::string TemplateSamples(int nComponents = 3, int nWrongBlock = -1) {
    // Blocks of 8 samples give 8 x 8 = 64 blocks, so the 57 marker bytes fit and blocks 57 to 63
    // stay zero.
    const int W = 64, H = 64;
    std::string data;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Blocks run left to right, then down: the sample at x = 33, y = 17 lies in block 2 *
            // 8 + 4 = 20 and carries byte 20 of the marker.
            const size_t k = static_cast<size_t>((y / 8) * (W / 8) + x / 8);
            unsigned char v = k < sizeof kMarker ? static_cast<unsigned char>(kMarker[k]) : 0;
            // The default -1 matches no block. Flipping the lowest bit is the smallest possible
            // change, and it turns the terminator's zero into 1.
            if (static_cast<int>(k) == nWrongBlock)
                v ^= 1;
            // The first component carries the marker; the others are constants, 0x40 for green and
            // 0x80 for blue, so a match can come from red alone.
            data += static_cast<char>(v);
            for (int c = 1; c < nComponents; ++c)
                data += static_cast<char>(0x40 * c);
        }
    return data;
}

// The dictionary states 64 x 64 whatever the samples are, while /Length follows their real size.
// Cut samples thus give a well-formed stream that is too short for its image.
std::string ImageObject(const std::string& samples, const char* space) {
    return std::string("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace ") +
           space + " /Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream";
}

// Five pages; pages 2 and 5 draw image 13 0 R, page 3 draws the ordinary image 14 0 R.
std::string TemplateDocument(const std::string& fields, const std::vector<std::string>& extra = {}) {
    // Object numbers follow from the position in this list: 1 catalog, 2 page tree, 3 to 7 pages,
    // 8 to 12 contents, 13 and 14 images, 15 onwards the extra bodies. An insertion would shift
    // the references written as literals.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + fields + " >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"};
    // Page 2 maps the unit square to 50..150 by 60..100. Page 5 turns it by 90 degrees: (x, y)
    // goes to (120 - 20y, 130 + 20x), which covers 100..120 by 130..150.
    const char* contents[5] = {"0 g 10 10 20 20 re f", "q 100 0 0 40 50 60 cm /Im0 Do Q", "q 30 0 0 30 5 5 cm /Im0 Do Q",
                               "", "q 0 20 -20 0 120 130 cm /Im0 Do Q"};
    // Pages 1 and 4 name the template image in their resources without drawing it, so they must
    // give no field.
    const char* images[5] = {"13 0 R", "13 0 R", "14 0 R", "13 0 R", "13 0 R"};
    for (int i = 0; i < 5; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents " + std::to_string(8 + i) +
                         " 0 R /Resources << /XObject << /Im0 " + images[i] + " >> >> >>");
    for (const char* c : contents)
        bodies.push_back("<< /Length " + std::to_string(std::strlen(c)) + " >>\nstream\n" + c + "\nendstream");
    bodies.push_back(ImageObject(TemplateSamples(), "/DeviceRGB"));
    // One altered marker block, number 20, is enough to make this an ordinary image.
    bodies.push_back(ImageObject(TemplateSamples(3, 20), "/DeviceRGB"));
    for (const std::string& e : extra)
        bodies.push_back(e);
    return readertest::MakePdf(bodies, "", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

TEST(SignatureTemplates, RecognitionNeedsEveryBlockInTheRedSamples) {
    CErrorRecorder errors;
    // Block 56 holds the terminator and must match; block 57 lies past it and is free. The last
    // case keeps 20 of 64 rows, so the samples end inside the third row of blocks.
    struct SCase {
        std::string image;
        bool bTemplate;
    } const kCases[] = {
        {ImageObject(TemplateSamples(), "/DeviceRGB"), true},
        {ImageObject(TemplateSamples(), "[/ICCBased << /N 3 /Alternate /DeviceRGB /Length 0 >>]"), true},
        {ImageObject(TemplateSamples(1), "/DeviceGray"), false},
        {ImageObject(TemplateSamples(3, 0), "/DeviceRGB"), false},
        {ImageObject(TemplateSamples(3, 56), "/DeviceRGB"), false},
        {ImageObject(TemplateSamples(3, 57), "/DeviceRGB"), true},
        {ImageObject(TemplateSamples().substr(0, 64 * 3 * 20), "/DeviceRGB"), false},
    };
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        // The image is the third body, hence object 3 below. The page tree can be empty because
        // recognition is asked about the image directly.
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", kCases[i].image}, "",
            "%PDF-1.7\n");
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(pdf.data(), pdf.size()));
        PDF::CDocument document(&errors);
        ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
        PDF::CImage image(document.GetFile()->GetObject(3, 0));
        EXPECT_EQ(PDF::CSigner::IsSignatureTemplate(image), kCases[i].bTemplate) << "case " << i;
        document.Close();
    }
}

TEST(SignatureTemplates, TemplatesBecomeEmptyFieldsAndTheImageAnEmptyForm) {
    ResetDouble();
    const std::string in = WriteFile("templates.pdf", TemplateDocument(""));
    ASSERT_TRUE(QpdfCheck(in));
    const std::string out = Folder() + "/templates-out.pdf";
    CErrorRecorder errors;
    // Declared outside the block so that it outlives the signer and both streams, which must be
    // gone before the tools read the output.
    bool bResult = false;
    {
        PDF::CSigner signer(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead));
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(out.c_str()));
        ASSERT_TRUE(signer.OpenInput(pInput.Get(), PDF::CString()));
        signer.SetSignTemplates(true);
        // Commit runs only if signing succeeded.
        bResult = signer.SignDocument(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr) &&
                  pOutput->Commit();
        ASSERT_EQ(signer.GetTemplateSignatures().size(), 2u);
        const auto& t = signer.GetTemplateSignatures();
        EXPECT_EQ(t[0]->m_nPage, 2);
        EXPECT_EQ(t[1]->m_nPage, 5);
        EXPECT_EQ(t[0]->m_fieldName, u"Signature1");
        EXPECT_EQ(t[1]->m_fieldName, u"Signature2");
        EXPECT_NEAR(t[0]->m_rect.x1, 50, 1e-9);
        EXPECT_NEAR(t[0]->m_rect.y1, 60, 1e-9);
        EXPECT_NEAR(t[0]->m_rect.x2, 150, 1e-9);
        EXPECT_NEAR(t[0]->m_rect.y2, 100, 1e-9);
        EXPECT_NEAR(t[1]->m_rect.x1, 100, 1e-9);
        EXPECT_NEAR(t[1]->m_rect.y1, 130, 1e-9);
        EXPECT_NEAR(t[1]->m_rect.x2, 120, 1e-9);
        EXPECT_NEAR(t[1]->m_rect.y2, 150, 1e-9);
        signer.CloseInput();
    }
    ASSERT_TRUE(bResult);
    const std::string json = tooltest::Shell("qpdf --json " + tooltest::Quoted(out) + " 2>&1").m_out;
    for (const char* name : {"Signature1", "Signature2"})
        EXPECT_NE(json.find(std::string("\"fullname\": \"") + name + "\""), std::string::npos) << name;
    EXPECT_NE(json.find("\"pageposfrom1\": 5"), std::string::npos);
    // Only the ordinary image of page 3 is left.
    const std::string images = tooltest::Shell("pdfimages -list " + tooltest::Quoted(out) + " 2>&1").m_out;
    // pdfimages prints two heading lines and one line per image, so 3 lines mean a single image;
    // its row starts with the page number.
    int nLines = 0;
    for (char c : images)
        nLines += c == '\n';
    EXPECT_EQ(nLines, 3) << images;
    EXPECT_NE(images.find("\n   3 "), std::string::npos) << images;
    EXPECT_EQ(tooltest::Shell("qpdf --show-object=13 --filtered-stream-data " + tooltest::Quoted(out)).m_out.find("image"),
              std::string::npos);
    EXPECT_TRUE(QpdfCheck(out));
}

TEST(SignatureTemplates, NamesFollowTheLargestSignatureNumber) {
    const std::string in = WriteFile(
        "templates-named.pdf", TemplateDocument("/AcroForm << /Fields [15 0 R 16 0 R] >>",
                                                {"<< /FT /Sig /T (Signature1) >>", "<< /FT /Sig /T (Signature4) >>"}));
    for (const bool bSignature : {false, true}) {
        CErrorRecorder errors;
        PDF::CSigner signer(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead));
        ASSERT_TRUE(signer.OpenInput(pInput.Get(), PDF::CString()));
        // Declared after the signer, so destroyed before it; the Reset at the end of the round
        // runs while the settings still exist.
        CSignatureSettings settings;
        if (bSignature)
            signer.SetSignature(&settings);
        ASSERT_TRUE(signer.FindSignatureTemplates());
        const auto& t = signer.GetTemplateSignatures();
        ASSERT_EQ(t.size(), 2u);
        // The largest number in use is 4, so the templates get 5 and 6, and the gap at 2 and 3 is
        // not filled. With a signature set they start one later, at 6.
        EXPECT_EQ(t[0]->m_fieldName, bSignature ? u"Signature6" : u"Signature5");
        EXPECT_EQ(t[1]->m_fieldName, bSignature ? u"Signature7" : u"Signature6");
        signer.CloseInput();
        signer.Reset();
    }
}

} // namespace
