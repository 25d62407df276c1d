// The outline tree, article threads and the logical structure in converted files: links
// rebuilt consistently, actions of outline items through the action rules, bead rings closed,
// structure kids with their listing parent as P, role maps repaired, and bounded copies of
// trees nested ten thousand levels deep.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../../pdf/document/document_test_util.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/structure.h"
#include "converter/reporting.h"
#include "pdf/objects/values.h"

namespace doctreestest {

namespace fs = std::filesystem;
using PDF::CObjectPtr;

// A converter whose catalog copy first copies the outline tree, the threads and the structure
// tree through the converter's own hooks, as the catalog hook does, and stores them in the
// output catalog.
class CTreeConverter : public PDF::CFileConverter {
public:
    explicit CTreeConverter(BSE::IErrorContext* pContext) : CFileConverter(pContext) {}
    bool ConvertCatalog() override {
        RegisterFiles();
        CObjectPtr pInput = GetInput()->GetCatalog();
        CObjectPtr pOutlines, pRoot, pThreads;
        if (!pInput["StructTreeRoot"].IsNull() && (!m_dropStructure || m_alwaysStructure)) {
            PDF::ScopedObjectAssignment<const void*> role(m_keyTag, PDF::StructTreeRootKeys);
            pRoot = Traverse(pInput["StructTreeRoot"].Get());
        }
        if (!pInput["Outlines"].IsNull()) {
            PDF::ScopedObjectAssignment<const void*> role(m_keyTag, PDF::OutlinesTag);
            pOutlines = Traverse(pInput["Outlines"].Get());
        }
        CObjectPtr pThreadList = pInput["Threads"];
        if (!pThreadList.IsNull()) {
            pThreads = new PDF::CArrayObject();
            for (int i = 0; i < pThreadList->GetSize(); ++i)
                pThreads->Add(CopyThread(pThreadList[i].Get()));
        }
        const bool bDone = CFileConverter::ConvertCatalog();
        CObjectPtr pOutput = GetOutput()->GetCatalog();
        if (!pRoot.IsNull())
            pOutput->AddEntry("StructTreeRoot", pRoot);
        else
            pOutput->DeleteEntry("StructTreeRoot");
        if (!pOutlines.IsNull())
            pOutput->AddEntry("Outlines", pOutlines);
        if (!pThreads.IsNull())
            pOutput->AddEntry("Threads", pThreads);
        return bDone;
    }
    bool m_alwaysStructure = false;
};

struct SConversion {
    convtest::CLog m_log;
    int m_nResult = -1;
    std::string m_bytes;
    std::unique_ptr<doctest::SOpened> m_pOutput;

    SConversion(const std::string& input, PDF::TPDFCompliance nLevel, bool bAlwaysStructure = false,
                bool bPostAnalysis = false) {
        PDF::InstallServices();
        CTreeConverter converter(m_log.Handler());
        converter.SetCompliance(nLevel);
        converter.m_errorMask = 0;
        converter.m_postAnalysis = bPostAnalysis;
        converter.m_alwaysStructure = bAlwaysStructure;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(readertest::MemoryOf(input));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pMemory.Get());
        m_nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
        m_bytes.resize(static_cast<size_t>(pMemory->GetLength()));
        pMemory->ReadAt(0, reinterpret_cast<unsigned char*>(m_bytes.data()), m_bytes.size());
        m_pOutput.reset(new doctest::SOpened(m_bytes));
    }
    CObjectPtr Catalog() const { return m_pOutput->m_bOpened ? (*m_pOutput)->GetCatalog() : CObjectPtr(); }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file of its own for the other programs, removed with the helper.
class CSavedFile {
public:
    explicit CSavedFile(const std::string& data) {
        char name[] = "/tmp/doctrees-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary) << data;
    }
    ~CSavedFile() { std::remove(m_path.c_str()); }
    CSavedFile(const CSavedFile&) = delete;
    CSavedFile& operator=(const CSavedFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string Title(const CObjectPtr& pItem) {
    CObjectPtr p = pItem["Title"];
    return p.IsNull() ? std::string() : std::string(reinterpret_cast<const char*>(p->GetStringValue().GetData()),
                                                    static_cast<size_t>(p->GetStringValue().GetLength()));
}

bool Same(const CObjectPtr& a, const CObjectPtr& b) {
    return !a.IsNull() && !b.IsNull() && a->GetObjNumber() == b->GetObjNumber();
}

// Walks the outline tree of the output (iteratively) and checks every link: each child's Parent
// is the item listing it, Prev and Next mirror each other, Last is the last child and Count the
// rule's sum. Answers the problems found; the titles in tree order with their depth go to lines.
std::string CheckOutlineLinks(const CObjectPtr& pRoot, std::vector<std::string>& lines, int& nDepth) {
    std::string problems;
    nDepth = 0;
    struct SFrame {
        CObjectPtr item;
        int depth;
    };
    std::vector<SFrame> stack{{pRoot, 0}};
    std::set<int> seen;
    // Count of an item: the items visible below it when it is open.
    std::map<int, int64_t> visible;
    std::vector<CObjectPtr> order;
    while (!stack.empty()) {
        SFrame frame = stack.back();
        stack.pop_back();
        if (!seen.insert(frame.item->GetObjNumber()).second) {
            problems += "item seen twice; ";
            continue;
        }
        order.push_back(frame.item);
        nDepth = std::max(nDepth, frame.depth);
        if (frame.depth > 0)
            lines.push_back(std::string(static_cast<size_t>(frame.depth - 1), ' ') + Title(frame.item));
        CObjectPtr pFirst = frame.item["First"];
        if (pFirst.IsNull()) {
            if (!frame.item["Last"].IsNull() || !frame.item["Count"].IsNull())
                problems += "Last or Count without First; ";
            continue;
        }
        std::vector<CObjectPtr> children;
        CObjectPtr pPrev;
        for (CObjectPtr c = pFirst; !c.IsNull(); c = c["Next"]) {
            if (children.size() > 100000) {
                problems += "sibling chain does not end; ";
                break;
            }
            if (!Same(c["Parent"], frame.item))
                problems += "Parent wrong at " + Title(c) + "; ";
            if (pPrev.IsNull() ? !c["Prev"].IsNull() : !Same(c["Prev"], pPrev))
                problems += "Prev wrong at " + Title(c) + "; ";
            children.push_back(c);
            pPrev = c;
        }
        if (!Same(frame.item["Last"], pPrev))
            problems += "Last wrong under " + Title(frame.item) + "; ";
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, frame.depth + 1});
    }
    // Counts bottom-up.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const CObjectPtr& item = *it;
        int64_t nTotal = 0;
        for (CObjectPtr c = item["First"]; !c.IsNull(); c = c["Next"]) {
            const int64_t nChild = c["Count"].IsNull() ? 0 : c["Count"]->GetIntegerValue();
            nTotal += 1 + (nChild > 0 ? nChild : 0);
        }
        if (item["First"].IsNull())
            continue;
        const int64_t nCount = item["Count"].IsNull() ? 0 : item["Count"]->GetIntegerValue();
        if (nCount != nTotal && nCount != -nTotal)
            problems += "Count " + std::to_string(nCount) + " under " + Title(item) + " for " +
                        std::to_string(nTotal) + "; ";
    }
    return problems;
}

