// Destinations, page-range sets, document parts, the document walk and the signature value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "document_test_util.h"
#include "pdf/document/destination.h"
#include "pdf/document/docparts.h"
#include "pdf/document/pagerange.h"
#include "pdf/document/sigvalue.h"
#include "pdf/document/traverser.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SOpened;

std::vector<unsigned short> U16(const char* sz) {
    std::vector<unsigned short> v;
    for (; *sz != 0; ++sz)
        v.push_back(static_cast<unsigned char>(*sz));
    v.push_back(0);
    return v;
}

// Catalog 1 (with the extra entries), Pages 2, pages 3 and 4.
std::string TwoPages(const std::string& catalogExtra, const std::vector<std::string>& more = {}) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                       "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return MakePdf(bodies);
}

TEST(Destination, Resolving) {
    SOpened doc(
        TwoPages("/Dests << /a << /D [4 0 R /Fit] >> /b [3 0 R /XYZ 1 2 null] /c << >> /s [5 0 R /Fit] >> "
                 "/Names << /Dests << /Names [(t) [4 0 R /FitR 10 20 300 400]] >> >>",
                 {"<< /Type /Pages >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CDocument* pDoc = doc.m_pDocument.get();
    PDF::CDestination a = pDoc->GetNamedDestination("a");
    ASSERT_FALSE(a.IsNull());
    EXPECT_STREQ(a.GetType(), "Fit");
    EXPECT_EQ(a.GetPageNumber(pDoc), 2);
    EXPECT_TRUE(a.GetTop().IsNull());
    PDF::CDestination b = pDoc->GetNamedDestination("b");
    EXPECT_EQ(b.GetPageNumber(pDoc), 1);
    EXPECT_EQ(b.GetLeft()->GetIntegerValue(), 1);
    EXPECT_TRUE(b.GetRight().IsNull());
    EXPECT_TRUE(pDoc->GetNamedDestination("c").IsNull()) << "a dictionary without D";
    EXPECT_TRUE(pDoc->GetNamedDestination("missing").IsNull());
    // With a Dests dictionary names are looked up there only.
    EXPECT_TRUE(pDoc->GetNamedDestination("t").IsNull());
    PDF::CDestination t(pDoc, PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("t"))));
    ASSERT_FALSE(t.IsNull());
    EXPECT_EQ(t.GetTop()->GetIntegerValue(), 400);
    EXPECT_EQ(t.GetBottom()->GetIntegerValue(), 20);
    EXPECT_EQ(t.GetRight()->GetIntegerValue(), 300);
    // An indirect object that is no page of the document answers 0.
    EXPECT_EQ(pDoc->GetNamedDestination("s").GetPageNumber(pDoc), 0);
}

TEST(Destination, PageNumbers) {
    SOpened doc(TwoPages(""));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CDocument* pDoc = doc.m_pDocument.get();
    struct SCase {
        PDF::CObjectPtr m_pArray;
        int m_nExpected;
    };
    auto array = [](std::vector<PDF::CObjectPtr> elements) {
        PDF::CObjectPtr p(new PDF::CArrayObject());
        for (auto& e : elements)
            p->Add(e);
        return p;
    };
    PDF::CObjectPtr pFit(new PDF::CNameObject("Fit"));
    const SCase cases[] = {
        {array({PDF::CObjectPtr(new PDF::CIntegerObject(0)), pFit}), 1}, // remote: counted from 0
        {array({PDF::CObjectPtr(new PDF::CIntegerObject(4)), pFit}), 5},
        {array({}), 0}, // no page: not page 1
        {array({PDF::CObjectPtr(new PDF::CIntegerObject(-3)), pFit}), 0},
        {array({pDoc->GetPage(2).GetObjectPtr(), pFit}), 2},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::CDestination(c.m_pArray).GetPageNumber(pDoc), c.m_nExpected);
    EXPECT_EQ(PDF::CDestination().GetPageNumber(pDoc), 0);
    // A string without a Names Dests tree gives nothing, even with a Dests entry of that key.
    SOpened names(TwoPages("/Dests << /k [3 0 R /Fit] >>"));
    PDF::CDestination s(names.m_pDocument.get(), PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("k"))));
    EXPECT_TRUE(s.IsNull());
}

