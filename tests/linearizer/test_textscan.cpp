// The PD layer's text scanner over content bytes and over pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdtextscan.h"
#include "pd_test_util.h"

namespace {

// Drains the scanner until GetNextFragment returns false. Each round allocates a fragment before
// asking for it, so the round that ends the loop leaves one unused object, deleted here. The
// caller owns the returned pointers.
std::vector<PDTextFragment*> Scan(PDTextScanner& scanner) {
    std::vector<PDTextFragment*> out;
    for (;;) {
        auto* f = new PDTextFragment();
        if (!scanner.GetNextFragment(*f)) {
            delete f;
            return out;
        }
        out.push_back(f);
    }
}

struct Fragments {
    // The scanner lives only inside this constructor, so every check a test makes on the fragments
    // happens after the scanner is gone.
    explicit Fragments(const std::string& content) {
        PDTextScanner scanner(content.data(), static_cast<std::int64_t>(content.size()));
        m_items = Scan(scanner);
    }
    // Takes over the pointers and deletes them in the destructor. It isn't explicit, so a list
    // from Run() can be passed straight in.
    Fragments(std::vector<PDTextFragment*> items) : m_items(std::move(items)) {}
    ~Fragments() {
        for (PDTextFragment* f : m_items)
            delete f;
    }
    // Joins the fragment texts with a bar, so one expected string checks text, order and split
    // points: "A|B" means two fragments, "AB" means one.
    std::string Texts() const {
        std::string s;
        for (PDTextFragment* f : m_items)
            s += (s.empty() ? "" : "|") + f->ToUtf8();
        return s;
    }
    std::vector<PDTextFragment*> m_items;
};

TEST(PDTextScan, OneFragment) {
    Fragments f("BT /F1 12 Tf 100 700 Td (Hello) Tj ET");
    // The count is asserted before indexing, because ASSERT_EQ leaves the test on failure and
    // m_items[0] is then never read.
    ASSERT_EQ(f.m_items.size(), 1u);
    const PDTextFragment& h = *f.m_items[0];
    // The content holds single bytes, yet the scanned fragment stores its text as two-byte
    // characters.
    EXPECT_TRUE(h.m_twoByte);
    EXPECT_EQ(h.ToUtf8(), "Hello");
    const double m[6] = {1, 0, 0, 1, 100, 700};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(h.m_matrix[i], m[i]) << i;
    EXPECT_NEAR(h.m_height, 12, 1e-5);
    EXPECT_EQ(h.m_direction, 0);
    EXPECT_EQ(h.MetricCount(), 5);
    EXPECT_NEAR(h.GetAdvance(0), 722 * 12 / 1000.0, 1e-9); // H
    // The glyph widths add up to 2278 thousandths of the font size, so at size 12 the width is
    // 27.336. No resources exist here, and /F1 is measured as Helvetica.
    EXPECT_NEAR(h.m_width, (722 + 556 + 222 + 222 + 556) * 12 / 1000.0, 1e-9);
    EXPECT_STREQ(h.m_fontName.Data(), "Helvetica");
    EXPECT_NEAR(h.m_spaceWidth, 12 * 278 / 1000.0, 1e-5);
}

TEST(PDTextScan, KerningInTJ) {
    Fragments small("BT /F1 12 Tf [(A) -100 (B)] TJ ET");
    ASSERT_EQ(small.m_items.size(), 1u);
    EXPECT_EQ(small.Texts(), "AB");
    // A TJ number is subtracted in thousandths of the font size: -100 at size 12 becomes a gap of
    // 1.2 after the A, small enough to keep both letters in one fragment.
    EXPECT_NEAR(small.m_items[0]->GetSpacing(0), 1.2, 1e-9);

    // The kerning is the same as above. Only the character spacing is new, so the split comes from
    // the sum of the two and not from the TJ number alone.
    Fragments tc("BT /F1 12 Tf 0.5 Tc [(A) -100 (B)] TJ ET");
    ASSERT_EQ(tc.m_items.size(), 2u); // |0.1 + 0.5| > 0.5

    Fragments large("BT /F1 12 Tf 10 20 Td [(A) -600 (B)] TJ ET");
    ASSERT_EQ(large.m_items.size(), 2u);
    EXPECT_EQ(large.Texts(), "A|B");
    EXPECT_DOUBLE_EQ(large.m_items[0]->m_matrix[4], 10);
    // The second fragment starts where the pen stands after the A and the gap: 10 + 8.004 + 7.2 =
    // 25.204.
    EXPECT_NEAR(large.m_items[1]->m_matrix[4], 10 + 667 * 12 / 1000.0 + 7.2, 1e-9);
    EXPECT_DOUBLE_EQ(large.m_items[1]->m_matrix[5], 20);
}

TEST(PDTextScan, Directions) {
    // The direction is the angle of the matrix's first row in degrees, counted from 0 up to 360.
    // For "-1 -1 1 -1" the row is (-1, -1), which points to 225 and not to -135.
    const struct {
        const char* setup;
        int direction;
    } cases[] = {{"1 0 0 1 0 0 Tm", 0},          {"0 1 -1 0 0 0 Tm", 90}, {"-1 0 0 -1 0 0 Tm", 180},
                 {"0 -1 1 0 0 0 Tm", 270},       {"1 1 -1 1 0 0 Tm", 45}, {"-1 -1 1 -1 0 0 Tm", 225},
                 {"1 -1 1 1 0 0 Tm", 315}};
    for (const auto& c : cases) {
        Fragments f(std::string("BT /F1 10 Tf ") + c.setup + " (x) Tj ET");
        ASSERT_EQ(f.m_items.size(), 1u) << c.setup;
        EXPECT_EQ(f.m_items[0]->m_direction, c.direction) << c.setup;
    }
    // The CTM turns the text too, and places it.
    Fragments cm("0 1 -1 0 300 100 cm BT /F1 10 Tf 5 7 Td (x) Tj ET");
    ASSERT_EQ(cm.m_items.size(), 1u);
    EXPECT_EQ(cm.m_items[0]->m_direction, 90);
    // The text position (5, 7) goes through the CTM: x = 0*5 - 1*7 + 300 = 293 and y = 1*5 + 0*7 +
    // 100 = 105.
    EXPECT_DOUBLE_EQ(cm.m_items[0]->m_matrix[4], 300 - 7);
    EXPECT_DOUBLE_EQ(cm.m_items[0]->m_matrix[5], 100 + 5);
}

TEST(PDTextScan, LinesAndSpacings) {
    Fragments f("BT /F1 10 Tf 14 TL 50 500 Td (a) Tj T* (b) Tj 2 3 (c) \" ET");
    ASSERT_EQ(f.m_items.size(), 3u);
    EXPECT_EQ(f.Texts(), "a|b|c");
    // T* moves down by the leading of 14, from 500 to 486. The quote operator moves down once more
    // before it shows its string, which gives 472.
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[5], 486);
    EXPECT_DOUBLE_EQ(f.m_items[2]->m_matrix[5], 472);
    // The quote operator takes word spacing 2 and character spacing 3. The letter c isn't a space,
    // so only the 3 counts.
    EXPECT_NEAR(f.m_items[2]->GetSpacing(0), 3, 1e-9);
    Fragments td("BT /F1 10 Tf 0 0 Td 5 -20 TD (a) Tj T* (b) Tj ET");
    ASSERT_EQ(td.m_items.size(), 2u);
    // TD with -20 also sets the leading to 20. The first line lies at -20, and T* takes the second
    // to -40.
    EXPECT_DOUBLE_EQ(td.m_items[1]->m_matrix[5], -40);
}

