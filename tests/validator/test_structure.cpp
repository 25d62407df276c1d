// Logical structure, marked content, optional content and the trees linked by Kids: the
// findings of each rule, pre-analysis hints only in pre-analysis, and trees of any shape
// (deep chains, wide elements, cycles, arrays holding themselves) end at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_util.h"
#include "corpus_util.h"
#include "validator/structurecheck.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using checkutil::Stream;

constexpr PDF::TPDFCompliance k1a = PDF::kCompliancePDFA1a;
constexpr PDF::TPDFCompliance k2a = PDF::kCompliancePDFA2a;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;
constexpr PDF::TPDFCompliance k3b = PDF::kCompliancePDFA3b;

// Catalog 1, Pages 2, page 3, metadata 4, content 5; extra objects from 6.
struct SDoc {
    // m_catalog and m_page are raw PDF text pasted just before the closing brackets of the catalog
    // and page dictionaries, so they hold complete key and value pairs, not a dictionary of their
    // own.
    std::string m_catalog;
    std::string m_page;
    std::string m_resources = "<< >>";
    std::string m_content;
    // Entry i becomes object 6 + i: m_extra[0] is 6 0 R and m_extra[3] is 9 0 R. The references
    // written as text in the tests depend on this, so inserting an entry in the middle renumbers
    // all that follow.
    std::vector<std::string> m_extra;
    // Part and conformance go into the XMP packet alone. The level a file is checked against is a
    // separate argument of Check, so a test that cares about both has to set both.
    std::string m_part = "2";
    std::string m_conformance = "B";
    std::string m_xmpProperties;

    std::string Build() const {
        // The position in this list is the object number, counted from 1. The references 2 0 R to
        // 5 0 R inside the texts, and those in the tests, rely on this order.
        std::vector<std::string> objects{
            "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + m_catalog + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + m_resources + " /Contents 5 0 R" +
                m_page + " >>",
            pdftest::MetadataStream(pdftest::XmpPacket(m_part, m_conformance, m_xmpProperties)),
            Stream("", m_content)};
        objects.insert(objects.end(), m_extra.begin(), m_extra.end());
        return pdftest::BuildPdf(objects);
    }
};

// A count of zero gives an empty string, which the tests use to write a list without its filler.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A tagged page: root 6, one element 7 (S P, Pg the page, K kids), ParentTree 8 mapping
// StructParents 0 to [7 0 R].
SDoc Tagged(const std::string& content, const std::string& kids = "0", const std::string& elementExtra = "") {
    // The kids text is placed after /K as it stands: a number, one dictionary, or several kids in
    // brackets of their own. Tests replace m_extra[1] or m_extra[2] afterwards to change the
    // element or the parent tree.
    SDoc d;
    d.m_catalog = " /StructTreeRoot 6 0 R /MarkInfo << /Marked true >>";
    d.m_page = " /StructParents 0";
    d.m_content = content;
    // The entry for key 0 is an array indexed by MCID. It has one slot, so MCID 0 leads to element
    // 7, while MCID 5 lies beyond the entry.
    d.m_extra = {"<< /Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R >>",
                 "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K " + kids + elementExtra + " >>",
                 "<< /Nums [0 [7 0 R]] >>"};
    return d;
}

// The rows bracket the limit: 49 levels pass and the 50th is reported. With 60 BMC and 60 EMC
// neither an unmatched end nor an open level may appear, so the ends of levels beyond the limit
// must still be paired with their beginnings. With 50 BMC and 49 EMC one level stays open.
TEST(MarkedContent, FiftiethNestedLevelIsReportedAndItsEndPopsNothingElse) {
    const struct {
        int m_nBegin;
        int m_nEnd;
        bool m_bOverflow;
        bool m_bUnderflow; // an EMC with nothing open (pre-analysis)
        bool m_bOpen;      // levels left open at the end (pre-analysis)
    } cases[] = {
        {49, 49, false, false, false},
        {50, 50, true, false, false},
        {50, 49, true, false, true},
        {60, 60, true, false, false},
        {49, 50, false, true, false},
    };
    for (const auto& c : cases) {
        SDoc d;
        d.m_content = Repeat("/P BMC ", c.m_nBegin) + Repeat("EMC ", c.m_nEnd);
        // The third argument switches pre-analysis on; calls that leave it out run without it. The
        // last two codes below are expected in pre-analysis, so this loop needs it.
        const SResult r = Check(d.Build(), k2b, true);
        const std::string name = std::to_string(c.m_nBegin) + " BMC, " + std::to_string(c.m_nEnd) + " EMC";
        EXPECT_EQ(r.Has(0x80410519), c.m_bOverflow) << name << "\n" << r.Codes();
        EXPECT_EQ(r.Has(0x83420519), c.m_bUnderflow) << name << "\n" << r.Codes();
        EXPECT_EQ(r.Has(0x83420502), c.m_bOpen) << name << "\n" << r.Codes();
    }
    // Outside pre-analysis an unmatched EMC is only traced.
    SDoc d;
    d.m_content = "EMC";
    EXPECT_FALSE(Check(d.Build(), k2b).Has(0x83420519));
}