// Objects 1 catalog, 2 pages, 3 the page, 4 its content; the rest from 5 on.
std::string OnePagePdf(const std::string& catalogExtra, const std::string& pageExtra,
                       const std::vector<std::string>& extra, const std::string& content = "0 0 m 10 10 l S") {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R " + pageExtra + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

// Outlines -------------------------------------------------------------------------------------

TEST(ConverterOutlines, LinksCountsAndActionsRebuilt) {
    pdfa_test::CTraceCapture trace;
    // 5 root; 6 One; 7 Two (open, two kids 9 and 10); 8 Three (closed, kids 11 and 12, whose
    // Next leads back to 11); 13 an item listed as First of One and of Two.
    const std::string pdf = OnePagePdf(
        "/Outlines 5 0 R", "",
        {"<< /Type /Outlines /First 6 0 R /Last 8 0 R /Count 99 >>",
         "<< /Title (One) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] /Count 7 >>",
         "<< /Title (Two) /Parent 5 0 R /Prev 6 0 R /Next 8 0 R /First 9 0 R /Last 10 0 R /Count 2 "
         "/A << /S /GoTo /D [3 0 R /XYZ 0 100 0] >> >>",
         "<< /Title (Three) /Parent 5 0 R /Prev 7 0 R /First 11 0 R /Last 12 0 R /Count -2 "
         "/A << /S /URI /URI (http://example.com/a) >> >>",
         "<< /Title (Two.a) /Parent 7 0 R /Next 10 0 R /A << /S /Launch /F (calc.exe) >> >>",
         "<< /Title (Two.b) /Parent 7 0 R /Prev 9 0 R /A << /S /JavaScript /JS (app.alert\\(1\\)) >> /SE 14 0 R >>",
         "<< /Title (Three.a) /Parent 8 0 R /Next 12 0 R /Dest << /S /GoTo /D [3 0 R /Fit] >> >>",
         "<< /Title (Three.b) /Parent 8 0 R /Prev 11 0 R /Next 11 0 R /C [1 0 0] >>",
         "<< /Type /StructElem /S /P >>"});
    SConversion run(pdf, PDF::kCompliancePDFA2b);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull()) << run.m_log.Text();
    std::vector<std::string> lines;
    int nDepth = 0;
    EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"One", "Two", " Two.a", " Two.b", "Three", " Three.a", " Three.b"}));
    // One plus Two with its two kids plus the closed Three.
    EXPECT_EQ(pRoot["Count"]->GetIntegerValue(), 5);
    CObjectPtr pOne = pRoot["First"], pTwo = pOne["Next"], pThree = pTwo["Next"];
    EXPECT_TRUE(pOne["Count"].IsNull());
    EXPECT_EQ(pTwo["Count"]->GetIntegerValue(), 2);
    EXPECT_EQ(pThree["Count"]->GetIntegerValue(), -2);
    // The go-to action became a destination; Launch and JavaScript are gone; the URI stays.
    EXPECT_TRUE(pTwo["A"].IsNull());
    ASSERT_FALSE(pTwo["Dest"].IsNull());
    EXPECT_TRUE(pTwo["Dest"]->IsArray());
    EXPECT_TRUE(Same(pTwo["Dest"][0], (*run.m_pOutput)->GetPageTree()->GetPage(1)));
    CObjectPtr pTwoA = pTwo["First"], pTwoB = pTwoA["Next"];
    EXPECT_TRUE(pTwoA["A"].IsNull());
    EXPECT_TRUE(pTwoB["A"].IsNull());
    EXPECT_TRUE(pTwoB["SE"].IsNull());
    ASSERT_FALSE(pThree["A"].IsNull());
    EXPECT_TRUE(PDF::IsName(pThree["A"]["S"].Get(), "URI"));
    // A Dest dictionary is an action's destination.
    ASSERT_FALSE(pThree["First"]["Dest"].IsNull());
    EXPECT_TRUE(pThree["First"]["Dest"]->IsArray());
    EXPECT_FALSE(pThree["Last"]["C"].IsNull());
    EXPECT_TRUE(trace.Contains("Loop detected in outline tree for obj 11")) << trace.Text();

    CSavedFile saved(run.m_bytes);
    const tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", saved.Path()});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out << check.m_err;
    EXPECT_EQ(check.m_err.find("WARNING"), std::string::npos) << check.m_err;
}

TEST(ConverterOutlines, ItemUnderTwoParentsAndLoopsCut) {
    pdfa_test::CTraceCapture trace;
    // 8 is First of 6 and of 7; 9's First is 9 itself; 10's First leads back to the root.
    const std::string pdf = OnePagePdf(
        "/Outlines 5 0 R", "",
        {"<< /First 6 0 R /Count 3 >>", "<< /Title (A) /Next 7 0 R /First 8 0 R /Last 8 0 R /Count 1 >>",
         "<< /Title (B) /Next 9 0 R /First 8 0 R /Last 8 0 R /Count 1 >>", "<< /Title (Shared) >>",
         "<< /Title (Self) /First 9 0 R /Next 10 0 R >>", "<< /Title (Up) /First 5 0 R >>"});
    SConversion run(pdf, PDF::kCompliancePDFA1b);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull());
    std::vector<std::string> lines;
    int nDepth = 0;
    EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"A", " Shared", "B", "Self", "Up"}));
    CObjectPtr pB = pRoot["First"]["Next"];
    EXPECT_TRUE(pB["First"].IsNull());
    EXPECT_TRUE(pB["Count"].IsNull());
    // A root without Type gets none made up; its Count counts what it holds.
    EXPECT_EQ(pRoot["Count"]->GetIntegerValue(), 5);
    EXPECT_TRUE(trace.Contains("Invalid hierarchy detected in outline tree for obj 8")) << trace.Text();
    EXPECT_TRUE(trace.Contains("Loop detected in tree for obj 9")) << trace.Text();
    EXPECT_TRUE(trace.Contains("Loop detected in tree for obj 5")) << trace.Text();
}

// A root given as a direct dictionary is rebuilt in an object of its own, its items' actions
// through the same rules.
TEST(ConverterOutlines, DirectRootRebuilt) {
    const std::string pdf = OnePagePdf("/Outlines << /First 5 0 R /Last 5 0 R /Count 1 >>", "",
                                       {"<< /Title (Run) /A << /S /Launch /F (x.exe) >> /Next 6 0 R >>",
                                        "<< /Title (Go) /A << /S /GoTo /D [3 0 R /Fit] >> >>"});
    SConversion run(pdf, PDF::kCompliancePDFA2b);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_EQ(pRoot->GetType(), PDF::eIndirect);
    std::vector<std::string> lines;
    int nDepth = 0;
    EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"Run", "Go"}));
    EXPECT_TRUE(pRoot["First"]["A"].IsNull());
    EXPECT_FALSE(pRoot["Last"]["Dest"].IsNull());
}