TEST(PDTextScan, InlineImages) {
    // Binary data holding "EI " followed by bytes that form no operator.
    std::string binary = "BI /W 4 /H 4 /BPC 8 /CS /G ID \x01\x02" "EI zz\xff\x80 EI Q BT /F1 12 Tf (after) Tj ET";
    // The first EI is followed by zz and high bytes, so it counts as image data; the second is
    // followed by Q and ends the image. The literal above is split before EI because E would
    // otherwise be read as a further hex digit of \x02.
    Fragments a(binary);
    EXPECT_EQ(a.Texts(), "after");

    // With the /A85 filter the data runs up to the ~> mark, and EI follows it.
    Fragments a85("BI /W 2 /H 2 /F [/A85] ID 9jqo^BlbD-BleB1DJ+*+F(f,q/0JhKF<GL>Cj@.4Gp$d7F!,L7@<6@)/0JDEF<G%<+EV:2F!,O<DJ+*.@<*K0@<6L(Df-\\0Ec5e;DffZ(EZee.Bl.9pF\"AGXBPCsi+DGm>@3BB/F*&OCAfu2/AKYi(DIb:@FD,*)+C]U=@3BB/F*&OCAfu2/AKY~> EI BT /F1 12 Tf (x) Tj ET");
    EXPECT_EQ(a85.Texts(), "x");

    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // Six numbers stand between EI and the operator cm, and they must not make the scanner reject
    // this EI.
    Fragments afterOperands(std::string("BI /W 1 /H 1 ID \x00 EI 1 0 0 1 0 0 cm BT (y) Tj ET", 48));
    EXPECT_EQ(afterOperands.Texts(), "y");

    // Here EI is the last thing in the content, with no operator after it to confirm it. The scan
    // must still end, without text.
    Fragments unended(std::string("BI /W 1 /H 1 ID \x00\x01 EI", 21));
    EXPECT_EQ(unended.Texts(), "");
    // The operator after the first EI is another BI, so the second image has to be skipped in its
    // turn.
    Fragments twoImages(std::string("BI /W 1 /H 1 ID \x00 EI BI /W 1 /H 1 ID \x01 EI BT (z) Tj ET", 54));
    EXPECT_EQ(twoImages.Texts(), "z");
}

