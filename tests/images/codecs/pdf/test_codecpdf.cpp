// The PDF codec: pages as large as the images at their resolution, the content matrix, the
// filters and CCITT parameters of each compression type, refused colour models, and
// qpdf, pdfinfo, pdfimages and pdftoppm on our files.
#include <gtest/gtest.h>

#include "../file_codec_util.h"
#include "images/codecs/pdf/codecpdf.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/string.h"

using namespace codectest;
using PDF::CCodecPDF;

namespace {

// Builds a synthetic image whose rows are packed without gaps, each rounded up to whole bytes: 300
// RGB pixels of 8 bits take 900 bytes, 200 one-bit pixels take 25. Samples deeper than one bit
// follow a ramp that changes with column and row, so a shifted or swapped row shows up in a
// comparison. The seed alters that ramp but not the one-bit pattern, which moves on every fourth
// row.
SEncode Image(int w, int h, int bits, int n, int type, double res, int seed = 0) {
    SEncode s;
    s.w = w;
    s.h = h;
    s.bits = bits;
    s.components = n;
    s.type = type;
    s.res = res;
    const size_t nRow = (static_cast<size_t>(w) * n * bits + 7) / 8;
    for (int y = 0; y < h; ++y) {
        Bytes r(nRow);
        for (size_t x = 0; x < nRow; ++x)
            r[x] = static_cast<unsigned char>(bits == 1 ? ((x + y / 4) % 3 == 0 ? 0x0F : 0xFF) : (x * 13 + y * 7 + seed) % 256);
        // Unused low bits of the last byte are set to 1. With a width of 12, 0xFF >> 4 = 0x0F
        // fills the lower half of the second byte; a width that is a multiple of 8 has no such
        // bits.
        if (bits == 1 && w % 8 != 0)
            r.back() |= static_cast<unsigned char>(0xFF >> (w % 8));
        s.rows.push_back(r);
    }
    return s;
}

// One page to write: the samples and the number handed to SetCompression. The table in
// FiltersAndParameters shows which filter each number leads to.
struct SImageOut {
    SEncode s;
    int compression;
};

// Writes the images through one codec; the file, and each image's EndImage result.
Bytes WritePDF(const std::vector<SImageOut>& images, std::vector<bool>* pResults = nullptr) {
    // One codec serves the whole list, so state left behind by one image would show in the next.
    // All properties are therefore set again before each BeginImage.
    CCodecPDF codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    EXPECT_TRUE(codec.Create(p.Get()));
    for (const SImageOut& i : images) {
        const SEncode& s = i.s;
        codec.SetWidth(s.w);
        codec.SetHeight(s.h);
        codec.SetBitsPerComponent(s.bits);
        codec.SetComponents(s.components);
        codec.SetColorType(s.type);
        codec.SetResolutionX(s.res);
        codec.SetResolutionY(s.res);
        codec.SetCompression(i.compression);
        if (s.type == PDF::eCodecPalette) {
            // Two entries of three bytes, black and white. The size set next counts entries, not
            // bytes.
            codec.SetPalette(new unsigned char[6]{0, 0, 0, 255, 255, 255});
            codec.SetPaletteSize(2);
        }
        // The first failing step stops this image: no more rows are sent and EndImage is not
        // called. The loop then goes on with the next image on the same codec, which is what the
        // refusal test relies on.
        bool bOK = codec.BeginImage();
        for (int y = 0; y < s.h && bOK; ++y)
            bOK = codec.WriteRow(y, s.rows[static_cast<size_t>(y)].data());
        bOK = bOK && codec.EndImage();
        if (pResults != nullptr)
            pResults->push_back(bOK);
    }
    // Close has to succeed even when some images were refused, so a caller must pass at least one
    // image that the codec accepts.
    EXPECT_TRUE(codec.Close());
    return Contents(p.Get());
}

// The pages of a file: media box, image dictionary and content.
struct SPageOut {
    // True if the page's resources hold exactly one XObject. Otherwise the image fields below keep
    // their defaults, so tests assert this flag before they trust those fields.
    bool bImage = false;
    int64_t width = 0;
    std::string space, filter; // empty: none
    bool bParms = false;
    // K is 99 if DecodeParms is there without a K entry, and 0 if there is no DecodeParms at all;
    // bParms tells the two apart.
    int64_t k = 0, columns = 0;
    // Records that the EndOfLine key is present, whatever its value.
    bool eol = false;
    // Left, bottom, right and top in points. With the origin at 0, elements 2 and 3 are the page's
    // width and height.
    double box[4] = {};
    std::string content;
};

// An absent object and one without a name both give an empty string, so "no filter" can be tested
// by comparing with "".
std::string NameOf(const PDF::CObjectPtr& p) {
    return p.IsNull() || p->GetName() == nullptr ? std::string() : std::string(p->GetName());
}

// Parses the written bytes again with the PDF library and flattens what the tests compare. A file
// that can't be opened gives an empty list, so callers check the number of pages before they index
// into it.
std::vector<SPageOut> ReadPages(const Bytes& file) {
    std::vector<SPageOut> out;
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(file.data(), file.size()));
    PDF::CDocument doc(static_cast<BSE::IErrorContext*>(nullptr));
    if (!doc.Open(p.Get(), PDF::CTextString(), false))
        return out;
    // GetPage counts from 1 while the result counts from 0: page 1 becomes out[0].
    for (int i = 1; i <= doc.GetPageCount(); ++i) {
        PDF::CPage page = doc.GetPage(i);
        SPageOut o;
        BSE::CRect r;
        page.GetMediaBox(r);
        o.box[0] = r.x1;
        o.box[1] = r.y1;
        o.box[2] = r.x2;
        o.box[3] = r.y2;
        PDF::CObjectPtr xobjects = page.GetResourcesDict()["XObject"];
        if (!xobjects.IsNull() && xobjects->GetSize() == 1) {
            PDF::CObjectPtr image = xobjects->GetValue(xobjects->GetBegin());
            o.bImage = !image.IsNull();
            if (o.bImage) {
                o.width = image["Width"].IsNull() ? 0 : image["Width"]->GetIntegerValue();
                o.space = NameOf(image["ColorSpace"]);
                o.filter = NameOf(image["Filter"]);
                PDF::CObjectPtr parms = image["DecodeParms"];
                o.bParms = !parms.IsNull();
                if (o.bParms) {
                    // An absent K means 0 in PDF, so a plain 0 here would hide that the key was
                    // left out. 99 keeps that case visible.
                    o.k = parms["K"].IsNull() ? 99 : parms["K"]->GetIntegerValue();
                    o.columns = parms["Columns"].IsNull() ? 0 : parms["Columns"]->GetIntegerValue();
                    o.eol = !parms["EndOfLine"].IsNull();
                }
            }
        }
        // A page without contents leaves the string empty, and the searches in it then fail in the
        // test rather than here.
        BSE::CObjectPtr<PDF::IByteStream> pContent = page.GetContents();
        if (pContent) {
            Bytes b = ReadStream(pContent.Get());
            o.content.assign(b.begin(), b.end());
        }
        out.push_back(o);
    }
    doc.Close();
    return out;
}