// Damaged items without a title text (none, or a value of another kind) keep their place, their
// destination and their children under an empty title, each repair reported; the output passes
// its own analysis (it failed it before, item by item).
TEST(ConverterOutlines, ItemsWithoutATitleTextKeepTheirPlace) {
    const std::string pdf = OnePagePdf(
        "/Outlines 5 0 R", "",
        {"<< /Type /Outlines /First 6 0 R /Last 8 0 R /Count 4 >>",
         "<< /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] /First 9 0 R /Last 9 0 R /Count 1 >>",
         "<< /Title /Chapter /Parent 5 0 R /Prev 6 0 R /Next 8 0 R >>", "<< /Title (Kept) /Parent 5 0 R /Prev 7 0 R >>",
         "<< /Title 12 /Parent 6 0 R >>"});
    SConversion run(pdf, PDF::kCompliancePDFA2b, false, true);
    const std::string log = run.m_log.Text();
    EXPECT_EQ(run.m_nResult, 0) << log;
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull()) << log;
    std::vector<std::string> lines;
    int nDepth = 0;
    EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"", " ", "", "Kept"}));
    for (CObjectPtr pItem : {pRoot["First"], pRoot["First"]["First"], pRoot["First"]["Next"]}) {
        ASSERT_FALSE(pItem["Title"].IsNull());
        EXPECT_TRUE(pItem["Title"]->IsString());
    }
    EXPECT_FALSE(pRoot["First"]["Dest"].IsNull());
    EXPECT_NE(log.find("The key Title is required but missing. (outlines)"), std::string::npos) << log;
    EXPECT_NE(log.find("The value of the key Title must not be of type name."), std::string::npos) << log;
    EXPECT_NE(log.find("The value of the key Title must not be of type integer."), std::string::npos) << log;
}

// A title that names an object of a role of its own (a damaged reference naming the file
// specification a go-to action of the next item names, or the page) is not followed: the item
// keeps an empty title, reported, and the object is the copy its own role makes. Followed, the
// file specification's copy as the title was the one the action took, without its UF (ended 6:
// "The key UF is required but missing.").
TEST(ConverterOutlines, TitleNamingAnObjectOfAnotherRoleLeavesItToThatRole) {
    for (const char* szTitle : {"7 0 R", "3 0 R"}) {
        SCOPED_TRACE(szTitle);
        const std::string pdf = OnePagePdf(
            "/Outlines 5 0 R", "",
            {"<< /Type /Outlines /First 6 0 R /Last 8 0 R /Count 2 >>",
             std::string("<< /Title ") + szTitle + " /Parent 5 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>",
             "<< /Type /Filespec /F (other.pdf) >>",
             "<< /Title (Two) /Parent 5 0 R /Prev 6 0 R /A << /S /GoToR /F 7 0 R /D [0 /Fit] >> >>"});
        SConversion run(pdf, PDF::kCompliancePDFA2b, false, true);
        const std::string log = run.m_log.Text();
        EXPECT_EQ(run.m_nResult, 0) << log;
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
        CObjectPtr pRoot = run.Catalog()["Outlines"];
        ASSERT_FALSE(pRoot.IsNull()) << log;
        CObjectPtr pTitle = pRoot["First"]["Title"];
        ASSERT_FALSE(pTitle.IsNull()) << log;
        EXPECT_TRUE(pTitle->IsString());
        EXPECT_NE(log.find("The value of the key Title must not be of type dictionary."), std::string::npos) << log;
        CObjectPtr pFile = pRoot["First"]["Next"]["A"]["F"];
        ASSERT_FALSE(pFile.IsNull()) << log;
        EXPECT_FALSE(pFile["UF"].IsNull()) << log;
        EXPECT_EQ(run.Catalog()["Pages"]["Count"]->GetIntegerValue(), 1);
    }
}