TEST(PDTextScan, GraphicsStateStack) {
    pdtest::CDiagnostics diag;
    Fragments f("2 0 0 2 0 0 cm Q BT /F1 10 Tf (a) Tj ET q 1 0 0 1 100 0 cm Q BT /F1 10 Tf (b) Tj ET");
    ASSERT_EQ(f.m_items.size(), 2u);
    // The Q without a matching q leaves the CTM alone, so the scale of 2 still applies and size 10
    // gives height 20.
    EXPECT_NEAR(f.m_items[0]->m_height, 20, 1e-5);
    // The shift of 100 under the scale of 2 would have put b at x = 200. The Q takes the shift
    // back but keeps the scale, which was set before the q.
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[4], 0);
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[0], 2);
    EXPECT_NE(diag.Text().find("PDArr::Take - m_count is 0\n"), std::string::npos);

    // q saves the text state too.
    Fragments t("BT /F1 10 Tf 3 Tc q 9 Tc 20 Tf Q (ab) Tj ET");
    ASSERT_EQ(t.m_items.size(), 1u);
    EXPECT_NEAR(t.m_items[0]->GetSpacing(0), 3, 1e-9);
    EXPECT_NEAR(t.m_items[0]->m_height, 10, 1e-5);
}

TEST(PDTextScan, MalformedContentGoesOn) {
    pdtest::CDiagnostics diag;
    // Stray delimiters and an unknown operator are passed over, a name inside a TJ array is
    // dropped without splitting the text around it, and a string shown after ET still gives a
    // fragment.
    Fragments f("BT /F1 10 Tf ] } \\ foo [] TJ [(a) /x (b)] TJ ET (c) Tj");
    EXPECT_EQ(f.Texts(), "ab|c");
    const std::string text = diag.Text();
    EXPECT_NE(text.find("operator TJ has empty list\n"), std::string::npos);
    EXPECT_NE(text.find("unexpected token in TJ list encountered: /x\n"), std::string::npos);
    // Deeply nested arrays and many operands stay bounded.
    std::string deep = "BT " + std::string(5000, '[') + " (d) Tj ET";
    // This scan only has to finish; what it yields is not checked.
    Fragments d(deep);
    std::string many = "BT /F1 10 Tf ";
    for (int i = 0; i < 20000; ++i)
        many += "1 ";
    many += "(e) Tj ET";
    // After 20000 surplus numbers, Tj must still find the string that directly precedes it.
    Fragments e(many);
    EXPECT_EQ(e.Texts(), "e");
}