// From the rows: 0x03428628 is an MCID the parent tree has no slot for, 0x03428629 an element that
// does not list the MCID among its kids, and 0x03428607 a page on which no reference was resolved.
// The MCR with Stm is not matched although object 5 is the page's own content, and an MCID inside
// an artifact is not looked up, even when it is out of range.
TEST(MarkedContent, IdentifiersAgainstTheParentTree) {
    const struct {
        const char* m_szName;
        SDoc m_doc;
        bool m_bPreAnalysis;
        // Codes in m_present must be found and codes in m_absent must not. A code in neither list
        // is left open for that row, as 0x03428607 is for the MCR naming another stream.
        std::vector<uint32_t> m_present;
        std::vector<uint32_t> m_absent;
    } cases[] = {
        {"matching MCID", Tagged("/P <</MCID 0>> BDC EMC"), true, {}, {0x03428628, 0x03428629, 0x03428607}},
        {"MCID beyond the entry", Tagged("/P <</MCID 5>> BDC EMC"), true, {0x03428628, 0x03428607}, {}},
        {"MCID beyond the entry, plain run", Tagged("/P <</MCID 5>> BDC EMC"), false, {}, {0x03428628, 0x03428607}},
        {"element without the kid", Tagged("/P <</MCID 0>> BDC EMC", "1"), true, {0x03428629}, {0x03428628}},
        {"MCR kid", Tagged("/P <</MCID 0>> BDC EMC", "<< /Type /MCR /MCID 0 >>"), true, {}, {0x03428629, 0x03428607}},
        {"MCR naming another stream", Tagged("/P <</MCID 0>> BDC EMC", "<< /Type /MCR /MCID 0 /Stm 5 0 R >>"), true,
         {0x03428629}, {}},
        {"no marked content", Tagged("0 0 m n"), true, {0x03428607}, {}},
        {"MCID in an artifact", Tagged("/Artifact <</MCID 5>> BDC EMC /P <</MCID 0>> BDC EMC"), true, {},
         {0x03428628}},
    };
    for (const auto& c : cases) {
        const SResult r = Check(c.m_doc.Build(), k2b, c.m_bPreAnalysis);
        for (uint32_t n : c.m_present)
            EXPECT_TRUE(r.Has(n)) << c.m_szName << std::hex << " 0x" << n << "\n" << r.Codes();
        for (uint32_t n : c.m_absent)
            EXPECT_FALSE(r.Has(n)) << c.m_szName << std::hex << " 0x" << n << "\n" << r.Codes();
    }
    // The page without references is marked for the converter.
    const SResult r = Check(Tagged("0 0 m n").Build(), k2b, true);
    // m_flags is indexed by object number, so 3 is the page and 7, further down, the element. The
    // size is asserted first because a failed ASSERT leaves the test before the index is used.
    ASSERT_GT(r.m_flags.size(), 3u);
    EXPECT_TRUE(r.m_flags[3] & 0x10000);
    // Structure elements are marked, with ActualText too.
    const SResult a = Check(Tagged("/P <</MCID 0>> BDC EMC", "0", " /ActualText (x)").Build(), k2b);
    ASSERT_GT(a.m_flags.size(), 7u);
    // The mask covers two bits, 0x20000 and 0x40000, and both must be set. Testing the masked
    // value for non-zero would pass with just one of them.
    EXPECT_EQ(a.m_flags[7] & 0x60000, 0x60000u);
}

TEST(MarkedContent, ReferencesOfAnElementOfManyKidsAreFoundAsAmongFew) {
    // An element of many kids is looked up through its references by key, one of few by a scan
    // of its kids: both find the same references. Object 9 is an annotation of the page with
    // StructParent 1 (the element), object 10 another page.
    const struct {
        const char* m_szName;
        const char* m_szKid;
        // The two flags say whether the element's kids lead back to MCID 0 of the page and to
        // annotation 9. The findings report a missing reference, so the expectations below negate
        // them.
        bool m_bMcidFound;
        bool m_bAnnotationFound;
    } cases[] = {
        {"MCID kid", "0", true, false},
        {"another MCID", "1", false, false},
        {"MCR kid", "<< /Type /MCR /MCID 0 >>", true, false},
        {"MCR of the page", "<< /Type /MCR /MCID 0 /Pg 3 0 R >>", true, false},
        {"MCR of another page", "<< /Type /MCR /MCID 0 /Pg 10 0 R >>", false, false},
        {"MCR of a stream", "<< /Type /MCR /MCID 0 /Stm 5 0 R >>", false, false},
        {"MCR of a direct page", "<< /Type /MCR /MCID 0 /Pg << /Type /Page >> >>", false, false},
        {"MCR without MCID", "<< /Type /MCR >>", false, false},
        {"object reference", "<< /Type /OBJR /Obj 9 0 R >>", false, true},
        {"object reference on the page", "<< /Type /OBJR /Obj 9 0 R /Pg 3 0 R >>", false, true},
        {"object reference on another page", "<< /Type /OBJR /Obj 9 0 R /Pg 10 0 R >>", false, false},
        {"reference to another object", "<< /Type /OBJR /Obj 10 0 R >>", false, false},
        {"both", "0 << /Type /OBJR /Obj 9 0 R >>", true, true},
        {"both, with a direct object among the kids", "0 << /Type /OBJR /Obj 9 0 R >> << /Type /OBJR /Obj << >> >>",
         true, true},
    };
    for (const auto& c : cases) {
        // The kid under test is followed by 0 or 20 kids with MCID 100, which the content does not
        // use. The row "MCID kid" thus gives /K [0] and then /K [0 100 100 ...]. The filler may
        // change how the lookup is done but not its result, so both runs share one expectation.
        for (const int nOtherKids : {0, 20}) {
            SDoc d = Tagged("/P <</MCID 0>> BDC EMC", std::string("[") + c.m_szKid + Repeat(" 100", nOtherKids) + "]");
            d.m_page += " /Annots [9 0 R]";
            // Key 0 serves the page's StructParents and holds an array indexed by MCID. Key 1
            // serves the annotation's StructParent and names the element directly, since an
            // annotation belongs to one element as a whole.
            d.m_extra[2] = "<< /Nums [0 [7 0 R] 1 7 0 R] >>";
            // The order of the two push_back calls makes the annotation object 9 and the other
            // page object 10, the numbers used in the table and in Annots.
            d.m_extra.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /StructParent 1 /P 3 0 R >>");
            d.m_extra.push_back("<< /Type /Page /MediaBox [0 0 10 10] >>");
            const SResult r = Check(d.Build(), k2b, true);
            const std::string name = std::string(c.m_szName) + (nOtherKids > 0 ? ", many kids" : ", few kids");
            EXPECT_EQ(r.Has(0x03428629), !c.m_bMcidFound) << name << "\n" << r.Codes();
            EXPECT_EQ(r.Has(0x0342862A), !c.m_bAnnotationFound) << name << "\n" << r.Codes();
        }
    }
}

