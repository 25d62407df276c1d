// Signing runs end to end over the handler double: the written file checked by the peers
// (pdfsig, openssl cms, qpdf) and by reading its objects.
#include <map>

#include "signer_test_util.h"
#include "linearizer/pdldriver.h"
#include "../../common/testregex.h"

namespace {

using namespace sigtest;

// Runs qpdf through the shell and returns its standard output. The extra options go in unquoted so
// that one string can carry several of them, while the path is quoted. Errors go to /dev/null, so
// a failed run shows up as missing text in the result.
std::string Json(const std::string& file, const std::string& extra = "") {
    return tooltest::Shell("qpdf --json " + extra + " " + tooltest::Quoted(file) + " 2>/dev/null").m_out;
}

// Besides asking the peers, this pins the layout of the four numbers: r[0] and r[1] are offset and
// length of the first signed part, r[2] and r[3] those of the second. The first part must start at
// 0 and the second must end at the last byte of the file.
TEST(Signing, InvisibleSignatureVerifiesWithThePeers) {
    ResetDouble();
    ASSERT_FALSE(IdentityFolder().empty());
    const std::string in = WriteFile("plain.pdf", MakeDocument({0, 0}));
    const std::string out = Folder() + "/plain-signed.pdf";
    CSignatureSettings settings;
    settings.m_name = U("Test Signer");
    settings.m_reason = U("Approval");
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bCopied);
    // back() on an empty vector is undefined, so the message is read after the empty() check. The
    // same guard stands wherever a run's last error is printed.
    EXPECT_TRUE(run->bSigned) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
    const std::string pdf = ReadFile(out);
    const std::vector<int64_t> r = ByteRange(pdf);
    // An ASSERT rather than an EXPECT, because the lines below index r up to 3.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[2] + r[3], static_cast<int64_t>(pdf.size()));
    // The gap is exactly the /Contents string.
    EXPECT_EQ(pdf[static_cast<size_t>(r[1])], '<');
    EXPECT_EQ(pdf[static_cast<size_t>(r[2] - 1)], '>');
    // "/Contents" has nine characters, so finding it at position 0 of the ten bytes before the gap
    // also proves that one single character separates the key from the '<'.
    EXPECT_EQ(pdf.substr(static_cast<size_t>(r[1]) - 10, 10).find("/Contents"), 0u) << pdf.substr(r[1] - 12, 14);
    // Compares the amount of data handed to the double with the two lengths. The bytes themselves
    // are compared in the linearized test.
    EXPECT_EQ(Config().signedBytes.size(), static_cast<size_t>(r[1] + r[3]));
    EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos) << Pdfsig(out);
    EXPECT_TRUE(OpensslVerifies(out));
    EXPECT_TRUE(QpdfCheck(out)) << tooltest::Shell("qpdf --check " + out + " 2>&1").m_out;
    EXPECT_NE(pdf.find("/SigFlags 3"), std::string::npos);
    EXPECT_NE(pdf.find("/T (Signature1)"), std::string::npos);
    EXPECT_EQ(pdf.find("/AP"), std::string::npos); // invisible, no PDF/A-1: no appearance
}

} // namespace

namespace {

// One byte per pixel, row by row from the top of the page. The default state, 0 x 0 with no
// pixels, stands for a failed rendering.
struct SGray {
    int w = 0, h = 0;
    std::string px;
};

// Page 1 rendered at 72 dpi in grey.
SGray Render(const std::string& file, const std::string& tag) {
    // The tag becomes part of the file name, so two renderings that are compared need different
    // tags or the second overwrites the first.
    const std::string base = Folder() + "/render-" + tag;
    // With -singlefile pdftoppm adds no page number to the name, which is why the result can be
    // read back as base + ".pgm".
    tooltest::Shell("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile " + tooltest::Quoted(file) + " " +
                    tooltest::Quoted(base) + " 2>/dev/null");
    std::istringstream in(ReadFile(base + ".pgm"));
    SGray g;
    std::string magic;
    int nMax = 0;
    in >> magic >> g.w >> g.h >> nMax;
    // Formatted reading stops in front of the single whitespace byte that ends the header. Without
    // this get() that byte would count as the first pixel and shift the whole image by one.
    in.get();
    // istreambuf_iterator takes the bytes raw. An iterator built on >> would skip pixels whose
    // value happens to be a blank or a line feed.
    g.px.assign(std::istreambuf_iterator<char>(in), {});
    // Catches a missing file (magic stays empty), another format and a truncated image. Callers
    // see width 0 and can index px up to w * h whenever the width is positive.
    if (magic != "P5" || g.px.size() < static_cast<size_t>(g.w * g.h))
        g = SGray();
    return g;
}

// Rewrites the file with plain streams and no object streams, so that tests can find dictionary
// keys and drawing operators by text search. The copy is written beside the input as file +
// ".qdf", and a second call for the same path replaces it.
std::string Qdf(const std::string& file) {
    const std::string out = file + ".qdf";
    tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(file) + " " + tooltest::Quoted(out) +
                    " 2>/dev/null");
    return ReadFile(out);
}

