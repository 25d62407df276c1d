// The XML stamp file parser: attributes, operators, text splitting, failures, and hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "converter/stamper/stampparser.h"
#include "stamp_test_util.h"
#include "streams/memorystream.h"

namespace {

using PDF::StampText;

// Holds what a test needs after the parser, its stream and the default policy are gone, since all
// three are local to ParseXml.
struct SParsed {
    bool m_bOK = false;
    std::string m_message;
    PDF::StampList<PDF::CXOStamp> m_stamps;
};

// Without a policy the parser gets one that has no base folder, so relative paths name no file.
// Policy and stream are declared before the parser because it works through pointers to them.
SParsed ParseXml(const std::string& xml, const PDF::CStampPathPolicy* pPolicy = nullptr) {
    PDF::CStampPathPolicy empty;
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(xml.data(), xml.size()));
    PDF::CXOStampParser parser(pStream.Get(), pPolicy != nullptr ? pPolicy : &empty);
    SParsed r;
    r.m_bOK = parser.Parse();
    r.m_message = PDF::StampTextToUtf8(parser.GetMessage());
    r.m_stamps = parser.GetStamps();
    return r;
}

// Both strings go into the XML unescaped, so a caller must write quotes and entities itself. There
// is one stamp per file, which is why the tests look at index 0.
std::string Stamp(const std::string& attributes, const std::string& body = "") {
    return "<stamps><stamp " + attributes + ">" + body + "</stamp></stamps>";
}

TEST(StampParser, FailuresNameTheOffendingValue) {
    // Messages are compared in full, so their exact wording and spelling are fixed here, including
    // the ps: prefix that the input does not use.
    const struct {
        std::string xml;
        const char* szMessage;
    } cases[] = {
        {Stamp("page=\"1-x\""), "Unable to parse page attribute: \"1-x\"."},
        {Stamp("page=\"1\" relativepos=\"10 20\" align=\"transverse\""),
         "Attribute relativepos is not allowed in combination with transverse stamp alingment."},
        {Stamp("page=\"1\" align=\"transverse\" rotate=\"90\""),
         "Attribute rotate is not allowed in combination with transverse stamp alingment."},
        {Stamp("page=\"1\" scale=\"A4\""), "Invalid stamp scale value 'A4'."},
        {Stamp("page=\"1\" flags=\"print\""), "Invalid flag: \"print\"."},
        {Stamp("page=\"1\" type=\"foreground\" flags=\"Print\""),
         "Attribute flags allowed for stamps of type annotation only."},
        {Stamp("page=\"1\"", "<circle/>"), "Invalid stamp operator \"circle\"."},
        {Stamp("page=\"1\"", "<span>x</span>"), "Element <span> not allowed outside <ps:text>."},
        {Stamp("page=\"1\"", "<filltext><span>x</span></filltext>"), "Element <span> not allowed outside <ps:text>."},
        {Stamp("page=\"1\"", "<link uri=\"u\"/>"), "Element <link> not allowed outside <ps:text>."},
        {Stamp("page=\"1\"", "<text><link>x</link></text>"), "Required attribute uri missing in element <ps:link>."},
        {Stamp("page=\"1\"", "<image rect=\"0 0 1 1\"/>"), "Required attribute src missing in element <image>."},
    };
    for (const auto& c : cases) {
        const SParsed r = ParseXml(c.xml);
        EXPECT_FALSE(r.m_bOK) << c.xml;
        EXPECT_EQ(r.m_message, c.szMessage) << c.xml;
    }
}

TEST(StampParser, AcceptedAttributes) {
    // Transverse alignment refuses an offset or a rotation only when it has an effect: 10 20 and
    // 90 fail in the test above, zeros pass.
    SParsed r = ParseXml(Stamp("page=\"1\" relativepos=\"0 0\" align=\"transverse\" rotate=\"0\""));
    EXPECT_TRUE(r.m_bOK) << r.m_message;
    // Blanks after a comma and a trailing comma are tolerated in flags, and an empty scale counts
    // as no scaling.
    r = ParseXml(Stamp("page=\"1\" flags=\"Print, NoView,\" scale=\"\" size=\"5\""));
    ASSERT_TRUE(r.m_bOK) << r.m_message;
    ASSERT_EQ(r.m_stamps.size(), 1u);
    // Print is 4 and NoView is 32 among the PDF annotation flags, together 36.
    EXPECT_EQ(r.m_stamps[0]->m_nAnnotationFlags, 36);
    EXPECT_EQ(r.m_stamps[0]->m_nScale, 0);
    EXPECT_EQ(r.m_stamps[0]->m_dWidth, 0); // one number is not a size
    r = ParseXml(Stamp("page=\"1\" scale=\"none\" type=\"background\" name=\"N\" alpha=\"0.5\" rotate=\"-90.7\""));
    ASSERT_TRUE(r.m_bOK);
    EXPECT_EQ(r.m_stamps[0]->m_nType, 2);
    EXPECT_EQ(r.m_stamps[0]->m_nameUtf8, "N");
    EXPECT_EQ(r.m_stamps[0]->m_dAlpha, 0.5);
    // The fraction is cut off towards zero: -90.7 becomes -90, not -91.
    EXPECT_EQ(r.m_stamps[0]->m_nRotate, -90);
    // A root of any name without stamps is a file of no stamps.
    r = ParseXml("<anything><other/></anything>");
    EXPECT_TRUE(r.m_bOK);
    EXPECT_TRUE(r.m_stamps.empty());
}