TEST(MarkedContent, FormWithStructParentMustNotUseIdentifiers) {
    // The element refers to the form by an object reference, so the form's StructParent is it.
    SDoc d = Tagged("/X Do /P <</MCID 0>> BDC EMC", "[0 << /Type /OBJR /Obj 9 0 R >>]");
    d.m_resources = "<< /XObject << /X 9 0 R >> >>";
    d.m_extra[2] = "<< /Nums [0 [7 0 R] 1 7 0 R] >>";
    // The form becomes object 9. Its StructParent makes the whole form one item of the structure,
    // yet its own content also carries an MCID, and this combination is what 0x83420603 reports.
    // The marked content on the page itself is in order.
    d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /StructParent 1", "/P <</MCID 0>> BDC EMC"));
    const SResult r = Check(d.Build(), k2b, true);
    EXPECT_TRUE(r.Has(0x83420603)) << r.Codes();
    EXPECT_FALSE(r.Has(0x0342862A)) << r.Codes();
}

TEST(MarkedContent, AssociatedFilesAtPointsOnlyInPartThree) {
    SDoc d;
    // The DP operator in the content names its property list /A, which this resource resolves to
    // object 6, the array of file specifications.
    d.m_resources = "<< /Properties << /A 6 0 R >> >>";
    d.m_content = "/AF /A DP";
    d.m_extra = {"[<< /Type /Filespec /F (a.txt) >>]"};
    d.m_part = "3";
    EXPECT_TRUE(Check(d.Build(), k3b).Has(0x00418609));
    // Content and resources stay the same. Metadata part and checked level change together, so the
    // difference in the finding comes from the part.
    d.m_part = "2";
    EXPECT_FALSE(Check(d.Build(), k2b).Has(0x00418609));
}

TEST(OptionalContent, UsageMarkedAndConfigurationsChecked) {
    const std::string groups = "<< /Type /OCG /Name (One) >>";
    SDoc d;
    d.m_resources = "<< /Properties << /L 6 0 R >> >>";
    d.m_content = "/OC /L BDC EMC";
    // The catalog holds several defects at once. Group 8 is missing from Order, D has an AS entry,
    // D and the first entry of Configs are both named Layers, and the second entry of Configs has
    // no name. Group 7 sits in a nested array of Order, which must count as listed.
    d.m_catalog = " /OCProperties << /OCGs [6 0 R 7 0 R 8 0 R] /D << /Name (Layers) /Order [6 0 R [7 0 R]] /AS [] >> "
                  "/Configs [<< /Name (Layers) >> << >>] >>";
    d.m_extra = {groups, "<< /Type /OCG /Name (Two) >>", "<< /Type /OCG /Name (Three) >>"};
    const SResult r = Check(d.Build(), k2b);
    ASSERT_GT(r.m_flags.size(), 8u);
    // The content uses group 6 through the property /L, so that group is marked. Group 7 is listed
    // in OCGs but used by no content, and must stay unmarked.
    EXPECT_TRUE(r.m_flags[6] & 0x80000);
    EXPECT_FALSE(r.m_flags[7] & 0x80000);
    const checkutil::SFinding* p = r.Find(0x0041861F);
    ASSERT_NE(p, nullptr) << r.Codes();
    // A count of 1 shows that the nested group Two was found in Order; otherwise it would be
    // missing as well as Three.
    EXPECT_EQ(p->m_nCount, 1);
    EXPECT_NE(p->m_text.find("Three"), std::string::npos) << p->m_text;
    EXPECT_TRUE(r.Has(0x0041861E)) << r.Codes();
    EXPECT_TRUE(r.Has(0x00418608)) << r.Codes(); // AS
    EXPECT_TRUE(r.Has(0x00418604)) << r.Codes(); // a configuration without a name
    // D without a name.
    d.m_catalog = " /OCProperties << /OCGs [6 0 R] /D << /Order [6 0 R] >> >>";
    // The groups 7 and 8 are still in the file but no longer in OCGs, and Configs is gone, so the
    // unnamed D is the one configuration left to report.
    EXPECT_TRUE(Check(d.Build(), k2b).Has(0x00418604));
}

TEST(OptionalContent, OrderHoldingItselfEnds) {
    SDoc d;
    // Order is object 8, an array that contains itself directly, again in an inner array, and
    // through object 9, which in turn holds itself and 8. Group 6 can be reached on the way and
    // group 7 cannot, so the walk must end and still report Two.
    d.m_catalog = " /OCProperties << /OCGs [6 0 R 7 0 R] /D << /Name (D) /Order 8 0 R >> >>";
    d.m_extra = {"<< /Type /OCG /Name (One) >>", "<< /Type /OCG /Name (Two) >>", "[8 0 R 6 0 R [8 0 R 9 0 R]]",
                 "[9 0 R 8 0 R]"};
    const SResult r = Check(d.Build(), k2b);
    EXPECT_TRUE(r.m_bValidated);
    const checkutil::SFinding* p = r.Find(0x0041861F);
    ASSERT_NE(p, nullptr) << r.Codes();
    EXPECT_NE(p->m_text.find("Two"), std::string::npos);
    // The time bound catches a walk that does end but visits the same arrays over and over before
    // it does.
    EXPECT_LT(r.m_dSeconds, 2.0);
}

