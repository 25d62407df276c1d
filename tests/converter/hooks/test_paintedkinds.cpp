// Every check the analysis makes on images (also as another image's soft mask or mask), on
// shadings by their type and on the empty forms the copy puts in place of others is met by the
// copy: a small PDF violating one check a row, converted to PDF/A-2b by the tool, ends with an
// output our analysis accepts and with the repair or drop reported.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "streams/jbig2.h"
#include "streams/memorystream.h"
#include "temp_folder.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

namespace paintedkinds {

using objhooks::StreamBody;

struct SKindRun {
    std::string out, log;
    int exit = -1;
};

// A page with the resources and content given; the objects from 5 on follow its content. The
// catalog has the entries given besides its pages, the page those given besides its own; a file
// that lost its cross-reference table (its startxref points nowhere) is read by a scan of its
// objects.
SKindRun ConvertPage(const hooktest::CTempFolder& folder, const std::string& name, const std::string& resources,
                     const std::string& content, const std::vector<std::string>& objects,
                     const std::string& catalog = "", bool bLostXref = false, const std::string& page = "") {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + resources +
            " >> " + page + " >>",
        StreamBody("", content),
    };
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    const std::string in = folder.Path(name + ".pdf");
    std::string file = objhooks::WritePdf(bodies);
    if (bLostXref) {
        const size_t at = file.rfind("startxref");
        file = file.substr(0, at) + "startxref\n9\n%%EOF\n";
    }
    std::ofstream(in, std::ios::binary) << file;
    SKindRun run;
    run.out = folder.Path(name + "-out.pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, run.out}, limits);
    run.log = r.m_out + r.m_err;
    run.exit = r.m_bTimedOut ? -2 : r.m_nExit;
    return run;
}

std::string ShowObject(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string RefIn(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : "";
}

// The object a page's resource category names (/XObject, /ExtGState ...) under the name.
std::string PageResource(const std::string& file, const std::string& name) {
    testregex::Groups g;
    const std::string catalog = ShowObject(file, RefIn(ShowObject(file, "trailer"), "Root"));
    const std::string pages = ShowObject(file, RefIn(catalog, "Pages"));
    if (!testregex::Search(pages, "/Kids \\[ ?(\\d+) 0 R", &g))
        return "";
    return RefIn(ShowObject(file, g[1]), name);
}

// The text of the dictionary of the output's luminosity soft mask and of the form its group is
// (the file written uncompressed, its objects numbered anew), "" for none.
struct SMaskTexts {
    std::string mask, form;
};
SMaskTexts LuminositySoftMask(const hooktest::CTempFolder& folder, const std::string& file) {
    const std::string plain = folder.Path("plain.pdf");
    tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", file, plain});
    std::ifstream in(plain, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SMaskTexts texts;
    testregex::Groups g;
    if (testregex::Search(text, "(<<[^<>]*/Luminosity[^<>]*>>)", &g))
        texts.mask = g[1];
    const std::string group = RefIn(texts.mask, "G");
    if (!group.empty())
        texts.form = ShowObject(plain, group);
    return texts;
}

struct SKindCase {
    const char* szName;
    std::string resources, content;
    std::vector<std::string> objects; // from object 5 on
    int exit;
    const char* szEvent; // a line of the log (the repair or drop), or null
    std::string catalog = ""; // entries of the catalog besides its pages
    bool lostXref = false;    // the file lost its cross-reference table
    std::string page = "";    // entries of the page besides its own
};

void RunCases(const std::vector<SKindCase>& cases) {
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const SKindCase& t : cases) {
        const SKindRun run =
            ConvertPage(folder, "case" + std::to_string(n++), t.resources, t.content, t.objects, t.catalog, t.lostXref,
                        t.page);
        EXPECT_EQ(run.exit, t.exit) << t.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << t.szName << "\n" << run.log;
        if (t.szEvent != nullptr) {
            EXPECT_NE(run.log.find(t.szEvent), std::string::npos) << t.szName << "\n" << run.log;
        }
    }
}

const std::string kGray16 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += static_cast<char>(i * 16);
    return s;
}();
std::string FromHex(const char* sz) {
    std::string s;
    for (const char* p = sz; p[0] != 0 && p[1] != 0; p += 2)
        s += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return s;
}

// JPEG data of 8 x 8 gray samples with three bytes that are no marker before the quantization
// table: decoders warn of them and read the image.
const std::string kJpegExtraneousBytes = FromHex(
    "ffd8616263ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a333d3c3933383740485c4e4044574537"
    "38506d51575f626768673e4d71797064785c656763ffc0000b080008000801011100ffc40014000100000000000000000000000000"
    "000001ffc40018100002030000000000000000000000000000030663a1ffda0008010100003f00110eaf0fffd9");
// Fax data (K 0, rows of 81 pixels) of a picture of 81 x 26 pixels.
const std::string kFax81 = FromHex(
    "3503c18355bd51aadea8d5573b99e84211aaae77e7a0a311aaaa87c7a044e8d55543c3d03d68d55543b3d5dbad1aaaa8707a9d9d48d5"
    "6b5b73a9f3a91aad6b639d6f9d48d56b585a9f3a91aad6b0b53e752355a581f57cea46ab4b09cf47cea46ab4b0ede8f9d48d56963c30"
    "df3a91aa0ee7cc33b3a91aa0ee7c61bb75a3541dcfd861eb46a83b9cd86113a35445ee6618a311aa22f747a10846ab7aa355bd51a81e"
    "0c00080080080080080080");
// JBIG2 data of 16 x 16 pixels in stripes of two rows.
const std::string kJbig2Stripes = [] {
    std::string rows;
    for (int i = 0; i < 2 * 16; ++i)
        rows += (i / 2) % 4 < 2 ? '\xF0' : '\x0F';
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        BSE::CJBIG2Parameters p;
        p.m_iWidth = 16;
        p.m_iHeight = 16;
        BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> f(new BSE::CJBIG2EncodeFilter(out, p, nullptr));
        f->Write(reinterpret_cast<const unsigned char*>(rows.data()), rows.size());
    }
    std::vector<unsigned char> coded;
    out->Reset();
    out->ReadToBuffer(coded);
    return std::string(coded.begin(), coded.end());
}();
const std::string kJpegImage = "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 /Filter /DCTDecode";
// The same JPEG data without the extraneous bytes and with a damaged block (the second byte of
// the coded samples changed): decoders warn of a bad Huffman code and complete the samples.
const std::string kJpegDamagedBlock = [] {
    std::string s = kJpegExtraneousBytes;
    s.erase(2, 3);
    s[s.size() - 5] = static_cast<char>(s[s.size() - 5] ^ 0x41);
    return s;
}();

const std::string kImage = "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8";
const std::string kMaskImage = "/Type /XObject /Subtype /Image /Width 4 /Height 4";

// An image drawn on the page (object 5) with the objects after it (its masks).
SKindCase ImageCase(const char* szName, const std::string& image, const std::string& data,
                    const std::vector<std::string>& more, int exit, const char* szEvent) {
    std::vector<std::string> objects = {StreamBody(image, data)};
    objects.insert(objects.end(), more.begin(), more.end());
    return {szName, "/XObject << /Im 5 0 R >>", "q 40 0 0 40 10 10 cm /Im Do Q", objects, exit, szEvent};
}

// An image with the soft mask (object 6) given by its dictionary and data.
SKindCase SoftMaskCase(const char* szName, const std::string& mask, const std::string& data, int exit,
                       const char* szEvent) {
    return ImageCase(szName, kImage + " /SMask 6 0 R", kGray16, {StreamBody(mask, data)}, exit, szEvent);
}