TEST(PageRange, ParseAndSelect) {
    struct SCase {
        const char* m_szText;
        bool m_bValid;
        int m_nPages;
        const char* m_szSelected; // one character per page, 1 selected
    } cases[] = {
        {"1,3-5", true, 6, "101110"},
        {"^1", true, 5, "00001"},
        {"^3-^1", true, 5, "00111"},
        {"2-^1", true, 4, "0111"},
        {"first", true, 3, "100"},
        {"last", true, 7, "0000001"},
        {"even", true, 5, "01010"},
        {"odd", true, 5, "10101"},
        {"not_first", true, 1, "0"},
        {"first,not_first", true, 2, "10"},
        {"all,not_last", true, 4, "1110"},
        {"even,1", true, 5, "11010"},
        {"3x9", true, 5, "00100"},
        {"lastpage", true, 3, "001"},
        {"not_firstpage,all", true, 3, "011"},
        {" 2 - 3 ", true, 4, "0110"},
        {"nothing", true, 2, "00"},
        {"5-3", false, 0, ""},
        {"^1-^3", false, 0, ""},
        {"3-", false, 0, ""},
        {"1 2", false, 0, ""},
        {"0", false, 0, ""},
        {"-3", false, 0, ""},
        {"1--2", false, 0, ""},
        {"^^1", false, 0, ""},
        {"2147483648", false, 0, ""},
    };
    for (const SCase& c : cases) {
        PDF::CPageRangeSet set;
        EXPECT_EQ(set.Parse(U16(c.m_szText).data()), c.m_bValid) << c.m_szText;
        for (int i = 0; c.m_szSelected[i] != 0; ++i)
            EXPECT_EQ(set.Contains(i + 1, c.m_nPages), c.m_szSelected[i] == '1')
                << c.m_szText << " page " << i + 1;
    }
    PDF::CPageRangeSet set;
    EXPECT_FALSE(set.Parse(nullptr));
    // What came before an error stays.
    EXPECT_FALSE(set.Parse(U16("2,5-3").data()));
    EXPECT_EQ(set.GetRangeCount(), 1);
    // The document's page count answers bounds from the end.
    SOpened doc(TwoPages(""));
    PDF::CPageRangeSet last;
    ASSERT_TRUE(last.Parse(U16("^1").data()));
    EXPECT_FALSE(last.Contains(1, doc.m_pDocument.get()));
    EXPECT_TRUE(last.Contains(2, doc.m_pDocument.get()));
}

