// The document information dictionary and the XMP metadata: the PDF/A identification per part
// and level, the agreement of each Info entry with its XMP property (dates as instants, the
// x-default item, the one-item creator rule of PDF/A-1), the packet encoding, and extension
// schemas of the document metadata serving the other metadata streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_util.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using checkutil::Stream;

constexpr PDF::TPDFCompliance k1b = PDF::kCompliancePDFA1b;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;
constexpr PDF::TPDFCompliance k2u = PDF::kCompliancePDFA2u;

// Begins with a blank because the text is passed to XmpPacket as further attributes, next to those
// already there. kExtension uses all three prefixes and is not well-formed without them.
const std::string kExtensionNamespaces =
    " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
    "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"";
const std::string kExtension =
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaSchema:schema>Test</pdfaSchema:schema><pdfaSchema:namespaceURI>http://example.com/t/</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>t</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaProperty:name>Thing</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
    "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>x</pdfaProperty:description>"
    "</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>";

// Catalog 1, Pages 2, page 3, metadata 4, content 5, Info 6 (when given), page metadata 7.
std::string Doc(const std::string& packet, const std::string& info = "", const std::string& pageMetadata = "") {
    // The position in the vector fixes the object number. Slot 6 is filled with an empty
    // dictionary even without Info, so that the page metadata pushed after it is object 7 in
    // either case, as the page says.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R" +
            (pageMetadata.empty() ? std::string() : " /Metadata 7 0 R") + " >>",
        pdftest::MetadataStream(packet), Stream("", "0 0 m n"), info.empty() ? "<< >>" : info};
    if (!pageMetadata.empty())
        objects.push_back(pdftest::MetadataStream(pageMetadata));
    // The trailer names object 6 as Info only when an Info was given. The ID is there in both
    // cases, so its absence cannot disturb a test.
    return pdftest::BuildPdf(objects, info.empty() ? " /ID [<01> <01>]" : " /ID [<01> <01>] /Info 6 0 R");
}

// The packet in UTF-16 (big-endian): its byte-order mark stands where UTF-8 has its own.
std::string Utf16(const std::string& utf8) {
    // Widens byte by byte: "<x" becomes 00 3C 00 78. This is correct for ASCII and for the
    // byte-order mark, which is handled apart. Any other character beyond ASCII would come out as
    // several wrong ones, so the packets passed in must not contain any.
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            out += "\xFE\xFF";
            // Together with the increment of the loop this passes over all three bytes of the
            // mark.
            i += 2;
            continue;
        }
        out += '\0';
        out += utf8[i];
    }
    return out;
}