TEST(Structure, ElementRules) {
    const std::string root = "<< /Type /StructTreeRoot /K 7 0 R >>";
    // rootObject becomes object 6 and the elements follow from 7, so a row's first element is the
    // 7 0 R that the root's K names. In the row "kid listed by two elements", object 9 is a kid of
    // both 7 and 8 while its P names 8, so reaching it from 7 gives a wrong parent.
    auto doc = [&](const std::vector<std::string>& elements, const std::string& rootObject) {
        SDoc d;
        d.m_catalog = " /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en)";
        d.m_extra.push_back(rootObject);
        d.m_extra.insert(d.m_extra.end(), elements.begin(), elements.end());
        return d;
    };
    const struct {
        const char* m_szName;
        SDoc m_doc;
        PDF::TPDFCompliance m_nLevel;
        // The role map rows depend on the level: THead must be mapped in PDF/A-1a but stands on
        // its own in PDF/A-2a. The chain /A to /B to /P is followed to a standard type, while /A
        // to /B to /A never reaches one and is reported.
        uint32_t m_nCode; // 0: none of these findings
        const char* m_szText;
    } cases[] = {
        {"THead unmapped in PDF/A-1a", doc({"<< /Type /StructElem /S /THead /P 6 0 R >>"}, root), k1a, 0x00418607,
         "standard"},
        {"THead mapped to TR in PDF/A-1a",
         doc({"<< /Type /StructElem /S /THead /P 6 0 R >>"},
             "<< /Type /StructTreeRoot /K 7 0 R /RoleMap << /THead /TR >> >>"),
         k1a, 0, nullptr},
        {"THead in PDF/A-2a", doc({"<< /Type /StructElem /S /THead /P 6 0 R >>"}, root), k2a, 0, nullptr},
        {"role map cycle", doc({"<< /Type /StructElem /S /A /P 6 0 R >>"},
                               "<< /Type /StructTreeRoot /K 7 0 R /RoleMap << /A /B /B /A >> >>"),
         k2a, 0x00418607, "standard"},
        {"role map chain", doc({"<< /Type /StructElem /S /A /P 6 0 R >>"},
                               "<< /Type /StructTreeRoot /K 7 0 R /RoleMap << /A /B /B /P >> >>"),
         k2a, 0, nullptr},
        {"kid of another type", doc({"<< /Type /StructElem /S /P /P 6 0 R /K << /Type /Sect >> >>"}, root), k2a,
         0x80410607, "StructElem, MCR or OBJR"},
        {"MCR without a page", doc({"<< /Type /StructElem /S /P /P 6 0 R /K << /Type /MCR /MCID 0 >> >>"}, root), k2a,
         0x80410604, "Pg"},
        {"wrong parent", doc({"<< /Type /StructElem /S /P /P 7 0 R >>"}, root), k2a, 0x80410607, "P"},
        {"kid listed by two elements",
         doc({"<< /Type /StructElem /S /Sect /P 6 0 R /K [8 0 R 9 0 R] >>", "<< /Type /StructElem /S /P /P 7 0 R /K 9 0 R >>",
              "<< /Type /StructElem /S /P /P 8 0 R >>"},
             root),
         k2a, 0x80410607, "P"},
        {"Pg not a page", doc({"<< /Type /StructElem /S /P /P 6 0 R /Pg 6 0 R >>"}, root), k2a, 0x80410603, "page"},
    };
    for (const auto& c : cases) {
        const SResult r = Check(c.m_doc.Build(), c.m_nLevel);
        if (c.m_nCode == 0) {
            // A row without a code checks that these four findings are absent. Other findings are
            // not looked at, so such a row does not claim that the document conforms.
            for (uint32_t n : {0x00418607u, 0x80410607u, 0x80410604u, 0x80410603u})
                EXPECT_FALSE(r.Has(n)) << c.m_szName << "\n" << r.Codes();
            continue;
        }
        const checkutil::SFinding* p = r.Find(c.m_nCode);
        // ASSERT is needed because p is dereferenced next. It leaves the whole test, so the rows
        // after a failing one do not run.
        ASSERT_NE(p, nullptr) << c.m_szName << "\n" << r.Codes();
        EXPECT_NE(p->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << p->m_text;
    }
}

// Language identifiers at level a, wherever a language is named: the catalog, a structure
// element, a marked-content sequence and the metadata's xml:lang. Level b does not check them.
TEST(Language, IdentifiersAreCheckedAtLevelA) {
    // Puts the language in the one place szWhere names and leaves the others without a Lang, so a
    // finding can be traced to that place. A szWhere that matches no branch would leave the
    // document without a language.
    auto place = [](const char* szWhere, const std::string& lang, const std::string& part) {
        SDoc d = Tagged("/P <</MCID 0>> BDC EMC");
        d.m_part = part;
        d.m_conformance = "A";
        // lang is PDF source including its delimiters. The row "()" is therefore not empty here
        // and writes /Lang (), an empty language that must be accepted, whereas an empty lang
        // omits the key.
        const std::string entry = lang.empty() ? std::string() : " /Lang " + lang;
        if (std::string(szWhere) == "catalog")
            d.m_catalog += entry;
        else if (std::string(szWhere) == "element")
            d.m_extra[1] = "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0" + entry + " >>";
        else if (std::string(szWhere) == "content")
            d.m_content = "/Span <<" + entry + " >> BDC /P <</MCID 0>> BDC EMC EMC";
        return d;
    };
    const struct {
        const char* m_szWhere;
        const char* m_szLang;
        bool m_bValid;
    } cases[] = {
        {"catalog", "(en-US)", true},   {"catalog", "()", true},        {"catalog", "(15-HR)", false},
        {"catalog", "(-BG)", false},    {"catalog", "(en-12)", false},  {"element", "(i-cherokee)", true},
        {"element", "(az/Latn)", false}, {"content", "(ru-petr1708)", true},
        // A Cyrillic tag, as UTF-16 with its byte order mark.
        {"content", "<FEFF0430043D002D00430041>", false}, {"content", "(de_AT)", false},
    };
    for (const auto& c : cases)
        for (const char* szPart : {"1", "2"}) {
            // The level follows the part written into the metadata: "1" gives k1a and "2" gives
            // k2a, so the file claims the level it is checked against.
            const PDF::TPDFCompliance nLevel = szPart[0] == '1' ? k1a : k2a;
            const SResult r = Check(place(c.m_szWhere, c.m_szLang, szPart).Build(), nLevel);
            // The code 0x00418607 is also used for structure types that are not standard, as
            // ElementRules shows. The text has to name the key Lang too, or another finding could
            // pass for this one.
            bool bReported = false;
            for (const checkutil::SFinding& f : r.m_findings)
                bReported = bReported || (f.m_nCode == 0x00418607 && f.m_text.find("key Lang") != std::string::npos);
            EXPECT_EQ(bReported, !c.m_bValid) << c.m_szWhere << " " << c.m_szLang << " PDF/A-" << szPart << "a\n"
                                              << r.Codes();
            // An invalid language must also cost the file its conformity. For valid ones nothing
            // is asserted about conformity, just that no language finding appears.
            if (!c.m_bValid)
                EXPECT_FALSE(r.m_bConforming) << c.m_szWhere << " " << c.m_szLang;
        }
    // Level b reads no language.
    SDoc b = place("catalog", "(15-HR)", "2");
    b.m_conformance = "B";
    EXPECT_FALSE(Check(b.Build(), k2b).Has(0x00418607)) << Check(b.Build(), k2b).Codes();
    // The metadata's languages.
    SDoc x = place("catalog", "(en)", "2");
    // The catalog's language is valid here, so de/AT in the title is the one malformed tag;
    // x-default beside it is well formed. The metadata finding has a code of its own, 0x0342C884.
    x.m_xmpProperties = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li><rdf:li xml:lang=\"de/AT\">T"
                        "</rdf:li></rdf:Alt></dc:title>";
    EXPECT_TRUE(Check(x.Build(), k2a).Has(0x0342C884)) << Check(x.Build(), k2a).Codes();
    x.m_conformance = "B";
    EXPECT_FALSE(Check(x.Build(), k2b).Has(0x0342C884));
}

// Files identifiers: two strings, neither empty.
TEST(FileIdentifier, TwoNonEmptyStrings) {
    // Builds a file of its own rather than an SDoc because the text under test belongs in the
    // trailer. The metadata is object 3 here, and the page tree is empty.
    auto file = [](const std::string& trailer) {
        return pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>",
                                  "<< /Type /Pages /Kids [] /Count 0 >>",
                                  pdftest::MetadataStream(pdftest::XmpPacket("2", "B"))},
                                 trailer);
    };
    const struct {
        const char* m_szTrailer;
        uint32_t m_nCode; // 0: no finding about the identifier
    } cases[] = {
        {" /ID [<01> <02>]", 0},          {"", 0x00418111},         {" /ID [<> <>]", 0x80410603},
        {" /ID [<01> <>]", 0x80410603},   {" /ID [<01>]", 0x80410603}, {" /ID (abc)", 0x80410603},
        {" /ID [<01> /X]", 0x80410603},
    };
    for (const auto& c : cases) {
        const SResult r = Check(file(c.m_szTrailer), k2b);
        // Both codes are checked in each row. A missing ID must give 0x00418111 and not the other,
        // a malformed one 0x80410603 and not the other, and with m_nCode 0 neither may appear.
        for (uint32_t n : {0x00418111u, 0x80410603u})
            EXPECT_EQ(r.Has(n), n == c.m_nCode) << c.m_szTrailer << "\n" << r.Codes();
    }
}

