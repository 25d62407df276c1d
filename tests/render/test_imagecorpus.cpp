// Unpacked rows against pdfimages: the corpus's gray, RGB and Indexed images of 1, 4, 8 and 16
// bits, and test-made images of the depths the corpus lacks (2 and 4 bits, Indexed, 16-bit gray,
// inverted 1-bit images and masks). Every row of each image must equal the PBM, PGM or PPM
// pdfimages writes (within 1 for 16 bits, which it scales down itself).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "imagefilter_test_util.h"
#include "pnm_test_util.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace {

using rendertest::ReadPnm;
using rendertest::SPnm;

// One row of the table that pdfimages -list prints, cut down to what the comparison uses. m_nNum
// is the image number in the name of the extracted file, while m_nObject is the PDF object the
// image is loaded from, so the two must not be swapped.
struct SListed {
    int m_nNum = 0, m_nObject = 0, m_nBits = 0;
    std::string m_type, m_color;
};

// Parses the tool's standard output. When the tool prints nothing the list is empty, and
// CompareFile then answers 0.
std::vector<SListed> List(const std::string& file) {
    const tooltest::SProcess r = tooltest::RunProcess({"/usr/bin/pdfimages", "-list", file});
    std::vector<SListed> out;
    std::istringstream in(r.m_out);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        // The first two lines are the column headings and the rule under them.
        if (n < 2)
            continue;
        std::istringstream f(line);
        SListed s;
        int page, w, h, comp;
        std::string enc, interp;
        // Fields are split at blanks, so unneeded columns are still read to get to the object
        // number. A row that breaks off or has text where a number belongs, such as an inline
        // image without an object number, fails the chain and is left out.
        if (f >> page >> s.m_nNum >> s.m_type >> w >> h >> s.m_color >> comp >> s.m_nBits >> enc >> interp >> s.m_nObject)
            out.push_back(s);
    }
    return out;
}