TEST(Signing, VisibleSignatureLandsInTheMappedRectangleOnRotatedPages) {
    // The rectangle as the page is displayed (200 x 300 upright, 300 x 200 turned).
    for (int nRotate : {0, 90, 180, 270}) {
        SCOPED_TRACE("Rotate " + std::to_string(nRotate));
        // The double's settings and records are shared through Config(), so each iteration starts
        // from a clean state instead of the counts of the previous angle.
        ResetDouble();
        const std::string tag = "rot" + std::to_string(nRotate);
        const std::string in = WriteFile(tag + ".pdf", MakeDocument({nRotate}));
        const std::string out = Folder() + "/" + tag + "-signed.pdf";
        CSignatureSettings settings;
        settings.m_nPage = 1;
        settings.m_rect = BSE::CRect(100, 120, 180, 170);
        settings.m_name = U("Test Signer");
        settings.m_fontName1 = U(kFont);
        auto run = SignFile(in, out, settings);
        ASSERT_TRUE(run->bSigned) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
        EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos);
        EXPECT_TRUE(QpdfCheck(out));
        const SGray before = Render(in, tag + "a"), after = Render(out, tag + "b");
        // A failed rendering has width 0. Two failed ones would compare as equal with no pixel
        // looked at, so the test stops here.
        ASSERT_GT(before.w, 0);
        ASSERT_EQ(before.w, after.w);
        ASSERT_EQ(before.h, after.h);
        // At 72 dpi one point is one pixel, so a 200 x 300 page gives 200 columns when upright or
        // upside down and 300 when turned by 90 or 270.
        EXPECT_EQ(before.w, nRotate % 180 == 0 ? 200 : 300);
        int nInside = 0, nOutside = 0;
        for (int y = 0; y < before.h; ++y)
            for (int x = 0; x < before.w; ++x) {
                const size_t i = static_cast<size_t>(y * before.w + x);
                if (before.px[i] == after.px[i])
                    continue;
                // Takes the pixel's centre and flips y, since image rows run from the top and the
                // rectangle is measured from the bottom. With a height of 300, row 0 becomes 299.5
                // and row 150 becomes 149.5, which lies inside 120 to 170.
                const double px = x + 0.5, py = before.h - (y + 0.5);
                // The rectangle widened by one point on each side, so that antialiased edges do
                // not count as marks outside it.
                if (px >= 99 && px <= 181 && py >= 119 && py <= 171)
                    ++nInside;
                else
                    ++nOutside;
            }
        // The rectangle covers 80 x 50 = 4000 pixels, so more than a quarter of it has to change.
        // One changed pixel outside the margin is already a failure.
        EXPECT_GT(nInside, 1000);
        EXPECT_EQ(nOutside, 0);
        // The top form carries the rotation's matrix.
        static const std::map<int, std::string> kMatrix = {
            {0, "/Matrix [1 0 0 1 0 0]"}, {90, "/Matrix [0 1 -1 0 80 0]"},
            {180, "/Matrix [-1 0 0 -1 80 50]"}, {270, "/Matrix [0 -1 1 0 0 50]"}};
        // A matrix [a b c d e f] sends (x, y) to (ax + cy + e, bx + dy + f). For 90 that is (80 -
        // y, x), for 180 it is (80 - x, 50 - y). The offsets 80 and 50 are the sides of the
        // rectangle and bring the turned form back to positive coordinates.
        EXPECT_NE(ReadFile(out).find(kMatrix.at(nRotate)), std::string::npos);
    }
}

