// XMP packets: the wrapping and its findings, the written form, encodings, round trips of
// the corpus packets, and hostile packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <chrono>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include "packet_test_util.h"
#include "streams/encoding.h"
#include "xmp/xmprdf.h"

using namespace xmp_test;

namespace {

// Every wrapping case carries this one property, so a test can tell that the tree was read by
// looking up dc:format and expecting application/pdf.
const std::string kBody = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                          "<dc:format>application/pdf</dc:format></rdf:Description>";

// Both arguments are pasted as they stand between "<?xpacket " and "?>". The caller therefore
// controls the order, quoting and blanks of the attributes, which is what the wrapping cases vary.
// Without a second argument the trailer is a plain end='w'.
std::string WithHeader(const std::string& header, const std::string& trailer = "end='w'") {
    return "<?xpacket " + header + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + kRdfNs + "'>" + kBody +
           "</rdf:RDF></x:xmpmeta><?xpacket " + trailer + "?>";
}

// The value is the byte-order mark U+FEFF as its three UTF-8 bytes. The string literal has to keep
// them as hex escapes, because the mark is invisible in an editor.
const char* const kGoodBegin = "begin='\xEF\xBB\xBF'";
const char* const kGoodId = "id='W5M0MpCehiHzreSzNTczkc9d'";

// A tree with literals, arrays of all kinds, a structure, qualifiers and languages.
void BuildSample(XMP::CMeta* meta) {
    XML::CUri* dc = meta->GetStandardNamespace(XMP::CMeta::eNsDublinCore);
    XML::CUri* xmp = meta->GetStandardNamespace(XMP::CMeta::eNsXmpBasic);
    XML::CUri* idq = meta->GetStandardNamespace(XMP::CMeta::eNsIdentifierQualifier);
    // Prefixes belong to the tree and not to single properties. The writer takes the element names
    // from them, as the exact text in WrittenFormOfASmallTree shows for dc and pdf.
    meta->SetPrefix(dc, U(u"dc"));
    meta->SetPrefix(xmp, U(u"xmp"));
    meta->SetPrefix(idq, U(u"xmpidq"));
    // The value holds markup characters and quotes, so the round trip only gives an equal tree if
    // the writer escapes them and the reader undoes it. SetLangAlt makes an Alt array whose item
    // has the language x-default. The German item is then appended to that same array.
    meta->SetLangAlt(dc, U(u"title"), U(u"A <title> & \"more\""));
    auto* title = meta->GetProperty(dc, U(u"title"))->AsArray();
    title->Append(meta->CreateLiteral(U(u"Ein Titel"), U(u"de")));
    meta->SetSeq(dc, U(u"creator"), U(u"Ann"));
    // The second creator has a letter outside ASCII, so it has to pass through the UTF-8 output as
    // more than one byte.
    meta->GetProperty(dc, U(u"creator"))->AsArray()->Append(meta->CreateLiteral(U(u"B\u00e9a")));
    meta->SetBag(dc, U(u"subject"), U(u"one"));
    meta->SetLiteral(xmp, U(u"CreatorTool"), U(u"tool"));
    BSE::CObjectPtr<XMP::CLiteral> id = meta->CreateLiteral(U(u"abc"));
    // The qualifier sits on an array item and not directly on a property. The item must be written
    // as a small resource with an rdf:value for its own text, and it has to come back as a literal
    // with a qualifier, not as a structure.
    id->SetQualifier(idq, U(u"Scheme"), meta->CreateLiteral(U(u"ISBN")));
    BSE::CObjectPtr<XMP::CBag> ids = meta->CreateBag();
    ids->Append(id);
    meta->SetProperty(xmp, U(u"Identifier"), ids);
    BSE::CDate date;
    date.Set(2024, 1, 31, 23, 59, 58, -1, 60);
    BSE::CObjectPtr<XMP::CStructure> s = meta->CreateStructure();
    XML::CUri* dim = meta->GetStandardNamespace(XMP::CMeta::eNsDimensions);
    meta->SetPrefix(dim, U(u"stDim"));
    // The three fields are made by different factories (a real 0.5, an integer -5 and a date), so
    // the comparison after reading also covers the text that each of them produces.
    s->SetProperty(dim, U(u"w"), meta->CreateRealLiteral(0.5));
    s->SetProperty(dim, U(u"h"), meta->CreateIntegerLiteral(-5));
    s->SetProperty(dim, U(u"unit"), meta->CreateDateLiteral(date));
    meta->SetProperty(xmp, U(u"Size"), s);
}

// Builds the tree, writes it, and reads the text in strict mode. The test demands no findings at
// all, then compares the two trees. The packet and the reader get the same URI pool, so the
// namespaces of both trees are interned in one place.
TEST(XmpPacket, WrittenTreeReadsBackEqualAndPassesStrictChecks) {
    BSE::CObjectPtr<XML::CUriPool> pool(new XML::CUriPool());
    BSE::CObjectPtr<XMP::CPacket> packet(new XMP::CPacket(pool));
    BuildSample(packet->GetMeta());
    std::string text = Written(packet);
    // A search with rfind from position 0 can only match at the very start, so this is a "starts
    // with" check that does not scan the rest of the text.
    EXPECT_EQ(text.rfind("<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta", 0), 0u);
    EXPECT_NE(text.find("x:xmptk=\"Tarnwell(TM) XMP Library 6.27.2.6"), std::string::npos);
    // The trailer instruction has 19 characters and a line end on either side, which makes the 21
    // that are cut off here. Nothing may follow the last line end.
    EXPECT_EQ(text.substr(text.size() - 21), "\n<?xpacket end='w'?>\n");
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    SRead back(text, true, pool);
    ASSERT_TRUE(back.packet);
    EXPECT_FALSE(back.failed);
    EXPECT_TRUE(back.collector.m_findings.empty()) << text;
    // SameTree gives its answer twice, as the returned value and as findings in this collector.
    // Both are checked, so neither can drift from the other.
    CCollector differences;
    EXPECT_TRUE(SameTree(packet->GetMeta(), back.Meta(), &differences)) << text;
    EXPECT_TRUE(differences.m_findings.empty());
    // The qualifier is written in the rdf:value form and read back as a qualifier.
    EXPECT_NE(text.find("<rdf:value>abc</rdf:value>"), std::string::npos) << text;
    EXPECT_NE(text.find("rdf:parseType=\"Resource\""), std::string::npos);
}

// Pins the output character by character, so any change to indentation, attribute order, quotes or
// the toolkit text fails here. Each of the two namespaces gets an rdf:Description of its own,
// which declares just that namespace and repeats the empty rdf:about.
TEST(XmpPacket, WrittenFormOfASmallTree) {
    BSE::CObjectPtr<XMP::CPacket> packet(new XMP::CPacket());
    XMP::CMeta* meta = packet->GetMeta();
    XML::CUri* dc = meta->GetStandardNamespace(XMP::CMeta::eNsDublinCore);
    XML::CUri* pdf = meta->GetStandardNamespace(XMP::CMeta::eNsPdf);
    meta->SetPrefix(dc, U(u"dc"));
    meta->SetPrefix(pdf, U(u"pdf"));
    meta->SetLangAlt(dc, U(u"title"), U(u"T"));
    meta->SetLiteral(pdf, U(u"Producer"), U(u"P"));
    EXPECT_EQ(Written(packet),
              "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Tarnwell(TM) XMP Library 6.27.2.6 (https://www.tarnwell.com)\">\n"
              "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "    <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n"
              "      <dc:title>\n"
              "        <rdf:Alt>\n"
              "          <rdf:li xml:lang=\"x-default\">T</rdf:li>\n"
              "        </rdf:Alt>\n"
              "      </dc:title>\n"
              "    </rdf:Description>\n"
              "    <rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\">\n"
              "      <pdf:Producer>P</pdf:Producer>\n"
              "    </rdf:Description>\n"
              "  </rdf:RDF>\n"
              "</x:xmpmeta>\n"
              "<?xpacket end='w'?>\n");
}

// One row of the wrapping table: a label for the failure trace, the whole packet text, and what
// strict reading must report.
struct SWrapCase {
    const char* name;
    std::string text;
    // Compared as a whole vector, so order and repeats count: the "id first" row needs the same
    // code twice. An empty list demands that nothing is reported.
    std::vector<uint32_t> strictCodes; // the findings in strict mode, in order
};

// Runs each text through the reader twice. The strict pass must report exactly the listed codes,
// and the lax pass must report none. Faults in the wrapping are findings only: the packet, its
// tree and a false failed flag are expected in each row.
TEST(XmpPacket, WrappingFindingsInStrictMode) {
    const std::string good = std::string(kGoodBegin) + " " + kGoodId;
    // Some rows are easiest to understand in pairs. One line feed between begin and id is
    // accepted, while two blanks are reported. A missing trailer gives one code, while no
    // instructions at all and three instructions both give two. In the last row the rdf prefix is
    // bound to another URI, and the tree is still expected to be read, with one finding.
    const SWrapCase cases[] = {
        {"good", WithHeader(good), {}},
        {"empty begin", WithHeader(std::string("begin='' ") + kGoodId), {0x0A094006u}},
        {"begin x", WithHeader(std::string("begin='x' ") + kGoodId), {0x0A09C006u}},
        {"id first", WithHeader(std::string(kGoodId) + " " + kGoodBegin), {0x0A09C007u, 0x0A09C007u}},
        {"two blanks", WithHeader(std::string(kGoodBegin) + "  " + kGoodId), {0x0A09C008u}},
        {"line feed", WithHeader(std::string(kGoodBegin) + "\n" + kGoodId), {}},
        {"wrong id", WithHeader(std::string(kGoodBegin) + " id='xyz'"), {0x0A09C006u}},
        {"bytes", WithHeader(good + " bytes='1000'"), {0x0A094009u}},
        {"encoding", WithHeader(good + " encoding='UTF-8'"), {0x0A094009u}},
        {"duplicate", WithHeader(good + " q='1' q='2'"), {0x0A09400Au}},
        {"no id", WithHeader(kGoodBegin), {0x0A09C005u}},
        {"end r", WithHeader(good, "end='r'"), {}},
        {"end x", WithHeader(good, "end='x'"), {0x0A09C006u}},
        {"no end", WithHeader(good, "other='1'"), {0x0A09C005u}},
        {"unquoted", WithHeader(good, "end=w"), {0x0A09C005u}},
        {"no instructions",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + std::string(kRdfNs) + "'>" + kBody +
             "</rdf:RDF></x:xmpmeta>",
         {0x0A09C003u, 0x0A09C004u}},
        {"bare rdf", "<rdf:RDF xmlns:rdf='" + std::string(kRdfNs) + "'>" + kBody + "</rdf:RDF>", {0x0A09C003u, 0x0A09C004u}},
        {"header only",
         "<?xpacket " + good + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + kRdfNs + "'>" + kBody +
             "</rdf:RDF></x:xmpmeta>",
         {0x0A09C004u}},
        {"three instructions", "<?xpacket " + good + "?>" + WithHeader(good).substr(0), {0x0A09C003u, 0x0A09C004u}},
        {"xapmeta",
         "<?xpacket " + good + "?><x:xapmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + kRdfNs + "'>" + kBody +
             "</rdf:RDF></x:xapmeta><?xpacket end='w'?>",
         {0x0A094406u}},
        {"more than rdf",
         "<?xpacket " + good + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + kRdfNs + "'>" + kBody +
             "</rdf:RDF><extra/></x:xmpmeta><?xpacket end='w'?>",
         {0x8A094402u}},
        {"rdf prefix elsewhere",
         "<?xpacket " + good + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://wrong.example/rdf#'>"
             "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>application/pdf</dc:format>"
             "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>",
         {0x0A09C40Fu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SRead strict(c.text, true);
        ASSERT_TRUE(strict.packet);
        EXPECT_EQ(strict.collector.Codes(), c.strictCodes);
        // This holds even for the "more than rdf" row, whose code has its top bit set, unlike the
        // other codes in the table. A finding and a failure are separate results of a read.
        EXPECT_FALSE(strict.failed);
        // The tree is read in every case, and nothing is reported when not strict.
        XMP::CMeta* meta = strict.Meta();
        // SRead was given no pool here, so the namespace is asked of the tree that was just read.
        // An object from another tree's pool would not be the right key.
        XML::CUri* dc = meta->GetStandardNamespace(XMP::CMeta::eNsDublinCore);
        // The next line follows this pointer, so the check has to be an ASSERT. It leaves the
        // whole test function, which means the rows after a failing one are not run.
        ASSERT_NE(meta->GetProperty(dc, U(u"format")), nullptr);
        EXPECT_EQ(Utf8(meta->GetProperty(dc, U(u"format"))->GetValue()), "application/pdf");
        SRead lax(c.text, false);
        ASSERT_TRUE(lax.packet);
        EXPECT_TRUE(lax.collector.m_findings.empty());
    }
}

// Attributes that the wrapping itself defines are used up by the reader, and the others are kept
// for lookup by name. In this packet bytes, encoding and pad can be fetched, whereas begin, id and
// end give null.
TEST(XmpPacket, HeaderAndTrailerAttributes) {
    const std::string good = std::string(kGoodBegin) + " " + kGoodId;
    SRead r(WithHeader(good + " bytes='1000' encoding='UTF-8'", "end='r' pad='x'"), false);
    ASSERT_TRUE(r.packet);
    EXPECT_EQ(Utf8(r.packet->GetHeaderAttribute(U(u"bytes"))), "1000");
    EXPECT_EQ(Utf8(r.packet->GetHeaderAttribute(U(u"encoding"))), "UTF-8");
    EXPECT_EQ(r.packet->GetHeaderAttribute(U(u"begin")), nullptr);
    EXPECT_EQ(r.packet->GetHeaderAttribute(U(u"id")), nullptr);
    EXPECT_EQ(Utf8(r.packet->GetTrailerAttribute(U(u"pad"))), "x");
    EXPECT_EQ(r.packet->GetTrailerAttribute(U(u"end")), nullptr);
    // The flag comes from end='r' in the trailer. The lookup of "end" above gives null, so
    // IsReadOnly is how a caller learns of it.
    EXPECT_TRUE(r.packet->IsReadOnly());
    // With end='x', a value that strict mode reports, the packet still reads and counts as
    // writable.
    SRead w(WithHeader(good, "end='x'"), false);
    EXPECT_FALSE(w.packet->IsReadOnly());
    // The stored attributes and the read-only flag are not written.
    std::string text = Written(r.packet);
    EXPECT_EQ(text.find("bytes"), std::string::npos);
    EXPECT_NE(text.find("<?xpacket end='w'?>"), std::string::npos);
}

// ParseAttribute takes one attribute from the start of the text and returns how many characters it
// used, or 0 when there is none. A caller can step forward by that number to reach the next
// attribute.
TEST(XmpPacket, AttributeParsing) {
    struct {
        const char* text;
        // Counts the leading white space and both quotes. In the second row that is two blanks,
        // "b=" and the five characters of the quoted value, so 9. In the first row parsing stops
        // after the closing quote at 5 and leaves " b".
        size_t used;
        const char* name;
        const char* value;
        // The number of white space characters before the name, where a tab counts as one.
        // Wrapping checks can tell one separator from two by it.
        int spaces;
    } cases[] = {
        {"a='1' b", 5, "a", "1", 0}, {"  b=\"x y\"", 9, "b", "x y", 2}, {"\tc=''", 5, "c", "", 1},
        {"d=\"1'", 0, "", "", 0},     {"e=1", 0, "", "", 0},             {"f g='1'", 0, "", "", 0},
        {"h='a=b'", 0, "", "", 0},    {"   ", 0, "", "", 3},             {"='1'", 0, "", "", 0},
    };
    for (const auto& c : cases) {
        BSE::CBasicString<unsigned short> name, value;
        // Starts at a value that no row expects, so a parser that forgets to set the count cannot
        // pass by accident.
        int spaces = -1;
        // The temporary made by W lives until the end of this statement, so the pointer stays
        // valid for the call but must not be kept beyond it.
        size_t used = XMP::CPacketParser::ParseAttribute(W(c.text).GetData(), name, value, spaces);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(used, c.used);
        // The outputs have a meaning only after a match. With a return value of 0 they are not
        // looked at.
        if (used) {
            EXPECT_EQ(Utf8(name.GetData()), c.name);
            EXPECT_EQ(Utf8(value.GetData()), c.value);
            EXPECT_EQ(spaces, c.spaces);
        }
    }
}

// Readable XML without an rdf:RDF element still yields a packet, but one with an empty tree, the
// failed flag and exactly one finding. The three texts have a wrong child, no child and a wrong
// root element. Strict mode changes nothing here, unlike for the wrapping.
TEST(XmpPacket, MissingRdfGivesAnEmptyTree) {
    const std::string good = std::string(kGoodBegin) + " " + kGoodId;
    const std::string texts[] = {
        "<?xpacket " + good + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><other/></x:xmpmeta><?xpacket end='w'?>",
        "<?xpacket " + good + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>",
        "<?xpacket " + good + "?><foo/><?xpacket end='w'?>",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        for (bool strict : {false, true}) {
            SRead r(t, strict);
            ASSERT_TRUE(r.packet);
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.collector.Count(0x0A09C401u), 1);
            EXPECT_EQ(r.Meta()->GetPropertyCount(), 0);
        }
    }
    // No element between header and trailer: the packet keeps its empty tree.
    SRead none("<?xpacket " + good + "?><?xpacket end='w'?><x/>", true);
    ASSERT_TRUE(none.packet);
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(none.collector.m_findings.empty());
    EXPECT_EQ(none.Meta()->GetPropertyCount(), 0);
}

// The text breaks off inside the rdf:RDF start tag. There is then no packet at all, not even an
// empty one, so callers must test the packet before they use its tree.
TEST(XmpPacket, UnreadableXml) {
    for (bool strict : {false, true}) {
        SRead r("<?xpacket begin='' ?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", strict);
        EXPECT_FALSE(r.packet);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.collector.Count(0x0341853Fu), 1);
        // The XML parser's own reports are suppressed unless strict.
        EXPECT_EQ(r.collector.Count(0x8A080000u) > 0, strict);
    }
}

// The same packet is read as UTF-8, as UTF-16 in both byte orders, and as UTF-16 with an XML
// declaration. No encoding is passed in, so the reader has to find it from the bytes, and strict
// mode must stay silent.
TEST(XmpPacket, EncodingsAreDetected) {
    std::string utf8 = WithHeader(std::string(kGoodBegin) + " " + kGoodId);
    std::u16string wide;
    {
        BSE::CBasicString<unsigned short> w(utf8.c_str());
        // The mark goes in front of the text, apart from the one inside the begin attribute. It is
        // what shows the byte order to a reader.
        wide.push_back(u'\ufeff');
        for (size_t i = 0; i < w.GetLength(); ++i)
            wide.push_back(static_cast<char16_t>(w[i]));
    }
    // Views the 16-bit units as bytes in the order of the host, so this is little-endian text on a
    // little-endian machine.
    std::string le(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    std::string be;
    // Swaps the two bytes of each unit. The leading mark FF FE, for example, becomes FE FF.
    for (size_t i = 0; i < le.size(); i += 2) {
        be += le[i + 1];
        be += le[i];
    }
    // With an XML declaration that names UTF-16, which the converted text no longer is.
    std::u16string declared = u"\ufeff<?xml version='1.0' encoding='UTF-16'?>";
    std::string withDecl(reinterpret_cast<const char*>(declared.data()), declared.size() * 2);
    // The first two bytes are skipped because the declaration already starts with a byte-order
    // mark. A second one would stand in the middle of the document.
    withDecl += le.substr(2);
    for (const std::string* text : {&utf8, &le, &be, &withDecl}) {
        SRead r(*text, true);
        ASSERT_TRUE(r.packet);
        EXPECT_TRUE(r.collector.m_findings.empty());
        XML::CUri* dc = r.Meta()->GetStandardNamespace(XMP::CMeta::eNsDublinCore);
        ASSERT_NE(r.Meta()->GetProperty(dc, U(u"format")), nullptr);
    }
    // An encoding given by the caller of another kind is reported in strict mode.
    SRead local(utf8, true, nullptr, 4, BSE::eEncodingLocal);
    ASSERT_TRUE(local.packet);
    const SFinding* f = local.collector.Find(0x0A09C001u);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Prop("exp"), "UTF-8, UTF-16 or UTF-32");
    // Naming UTF-16 with its byte order is one of the accepted kinds, so strict mode reports
    // nothing even though the caller gave the encoding.
    SRead given(le, true, nullptr, 4, BSE::MakeEncodingCode(BSE::eEncodingUtf16, BSE::eByteOrderLittleEndian));
    EXPECT_TRUE(given.collector.m_findings.empty());
}

// Three texts that are small to send but costly to process: nested entities, one element with a
// huge number of attributes, and very deep nesting. Each must end without a packet, with one
// finding, and in a bounded time.
TEST(XmpPacket, HostilePacketsAreRefusedQuickly) {
    std::string bomb = "<!DOCTYPE x [<!ENTITY a0 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
    // Each entity refers ten times to the one before it, so &a12; stands for 10^12 copies of a0.
    // The reader has to stop long before it has expanded that.
    for (int i = 1; i <= 12; ++i) {
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += "&a" + std::to_string(i - 1) + ";";
        bomb += "<!ENTITY a" + std::to_string(i) + " '" + body + "'>";
    }
    bomb += "]>" + Packet("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                          "<dc:format>&a12;</dc:format></rdf:Description>");
    std::string attributes = "<rdf:Description rdf:about='' xmlns:ex='http://ex.example/'";
    // The number in each name keeps the attributes distinct. The text is thus not refused merely
    // for a repeated attribute.
    for (int i = 0; i < 50000; ++i)
        attributes += " ex:p" + std::to_string(i) + "='v'";
    attributes += "/>";
    std::string deep = "<rdf:Description rdf:about='' xmlns:ex='http://ex.example/'>";
    for (int i = 0; i < 5000; ++i)
        deep += "<ex:p rdf:parseType='Resource'>";
    for (const std::string& text : {bomb, Packet(attributes), Packet(deep)}) {
        // The steady clock never jumps backwards or forwards with the system time, so the measured
        // span is real elapsed time.
        auto start = std::chrono::steady_clock::now();
        SRead r(text, false);
        EXPECT_FALSE(r.packet);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.collector.Count(0x0341853Fu), 1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    }
}

// The writer has to give 20000 namespaces usable prefixes although all of them ask for the same
// one. A search that starts over for each namespace would grow with the square of their number and
// run into the time bound.
TEST(XmpPacket, ManyNamespacesAreWrittenQuickly) {
    BSE::CObjectPtr<XMP::CPacket> packet(new XMP::CPacket());
    XMP::CMeta* meta = packet->GetMeta();
    BSE::CObjectPtr<XMP::CStructure> s = meta->CreateStructure();
    for (int i = 0; i < 20000; ++i) {
        XML::CUri* ns = meta->GetUriPool()->Intern(W("http://ns.example/" + std::to_string(i) + "/").GetData());
        // Asks for the prefix "p" each time. The prefix p_998 looked for in the output shows that
        // the writer resolves the clash with numbered names.
        meta->SetPrefix(ns, U(u"p"));
        meta->SetLiteral(ns, U(u"v"), U(u"1"));
        if (i < 1000) // (a reader takes at most 1024 namespaces in scope)
            s->SetLiteral(ns, U(u"f"), U(u"2"));
    }
    // Puts the structure into the first of the namespaces under another name than "v", so it adds
    // a property and replaces none.
    meta->SetProperty(meta->GetUriPool()->Intern(U(u"http://ns.example/0/")), U(u"s"), s);
    auto start = std::chrono::steady_clock::now();
    std::string text = Written(packet);
#if defined(__SANITIZE_ADDRESS__)
    const double kBound = 40.0; // the sanitizers slow the writer down several times
#else
    const double kBound = 10.0;
#endif
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kBound);
    EXPECT_NE(text.find("xmlns:p_998="), std::string::npos);
    SRead back(text, false);
    ASSERT_TRUE(back.packet);
    EXPECT_FALSE(back.failed);
    // There are 20000 properties named "v" and the one structure "s". Every one must survive the
    // renaming of its prefix.
    EXPECT_EQ(back.Meta()->GetPropertyCount(), 20001);
}

// The packets of the corpus: every one reads without failing, and reading what was written
// gives an equal tree.
std::vector<std::string> CorpusPdfs() {
    std::vector<std::string> files;
    // A std::function held in a named variable, because the lambda has to call itself for
    // subfolders. It captures by reference, so files and walk must outlive each call, which they
    // do inside this function.
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
        // A folder that cannot be opened is passed over in silence. A missing corpus then gives an
        // empty list, and the minimum packet count in CorpusPacketsRoundTrip is what catches it.
        DIR* d = opendir(dir.c_str());
        if (!d)
            return;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Following these two entries would walk the same folder or its parent again without
            // end.
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "/" + name;
            // A symbolic link has a type of its own, so links to folders are not descended into.
            // Other entries are taken by their ending, which must be lower-case ".pdf" after at
            // least one more character.
            if (e->d_type == DT_DIR)
                walk(path);
            else if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf")
                files.push_back(path);
        }
        closedir(d);
    };
    walk(std::string(PDFA_SHARED_DIR) + "/corpus/samples");
    walk(std::string(PDFA_SHARED_DIR) + "/corpus/verapdf");
    return files;
}