// Every row of the listed image against the peer's file; counts the image when all rows came.
void CompareImage(PDF::CDocument& document, const SListed& s, bool bMask, const SPnm& pnm, int& nCompared) {
    // pdfimages lists a soft mask under its image's object.
    PDF::CImage image(document.GetFile()->GetObject(s.m_nObject, 0));
    if (s.m_type == "smask")
        image = image.GetSMask();
    // Rows past short data are padded by each reader its own way: only complete rows count.
    int64_t nData = 0;
    // The samples are read once to the end just to count the bytes that really decode. Read
    // answering 0 ends the loop.
    if (PDF::IImageStream* p = image.GetSampleStream()) {
        p->Reset();
        unsigned char b[65536];
        for (size_t n; (n = p->Read(b, sizeof b)) > 0;)
            nData += static_cast<int64_t>(n);
    }
    const int64_t nRowBytes = image.GetBytesPerRow();
    // Guards the division below against a row size of zero.
    ASSERT_GT(nRowBytes, 0);
    // The division drops a partial last row: 25 bytes at 10 per row give 2 rows. The minimum with
    // the height ignores surplus data after the image.
    const int nRows = static_cast<int>(std::min<int64_t>(nData / nRowBytes, image.GetHeight()));
    BSE::CObjectPtr<PDF::CUnpackFilter> f(
        new PDF::CUnpackFilter(image, image.GetSampleStream(), bMask, bMask, nullptr));
    ASSERT_TRUE(f->IsValid());
    ASSERT_EQ(f->GetWidth(), pnm.m_nWidth);
    ASSERT_EQ(f->GetHeight(), pnm.m_nHeight);
    const int nComponents = f->GetComponents();
    // A one-component row may meet a three-channel PPM, since a gray picture can be written with
    // equal channels. Otherwise both sides need the same number of channels.
    ASSERT_TRUE(nComponents == 1 || nComponents == pnm.Channels());
    const int nTolerance = s.m_nBits == 16 ? 1 : 0;
    // pdfimages writes a mask's bits as stored; the sample stream applies a descending Decode.
    PDF::CObjectPtr pDecode = image.GetDecode();
    // True for a mask with Decode [1 0], as 1 > 0. Gray images with the same Decode are not
    // affected, because bMask is false for them.
    const bool bStoredInverted = bMask && !pDecode.IsNull() && pDecode->IsArray() && pDecode->GetSize() >= 2 &&
                                 (*pDecode)[0]->GetRealValue() > (*pDecode)[1]->GetRealValue();
    // The filter gives one byte per component whatever the stored depth, so this holds exactly one
    // row.
    std::vector<unsigned char> row(static_cast<size_t>(f->GetWidth()) * nComponents);
    int nBad = 0;
    for (int y = 0; y < nRows; ++y) {
        ASSERT_EQ(f->Read(row.data(), row.size()), row.size());
        for (int x = 0; x < f->GetWidth(); ++x)
            for (int c = 0; c < pnm.Channels(); ++c) {
                // A single component is compared with every channel of the peer's pixel.
                int ours = row[static_cast<size_t>(x) * nComponents + (nComponents == 1 ? 0 : c)];
                if (bStoredInverted)
                    ours = 255 - ours;
                // nBad goes up only for a difference beyond the tolerance, because && skips the
                // right side otherwise. The first five are reported, which already fails the test
                // without flooding the log.
                if (std::abs(ours - pnm.At(x, y, c)) > nTolerance && nBad++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ", " << c << "): " << ours << " vs "
                                  << pnm.At(x, y, c);
            }
    }
    // A failed ASSERT returns from this function before this line, so such an image is not
    // counted, while one with differing pixels is. ASSERT macros need a void function, hence the
    // count goes out through a reference.
    ++nCompared;
}

// Compares every listed image of the file; answers the number of images compared.
int CompareFile(const std::string& file, const std::string& scratch) {
    const std::vector<SListed> listed = List(file);
    if (listed.empty())
        return 0;
    // The directory has to exist before pdfimages writes into it; "img" is the start of each file
    // name.
    std::filesystem::create_directories(scratch);
    tooltest::RunProcess({"/usr/bin/pdfimages", file, scratch + "/img"});
    // Messages of the error handler are discarded. The log, handler and stream are declared before
    // the document, so they are destroyed after it.
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream("/dev/null", BSE::CFileStream::eWrite));
    BSE::CStreamErrorHandler handler(pLog, 1);
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!document.Open(pStream.Get(), PDF::CTextString(PDF::CString("")), false)) {
        ADD_FAILURE() << file << " does not open";
        return 0;
    }
    int nCompared = 0;
    for (const SListed& s : listed) {
        const bool bMask = s.m_type == "stencil";
        // Other types, such as explicit masks, are passed over.
        if (s.m_type != "image" && s.m_type != "smask" && !bMask)
            continue;
        // A stencil is accepted whatever its colour column says. Images in other colour spaces,
        // such as cmyk, are not compared.
        if (s.m_color != "gray" && s.m_color != "rgb" && s.m_color != "index" && !bMask)
            continue;
        char szName[32];
        // Must follow the naming of pdfimages, which pads to three digits: number 7 gives
        // /img-007.
        std::snprintf(szName, sizeof szName, "/img-%03d", s.m_nNum);
        SPnm pnm;
        const std::string base = scratch + szName;
        if (!ReadPnm(base + ".ppm", pnm) && !ReadPnm(base + ".pgm", pnm) && !ReadPnm(base + ".pbm", pnm))
            continue; // written in another format
        SCOPED_TRACE(file + " image " + std::to_string(s.m_nNum) + " object " + std::to_string(s.m_nObject));
        CompareImage(document, s, bMask, pnm, nCompared);
    }
    document.Close();
    std::filesystem::remove_all(scratch);
    return nCompared;
}

// The process id keeps test processes running at the same time apart, and the name separates the
// two tests of one process.
std::string Scratch(const char* szName) {
    return testing::TempDir() + "render_imagecorpus_" + std::to_string(getpid()) + "_" + szName;
}