TEST(Signing, RotatedPageRectanglesMapOntoThePage) {
    // Page 600 x 800 with Rotate 270 and 90; the widget's /Rect on the page.
    for (const auto& c : std::vector<std::pair<int, std::string>>{{270, "[20 690 70 790]"}, {90, "[530 10 580 110]"}}) {
        ResetDouble();
        // The strings become objects 1, 2 and 3 in this order, which the references 2 0 R and 3 0
        // R rely on.
        const std::string in = WriteFile("map.pdf", readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                                                                          "/Rotate " + std::to_string(c.first) + " >>"}));
        const std::string out = Folder() + "/map-signed.pdf";
        CSignatureSettings settings;
        // Given as the page is displayed, x from 10 to 110 and y from 20 to 70. With Rotate 270 a
        // point lands at (y, 800 - x), so the corners give 20, 690, 70, 790. With Rotate 90 it
        // lands at (600 - y, x), which gives 530, 10, 580, 110.
        settings.m_rect = BSE::CRect(10, 20, 110, 70);
        settings.m_text1 = U(" ");
        settings.m_text2 = U(" ");
        auto run = SignFile(in, out, settings);
        ASSERT_TRUE(run->bSigned);
        EXPECT_NE(ReadFile(out).find("/Rect " + c.second), std::string::npos);
    }
}

TEST(Signing, BackgroundImageIsScaledAndCentred) {
    ResetDouble();
    const std::string png = Folder() + "/bg.png";
    // The image is made on the spot. If the tool fails the test stops here, since the later checks
    // would then say nothing about scaling.
    ASSERT_EQ(tooltest::Shell("convert -size 100x50 xc:red " + tooltest::Quoted(png) + " 2>&1").m_nExit, 0);
    const std::string in = WriteFile("bg.pdf", MakeDocument({0}));
    const std::string out = Folder() + "/bg-signed.pdf";
    CSignatureSettings settings;
    settings.m_rect = BSE::CRect(0, 0, 200, 50);
    settings.m_imagePath = U(png.c_str());
    settings.m_text1 = U(" ");
    settings.m_text2 = U(" ");
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bSigned);
    // 196 x 46 available; the 2:1 image fills the height: 92 x 46, centred.
    const std::string qdf = Qdf(out);
    // The smaller of 196 / 100 = 1.96 and 46 / 50 = 0.92 is the scale, hence 92 x 46. The offsets
    // centre it in the whole rectangle: (200 - 92) / 2 = 54 and (50 - 46) / 2 = 2.
    EXPECT_NE(qdf.find("92 0 0 46 54 2 cm"), std::string::npos);
    EXPECT_EQ(qdf.find("0 0 200 50 re"), std::string::npos); // no rectangle under an image
}

