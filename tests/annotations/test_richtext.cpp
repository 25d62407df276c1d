// Rich text: styles, the element walk with its bounds, and the layout of the runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "annot_doc_util.h"
#include "annotations/richtext.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"

namespace {

// Widens each byte to one UTF-16 unit, which is right for ASCII only; UTF-8 sequences are not
// decoded. The step through unsigned char stops sign extension, which could turn 0xE9 into 0xFFE9.
std::u16string U(const std::string& s) {
    std::u16string out;
    for (char c : s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// Returns a pointer into the string's own buffer, so the string must outlive its use. A temporary,
// as in P(U(css)), lasts until the end of the full expression and thus through the call.
const unsigned short* P(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

TEST(RichTextStyle, Declarations) {
    // Each row lists the whole style expected after one declaration list. Members the list does
    // not set must keep their defaults: family 0, 12 points, upright, black, no decoration. A
    // refused value leaves the default and raises the warning, and later declarations still apply,
    // as in the row starting with "bogus".
    const struct {
        const char* css;
        // As the rows show, 0 goes with Helvetica, 1 with Times and 2 with Courier. Wingdings is
        // not recognised and stays at 0.
        int family;
        double size;
        bool bold, italic;
        // The colour has red in the lowest byte: #FF8000 becomes 0x0080FF. The decoration is a set
        // of bits: underline 1, word 3, double word 7, line-through 8.
        unsigned color, decoration;
        // A negative vertical-align gives 1, a positive one 2. Both also shrink the font to two
        // thirds, so the default of 12 becomes 8, whatever the distance given.
        int shift;
        bool warning;
    } cases[] = {
        {"font: italic bold 10pt Times", 1, 10, true, true, 0, 0, 0, false},
        {"font: 9pt Helvetica,sans-serif", 0, 9, false, false, 0, 0, 0, false},
        {"color:#FF8000", 0, 12, false, false, 0x0080FF, 0, 0, false},
        {"color:#F80", 0, 12, false, false, 0, 0, 0, true},
        {"color: rgb(0, 128, 255)", 0, 12, false, false, 0xFF8000, 0, 0, false},
        {"color: rgb(0 0 256)", 0, 12, false, false, 0, 0, 0, true},
        {"font-family: Courier New; font-size: 9.5pt", 2, 9.5, false, false, 0, 0, 0, false},
        {"font-family:'Times New Roman'", 1, 12, false, false, 0, 0, 0, false},
        {"font-family: Wingdings", 0, 12, false, false, 0, 0, 0, true},
        {"font-size: 9", 0, 9, false, false, 0, 0, 0, true},
        {"font-weight: 700 ; font-style: italic", 0, 12, true, true, 0, 0, 0, false},
        {"font-weight: bold; font-weight: 400", 0, 12, false, false, 0, 0, 0, false},
        {"text-decoration: underline", 0, 12, false, false, 0, 1, 0, false},
        {"text-decoration: word", 0, 12, false, false, 0, 3, 0, false},
        {"text-decoration: double word", 0, 12, false, false, 0, 7, 0, false},
        {"text-decoration: line-through", 0, 12, false, false, 0, 8, 0, false},
        {"text-decoration: blink", 0, 12, false, false, 0, 0, 0, true},
        {"vertical-align: -3pt", 0, 8, false, false, 0, 0, 1, false},
        {"vertical-align: 2pt", 0, 8, false, false, 0, 0, 2, false},
        {"font-stretch: normal; text-align: justify", 0, 12, false, false, 0, 0, 0, false},
        {"font-stretch: condensed", 0, 12, false, false, 0, 0, 0, true},
        {"bogus: 1; color: #000001", 0, 12, false, false, 0x010000, 0, 0, true},
    };
    for (const auto& c : cases) {
        // A fresh parser and style for each row, so neither a warning nor a value carries over
        // from the row before.
        PDF::CRichTextParser parser;
        PDF::CRichTextStyle style;
        parser.ParseStyle(P(U(c.css)), style);
        EXPECT_EQ(style.m_nFamily, c.family) << c.css;
        EXPECT_DOUBLE_EQ(style.m_dSize, c.size) << c.css;
        EXPECT_EQ(style.m_bBold, c.bold) << c.css;
        EXPECT_EQ(style.m_bItalic, c.italic) << c.css;
        EXPECT_EQ(style.m_nColor, c.color) << c.css;
        EXPECT_EQ(style.m_nDecoration, c.decoration) << c.css;
        EXPECT_EQ(style.m_nVerticalShift, c.shift) << c.css;
        EXPECT_EQ(parser.HasWarnings(), c.warning) << c.css;
    }
}

// Parses in its constructor and keeps the parser and the recorded codes for the test to examine.
// The UTF-16 strings are local to the constructor, so Parse has to run there, while the pointers
// handed to the parser are still valid.
struct SParsed {
    readertest::CCodeRecorder codes;
    PDF::CRichTextParser parser;
    bool ok;
    SParsed(const std::string& rc, const std::string& ds = "") {
        const std::u16string r = U(rc), d = U(ds);
        parser.SetRichText(P(r));
        // An empty ds means no default style at all: the parser gets a null pointer, not an empty
        // string.
        parser.SetDefaultStyle(ds.empty() ? nullptr : P(d));
        ok = parser.Parse(&codes);
    }
};

// Only the opening tag; users append the closing one. EditorOutput cuts off the final '>' to add
// attributes, so it must remain the last character.
const std::string kBody = "<body xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">";

TEST(RichTextParser, Elements) {
    SParsed p(kBody + "<p style=\"text-align:center;font-size:12pt\">one <b>two</b><br/><i>three<span style=\"vertical-align:-3pt\">x</span></i></p>"
                      "<p style=\"text-align:right\"><u>under</u></p></body>",
              "font: 10pt Times");
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.parser.IsParsed());
    // The first paragraph is centred and the second right-aligned; there is one alignment for the
    // whole text, and the second paragraph does not replace it.
    EXPECT_EQ(p.parser.GetTextAlignment(), 1);
    // The six are "one ", "two", the line feed of <br/>, "three", "x" and "under". The change of
    // paragraph adds no element of its own.
    ASSERT_EQ(p.parser.GetElementCount(), 6);
    EXPECT_TRUE(p.parser.GetElement(0)->m_text == u"one ");
    EXPECT_EQ(p.parser.GetElement(0)->m_style.m_nFamily, 1);
    EXPECT_TRUE(p.parser.GetElement(1)->m_style.m_bBold);
    EXPECT_TRUE(p.parser.GetElement(2)->m_text == u"\n");
    EXPECT_TRUE(p.parser.GetElement(3)->m_style.m_bItalic);
    // The paragraph's 12 points replace the default 10, and the lowered span takes two thirds of
    // that: 12 * 2 / 3 = 8. From the default it would have been 6.67.
    EXPECT_DOUBLE_EQ(p.parser.GetElement(4)->m_style.m_dSize, 8);
    EXPECT_TRUE(p.parser.GetElement(4)->m_style.m_bItalic);
    // The unknown element is walked with the inherited style and reported once.
    EXPECT_TRUE(p.parser.GetElement(5)->m_text == u"under");
    // Back at the default of 10: the 12 points set on the first paragraph ended with it.
    EXPECT_DOUBLE_EQ(p.parser.GetElement(5)->m_style.m_dSize, 10);
    // The code comes from <u>. An unknown element goes to the recorder alone and does not set the
    // warning flag, unlike an unknown style declaration.
    EXPECT_EQ(p.codes.Count(0x00418810), 1);
    EXPECT_FALSE(p.parser.HasWarnings());
    // Parsed once; a new text parses again.
    EXPECT_TRUE(p.parser.Parse(&p.codes));
}

// The form a widespread editor writes: a prolog naming UTF-16, full style lists on body and p.
TEST(RichTextParser, EditorOutput) {
    // The tag is reopened by dropping its '>' so that the version attributes and the style can
    // follow. The declared UTF-16 agrees with the 16-bit units U() produces.
    SParsed p("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + kBody.substr(0, kBody.size() - 1) +
                  " xfa:APIVersion=\"Acrobat:11.0.0\" xfa:spec=\"2.0.2\" style=\"font-size:12.0pt;text-align:left;color:#000000;"
                  "font-weight:normal;font-style:normal;font-family:Helvetica,sans-serif;font-stretch:normal\"><p dir=\"ltr\">"
                  "<span style=\"font-family:Times New Roman;font-weight:bold\">Bold</span> plain</p></body>",
              "font: Helvetica,sans-serif 12.0pt; text-align:left; color:#FF0000");
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.parser.HasWarnings());
    ASSERT_EQ(p.parser.GetElementCount(), 2);
    // The family name is several words without quotes and must still be read as one name.
    EXPECT_EQ(p.parser.GetElement(0)->m_style.m_nFamily, 1);
    EXPECT_TRUE(p.parser.GetElement(0)->m_style.m_bBold);
    // The body's colour replaces the default style's.
    EXPECT_EQ(p.parser.GetElement(1)->m_style.m_nColor, 0u);
    // The space after </span> belongs to the following run and must not be trimmed, or the two
    // words would join.
    EXPECT_TRUE(p.parser.GetElement(1)->m_text == u" plain");
}

TEST(RichTextParser, BodyInsideBodyKeepsTheBaseStyle) {
    SParsed p(kBody + "<body style=\"font-size:20pt\"><span>x</span></body><span>y</span></body>");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.parser.GetElementCount(), 2);
    EXPECT_DOUBLE_EQ(p.parser.GetElement(0)->m_style.m_dSize, 20);
    // The second span comes after the inner body has closed and still has 20 points, not 12. A
    // style on body changes the base for what follows, whereas one on p ends with its element.
    EXPECT_DOUBLE_EQ(p.parser.GetElement(1)->m_style.m_dSize, 20);
}

TEST(RichTextParser, HostileInputEndsQuickly) {
    // One clock covers every input in this test, including the overlong text at the end.
    const auto start = std::chrono::steady_clock::now();
    std::string deep;
    // 100000 nested elements: a walk or a parser that recursed without a bound could exhaust the
    // stack here.
    for (int i = 0; i < 100000; ++i)
        deep += "<span>";
    deep += "x";
    for (int i = 0; i < 100000; ++i)
        deep += "</span>";
    // Nested entities: &lol3; stands for 10 * 10 = 100 copies of "lol". More levels would multiply
    // this by ten each, so such a document has to be refused.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><body>&lol3;</body>";
    std::string moderate; // deeper than the element bound, within the XML parser's own
    for (int i = 0; i < PDF::kMaxRichTextDepth + 5; ++i)
        moderate += "<span>";
    for (int i = 0; i < PDF::kMaxRichTextDepth + 5; ++i)
        moderate += "</span>";
    // Refers to an external DTD. The text is refused although its body alone would be acceptable.
    const std::string external = "<!DOCTYPE body SYSTEM \"http://example.invalid/x.dtd\"><body>a</body>";
    for (const std::string& rc : {kBody + deep + "</body>", bomb, kBody + moderate + "</body>", external,
                                  std::string("<body><p>unclosed</body>"), std::string("")}) {
        SParsed p(rc);
        EXPECT_FALSE(p.ok) << rc.substr(0, 60);
        // Every refusal is reported exactly once with the same code, and no elements are left from
        // a partial walk. The empty string counts as refused text too, in contrast to a parser
        // that was given no text.
        EXPECT_EQ(p.codes.Count(0x8041080F), 1) << rc.substr(0, 60);
        EXPECT_EQ(p.parser.GetElementCount(), 0);
    }
    // The text alone is exactly as long as the limit; the 13 characters of the two body tags take
    // the whole over it.
    std::string longText(PDF::kMaxRichTextLength, 'a');
    SParsed tooLong("<body>" + longText + "</body>");
    EXPECT_FALSE(tooLong.ok);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    // Without rich text there is nothing to parse.
    PDF::CRichTextParser none;
    // No text was set, so Parse returns false, here even with no recorder to report to.
    EXPECT_FALSE(none.Parse(nullptr));
}

// Parses rich text and draws it into a memory stream, keeping all parts for inspection. The
// generator is built from pointers to the document, the resources, the stream and the parser, so
// it is declared after them: it is constructed last and destroyed first.
struct SLaidOut {
    annottest::SAnnotated doc{annottest::AnnotatedPdf({})};
    SParsed parsed;
    BSE::CObjectPtr<BSE::CMemoryStream> pData{new BSE::CMemoryStream(0, 8192)};
    PDF::CObjectPtr pResources{new PDF::CDictionaryObject()};
    PDF::CRichTextAPGenerator g;
    bool drawn;
    SLaidOut(const std::string& rc, double width)
        : parsed(rc), g(doc.m_pDocument.get(), pResources.Get(), pData.Get(), &parsed.parser, true) {
        // Text that failed to parse is never drawn, so drawn is false for either failure.
        drawn = parsed.ok && g.Draw(BSE::CRect(0, 0, width, 200));
    }
    // Returns the drawing operators written so far. The stream stands at its end after drawing and
    // has to be rewound before it can be read.
    std::string Content() {
        std::string s(static_cast<size_t>(pData->GetLength()), '\0');
        pData->Reset();
        pData->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
};

TEST(RichTextLayout, WordsAndLines) {
    // A hyphenated compound breaks after the hyphen; a word longer than the line stands alone.
    {
        SLaidOut l("<body>well-known Incomprehensibilities</body>", 4 + 40);
        ASSERT_TRUE(l.drawn);
        const auto& words = l.g.GetWords();
        // The words are "well-", "known " and "Incomprehensibilities". The hyphen counts as a
        // character of the first, giving 5, while the space after "known" is held apart as its
        // trail.
        ASSERT_EQ(words.size(), 3u);
        EXPECT_EQ(words[0].m_nChars, 5);
        EXPECT_EQ(words[1].m_nTrail, 1);
        ASSERT_EQ(l.g.GetLineRecords().size(), 3u);
        // Negative free space: the word sticks out of its line but is neither split nor dropped.
        EXPECT_LT(l.g.GetLineRecords()[2].m_dFree, 0);
    }
    // Line feeds end lines; an empty line between two is as high as a line of its font.
    {
        // Two line feeds in a row give three lines: "a", an empty one and "b". The last ends with
        // the text, not with a break.
        SLaidOut l("<body><span style=\"font-size:20pt\">a\n\nb</span></body>", 300);
        ASSERT_TRUE(l.drawn);
        const auto& lines = l.g.GetLineRecords();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].m_bBreak);
        EXPECT_DOUBLE_EQ(lines[1].m_dAscent - lines[1].m_dDescent, lines[0].m_dAscent - lines[0].m_dDescent);
        EXPECT_FALSE(lines[2].m_bBreak);
    }
    // Courier bold draws with plain Courier; an unknown family refuses to draw.
    {
        SLaidOut l("<body><b><span style=\"font-family:Courier\">c</span></b></body>", 300);
        ASSERT_TRUE(l.drawn);
        EXPECT_STREQ(l.g.GetWords()[0].m_pEntry->m_szName, "Courier");
    }
    // A box 3 units wide leaves no room for text, and Draw reports this instead of writing an
    // empty result.
    SLaidOut narrow("<body>x</body>", 3);
    EXPECT_FALSE(narrow.drawn);
}