// A First or Next that names a value of another kind than a dictionary (a damaged reference)
// names no item: the chain ends before it, as viewers end it, reported; the output passes its
// own analysis (it failed it before: the value was written as an item).
TEST(ConverterOutlines, ItemsOfAnotherKindEndTheirChain) {
    struct SCase {
        const char* szName;
        std::vector<std::string> objects; // from 5, the root
        std::vector<std::string> lines;
        const char* szEvent;
    } cases[] = {
        {"the root's First a name", {"<< /First 6 0 R /Last 6 0 R /Count 1 >>", "/L8"}, {},
         "The value of the key First must be of type dictionary."},
        {"a Next an integer", {"<< /First 6 0 R /Last 7 0 R /Count 2 >>", "<< /Title (A) /Next 7 0 R >>", "12"},
         {"A"}, "The value of the key Next must be of type dictionary."},
        {"a child's First an array",
         {"<< /First 6 0 R /Last 6 0 R /Count 2 >>", "<< /Title (A) /First 7 0 R /Last 7 0 R /Count 1 >>", "[1 2]"},
         {"A"}, "The value of the key First must be of type dictionary."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        SConversion run(OnePagePdf("/Outlines 5 0 R", "", c.objects), PDF::kCompliancePDFA2b, false, true);
        const std::string log = run.m_log.Text();
        EXPECT_EQ(run.m_nResult, 0) << log;
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
        EXPECT_NE(log.find(c.szEvent), std::string::npos) << log;
        CObjectPtr pRoot = run.Catalog()["Outlines"];
        std::vector<std::string> lines;
        int nDepth = 0;
        if (!pRoot.IsNull()) {
            EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Damaged links of the outline tree: the copy writes a sound tree whatever the input (a chain
// cut at an item met before, as viewers cut it; Last and Count as the copied chains give them;
// a destination that names no page dropped, its item kept), each repair reported, and the
// output passes its own analysis (the copies kept the damaged links, exit 6). An A that names
// another object than an action goes. Object 4 is the page's content stream; 5 the root.
TEST(ConverterOutlines, DamagedLinksGiveASoundTree) {
    struct SCase {
        const char* szName;
        std::string catalog; // more entries of the catalog
        std::vector<std::string> objects; // from 5, the root
        std::vector<std::string> lines;
        std::vector<const char*> events;
    } cases[] = {
        {"a cyclic Next", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 2 >>", "<< /Title (A) /Parent 5 0 R /Next 7 0 R >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /Next 6 0 R >>"},
         {"A", "B"},
         {"The key Next has a value <cyclic reference> which is prohibited."}},
        {"a Next back to the parent", "",
         {"<< /First 6 0 R /Last 6 0 R /Count 2 >>",
          "<< /Title (A) /Parent 5 0 R /First 7 0 R /Last 7 0 R /Count 1 >>",
          "<< /Title (A.1) /Parent 6 0 R /Next 6 0 R >>"},
         {"A", " A.1"},
         {"The key Next has a value <cyclic reference> which is prohibited."}},
        {"First and Last inconsistent", "",
         {"<< /First 6 0 R /Last 6 0 R /Count 2 >>", "<< /Title (A) /Parent 5 0 R /Next 7 0 R >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R >>"},
         {"A", "B"},
         {"The value of the key Last is 6 0 R but must be 7 0 R."}},
        {"destinations to no page", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 2 >>",
          "<< /Title (A) /Parent 5 0 R /Next 7 0 R /Dest [4 0 R /Fit] >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /A << /S /GoTo /D [5 0 R /XYZ 0 0 0] >> >>"},
         {"A", "B"},
         {"The page reference in a destination is invalid.", "Remove GoTo action."}},
        {"Count wrong", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 7 >>",
          "<< /Title (A) /Parent 5 0 R /Next 7 0 R /First 8 0 R /Last 8 0 R /Count -3 >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /Count 2 >>", "<< /Title (A.1) /Parent 6 0 R >>"},
         {"A", " A.1", "B"},
         {"The value of the key Count is 7 but must be 2.", "The value of the key Count is -3 but must be -1.",
          "The value of the key Count is 2 but must be 0."}},
        {"items that another object names first",
         "/StructTreeRoot 9 0 R /MarkInfo << /Marked true >>",
         {"<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
          "<< /Title (A) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] /Count 9 >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /Next 6 0 R >>", "<< >>",
          "<< /Type /StructTreeRoot /K 10 0 R >>",
          "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 7 0 R /Pg 3 0 R >> >>"},
         {"A", "B"},
         {"The key Next has a value <cyclic reference> which is prohibited."}},
        {"an item under two parents that another object names first",
         "/StructTreeRoot 9 0 R /MarkInfo << /Marked true >>",
         {"<< /First 6 0 R /Last 8 0 R /Count 3 >>",
          "<< /Title (A) /Parent 5 0 R /Next 8 0 R /First 7 0 R /Last 7 0 R /Count 1 >>",
          "<< /Title (Shared) /Parent 6 0 R >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /First 7 0 R /Last 7 0 R /Count 1 >>",
          "<< /Type /StructTreeRoot /K 10 0 R >>",
          "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 7 0 R /Pg 3 0 R >> >>"},
         {"A", " Shared", "B"},
         {"The key First has a value <cyclic reference> which is prohibited."}},
        {"destinations of another kind or to a page outside the tree", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 2 >>", "<< /Title (A) /Parent 5 0 R /Next 7 0 R /Dest 12 >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /Dest 8 0 R >>", "[9 0 R /Fit]",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>"},
         {"A", "B"},
         {"The value of the key Dest must not be of type integer.", "The page reference in a destination is invalid."}},
        // (A page whose value is a reference to another object, the page or one the file lost,
        // is none of the tree; the copy wrote it as it was, exit 6.)
        {"go-to actions to an object outside the tree that is a reference", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 2 >>",
          "<< /Title (A) /Parent 5 0 R /Next 7 0 R /A << /S /GoTo /D [8 0 R /Fit] >> >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /A 9 0 R >>", "3 0 R", "<< /S /GoTo /D [10 0 R /XYZ 0 0 0] >>",
          "12 0 R"},
         {"A", "B"},
         {"The page reference in a destination is invalid.", "Remove GoTo action."}},
        // (A key of no role copied the array first, with the object it names; the action took
        // that copy, exit 6.)
        {"a go-to action to a destination that another role copied before", "",
         {"<< /First 6 0 R /Last 6 0 R /Count 1 >>",
          "<< /Title (A) /Parent 5 0 R /Foo 8 0 R /A << /S /GoTo /D 8 0 R >> >>",
          "null", "[9 0 R /Fit]", "<< /Foo 1 >>"},
         {"A"},
         {"The page reference in a destination is invalid.", "Remove GoTo action."}},
        {"actions that are other objects", "",
         {"<< /First 6 0 R /Last 7 0 R /Count 2 >>", "<< /Title (A) /Parent 5 0 R /Next 7 0 R /A 4 0 R >>",
          "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /A 5 0 R >>"},
         {"A", "B"},
         {"The value of the key A must be of type dictionary.", "The key S is required but missing."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        SConversion run(OnePagePdf("/Outlines 5 0 R " + c.catalog, "", c.objects), PDF::kCompliancePDFA2b, false,
                        true);
        const std::string log = run.m_log.Text();
        EXPECT_EQ(run.m_nResult, 0) << log;
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
        for (const char* szEvent : c.events)
            EXPECT_NE(log.find(szEvent), std::string::npos) << szEvent << "\n" << log;
        CObjectPtr pRoot = run.Catalog()["Outlines"];
        ASSERT_FALSE(pRoot.IsNull()) << log;
        std::vector<std::string> lines;
        int nDepth = 0;
        EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
        EXPECT_EQ(lines, c.lines);
        for (CObjectPtr pItem = pRoot["First"]; !pItem.IsNull() && lines.size() < 10; pItem = pItem["Next"]) {
            EXPECT_TRUE(pItem["Dest"].IsNull() || Same(pItem["Dest"][0], (*run.m_pOutput)->GetPageTree()->GetPage(1)))
                << Title(pItem);
            EXPECT_TRUE(pItem["A"].IsNull()) << Title(pItem);
        }
    }
}

// Keys of the root and of items that are no UTF-8 text (damaged names) are written as the text
// they read as (their bytes as Latin-1); the output passes its own analysis (it failed it before).
TEST(ConverterOutlines, KeysThatAreNoTextWrittenAsText) {
    SConversion run(OnePagePdf("/Outlines 5 0 R", "",
                               {"<< /Ty#a2e /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>", "<< /Title (A) /X#e9 1 >>"}),
                    PDF::kCompliancePDFA2b, false, true);
    const std::string log = run.m_log.Text();
    EXPECT_EQ(run.m_nResult, 0) << log;
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull()) << log;
    EXPECT_FALSE(pRoot["Ty\xC2\xA2" "e"].IsNull());
    EXPECT_FALSE(pRoot["First"]["X\xC3\xA9"].IsNull());
}

// An outline ten thousand levels deep: the copy ends at the depth bound with consistent links.
// An item's colour or flags of another kind (a damaged file's name, an array holding a string)
// are left out, reported; the item keeps its title and place. Before, the copy wrote them ("The
// value of the key C must not be of type name.", exit 6).
TEST(ConverterOutlines, ColourAndFlagsOfAnotherKindLeftOut) {
    const struct {
        const char* m_szEntries;
        const char* m_szKey; // "" when the entries are sound
        const char* m_szKind;
    } cases[] = {{"/C /Red", "C", "name"},
                 {"/C [1 0 (x)]", "C", "array"},
                 {"/F /Bold", "F", "name"},
                 // (A stream without a dictionary, which reads as no value: object 7.)
                 {"/C 7 0 R", "C", "stream"},
                 {"/C [1 0 0] /F 2", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szEntries);
        SConversion run(OnePagePdf("/Outlines 5 0 R", "",
                                   {"<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
                                    "<< /Title (A) /Parent 5 0 R /Dest [3 0 R /Fit] " + std::string(c.m_szEntries) +
                                        " >>",
                                    "stream\n0 g\nendstream"}),
                        PDF::kCompliancePDFA2b, false, true);
        const std::string log = run.m_log.Text();
        const bool bMistyped = *c.m_szKey != 0;
        // (No event is an error of this run: its result says whether the output passed its
        // post analysis.)
        EXPECT_EQ(run.m_nResult, 0) << log;
        EXPECT_EQ(log.find(std::string("The value of the key ") + c.m_szKey + " must not be of type " + c.m_szKind) !=
                      std::string::npos,
                  bMistyped)
            << log;
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << log;
        CObjectPtr pItem = run.Catalog()["Outlines"]["First"];
        ASSERT_FALSE(pItem.IsNull()) << log;
        EXPECT_FALSE(pItem["Title"].IsNull());
        if (bMistyped)
            EXPECT_TRUE(pItem[c.m_szKey].IsNull()) << log;
        else
            EXPECT_TRUE(!pItem["C"].IsNull() && !pItem["F"].IsNull()) << log;
    }
}

TEST(ConverterOutlines, DeepTreeCutAtTheBound) {
    pdfa_test::CTraceCapture trace;
    constexpr int kLevels = 10000;
    std::vector<std::string> items = {"<< /First 6 0 R /Count 1 >>"};
    for (int i = 0; i < kLevels; ++i) {
        std::string item = "<< /Title (L" + std::to_string(i) + ") /Dest [3 0 R /Fit]";
        if (i + 1 < kLevels)
            item += " /First " + std::to_string(7 + i) + " 0 R /Count 1";
        items.push_back(item + " >>");
    }
    SConversion run(OnePagePdf("/Outlines 5 0 R", "", items), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull());
    std::vector<std::string> lines;
    int nDepth = 0;
    EXPECT_EQ(CheckOutlineLinks(pRoot, lines, nDepth), "");
    EXPECT_EQ(nDepth, PDF::kMaxOutlineCopyDepth);
    EXPECT_EQ(pRoot["Count"]->GetIntegerValue(), PDF::kMaxOutlineCopyDepth);
    EXPECT_TRUE(trace.Contains("Outline tree nested deeper than")) << trace.Text().substr(0, 2000);
}

// The outlines of real files look the same to another program after the conversion.
TEST(ConverterOutlines, SamplesShowTheSameOutline) {
    const char* const kSamples[] = {"006-pdflatex-outline/pdflatex-outline.pdf",
                                    "014-outlines/mistitled_outlines_example.pdf"};
    for (const char* szSample : kSamples) {
        const std::string path = std::string("/work/shared/corpus/samples/") + szSample;
        if (!fs::exists(path))
            GTEST_SKIP() << path;
        SConversion run(ReadFile(path), PDF::kCompliancePDFA2b);
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << szSample << run.m_log.Text();
        CSavedFile saved(run.m_bytes);
        const std::string before = tooltest::RunProcess({"/usr/bin/mutool", "show", path, "outline"}).m_out;
        const std::string after = tooltest::RunProcess({"/usr/bin/mutool", "show", saved.Path(), "outline"}).m_out;
        EXPECT_FALSE(before.empty()) << szSample;
        EXPECT_EQ(after, before) << szSample;
        std::vector<std::string> lines;
        int nDepth = 0;
        EXPECT_EQ(CheckOutlineLinks(run.Catalog()["Outlines"], lines, nDepth), "") << szSample;
    }
}

// Threads --------------------------------------------------------------------------------------

// Beads 6, 7, 8 of thread 5 on the page; the first bead's V and page and the last bead's N
// given by the case (object 9 is a page outside the page tree).
std::string ThreadPdf(const std::string& lastNext, const std::string& firstPrev, const std::string& firstPage) {
    return OnePagePdf("/Threads [5 0 R]", "/B [6 0 R 7 0 R 8 0 R]",
                      {"<< /Type /Thread /F 6 0 R /I << /Title (Article) >> >>",
                       "<< /Type /Bead /T 5 0 R /N 7 0 R " + firstPrev + " /P " + firstPage + " /R [0 0 10 10] >>",
                       "<< /Type /Bead /T 5 0 R /N 8 0 R /V 6 0 R /P 3 0 R /R [0 10 10 20] >>",
                       "<< /Type /Bead /T 5 0 R " + lastNext + " /V 7 0 R /P 3 0 R /R [0 20 10 30] >>",
                       "<< /Type /Page /MediaBox [0 0 10 10] >>"});
}

TEST(ConverterThreads, BeadsFormAClosedRing) {
    struct SCase {
        const char* name;
        std::string pdf;
        bool firstHasPage;
    } cases[] = {
        {"ring", ThreadPdf("/N 6 0 R", "/V 8 0 R", "3 0 R"), true},
        {"open chain", ThreadPdf("", "", "3 0 R"), true},
        {"page outside the tree", ThreadPdf("/N 6 0 R", "/V 8 0 R", "9 0 R"), false},
    };
    for (const SCase& c : cases) {
        SConversion run(c.pdf, PDF::kCompliancePDFA2b);
        ASSERT_TRUE(run.m_pOutput->m_bOpened) << c.name << run.m_log.Text();
        CObjectPtr pThreads = run.Catalog()["Threads"];
        ASSERT_FALSE(pThreads.IsNull()) << c.name;
        ASSERT_EQ(pThreads->GetSize(), 1) << c.name;
        CObjectPtr pThread = pThreads[0];
        CObjectPtr pFirst = pThread["F"];
        ASSERT_FALSE(pFirst.IsNull()) << c.name;
        std::vector<CObjectPtr> ring{pFirst};
        for (CObjectPtr b = pFirst["N"]; !b.IsNull() && !Same(b, pFirst) && ring.size() < 10; b = b["N"])
            ring.push_back(b);
        ASSERT_EQ(ring.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(Same(ring[i]["N"], ring[(i + 1) % 3])) << c.name << i;
            EXPECT_TRUE(Same(ring[i]["V"], ring[(i + 2) % 3])) << c.name << i;
            EXPECT_TRUE(Same(ring[i]["T"], pThread)) << c.name << i;
        }
        EXPECT_EQ(ring[1]["R"][1]->GetIntegerValue(), 10) << c.name;
        EXPECT_EQ(!ring[0]["P"].IsNull(), c.firstHasPage) << c.name;
        EXPECT_FALSE(pThread["I"].IsNull()) << c.name;
        // The page lists the same bead objects.
        CObjectPtr pBeads = (*run.m_pOutput)->GetPageTree()->GetPage(1)["B"];
        ASSERT_FALSE(pBeads.IsNull()) << c.name;
        ASSERT_EQ(pBeads->GetSize(), 3) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Same(pBeads[i], ring[static_cast<size_t>(i)])) << c.name << i;
        CSavedFile saved(run.m_bytes);
        const tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", saved.Path()});
        EXPECT_EQ(check.m_nExit, 0) << c.name << check.m_out << check.m_err;
    }
}

// Thread i's bead names thread i + 1 as its thread: the copies nest through every thread, yet
// every thread gets its ring.
TEST(ConverterThreads, ThreadsNestedThroughBeadsCopiedCompletely) {
    constexpr int kThreads = 2000;
    // Thread i is object 5 + 2i, its bead 6 + 2i.
    std::vector<std::string> bodies;
    for (int i = 0; i < kThreads; ++i) {
        const int nBead = 6 + 2 * i, nNext = i + 1 < kThreads ? 5 + 2 * (i + 1) : 5;
        bodies.push_back("<< /Type /Thread /F " + std::to_string(nBead) + " 0 R >>");
        bodies.push_back("<< /Type /Bead /T " + std::to_string(nNext) + " 0 R /N " + std::to_string(nBead) +
                         " 0 R /V " + std::to_string(nBead) + " 0 R /P 3 0 R /R [0 0 1 1] >>");
    }
    SConversion run(OnePagePdf("/Threads [5 0 R]", "", bodies), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pThread = run.Catalog()["Threads"][0];
    int nThreads = 0;
    std::set<int> seen;
    while (!pThread.IsNull() && seen.insert(pThread->GetObjNumber()).second) {
        CObjectPtr pBead = pThread["F"];
        ASSERT_FALSE(pBead.IsNull()) << nThreads;
        ASSERT_TRUE(Same(pBead["N"], pBead)) << nThreads;
        ASSERT_TRUE(Same(pBead["V"], pBead)) << nThreads;
        ++nThreads;
        pThread = pBead["T"];
    }
    EXPECT_EQ(nThreads, kThreads);
}

// Structure ------------------------------------------------------------------------------------

TEST(ConverterStructure, StandardTypesOfCommonCustomTypes) {
    struct SCase {
        const char* type;
        const char* standard;
    } cases[] = {{"Footnote", "Note"}, {"Lbody", "LBody"}, {"Divison", "Div"}, {"Section", "Sect"},
                 {"Image", "Figure"}, {"footnote", nullptr}, {"Span", nullptr}, {"", nullptr}};
    for (const SCase& c : cases) {
        const char* szResult = PDF::MapStructureTypeToStandard(c.type);
        EXPECT_EQ(szResult == nullptr ? std::string("-") : std::string(szResult),
                  c.standard == nullptr ? std::string("-") : std::string(c.standard))
            << c.type;
    }
    EXPECT_EQ(PDF::MapStructureTypeToStandard(nullptr), nullptr);
}

// A tagged page: 20 the root, 21 Document with kids 22 to 25 (and a null, a direct element),
// 22 listed under 24 too, 23 with an object reference to the link and one to an annotation on
// no page, 25 and 27 of custom types mapped to each other; 28 free for a role map of its own.
std::string TaggedPdf(const std::string& roleMap, const std::string& rootType = "/Type /StructTreeRoot",
                      const std::string& object28 = "28") {
    return OnePagePdf(
        "/MarkInfo << /Marked true >> /Lang (en-US) /StructTreeRoot 20 0 R",
        "/StructParents 0 /Annots [5 0 R] /Tabs /S",
        {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /F 4 /StructParent 1 "
         "/A << /S /URI /URI (http://example.com) >> /Contents (Link) >>",
         "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
         "<< " + rootType + " /K 21 0 R /ParentTree 30 0 R /ParentTreeNextKey 2 " + roleMap + " >>",
         "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R 24 0 R null 25 0 R << /S /P /K 1 >>] >>",
         "<< /S /P /P 21 0 R /K << /Type /MCR /Pg 3 0 R /MCID 0 >> /Alt (A path) /Ref [23 0 R] >>",
         "<< /Type /StructElem /S /Link /P 21 0 R /K [<< /Type /OBJR /Obj 5 0 R /Pg 3 0 R >> "
         "<< /Type /OBJR /Obj 31 0 R /Pg 3 0 R >>] >>",
         "<< /Type /StructElem /S /Footnote /P 21 0 R /K [26 0 R 22 0 R] >>",
         "<< /Type /StructElem /S /CustomA /P 21 0 R /K 27 0 R >>", "<< /Type /StructElem /S /Span /P 24 0 R >>",
         "<< /Type /StructElem /S /CustomB /P 25 0 R >>", object28, "29",
         "<< /Nums [0 [22 0 R] 1 23 0 R] >>", "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"},
        "/P << /MCID 0 >> BDC 0 0 m 10 10 l S EMC");
}

TEST(ConverterStructure, KidsRebuiltUnderTheirListingParent) {
    pdfa_test::CTraceCapture trace;
    SConversion run(TaggedPdf("/RoleMap << /CustomA /CustomB /CustomB /CustomA >>"), PDF::kCompliancePDFA2a);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["StructTreeRoot"];
    ASSERT_FALSE(pRoot.IsNull()) << run.m_log.Text();
    EXPECT_TRUE(PDF::IsName(pRoot["Type"].Get(), "StructTreeRoot"));
    // The root's single kid stays a single kid.
    CObjectPtr pDocument = pRoot["K"];
    ASSERT_FALSE(pDocument.IsNull());
    ASSERT_TRUE(pDocument->IsDictionary());
    EXPECT_TRUE(Same(pDocument["P"], pRoot));
    CObjectPtr pKids = pDocument["K"];
    ASSERT_FALSE(pKids.IsNull());
    ASSERT_EQ(pKids->GetSize(), 4);
    const char* const kTypes[] = {"P", "Link", "Footnote", "CustomA"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(PDF::IsName(pKids[i]["S"].Get(), kTypes[i])) << i;
        EXPECT_TRUE(Same(pKids[i]["P"], pDocument)) << i;
        EXPECT_TRUE(PDF::IsName(pKids[i]["Type"].Get(), "StructElem")) << i;
    }
    CObjectPtr pParagraph = pKids[0];
    EXPECT_TRUE(pParagraph["Ref"].IsNull());
    EXPECT_FALSE(pParagraph["Alt"].IsNull());
    EXPECT_TRUE(pParagraph["K"]->IsDictionary());
    EXPECT_TRUE(Same(pParagraph["K"]["Pg"], (*run.m_pOutput)->GetPageTree()->GetPage(1)));
    // The reference to an annotation on no page is gone; the link's stays, as an array.
    CObjectPtr pLinkKids = pKids[1]["K"];
    ASSERT_TRUE(pLinkKids->IsArray());
    ASSERT_EQ(pLinkKids->GetSize(), 1);
    CObjectPtr pAnnots = (*run.m_pOutput)->GetPageTree()->GetPage(1)["Annots"];
    ASSERT_FALSE(pAnnots.IsNull());
    EXPECT_TRUE(Same(pLinkKids[0]["Obj"], pAnnots[0]));
    // The element listed under two parents stays under the first.
    CObjectPtr pNoteKids = pKids[2]["K"];
    ASSERT_EQ(pNoteKids->GetSize(), 1);
    EXPECT_TRUE(PDF::IsName(pNoteKids[0]["S"].Get(), "Span"));
    EXPECT_TRUE(Same(pNoteKids[0]["P"], pKids[2]));
    EXPECT_TRUE(Same(pKids[3]["K"]["P"], pKids[3]));
    // Role map: the cycle is broken at its first name, the custom type gets its standard one.
    CObjectPtr pRoleMap = pRoot["RoleMap"];
    ASSERT_FALSE(pRoleMap.IsNull());
    EXPECT_TRUE(PDF::IsName(pRoleMap["CustomA"].Get(), "Span"));
    EXPECT_TRUE(PDF::IsName(pRoleMap["CustomB"].Get(), "CustomA"));
    EXPECT_TRUE(PDF::IsName(pRoleMap["Footnote"].Get(), "Note"));
    // Null, the direct element and the reference to a missing copy, each traced.
    size_t nDropped = 0;
    for (const auto& line : trace.Lines())
        for (const std::string& field : line)
            nDropped += field == "Removed invalid element from StructTree." ? 1 : 0;
    EXPECT_EQ(nDropped, 4u) << trace.Text();

    // The element types and their count as another program reads them.
    CSavedFile saved(run.m_bytes);
    const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", saved.Path()}).m_out;
    size_t nElements = 0;
    for (size_t p = json.find("\"/StructElem\""); p != std::string::npos; p = json.find("\"/StructElem\"", p + 1))
        ++nElements;
    EXPECT_EQ(nElements, 7u);
    const tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", saved.Path()});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out << check.m_err;
}

// A tagged page whose structure a damaged file broke: an element that lost its P or names
// another parent, one that a page's or an annotation's key (a damaged reference) names, a
// page's list naming the top element, a page's key naming the root. Every element is written
// under the element that lists it, with that parent as its P, and a P the copy gives anew is
// reported; the output passes our analysis. Before, the element a key named was copied as it
// was first: the tree's copy took that copy and left the element out of the tree, or wrote it
// (or the whole tree) without its P ("The key P is required but missing.", exit 6); a P given
// anew was not reported.
TEST(ConverterStructure, ElementsWrittenUnderTheirListingParent) {
    struct SCase {
        const char* m_szName;
        const char* m_szSpan;      // object 8, the Document's second kid
        const char* m_szPageKeys;  // more of the page
        const char* m_szEvent;     // "" for none
    } cases[] = {
        {"a sound tree", "<< /S /Span /K 1 /P 6 0 R /Pg 3 0 R >>", "", ""},
        {"an element without P", "<< /S /Span /K 1 /Pg 3 0 R >>", "", "The key P is required but missing."},
        {"an element whose P names another element", "<< /S /Span /K 1 /P 7 0 R /Pg 3 0 R >>", "",
         "The value of the key P is 7 0 R but must be 6 0 R."},
        {"an element whose P names an object the file lost", "<< /S /Span /K 1 /P 99 0 R /Pg 3 0 R >>", "",
         "The key P is required but missing."},
        {"a page's key naming an element without P", "<< /S /Span /K 1 /Pg 3 0 R >>", "/P 8 0 R",
         "The key P is required but missing."},
        {"a page's list naming the top element", "<< /S /Span /K 1 /Pg 3 0 R >>", "/X [8 0 R 6 0 R]",
         "The key P is required but missing."},
        {"a page's key naming the root", "<< /S /Span /K 1 /Pg 3 0 R >>", "/X 4 0 R",
         "The key P is required but missing."},
        {"an annotation's key naming an element", "<< /S /Span /K 1 /Pg 3 0 R >>", "/Annots [11 0 R]",
         "The key P is required but missing."},
    };
    const std::string content = "/P << /MCID 0 >> BDC BT /F1 12 Tf 20 100 Td (Hello) Tj ET EMC "
                                "/Span << /MCID 1 >> BDC BT /F1 12 Tf 20 80 Td (World) Tj ET EMC";
    const std::string folder = "/tmp/doctrees-parents-" + std::to_string(::getpid());
    fs::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder + "/in.pdf", out = folder + "/out.pdf";
        std::ofstream(in, std::ios::binary) << readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R /StructParents 0 "
             "/Resources << /Font << /F1 10 0 R >> >> " + std::string(c.m_szPageKeys) + " >>",
             "<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 5 0 R >>", "<< /Nums [0 [7 0 R 8 0 R]] >>",
             "<< /S /Document /K [7 0 R 8 0 R] /P 4 0 R >>", "<< /S /P /K 0 /P 6 0 R /Pg 3 0 R >>", c.m_szSpan,
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /F 4 /X 8 0 R >>"});
        const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"});
        const bool bEvent = *c.m_szEvent != 0;
        EXPECT_EQ(r.m_nExit, bEvent ? 5 : 0) << r.m_out << r.m_err;
        if (bEvent)
            EXPECT_NE(r.m_out.find(c.m_szEvent), std::string::npos) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        // (The checks of the tree end the row, not the table.)
        [&out]() {
            doctest::SOpened opened(ReadFile(out));
            ASSERT_TRUE(opened.m_bOpened);
            CObjectPtr pRoot = opened->GetCatalog()["StructTreeRoot"];
            ASSERT_FALSE(pRoot.IsNull());
            CObjectPtr pDocument = pRoot["K"][0];
            ASSERT_FALSE(pDocument.IsNull());
            EXPECT_TRUE(Same(pDocument["P"], pRoot));
            CObjectPtr pKids = pDocument["K"];
            ASSERT_FALSE(pKids.IsNull());
            ASSERT_EQ(pKids->GetSize(), 2);
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(PDF::IsName(pKids[i]["S"].Get(), i == 0 ? "P" : "Span")) << i;
                EXPECT_TRUE(Same(pKids[i]["P"], pDocument)) << i;
            }
        }();
    }
    fs::remove_all(folder);
}