// An inline image of the entries given (and 16 samples of 8 bits) drawn on the page.
SKindCase InlineImageCase(const char* szName, const std::string& entries, int exit, const char* szEvent) {
    return {szName, "", "q 40 0 0 40 10 10 cm BI " + entries + " ID " + kGray16 + " EI Q", {}, exit, szEvent};
}

TEST(PaintedKinds, ImageChecksMetByTheCopy) {
    const char* kNoBits = "The key BitsPerComponent is required but missing.";
    const char* kNoSpace = "The key ColorSpace is required but missing.";
    const char* kThreeBits = "The value of the key BitsPerComponent is 3 but must be 1, 2, 4, 8 or 16.";
    const std::vector<SKindCase> cases = {
        // Entries the analysis requires, also of a soft mask: poppler and Ghostscript draw
        // nothing of an image whose soft mask lacks its bits or its colour space (or one that
        // says it is a stencil mask), and the image goes (ImageOfAMaskWithoutItsEntriesLeftOut).
        SoftMaskCase("soft mask without bits or colour space", kMaskImage, kGray16, 5, kNoBits),
        SoftMaskCase("soft mask without bits", kMaskImage + " /ColorSpace /DeviceGray", kGray16, 5, kNoBits),
        SoftMaskCase("soft mask without bits, data of one bit", kMaskImage + " /ColorSpace /DeviceGray",
                     kGray16.substr(0, 4), 5, kNoBits),
        SoftMaskCase("soft mask without colour space", kMaskImage + " /BitsPerComponent 8", kGray16, 5, kNoSpace),
        SoftMaskCase("soft mask that says it is a stencil mask", kMaskImage + " /BitsPerComponent 1 /ImageMask true",
                     kGray16.substr(0, 4), 5, kNoSpace),
        SoftMaskCase("soft mask of JPEG 2000 data that do not decode, without colour space",
                     kMaskImage + " /Filter /JPXDecode", "no JPEG 2000 data", 5, kNoSpace),
        SoftMaskCase("soft mask in RGB", kMaskImage + " /BitsPerComponent 8 /ColorSpace /DeviceRGB", kGray16, 5,
                     nullptr),
        SoftMaskCase("soft mask without width", "/Type /XObject /Subtype /Image /Height 4 /BitsPerComponent 8",
                     kGray16, 5, "The key Width is required but missing."),
        ImageCase("gray image as Mask without bits", kImage + " /Mask 6 0 R", kGray16,
                  {StreamBody(kMaskImage + " /ColorSpace /DeviceGray", kGray16)}, 5, kNoBits),
        ImageCase("image without bits", "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray",
                  kGray16, {}, 5, kNoBits),
        ImageCase("image without colour space", kMaskImage + " /BitsPerComponent 8", kGray16, {}, 5, kNoSpace),
        // Bits of no depth viewers read: the image or its soft mask goes.
        ImageCase("image of 3 bits", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 3", kGray16, {}, 5,
                  kThreeBits),
        SoftMaskCase("soft mask of 3 bits", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 3", kGray16, 5,
                     kThreeBits),
        // Abbreviations, which viewers read in image XObjects too, become the entries.
        ImageCase("image of abbreviated entries", "/Type /XObject /Subtype /Image /W 4 /H 4 /CS /G /BPC 8 /D [0 1] /IM false",
                  kGray16, {}, 5, "Abbreviation W not allowed outside of inline image object."),
        SoftMaskCase("soft mask of abbreviated entries", kMaskImage + " /BPC 8 /CS /G", kGray16, 5,
                     "Abbreviation BPC not allowed outside of inline image object."),
        // Entries of another kind than the analysis accepts go.
        ImageCase("Decode a name", kImage + " /Decode /X", kGray16, {}, 5,
                  "The value of the key Decode must not be of type name."),
        ImageCase("Decode with a string", kImage + " /Decode [1 (a)]", kGray16, {}, 5,
                  "The value of the key Decode must not be of type array."),
        SoftMaskCase("soft mask's Decode a name", kMaskImage + " /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode /X",
                     kGray16, 5, "The value of the key Decode must not be of type name."),
        ImageCase("ImageMask an integer", kImage + " /ImageMask 0", kGray16, {}, 5,
                  "The value of the key ImageMask must not be of type integer."),
        ImageCase("SMaskInData a name", kImage + " /SMaskInData /X", kGray16, {}, 5,
                  "The value of the key SMaskInData must not be of type name."),
        ImageCase("ID an integer", kImage + " /ID 5", kGray16, {}, 5, "The value of the key ID must not be of type integer."),
        // The entries of inline images: alternates and OPI go as from an image XObject.
        InlineImageCase("inline image with OPI", "/W 4 /H 4 /CS /G /BPC 8 /OPI << >>", 0, nullptr),
        InlineImageCase("inline image with alternates", "/W 4 /H 4 /CS /G /BPC 8 /Alternates []", 0, nullptr),
        // Checks the copy met before.
        InlineImageCase("interpolated inline image", "/W 4 /H 4 /CS /G /BPC 8 /I true", 5,
                        "Removed interpolation of an image drawn at low resolution."),
        ImageCase("samples short of the size", kImage, kGray16.substr(0, 5), {}, 5,
                  "The image's sample stream's computed length 16 is different to the actual length 5."),
        ImageCase("stencil mask with a colour space", kMaskImage + " /ImageMask true /ColorSpace /DeviceGray",
                  kGray16.substr(0, 4), {}, 0, nullptr),
        // (Written with one bit, as MuPDF reads it; poppler and Ghostscript draw nothing of it: the
        // repair is reported.)
        ImageCase("stencil mask of 8 bits", kMaskImage + " /ImageMask true /BitsPerComponent 8", kGray16, {}, 5,
                  "The value of the key BitsPerComponent is 8 but must be 1."),
        ImageCase("stencil mask with a soft mask", kMaskImage + " /ImageMask true /SMask 6 0 R", kGray16.substr(0, 4),
                  {StreamBody(kImage, kGray16)}, 0, nullptr),
        ImageCase("Mask that is a stencil mask with a Mask", kImage + " /Mask 6 0 R", kGray16,
                  {StreamBody(kMaskImage + " /ImageMask true /BitsPerComponent 1 /Mask [0 1]", kGray16.substr(0, 4))},
                  0, nullptr),
        ImageCase("soft mask with a soft mask", kImage + " /SMask 6 0 R", kGray16,
                  {StreamBody(kImage + " /SMask 7 0 R", kGray16), StreamBody(kImage, kGray16)}, 0, nullptr),
        ImageCase("interpolated image with alternates", kImage + " /Interpolate true /Alternates [] /OPI << >>",
                  kGray16, {}, 0, nullptr),
        // Fax data whose parameters lost their Columns: decoders read rows of 1728 pixels, and
        // the data fail after one; written anew from what decodes, the parameters say the rows'
        // width the data are coded in.
        ImageCase("fax data without Columns that fail after a row",
                  "/Type /XObject /Subtype /Image /Width 81 /Height 26 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                  "/Filter /CCITTFaxDecode /DecodeParms << /Rows 26 /K 0 /EndOfBlock true >>",
                  kFax81, {}, 5, "The image's sample stream's computed length 286 is different to the actual length 216."),
        // So do parameters whose Rows or Columns a damaged file made another number or kind (a
        // real, the Length object's number): the data written anew kept them, and decoders read
        // the new data by them.
        ImageCase("fax data whose Rows is a real",
                  "/Type /XObject /Subtype /Image /Width 81 /Height 26 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                  "/Filter /CCITTFaxDecode /DecodeParms << /Columns 81 /Rows 1.5 /K 0 /EndOfBlock false >>",
                  kFax81, {}, 5, "The image's sample stream's computed length 286 is different to the actual length"),
        ImageCase("fax data whose Columns is another width",
                  "/Type /XObject /Subtype /Image /Width 81 /Height 26 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                  "/Filter /CCITTFaxDecode /DecodeParms << /Columns 64 /Rows 26 /K 0 /EndOfBlock true >>",
                  kFax81, {}, 5, "The image's sample stream's computed length 286 is different to the actual length"),
        // JBIG2 and fax data give one bit a sample: under a deeper depth (a damaged one), which
        // viewers read the bits by, the rows they give are kept, padded, and written without
        // loss (encoded again as JBIG2 or fax data, they kept one bit of the samples).
        ImageCase("JBIG2 data under a depth of 4",
                  "/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 4 /ColorSpace /DeviceGray "
                  "/Filter /JBIG2Decode",
                  kJbig2Stripes, {}, 5, "The image's sample stream's computed length 128 is different to the actual length 32."),
        // A size given as a whole real (a damaged file's 4.0) is none to the JBIG2 decoder, which
        // reads the page of the data; the copy writes it as an integer, to which the decoder cuts
        // a larger page: the data are written anew at the image's size, reported. Before, the
        // copy kept them, and the analysis of the copy found them cut.
        ImageCase("JBIG2 data of a page taller than a Height given as a whole real",
                  "/Type /XObject /Subtype /Image /Width 16 /Height 4.0 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                  "/Filter /JBIG2Decode",
                  kJbig2Stripes, {}, 5, "Unexpected end of stream or invalid number of bytes in stream."),
        ImageCase("JBIG2 data of a page wider than a Width given as a whole real",
                  "/Type /XObject /Subtype /Image /Width 8.0 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                  "/Filter /JBIG2Decode",
                  kJbig2Stripes, {}, 5, "Unexpected end of stream or invalid number of bytes in stream."),
        {"JBIG2 stencil mask of a page taller than a Height given as a whole real",
         "/XObject << /Im 5 0 R >>",
         "q 0 0 1 rg 40 0 0 40 10 10 cm /Im Do Q",
         {StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 4.0 /ImageMask true /Filter /JBIG2Decode",
                     kJbig2Stripes)},
         5,
         "Unexpected end of stream or invalid number of bytes in stream."},
        // In no image's role too (a key of no role names it), which the analysis of the copy reads
        // as an image: the data are cut to the image's size there.
        {"JBIG2 image named by a key of no role, of a page taller than a Height given as a whole real",
         "",
         "0 0 1 rg 10 10 40 40 re f",
         {StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 4.0 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                     "/Filter /JBIG2Decode",
                     kJbig2Stripes)},
         5,
         "Unexpected end of stream or invalid number of bytes in stream.",
         "/Foo 5 0 R"},
        ImageCase("fax data under a depth of 8",
                  "/Type /XObject /Subtype /Image /Width 81 /Height 26 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                  "/Filter /CCITTFaxDecode /DecodeParms << /Columns 81 /Rows 26 /K 0 /EndOfBlock true >>",
                  kFax81, {}, 5, "The image's sample stream's computed length 2106 is different to the actual length 286."),
        // Data that decode with a warning, of an image drawn in a file read by a scan of its
        // objects (which reads every stream): written anew from what decodes.
        {"drawn image of JPEG data with a warning in a scanned file",
         "/XObject << /Im 5 0 R >>",
         "q 40 0 0 40 10 10 cm /Im Do Q",
         {StreamBody(kJpegImage, kJpegExtraneousBytes)},
         5,
         nullptr,
         "/SpiderInfo << /V 1.0 /O [5 0 R] >>",
         true},
    };
    RunCases(cases);
}