TEST(DocumentParts, Hierarchy) {
    SOpened doc(TwoPages("/DPartRoot << /DPartRootNode 5 0 R /NodeNameList [/Chapter /Section 7] >>",
                         {"<< /DParts [[6 0 R 7 0 R] [8 0 R] 9] >>", "<< /Start 3 0 R >>",
                          "<< /Start 3 0 R /End 4 0 R /DPM << /A 1 >> >>", "<< /DParts [] /Start 4 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CDPartRoot* pRoot = doc->GetDocumentPartRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(doc->GetDocumentPartRoot(), pRoot);
    EXPECT_EQ(pRoot->GetRecordLevel(), 0);
    ASSERT_EQ(pRoot->GetNodeNameCount(), 3);
    EXPECT_EQ(pRoot->GetNodeName(0)[0], 'C');
    EXPECT_EQ(pRoot->GetNodeName(2)[0], 0) << "not a name: an empty text";
    const BSE::CIObjectArray& children = pRoot->GetChildren();
    ASSERT_EQ(children.GetCount(), 3);
    auto* pLeaf = dynamic_cast<PDF::CDPart*>(children.GetAt(0));
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_EQ(pLeaf->GetStartPageNumber(), 1);
    EXPECT_EQ(pLeaf->GetEndPageNumber(), 1) << "a leaf without End ends at its Start";
    auto* pRange = dynamic_cast<PDF::CDPart*>(children.GetAt(1));
    EXPECT_EQ(pRange->GetEndPageNumber(), 2);
    EXPECT_FALSE(pRange->GetDPM().IsNull());
    auto* pBoth = dynamic_cast<PDF::CDPart*>(children.GetAt(2));
    EXPECT_TRUE(pBoth->GetStart().IsNull()) << "children win over a page range";
    SOpened none(TwoPages(""));
    EXPECT_EQ(none->GetDocumentPartRoot(), nullptr);
    EXPECT_EQ(none->GetDocumentPartRoot(), nullptr);
}

// Records the walk.
class CRecorder : public PDF::CDocumentTraverser {
public:
    std::vector<std::string> m_visits;
    bool TraversePage(PDF::CObject* pPage, int nNumber) override {
        m_visits.push_back("page " + std::to_string(nNumber) + " " + std::to_string(pPage->GetObjNumber()));
        return PDF::CDocumentTraverser::TraversePage(pPage, nNumber);
    }
    bool OnResource(const char* szCategory, const char* szName, PDF::CObject*) override {
        m_visits.push_back(std::string("resource ") + szCategory + " " + szName);
        return true;
    }
    bool OnContentStream(PDF::CObject* pStream) override {
        m_visits.push_back("content " + std::to_string(pStream->GetObjNumber()));
        return true;
    }
    std::string Joined() const {
        std::string s;
        for (const std::string& v : m_visits)
            s += (s.empty() ? "" : ";") + v;
        return s;
    }
};

std::string Walk(const std::string& pdf, bool& bResult, std::vector<uint32_t>* pCodes = nullptr) {
    SOpened doc(pdf);
    if (!doc.m_bOpened)
        return "<not opened>";
    CRecorder walker;
    walker.SetDocument(doc.m_pDocument.get());
    bResult = walker.Traverse();
    if (pCodes != nullptr)
        *pCodes = doc.m_recorder.m_codes;
    return walker.Joined();
}

std::string Stream(const std::string& dict) {
    return "<< " + dict + " /Length 0 >>\nstream\n\nendstream";
}

TEST(DocumentTraverser, Walks) {
    bool b = false;
    // Form resources, node resources, page resources, contents and appearances.
    EXPECT_EQ(
        Walk(MakePdf(
                 {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 9 0 R >> >> >> >>",
                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /N 9 0 R >> >> >>",
                  "<< /Type /Page /Contents [5 0 R [6 0 R]] /Resources << /Font << /F1 9 0 R >> >> "
                  "/Annots [7 0 R 8 0 R] >>",
                  "<< /Type /Page /Contents 5 0 R >>", Stream(""), Stream(""),
                  "<< /AP << /N << /On 10 0 R >> >> /AS /On >>",
                  "<< /AP << /N << /On 10 0 R >> >> /AS /Off >>", "<< /Type /Font >>",
                  Stream("/Resources << /ExtGState << /G 9 0 R >> >>")}),
             b),
        "resource Font Helv;resource XObject N;page 1 3;resource Font F1;content 5;content 6;"
        "resource ExtGState G;page 2 4;content 5");
    EXPECT_TRUE(b);
    // Empty Kids with Count 0 succeeds; without Count it fails.
    EXPECT_EQ(Walk(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}), b),
              "");
    EXPECT_TRUE(b);
    Walk(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Pages /Kids [] >>"}),
         b);
    EXPECT_FALSE(b);
}

TEST(DocumentTraverser, HostileTrees) {
    bool b = true;
    std::vector<uint32_t> codes;
    // A Kids entry back to an ancestor: 0x80410403 once, the walk stops.
    Walk(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Pages /Kids [2 0 R] >>"}),
         b, &codes);
    EXPECT_FALSE(b);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x80410403u), 1);
    // A catalog without Pages fails with the same error.
    codes.clear();
    Walk(MakePdf({"<< /Type /Catalog >>"}), b, &codes);
    EXPECT_FALSE(b);
    // Kids back to the catalog: false without an error.
    Walk(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [1 0 R] >>"}), b);
    EXPECT_FALSE(b);
    // 40 levels of nodes that each list the next level twice: 2^40 paths, each node walked
    // once, so the walk ends at once with one page.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    const int nLevels = 40;
    for (int i = 0; i < nLevels; ++i) {
        const std::string next = std::to_string(3 + i) + " 0 R";
        bodies.push_back("<< /Type /Pages /Kids [" + next + " " + next + "] >>");
    }
    bodies.push_back("<< /Type /Page /Contents [" + std::to_string(4 + nLevels) + " 0 R] >>");
    bodies.push_back("[" + std::to_string(4 + nLevels) + " 0 R " + std::to_string(4 + nLevels) + " 0 R]");
    EXPECT_EQ(Walk(MakePdf(bodies), b), "page 1 " + std::to_string(2 + nLevels));
    EXPECT_TRUE(b);
    // A tree deeper than the depth limit ends with the error.
    std::vector<std::string> deep = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // The root's Count keeps the tree from being repaired when the document opens.
    for (int i = 0; i < 2000; ++i)
        deep.push_back("<< /Type /Pages /Count 1 /Kids [" + std::to_string(3 + i) + " 0 R] >>");
    deep.push_back("<< /Type /Page >>");
    EXPECT_EQ(Walk(MakePdf(deep), b), "");
    EXPECT_FALSE(b);
}

