// Inline images: the dictionary, the data through the filters, the encoded bytes handed on, the
// computed length, hidden images and the "EI" search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "content_test_util.h"
#include "pdf/content/cachingreader.h"
#include "pdf/objects/streamdata.h"
#include "streams/bufferedstream.h"
#include "streams/dct.h"
#include "streams/lzw.h"
#include "streams/memorystream.h"

namespace {

using contenttest::SParsed;

struct SImageCase {
    std::string m_content;
    std::vector<uint32_t> m_codes;
    std::vector<uint32_t> m_absent;
    std::vector<std::string> m_ops;
};

class InlineImages : public ::testing::TestWithParam<SImageCase> {};

TEST_P(InlineImages, ReadAndHandOn) {
    const SImageCase& c = GetParam();
    SParsed parsed(c.m_content, "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >>");
    for (uint32_t code : c.m_codes)
        EXPECT_GT(parsed.Count(code), 0) << std::hex << code;
    for (uint32_t code : c.m_absent)
        EXPECT_EQ(parsed.Count(code), 0) << std::hex << code;
    for (const std::string& op : c.m_ops)
        EXPECT_TRUE(parsed.Has(op)) << op << ": " << parsed.All();
    EXPECT_TRUE(parsed.Has("LineTo 7 7")) << "the content after the image is read: " << parsed.All();
}

INSTANTIATE_TEST_SUITE_P(
    Parser, InlineImages,
    ::testing::Values(
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 41424344> EI 0 0 m 7 7 l S",
                   {},
                   {0x80410218, 0x80410503},
                   {"InlineImage 41424344> cs=G name=G"}},
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 414243> EI 0 0 m 7 7 l S", {0x80410218}, {}, {}},
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G ID ABCD EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage ABCD cs=G name=G"}},
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G ID\r\nBCD EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage \nBCD cs=G name=G"}},
        // CR LF after ID is one end of line when the data's length says so.
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G ID\r\nABCD EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage ABCD cs=G name=G"}},
        SImageCase{"BI /CS /G ID\r\nabc EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage abc cs=G name=G"}},
        // Data that holds "EI" itself: the computed length decides.
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G ID  EI  EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage  EI  cs=G name=G"}},
        SImageCase{"BI /W 2 /H 2 /BPC 8 /CS /G 0 0 m 7 7 l S", {0x80410503}, {}, {}},
        // A resource name under ColorSpace ends up under CS as the resource object.
        SImageCase{"BI /W 8 /H 1 /BPC 1 /ColorSpace /CS1 ID x EI 0 0 m 7 7 l S", {}, {0x80410503},
                   {"InlineImage x cs=object name=CS1"}},
        // Unknown size, no filter: the data ends at "EI".
        SImageCase{"BI /CS /G ID abc EI 0 0 m 7 7 l S", {}, {0x80410503}, {"InlineImage abc cs=G name=G"}},
        // Hidden images consume their data as visible ones do (here data that looks like "EI").
        SImageCase{"/OC /L1 BDC BI /W 4 /H 1 /BPC 8 /CS /G ID E EI EI EMC 0 0 m 7 7 l S", {}, {0x80410503}, {}},
        SImageCase{"/OC /L1 BDC BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 41424344> EI EMC 0 0 m 7 7 l S",
                   {},
                   {0x80410503},
                   {}}));

TEST(InlineImages, HiddenImagesAreNotHandedOn) {
    SParsed parsed("/OC /L1 BDC BI /W 2 /H 2 /BPC 8 /CS /G ID ABCD EI EMC BI /W 1 /H 1 /CS /G /BPC 8 ID Z EI");
    EXPECT_EQ(parsed.CountOps("InlineImage"), 1);
    EXPECT_TRUE(parsed.Has("InlineImage Z cs=G name=G"));
}