TEST(MetadataChecks, IdentificationAndInfoAgreement) {
    using pdftest::XmpPacket;
    // Two names, of which the first equals the Author used in the rows. PDF/A-1 still reports the
    // entry because of the second item, PDF/A-2 does not.
    const std::string creators = "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>";
    const std::string oneCreator = "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>";
    // The text equals the Info title, only the language differs. The finding in that row therefore
    // comes from the missing x-default item and not from the value.
    const std::string titleNoDefault =
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">T</rdf:li></rdf:Alt></dc:title>";
    const std::string titleDefault =
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>";
    const struct {
        const char* m_szName;
        // Info entries and XMP properties are paired in the rows. For dates the moment counts:
        // D:20200101120000+01'00' is 12:00 one hour ahead of UTC, that is 11:00 UTC, and agrees
        // with 2020-01-01T11:00:00Z. The same XMP text without the Z is reported as different.
        std::string m_file;
        PDF::TPDFCompliance m_nLevel;
        bool m_bPreAnalysis;
        // The findings that must appear. The codes separate two cases that are easily mixed up:
        // 0x8341053D when the XMP property for an Info entry is missing, and 0x8341053E when it is
        // there but does not agree.
        std::vector<uint32_t> m_present;
        // The findings that must not appear. Other codes are not looked at, so a row that lists
        // only absent codes does not say that the file conforms.
        std::vector<uint32_t> m_absent;
        // A part of the message that names the property or the allowed values, since one code
        // serves several properties. The conformance rows show how the allowed values depend on
        // the level: "A or U or B" for 2b, but "A or U" for 2u.
        const char* m_szText; // in the first present finding
    } cases[] = {
        {"2b with conformance U", Doc(XmpPacket("2", "U")), k2b, false, {}, {0x8341052E, 0x8341052B}, nullptr},
        {"2b with conformance b", Doc(XmpPacket("2", "b")), k2b, false, {0x8341052E}, {}, "A or U or B"},
        {"2u with conformance B", Doc(XmpPacket("2", "B")), k2u, false, {0x8341052E}, {}, "A or U"},
        {"1b with part 2", Doc(XmpPacket("2", "B")), k1b, false, {0x8341052E}, {}, "'1'"},
        {"no conformance", Doc(XmpPacket("1", "")), k1b, false, {0x8341052B}, {}, "conformance"},
        {"corr present", Doc(XmpPacket("2", "B", "<pdfaid:corr>1</pdfaid:corr>")), k2b, false, {0x8341052E}, {},
         "corr"},
        {"amd in a plain run", Doc(XmpPacket("2", "B", "<pdfaid:amd>1</pdfaid:amd>")), k2b, false, {},
         {0x8342052E, 0x8341052E}, nullptr},
        {"amd in pre-analysis", Doc(XmpPacket("2", "B", "<pdfaid:amd>1</pdfaid:amd>")), k2b, true, {0x8342052E}, {},
         "amd"},
        {"1b creator of two", Doc(XmpPacket("1", "B", creators), "<< /Author (Ann) >>"), k1b, false, {0x8341053E},
         {}, "dc:creator"},
        {"1b creator of one", Doc(XmpPacket("1", "B", oneCreator), "<< /Author (Ann) >>"), k1b, false, {},
         {0x8341053E, 0x8341053D}, nullptr},
        {"2b creator of two", Doc(XmpPacket("2", "B", creators), "<< /Author (Ann) >>"), k2b, false, {},
         {0x8341053E, 0x0341053E}, nullptr},
        {"title without x-default", Doc(XmpPacket("1", "B", titleNoDefault), "<< /Title (T) >>"), k1b, false,
         {0x8341053E}, {}, "dc:title"},
        {"title with x-default", Doc(XmpPacket("1", "B", titleDefault), "<< /Title (T) >>"), k1b, false, {},
         {0x8341053E}, nullptr},
        {"title missing in XMP", Doc(XmpPacket("1", "B"), "<< /Title (T) >>"), k1b, false, {0x8341053D}, {},
         "dc:title"},
        // Only recommended from PDF/A-2 on (a warning, which the run does not record).
        {"title missing in XMP, part 2", Doc(XmpPacket("2", "B"), "<< /Title (T) >>"), k2b, false, {}, {0x8341053D},
         nullptr},
        {"same instant with zones",
         Doc(XmpPacket("1", "B", "<xmp:CreateDate>2020-01-01T11:00:00Z</xmp:CreateDate>"),
             "<< /CreationDate (D:20200101120000+01'00') >>"),
         k1b, false, {}, {0x8341053E}, nullptr},
        {"XMP date without zone",
         Doc(XmpPacket("1", "B", "<xmp:CreateDate>2020-01-01T11:00:00</xmp:CreateDate>"),
             "<< /CreationDate (D:20200101120000+01'00') >>"),
         k1b, false, {0x8341053E}, {}, "xmp:CreateDate"},
        {"producer differs", Doc(XmpPacket("1", "B", "<pdf:Producer>A</pdf:Producer>"), "<< /Producer (B) >>"), k1b,
         false, {0x8341053E}, {}, "pdf:Producer"},
        {"UTF-16 packet in PDF/A-2", Doc(Utf16(XmpPacket("2", "B"))), k2b, false, {0x0341852F}, {}, "UTF-16"},
        {"UTF-16 packet in PDF/A-1", Doc(Utf16(XmpPacket("1", "B"))), k1b, false, {}, {0x0341852F}, nullptr},
        {"extension schema serves page metadata",
         Doc(XmpPacket("2", "B", kExtension, kExtensionNamespaces), "",
             XmpPacket("2", "B", "<t:Thing>x</t:Thing>", " xmlns:t=\"http://example.com/t/\"")),
         k2b, false, {}, {0x83410612}, nullptr},
    };
    for (const auto& c : cases) {
        const SResult r = Check(c.m_file, c.m_nLevel, c.m_bPreAnalysis);
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        for (uint32_t n : c.m_present)
            EXPECT_TRUE(r.Has(n)) << c.m_szName << std::hex << " 0x" << n << "\n" << r.Codes();
        for (uint32_t n : c.m_absent)
            EXPECT_FALSE(r.Has(n)) << c.m_szName << std::hex << " 0x" << n << "\n" << r.Codes();
        // The text is looked up under the first code of m_present, so the order within that list
        // matters and a row without present codes has to leave the text null.
        if (c.m_szText != nullptr && !c.m_present.empty()) {
            const checkutil::SFinding* p = r.Find(c.m_present[0]);
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << p->m_text;
        }
    }
    // Without the document's declaration the page's property is unknown.
    const SResult r = Check(Doc(XmpPacket("2", "B"), "",
                                XmpPacket("2", "B", "<t:Thing>x</t:Thing>", " xmlns:t=\"http://example.com/t/\"")),
                            k2b);
    // The counterpart to the last row of the table: the page metadata is the same, but the
    // document's packet carries no extension schema. It shows that the declaration is what makes
    // the property acceptable there.
    EXPECT_FALSE(r.m_bConforming) << r.Codes();
}