TEST(PDFCodec, PageSizeAndContent) {
    // The resolution turns pixels into points: 300 / 150 * 72 = 144 wide and 150 / 150 * 72 = 72
    // high. Width and height differ so that swapped axes would be noticed.
    const Bytes file = WritePDF({{Image(300, 150, 8, 3, PDF::eCodecRGB, 150), 2}, {Image(96, 96, 8, 1, PDF::eCodecGray, 0), 0}});
    const std::vector<SPageOut> pages = ReadPages(file);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].box[2], 144.0);
    EXPECT_EQ(pages[0].box[3], 72.0);
    // An image XObject is painted into the unit square, so the matrix has to scale by the page
    // size in points, not by the pixel count.
    EXPECT_NE(pages[0].content.find("144 0 0 72 0 0 cm"), std::string::npos) << pages[0].content;
    EXPECT_NE(pages[0].content.find(" Do"), std::string::npos);
    // The content must start by saving the graphics state, before the matrix changes it.
    EXPECT_EQ(pages[0].content.find('q'), 0u);
    // Resolution 0: 96 pixels per inch.
    EXPECT_EQ(pages[1].box[2], 72.0);
    EXPECT_EQ(pages[1].box[3], 72.0);
    ASSERT_TRUE(pages[0].bImage);
    EXPECT_EQ(pages[0].width, 300);
    EXPECT_EQ(pages[0].space, "DeviceRGB");
    EXPECT_EQ(pages[1].space, "DeviceGray");
}