TEST(StampParser, NotXmlFailsWithTheParserReason) {
    // Empty input, an unclosed element and plain text. Just the failure is checked, not the
    // wording of the reason.
    for (const std::string xml : {std::string(), std::string("<stamps><stamp>"), std::string("not xml")}) {
        const SParsed r = ParseXml(xml);
        EXPECT_FALSE(r.m_bOK);
    }
}

TEST(StampParser, TextLinesSpansAndAttributes) {
    // A line break in an attribute has to be written as a character reference, because XML turns a
    // literal one into a blank. Two in a row give the three lines A, empty and B.
    SParsed r = ParseXml(Stamp("page=\"1\"", "<text text=\"A&#10;&#10;B\" fontencoding=\"winansi\" mode=\"fill stroke\"/>"));
    ASSERT_TRUE(r.m_bOK) << r.m_message;
    auto* pText = dynamic_cast<PDF::CSOpText*>(r.m_stamps[0]->m_operators[0].Get());
    ASSERT_NE(pText, nullptr);
    ASSERT_EQ(pText->m_lines.size(), 3u);
    // An empty line still has one span, so code that walks the lines can rely on finding it.
    EXPECT_TRUE(pText->m_lines[1]->m_spans[0]->m_rawText.empty());
    EXPECT_EQ(pText->m_lines[2]->m_spans[0]->m_rawText, u"B");
    // The encoding name is matched without regard to case: winansi here, WinAnsi below.
    EXPECT_EQ(pText->m_lines[0]->m_spans[0]->m_nEncoding, 1);
    EXPECT_EQ(pText->m_lines[0]->m_spans[0]->m_nMode, 2);

    // Content: a span inherits and keeps WinAnsi; a link collects its spans; CR LF is one break.
    r = ParseXml(Stamp("page=\"1\"", "<text fontencoding=\"WinAnsi\">a<span fontencoding=\"Unicode\" mode=\"none\">b</span>\r\n"
                                      "<link uri=\"https://x.test/\">c</link></text>"));
    ASSERT_TRUE(r.m_bOK) << r.m_message;
    pText = dynamic_cast<PDF::CSOpText*>(r.m_stamps[0]->m_operators[0].Get());
    ASSERT_EQ(pText->m_lines.size(), 2u);
    ASSERT_EQ(pText->m_lines[0]->m_spans.size(), 3u); // "a", "b", "" before the break
    // The span asks for Unicode, but the WinAnsi of the enclosing text wins.
    EXPECT_EQ(pText->m_lines[0]->m_spans[1]->m_nEncoding, 1);
    // The mode values follow the PDF text rendering modes: 2 fills and strokes, 3 draws nothing.
    EXPECT_EQ(pText->m_lines[0]->m_spans[1]->m_nMode, 3);
    ASSERT_EQ(r.m_stamps[0]->m_links.size(), 1u);
    EXPECT_EQ(r.m_stamps[0]->m_links[0]->m_uri, "https://x.test/");
    // The link refers to the spans made from its own content, so the text before it is not part of
    // the clickable area.
    ASSERT_EQ(r.m_stamps[0]->m_links[0]->m_spans.size(), 1u);
    EXPECT_EQ(r.m_stamps[0]->m_links[0]->m_spans[0]->m_rawText, u"c");

    // Text content of filltext is ignored.
    r = ParseXml(Stamp("page=\"1\"", "<filltext text=\"x\">ignored</filltext>"));
    ASSERT_TRUE(r.m_bOK);
    pText = dynamic_cast<PDF::CSOpText*>(r.m_stamps[0]->m_operators[0].Get());
    ASSERT_EQ(pText->m_lines.size(), 1u);
    EXPECT_EQ(pText->m_lines[0]->m_spans.size(), 1u);
}