// An image whose soft mask lacks its bits or its colour space (JPEG 2000 data aside), or whose
// mask image lacks its bits without saying it is a stencil mask, is drawn by neither poppler nor
// Ghostscript (MuPDF draws it masked as by 8 bits of gray): it is left out, reported, and the
// page draws nothing in its place. A stencil mask, whose bits may be left out, keeps its image.
// So is one whose mask, a stencil mask too, has no size (a Width or Height lost, of another
// kind, below 1 or of more samples than an image may have), which MuPDF draws nothing of
// either, and one whose soft mask is in a space of other than one component or in none
// (poppler and Ghostscript draw nothing of it; MuPDF reads the samples as gray). The copy drew
// such an image unmasked. A soft mask in a gray space other than DeviceGray keeps its image.
TEST(PaintedKinds, ImageOfAMaskWithoutItsEntriesLeftOut) {
    struct SMaskedCase {
        const char* szName;
        const char* szMaskKey;
        std::string mask; // the dictionary of the mask (object 6)
        std::string data;
        int exit;
        const char* szEvent; // the drop, or null where the image stays
    } cases[] = {
        {"soft mask without bits or colour space", "SMask", kMaskImage, kGray16, 5,
         "The key BitsPerComponent is required but missing."},
        {"soft mask without bits", "SMask", kMaskImage + " /ColorSpace /DeviceGray", kGray16, 5,
         "The key BitsPerComponent is required but missing."},
        {"soft mask without colour space", "SMask", kMaskImage + " /BitsPerComponent 8", kGray16, 5,
         "The key ColorSpace is required but missing."},
        {"soft mask that says it is a stencil mask", "SMask", kMaskImage + " /BitsPerComponent 1 /ImageMask true",
         kGray16.substr(0, 4), 5, "The key ColorSpace is required but missing."},
        {"mask image of gray values without bits", "Mask", kMaskImage + " /ColorSpace /DeviceGray", kGray16, 5,
         "The key BitsPerComponent is required but missing."},
        {"mask image without bits or colour space", "Mask", kMaskImage, kGray16, 5,
         "The key BitsPerComponent is required but missing."},
        {"stencil mask without bits", "Mask", kMaskImage + " /ImageMask true", kGray16.substr(0, 4), 0, nullptr},
        {"soft mask without width", "SMask", "/Type /XObject /Subtype /Image /Height 4 /BitsPerComponent 8 /ColorSpace "
         "/DeviceGray", kGray16, 5, "The key Width is required but missing."},
        {"soft mask of width 0", "SMask", "/Type /XObject /Subtype /Image /Width 0 /Height 4 /BitsPerComponent 8 "
         "/ColorSpace /DeviceGray", kGray16, 5, "Remove corrupt image that cannot be repaired."},
        {"soft mask whose height is a name", "SMask", "/Type /XObject /Subtype /Image /Width 4 /Height /H "
         "/BitsPerComponent 8 /ColorSpace /DeviceGray", kGray16, 5, "Remove corrupt image that cannot be repaired."},
        {"stencil mask without height", "Mask", "/Type /XObject /Subtype /Image /Width 4 /ImageMask true",
         kGray16.substr(0, 2), 5, "The key Height is required but missing."},
        {"stencil mask of negative width", "Mask", "/Type /XObject /Subtype /Image /Width -4 /Height 4 /ImageMask true",
         kGray16.substr(0, 2), 5, "Remove corrupt image that cannot be repaired."},
        {"soft mask in RGB", "SMask", kMaskImage + " /BitsPerComponent 8 /ColorSpace /DeviceRGB", kGray16, 5,
         "Remove corrupt image that cannot be repaired."},
        {"soft mask in a space of no name", "SMask", kMaskImage + " /BitsPerComponent 8 /ColorSpace /Foo", kGray16, 5,
         "Remove corrupt image that cannot be repaired."},
        {"soft mask whose space is a number", "SMask", kMaskImage + " /BitsPerComponent 8 /ColorSpace 5", kGray16, 5,
         "Remove corrupt image that cannot be repaired."},
        {"soft mask in a calibrated gray space", "SMask",
         kMaskImage + " /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>]", kGray16, 0,
         nullptr},
        {"soft mask of width 0.5", "SMask", "/Type /XObject /Subtype /Image /Width 0.5 /Height 4 /BitsPerComponent 8 "
         "/ColorSpace /DeviceGray", kGray16, 5, "Remove corrupt image that cannot be repaired."},
        {"stencil mask of more samples than an image may have", "Mask",
         "/Type /XObject /Subtype /Image /Width 4 /Height 2000000000 /ImageMask true", kGray16.substr(0, 2), 5,
         "Remove corrupt image that cannot be repaired."},
        {"soft mask of its entries", "SMask", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 8", kGray16, 0,
         nullptr},
    };
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const SMaskedCase& t : cases) {
        const SKindRun run = ConvertPage(folder, "masked" + std::to_string(n++), "/XObject << /Im 5 0 R >>",
                                         "q 40 0 0 40 10 10 cm /Im Do Q",
                                         {StreamBody(kImage + " /" + t.szMaskKey + " 6 0 R", kGray16),
                                          StreamBody(t.mask, t.data)});
        EXPECT_EQ(run.exit, t.exit) << t.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << t.szName << "\n" << run.log;
        const std::string image = ShowObject(run.out, PageResource(run.out, "Im"));
        if (t.szEvent != nullptr) {
            EXPECT_NE(run.log.find(t.szEvent), std::string::npos) << t.szName << "\n" << run.log;
            // An empty form stands in its place.
            EXPECT_EQ(image.find("/Subtype /Image"), std::string::npos) << t.szName << "\n" << image;
            EXPECT_NE(image.find("/Subtype /Form"), std::string::npos) << t.szName << "\n" << image;
        } else {
            EXPECT_NE(image.find("/Subtype /Image"), std::string::npos) << t.szName << "\n" << image;
            EXPECT_NE(image.find("/" + std::string(t.szMaskKey) + " "), std::string::npos) << t.szName << "\n" << image;
        }
    }
}