// A file with a signature field 3 whose value 4 has the Contents string of the hexadecimal
// text; the tests give the byte range themselves.
std::string Signed(const std::string& hex) {
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>",
                    "<< /Type /Pages /Kids [] /Count 0 >>", "<< /FT /Sig /V 4 0 R >>",
                    "<< /Type /Sig /ByteRange [0 0 0 0] /Contents <" + hex + "> >>"});
}

struct SSignature {
    bool m_bResult = false;
    std::vector<unsigned char> m_value;
};

SSignature ReadValue(const std::string& pdf, const std::vector<int64_t>& range) {
    SSignature s;
    SOpened doc(pdf);
    if (!doc.m_bOpened)
        return s;
    BSE::CBasicArray<unsigned char> value;
    s.m_bResult =
        PDF::ReadSignatureValue(doc->GetFile(), 3, range.data(), static_cast<int>(range.size()), value);
    for (int i = 0; i < value.GetCount(); ++i)
        s.m_value.push_back(value.GetAt(i));
    return s;
}

TEST(SignatureValue, ReadFromTheGap) {
    const std::string pdf = Signed("3082 01ab00000000");
    const size_t nAt = pdf.find("/Contents <") + 10;
    const int64_t b1 = static_cast<int64_t>(nAt), b2 = static_cast<int64_t>(nAt + 18);
    const int64_t nSize = static_cast<int64_t>(pdf.size());
    // The whole value, trailing zeros and a blank (read as a zero nibble) included.
    SSignature s = ReadValue(pdf, {0, b1, b2, nSize - b2});
    ASSERT_TRUE(s.m_bResult);
    const std::vector<unsigned char> expected = {0x30, 0x82, 0x00, 0x1a, 0xb0, 0x00, 0x00, 0x00};
    EXPECT_EQ(s.m_value, expected);
    // The byte range as read from the field.
    SOpened doc(pdf);
    int64_t range[4];
    int nValues = 0;
    EXPECT_TRUE(PDF::GetSignatureByteRange(doc->GetFile(), 3, range, nValues));
    EXPECT_EQ(nValues, 4);
    struct SCase {
        std::vector<int64_t> m_range;
        bool m_bResult;
    } cases[] = {
        {{0, b1, b1}, false},     // no gap
        {{0, b1, b1 + 1}, false}, // gap 1: no room for the brackets
        {{0, b1, b1 - 5}, false}, // negative gap
        {{-1, b1, b2}, false},
        {{0, INT64_MAX, b2}, false},                // b0 + b1 beyond the file
        {{INT64_MAX, INT64_MAX, INT64_MAX}, false}, // overflow
        {{0, b1, INT64_MAX}, false},                // a hostile gap allocates nothing
        {{0, b1, nSize + 2}, false},                // outside the file
        {{0, b1, b2 + 40}, false},                  // a ">" before the gap's length
        {{0, b1, b1 + 2}, true},                    // an empty string
    };
    for (const SCase& c : cases) {
        SSignature r = ReadValue(pdf, c.m_range);
        EXPECT_EQ(r.m_bResult, c.m_bResult) << c.m_range[2];
        EXPECT_TRUE(r.m_value.empty());
    }
    // A reserved value of zeros gives true and nothing.
    const std::string zeros = Signed("00000000");
    const size_t nZero = zeros.find("/Contents <") + 10;
    SSignature z = ReadValue(zeros, {0, static_cast<int64_t>(nZero), static_cast<int64_t>(nZero + 10)});
    EXPECT_TRUE(z.m_bResult);
    EXPECT_TRUE(z.m_value.empty());
    // No field, no value.
    SOpened plain(TwoPages(""));
    BSE::CBasicArray<unsigned char> value;
    const int64_t r[3] = {0, 10, 20};
    EXPECT_FALSE(PDF::ReadSignatureValue(plain->GetFile(), 3, r, 3, value));
}

} // namespace