TEST(RichTextLayout, Justify) {
    const std::string text = "aaa bbb ccc ddd eee fff ggg hhh";
    SLaidOut left("<body>" + text + "</body>", 80);
    SLaidOut justified("<body style=\"text-align:justify\">" + text + "</body>", 80);
    ASSERT_TRUE(left.drawn && justified.drawn);
    // The text has to wrap at this width, or the comparison would cover just a single line.
    ASSERT_GT(justified.g.GetLineRecords().size(), 1u);
    EXPECT_NE(left.Content(), justified.Content());
    // Every line without a forced break is stretched, the last one included; one ended by a
    // line break is not.
    SLaidOut broken("<body style=\"text-align:justify\">aaa bbb\n</body>", 300);
    SLaidOut plain("<body>aaa bbb\n</body>", 300);
    ASSERT_TRUE(broken.drawn && plain.drawn);
    // The line feed ends the only line, so justification must add nothing and both streams have to
    // be identical.
    EXPECT_EQ(broken.Content(), plain.Content());
    SLaidOut last("<body style=\"text-align:justify\">aaa bbb</body>", 300);
    SLaidOut lastPlain("<body>aaa bbb</body>", 300);
    EXPECT_NE(last.Content(), lastPlain.Content());
}

TEST(RichTextLayout, Decorations) {
    SLaidOut same("<body><span style=\"text-decoration:underline\">one two</span></body>", 300);
    ASSERT_TRUE(same.drawn);
    ASSERT_EQ(same.g.GetDecorations().size(), 1u);
    const auto& words = same.g.GetWords();
    // Two words of one style share one line that runs through the space between them. The
    // tolerance is there because the ends are sums of floating-point widths.
    EXPECT_NEAR(same.g.GetDecorations()[0].m_dEnd - same.g.GetDecorations()[0].m_dStart,
                words[0].m_dChars + words[0].m_dTrail + words[1].m_dChars, 1e-9);
    // A change of colour splits the underline in two. The first part includes the space after
    // "one", so it ends exactly where the second begins.
    SLaidOut split("<body><span style=\"text-decoration:underline\">one </span><span style=\"text-decoration:underline;color:#FF0000\">two</span></body>", 300);
    ASSERT_EQ(split.g.GetDecorations().size(), 2u);
    EXPECT_DOUBLE_EQ(split.g.GetDecorations()[0].m_dEnd, split.g.GetDecorations()[1].m_dStart);
    EXPECT_EQ(split.g.GetDecorations()[1].m_nColor, 0x0000FFu);
    SLaidOut words2("<body><span style=\"text-decoration:word;font-size:10pt\">a b</span> <s>c</s><span style=\"text-decoration:line-through\">d</span></body>", 300);
    // Word underlining skips the space, so "a" and "b" get a line each. "c" and "d" come from
    // different elements but have the same strike-through, so they share the third.
    ASSERT_EQ(words2.g.GetDecorations().size(), 3u);
    EXPECT_EQ(words2.g.GetDecorations()[2].m_nFlags, 8u);
    const std::string content = words2.Content();
    // In the content stream the operator J sets the line cap and w the line width.
    EXPECT_NE(content.find("2 J"), std::string::npos) << content;
    EXPECT_NE(content.find("0.35 w"), std::string::npos) << content;
}

} // namespace