// A chain of n nested elements from object 7 on.
SDoc Chain(int n) {
    SDoc d;
    d.m_catalog = " /StructTreeRoot 6 0 R";
    d.m_extra.push_back("<< /Type /StructTreeRoot /K 7 0 R >>");
    // Element i is object 7 + i, its parent the object before it and its kid the one after.
    // Chain(2) gives object 7 with /P 6 0 R /K 8 0 R and object 8 with /P 7 0 R and no K. In "/S
    // /P /P" the first /P is the structure type and the second the key of the parent.
    for (int i = 0; i < n; ++i) {
        const int nObj = 7 + i;
        d.m_extra.push_back("<< /S /P /P " + std::to_string(nObj - 1) + " 0 R" +
                            (i + 1 < n ? " /K " + std::to_string(nObj + 1) + " 0 R" : std::string()) + " >>");
    }
    return d;
}

// The depth counts from 0 at the first element. Chain(401) ends at depth 400 and passes, while
// Chain(402) ends at 401, the number looked for in the message.
TEST(Structure, DepthHintOnlyBeyondFourHundredAndOnlyInPreAnalysis) {
    EXPECT_FALSE(Check(Chain(401).Build(), k2b, true).Has(0x0342862B));
    const SResult r = Check(Chain(402).Build(), k2b, true);
    ASSERT_TRUE(r.Has(0x0342862B)) << r.Codes();
    EXPECT_NE(r.Find(0x0342862B)->m_text.find("401"), std::string::npos);
    EXPECT_FALSE(Check(Chain(402).Build(), k2b).Has(0x0342862B));
}