TEST(InlineImages, FlateDataIsReadToItsEndOnly) {
    // "x\x9c" stream of zlib for four bytes "ABCD", followed directly by EI.
    const unsigned char z[] = {0x78, 0x9c, 0x73, 0x74, 0x72, 0x76, 0x01, 0x00, 0x02, 0x98, 0x01, 0x0b};
    std::string data(reinterpret_cast<const char*>(z), sizeof z);
    SParsed parsed("BI /W 2 /H 2 /BPC 8 /CS /G /F /Fl ID " + data + "\nEI 0 0 m 7 7 l S");
    EXPECT_EQ(parsed.Count(0x80410503), 0);
    EXPECT_EQ(parsed.Count(0x80410218), 0);
    EXPECT_TRUE(parsed.Has("InlineImage " + data + " cs=G name=G"));
    EXPECT_TRUE(parsed.Has("LineTo 7 7"));
}

TEST(InlineImages, DamagedFlateDataEndsAtItsEI) {
    // The decoder fails after three bytes; the rest of the data (with a string's opening
    // parenthesis) is skipped through its "EI", so the next image and the content after it are read.
    SParsed parsed(std::string("BI /W 2 /H 2 /BPC 8 /CS /G /F /Fl ID \x78\x9c\x07 junk(x\r\nEI ") +
                   "BI /W 1 /H 1 /CS /G /BPC 8 ID Z EI 0 0 m 7 7 l S");
    EXPECT_GT(parsed.Count(0x80410218), 0) << parsed.All();
    EXPECT_TRUE(parsed.Has("InlineImage Z cs=G name=G")) << parsed.All();
    EXPECT_TRUE(parsed.Has("LineTo 7 7")) << parsed.All();
}

TEST(InlineImages, DataWithoutTheirEndMarkerEndAtEI) {
    // The image's four bytes are there, the decoder's end marker is not: the data end at the "EI"
    // that content follows, as viewers read them, and the content after the image is kept (the
    // decoders would take "EI" and what follows for more data).
    for (const char* szImage : {"/F /A85 ID 5sdq,", "/F /AHx ID 41424344"}) {
        SCOPED_TRACE(szImage);
        SParsed parsed("BI /W 2 /H 2 /BPC 8 /CS /G " + std::string(szImage) + "\nEI 0 0 m 7 7 l S");
        const std::string data = std::strrchr(szImage, ' ') + 1;
        EXPECT_TRUE(parsed.Has("InlineImage " + data + " cs=G name=G")) << parsed.All();
        EXPECT_TRUE(parsed.Has("LineTo 7 7")) << parsed.All();
    }
}

TEST(InlineImages, JpegDataAfterCarriageReturnLineFeed) {
    // The DCT decoder takes no byte past the data's end, so that "EI" and the rest are read.
    const std::string jpeg = contenttest::Jpeg(4, 4);
    ASSERT_GT(jpeg.size(), 100u);
    ASSERT_EQ(jpeg.compare(0, 2, "\xFF\xD8"), 0);
    for (const char* szEnd : {"ID\r\n", "ID\n", "ID "}) {
        SParsed parsed(std::string("BI /W 4 /H 4 /BPC 8 /CS /G /F /DCT ") + szEnd + jpeg + "\r\nEI 0 0 m 7 7 l S");
        EXPECT_EQ(parsed.CountOps("InlineImage"), 1) << szEnd << parsed.All();
        // The data handed on begins with the JPEG's start marker (no line feed before it).
        EXPECT_EQ(parsed.CountOps("InlineImage \xFF\xD8"), 1) << szEnd;
        EXPECT_EQ(parsed.Count(0x80410503), 0) << szEnd;
        EXPECT_TRUE(parsed.Has("LineTo 7 7")) << szEnd << parsed.All();
    }
}