// The packet header of PDF/A metadata carries neither bytes nor encoding, at every part.
TEST(MetadataChecks, PacketHeaderWithoutDeprecatedAttributes) {
    // Used to find the place in the packet header where an attribute can be inserted. It has to
    // match the text that XmpPacket writes, character for character.
    const std::string id = "id=\"W5M0MpCehiHzreSzNTczkc9d\"";
    for (const char* szPart : {"1", "2"}) {
        const PDF::TPDFCompliance nLevel = szPart[0] == '1' ? k1b : k2b;
        const std::string packet = pdftest::XmpPacket(szPart, "B");
        // The insertion below adds the length of id to the position found. With npos that sum
        // would wrap round to a small number, and the attribute would land in the wrong place
        // without any error.
        ASSERT_NE(packet.find(id), std::string::npos);
        const SResult plain = Check(Doc(packet), nLevel);
        // The unchanged packet must not have the code, so that its appearance below can only be
        // due to the inserted attribute.
        EXPECT_FALSE(plain.Has(0x0A09C009)) << plain.Codes();
        // Each text begins with a blank, which keeps it apart from the closing quote of id. They
        // are tried one at a time, so each attribute is shown to be enough by itself.
        for (const char* szAttribute : {" bytes=\"1234\"", " encoding=\"UTF-8\""}) {
            std::string withAttribute = packet;
            withAttribute.insert(withAttribute.find(id) + id.size(), szAttribute);
            const SResult r = Check(Doc(withAttribute), nLevel);
            EXPECT_TRUE(r.Has(0x0A09C009)) << szPart << szAttribute << "\n" << r.Codes();
            EXPECT_FALSE(r.m_bConforming) << szPart << szAttribute;
        }
    }
}

TEST(MetadataChecks, FilteredMetadata) {
    const std::string packet = pdftest::XmpPacket("1", "B");
    // Entry n of the vector is object n + 1: index 3 is the document's metadata, object 4, and
    // index 5 the page's metadata, object 6. The second half of the test swaps the roles of these
    // two.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R /Metadata 6 0 R >>",
        "<< /Type /Metadata /Subtype /XML /Filter /ASCIIHexDecode /Length 0 >>\nstream\n\nendstream",
        Stream("", "0 0 m n"),
        pdftest::MetadataStream(packet)};
    // The document's metadata must not be filtered in PDF/A-1.
    const SResult r = Check(pdftest::BuildPdf(objects), k1b);
    const checkutil::SFinding* p = r.Find(0x00418608);
    ASSERT_NE(p, nullptr) << r.Codes();
    // The code is not specific to filters, so the message must also name the key.
    EXPECT_NE(p->m_text.find("Filter"), std::string::npos);
    // A page's metadata may be.
    std::string hex;
    // Taken as unsigned char, since a byte from 0x80 on, such as those of the byte-order mark,
    // could otherwise be negative and give a negative index after the shift. The byte EF becomes
    // the digits E and F.
    for (unsigned char ch : packet) {
        static const char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[ch >> 4];
        hex += kDigits[ch & 15];
    }
    // The end mark of ASCIIHexDecode. It is added before the size is taken, so Length counts it.
    hex += ">";
    // The document's metadata is unfiltered from here on. The page's stream is then the only one
    // with a Filter, and a finding could only be about that one.
    objects[3] = pdftest::MetadataStream(packet);
    objects[5] = "<< /Type /Metadata /Subtype /XML /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size()) +
                 " >>\nstream\n" + hex + "\nendstream";
    const SResult page = Check(pdftest::BuildPdf(objects), k1b);
    EXPECT_FALSE(page.Has(0x00418608)) << page.Codes();
    // Beyond the absence of the one code, the file must conform as a whole, so the filtered page
    // metadata may not cause a finding of another kind either.
    EXPECT_TRUE(page.m_bConforming) << page.Codes();
}

} // namespace