TEST(Structure, DeepAndWideTreesEndInSeconds) {
    // Sanitized builds run slower, so they get smaller trees and longer limits. If the walk took a
    // stack frame for each level, a chain of this length could exhaust the stack.
    const SResult deep = Check(Chain(tooltest::kSanitized ? 20000 : 100000).Build(), k2b);
    EXPECT_TRUE(deep.m_bValidated);
    EXPECT_LT(deep.m_dSeconds, tooltest::kSanitized ? 60.0 : 10.0);
    // The parent links of the chain are correct at each level, so a report here would mean that
    // the walk lost track of the parent.
    EXPECT_FALSE(deep.Has(0x80410607)) << deep.Codes();
    SDoc wide;
    wide.m_catalog = " /StructTreeRoot 6 0 R";
    wide.m_extra.push_back("<< /Type /StructTreeRoot /K 7 0 R >>");
    const int nKids = tooltest::kSanitized ? 100000 : 1000000;
    // The kids are direct dictionaries inside the one K array, so they have no object numbers.
    // Each names its parent as 7 0 R, which must be accepted for all of them.
    wide.m_extra.push_back("<< /S /Div /P 6 0 R /K [" + Repeat("<</S/P/P 7 0 R>>", nKids) + "] >>");
    const SResult r = Check(wide.Build(), k2b);
    EXPECT_TRUE(r.m_bValidated);
    EXPECT_LT(r.m_dSeconds, tooltest::kSanitized ? 120.0 : 20.0);
    EXPECT_FALSE(r.Has(0x80410607)) << r.Codes();
}

TEST(Trees, NumberTreeRules) {
    // nodes[0] becomes object 8, the root of the parent tree, and the others follow from 9. Object
    // 7 is the structure element the keys map to.
    auto doc = [](const std::vector<std::string>& nodes) {
        SDoc d;
        d.m_catalog = " /StructTreeRoot 6 0 R";
        d.m_extra.push_back("<< /Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R >>");
        d.m_extra.push_back("<< /S /P /P 6 0 R >>");
        d.m_extra.insert(d.m_extra.end(), nodes.begin(), nodes.end());
        return d;
    };
    const struct {
        const char* m_szName;
        SDoc m_doc;
        // For "wrong high limit" the keys are 0 and 5 but Limits is [0 4], so the second limit is
        // reported. For "intermediate limits" the leaves cover 0 to 3 and 7 to 9, and the node
        // above them correctly has [0 9]; the gap between the leaves is no error.
        uint32_t m_nCode; // 0: no tree finding
        const char* m_szText;
    } cases[] = {
        {"root with Kids and Nums", doc({"<< /Kids [9 0 R] /Nums [0 7 0 R] >>", "<< /Nums [0 7 0 R] /Limits [0 0] >>"}),
         0x00418608, "Nums"},
        {"wrong high limit", doc({"<< /Kids [9 0 R] >>", "<< /Nums [0 7 0 R 5 7 0 R] /Limits [0 4] >>"}), 0x80410607,
         "Limits[1]"},
        {"intermediate limits",
         doc({"<< /Kids [9 0 R] >>", "<< /Kids [10 0 R 11 0 R] /Limits [0 9] >>",
              "<< /Nums [0 7 0 R 3 7 0 R] /Limits [0 3] >>", "<< /Nums [7 7 0 R 9 7 0 R] /Limits [7 9] >>"}),
         0, nullptr},
        {"key not an integer", doc({"<< /Nums [(a) 7 0 R] >>"}), 0x80410603, "Nums[0]"},
        {"kid missing Limits", doc({"<< /Kids [9 0 R] >>", "<< /Nums [0 7 0 R] >>"}), 0x80410604, "Limits"},
        {"kid is the root", doc({"<< /Kids [8 0 R] >>"}), 0x80410609, "8 0 R"},
    };
    for (const auto& c : cases) {
        const SResult r = Check(c.m_doc.Build(), k2b);
        if (c.m_nCode == 0) {
            for (uint32_t n : {0x00418608u, 0x80410607u, 0x80410603u, 0x80410604u, 0x80410609u})
                EXPECT_FALSE(r.Has(n)) << c.m_szName << "\n" << r.Codes();
            continue;
        }
        const checkutil::SFinding* p = r.Find(c.m_nCode);
        ASSERT_NE(p, nullptr) << c.m_szName << "\n" << r.Codes();
        EXPECT_NE(p->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << p->m_text;
    }
    // A deep chain of nodes ends at the depth bound with a finding, without recursion to the end.
    std::vector<std::string> chain;
    const int n = 100000;
    // Node i is object 8 + i and points to 9 + i. The last one holds the key 0, so [0 0] is right
    // at each level and the depth is what remains to be reported.
    for (int i = 0; i < n; ++i)
        chain.push_back(i + 1 < n ? "<< /Kids [" + std::to_string(9 + i) + " 0 R] /Limits [0 0] >>"
                                  : "<< /Nums [0 7 0 R] /Limits [0 0] >>");
    const SResult r = Check(doc(chain).Build(), k2b);
    EXPECT_TRUE(r.m_bValidated);
    // A tree that is too deep gives the same code as the row where a node is its own kid.
    EXPECT_TRUE(r.Has(0x80410609)) << r.Codes();
}

// Walks the fields of the AcroForm with the field check (the annotation checks call it), and a
// name tree the test puts there as "NameTree" with the name-tree hook.
class CFieldValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    bool OnAcroForm(const PDF::CObjectPtr& pForm) override {
        // The tree is optional: the field tests do not write it, and the name-tree test gives an
        // empty Fields array, so each test drives one half of this method. The root is passed as
        // both arguments.
        PDF::CObjectPtr pTree = pForm["NameTree"];
        if (!pTree.IsNull())
            OnNameTreeNode(pTree, pTree);
        PDF::CObjectPtr pFields = pForm["Fields"];
        // A missing Fields counts as an empty list. The empty pointer stands for the parent of a
        // top field, which has none; a Parent entry there is what the row "top field with Parent"
        // expects to be reported.
        for (int i = 0, n = pFields.IsNull() ? 0 : pFields->GetSize(); i < n; ++i)
            CheckFieldNode(pFields[i], PDF::CObjectPtr());
        // Read after the loop, so that a signature met in any of the fields has been taken into
        // account.
        m_bSawSignature = m_bSignaturePresent;
        return true;
    }
    // Static because Check is given the class as a template argument and hands back just an
    // SResult, so the test has no validator object to ask.
    static bool m_bSawSignature;
};
bool CFieldValidator::m_bSawSignature = false;