TEST(StampParser, TransformsAreEnclosedInSaveAndRestore) {
    std::string body;
    // Six nested elements give a save and a transform each on the way in, 12 operators, and then
    // six restores on the way out, 18 in all.
    for (int i = 0; i < 6; ++i)
        body += "<rotate angle=\"89.5\" origin=\"10 20\">";
    for (int i = 0; i < 6; ++i)
        body += "</rotate>";
    const SParsed r = ParseXml(Stamp("page=\"1\"", body));
    ASSERT_TRUE(r.m_bOK);
    const auto& ops = r.m_stamps[0]->m_operators;
    ASSERT_EQ(ops.size(), 18u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(dynamic_cast<PDF::CSOpSave*>(ops[2 * i].Get()), nullptr);
        auto* pTransform = dynamic_cast<PDF::CSOpTransform*>(ops[2 * i + 1].Get());
        ASSERT_NE(pTransform, nullptr);
        // 89.5 degrees rounds to exactly 90 about (10, 20).
        EXPECT_EQ(pTransform->m_matrix.a, 0);
        EXPECT_EQ(pTransform->m_matrix.b, 1);
        // Turning by 90 about (10, 20) maps x to 30 - y and y to x + 10, hence the shift (30, 10).
        // The comparison is exact on purpose: a cosine computed for 90 degrees gives about 6e-17
        // instead of 0, so right angles need whole numbers.
        EXPECT_EQ(pTransform->m_matrix.e, 30);
        EXPECT_EQ(pTransform->m_matrix.f, 10);
        EXPECT_NE(dynamic_cast<PDF::CSOpRestore*>(ops[12 + i].Get()), nullptr);
    }
}

// Nesting inside a text is limited too. The failure has to come as a message of the parser, not as
// an exhausted call stack.
TEST(StampParser, TextNestedTooDeepFails) {
    std::string body = "<text>";
    for (int i = 0; i < 70; ++i)
        body += "<span>";
    body += "x";
    for (int i = 0; i < 70; ++i)
        body += "</span>";
    body += "</text>";
    const SParsed r = ParseXml(Stamp("page=\"1\"", body));
    EXPECT_FALSE(r.m_bOK);
    EXPECT_EQ(r.m_message, "Operator nesting level too deep.");
}

TEST(StampParser, HostileFilesAreRefusedAtOnce) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "secret.txt", "SECRET");
    // The billion laughs, an external entity, deep nesting and an oversized file.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\">";
    char prev = 'a';
    // Each entity refers ten times to the one before it, with prev trailing c by one letter.
    // Entity a has 10 characters, b has 100, and k, the eleventh, would expand to 10^11.
    for (char c = 'b'; c <= 'k'; ++c, ++prev) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + prev + ";";
        bomb += std::string("<!ENTITY ") + c + " \"" + refs + "\">";
    }
    bomb += "]><stamps><stamp page=\"1\"><text>&k;</text></stamp></stamps>";
    // The path is absolute, so it supplies the third slash of the file URL.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt") +
                                 "\">]><stamps><stamp page=\"1\"><text>&x;</text></stamp></stamps>";
    std::string deep = "<stamps><stamp page=\"1\">";
    for (int i = 0; i < 10000; ++i)
        deep += "<translate offset=\"1 1\">";
    for (int i = 0; i < 10000; ++i)
        deep += "</translate>";
    deep += "</stamp></stamps>";
    // Well-formed and without any stamp, so its size of more than 9 MiB is the one reason to
    // refuse it.
    std::string large = "<stamps>" + std::string(9 * 1024 * 1024, ' ') + "</stamps>";
    const auto start = std::chrono::steady_clock::now();
    const std::string* hostile[] = {&bomb, &external, &deep, &large};
    for (const std::string* p : hostile) {
        const SParsed r = ParseXml(*p);
        // The files with entities may parse, provided that the entity text is left out. Nothing to
        // check remains when parsing failed.
        if (r.m_bOK) {
            // Whatever was accepted holds no expanded or external text.
            for (auto& pStamp : r.m_stamps)
                for (auto& pOp : pStamp->m_operators)
                    if (auto* pText = dynamic_cast<PDF::CSOpText*>(pOp.Get()))
                        for (auto& pLine : pText->m_lines)
                            for (auto& pSpan : pLine->m_spans) {
                                EXPECT_EQ(PDF::StampTextToUtf8(pSpan->m_rawText).find("SECRET"), std::string::npos);
                                // Far below the 10^11 characters of a full expansion, but with
                                // room for short text that was kept.
                                EXPECT_LT(pSpan->m_rawText.size(), 1000u);
                            }
        }
        // Failure is mandatory for the deep and the large file; for the two entity files either
        // verdict will do.
        EXPECT_TRUE(!r.m_bOK || p == &external || p == &bomb) << p->substr(0, 60);
    }
    EXPECT_FALSE(ParseXml(deep).m_bOK);
    EXPECT_FALSE(ParseXml(large).m_bOK);
    // The limit covers six parses, as the deep and the large file are each read twice.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