// An image whose data the analysis of the input did not read is read by the analysis of the
// output in its last pass over the objects nothing drawn reaches: one nothing drawn reaches in
// a file read by a scan of its objects (the scan reads every object, and that pass passes over
// objects read before), or one the analysis met in no image's role. Wherever the copy puts it
// (an image role or none), it reads the data as the analysis does: data that decode with a
// warning are written anew (the image stays), data that do not decode are left out, reported.
// So is a stream of JPEG data whose image keys a damaged file lost (its Subtype and Width), which
// that pass decodes as a stream of no image: data that decode with a warning are written anew
// from what decodes, reported (copied as they lay, the analysis of the output rejected them).
TEST(PaintedKinds, UndrawnImageDataMetByTheCopy) {
    const std::string jpeg = StreamBody(kJpegImage, kJpegExtraneousBytes);
    const std::string broken = StreamBody(kJpegImage, "no JPEG data");
    const std::string webCapture = "/SpiderInfo << /V 1.0 /O [5 0 R] >>";
    const std::string orphanPage = "<< /Type /Page /MediaBox [0 0 100 100] /Contents 7 0 R "
                                   "/Resources << /XObject << /Im 5 0 R >> >> >>";
    const std::string drawn = StreamBody("", "q 40 0 0 40 10 10 cm /Im Do Q");
    // Fax data of 16 rows that hold 6 (a horizontal row, five rows alike, a code cut short),
    // where the end of block is not to be looked for: the decoder rejects the rows missing.
    const std::string shortFax =
        StreamBody("/Type /XObject /Subtype /Image /Width 8 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                   "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /EndOfBlock false >>",
                   "\x36\xFC");
    const std::string lostKeys = "/Type /XObject /Sub\xA9ype /Image /Wid\x97h 8 /Height 8 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8 /Filter /DCTDecode";
    const std::string damagedBlock = StreamBody(lostKeys, kJpegDamagedBlock);
    const char* kBadHuffmanCode = "Warning in JPEG data: Corrupt JPEG data: bad Huffman code";
    struct SUndrawnCase {
        const char* szName;
        std::vector<std::string> objects; // from object 5 on, the image first
        std::string catalog;
        bool lostXref;
        const char* szEvent; // null where the image stays, written anew
        std::string page = ""; // entries of the page besides its own
    } cases[] = {
        // In an image's role: a page outside the page tree (a web capture lists it), its
        // resource, soft mask or thumbnail.
        {"image of a page outside the page tree", {jpeg, orphanPage, drawn}, "/SpiderInfo << /V 1.0 /O [6 0 R] >>",
         true, nullptr},
        {"soft mask of an image of a page outside the page tree",
         {jpeg, "<< /Type /Page /MediaBox [0 0 100 100] /Contents 7 0 R /Resources << /XObject << /Im 8 0 R >> >> >>",
          drawn, StreamBody(kImage + " /SMask 5 0 R", kGray16)},
         "/SpiderInfo << /V 1.0 /O [6 0 R] >>", true, nullptr},
        {"thumbnail of a page outside the page tree", {jpeg, "<< /Type /Page /MediaBox [0 0 100 100] /Thumb 5 0 R >>"},
         "/SpiderInfo << /V 1.0 /O [6 0 R] >>", true, nullptr},
        // In no image's role: a web capture's list of objects, a key of its content set, an
        // application's private data, a destination's name.
        {"image a web capture lists", {jpeg}, webCapture, true, nullptr},
        {"image under a key of a web capture's content set", {jpeg},
         "/SpiderInfo << /V 1.0 /C [<< /S /SPS /SI 5 0 R >>] >>", true, nullptr},
        {"image under an application's private data", {jpeg},
         "/PieceInfo << /App << /Private 5 0 R /LastModified (D:2020) >> >>", true, nullptr},
        {"image a name tree of destinations names", {jpeg}, "/Names << /Dests << /Names [(a) 5 0 R] >> >>", true,
         nullptr},
        // Fax data short of their rows are padded to the image's size, as in an image's role,
        // not written again as short as they were.
        {"fax image of rows missing a web capture lists", {shortFax}, webCapture, false, nullptr},
        {"fax image of rows missing of a page a private key of the catalog names",
         {shortFax, "<< /Type /Page /Resources << /XObject << /Im 5 0 R >> >> >>"}, "/Junk 6 0 R", false, nullptr},
        // Data that do not decode, of an image in no image's role (the analysis read them in
        // its last pass, and found them short).
        {"image of data that do not decode a web capture lists", {broken}, webCapture, false,
         "Error in JPEG data: Not a JPEG file"},
        // JPEG data under image keys a damaged file lost, reached by a key of no role: a page's
        // damaged Resources key, a private key of the catalog.
        {"JPEG data with a damaged block under lost image keys of a page's damaged Resources key",
         {damagedBlock}, "", true, kBadHuffmanCode, "/Reso\xDErces << /XObject << /Im 5 0 R >> >>"},
        {"JPEG data with a damaged block under lost image keys of a private key of the catalog",
         {damagedBlock}, "/QStream 5 0 R", true, kBadHuffmanCode},
        {"JPEG data with a damaged block under lost image keys, in a file read by its table",
         {damagedBlock}, "/QStream 5 0 R", false, kBadHuffmanCode},
        {"JPEG data with extraneous bytes under lost image keys of a private key of the catalog",
         {StreamBody(lostKeys, kJpegExtraneousBytes)}, "/QStream 5 0 R", true,
         "Warning in JPEG data: Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        {"JPEG data cut before their end under lost image keys of a private key of the catalog",
         {StreamBody(lostKeys, kJpegDamagedBlock.substr(0, kJpegDamagedBlock.size() - 2))}, "/QStream 5 0 R", true,
         "A required segment is missing from DCT encoded stream."},
    };
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const SUndrawnCase& t : cases) {
        const SKindRun run = ConvertPage(folder, "undrawn" + std::to_string(n++), "", "0 g 0 0 10 10 re f", t.objects,
                                         t.catalog, t.lostXref, t.page);
        EXPECT_EQ(run.exit, 5) << t.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << t.szName << "\n" << run.log;
        const std::string plain = folder.Path("plain.pdf");
        tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", run.out, plain});
        std::ifstream in(plain, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (t.szEvent != nullptr) {
            EXPECT_NE(run.log.find(t.szEvent), std::string::npos) << t.szName << "\n" << run.log;
            EXPECT_EQ(text.find("/DCTDecode"), std::string::npos) << t.szName;
        } else {
            EXPECT_TRUE(testregex::Search(text, "/Subtype /Image[^>]*/Width 8", nullptr)) << t.szName;
        }
    }
}