TEST(Trees, FieldHierarchy) {
    // fields[0] becomes object 6, the one field listed in Fields. The rest, from 7 on, are reached
    // through Kids.
    auto doc = [](const std::vector<std::string>& fields) {
        SDoc d;
        d.m_catalog = " /AcroForm << /Fields [6 0 R] >>";
        d.m_extra = fields;
        return d;
    };
    const struct {
        const char* m_szName;
        SDoc m_doc;
        uint32_t m_nCode;
        const char* m_szText;
        // In the signed row FT is on field 6 and V on its widget 7. The signature counts only when
        // the type inherited from the parent and the value of the kid are put together; without V
        // the field is unsigned.
        bool m_bSigned;
    } cases[] = {
        {"top field with Parent", doc({"<< /T (a) /Parent 6 0 R >>"}), 0x00418608, "Parent", false},
        {"kid without Parent", doc({"<< /T (a) /Kids [7 0 R] >>", "<< /T (b) >>"}), 0x80410604, "Parent", false},
        {"kid naming another parent", doc({"<< /T (a) /Kids [7 0 R] >>", "<< /T (b) /Parent 7 0 R >>"}), 0x80410607,
         "Parent", false},
        {"cycle", doc({"<< /T (a) /Kids [7 0 R] >>", "<< /T (b) /Parent 6 0 R /Kids [6 0 R] >>"}), 0x80410609,
         "cyclic", false},
        {"signed signature widget",
         doc({"<< /T (s) /FT /Sig /Kids [7 0 R] >>", "<< /Parent 6 0 R /Subtype /Widget /V << /Type /Sig >> >>"}), 0,
         nullptr, true},
        {"unsigned signature widget", doc({"<< /T (s) /FT /Sig /Kids [7 0 R] >>", "<< /Parent 6 0 R /Subtype /Widget >>"}),
         0, nullptr, false},
    };
    for (const auto& c : cases) {
        // The static keeps its value from one row to the next, and OnAcroForm writes it only when
        // it is called. Clearing it stops a signed row from answering for a later one.
        CFieldValidator::m_bSawSignature = false;
        const SResult r = Check<CFieldValidator>(c.m_doc.Build(), k2b);
        EXPECT_EQ(CFieldValidator::m_bSawSignature, c.m_bSigned) << c.m_szName;
        if (c.m_nCode == 0)
            continue;
        const checkutil::SFinding* p = r.Find(c.m_nCode);
        ASSERT_NE(p, nullptr) << c.m_szName << "\n" << r.Codes();
        EXPECT_NE(p->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << p->m_text;
    }
    // A deep chain of fields ends at the depth bound.
    std::vector<std::string> chain;
    const int n = 100000;
    // Field i is object 6 + i, with its parent at 5 + i and its kid at 7 + i. The first has no
    // Parent and the last no Kids, so the links are consistent and the depth alone is at fault.
    for (int i = 0; i < n; ++i)
        chain.push_back("<< /T (f)" + (i > 0 ? " /Parent " + std::to_string(5 + i) + " 0 R" : std::string()) +
                        (i + 1 < n ? " /Kids [" + std::to_string(7 + i) + " 0 R]" : std::string()) + " >>");
    const SResult r = Check<CFieldValidator>(doc(chain).Build(), k2b);
    EXPECT_TRUE(r.m_bValidated);
    EXPECT_TRUE(r.Has(0x80410609));
}

TEST(Trees, NameTreeRules) {
    // nodes[0] becomes object 6, the root of the name tree, and its kids follow from 7.
    auto doc = [](const std::vector<std::string>& nodes) {
        SDoc d;
        d.m_catalog = " /AcroForm << /Fields [] /NameTree 6 0 R >>";
        d.m_extra = nodes;
        return d;
    };
    const struct {
        const char* m_szName;
        SDoc m_doc;
        uint32_t m_nCode;
        const char* m_szText;
    } cases[] = {
        {"root with Kids and Names", doc({"<< /Kids [7 0 R] /Names [(a) 1] >>", "<< /Names [(a) 1] /Limits [(a) (a)] >>"}),
         0x00418608, "Names"},
        {"key not a string", doc({"<< /Names [1 2] >>"}), 0x80410603, "Names[0]"},
        {"kid missing Limits", doc({"<< /Kids [7 0 R] >>", "<< /Names [(a) 1] >>"}), 0x80410604, "Limits"},
        {"kid is the root", doc({"<< /Kids [6 0 R] >>"}), 0x80410609, "6 0 R"},
    };
    for (const auto& c : cases) {
        const SResult r = Check<CFieldValidator>(c.m_doc.Build(), k2b);
        const checkutil::SFinding* p = r.Find(c.m_nCode);
        ASSERT_NE(p, nullptr) << c.m_szName << "\n" << r.Codes();
        EXPECT_NE(p->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << p->m_text;
    }
    // Limits of a name tree are not compared with its keys.
    const SResult r =
        Check<CFieldValidator>(doc({"<< /Kids [7 0 R] >>", "<< /Names [(a) 1 (c) 2] /Limits [(x) (y)] >>"}).Build(), k2b);
    // The keys (a) and (c) do not fit the limits (x) and (y). In a number tree such a mismatch
    // gives 0x80410607, as the row "wrong high limit" shows; here it must not.
    EXPECT_FALSE(r.Has(0x80410607)) << r.Codes();
}

TEST(Structure, StandardTypesTable) {
    EXPECT_NE(PDF::CStandardStructTypes::Find("Document"), nullptr);
    const PDF::CStandardStructTypes::SRow* p = PDF::CStandardStructTypes::Find("THead");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nMinCompliance, 0x1500);
    EXPECT_STREQ(p->m_szSubstitute, "TR");
    EXPECT_STREQ(PDF::CStandardStructTypes::Find("WP")->m_szSubstitute, "Span");
    // Names are matched whole, so a known name with something appended is not found. A null name
    // is answered with null as well, which lets callers pass on a missing type.
    EXPECT_EQ(PDF::CStandardStructTypes::Find("Sect2"), nullptr);
    EXPECT_EQ(PDF::CStandardStructTypes::Find(nullptr), nullptr);
}

} // namespace

