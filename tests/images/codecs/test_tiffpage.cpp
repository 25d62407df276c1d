// PDF image XObjects presented as TIFF pages: the page's attributes by colour-space family,
// the document's fixed answers, and the copy into a TIFF file that libtiff reads with the
// samples of the image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "../../common/testregex.h"
#include "images/object/image.h"
#include "images/object/tiffpage.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Builds a PDF with one image for each row of a colour-space table and presents those images as
// TIFF pages. WritePdf generates the file, the fixture opens it, and Image(i) fetches the object
// belonging to row i of the table. One test compares page attributes, decoded samples and stored
// data with the table; the other copies pages into a TIFF file and checks it with the libtiff
// tools. Samples gives both the data put into the PDF and the data expected back, so nothing is
// stored beside the test.
constexpr int kW = 13, kH = 7;

// Components are interleaved, pixel after pixel and row after row without padding. Each factor
// ties the value to one coordinate: x 2, y 1, c 1 gives 74 + 19 + 91 = 184. Larger sums wrap at
// 256.
Bytes Samples(int n) {
    Bytes b;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < n; ++c)
                b.push_back(static_cast<unsigned char>((x * 37 + y * 19 + c * 91) & 255));
    return b;
}

struct SFamily {
    const char* colorSpace;
    int components;
    const char* extra; // more dictionary entries
    // Expected values as TIFF tags; compression 0 means that the page names none.
    int photometric, compression;
};

// The position in the table sets the object number and the image name, and the copy test takes the
// first five rows, so a row put in or moved changes what that test covers. The Separation image
// has one component yet counts as photometric 5, separated inks.
const SFamily kFamilies[] = {
    {"/DeviceGray", 1, "", 1, 0},
    {"/DeviceRGB", 3, "", 2, 5},
    {"[/CalRGB <</WhitePoint [0.9505 1 1.089]>>]", 3, "", 2, 5},
    {"/DeviceCMYK", 4, "", 5, 0},
    {"[/Separation /Spot /DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1>>]", 1, "", 5, 0},
    {"[/Lab <</WhitePoint [0.9505 1 1.089]>>]", 3, "", 1, 0},
    {"/DeviceGray", 1, "/Decode [1 0]", 1, 0},
};
constexpr int kFamilyCount = sizeof(kFamilies) / sizeof(kFamilies[0]);

// A one-page PDF with one Flate image XObject per family (objects 5 and on).
std::string WritePdf() {
    // The object at index i gets number i + 1. The references 2 0 R, 3 0 R and 4 0 R are written
    // out by hand, so catalog, page tree, page and contents must be added in this order, before
    // the images.
    std::vector<std::string> objects;
    objects.push_back("<</Type /Catalog /Pages 2 0 R>>");
    objects.push_back("<</Type /Pages /Kids [3 0 R] /Count 1>>");
    std::string xobjects, content;
    for (int i = 0; i < kFamilyCount; ++i) {
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        // Each image is 20 units wide and starts 25 after the one before; the seventh ends at 170,
        // inside the 200-unit page.
        content += "q 20 0 0 20 " + std::to_string(25 * i) + " 10 cm /Im" + std::to_string(i) + " Do Q ";
    }
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources <</XObject <<" + xobjects +
                      ">>>> /Contents 4 0 R>>");
    objects.push_back("<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream");
    for (const SFamily& f : kFamilies) {
        const Bytes raw = Samples(f.components);
        // Starts as the worst-case size for the buffer; compress then replaces it with the real
        // length, which is what /Length and the copied range use.
        uLongf size = compressBound(raw.size());
        Bytes z(size);
        compress(z.data(), &size, raw.data(), raw.size());
        objects.push_back("<</Type /XObject /Subtype /Image /Width " + std::to_string(kW) + " /Height " +
                          std::to_string(kH) + " /BitsPerComponent 8 /ColorSpace " + f.colorSpace + " " + f.extra +
                          " /Filter /FlateDecode /Length " + std::to_string(size) + ">>stream\n" +
                          std::string(z.begin(), z.begin() + static_cast<long>(size)) + "\nendstream");
    }
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is added, so it is the position of the object's first byte, as
        // the cross-reference table needs.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // One more than the number of objects, for the free entry 0: 11 objects give "0 12".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        // A cross-reference entry is exactly 20 bytes, because readers find entries by
        // multiplying. The space before the line feed makes up the two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = "/tmp/tiffpage_" + std::to_string(getpid()) + ".pdf";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anyone opens the path.
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

// Returns the standard output of the command; callers add 2>&1 to have the error text too. The
// exit status is not reported, and a pipe that cannot be opened gives an empty string, so callers
// judge by the text.
std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

class TiffPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = WritePdf();
        m_pInput = new BSE::CFileStream(m_path.c_str(), BSE::CFileStream::eRead, nullptr);
        ASSERT_TRUE(m_document.Open(m_pInput, PDF::CTextString(PDF::CString("")), false));
    }
    // Runs before the members are destroyed, so the stream may still have the file open; POSIX
    // allows removing the name of an open file.
    void TearDown() override { std::remove(m_path.c_str()); }
    PDF::CImage Image(int i) { return PDF::CImage(m_document.GetFile()->GetObject(5 + i, 0)); }

    std::string m_path;
    // Declared before the document: members are destroyed in reverse order, so the document goes
    // first and its input outlives it.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pInput;
    PDF::CDocument m_document{static_cast<BSE::IErrorContext*>(nullptr)};
};