TEST(InlineImages, DataThatCannotBeDecodedIsStillHandedOn) {
    // Not JPEG data: reported, but the image is not lost and the content goes on.
    SParsed parsed("BI /W 4 /H 4 /BPC 8 /CS /G /F /DCT ID nojpegdata EI 0 0 m 7 7 l S");
    EXPECT_GT(parsed.Count(0x80410503), 0);
    EXPECT_TRUE(parsed.Has("InlineImage nojpegdata cs=G name=G")) << parsed.All();
    EXPECT_TRUE(parsed.Has("LineTo 7 7")) << parsed.All();
}

TEST(InlineImages, FaxDataEndWhereTheDecoderStops) {
    // Coded one-dimensionally from byte boundaries the data hold " EI " themselves.
    const std::string row = contenttest::FaxRowCodedAsEI();
    const std::vector<std::string> rows = {row, row, row};
    for (const contenttest::SFaxCase& c : contenttest::FaxCases()) {
        SCOPED_TRACE(c.m_szName);
        const std::string data = contenttest::FaxData(c.m_params, rows);
        ASSERT_GT(data.size(), 4u);
        if (c.m_params.m_bEncodedByteAlign)
            ASSERT_NE(data.find(" EI "), std::string::npos);
        for (const char* szAfter : {"\nEI Q 0 0 m 7 7 l S", " EI Q 0 0 m 7 7 l S", "\r\nEI\nQ 0 0 m 7 7 l S EMC"}) {
            SParsed parsed("q 53 0 0 3 0 0 cm BI /IM true /W 53 /H 3 /BPC 1 " + std::string(c.m_szEntries) + " ID " +
                           data + szAfter);
            EXPECT_EQ(parsed.CountOps("InlineImage"), 1) << parsed.All();
            // The data handed on are the data as they stand, no byte of "EI" or after it.
            EXPECT_TRUE(parsed.Has("InlineImage " + data)) << szAfter << parsed.All();
            EXPECT_TRUE(parsed.Has("LineTo 7 7")) << szAfter << parsed.All();
            EXPECT_EQ(parsed.Count(0x80410503), 0) << szAfter;
            EXPECT_EQ(parsed.Count(0x80410218), 0) << szAfter;
        }
    }
}

TEST(InlineImages, HardEndsAreFound) {
    for (const contenttest::SHardInlineImage& c : contenttest::HardInlineImages()) {
        SCOPED_TRACE(c.m_name);
        for (const std::string& id : contenttest::kHardInlineAfterID)
            for (const std::string& after : contenttest::kHardInlineEnds) {
                SCOPED_TRACE(testing::PrintToString(id + "..." + after));
                SParsed parsed("q 53 0 0 3 0 0 cm " + c.Content(id) + after + "Q 0 0 m 7 7 l S");
                EXPECT_EQ(parsed.CountOps("InlineImage"), 1) << parsed.All();
                EXPECT_TRUE(parsed.Has("LineTo 7 7")) << parsed.All();
                EXPECT_EQ(parsed.Count(0x80410503), 0);
                EXPECT_EQ(parsed.Count(0x80410218), 0);
            }
    }
}

std::string A85(const std::string& data) {
    return contenttest::Encoded<BSE::CASCII85EncodeFilter>(data);
}
std::string AHx(const std::string& data) {
    return contenttest::Encoded<BSE::CASCIIHexEncodeFilter>(data);
}
std::string Fl(const std::string& data) {
    return contenttest::Encoded<BSE::CFlateEncodeFilter>(data);
}