// K tells the CCITT schemes apart: 0 is one-dimensional Group 3, a positive value mixed one- and
// two-dimensional Group 3, a negative value Group 4. Compressions 4, 5 and 6 cover these in turn,
// and the other types must come without DecodeParms.
TEST(PDFCodec, FiltersAndParameters) {
    struct Case {
        int compression, bits;
        const char* filter; // null: none
        int k;              // K of CCITT, 99 none
        bool eol;
    } cases[] = {
        {0, 8, nullptr, 99, false},        {1, 8, "DCTDecode", 99, false},     {2, 8, "FlateDecode", 99, false},
        {3, 8, "LZWDecode", 99, false},    {4, 1, "CCITTFaxDecode", 0, true},  {5, 1, "CCITTFaxDecode", 2, true},
        {6, 1, "CCITTFaxDecode", -1, false}, {7, 1, "JBIG2Decode", 99, false}, {8, 8, "JPXDecode", 99, false},
        {12, 8, "FlateDecode", 99, false},
    };
    // All types go into one document, so page i belongs to cases[i]. The check of the page count
    // keeps that pairing valid if an image was refused.
    std::vector<SImageOut> images;
    for (const Case& c : cases)
        images.push_back({Image(40, 20, c.bits, 1, PDF::eCodecGray, 72), c.compression});
    const std::vector<SPageOut> pages = ReadPages(WritePDF(images));
    ASSERT_EQ(pages.size(), std::size(cases));
    for (size_t i = 0; i < pages.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.compression);
        const SPageOut& o = pages[i];
        ASSERT_TRUE(o.bImage);
        EXPECT_EQ(o.filter, c.filter == nullptr ? "" : c.filter);
        EXPECT_EQ(o.bParms, c.k != 99);
        if (c.k == 99)
            continue;
        EXPECT_EQ(o.k, c.k);
        // Columns must be written out, because a CCITT decoder falls back to 1728 when it is
        // absent, and these rows are 40 pixels wide.
        EXPECT_EQ(o.columns, 40);
        EXPECT_EQ(o.eol, c.eol);
    }
}

// Palette and alpha images are turned down, the grey one after them passes. The single page in the
// result shows that a refused image leaves no empty page behind.
TEST(PDFCodec, RefusedImagesLeaveTheDocumentUsable) {
    std::vector<bool> results;
    const Bytes file = WritePDF({{Image(8, 8, 8, 1, PDF::eCodecPalette, 72), 0},
                                 {Image(8, 8, 8, 4, PDF::eCodecRGBAlpha, 72), 0},
                                 {Image(8, 8, 8, 1, PDF::eCodecGray, 72), 0}},
                                &results);
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ReadPages(file).size(), 1u);
    // No reading, and the factory by name.
    CCodecPDF codec(nullptr);
    // The codec is for writing: even a PDF that it has just produced is neither recognised nor
    // opened.
    EXPECT_FALSE(codec.ProbeStream(Input(file).Get()));
    auto pInput = Input(file);
    EXPECT_FALSE(codec.Open(pInput.Get()));
    // The extension is in capitals to check that the lookup by name ignores case.
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForFileName(nullptr, "pages.PDF"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "PDF");
    // Without Create nothing is written.
    CCodecPDF idle(nullptr);
    idle.SetWidth(1);
    EXPECT_FALSE(idle.BeginImage());
    EXPECT_FALSE(idle.Close());
}