TEST(PDTextScan, OperatorTable) {
    // The table must be in strict byte order, which also rules out duplicates. Capitals sort
    // before small letters, so an operator added by alphabet alone may land in the wrong place.
    for (int i = 1; i < PDTextScanner::kOperatorCount; ++i)
        EXPECT_LT(std::strcmp(PDTextScanner::kOperators[i - 1], PDTextScanner::kOperators[i]), 0) << i;
    EXPECT_EQ(PDTextScanner::OperatorIndex("\""), 0);
    EXPECT_EQ(PDTextScanner::OperatorIndex("y"), 73);
    EXPECT_EQ(PDTextScanner::OperatorIndex("Tj"), 36);
    // An unknown name gives 74, one past the index of y, and not a negative value.
    EXPECT_EQ(PDTextScanner::OperatorIndex("xyz"), 74);
}

// A page whose content draws forms from its resources.
class FormPage : public ::testing::Test {
protected:
    // /Length counts the data alone, without the line breaks put around it. The extra string adds
    // further dictionary entries.
    static std::string Stream(const std::string& data, const std::string& extra = "") {
        return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
    }

    void Open(const std::string& content, const std::vector<std::string>& extra) {
        // A body's place in this list, counted from 1, is its object number. The references rely
        // on it: 3 is the page, 4 its content, 5 the resources and 6 the font. The resources hang
        // on the /Pages node, so the page inherits them.
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 5 0 R >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", Stream(content)};
        std::string xobjects;
        // Extra bodies start at object 7, so extra[0] is /Fm1 and object 7, and extra[1] is /Fm2
        // and object 8. Fonts passed as extras get an /Fm name too, and tests refer to them by
        // number.
        for (std::size_t i = 0; i < extra.size(); ++i)
            xobjects += "/Fm" + std::to_string(i + 1) + " " + std::to_string(i + 7) + " 0 R ";
        bodies.push_back("<< /Font << /F1 6 0 R >> /XObject << " + xobjects +
                         ">> /ColorSpace << /CS0 [/CalGray << /WhitePoint [1 1 1] >>] /CS1 /DeviceRGB >> >>");
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
        for (const std::string& e : extra)
            bodies.push_back(e);
        m_data = pdtest::MakePdf(bodies);
        // ASSERT_TRUE needs a void function, so Open returns nothing. A failure here ends Open but
        // not the test that called it.
        ASSERT_TRUE(m_file.OpenBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size())));
    }

    std::vector<PDTextFragment*> Run() {
        PDTextScanner scanner(m_file.GetObject(3));
        return Scan(scanner);
    }

    // Declared before m_file and so destroyed after it, which keeps the buffer given to OpenBuffer
    // alive as long as the file.
    std::string m_data;
    PDFile m_file;
};