TEST(StampParser, PathsStayInsideTheAllowedFolders) {
    stamptest::STempDir dir;
    stamptest::STempDir other;
    mkdir((dir / "sub").c_str(), 0755);
    stamptest::WriteFile(dir / "sub/inside.png", "x");
    stamptest::WriteFile(other / "outside.png", "x");
    // The link lies inside the base folder while its target does not, so a check of the path text
    // alone would let it through.
    symlink((other / "outside.png").c_str(), (dir / "link.png").c_str());
    PDF::CStampPathPolicy policy;
    policy.SetBaseFolder(dir.m_path.string());
    std::string resolved;
    EXPECT_EQ(policy.Resolve("sub/inside.png", resolved), PDF::CStampPathPolicy::eFound);
    EXPECT_EQ(policy.Resolve(dir / "sub/inside.png", resolved), PDF::CStampPathPolicy::eFound);
    // A path with .. is refused even though this one would end up inside the folder again.
    EXPECT_EQ(policy.Resolve("sub/../sub/inside.png", resolved), PDF::CStampPathPolicy::eRefused);
    EXPECT_EQ(policy.Resolve("../" + other.m_path.filename().string() + "/outside.png", resolved),
              PDF::CStampPathPolicy::eRefused);
    EXPECT_EQ(policy.Resolve(other / "outside.png", resolved), PDF::CStampPathPolicy::eRefused);
    EXPECT_EQ(policy.Resolve("/etc/passwd", resolved), PDF::CStampPathPolicy::eRefused);
    EXPECT_EQ(policy.Resolve("link.png", resolved), PDF::CStampPathPolicy::eRefused);
    // A font name that matches no file is reported as not found rather than refused, which keeps
    // it apart from a forbidden path.
    EXPECT_EQ(policy.Resolve("Times New Roman", resolved), PDF::CStampPathPolicy::eNoSuchFile);
    // Allowing the second folder changes the answer for the direct path and also for the link,
    // because the link is judged by its target.
    policy.AddAllowedFolder(other.m_path.string());
    EXPECT_EQ(policy.Resolve(other / "outside.png", resolved), PDF::CStampPathPolicy::eFound);
    EXPECT_EQ(policy.Resolve("link.png", resolved), PDF::CStampPathPolicy::eFound);
    // Without a base folder a relative path names no file (nothing is opened).
    PDF::CStampPathPolicy none;
    EXPECT_EQ(none.Resolve("sub/inside.png", resolved), PDF::CStampPathPolicy::eNoSuchFile);

    // An image outside is refused by the parser with the image message; http needs enabling.
    PDF::CStampPathPolicy base;
    base.SetBaseFolder(dir.m_path.string());
    // The file exists and the policy alone stands in the way. The reason after the colon is not
    // compared, only the beginning that names the image.
    SParsed r = ParseXml(Stamp("page=\"1\"", "<image src=\"" + (other / "outside.png") + "\" rect=\"0 0 1 1\"/>"), &base);
    EXPECT_FALSE(r.m_bOK);
    EXPECT_EQ(r.m_message.rfind("Unable to read image " + (other / "outside.png") + ": ", 0), 0u) << r.m_message;
    // Enabling http is left out of this policy, and the address is the local machine, so the test
    // needs no network. The attribute filename is read like src and leads to the same message.
    r = ParseXml(Stamp("page=\"1\"", "<image filename=\"http://127.0.0.1:1/x.png\"/>"), &base);
    EXPECT_FALSE(r.m_bOK);
    EXPECT_EQ(r.m_message.rfind("Unable to read image http://127.0.0.1:1/x.png", 0), 0u) << r.m_message;
    r = ParseXml(Stamp("page=\"1\"", "<image src=\"missing.png\"/>"), &base);
    EXPECT_FALSE(r.m_bOK);
    EXPECT_EQ(r.m_message.rfind("Unable to read image missing.png", 0), 0u);
}

} // namespace