TEST(Signing, MissingFontOrImageEndsWithoutAField) {
    struct SCase {
        const char* szName;
        bool bImage;
        uint32_t nCode;
    } cases[] = {{"font", false, 0x8041050B}, {"image", true, 0x85410007}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetDouble();
        const std::string in = WriteFile("missing.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/missing-signed.pdf";
        CSignatureSettings settings;
        settings.m_rect = BSE::CRect(10, 10, 100, 60);
        // The image case names a font that exists, so the missing image is the one thing that can
        // stop it. Each case then has to report its own code.
        settings.m_fontName1 = U(c.bImage ? kFont : "/nonexistent/No Such Font.ttf");
        if (c.bImage)
            settings.m_imagePath = U("/nonexistent/background.png");
        auto run = SignFile(in, out, settings);
        // The copy is made even though signing fails, so the output exists and can be searched. It
        // must hold neither a signature field nor a byte range.
        EXPECT_TRUE(run->bCopied);
        EXPECT_FALSE(run->bSigned);
        EXPECT_EQ(run->errors.Count(c.nCode), 1);
        const std::string pdf = ReadFile(out);
        EXPECT_EQ(pdf.find("/FT /Sig"), std::string::npos);
        EXPECT_EQ(pdf.find("/ByteRange"), std::string::npos);
        // The failure has to come before the handler is asked for the size of the signature.
        EXPECT_EQ(Config().nSizeCalls, 0);
    }
}

TEST(Signing, FieldNamesFollowTheLargestSignatureNumber) {
    ResetDouble();
    // The three extra objects are numbered 5 to 7, as /Fields expects. The next name is the
    // largest number plus one: 7 gives Signature8. The gap at 2 is not filled, the later
    // Signature1 does not lower the result, and Signaturex has no number. The fields are text
    // fields, so it is the name that counts and not the type.
    const std::string in = WriteFile("fields.pdf", MakeDocument({0}, "/AcroForm << /Fields [5 0 R 6 0 R 7 0 R] >>",
                                                                 {"<< /FT /Tx /T (Signature7) >>", "<< /FT /Tx /T (Signature1) >>",
                                                                  "<< /FT /Tx /T (Signaturex) >>"}));
    const std::string out = Folder() + "/fields-signed.pdf";
    CSignatureSettings settings;
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bSigned);
    const std::string pdf = ReadFile(out);
    EXPECT_NE(pdf.find("/T (Signature8)"), std::string::npos);
    EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos);

    // A name already used is refused.
    ResetDouble();
    // SignFile can write into the settings it is given, as m_byteRange shows in the linearized
    // test, so the second run gets fresh ones.
    settings = CSignatureSettings();
    settings.m_fieldName = U("Signature7");
    auto refused = SignFile(in, out, settings);
    EXPECT_FALSE(refused->bSigned);
    // The ASSERT makes sure the code was reported before Index() is used to pick its text from
    // m_texts.
    ASSERT_EQ(refused->errors.Count(0x80410607), 1);
    EXPECT_NE(refused->errors.m_texts[static_cast<size_t>(refused->errors.Index(0x80410607))].find("unique"),
              std::string::npos);
}

TEST(Signing, KindsOfSignatureWriteTheirDictionaries) {
    struct SCase {
        EMode mode;
        const char* szExpected;
        // The value Config().nDocumentTimeStamp must have after the run: 1 for the document
        // time-stamp and 0 for the two other kinds.
        int nTimeStampMarker;
    } cases[] = {{eTimeStamp, "/Type /DocTimeStamp", 1}, {eSign, "/Type /Sig", 0}, {eCertify, "/TransformMethod /DocMDP", 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szExpected);
        ResetDouble();
        const std::string in = WriteFile("kind.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/kind-signed.pdf";
        CSignatureSettings settings;
        settings.m_name = U("Test Signer");
        auto run = SignFile(in, out, settings, c.mode);
        ASSERT_TRUE(run->bSigned);
        // These are the raw bytes of the signed file and not a Qdf() conversion, so the keys
        // searched for below have to be readable in the file as written.
        const std::string qdf = ReadFile(out);
        EXPECT_NE(qdf.find(c.szExpected), std::string::npos);
        EXPECT_EQ(Config().nDocumentTimeStamp, c.nTimeStampMarker);
        EXPECT_TRUE(OpensslVerifies(out));
        EXPECT_TRUE(QpdfCheck(out));
        // A certification also needs its /Perms entry and a field lock. pdfsig is asked for this
        // kind alone here; the other two rely on openssl and qpdf.
        if (c.mode == eCertify) {
            EXPECT_NE(qdf.find("/Perms"), std::string::npos);
            EXPECT_NE(qdf.find("/Type /SigFieldLock"), std::string::npos);
            EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos);
        }
    }
}