// A stream nothing drawn reaches (a form under a private key of the catalog) is copied as its
// data lie, but an abbreviated filter name, which only inline images may use, is written in full.
TEST(PaintedKinds, UndrawnStreamsFiltersWrittenInFull) {
    std::string flate(64, '\0');
    uLongf nSize = static_cast<uLongf>(flate.size());
    const std::string content = "0 0 1 rg 0 0 20 20 re f";
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(flate.data()), &nSize, reinterpret_cast<const Bytef*>(content.data()),
                       static_cast<uLong>(content.size())),
              Z_OK);
    flate.resize(nSize);
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const char* szFilter : {"/Fl", "[/Fl]"}) {
        SCOPED_TRACE(szFilter);
        const SKindRun run = ConvertPage(
            folder, "abbreviated" + std::to_string(n++), "", "0 g 0 0 10 10 re f",
            {StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Filter ") + szFilter, flate)},
            "/Private 5 0 R");
        EXPECT_EQ(run.exit, 0) << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << run.log;
    }
}

// Every array whose length the analysis checks in a function, given at another length, in a
// shading's function or a separation's tint transform: the function is not written (the
// shading is not painted, the separation's colour goes), reported.
TEST(PaintedKinds, FunctionChecksMetByTheCopy) {
    const char* kInvalid = "The function is invalid.";
    auto sampled = [](const std::string& entries) {
        return StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 " + entries,
                          std::string("\x00\xFF", 2));
    };
    const std::string exponential = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    auto stitching = [&](const std::string& entries) {
        return "<< /FunctionType 3 /Domain [0 1] " + entries + " >>";
    };
    auto sh = [](const char* szName, const std::string& function, int exit, const char* szEvent) {
        return SKindCase{szName,
                         "/Shading << /Sh 5 0 R >>",
                         "q 0 0 100 100 re W n /Sh sh Q",
                         {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function 6 0 R >>", function},
                         exit,
                         szEvent};
    };
    auto tint = [](const char* szName, const std::string& function, int exit, const char* szEvent) {
        return SKindCase{szName, "/ColorSpace << /S 5 0 R >>", "/S cs 1 scn 0 0 100 100 re f",
                         {"[/Separation /Spot /DeviceGray 6 0 R]", function}, exit, szEvent};
    };
    const std::vector<SKindCase> cases = {
        sh("sampled function's Encode empty", sampled("/Size [2] /Encode []"), 5, kInvalid),
        sh("sampled function's Encode of three numbers", sampled("/Size [2] /Encode [0 1 0]"), 5, kInvalid),
        sh("sampled function's Size of two numbers for one input", sampled("/Size [2 1]"), 5, kInvalid),
        sh("stitching function's Encode of two numbers for two functions",
           stitching("/Functions [" + exponential + " " + exponential + "] /Bounds [0.5] /Encode [0 1]"), 5,
           kInvalid),
        tint("tint transform's Encode empty", sampled("/Size [2] /Encode []"), 5, kInvalid),
        // Checks the copy met before: Bounds are written at the length the functions ask for.
        sh("stitching function's Bounds of one number for one function",
           stitching("/Functions [" + exponential + "] /Bounds [0.5] /Encode [0 1]"), 0, nullptr),
        // Functions of the lengths the analysis asks for.
        sh("sampled function of its lengths", sampled("/Size [2] /Encode [0 1]"), 0, nullptr),
        sh("stitching function of its lengths",
           stitching("/Functions [" + exponential + " " + exponential + "] /Bounds [0.5] /Encode [0 1 0 1]"), 0,
           nullptr),
    };
    RunCases(cases);
}

// The image of the abbreviated entries is written with the entries themselves.
TEST(PaintedKinds, AbbreviatedImageEntriesWrittenInFull) {
    hooktest::CTempFolder folder("paintedkinds");
    const SKindRun run = ConvertPage(folder, "abbreviated", "/XObject << /Im 5 0 R >>",
                                     "q 40 0 0 40 10 10 cm /Im Do Q",
                                     {StreamBody("/Type /XObject /Subtype /Image /W 4 /H 4 /CS /G /BPC 8", kGray16)});
    ASSERT_EQ(run.exit, 5) << run.log;
    const std::string image = ShowObject(run.out, PageResource(run.out, "Im"));
    for (const char* szEntry : {"/Width 4", "/Height 4", "/BitsPerComponent 8", "/ColorSpace"})
        EXPECT_NE(image.find(szEntry), std::string::npos) << szEntry << "\n" << image;
    for (const char* szShort : {"/W ", "/H ", "/BPC ", "/CS "})
        EXPECT_EQ(image.find(szShort), std::string::npos) << szShort << "\n" << image;
}