namespace {

// The kind of the page an element, a marked-content reference or an annotation names is read
// from the page tree when the page is one the tree lists, and from the object otherwise: the
// findings are the same either way. Object 9 is a stream, 10 a dictionary that is no page, 11
// an annotation of the page.
TEST(Structure, PageEntriesAreJudgedByWhatTheyName) {
    const struct {
        const char* m_szName;
        const char* m_szValue;
        const char* m_szType; // the type reported for the key, or null: none
        // A wrong type and naming no page are separate findings. The dictionary has the right type
        // but is no page, the stream and the number fail on both counts, and a reference to an
        // object that does not exist gives neither.
        bool m_bNotAPage;     // reported as naming no page
    } cases[] = {
        {"the page", "3 0 R", nullptr, false},
        {"a dictionary that is no page", "10 0 R", nullptr, true},
        {"a stream", "9 0 R", "stream", true},
        {"a number", "7", "integer", true},
        {"a missing object", "40 0 R", nullptr, false},
    };
    for (const auto& c : cases) {
        // Each value is tried in one place at a time. The other places keep a valid page or have
        // no entry, so a finding belongs to the value under test.
        for (const char* szWhere : {"element", "MCR", "annotation"}) {
            SDoc d = Tagged("/P <</MCID 0>> BDC EMC");
            const std::string value = c.m_szValue;
            const std::string where = szWhere;
            d.m_page += " /Annots [11 0 R]";
            if (where == "element")
                d.m_extra[1] = "<< /Type /StructElem /S /P /P 6 0 R /Pg " + value + " /K 0 >>";
            else if (where == "MCR")
                d.m_extra[1] = "<< /Type /StructElem /S /P /P 6 0 R /K << /Type /MCR /MCID 0 /Pg " + value + " >> >>";
            // The order of these three calls fixes the numbers 9, 10 and 11 that the table and
            // Annots use.
            d.m_extra.push_back(Stream("", "x"));
            d.m_extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
            d.m_extra.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /P " +
                                (where == "annotation" ? value : std::string("3 0 R")) + " >>");
            const SResult r = Check(d.Build(), k2a);
            const std::string name = std::string(c.m_szName) + " in the " + szWhere;
            // The space at the end matters: without it "key P" would also match the messages about
            // "key Pg".
            const char* szKey = where == "annotation" ? "key P " : "key Pg ";
            std::string type;
            for (const checkutil::SFinding& f : r.m_findings)
                if (f.m_nCode == 0x8041060D && f.m_text.find(szKey) != std::string::npos)
                    type = f.m_text;
            if (c.m_szType == nullptr)
                EXPECT_EQ(type, "") << name << "\n" << r.Codes();
            else
                EXPECT_NE(type.find(c.m_szType), std::string::npos) << name << "\n" << r.Codes();
            // The finding that an entry names no page is checked for Pg alone; for an annotation's
            // P the test looks at the type.
            if (where != "annotation") {
                bool bNotAPage = false;
                for (const checkutil::SFinding& f : r.m_findings)
                    bNotAPage = bNotAPage || (f.m_nCode == 0x80410603 && f.m_text.find("Pg") != std::string::npos);
                EXPECT_EQ(bNotAPage, c.m_bNotAPage) << name << "\n" << r.Codes();
            }
        }
    }
}

} // namespace

namespace {

// The answer for a page is kept by its number: a listed page whose Type is not Page is reported
// for every element naming it, one typed Page for none.
TEST(Structure, EveryElementNamingAnUntypedPageIsReported) {
    for (const bool bTyped : {true, false}) {
        SDoc d = Tagged("/P <</MCID 0>> BDC EMC", "[9 0 R 10 0 R]");
        d.m_extra[0] = "<< /Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R >>";
        // Replaces the element made by Tagged, so that three elements name page 3: the section 7
        // and its two kids 9 and 10.
        d.m_extra[1] = "<< /Type /StructElem /S /Sect /P 6 0 R /Pg 3 0 R /K [9 0 R 10 0 R] >>";
        d.m_extra.push_back("<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 >>");
        d.m_extra.push_back("<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R >>");
        std::string pdf = d.Build();
        if (!bTyped) {
            // The /Parent in the search text makes sure the page itself is found and not the page
            // tree node, whose type begins with the same letters.
            const size_t at = pdf.find("<< /Type /Page /Parent");
            ASSERT_NE(at, std::string::npos);
            // Both texts are 14 characters long, so no byte of the finished file moves and the
            // offsets in its cross-reference table stay right.
            pdf.replace(at, 14, "<< /Type /Leaf");
        }
        const SResult r = Check(pdf, k2a);
        // Equal findings may be merged into one with a count, so the counts are added up rather
        // than the entries. Three are expected for elements 7, 9 and 10; a lower sum would mean
        // that the kept answer for the page silenced later elements.
        int nReported = 0;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x80410603 && f.m_text.find("Pg") != std::string::npos)
                nReported += f.m_nCount;
        EXPECT_EQ(nReported, bTyped ? 0 : 3) << (bTyped ? "typed" : "untyped") << "\n" << r.Codes();
    }
}

} // namespace