TEST(XmpPacket, CorpusPacketsRoundTrip) {
    int packets = 0;
    // Every written packet is also checked by xmllint (as an independent XML parser).
    char folder[] = "/tmp/xmp-roundtrip-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so folder has to be a writable array
    // and holds the real path from here on.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string written;
    for (const std::string& file : CorpusPdfs()) {
        // A PDF without a packet gives an empty string and is skipped without being counted.
        std::string packet = ExtractPacket(ReadFile(file));
        if (packet.empty())
            continue;
        ++packets;
        SCOPED_TRACE(file);
        // Each file gets a fresh pool that all its reads share. The trees can be compared within
        // one file, and the namespaces of the corpus do not pile up.
        BSE::CObjectPtr<XML::CUriPool> pool(new XML::CUriPool());
        SRead first(packet, false, pool);
        ASSERT_TRUE(first.packet);
        std::string text = Written(first.packet);
        SRead second(text, true, pool);
        ASSERT_TRUE(second.packet);
        CCollector differences;
        EXPECT_TRUE(SameTree(first.Meta(), second.Meta(), &differences)) << text;
        if (!differences.m_findings.empty())
            ADD_FAILURE() << "0x" << std::hex << differences.m_findings[0].code << " "
                          << differences.m_findings[0].Prop("XmpPath");
        // Writing is stable: the second tree writes the same text.
        EXPECT_EQ(Written(second.packet), text);
        // Reading what was written finds nothing that reading the original did not.
        SRead again(text, false, pool);
        std::set<uint32_t> before;
        for (const auto& f : first.collector.m_findings)
            before.insert(f.code);
        for (const auto& f : again.collector.m_findings)
            EXPECT_TRUE(before.count(f.code)) << "new finding 0x" << std::hex << f.code;
        // An implication: the written text may fail to read only if the original failed too.
        EXPECT_TRUE(!again.failed || first.failed);
        // The packet wrapper: "<?xpacket begin='" with the UTF-8 byte-order mark, and the
        // end instruction with a line end.
        EXPECT_EQ(text.rfind("<?xpacket begin='\xEF\xBB\xBF'", 0), 0u);
        const std::string tail = "<?xpacket end='w'?>";
        // Searches from the end, so an earlier occurrence of the same characters would not be
        // mistaken for the trailer.
        const size_t end = text.rfind(tail);
        ASSERT_NE(end, std::string::npos);
        const std::string after = text.substr(end + tail.size());
        EXPECT_TRUE(after == "\n" || after == "\r\n") << after.size();
        const std::string path = std::string(folder) + "/" + std::to_string(packets) + ".xml";
        // Binary mode keeps the bytes as they were written, so xmllint sees the same line ends and
        // encoding as the reader did.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        // Collects the quoted paths so that a single xmllint run can check all the packets.
        written += " '" + path + "'";
    }
    // Guards against a test that passes because it found nothing: with no corpus the loop body
    // would never run.
    EXPECT_GT(packets, 100);
    // The outside check is skipped where xmllint is not installed. Otherwise its exit status must
    // be 0, which requires every listed file to parse.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout --nonet" + written).c_str()), 0);
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST(XmpPacket, SamplePacketReadsAsExpected) {
    std::string file = std::string(PDFA_SHARED_DIR) + "/corpus/samples/020-xmp/output_with_metadata_pymupdf.pdf";
    std::string packet = ExtractPacket(ReadFile(file));
    ASSERT_FALSE(packet.empty());
    SRead r(packet, true);
    ASSERT_TRUE(r.packet);
    EXPECT_FALSE(r.failed);
    XMP::CMeta* meta = r.Meta();
    XML::CUri* dc = meta->GetStandardNamespace(XMP::CMeta::eNsDublinCore);
    // This namespace is reached by interning its URI in the tree's own pool. The pool hands out
    // the object that the reader used for it, so it works as a key for GetProperty.
    XML::CUri* pdfx = meta->GetUriPool()->Intern(U(u"http://ns.adobe.com/pdfx/1.3/"));
    EXPECT_EQ(Utf8(meta->GetAbout()->GetText()), "");
    EXPECT_EQ(Utf8(meta->GetProperty(dc, U(u"source"))->GetValue()), "Martin Thoma");
    EXPECT_EQ(Utf8(meta->GetProperty(pdfx, U(u"Style"))->GetValue()), "FooBarStyle");
    EXPECT_EQ(Utf8(meta->GetProperty(pdfx, U(u"\u218223F0"))->GetValue()), "time");
    XMP::CArray* creator = meta->GetProperty(dc, U(u"creator"))->AsArray();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->GetKind(), XMP::eKindSeq);
    EXPECT_EQ(Utf8(creator->GetAt(0)->GetValue()), "John Doe");
    XMP::CArray* title = meta->GetProperty(dc, U(u"title"))->AsArray();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetKind(), XMP::eKindAlt);
    EXPECT_EQ(Utf8(title->GetLanguageValue(U(u"x-default"))), "Sample PDF with XMP Metadata");
    // The prefix is the one declared in the packet, which the reader keeps on the tree for later
    // writing.
    EXPECT_EQ(Utf8(meta->GetPrefix(pdfx)), "pdfx");
}

} // namespace