TEST(PaintedKinds, ShadingChecksMetByTheCopy) {
    const std::string gray = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string axial = "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] " + gray;
    const std::string radial = "/ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 50] " + gray;
    const std::string sampled =
        StreamBody("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
                   std::string("\x00\x80\x80\xFF", 4));
    const std::string function = "/ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R";
    // A free-form mesh of one triangle, coordinates of 16 bits over 0..109.225.
    const std::string triangle = std::string("\x00\x00\x00\x00\x00\x00", 6) + "\x00\xEA\x60\x00\x00\x80" +
                                 std::string("\x00\x00\x00\xEA\x60\xFF", 6);
    const std::string mesh = "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                             "/BitsPerFlag 8 /Decode [0 109.225 0 109.225 0 1]";
    const std::string lattice = "/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                "/VerticesPerRow 2 /Decode [0 109.225 0 109.225 0 1]";
    auto sh = [](const char* szName, const std::string& shading, int exit, const char* szEvent,
                 const std::vector<std::string>& more = {}) {
        std::vector<std::string> objects = {shading};
        objects.insert(objects.end(), more.begin(), more.end());
        return SKindCase{szName, "/Shading << /Sh 5 0 R >>", "q 0 0 100 100 re W n /Sh sh Q", objects, exit, szEvent};
    };
    auto dictionary = [](const std::string& entries) { return "<< " + entries + " >>"; };
    auto pattern = [](const char* szName, const std::string& shading, int exit, const char* szEvent) {
        return SKindCase{szName, "/Pattern << /P 6 0 R >>", "/Pattern cs /P scn 0 0 100 100 re f",
                         {shading, "<< /PatternType 2 /Shading 5 0 R >>"}, exit, szEvent};
    };
    const std::vector<SKindCase> cases = {
        // Arrays the type requires, too short: some viewers paint the shading, others not; it goes.
        sh("axial Coords of three numbers", dictionary(axial.substr(0, axial.find("/Coords")) + "/Coords [0 1 0] " + gray),
           5, "The Coords array has 3 but must have 4 elements."),
        pattern("pattern's axial Coords of three numbers",
                dictionary(axial.substr(0, axial.find("/Coords")) + "/Coords [0 1 0] " + gray), 5,
                "The Coords array has 3 but must have 4 elements."),
        sh("radial Coords of five numbers",
           dictionary(radial.substr(0, radial.find("/Coords")) + "/Coords [50 50 0 50 50] " + gray), 5,
           "The Coords array has 5 but must have 6 elements."),
        // Entries the type does not need, rejected: viewers take the default, and so does the copy.
        sh("axial Domain of one number", dictionary(axial + " /Domain [0]"), 5,
           "The Domain array has 1 but must have 2 elements."),
        sh("axial Domain a name", dictionary(axial + " /Domain /X"), 5,
           "The value of the key Domain must be of type array."),
        sh("axial Domain with a string", dictionary(axial + " /Domain [0 (a)]"), 5,
           "The value of the key Domain[1] must be of type number."),
        sh("axial Extend of one flag", dictionary(axial + " /Extend [true]"), 5,
           "The Extend array has 1 but must have 2 elements."),
        sh("axial Extend of numbers", dictionary(axial + " /Extend [1 0]"), 5,
           "The value of the key Extend[0] must be of type boolean."),
        sh("radial Extend a name", dictionary(radial + " /Extend /X"), 5,
           "The value of the key Extend must be of type array."),
        pattern("pattern's shading Extend a flag", dictionary(axial + " /Extend true"), 5,
                "The value of the key Extend must be of type array."),
        sh("Background a name", dictionary(axial + " /Background /X"), 5,
           "The value of the key Background must be of type array."),
        sh("Background with a string", dictionary(axial + " /Background [(x)]"), 5,
           "The value of the key Background[0] must be of type number."),
        sh("function-based Domain of two numbers", dictionary(function + " /Domain [0 1]"), 5,
           "The Domain array has 2 but must have 4 elements.", {sampled}),
        // A pattern's Type of another name: the copy says Pattern.
        SKindCase{"shading pattern's Type another name",
                  "/Pattern << /P 6 0 R >>",
                  "/Pattern cs /P scn 0 0 100 100 re f",
                  {dictionary(axial), "<< /Type /PYStep /PatternType 2 /Shading 5 0 R >>"},
                  5,
                  "The value of the key Type is PYStep but must be Pattern."},
        // (One naming the pattern itself: the copy's Type named its own copy, unfilled then.)
        SKindCase{"shading pattern's Type the pattern itself",
                  "/Pattern << /P 6 0 R >>",
                  "/Pattern cs /P scn 0 0 100 100 re f",
                  {dictionary(axial), "<< /Type 6 0 R /PatternType 2 /Shading 5 0 R >>"},
                  5,
                  "The value of the key Type must not be of type dictionary."},
        SKindCase{"tiling pattern's Type an integer",
                  "/Pattern << /P 5 0 R >>",
                  "/Pattern cs /P scn 0 0 100 100 re f",
                  {StreamBody("/Type 1 /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                              "/YStep 10 /Resources << >>",
                              "0 g 0 0 5 5 re f")},
                  5,
                  "The value of the key Type must not be of type integer."},
        SKindCase{"shading pattern's ExtGState a number",
                  "/Pattern << /P 6 0 R >>",
                  "/Pattern cs /P scn 0 0 100 100 re f",
                  {dictionary(axial), "<< /Type /Pattern /PatternType 2 /Shading 5 0 R /ExtGState 0 >>"},
                  5,
                  "The value of the key ExtGState must not be of type integer."},
        // Checks the copy met before.
        sh("BBox of three numbers", dictionary(axial + " /BBox [0 0 10]"), 5,
           "The BBox array has 3 but must have 4 elements."),
        sh("function-based Matrix of four numbers", dictionary(function + " /Matrix [1 0 0 1]"), 5,
           "The Matrix array has 4 but must have 6 elements.", {sampled}),
        sh("Coords with a name", dictionary(axial.substr(0, axial.find("/Coords")) + "/Coords [0 /a 100 0] " + gray), 5,
           "The value of the key Coords must not be of type array."),
        sh("without ShadingType", dictionary(axial.substr(axial.find("/ColorSpace"))), 5,
           "The key ShadingType is required but missing."),
        sh("without colour space", dictionary("/ShadingType 2 /Coords [0 0 100 0] " + gray), 5,
           "The key ColorSpace is required but missing."),
        sh("axial without function", dictionary("/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0]"), 5,
           "The key Function is required but missing."),
        sh("free-form mesh without BitsPerFlag", StreamBody(mesh.substr(0, mesh.find(" /BitsPerFlag")) +
                                                                 " /Decode [0 109.225 0 109.225 0 1]",
                                                             triangle),
           5, "The key BitsPerFlag is required but missing."),
        sh("free-form mesh with a name for bits", StreamBody(mesh + " /BitsPerComponent /X", triangle), 5,
           "The value of the key BitsPerComponent must not be of type name."),
        sh("free-form mesh's function a name", StreamBody(mesh + " /Function /X", triangle), 5,
           "The function is invalid."),
        sh("lattice without VerticesPerRow",
           StreamBody(lattice.substr(0, lattice.find(" /VerticesPerRow")) + " /Decode [0 109.225 0 109.225 0 1]",
                      triangle + triangle.substr(0, 6)),
           5, "The key VerticesPerRow is required but missing."),
        sh("Coons mesh without BitsPerCoordinate",
           StreamBody("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerComponent 8 /BitsPerFlag 8 "
                      "/Decode [0 109.225 0 109.225 0 1]",
                      triangle),
           5, "The key BitsPerCoordinate is required but missing."),
    };
    RunCases(cases);
}

// A luminosity soft mask whose group is the form given (object 5), painted over the page.
struct SMaskGroupCase {
    const char* szName;
    std::string form; // object 5, the mask's group
    const char* szEvent;
};