// A recorder that also keeps each image's data handed on, whole, and what they decode to.
class CImageRecorder : public contenttest::CRecorder {
public:
    using CRecorder::CRecorder;
    void InlineImage(PDF::CObject* pImage) override {
        CRecorder::InlineImage(pImage);
        PDF::CObjectPtr pStream = pImage->GetStreamObject();
        PDF::IByteStream* p = pStream.IsNull() ? nullptr : pStream->GetStream();
        m_data.push_back(p != nullptr ? ReadAll(p) : std::string());
        BSE::CObjectPtr<PDF::IByteStream> pDecoded(PDF::GetDecodedStream(pImage));
        m_samples.push_back(pDecoded ? ReadAll(pDecoded) : std::string());
    }
    std::vector<std::string> m_data, m_samples;

private:
    static std::string ReadAll(PDF::IByteStream* p) {
        p->Reset();
        std::string s;
        unsigned char b[4096];
        for (size_t n; s.size() < (size_t(1) << 20) && (n = p->Read(b, sizeof b)) > 0;)
            s.append(reinterpret_cast<const char*>(b), n);
        return s;
    }
};

// Page 1 of a file of the content parsed at a compliance level (0: none), with the images it
// handed on.
struct SImagesParsed {
    contenttest::SOpened m_opened;
    std::vector<std::string> m_ops;
    std::unique_ptr<CImageRecorder> m_pParser;

    SImagesParsed(const std::string& content, PDF::TPDFCompliance nLevel)
        : m_opened((PDF::InstallContentServices(), contenttest::PagePdf(content, ""))) {
        PDF::CDocument* pDocument = m_opened.m_pDocument.get();
        if (nLevel != 0)
            pDocument->GetFile()->SetCompliance(nLevel, false);
        PDF::CPage page = pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        m_pParser.reset(new CImageRecorder(pDocument, pContents, BSE::CRect(0, 0, 200, 200), &m_ops));
        PDF::CParserContext context(pDocument, page.GetResourcesDict());
        m_pParser->Parse(&context, false);
    }
    ~SImagesParsed() { m_pParser.reset(); }
    int Count(uint32_t nCode) const { return m_opened.m_recorder.Count(nCode); }
    std::string All() const {
        std::string s;
        for (const std::string& op : m_ops)
            s += op.substr(0, 40) + "; ";
        return s;
    }
};

// An image (of 16 × 16 gray samples unless its size entries say otherwise): its filter entries,
// its data and what they decode to.
struct SChainCase {
    const char* szName;
    std::string entries, data;
    std::string samples; // what the data handed on decode to; empty: not checked (damaged data)
    bool bSound;         // no image error is reported
    bool bNear = false;  // the samples may be off by a few (JPEG)
    std::string size = "/W 16 /H 16 /CS /G /BPC 8";
};