TEST(ConverterStructure, RoleMapOnlyForTheAccessibleLevel) {
    struct SCase {
        PDF::TPDFCompliance level;
        const char* roleMap;
        const char* type;
        const char* expected; // null: no entry
        const char* object28 = "28";
        const char* kept = nullptr; // a type the map keeps as mapped
    } cases[] = {
        {PDF::kCompliancePDFA2b, "", "Footnote", nullptr},
        {PDF::kCompliancePDFA2a, "/RoleMap << /CustomA /CustomB >>", "CustomA", "CustomB"},
        {PDF::kCompliancePDFA2a, "/RoleMap << /CustomA /CustomB >>", "CustomB", "Span"},
        {PDF::kCompliancePDFA1a, "", "Footnote", "Note"},
        // A role map of its own object that needs nothing, and one that gains an entry.
        {PDF::kCompliancePDFA1a, "/RoleMap 28 0 R", "CustomA", "CustomB",
         "<< /Footnote /Note /CustomA /CustomB /CustomB /Span >>", "Footnote"},
        {PDF::kCompliancePDFA2a, "/RoleMap 28 0 R", "CustomB", "Span", "<< /Footnote /Note /CustomA /CustomB >>",
         "CustomA"},
    };
    for (const SCase& c : cases) {
        SConversion run(TaggedPdf(c.roleMap, "/Type /StructTreeRoot", c.object28), c.level);
        CObjectPtr pRoot = run.Catalog()["StructTreeRoot"];
        ASSERT_FALSE(pRoot.IsNull()) << c.type << run.m_log.Text();
        CObjectPtr pValue = pRoot["RoleMap"][c.type];
        if (c.expected == nullptr)
            EXPECT_TRUE(pValue.IsNull()) << c.type;
        else
            EXPECT_TRUE(PDF::IsName(pValue.Get(), c.expected)) << c.type << " " << c.expected;
        if (c.kept != nullptr)
            EXPECT_FALSE(pRoot["RoleMap"][c.kept].IsNull()) << c.kept;
    }
    // A root without Type gets one (the analysis finds such a tree unfit, so it is copied here
    // on request).
    SConversion untyped(TaggedPdf("", ""), PDF::kCompliancePDFA2b, true);
    CObjectPtr pRoot = untyped.Catalog()["StructTreeRoot"];
    ASSERT_FALSE(pRoot.IsNull()) << untyped.m_log.Text();
    EXPECT_TRUE(PDF::IsName(pRoot["Type"].Get(), "StructTreeRoot"));
}