TEST(PDFCodec, PeerToolsOnTwoPages) {
    for (const char* szTool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "convert"})
        if (!HasTool(szTool))
            GTEST_SKIP() << szTool << " missing";
    CTempDir dir;
    // Both images come to 144 x 72 points, the second through 200 / 100 * 72 and 100 / 100 * 72,
    // although their pixel sizes differ.
    const SEncode rgb = Image(300, 150, 8, 3, PDF::eCodecRGB, 150, 1);
    const SEncode bitonal = Image(200, 100, 1, 1, PDF::eCodecGray, 100);
    const std::string path = dir.Path("two.pdf");
    WriteFile(path, WritePDF({{rgb, 2}, {bitonal, 6}}));
    // qpdf returns 0 only if it has neither errors nor warnings, so this also covers damage that
    // it could repair.
    EXPECT_EQ(Shell("qpdf --check '" + path + "' >/dev/null"), 0);
    const std::string info = Capture("pdfinfo -f 1 -l 2 '" + path + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  144 x 72 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  144 x 72 pts"), std::string::npos) << info;
    const std::string list = Capture("pdfimages -list '" + path + "'");
    EXPECT_NE(list.find("300   150  rgb     3   8  image"), std::string::npos) << list;
    EXPECT_NE(list.find("200   100  gray    1   1  ccitt"), std::string::npos) << list;
    // Rendered at the images' resolutions, the pages are the rows. (At exactly one device
    // pixel per image pixel pdftoppm takes a path that shifts values by one; a hair below
    // the resolution gives the same raster size without it. Ghostscript and mutool render
    // the files at the exact resolution to the rows.)
    ASSERT_EQ(Shell("pdftoppm -r 149.99 -f 1 -l 1 -singlefile '" + path + "' '" + dir.Path("p1") + "'"), 0);
    // Raw RGB output drops the PPM header, which leaves bytes that can be compared directly with
    // the packed rows.
    ASSERT_EQ(Shell("convert '" + dir.Path("p1.ppm") + "' -depth 8 rgb:'" + dir.Path("p1.raw") + "'"), 0);
    EXPECT_EQ(ReadFile(dir.Path("p1.raw")), Joined(rgb.rows));
    // Ghostscript is an extra: without it the rest of the test still runs.
    if (HasTool("gs")) {
        ASSERT_EQ(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=ppmraw -dFirstPage=1 -dLastPage=1 -sOutputFile='" +
                        dir.Path("g1.ppm") + "' '" + path + "'"),
                  0);
        ASSERT_EQ(Shell("convert '" + dir.Path("g1.ppm") + "' -depth 8 rgb:'" + dir.Path("g1.raw") + "'"), 0);
        EXPECT_EQ(ReadFile(dir.Path("g1.raw")), Joined(rgb.rows));
    }
    ASSERT_EQ(Shell("pdftoppm -r 99.99 -mono -f 2 -l 2 -singlefile '" + path + "' '" + dir.Path("p2") + "'"), 0);
    const Bytes pbm = ReadFile(dir.Path("p2.pbm"));
    // The expected header also proves the raster size: 99.99 dpi must still round to 200 x 100
    // pixels.
    const std::string head = "P4\n200 100\n";
    ASSERT_GT(pbm.size(), head.size());
    ASSERT_EQ(std::string(pbm.begin(), pbm.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    // The image has 1 for white, so its bytes are inverted before the comparison. The width of 200
    // fills 25 whole bytes, so no padding bits are flipped along.
    Bytes want = Joined(bitonal.rows);
    for (unsigned char& b : want)
        b = static_cast<unsigned char>(~b); // PBM: 1 is black
    EXPECT_EQ(Bytes(pbm.begin() + static_cast<std::ptrdiff_t>(head.size()), pbm.end()), want);
}

} // namespace