TEST(Signing, SecurityStoreEntriesBecomeFlateStreams) {
    ResetDouble();
    // The same certificate is given twice on purpose, to show that equal entries are not merged.
    Config().certs = {"CERTIFICATE-ONE", "CERTIFICATE-ONE"};
    Config().ocsps = {"OCSP-RESPONSE"};
    Config().crls = {"REVOCATION-LIST"};
    const std::string in = WriteFile("dss.pdf", MakeDocument({0}));
    const std::string out = Folder() + "/dss-signed.pdf";
    CSignatureSettings settings;
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bSigned);
    EXPECT_TRUE(Config().bSizeStoreGiven);
    const std::string pdf = ReadFile(out);
    EXPECT_EQ(pdf.find("CERTIFICATE-ONE"), std::string::npos); // compressed in the file
    // With inline stream data qpdf puts each stream into the JSON as base64, and the decode level
    // removes the Flate filter first. The entries can then be found by the base64 form of their
    // plain bytes.
    const std::string json = Json(out, "--json-stream-data=inline --decode-level=generalized");
    // Decoded, each entry holds the double's bytes; the same bytes twice are two entries.
    auto count = [&](const std::string& bytes) {
        // The bytes go to the shell unquoted, so this works for plain words without blanks or
        // special characters, as used below.
        const std::string encoded = tooltest::Shell("printf %s " + bytes + " | base64").m_out;
        // Cuts off the line feed that ends base64's output; with it the needle would not match
        // inside a JSON string.
        const std::string needle = encoded.substr(0, encoded.size() - 1);
        size_t n = 0;
        for (size_t p = json.find(needle); p != std::string::npos; p = json.find(needle, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("CERTIFICATE-ONE"), 2u);
    EXPECT_EQ(count("OCSP-RESPONSE"), 1u);
    EXPECT_EQ(count("REVOCATION-LIST"), 1u);
    const std::string qdf = Qdf(out);
    EXPECT_NE(qdf.find("/DSS"), std::string::npos);
    for (const char* szKey : {"/Certs", "/OCSPs", "/CRLs"})
        EXPECT_NE(qdf.find(szKey), std::string::npos) << szKey;
    EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos);

    // No security store: the size computation gets none, nothing is written.
    ResetDouble();
    Config().certs = {"CERTIFICATE-ONE"};
    // The fifth argument turns the security store off. A certificate is still configured, so a
    // missing /DSS is due to this switch and not to a lack of entries.
    auto none = SignFile(in, out, settings, eSign, true);
    ASSERT_TRUE(none->bSigned);
    EXPECT_FALSE(Config().bSizeStoreGiven);
    EXPECT_EQ(Qdf(out).find("/DSS"), std::string::npos);
}