// A K tree ten thousand levels deep: the copy ends at the bound, each kept kid with its parent.
TEST(ConverterStructure, DeepTreeCutAtTheBound) {
    pdfa_test::CTraceCapture trace;
    constexpr int kLevels = 10000;
    std::vector<std::string> bodies = {"<< /Type /StructTreeRoot /K 6 0 R >>"};
    for (int i = 0; i < kLevels; ++i) {
        std::string element = "<< /Type /StructElem /S /Div /P " + std::to_string(i == 0 ? 5 : 5 + i) + " 0 R";
        if (i + 1 < kLevels)
            element += " /K " + std::to_string(7 + i) + " 0 R";
        bodies.push_back(element + " >>");
    }
    SConversion run(OnePagePdf("/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>", "", bodies),
                    PDF::kCompliancePDFA2b, true);
    ASSERT_TRUE(run.m_pOutput->m_bOpened) << run.m_log.Text();
    CObjectPtr pRoot = run.Catalog()["StructTreeRoot"];
    ASSERT_FALSE(pRoot.IsNull());
    int nDepth = 0;
    CObjectPtr pParent = pRoot;
    for (CObjectPtr p = pRoot["K"]; !p.IsNull(); p = p["K"]) {
        ASSERT_TRUE(Same(p["P"], pParent)) << nDepth;
        pParent = p;
        ++nDepth;
    }
    EXPECT_EQ(nDepth, PDF::kMaxStructTreeDepth);
    EXPECT_TRUE(trace.Contains("Structure tree nested deeper than")) << trace.Text().substr(0, 2000);
}