// The image parsed at the level with the white space and "EI" after its data, then content.
void CheckChain(const SChainCase& c, PDF::TPDFCompliance nLevel, const std::string& end) {
    SImagesParsed parsed("q BI " + c.size + " " + c.entries + " ID\n" + c.data + end + "Q 0 0 m 7 7 l S",
                         nLevel);
    EXPECT_NE(std::find(parsed.m_ops.begin(), parsed.m_ops.end(), "LineTo 7 7"), parsed.m_ops.end()) << parsed.All();
    EXPECT_EQ(parsed.Count(MSG::kOperatorHasAnInvalidNumberOf), 0);
    EXPECT_EQ(parsed.Count(MSG::kContentStreamContainsAnInvalidOperator_80410502), 0);
    if (c.bSound) {
        EXPECT_EQ(parsed.Count(MSG::kFilterIsUnknown), 0);
        EXPECT_EQ(parsed.Count(MSG::kImagesSampleStreamsComputedLengthIs), 0);
    }
    ASSERT_EQ(parsed.m_pParser->m_data.size(), 1u) << parsed.All();
    EXPECT_EQ(parsed.m_pParser->m_data[0], c.data);
    const std::string& samples = parsed.m_pParser->m_samples[0];
    if (c.bNear) {
        ASSERT_EQ(samples.size(), c.samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(static_cast<unsigned char>(samples[i]), static_cast<unsigned char>(c.samples[i]), 4) << i;
    } else if (!c.samples.empty()) {
        EXPECT_EQ(samples, c.samples);
    }
}

// Images whose data end where their whole filter chain ends: the end marker of each stage as
// the stages before it give its data (an "EI" inside the encoded text, or one that a stage
// reading ahead would pass, plays no part), or an "EI" after a stage that stopped early. The
// data handed on are all the bytes up to the white space before "EI", and the content after it
// is read. Also at a PDF/A level, where the JPEG data are read once more for their segments.
// (Data cut short: DataCutShortTakeTheContentAfterThem.)
TEST(InlineImages, DataEndWhereTheirFilterChainEnds) {
    const std::string jpeg = contenttest::Jpeg(16, 16);
    const std::string jpegEI = contenttest::JpegWithComment(jpeg, "EI!!!");
    const std::string gray(256, '\x80');
    std::string ramp;
    for (int i = 0; i < 256; ++i)
        ramp += static_cast<char>(i);
    const std::string rampEI = contenttest::A85Group("EI!!!") + ramp.substr(4);
    std::string rl;
    for (size_t i = 0; i < ramp.size(); i += 128)
        rl += static_cast<char>(127) + ramp.substr(i, 128);
    rl += '\x80';
    const std::vector<std::string> rows(3, contenttest::FaxRowCodedAsEI());
    const std::string fax = contenttest::FaxData(contenttest::FaxParams(-1, false, true), rows);
    const SChainCase cases[] = {
        {"A85 and DCT, EI inside the text", "/F [/A85 /DCT]", contenttest::WithLineEI(A85(jpegEI)), gray, true, true},
        {"A85 and DCT, full names, DecodeParms holding null",
         "/Filter [/ASCII85Decode /DCTDecode] /DecodeParms [null null]", A85(jpeg), gray, true, true},
        {"AHx and DCT", "/F [/AHx /DCT]", AHx(jpeg), gray, true, true},
        {"AHx and DCT, no end marker", "/F [/AHx /DCT]", AHx(jpeg).substr(0, AHx(jpeg).size() - 1), "", false},
        {"Fl and DCT", "/F [/Fl /DCT]", Fl(jpeg), gray, true, true},
        {"A85, AHx and DCT", "/F [/A85 /AHx /DCT] /DP [null null << /ColorTransform 0 >>]", A85(AHx(jpeg)), gray,
         true, true},
        {"A85 and Fl with a predictor", "/F [/A85 /Fl] /DP [null << /Predictor 1 >>]", A85(Fl(ramp)), ramp, true},
        {"A85 and RL", "/F [/A85 /RL]", A85(rl), ramp, true},
        {"AHx and LZW", "/F [/AHx /LZW]", AHx(contenttest::Encoded<BSE::CLZWEncodeFilter>(ramp)), ramp, true},
        {"DCT alone", "/F /DCT", jpeg, gray, true, true},
        {"A85 and CCF", "/F [/A85 /CCF] /DP [null << /K -1 /Columns 53 >>]", A85(fax), contenttest::PackedRows(rows),
         true, false, "/IM true /W 53 /H 3 /BPC 1"},
        {"AHx and CCF, unabbreviated names", "/Filter [/ASCIIHexDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 "
         "/Columns 53 >>]", AHx(fax), contenttest::PackedRows(rows), true, false, "/IM true /W 53 /H 3 /BPC 1"},
        {"A85 over raw samples, EI inside the text", "/F /A85", contenttest::WithLineEI(A85(rampEI)), rampEI, true},
        {"AHx alone, EI inside the text", "/F /AHx", AHx(ramp).substr(0, 40) + "\nEI\n" + AHx(ramp).substr(40), "",
         false},
        {"A85 and DCT cut short in the header", "/F [/A85 /DCT]", A85(jpeg).substr(0, 400), "", false},
    };
    for (const SChainCase& c : cases)
        for (PDF::TPDFCompliance nLevel : {PDF::TPDFCompliance(0), PDF::kCompliancePDFA2b})
            for (const char* szEnd : {"\nEI ", "\r\nEI\n"}) {
                SCOPED_TRACE(testing::Message() << c.szName << ", level " << std::hex << nLevel << ", "
                                                << testing::PrintToString(std::string(szEnd)));
                CheckChain(c, nLevel, szEnd);
            }
}

// Images whose data end before their decoders do (an end marker missing, data cut short), in
// each chain ending with DCT and in chains over samples: the decoders read on past the white
// space and "EI" into the content for the bytes they lack (a JPEG decoder for its end marker
// past the last block, ASCII85 and hex decoders to their end marker, Flate data to their end),
// as readers' decoders do, and readers, which look for "EI" from where the decoders stopped, lose
// the content after the image. The parser reads the image as they do: all the bytes the
// decoders took are the image's data (its "EI" and the content after it among them), its "EI"
// is missing (reported), and no operator after it is read. Also at a PDF/A level.
TEST(InlineImages, DataCutShortTakeTheContentAfterThem) {
    std::string noise;
    for (uint32_t i = 0, v = 1; i < 256; ++i, v = v * 1103515245u + 12345u)
        noise += static_cast<char>(v >> 24);
    const std::string jpeg = contenttest::Jpeg(16, 16, noise);
    ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    const std::string noEnd = jpeg.substr(0, jpeg.size() - 2);
    const std::string cut = jpeg.substr(0, jpeg.size() - 40);
    std::string ramp;
    for (int i = 0; i < 256; ++i)
        ramp += static_cast<char>(i);
    // Encoded text without its end marker ("~>", ">").
    auto open85 = [](const std::string& data) { return A85(data).substr(0, A85(data).size() - 2); };
    auto openHex = [](const std::string& data) { return AHx(data).substr(0, AHx(data).size() - 1); };
    const struct {
        const char* szName;
        const char* szFilters;
        std::string data;
    } cases[] = {
        {"DCT without its end marker", "/DCT", noEnd},
        {"DCT cut short in the scan", "/DCT", cut},
        {"DCT cut short in the header", "/DCT", jpeg.substr(0, 100)},
        {"A85 without its end marker over JPEG data without theirs", "[/A85 /DCT]", open85(noEnd)},
        {"A85 text cut short in the JPEG scan", "[/A85 /DCT]", open85(cut)},
        {"A85 text cut short in the JPEG header", "[/A85 /DCT]", A85(jpeg).substr(0, 100)},
        {"AHx without its end marker over JPEG data without theirs", "[/AHx /DCT]", openHex(noEnd)},
        {"AHx text cut short in the JPEG scan", "[/AHx /DCT]", openHex(cut)},
        {"Fl data cut short in the JPEG scan", "[/Fl /DCT]", Fl(jpeg).substr(0, Fl(jpeg).size() - 20)},
        {"Fl data cut short over samples", "/Fl", Fl(ramp).substr(0, Fl(ramp).size() / 2)},
        {"A85 text cut short over samples", "/A85", open85(ramp).substr(0, 100)},
    };
    for (const auto& c : cases)
        for (PDF::TPDFCompliance nLevel : {PDF::TPDFCompliance(0), PDF::kCompliancePDFA2b})
            for (const std::string end : {"\nEI", "\r\nEI"}) {
                SCOPED_TRACE(testing::Message() << c.szName << ", level " << std::hex << nLevel << ", "
                                                << testing::PrintToString(end));
                const std::string after = end + " Q 0 0 m 7 7 l S";
                SImagesParsed parsed("q BI /W 16 /H 16 /CS /G /BPC 8 /F " + std::string(c.szFilters) + " ID\n" +
                                         c.data + after,
                                     nLevel);
                // The image is the last operation: neither the restore nor the line after it.
                ASSERT_FALSE(parsed.m_ops.empty());
                EXPECT_EQ(parsed.m_ops.back().rfind("InlineImage ", 0), 0u) << parsed.All();
                EXPECT_EQ(std::find(parsed.m_ops.begin(), parsed.m_ops.end(), "LineTo 7 7"), parsed.m_ops.end())
                    << parsed.All();
                EXPECT_GT(parsed.Count(MSG::kOperatorHasAnInvalidNumberOf), 0);
                ASSERT_EQ(parsed.m_pParser->m_data.size(), 1u) << parsed.All();
                // The image's bytes, then what the decoders read on: at least its "EI".
                const std::string& data = parsed.m_pParser->m_data[0];
                EXPECT_GE(data.size(), c.data.size() + end.size());
                EXPECT_EQ(data.substr(0, c.data.size() + end.size()), c.data + end);
                EXPECT_EQ(after.compare(0, data.size() - c.data.size(), data, c.data.size()), 0);
            }
}

// The sizes of the reads through a window that stops before each place where inline-image data
// may end, over a buffered input of nBuffer-byte windows, each read asking for nAsked bytes.
std::vector<size_t> WindowReads(const std::string& text, size_t nBuffer = 8, size_t nAsked = 4096) {
    BSE::CObjectPtr<BSE::CMemoryStream> pSource(new BSE::CMemoryStream(text.data(), text.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pSource, false, nBuffer));
    BSE::CObjectPtr<PDF::CInputWindow> pWindow(new PDF::CInputWindow(pInput, true));
    std::vector<size_t> reads;
    std::string all;
    unsigned char buffer[4096];
    for (size_t n; (n = pWindow->Read(buffer, nAsked)) > 0 && reads.size() < 100;) {
        reads.push_back(n);
        all.append(reinterpret_cast<const char*>(buffer), n);
    }
    EXPECT_EQ(all, text);
    EXPECT_EQ(pWindow->Tell(), static_cast<int64_t>(text.size()));
    return reads;
}

TEST(InputWindow, ReadsStopBeforeEachPossibleEnd) {
    struct {
        const char* szText;
        std::vector<size_t> reads;
    } cases[] = {
        // In blocks up to the white space before "EI", then a byte a read through "EI".
        {"abcd\nEI", {4, 1, 1, 1}},
        {"ab\r\nEI", {2, 1, 1, 1, 1}},
        // An "EI" inside the data: a byte a read there, then on in a block.
        {"aEIb cd", {1, 1, 5}},
        // An "E" and white space at the end of the 8 bytes buffered may begin an end.
        {"abcdef EIxyz", {6, 1, 1, 4}},
        {"abcdef Exyz", {6, 1, 1, 3}},
        {"abcdefghijkl", {8, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowReads(c.szText), c.reads) << c.szText;
    // A read looks only at the bytes asked for and one more: white space that reaches past them
    // may lead to an "EI", so it waits.
    EXPECT_EQ(WindowReads("abcdefghij      EI", 64, 12), (std::vector<size_t>{10, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(WindowReads("abcdefghijklmnopqrstuvwxyz", 64, 12), (std::vector<size_t>{12, 12, 2}));
}

TEST(CachingReader, RecordsWhatItReads) {
    BSE::CObjectPtr<BSE::CMemoryStream> pSource(new BSE::CMemoryStream("abcdef", 6));
    BSE::CObjectPtr<BSE::CMemoryStream> pCache(new BSE::CMemoryStream());
    BSE::CObjectPtr<PDF::CCachingReader> pReader(new PDF::CCachingReader(pSource, pCache));
    unsigned char b[4];
    EXPECT_EQ(pReader->Read(b, 4), 4u);
    EXPECT_EQ(pReader->Tell(), 4);
    EXPECT_EQ(pCache->GetLength(), 4);
    EXPECT_EQ(pReader->Write(b, 1), 0u);
    EXPECT_EQ(pReader->GetLength(), 6);
    EXPECT_TRUE(pReader->IsValid());
}

} // namespace