TEST(Signing, HandlerAnswersGiveTheirResults) {
    struct SCase {
        const char* szName;
        int nSizeError, nSignError;
        bool bOversize;
        uint32_t nCode;
        // Whether /Contents holds a signature afterwards. This is separate from bSigned, which is
        // false in all four cases: when a server stays silent the value is still written and
        // valid, but the run reports the error.
        bool bValueWritten;
    } cases[] = {
        {"oversized value", 0, 0, true, 0x85410004, false},
        {"time-stamp server silent while sizing", 5, 0, false, 0x8A130105, true},
        {"OCSP server silent while signing", 0, 4, false, 0x8A130104, true},
        {"private key error", 0, 6, false, 0x8A130106, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetDouble();
        Config().nSizeError = c.nSizeError;
        Config().nSignError = c.nSignError;
        Config().bOversize = c.bOversize;
        Config().nSize = 4096;
        const std::string in = WriteFile("answers.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/answers-signed.pdf";
        CSignatureSettings settings;
        // The host lies under .invalid, a reserved domain that does not resolve, so no real server
        // can answer.
        settings.m_timeStampUrl = U("http://tsa.invalid/");
        auto run = SignFile(in, out, settings);
        EXPECT_TRUE(run->bCopied);
        EXPECT_FALSE(run->bSigned);
        EXPECT_EQ(run->errors.Count(c.nCode), 1);
        std::string data, der;
        // The file must split into signed data and value even when signing failed. An empty der
        // then means that no value was filled in.
        ASSERT_TRUE(SplitSigned(ReadFile(out), data, der));
        EXPECT_EQ(!der.empty(), c.bValueWritten);
        if (c.bValueWritten) {
            EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos);
        }
        if (c.nSizeError == 5) {
            EXPECT_FALSE(Config().bTimeStampUrlAtSign); // signed without a time-stamp
        }
    }
}

// A linearized request: the placeholders go through the linearized rewrite, which is signed
// once over its own ranges (the whole rewritten file but the /Contents string).
TEST(Signing, LinearizedRequestSignsTheLinearizedRewrite) {
    struct SCase {
        EMode mode;
        const char* szName;
    } cases[] = {{eSign, "signature"}, {eCertify, "certification"}, {ePrepareOnly, "prepared only"}};
    // Installs the writer that the sixth argument of SignFile needs for a linearized request. It
    // is set for the whole process and stays in place after this test.
    PDLInstallLinearizedWriter();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetDouble();
        const std::string in = WriteFile("lin.pdf", MakeDocument({0, 0}));
        const std::string out = Folder() + "/lin-signed.pdf";
        CSignatureSettings settings;
        settings.m_name = U("Test Signer");
        auto run = SignFile(in, out, settings, c.mode, false, true);
        ASSERT_TRUE(run->bCopied);
        EXPECT_TRUE(run->bSigned) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
        EXPECT_EQ(run->errors.Count(0x83410544), 0);
        const std::string pdf = ReadFile(out);
        EXPECT_NE(pdf.substr(0, 100).find("/Linearized"), std::string::npos) << pdf.substr(0, 100);
        const std::string lin = CheckLinearization(out);
        EXPECT_NE(lin.find("no linearization errors"), std::string::npos) << lin;
        EXPECT_TRUE(QpdfCheck(out));
        EXPECT_EQ(CheckWholeFileRanges(pdf), "");
        const std::vector<int64_t> r = ByteRange(pdf);
        ASSERT_EQ(r.size(), 4u);
        // The ranges are also handed back through the settings and must equal those in the file,
        // for a prepared file as well.
        EXPECT_EQ(settings.m_byteRange, r);
        // The digits between the brackets. With r[1] = 1000 and r[2] = 1010 the gap is 10 bytes,
        // so 8 digits are taken from offset 1001.
        const std::string hex = pdf.substr(static_cast<size_t>(r[1]) + 1, static_cast<size_t>(r[2] - r[1] - 2));
        if (c.mode == ePrepareOnly) {
            // Preparing leaves the handler's signing call unused and /Contents filled with zeros.
            // The checks after the continue need a real signature.
            EXPECT_EQ(Config().nSignCalls, 0);
            EXPECT_EQ(hex.find_first_not_of('0'), std::string::npos);
            continue;
        }
        EXPECT_EQ(Config().nSignCalls, 1);
        // Byte for byte, the handler must have received the final file without its gap. Signing
        // before the rewrite would fail here, because the rewrite moves the objects.
        EXPECT_EQ(Config().signedBytes, pdf.substr(0, static_cast<size_t>(r[1])) + pdf.substr(static_cast<size_t>(r[2])));
        EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos) << Pdfsig(out);
        EXPECT_NE(Pdfsig(out).find("Total document signed"), std::string::npos);
        EXPECT_TRUE(OpensslVerifies(out));
    }
}