// The logical-structure fail files of the test suite, converted at level a: conforming for our
// validator (result 0 with post analysis), or refused (result 4) because the input's tagging
// cannot give the level, with that message.
TEST(ConverterStructure, LogicalStructureFailFilesAtLevelA) {
    const std::string kRoot = "/work/shared/corpus/verapdf/";
    const std::string kRefused = "File cannot be converted to meet this compliance: ";
    const char* const kNotTagged = "Input file does not conform to Tagged PDF conventions.";
    const char* const kNoTags = "Input file contains no tagging information.";
    struct SCase {
        const char* file;
        PDF::TPDFCompliance level;
        int result;
        const char* message; // the reason of a refusal
    } cases[] = {
        {"PDF_A-1a/6.8 Logical structure/6.8.2 Tagged PDF/6.8.2.2 Mark information dictionary/"
         "veraPDF test suite 6-8-2-2-t01-fail-b.pdf",
         PDF::kCompliancePDFA1a, 4, kNotTagged},
        {"PDF_A-1a/6.8 Logical structure/6.8.3 Artifacts/6.8.3.4 Structure types/veraPDF test suite 6-8-3-4-t01-fail-a.pdf",
         PDF::kCompliancePDFA1a, 0, nullptr},
        {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-a.pdf",
         PDF::kCompliancePDFA1a, 4, kNoTags},
        {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-b.pdf",
         PDF::kCompliancePDFA1a, 4, kNoTags},
        {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-d.pdf",
         PDF::kCompliancePDFA1a, 4, kNoTags},
        {"PDF_A-2a/6.7 Logical structure/6.7.2 Tagged PDF/6.7.2.2 Mark information dictionary/"
         "veraPDF test suite 6-7-2-2-t01-fail-a.pdf",
         PDF::kCompliancePDFA2a, 4, kNotTagged},
        {"PDF_A-2a/6.7 Logical structure/6.7.2 Tagged PDF/6.7.2.2 Mark information dictionary/"
         "veraPDF test suite 6-7-2-2-t01-fail-c.pdf",
         PDF::kCompliancePDFA2a, 4, kNotTagged},
        {"PDF_A-2a/6.7 Logical structure/6.7.3 Artefacts/6.7.3.3 Structure hierarchy/"
         "veraPDF test suite 6-7-3-3-t01-fail-a.pdf",
         PDF::kCompliancePDFA2a, 4, kNoTags},
        {"PDF_A-2a/6.7 Logical structure/6.7.3 Artefacts/6.7.3.4 Structure types/veraPDF test suite 6-7-3-4-t02-fail-a.pdf",
         PDF::kCompliancePDFA2a, 0, nullptr},
        {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-a.pdf",
         PDF::kCompliancePDFA2a, 4, kNoTags},
        {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-b.pdf",
         PDF::kCompliancePDFA2a, 4, kNoTags},
        {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-c.pdf",
         PDF::kCompliancePDFA2a, 4, kNoTags},
    };
    size_t nIndex = 0;
    for (const SCase& c : cases) {
        const std::string path = kRoot + c.file;
        if (!fs::exists(path))
            GTEST_SKIP() << path;
        if (nIndex++ % tooltest::CorpusStride(1, 4) != 0)
            continue;
        SConversion run(ReadFile(path), c.level, false, true);
        const std::string log = run.m_log.Text();
        EXPECT_EQ(run.m_nResult, c.result) << c.file << "\n" << log;
        if (c.message != nullptr)
            EXPECT_NE(log.find(kRefused + c.message), std::string::npos) << c.file << "\n" << log;
    }
}

} // namespace doctreestest