TEST_F(FormPage, FormsAreScannedWithTheirResourcesAndStateComesBack) {
    Open("BT /F1 10 Tf 2 Tc (a) Tj ET /Fm1 Do BT (bb) Tj ET",
         {Stream("BT /F2 20 Tf 7 Tc 50 60 Td (form) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                           "/Matrix [1 0 0 1 100 200] /Resources << /Font << /F2 8 0 R >> >>"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    Fragments f(Run());
    EXPECT_EQ(f.Texts(), "a|form|bb");
    ASSERT_EQ(f.m_items.size(), 3u);
    EXPECT_STREQ(f.m_items[0]->m_fontName.Data(), "Times-Roman");
    EXPECT_STREQ(f.m_items[1]->m_fontName.Data(), "Courier");
    // The form's matrix shifts by (100, 200) and its Td by (50, 60), which gives (150, 260).
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[4], 150);
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[5], 260);
    // After the form: Tc 2 again, the CTM without the form matrix, the page's font.
    EXPECT_NEAR(f.m_items[2]->GetSpacing(0), 2, 1e-9);
    // A form matrix left in force would put this text at x = 100.
    EXPECT_DOUBLE_EQ(f.m_items[2]->m_matrix[4], 0);
}

TEST_F(FormPage, FormsDoNotLeakTheirStateWithoutAMatrix) {
    // The form has no /Matrix but changes the CTM, the font and the size without q and Q, so
    // drawing it must save and restore the state by itself.
    Open("BT /F1 10 Tf ET /Fm1 Do BT 10 10 Td (after) Tj ET",
         {Stream("3 0 0 3 0 0 cm BT /F2 20 Tf (in) Tj ET", "/Subtype /Form /Resources << /Font << /F2 8 0 R >> >>"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    Fragments f(Run());
    ASSERT_EQ(f.m_items.size(), 2u);
    EXPECT_DOUBLE_EQ(f.m_items[0]->m_matrix[0], 3);
    EXPECT_STREQ(f.m_items[1]->m_fontName.Data(), "Times-Roman");
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[0], 1);
    // With the form's scale of 3 still in force, x would be 30 here.
    EXPECT_DOUBLE_EQ(f.m_items[1]->m_matrix[4], 10);
    EXPECT_NEAR(f.m_items[1]->m_height, 10, 1e-5);
}

TEST_F(FormPage, FormsDrawnInsideThemselvesAreNotEntered) {
    pdtest::CDiagnostics diag;
    // The form's own resources map /Fm1 to object 7, the form itself. The inner Do is skipped, and
    // the page's content goes on afterwards.
    Open("/Fm1 Do BT /F1 10 Tf (end) Tj ET",
         {Stream("BT /F1 10 Tf (in) Tj ET /Fm1 Do", "/Subtype /Form /Resources << /XObject << /Fm1 7 0 R >> >>")});
    Fragments f(Run());
    EXPECT_EQ(f.Texts(), "in|end");
    EXPECT_NE(diag.Text().find("drawn inside itself"), std::string::npos);
}

TEST_F(FormPage, NestingPastTheCapStops) {
    // Forms 7, 8, ... each draw the next one.
    std::vector<std::string> forms;
    const int n = kPDMaxFormDepth + 10;
    // Form i draws /Fm(i + 2), the next one. The forms have no resources of their own, so these
    // names are found in the page's.
    for (int i = 0; i < n; ++i)
        forms.push_back(Stream("BT /F1 10 Tf (x) Tj ET /Fm" + std::to_string(i + 2) + " Do", "/Subtype /Form"));
    pdtest::CDiagnostics diag;
    Open("/Fm1 Do", forms);
    Fragments f(Run());
    // Each form entered shows one x before it draws the next, so the fragment count equals the
    // depth reached.
    EXPECT_EQ(f.m_items.size(), static_cast<std::size_t>(kPDMaxFormDepth));
    EXPECT_NE(diag.Text().find("nested too deep"), std::string::npos);
}

TEST_F(FormPage, ImagesAndMissingResourcesAreSkipped) {
    Open("/Fm1 Do /Nothing Do BT /F9 10 Tf (raw) Tj ET",
         {Stream("\x01\x02", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray")});
    Fragments f(Run());
    EXPECT_EQ(f.Texts(), "raw");
    ASSERT_EQ(f.m_items.size(), 1u);
    // The text is kept although /F9 can't be found, but without a font there are no glyph metrics.
    EXPECT_EQ(f.m_items[0]->MetricCount(), 0);
}

TEST_F(FormPage, ResourceLookups) {
    Open("BT /F1 10 Tf (a) Tj ET", {});
    PDObj* page = m_file.GetObject(3);
    // The result is the font's object number, and 0 means that the name isn't in the resources.
    EXPECT_EQ(PDTextScanner::GetFontNumber(page, "/F1"), 6);
    EXPECT_EQ(PDTextScanner::GetFontNumber(page, "/F9"), 0);
    PDTextScanner scanner(page);
    const PDValue* cs = scanner.GetColorSpace("/CS0");
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->Type(), PDValue::eArray);
    // /CS1 exists but is just a device name, not an array; the result is null, as for the missing
    // /CS2.
    EXPECT_EQ(scanner.GetColorSpace("/CS1"), nullptr);
    EXPECT_EQ(scanner.GetColorSpace("/CS2"), nullptr);
    ASSERT_NE(scanner.GetResource(11, "/F1"), nullptr);
    EXPECT_EQ(scanner.GetResource(11, "/F1")->m_number, 6);
}

TEST(PDTextRuns, SlicesConversionsAndLayout) {
    PDText a;
    // The length of 8 is needed because of the zero bytes. The leading FE FF marks two-byte text
    // and isn't counted, which leaves U+0041, U+2014 and U+4E00.
    a.SetFromString(PDString("\xFE\xFF\x00\x41\x20\x14\x4E\x00", 8));
    EXPECT_TRUE(a.m_twoByte);
    ASSERT_EQ(a.GetCharCount(), 3);
    EXPECT_EQ(a.GetCharAt(1), 0x2014);
    EXPECT_EQ(a.GetCharAt(3), 0);
    a.PushMetrics(1, 0.5);
    a.PushMetrics(2, 0);
    a.PushMetrics(3, 0.25);
    // The total counts the spacing after the last character too: 6 of advances plus 0.75 of
    // spacings. The width up to index 2 stops before that character: 1 + 0.5 + 2 + 0 = 3.5.
    EXPECT_DOUBLE_EQ(a.GetTotalWidth(), 6.75);
    EXPECT_DOUBLE_EQ(a.GetWidthUpTo(2), 3.5);
    EXPECT_DOUBLE_EQ(a.GetSpacing(-1), 0.25);
    EXPECT_STREQ(a.GetGlyphNameAt(1), "emdash");
    PDText w;
    // False reports that a character had no counterpart. The output keeps its length, with a 1 in
    // place of U+4E00, while U+2014 becomes 151.
    EXPECT_FALSE(a.ToWinAnsi(w));
    ASSERT_EQ(w.Length(), 3);
    EXPECT_EQ(w[0], 'A');
    EXPECT_EQ(w[1], 151);
    EXPECT_EQ(w[2], 1);
    PDString bytes;
    EXPECT_FALSE(a.ToSingleBytes(bytes));
    // This conversion doesn't go through WinAnsi, so the dash, which is 151 above, becomes the
    // placeholder 1 here.
    EXPECT_EQ(bytes[1], 1);
    // A copy is single-byte text, so U+4E00 can't survive copying. Append, used below, keeps it.
    PDText copy(a); // through WinAnsi
    EXPECT_FALSE(copy.m_twoByte);
    PDText slice;
    // The 10 reaches past the end and is cut to the two characters left. Their metrics come along.
    slice.AppendSlice(a, 1, 10);
    EXPECT_EQ(slice.GetCharCount(), 2);
    EXPECT_DOUBLE_EQ(slice.GetAdvance(0), 2);
    // Single bytes met by two-byte text are widened.
    PDText mixed;
    mixed.SetFromString(PDString("xy"));
    mixed.Append(a);
    EXPECT_TRUE(mixed.m_twoByte);
    EXPECT_EQ(mixed.ToUtf8(), "xyA\xE2\x80\x94\xE4\xB8\x80");

    PDTextState state;
    state.m_size = 10;
    state.m_charSpacing = 1;
    state.m_wordSpacing = 2;
    PDFontData* courier = PDStandardFonts::s_fonts[8];
    PDText run;
    run.SetFromString(PDString("a b"));
    state.MeasureRun(run, courier);
    ASSERT_EQ(run.MetricCount(), 3);
    // Courier's glyphs are 600 thousandths wide, so 6 at size 10. The space gets character and
    // word spacing, 1 + 2 = 3.
    EXPECT_DOUBLE_EQ(run.GetAdvance(0), 6);
    EXPECT_DOUBLE_EQ(run.GetSpacing(1), 3);
    PDArr<double> positions, widths;
    PDString text("a b");
    // The spacing after the last glyph is left out: three advances of 6, then 1 after the a and 3
    // after the space, make 22.
    EXPECT_DOUBLE_EQ(state.GlyphPositions(text, courier, positions, widths, false), 18 + 1 + 3);
    ASSERT_EQ(positions.Count(), 3);
    // A position is where a glyph ends, not where it starts: 6 + 1 + 6 = 13 for the space. Its
    // width of 9 includes its spacing of 3.
    EXPECT_DOUBLE_EQ(positions[1], 13);
    EXPECT_DOUBLE_EQ(widths[1], 9);
}

TEST(PDTextScanPage, PageWithoutContentsYieldsNothing) {
    const std::string data = pdtest::MakePdf(pdtest::SimpleDocument(1));
    PDFile file;
    ASSERT_TRUE(file.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size())));
    PDTextScanner scanner(file.GetObject(3));
    PDTextFragment f;
    // The first call already returns false for a page without content, and a null page acts the
    // same way.
    EXPECT_FALSE(scanner.GetNextFragment(f));
    PDTextScanner none(nullptr);
    EXPECT_FALSE(none.GetNextFragment(f));
}

} // namespace