TEST(ImageSamplePeers, RowsAsPdfimagesDecodesThem) {
    const char* files[] = {
        "/corpus/qpdf/qtest/png-filters.pdf",            // 16-bit RGB, 8-bit gray and RGB, 4-bit gray
        "/corpus/qpdf/qtest/unsupported-optimization.pdf", // 1-bit gray
        "/corpus/qpdf/qtest/fax-decode-parms.pdf",       // Indexed, CCITT
        "/corpus/qpdf/qtest/nested-images.pdf",          // soft masks
        "/corpus/samples/019-grayscale-image/grayscale-image.pdf",
        "/corpus/samples/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf",
        "/corpus/qpdf/qtest/shared-font-xobject-split-3.pdf",
    };
    int nCompared = 0;
    for (const char* f : files)
        nCompared += CompareFile(std::string(PDFA_SHARED_DIR) + f, Scratch("corpus"));
    // Skipped images raise no failure of their own, so this minimum keeps the test from passing
    // with next to nothing compared.
    EXPECT_GE(nCompared, 15);
}

std::string Repeat(const std::string& row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += row;
    return s;
}

TEST(ImageSamplePeers, MadeImagesAsPdfimagesDecodesThem) {
    // Six bytes are 48 bits, one full row of 24 two-bit gray samples or of 8 RGB pixels at 2 bits.
    // The data of each entry must fit its row size: 11 RGB pixels of 4 bits need 132 bits, so 17
    // bytes (6 + 6 + 5), and 20 one-bit pixels take 3 bytes with 4 bits of padding.
    const std::string ramp = rendertest::Bytes({0x1B, 0xE4, 0x93, 0x6C, 0x05, 0xFA});
    struct SMade {
        std::string m_entries, m_data;
    } made[] = {
        {"/Width 24 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 2", Repeat(ramp, 3)},
        {"/Width 8 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 2", Repeat(ramp, 3)},
        {"/Width 11 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 4", Repeat(ramp + ramp + ramp.substr(0, 5), 3)},
        {"/Width 12 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>] /BitsPerComponent 2",
         Repeat(ramp.substr(0, 3), 2)},
        {"/Width 12 /Height 2 /ColorSpace [/Indexed /DeviceRGB 15 <" + Repeat("102030A0B0C0", 8) +
             ">] /BitsPerComponent 4",
         Repeat(ramp, 2)},
        {"/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16", Repeat(ramp, 2)},
        {"/Width 1 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16", Repeat(ramp, 2)},
        {"/Width 20 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", Repeat(ramp.substr(0, 3), 2)},
        {"/Width 20 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", Repeat(ramp.substr(0, 3), 2)},
        {"/Width 20 /Height 2 /ImageMask true", Repeat(ramp.substr(0, 3), 2)},
        {"/Width 20 /Height 2 /ImageMask true /Decode [1 0]", Repeat(ramp.substr(0, 3), 2)},
    };
    int nCompared = 0;
    const std::string dir = Scratch("made");
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < sizeof made / sizeof made[0]; ++i) {
        // The resources name object 6, so the image stream has to be the object that gets this
        // number.
        const std::string pdf = contenttest::PagePdf("q 10 0 0 10 0 0 cm /Im Do Q", "/XObject << /Im 6 0 R >>",
                                                     {contenttest::Stream("/Type /XObject /Subtype /Image " +
                                                                              made[i].m_entries,
                                                                          made[i].m_data)});
        const std::string path = dir + "/made" + std::to_string(i) + ".pdf";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        // The file must be closed before CompareFile, or pdfimages could miss bytes still in the
        // buffer.
        std::fclose(f);
        SCOPED_TRACE(made[i].m_entries);
        const int n = CompareFile(path, dir + "/out" + std::to_string(i));
        // Each made file holds one image, so 0 means it was not listed, not extracted or stopped
        // at an ASSERT. EXPECT lets the remaining images run.
        EXPECT_EQ(n, 1);
        nCompared += n;
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(nCompared, static_cast<int>(sizeof made / sizeof made[0]));
}

} // namespace