TEST_F(TiffPageTest, AttributesByFamily) {
    for (int i = 0; i < kFamilyCount; ++i) {
        const SFamily& f = kFamilies[i];
        SCOPED_TRACE(f.colorSpace);
        BSE::CObjectPtr<PDF::CTiffDocument> document(new PDF::CTiffDocument(Image(i)));
        EXPECT_TRUE(document->IsValid());
        EXPECT_EQ(document->GetPageCount(), 1);
        // The document presents an existing image and is not a target for writing, so it makes no
        // new pages.
        EXPECT_EQ(document->CreatePage(), nullptr);
        BSE::CObjectPtr<TIFF::CPage> page(document->GetPage(5)); // the number is not looked at
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->IsValid());
        EXPECT_EQ(page->GetWidth(), kW);
        EXPECT_EQ(page->GetHeight(), kH);
        EXPECT_EQ(page->GetBitsPerSample(), 8);
        EXPECT_EQ(page->GetSamplesPerPixel(), f.components);
        EXPECT_EQ(page->GetPhotometric(), f.photometric);
        EXPECT_EQ(page->GetCompression(), f.compression);
        EXPECT_EQ(page->GetExtraSamplesCount(), 0);
        EXPECT_EQ(page->GetColorMap(), nullptr);
        // Decoded samples (inverted by a descending Decode), stored data still filtered.
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> samples;
        samples.Attach(page->GetSamplesStream());
        ASSERT_TRUE(samples);
        Bytes got;
        samples->ReadToBuffer(got);
        Bytes want = Samples(f.components);
        // The last family alone has a Decode array, [1 0], which maps each sample b to 255 - b:
        // the first sample, 0, is expected as 255.
        if (std::string(f.extra).find("Decode") != std::string::npos)
            for (unsigned char& b : want)
                b = static_cast<unsigned char>(255 - b);
        EXPECT_EQ(got, want);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> encoded;
        encoded.Attach(page->GetEncodedStream());
        ASSERT_TRUE(encoded);
        Bytes stored;
        encoded->Reset();
        encoded->ReadToBuffer(stored);
        ASSERT_GE(stored.size(), 2u);
        EXPECT_EQ(stored[0], 0x78); // zlib header: the data as filtered in the file
    }
    // An empty image still gives a document object, but one that is not valid and has no page.
    BSE::CObjectPtr<PDF::CTiffDocument> empty(new PDF::CTiffDocument(PDF::CImage()));
    EXPECT_FALSE(empty->IsValid());
    EXPECT_EQ(empty->GetPage(1), nullptr);
}

// Copied with the decoded samples into a TIFF file (LZW where the page names no
// compression): libtiff reads the photometric, the samples per pixel and the rows.
TEST_F(TiffPageTest, CopiedIntoTiffFile) {
    // Stops after the Separation image; the Lab and the inverted image are not copied here.
    for (int i = 0; i < 5; ++i) {
        const SFamily& f = kFamilies[i];
        SCOPED_TRACE(f.colorSpace);
        BSE::CObjectPtr<PDF::CTiffDocument> source(new PDF::CTiffDocument(Image(i)));
        BSE::CObjectPtr<TIFF::CPage> page(source->GetPage(1));
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
        {
            BSE::CObjectPtr<TIFF::CDocument> target(new TIFF::CDocument(memory, nullptr, true));
            BSE::CObjectPtr<TIFF::CPage> copy(target->CreatePage());
            ASSERT_TRUE(copy->CopyFrom(page, true));
            // The gray, CMYK and Separation pages arrive with 0 and get LZW here; the two RGB ones
            // already carry 5, which is LZW. That is why the check on tiffinfo's output below can
            // be the same for all.
            if (copy->GetCompression() == 0)
                copy->SetCompression(TIFF::eCompressionLZW);
            ASSERT_TRUE(copy->Write());
            ASSERT_TRUE(target->GetOutputStream()->Flush());
        }
        // Writing leaves the position at the end, so the stream is rewound before it is read.
        memory->Reset();
        Bytes file;
        memory->ReadToBuffer(file);
        const std::string tif = m_path + ".tif", plain = m_path + ".none.tif";
        std::ofstream(tif, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
        const std::string info = Capture("tiffinfo '" + tif + "' 2>&1");
        EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(f.components)), std::string::npos) << info;
        EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
        // Uncompressed, and with 1000 rows per strip for an image of 7, so all samples lie in a
        // single strip as plain bytes that can be compared directly.
        Capture("tiffcp -c none -r 1000 '" + tif + "' '" + plain + "' 2>&1");
        const std::string dump = Capture("tiffdump '" + plain + "' 2>&1");
        EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<" + std::to_string(f.photometric) + ">"), std::string::npos);
        testregex::Groups o, c;
        // The 1 before the bracket is the number of values, so the pattern matches only if there
        // is exactly one strip.
        ASSERT_TRUE(testregex::Search(dump, R"(StripOffsets \(273\) LONG \(4\) 1<(\d+)>)", &o));
        ASSERT_TRUE(testregex::Search(dump, R"(StripByteCounts \(279\) LONG \(4\) 1<(\d+)>)", &c));
        std::ifstream in(plain, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t off = std::stoul(o[1]), count = std::stoul(c[1]);
        // Checked before the iterators are formed, since a range past the end of the vector would
        // be undefined behaviour.
        ASSERT_LE(off + count, all.size());
        EXPECT_EQ(Bytes(all.begin() + static_cast<long>(off), all.begin() + static_cast<long>(off + count)),
                  Samples(f.components));
        std::remove(tif.c_str());
        std::remove(plain.c_str());
    }
}

} // namespace