TEST(Signing, RewriteWithoutItsPlaceholdersIsNotSigned) {
    // Each case swaps one text in the rewritten file for another. "/T (Signature1)" and "/T
    // (Signature7)" are both 15 characters long, and the short byte range is padded with blanks,
    // so the bytes behind the swap keep their offsets.
    struct SCase {
        const char* szName;
        std::string from, to;
        uint32_t nCode; // reported, 0: only traced
    } cases[] = {
        {"field renamed", "/T (Signature1)", "/T (Signature7)", 0},
        {"contents changed", "/Contents <0000", "/Contents <  00", 0x8A410001},
        {"byte range without room", "/ByteRange [0 2147483647 2147483647 2147483647]",
         "/ByteRange [0 0 0 0]                           ", 0},
    };
    PDF::ILinearizedWriter* pReal = PDF::GetLinearizedWriter();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetDouble();
        CMangledRewrite rewrite(c.from, c.to);
        PDF::SetLinearizedWriter(&rewrite);
        const std::string in = WriteFile("mangled.pdf", MakeDocument({0}));
        const std::string out = Folder() + "/mangled-signed.pdf";
        CSignatureSettings settings;
        auto run = SignFile(in, out, settings, eSign, false, true);
        // Put back straight after the run, before any check. The global pointer refers to the
        // local object rewrite, which dies at the end of this iteration, so no ASSERT that could
        // leave early may come between the two calls.
        PDF::SetLinearizedWriter(pReal);
        EXPECT_TRUE(run->bCopied);
        EXPECT_FALSE(run->bSigned);
        EXPECT_EQ(Config().nSignCalls, 0);
        if (c.nCode != 0) {
            EXPECT_EQ(run->errors.Count(c.nCode), 1);
        }
        // The mangled text is in the file: the rewrite was what the signer read.
        const std::string pdf = ReadFile(out);
        EXPECT_NE(pdf.find(c.to), std::string::npos);
        // Both sides are true together or false together. The placeholder numbers are gone just in
        // the case that replaced them; in the other two they still stand, which shows that the
        // signer did not fill in ranges before giving up.
        EXPECT_EQ(pdf.find("2147483647 2147483647") == std::string::npos, c.from.find("/ByteRange") == 0);
    }
}

TEST(Signing, ToolWithoutHandlerReportsSessionFailure) {
    const std::string in = WriteFile("tool.pdf", MakeDocument({0}));
    const std::string out = Folder() + "/tool-signed.pdf";
    // The tool runs as its own process, so the double's settings in this one do not reach it and
    // need no reset. The message is looked for on standard output, as the error stream is
    // discarded.
    const tooltest::SRun run = tooltest::Shell(tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(in) +
                                               " " + tooltest::Quoted(out) + " --visible 1 10 10 100 50 --font1 " +
                                               tooltest::Quoted(kFont) + " 2>/dev/null");
    EXPECT_EQ(run.m_nExit, 1);
    EXPECT_NE(run.m_out.find("message 0x8A130101 Cannot create a session: Signature handler not available."),
              std::string::npos)
        << run.m_out;
    EXPECT_EQ(ReadFile(out).find("/ByteRange"), std::string::npos);
}

} // namespace

namespace {

TEST(Signing, TextLinesFollowTabsLineFeedsAndCarriageReturns) {
    ResetDouble();
    const std::string in = WriteFile("text.pdf", MakeDocument({0}));
    const std::string out = Folder() + "/text-signed.pdf";
    CSignatureSettings settings;
    settings.m_rect = BSE::CRect(0, 0, 200, 80);
    settings.m_fontName1 = U(kFont);
    // A tab followed by two numbers sets the position of the text after it. In the second text the
    // carriage return discards what its line held so far, and the line feed starts the next line.
    settings.m_text1 = U("Left\t100 20 Right");
    settings.m_text2 = U("abc\r\ndef");
    auto run = SignFile(in, out, settings);
    ASSERT_TRUE(run->bSigned);
    const std::string qdf = Qdf(out);
    const size_t nBT = qdf.find("BT");
    ASSERT_NE(nBT, std::string::npos);
    // Cuts out the first text object, from BT to the next ET, so that operators elsewhere in the
    // file do not enter the count.
    const std::string text = qdf.substr(nBT, qdf.find("ET", nBT) - nBT);
    // Three runs are shown (Left, Right, def): "abc" is dropped by the carriage return.
    EXPECT_EQ(testregex::All(text, "Tj|TJ").size(), 3u) << text;
    // The first block starts at (4, h) moved down by its size plus 2: (4, 62); Right is placed
    // at (100, 20) in the form's space, written relative to the line start.
    EXPECT_TRUE(testregex::Search(text, "\\n4 62 Td\\n")) << text;
    // Td moves relative to the start of the current line, so the target (100, 20) is written as
    // 100 - 4 = 96 and 20 - 62 = -42.
    EXPECT_TRUE(testregex::Search(text, "\\n96 -42 Td\\n")) << text;
    // def on the second line of the second block: two steps of 8 + 2 below the last line.
    EXPECT_TRUE(testregex::Search(text, "\\n0 -20 T[dD]\\n<004700480049> Tj")) << text;
}

} // namespace