// Each case converted: the soft mask stays, its group a form with the group attributes of a
// transparency group and its colour space; with szBox, the form's own box (the form itself,
// not an empty one standing for it).
void RunMaskGroupCases(const std::vector<SMaskGroupCase>& cases, const char* szBox) {
    const std::string maskState = "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity "
                                  "/G 5 0 R >> >> >>";
    const std::string fill = "/G1 gs 1 0 0 rg 0 0 100 100 re f";
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const SMaskGroupCase& t : cases) {
        const SKindRun run = ConvertPage(folder, "form" + std::to_string(n++), maskState, fill, {t.form});
        EXPECT_TRUE(run.exit == 0 || run.exit == 5) << t.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << t.szName << "\n" << run.log;
        if (t.szEvent != nullptr) {
            EXPECT_NE(run.log.find(t.szEvent), std::string::npos) << t.szName << "\n" << run.log;
        }
        const SMaskTexts texts = LuminositySoftMask(folder, run.out);
        ASSERT_FALSE(texts.form.empty()) << t.szName << "\n" << texts.mask << "\n" << run.log;
        EXPECT_NE(texts.form.find("/S /Transparency"), std::string::npos) << t.szName << "\n" << texts.form;
        EXPECT_NE(texts.form.find("/CS"), std::string::npos) << t.szName << "\n" << texts.form;
        if (szBox != nullptr) {
            EXPECT_NE(texts.form.find(szBox), std::string::npos) << t.szName << "\n" << texts.form;
        }
    }
}

// An empty form standing for a form viewers do not draw, or for an XObject of no kind they
// draw, keeps what the place needs: as the group of a luminosity soft mask, the group
// attributes with their colour space.
TEST(PaintedKinds, StandInFormsKeepWhatTheirPlaceNeeds) {
    const std::string group = "/Group << /S /Transparency /CS /DeviceGray >>";
    const std::vector<SMaskGroupCase> cases = {
        {"group form without BBox", StreamBody("/Type /XObject /Subtype /Form " + group, "0.5 g 0 0 100 100 re f"),
         "Replace form without bounding box by an empty form."},
        {"group form of a BBox of three numbers",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100] " + group, "0.5 g 0 0 100 100 re f"),
         "The BBox array has 3 but must have 4 elements."},
        {"group form with a BBox of a name",
         StreamBody("/Type /XObject /Subtype /Form /BBox /X " + group, "0.5 g 0 0 100 100 re f"),
         "The value of the key BBox must be of type array."},
        {"group form without BBox whose group lost its S",
         StreamBody("/Type /XObject /Subtype /Form /Group << /CS /DeviceGray >>", "0.5 g 0 0 100 100 re f"),
         "Replace form without bounding box by an empty form."},
        {"group of neither Subtype nor BBox", StreamBody("/Type /XObject " + group, "0.5 g 0 0 100 100 re f"),
         "The key Subtype is required but missing."},
        {"group that is a PostScript XObject", StreamBody("/Type /XObject /Subtype /PS " + group, "0 0 moveto"),
         nullptr},
    };
    RunMaskGroupCases(cases, nullptr);
}

// Elsewhere an empty form draws nothing and keeps no group of the form it stands for: a
// transparency group would make its page one with transparency, which needs a blending space
// the input's page never had.
TEST(PaintedKinds, StandInFormsOutsideMasksHaveNoGroup) {
    const std::string group = "/Group << /Type /Group /S /Transparency /CS /DeviceRGB /I true /K true >>";
    const struct {
        const char* szName;
        std::string form; // object 5, drawn by the page
    } cases[] = {
        // A damaged stream that kept only its dictionary.
        {"form without its data", "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + group + " >>"},
        {"PostScript XObject", StreamBody("/Type /XObject /Subtype /PS " + group, "0 0 moveto")},
    };
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const auto& t : cases) {
        const SKindRun run = ConvertPage(folder, "nogroup" + std::to_string(n++), "/XObject << /O 5 0 R >>",
                                         "q /O Do Q", {t.form});
        EXPECT_TRUE(run.exit == 0 || run.exit == 5) << t.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << t.szName << "\n" << run.log;
        const std::string form = ShowObject(run.out, PageResource(run.out, "O"));
        EXPECT_NE(form.find("/Form"), std::string::npos) << t.szName << "\n" << form;
        EXPECT_EQ(form.find("/Group"), std::string::npos) << t.szName << "\n" << form;
    }
}

// A form's FormType of another value than 1 (a damaged digit) is read by no viewer: the copy
// says 1, reported, wherever the form is drawn.
TEST(PaintedKinds, FormTypeOfAnotherValueBecomesOne) {
    auto form = [](const std::string& entries) {
        return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + entries, "0 0 1 rg 0 0 50 50 re f");
    };
    const std::string drawn = "/XObject << /O 5 0 R >>";
    const std::vector<SKindCase> cases = {
        {"drawn form of FormType 17", drawn, "/O Do", {form("/FormType 17")}, 5,
         "The value of the key FormType is 17 but must be 1."},
        {"drawn form of FormType 2", drawn, "/O Do", {form("/FormType 2")}, 5,
         "The value of the key FormType is 2 but must be 1."},
        {"drawn form of FormType a name", drawn, "/O Do", {form("/FormType /X")}, 5,
         "The value of the key FormType must not be of type name."},
        {"soft mask's group form", "/ExtGState << /G1 << /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 0 0 100 100 re f", {form("/FormType 17 /Group << /S /Transparency /CS /DeviceGray >>")}, 5,
         "The value of the key FormType is 17 but must be 1."},
        {"form a Type 3 glyph draws", "/Font << /F 5 0 R >>", "BT /F 10 Tf (a) Tj ET",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R >> "
          "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] "
          "/Resources << /XObject << /O 7 0 R >> >> >>",
          StreamBody("", "10 0 d0 /O Do"), form("/FormType 17")},
         5, "The value of the key FormType is 17 but must be 1."},
        // One naming an action the level removes (a damaged reference): the copy named the
        // null object (ended 6: "The value of the key FormType is 0 but must be 1.").
        {"drawn form of FormType naming a JavaScript action", drawn, "/O Do",
         {form("/FormType 6 0 R"), "<< /S /JavaScript /JS (app.alert(1);) >>"}, 5,
         "The value of the key FormType must not be of type dictionary."},
        // A FormType of 1 written as a real is one.
        {"drawn form of FormType 1.0", drawn, "/O Do", {form("/FormType 1.0")}, 0, nullptr},
    };
    RunCases(cases);
}

// A graphics state's blend mode or dash pattern of another kind (a damaged file's dictionary or
// number) is none viewers apply: they blend normally and draw solid lines, and so does the copy
// without it.
TEST(PaintedKinds, GraphicsStateEntriesOfAnotherKindAreLeftOut) {
    const char* const values[] = {"<< >>", "0", "(Multiply)", "true"};
    const struct {
        const char* szKey;
        const char* szEvent;
    } keys[] = {{"BM", "The value of the key BM must not be of type"}, {"D", "The value of the key D must not be of type"}};
    std::vector<SKindCase> cases;
    for (const auto& key : keys)
        for (const char* szValue : values)
            cases.push_back({key.szKey, "/ExtGState << /G 5 0 R >>", "/G gs 1 0 0 rg 0 0 100 100 re f",
                             {"<< /Type /ExtGState /ca 0.5 /" + std::string(key.szKey) + " " + szValue + " >>"}, 5,
                             key.szEvent});
    RunCases(cases);
}

// A Type 3 glyph's metrics beyond what a number may be are written as the largest, reported.
TEST(PaintedKinds, Type3GlyphMetricsBeyondTheLimit) {
    auto font = [](const std::string& glyph) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R >> "
            "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>",
            StreamBody("", glyph)};
    };
    const std::vector<SKindCase> cases = {
        {"d0 width", "/Font << /F 5 0 R >>", "BT /F 10 Tf (a) Tj ET", font("10 99999999999 d0 0 0 5 5 re f"), 5,
         "Clip number value that exceeds the allowed maximum."},
        {"d1 box", "/Font << /F 5 0 R >>", "BT /F 10 Tf (a) Tj ET", font("10 0 0 0 99999999999 10 d1 0 0 5 5 re f"), 5,
         "Clip number value that exceeds the allowed maximum."},
    };
    RunCases(cases);
}

// A Type 3 glyph procedure that declares no metrics before it draws (a damaged d0, lost or
// turned into another operator) declares the width the font gives its code in the copy, first:
// readers look for d0 or d1 there, and the text keeps its places.
TEST(PaintedKinds, Type3GlyphWithoutMetricsDeclaresTheFontsWidth) {
    const struct {
        const char* szName;
        const char* szGlyph;
    } rows[] = {
        {"d0 lost, a graphics state first", "/G gs 0 0 5 5 re f"},
        {"d0 turned into sh", "7 0 sh /G gs 0 0 5 5 re f"},
        {"d0 after a graphics state", "/G gs 7 0 d0 0 0 5 5 re f"},
        {"d1 after a graphics state", "/G gs 7 0 0 0 5 5 d1 0 0 5 5 re f"},
    };
    hooktest::CTempFolder folder("paintedkinds");
    int n = 0;
    for (const auto& row : rows) {
        const SKindRun run = ConvertPage(
            folder, "glyph" + std::to_string(n++), "/Font << /F 5 0 R >>", "BT /F 10 Tf 10 10 Td (aa) Tj ET",
            {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R >> "
             "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [7] "
             "/Resources << /ExtGState << /G << /LW 1 >> >> >> >>",
             StreamBody("", row.szGlyph)});
        EXPECT_TRUE(run.exit == 0 || run.exit == 5) << row.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << row.szName << "\n" << run.log;
        EXPECT_EQ(run.log.find("glyph widths of font"), std::string::npos) << row.szName << "\n" << run.log;
        const std::string plain = folder.Path("glyph-plain.pdf");
        tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", run.out, plain});
        std::ifstream in(plain, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(text.find("stream\n7 0 d0") != std::string::npos ||
                    text.find("stream\n7 0 0 0 5 5 d1") != std::string::npos)
            << row.szName << "\n" << text;
    }
}

// Every check the analysis makes on the painting dictionaries (XObject resources, images'
// depths, forms drawn, soft masks' groups, graphics states' blend modes, what a page's or form's
// dictionary names besides its resources) met by the copy, where the input breaks it.
TEST(PaintedKinds, PaintingDictionaryChecksMetByTheCopy) {
    const char* kNoSubtype = "The key Subtype is required but missing.";
    const std::string glyphFont =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] "
        "/Resources << /XObject << /O << >> >> >> >>";
    const std::string pattern = StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                           "/XStep 10 /YStep 10 /Resources << >>",
                                           "0.5 g 0 0 10 10 re f");
    const std::vector<SKindCase> cases = {
        // An XObject given as a dictionary, not a stream, draws nothing: an empty form stands
        // for it, in a page's resources as in a glyph's.
        {"XObject an empty dictionary", "/XObject << /O << >> >>", "/O Do", {}, 5, kNoSubtype},
        {"XObject an image's dictionary without samples",
         "/XObject << /O << " + kImage + " >> >>", "q 40 0 0 40 10 10 cm /O Do Q", {}, 5,
         "The key Length is required but missing."},
        {"XObject a dictionary of another Subtype", "/XObject << /O << /Subtype /X >> >>", "/O Do", {}, 5,
         "The value of the key Subtype is X but must be Form or Image."},
        {"glyph's XObject an empty dictionary", "/Font << /F 5 0 R >>", "BT /F 10 Tf (a) Tj ET",
         {glyphFont, StreamBody("", "10 0 d0 /O Do")}, 5, kNoSubtype},
        // An image's depth that is a real: one of a fraction is drawn by no viewer but one (the
        // image goes), one of a whole number is read as that integer.
        ImageCase("image of 1.5 bits", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 1.5",
                  kGray16.substr(0, 2), {}, 5, "The value of the key BitsPerComponent is 1.5 but must be 1, 2, 4, 8 or 16."),
        ImageCase("JBIG2 image of 1.5 bits",
                  kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 1.5 /Filter /JBIG2Decode", "no JBIG2 data",
                  {}, 5, "The value of the key BitsPerComponent is 1.5 but must be 1, 2, 4, 8 or 16."),
        ImageCase("image of 8.0 bits", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 8.0", kGray16, {}, 5,
                  "The value of the key BitsPerComponent must not be of type real."),
        SoftMaskCase("soft mask of 1.5 bits", kMaskImage + " /ColorSpace /DeviceGray /BitsPerComponent 1.5", kGray16, 5,
                     "The value of the key BitsPerComponent is 1.5 but must be 1, 2, 4, 8 or 16."),
        // A form drawn as a resource without Subtype is drawn by no viewer: an empty form stands
        // for it, and its transparency group goes with it (the page needs no blending space).
        {"drawn form without Subtype, with a transparency group", "/XObject << /O 5 0 R >>", "/O Do",
         {StreamBody("/Type /XObject /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >>",
                     "0 0 1 rg 0 0 50 50 re f")},
         5, kNoSubtype},
        // A resource category in the page's or a form's own dictionary (around which the file
        // lost its Resources) is read by no viewer: it goes, and what it names is not copied as
        // it is (an image whose data do not decode, a pattern that paints in DeviceGray).
        {"page's own XObject entry", "", "q 40 0 0 40 10 10 cm /Im Do Q",
         {StreamBody(kJpegImage, "no JPEG data")}, 5, "The key XObject was ignored.", "", false,
         "/XObject << /Im 5 0 R >>"},
        {"form's own Pattern entry", "/XObject << /O 5 0 R >> /Pattern << /P 6 0 R >>",
         "/O Do /Pattern cs /P scn 0 0 100 100 re f",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >> /Pattern << /P 6 0 R >>",
                     "0 0 10 10 re f"),
          pattern},
         5, "The key Pattern was ignored."},
        // A page's thumbnail that is no image stream is shown by no viewer: it goes.
        {"page's Thumb a name", "", "0 0 50 50 re f", {}, 5, "The value of the key Thumb must not be of type name.", "",
         false, "/Thumb /X"},
    };
    RunCases(cases);
}

// A luminosity soft mask's group form keeps a group with the colour space the mask needs,
// whatever its S says (viewers take the luminosity in that space) and whether the form says it
// is a form (as a mask's group, viewers draw it as one).
TEST(PaintedKinds, LuminosityMaskGroupKeepsItsSpace) {
    auto form = [](const std::string& entries) {
        return StreamBody("/Type /XObject /BBox [0 0 100 100] " + entries, "1 g 0 0 50 100 re f");
    };
    const std::vector<SMaskGroupCase> cases = {
        {"group whose S is true", form("/Subtype /Form /Group << /S true /CS /DeviceGray >>"),
         "The value of the key S must not be of type boolean."},
        {"group whose S is an empty array", form("/Subtype /Form /Group << /S [] /CS /DeviceGray /I true >>"),
         "The value of the key S must not be of type array."},
        {"group whose S is -1", form("/Subtype /Form /Group << /S -1 /CS /DeviceGray >>"),
         "The value of the key S must not be of type integer."},
        {"group without S", form("/Subtype /Form /Group << /CS /DeviceGray >>"), "The key S is required but missing."},
        {"group form without Subtype", form("/Group << /S /Transparency /CS /DeviceGray >>"), nullptr},
    };
    RunMaskGroupCases(cases, "/BBox [ 0 0 100 100 ]");
}

} // namespace paintedkinds
