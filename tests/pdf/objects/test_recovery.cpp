// Recovery of damaged cross-reference data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include <unistd.h>

#include "pdf/objects/indirect.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"
#include "tool_test_util.h"

namespace {

using readertest::CCodeRecorder;
using readertest::MakePdf;
using readertest::MemoryOf;

class CRepairCounter : public PDF::CFileEventListener {
public:
    void OnRepair(PDF::CFileImpl*) override { ++m_nRepairs; }
    int m_nRepairs = 0;
};

std::string WithStartXRef(std::string pdf, const std::string& value) {
    const size_t at = pdf.rfind("startxref\n") + 10;
    pdf.replace(at, pdf.find('\n', at) - at, value);
    return pdf;
}

TEST(Recovery, WholeTableRebuilt) {
    struct SCase {
        const char* m_szName;
        std::string m_pdf;
        bool m_bOpens;
        uint32_t m_nCode;
    } cases[] = {
        {"startxref to garbage", WithStartXRef(MakePdf({"<< /Type /Catalog >>", "(two)"}), "3"), true, 0x8041010B},
        {"no startxref", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n2 0 obj (two) endobj\ntrailer << /Root 1 0 R >>\n", true, 0x8041010A},
        {"no trailer", WithStartXRef("%PDF-1.4\n1 0 obj << >> endobj\nstartxref\n0\n%%EOF\n", "3"), false, 0x8041010E},
        {"root beyond table", WithStartXRef("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << /Root 7 0 R >>\nstartxref\n0\n%%EOF\n", "3"), false, 0x8041010F},
        // With bytes before the header, the largest offset plus the header's would overflow.
        {"startxref at the largest offset", WithStartXRef("junk" + MakePdf({"<< /Type /Catalog >>", "(two)"}), "9223372036854775807"), true, 0x8041010B},
    };
    for (const SCase& c : cases) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        EXPECT_EQ(file.Open(MemoryOf(c.m_pdf)), c.m_bOpens) << c.m_szName;
        EXPECT_GE(errors.Count(c.m_nCode), 1) << c.m_szName;
        if (c.m_bOpens) {
            EXPECT_TRUE(file.IsRecovered()) << c.m_szName;
            EXPECT_GE(repairs.m_nRepairs, 1) << c.m_szName;
            EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("two")) << c.m_szName;
        }
    }
}

// Without a trailer that names the root, the scan takes the last catalog with a page tree, as
// readers do; a catalog without one, or a dictionary of another type, is no root.
TEST(Recovery, CatalogFoundWhenNoTrailerNamesTheRoot) {
    const std::string objects = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
                                "4 0 obj << /Type /Catalog >> endobj\n5 0 obj << /Type /Font /Pages 2 0 R >> endobj\n";
    for (const std::string& tail : {std::string("%%EOF\n"), std::string("trailer << /Size 6 >>\n%%EOF\n"),
                                    std::string("trailer << /Root 9 0 R /Size 6 >>\n%%EOF\n")}) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(objects + tail))) << tail;
        EXPECT_TRUE(file.IsRecovered()) << tail;
        ASSERT_FALSE(file.GetRoot().IsNull()) << tail;
        EXPECT_EQ(file.GetRoot()->GetObjNumber(), 1) << tail;
        EXPECT_EQ(file.GetTrailer()["Root"]->GetObjNumber(), 1) << tail;
    }
    // A trailer whose Root is a number (what a damage left of the reference) over a sound
    // table: no catalog, looked for as without one (the number was kept as the root, and the
    // document had no pages).
    {
        std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
        pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1");
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        ASSERT_FALSE(file.GetRoot().IsNull());
        EXPECT_EQ(file.GetRoot()->GetObjNumber(), 1);
        EXPECT_FALSE(file.GetObjectByPath(nullptr, "/Pages/Kids[0]").IsNull());
    }
    // Only catalogs without a page tree: still no root.
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    EXPECT_FALSE(file.Open(MemoryOf("%PDF-1.4\n4 0 obj << /Type /Catalog >> endobj\ntrailer << /Size 5 >>\n%%EOF\n")));
    EXPECT_GE(errors.Count(0x8041010F), 1);
}

// A catalog found only as a member of an object stream is a root as one found in the file is:
// the last one in the file (its stream's place) whose page tree reads; a member that names the
// type only in a string is none.
TEST(Recovery, CatalogHeldInAnObjectStreamIsTakenWhenNoTrailerNamesAUsableRoot) {
    const std::string noTree = "8 0 obj\n<< /Type /Catalog /Pages 9 0 R >>\nendobj\n";
    const struct {
        const char* m_szName;
        std::string m_pdf;
        int m_nRoot;
    } cases[] = {
        {"trailer lost", readertest::CatalogInAStreamPdf("%%EOF\n"), 1},
        {"trailer lost, the stream's Type damaged", [] {
             std::string pdf = readertest::CatalogInAStreamPdf("%%EOF\n");
             return pdf.replace(pdf.find("/ObjStm"), 7, "/ObjS\x88m");
         }(), 1},
        {"root naming nothing", readertest::CatalogInAStreamPdf("trailer\n<< /Size 10 /Root 12 0 R >>\n%%EOF\n"), 1},
        {"root naming an integer", readertest::CatalogInAStreamPdf("trailer\n<< /Size 10 /Root 9 0 R >>\n%%EOF\n"), 1},
        {"a later catalog whose page tree does not read", readertest::CatalogInAStreamPdf("%%EOF\n", noTree), 1},
        {"a later stream's catalog whose page tree does not read",
         readertest::CatalogInAStreamPdf(
             "%%EOF\n", readertest::ObjectStreamObject(7, {{10, "<< /Type /Catalog /Pages 9 0 R >>"},
                                                           {11, "<< /Type /Font /Name (/Type /Catalog) /Pages 2 0 R >>"}})),
         1},
        {"a later stream's catalog whose page tree reads",
         readertest::CatalogInAStreamPdf(
             "%%EOF\n", readertest::ObjectStreamObject(7, {{10, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>"}})),
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_TRUE(file.Open(MemoryOf(c.m_pdf)));
        EXPECT_TRUE(file.IsRecovered());
        EXPECT_GE(repairs.m_nRepairs, 1);
        ASSERT_FALSE(file.GetRoot().IsNull());
        EXPECT_EQ(file.GetRoot()->GetObjNumber(), c.m_nRoot);
        EXPECT_EQ(file.GetTrailer()["Root"]->GetObjNumber(), c.m_nRoot);
        PDF::CObjectPtr pPage = file.GetObjectByPath(nullptr, "/Pages/Kids[0]");
        ASSERT_FALSE(pPage.IsNull());
        EXPECT_STREQ((*pPage)["Type"]->GetName(), "Page");
        std::string data;
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream((*pPage)["Contents"]));
        ASSERT_TRUE(readertest::ReadAll(pData.Get(), data));
        EXPECT_EQ(data, "BT /F1 24 Tf 20 40 Td (Catalog in a stream) Tj ET");
    }
}

TEST(Recovery, LaterDefinitionWinsAndHugeNumbersAreIgnored) {
    // (A header whose object number a damage ran on into regular bytes, "1^" or "12e", is no
    // header: the reader takes such a token for the number before them, and the object would
    // replace the catalog or the second definition.)
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n12 0 obj (first) endobj\n"
                            "12 0 obj (second) endobj\n10000000 0 obj (huge) endobj\n"
                            "1^ 0 obj << /Type /Outlines >> endobj\n12e 0 obj (third) endobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_EQ(file.GetObject(12, 0)->GetStringValue(), PDF::CString("second"));
    EXPECT_STREQ((*file.GetRoot())["Type"]->GetName(), "Catalog");
    EXPECT_LT(file.GetMainTable().GetSize(), 100);
}

TEST(Recovery, OneWrongOffsetIsRepairedOnFirstUse) {
    std::string pdf = MakePdf({"<< /Type /Catalog >>", "(two)", "(three)"});
    // Shift object 2 by inserting bytes before it; its table entry then points at garbage.
    const size_t at = pdf.find("2 0 obj");
    pdf.insert(at, "junk\n");
    // Keep the table's offsets of the later objects right: move object 3's entry too.
    const size_t o3 = pdf.find("3 0 obj");
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu", o3);
    const size_t e3 = pdf.find(" 00000 n", pdf.find(" 00000 n", pdf.find(" 00000 n") + 1) + 1) - 10;
    pdf.replace(e3, 10, entry);
    const size_t xref = pdf.find("xref\n");
    pdf = WithStartXRef(pdf, std::to_string(xref));

    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    CRepairCounter repairs;
    file.AddListener(&repairs);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetObject(3, 0)->GetStringValue(), PDF::CString("three"));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("two"));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_GE(repairs.m_nRepairs, 1);
    EXPECT_GE(errors.Count(0x00418309), 1);
    // A second repair request for the same number finds nothing more.
    EXPECT_FALSE(file.RecoverObject(2));
}

// Objects met by the recovery scan that live in an object stream are loaded to see whether
// they are sound; loading reads through the same scanner, and the scan must go on where it was.
// Here the object stream's own entry points at garbage, so every such load starts a repair of
// its own: before, the scan went back to an earlier place after each load and never ended.
TEST(Recovery, LoadsDuringTheScanDoNotMoveIt) {
    std::string pdf = "%PDF-1.5\n";
    const size_t p1 = pdf.size();
    pdf += "junk junk junk\n";
    pdf += "4 0 obj\n(plain four)\nendobj\n";
    pdf += "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const size_t p3 = pdf.size();
    std::string rows;
    auto row = [&rows](int type, size_t field2, int field3) {
        rows += static_cast<char>(type);
        rows += static_cast<char>((field2 >> 8) & 0xFF);
        rows += static_cast<char>(field2 & 0xFF);
        rows += static_cast<char>(field3);
    };
    // 0 free, 1 (the object stream) at the garbage, 2 and 4 in object stream 1, 3 the section.
    row(0, 0, 255);
    row(1, p1, 0);
    row(2, 1, 0);
    row(1, p3, 0);
    row(2, 1, 1);
    pdf += "3 0 obj\n<< /Type /XRef /W [1 2 1] /Size 5 /Root 2 0 R /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(p3) + "\n%%EOF\n";

    // A scan that never ends reports the same errors without end: stop such a run.
    struct CBoundedRecorder : CCodeRecorder {
        bool OnHandleError(BSE::IError* pError) override {
            if (m_codes.size() > 10000) {
                ADD_FAILURE() << "the repair does not end";
                std::_Exit(1);
            }
            return CCodeRecorder::OnHandleError(pError);
        }
    } errors;
    PDF::CFileImpl file(&errors);
    file.Open(MemoryOf(pdf)); // opened or refused, with reports
    EXPECT_FALSE(errors.m_codes.empty());
    EXPECT_LT(errors.m_codes.size(), 100u);
}

} // namespace

namespace {

// A classic table that ends before the members of an object stream it lists: a reference to a
// member, read while the page tree's root that holds it is parsed, starts the recovery scan, and
// the scan reads the object stream (its dictionary, then its header) as an object of its own,
// not as a value nested in the one being parsed, which reads nothing: the member is found.
// (Before, the scan found no object stream, and a file of such pages opened without pages.)
TEST(Recovery, MembersBeyondAShortTableAreFoundFromAValueBeingParsed) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>";
    const std::string data = "4 0\n" + page;
    const std::string stream = "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(data.size()) +
                               " >>\nstream\n" + data + "\nendstream";
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    // The table holds objects 1 to 3.
    ASSERT_TRUE(file.Open(MemoryOf(MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", stream}))));
    PDF::CObjectPtr pMember = file.GetObjectByPath(nullptr, "/Pages/Kids[0]");
    ASSERT_FALSE(pMember.IsNull());
    EXPECT_EQ(pMember->GetObjNumber(), 4);
    EXPECT_TRUE(PDF::IsName((*pMember)["Type"], "Page"));
}

} // namespace

namespace {

// Cross-reference data that end before the objects that the catalog refers to: a classic
// table whose second subsection starts at a number no table holds, and a stream whose data
// stop after the catalog's row. The catalog is read while the file opens, before the table is
// complete; its references must still lead to the objects, found by the recovery scan (and
// reported as a repair), not to the nothing that the unfinished table held for them.
TEST(Recovery, ReferencesReadBeforeTheTableWasCompleteAreLookedFor) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    std::string table = MakePdf({catalog, pages, page});
    // "0 4" becomes "0 2", and the rows of 2 and 3 a subsection of 4294967296 and on.
    const size_t at = table.find("xref\n0 4\n") + 5;
    table.replace(at, 3, "0 2");
    const size_t second = table.find("\r\n", table.find("\r\n", at + 4) + 2) + 2;
    table.insert(second, "4294967296 2\n");

    std::string stream = "%PDF-1.5\n";
    const size_t p1 = stream.size();
    stream += "1 0 obj\n" + catalog + "\nendobj\n2 0 obj\n" + pages + "\nendobj\n3 0 obj\n" + page + "\nendobj\n";
    const size_t p4 = stream.size();
    // Hexadecimal rows of 4 bytes (type, 2 bytes of offset, generation), broken by a letter
    // that is no digit after the catalog's.
    char rows[64];
    std::snprintf(rows, sizeof rows, "000000FF 01%04zX00 Z 01000000>", p1);
    stream += "4 0 obj\n<< /Type /XRef /W [1 2 1] /Size 5 /Root 1 0 R /Filter /ASCIIHexDecode /Length " +
              std::to_string(std::strlen(rows)) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
              std::to_string(p4) + "\n%%EOF\n";

    for (const auto& [szName, pdf] : {std::pair{"table", table}, std::pair{"stream", stream}}) {
        CCodeRecorder errors;
        errors.SetThreshold(0x80000000);
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_TRUE(file.Open(MemoryOf(pdf))) << szName;
        PDF::CObjectPtr pRoot = file.GetRoot();
        ASSERT_FALSE(pRoot.IsNull()) << szName;
        PDF::CObjectPtr pPages = (*pRoot)["Pages"];
        ASSERT_FALSE(pPages.IsNull()) << szName;
        ASSERT_TRUE(pPages->IsDictionary()) << szName;
        EXPECT_EQ(pPages->GetObjNumber(), 2) << szName;
        PDF::CObjectPtr pKids = (*pPages)["Kids"];
        ASSERT_FALSE(pKids.IsNull()) << szName;
        PDF::CObjectPtr pPage = pKids[0];
        ASSERT_FALSE(pPage.IsNull()) << szName;
        EXPECT_EQ(pPage->GetObjNumber(), 3) << szName;
        EXPECT_STREQ((*pPage)["Type"]->GetName(), "Page") << szName;
        EXPECT_GE(repairs.m_nRepairs, 1) << szName;
    }
}

} // namespace

namespace {

// A file of one object stream (object 1) with 65,544 members, objects 2 to 65,545, each an
// integer equal to its number but the last three, a page, the catalog and the page tree's
// root; its cross-reference stream has
// /W [1 3 2], whose two-byte index field cannot hold the indexes from 65,536 on, so that they
// wrap as a writer that does not check lets them: the entry of member 65,536 names member 0.
struct SWrappedIndexFile {
    static constexpr int kMembers = 65544;
    static constexpr int kPage = kMembers - 1;
    static constexpr int kCatalog = kMembers;
    static constexpr int kPages = kMembers + 1;
    std::string m_pdf;
    size_t m_nXRef = 0;

    SWrappedIndexFile() {
        std::string header, body;
        for (int i = 0; i < kMembers; ++i) {
            const int n = i + 2;
            header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            if (n == kPage)
                body += "<< /Type /Page /Parent " + std::to_string(kPages) + " 0 R /MediaBox [0 0 10 10] >>\n";
            else if (n == kCatalog)
                body += "<< /Type /Catalog /Pages " + std::to_string(kPages) + " 0 R >>\n";
            else if (n == kPages)
                body += "<< /Type /Pages /Kids [" + std::to_string(kPage) + " 0 R] /Count 1 >>\n";
            else
                body += std::to_string(n) + "\n";
        }
        m_pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
        const size_t nStream = m_pdf.size();
        m_pdf += "1 0 obj\n<< /Type /ObjStm /N " + std::to_string(kMembers) + " /First " +
                 std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
                 " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
        m_nXRef = m_pdf.size();
        const int nXRef = kPages + 1;
        std::string rows;
        auto row = [&rows](int nType, uint32_t nField2, uint32_t nField3) {
            rows += static_cast<char>(nType);
            for (int shift : {16, 8, 0})
                rows += static_cast<char>((nField2 >> shift) & 0xFF);
            rows += static_cast<char>((nField3 >> 8) & 0xFF);
            rows += static_cast<char>(nField3 & 0xFF);
        };
        row(0, 0, 65535);
        row(1, static_cast<uint32_t>(nStream), 0);
        for (int i = 0; i < kMembers; ++i)
            row(2, 1, static_cast<uint32_t>(i) & 0xFFFF);
        row(1, static_cast<uint32_t>(m_nXRef), 0);
        m_pdf += std::to_string(nXRef) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(nXRef + 1) +
                 " /W [1 3 2] /Root " + std::to_string(kCatalog) + " 0 R /Length " + std::to_string(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(m_nXRef) +
                 "\n%%EOF\n";
    }
};

// The members are found by their numbers in the stream's own header when the entry's index
// names another one, as qpdf and MuPDF find them: the catalog (whose entry names member 3) and
// the members past the index field's reach read right, and the mending is reported as a repair.
// The same holds when the cross-reference data are lost and the recovery scan rebuilds the table:
// the cross-reference stream's dictionary is the trailer and the object stream's header gives
// the members their entries.
TEST(Recovery, MembersOfAnObjectStreamAreFoundByTheirNumbers) {
    const SWrappedIndexFile fixture;
    std::string lost = fixture.m_pdf;
    lost.replace(lost.rfind("startxref\n") + 10, std::to_string(fixture.m_nXRef).size(), "1");

    // The fixture is a file as qpdf reads it.
    if (tooltest::Shell("command -v qpdf >/dev/null 2>&1").m_nExit == 0) {
        char name[] = "/tmp/wrappedindex-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, fixture.m_pdf.data(), fixture.m_pdf.size()), static_cast<ssize_t>(fixture.m_pdf.size()));
        close(fd);
        const tooltest::SRun r = tooltest::Shell(std::string("qpdf --check ") + name + " 2>&1");
        unlink(name);
        EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    }

    for (const auto& [szName, pdf, bRecovered] :
         {std::tuple{"wrapped indexes", fixture.m_pdf, false}, std::tuple{"cross-reference data lost", lost, true}}) {
        SCOPED_TRACE(szName);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        EXPECT_EQ(file.IsRecovered(), bRecovered);
        PDF::CObjectPtr pRoot = file.GetRoot();
        ASSERT_FALSE(pRoot.IsNull());
        EXPECT_EQ(pRoot->GetObjNumber(), SWrappedIndexFile::kCatalog);
        PDF::CObjectPtr pType = (*pRoot)["Type"];
        ASSERT_FALSE(pType.IsNull());
        EXPECT_STREQ(pType->GetName(), "Catalog");
        for (int n : {2, 3, 65537, 65538, 65539, 65540}) {
            PDF::CObjectPtr p = file.GetObject(n, 0);
            ASSERT_FALSE(p.IsNull()) << n;
            EXPECT_EQ(p->GetIntegerValue(), n) << n;
        }
        EXPECT_GE(repairs.m_nRepairs, 1);
        if (!bRecovered)
            EXPECT_GE(errors.Count(0x00418309), 1); // the mended entries

    }
}

} // namespace

namespace {

// A table whose subsection starts one number too late (its first row, the free head, lands on
// object 1, and each offset on the number after its object's), mended for the catalog by a second
// subsection: the page tree's objects are not where the table says and are found by the scan.
// After that the table's free entry for object 1 is no more to be trusted than its offsets:
// the image that the page uses is the object 1 that the scan found, not nothing.
TEST(Recovery, FreeEntriesOfATableProvedWrongGiveWayToTheScan) {
    std::string pdf = MakePdf({"(image)", "<< /Type /Page /Parent 3 0 R /Resources << /XObject << /Im1 1 0 R >> >> >>",
                               "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", "<< /Type /Catalog /Pages 3 0 R >>"});
    std::vector<std::string> rows;
    const size_t nTable = pdf.find("xref\n");
    for (size_t at = pdf.find('\n', pdf.find('\n', nTable) + 1) + 1; pdf.compare(at, 7, "trailer") != 0; at += 20)
        rows.push_back(pdf.substr(at, 20));
    ASSERT_EQ(rows.size(), 5u);
    const std::string table =
        "xref\n0 1\n" + rows[0] + "1 4\n" + rows[0] + rows[1] + rows[2] + rows[3] + "4 1\n" + rows[4];
    pdf.replace(nTable, pdf.find("trailer") - nTable, table);
    pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, std::to_string(nTable) + "\n%%EOF\n");
    pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 4 0 R");

    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    CRepairCounter repairs;
    file.AddListener(&repairs);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_TRUE(file.GetMainTable().IsMarkedFree(1));
    PDF::CObjectPtr pPath = file.GetObjectByPath(nullptr, "/Pages/Kids[0]/Resources/XObject/Im1");
    ASSERT_FALSE(pPath.IsNull());
    EXPECT_EQ(pPath->GetObjNumber(), 1);
    EXPECT_EQ(pPath->GetStringValue(), PDF::CString("image"));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_GE(repairs.m_nRepairs, 1);
}

} // namespace

namespace {

// The file opens by the recovery scan, reports a repair and has its catalog (object 1) and
// its page (object 3, the first kid of the page tree); with bNoNine, nothing stands as object 9.
void ExpectRecoveredPage(const std::string& pdf, bool bNoNine = false) {
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    CRepairCounter repairs;
    file.AddListener(&repairs);
    if (!file.Open(MemoryOf(pdf))) {
        ADD_FAILURE() << "not opened";
        return;
    }
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_GE(repairs.m_nRepairs, 1);
    PDF::CObjectPtr pRoot = file.GetRoot();
    EXPECT_TRUE(!pRoot.IsNull() && pRoot->GetObjNumber() == 1);
    PDF::CObjectPtr pPage = file.GetObjectByPath(nullptr, "/Pages/Kids[0]");
    if (pPage.IsNull()) {
        ADD_FAILURE() << "no page";
        return;
    }
    EXPECT_EQ(pPage->GetObjNumber(), 3);
    PDF::CObjectPtr pType = (*pPage)["Type"];
    EXPECT_TRUE(!pType.IsNull() && pType->IsName() && std::strcmp(pType->GetName(), "Page") == 0);
    if (bNoNine)
        EXPECT_TRUE(file.GetObject(9, 0).IsNull()) << "stream data taken for an object";
}

// An incremental update whose Prev no longer leads to the file's first table (the bytes there
// were moved): the update's table holds only the object it changed, and the catalog that the
// lost table placed is found by the scan, whether the trailer names it or another number, as
// viewers find it. Before, the root counted as missing because it was looked for in the update's
// table only, and the file did not open.
TEST(Recovery, RootPlacedOnlyByALostTableIsTakenFromTheScan) {
    for (const char* szRoot : {"1 0 R", "9 0 R"}) {
        SCOPED_TRACE(szRoot);
        std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
        const size_t nUpdate = pdf.size();
        pdf += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
        const size_t nTable = pdf.size();
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", nUpdate);
        pdf += std::string("xref\n0 1\n0000000000 65535 f\r\n2 1\n") + row + "trailer\n<< /Size 4 /Root " + szRoot +
               " /Prev 20 >>\nstartxref\n" + std::to_string(nTable) + "\n%%EOF\n";

        ExpectRecoveredPage(pdf);
    }
}

} // namespace

namespace {

// Damage that makes one token of the recovery scan run across the objects after it: a stray
// parenthesis or angle bracket opens a string that closes only far on, a stream's "endstream"
// is gone so that its data seem to run to the next stream's end. Readers that scan the file
// line by line find the objects and the trailer there, and so does the scan: it goes on at an
// object header or a trailer that begins a line inside such a token. Stream data count as run
// past their object only after an "endobj"; a header line within data that do not (object 9
// here) is data.
TEST(Recovery, ObjectsInsideAStrayStringOrALostStreamEndAreFound) {
    const std::string pages = "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                              "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>\nendobj\n";
    const std::string catalog = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::string trailer = "trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n3\n%%EOF\n";
    const std::string stream = "4 0 obj\n<< /Length 30 >>\nstream\n9 0 obj\n(data, not an object)\n";
    struct SCase {
        const char* m_szName;
        std::string m_pdf;
    } cases[] = {
        {"stray parenthesis", catalog + "garbage ( garbage\n" + pages + trailer},
        {"stray angle bracket", catalog + "garbage <0A1\n" + pages + "trailer\n<< /Size 10 /Root 1 0 R >>\n%%EOF\n"},
        {"stream without its end", catalog + stream + "endobj\n" + pages +
                                       "5 0 obj\n<< /Length 4 >>\nstream\nabcd\nendstream\nendobj\n" + trailer},
        {"stream without its end to the end of the file", catalog + stream + "endobj\n" + pages + trailer},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        ExpectRecoveredPage(c.m_pdf, true);
    }
    // A stream that no "endstream" ends, and no object header after an "endobj" follows: the
    // scan reads on in its data, and finds the trailer (naming a catalog whose Type was lost) or
    // the object after it. What the data of such a stream holds (an embedded file cut off, say)
    // replaces nothing found before.
    const std::string unended = "4 0 obj\n<< /Length 30 >>\nstream\nabcd\nendstrea\n";
    const std::string page = "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>\n"; // (no endobj)
    const SCase unendedCases[] = {
        {"trailer after it", "%PDF-1.4\n1 0 obj\n<< /Pages 2 0 R >>\nendobj\n" + pages + unended +
                                 "trailer\n<< /Size 10 /Root 1 0 R >>\n%%EOF\n"},
        {"object after it", catalog + "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n" + unended + page +
                                "trailer\n<< /Size 10 /Root 1 0 R >>\n%%EOF\n"},
        {"file cut in an embedded file", catalog + pages + "5 0 obj\n<< /Length 300 >>\nstream\n%PDF-1.4\n"
                                             "1 0 obj << /Type /Catalog /Pages 7 0 R >> 3 0 obj << /Type /Pages >> "
                                             "trailer << /Size 9 /Root 3 0 R >> 8 0 obj << /Le"},
    };
    for (const SCase& c : unendedCases) {
        SCOPED_TRACE(c.m_szName);
        ExpectRecoveredPage(c.m_pdf);
    }
}

} // namespace

namespace {

// A file of two pages whose cross-reference table gives each object's offset right but
// generations of their own (nTableGeneration for the catalog and the page tree's root,
// nOthers for the pages and their contents, 0 keeping the objects'); each object is written
// with nObjectGeneration and referred to by it. The page tree's second kid is object 5;
// szBefore and szAfter stand before and after the objects (objects that the table does not
// place).
std::string GenerationsFile(int nRootGenerations, const std::vector<int>& others, int nObjectGeneration,
                            const std::string& szBefore = "", const std::string& szAfter = "") {
    const std::string g = " " + std::to_string(nObjectGeneration) + " ";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2" + g + "R >>",
        "<< /Type /Pages /Kids [3" + g + "R 5" + g + "R] /Count 2 >>",
        "<< /Type /Page /Parent 2" + g + "R /MediaBox [0 0 10 10] /Contents 4" + g + "R >>",
        "<< /Length 12 >>\nstream\n(first page)\nendstream",
        "<< /Type /Page /Parent 2" + g + "R /MediaBox [0 0 10 10] /Contents 6" + g + "R >>",
        "<< /Length 13 >>\nstream\n(second page)\nendstream",
    };
    std::string s = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n" + szBefore;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + g + "obj\n" + bodies[i] + "\nendobj\n";
    }
    s += szAfter;
    const size_t xref = s.size();
    s += "xref\n0 7\n0000000000 65535 f\r\n";
    for (size_t i = 0; i < offsets.size(); ++i) {
        char line[32];
        const int nGeneration = i < 2 ? nRootGenerations : others[(i - 2) % others.size()];
        std::snprintf(line, sizeof line, "%010zu %05d n\r\n", offsets[i], nGeneration);
        s += line;
    }
    s += "trailer\n<< /Size 7 /Root 1" + g + "R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// A table whose generations disagree with the objects at the offsets it gives (written
// "N 0 obj", referred to as "N 0 R"; the table says 1, 2, 3, 7, 12 or 255): reading such an
// object is refused, and the scan takes the object found at the table's place, as readers that
// rebuild the table do, with the repair reported. Where the scan finds another object of the
// table's generation, before or after, that one is taken (the page with /Rotate 90 here).
TEST(Recovery, ObjectsOfAnotherGenerationThanTheTableSaysAreTaken) {
    const std::string newer = "5 1 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Rotate 90 "
                              "/Contents 6 0 R >>\nendobj\n";
    struct SCase {
        const char* m_szName;
        std::string m_pdf;
        bool m_bRotated; // the second page is the one of /Rotate 90
    } cases[] = {
        {"every entry", GenerationsFile(1, {2, 3, 7, 12, 255}, 0), false},
        {"catalog and root sound", GenerationsFile(0, {3, 7, 12, 255}, 0), false},
        {"objects of generation 3, table 0", GenerationsFile(0, {0}, 3), false},
        {"objects of generation 3, table 255", GenerationsFile(255, {255}, 3), false},
        {"the table's generation found later", GenerationsFile(0, {1}, 0, "", newer), true},
        {"the table's generation found before", GenerationsFile(0, {1}, 0, newer), true},
    };
    // (A lambda, so that a case that fails an assertion leaves the others to run.)
    auto check = [](const SCase& c) {
        SCOPED_TRACE(c.m_szName);
        CCodeRecorder errors;
        errors.SetThreshold(0x80000000);
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_TRUE(file.Open(MemoryOf(c.m_pdf)));
        ASSERT_FALSE(file.GetRoot().IsNull());
        PDF::CObjectPtr pCount = file.GetObjectByPath(nullptr, "/Pages/Count");
        ASSERT_FALSE(pCount.IsNull());
        EXPECT_EQ(pCount->GetIntegerValue(), 2);
        for (int i = 0; i < 2; ++i) {
            const std::string kid = "/Pages/Kids[" + std::to_string(i) + "]";
            PDF::CObjectPtr pType = file.GetObjectByPath(nullptr, (kid + "/Type").c_str());
            ASSERT_FALSE(pType.IsNull()) << i;
            EXPECT_STREQ(pType->GetName(), "Page") << i;
            PDF::CObjectPtr pContents = file.GetObjectByPath(nullptr, (kid + "/Contents").c_str());
            ASSERT_FALSE(pContents.IsNull()) << i;
            std::string data;
            BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pContents));
            ASSERT_TRUE(readertest::ReadAll(pData.Get(), data)) << i;
            EXPECT_EQ(data, i == 0 ? "(first page)" : "(second page)");
        }
        EXPECT_EQ(!file.GetObjectByPath(nullptr, "/Pages/Kids[1]/Rotate").IsNull(), c.m_bRotated);
        EXPECT_TRUE(file.IsRecovered());
        EXPECT_GE(repairs.m_nRepairs, 1);
    };
    for (const SCase& c : cases)
        check(c);
}

} // namespace

namespace {

// A page whose catalog (1), page tree (2) and page (3) are members 0 to 2 of object stream 6,
// with its content stream (4); object stream 8 holds a string (9) and an integer (10) that the
// catalog refers to; 7 is the cross-reference stream. No object 5 exists. The rows of the
// cross-reference stream are the right ones but for those given.
struct SXRefRow {
    int m_nType;
    uint32_t m_nField2;
    uint32_t m_nField3;
};
// The row's bytes in a cross-reference stream of /W [1 4 2].
std::string RowBytes(const SXRefRow& row) {
    std::string s(1, static_cast<char>(row.m_nType));
    for (int shift : {24, 16, 8, 0})
        s += static_cast<char>((row.m_nField2 >> shift) & 0xFF);
    s += static_cast<char>((row.m_nField3 >> 8) & 0xFF);
    s += static_cast<char>(row.m_nField3 & 0xFF);
    return s;
}
std::string ObjectStreamsFile(const std::map<int, SXRefRow>& changed) {
    const auto& objectStream = readertest::ObjectStreamObject;
    const std::string content = "BT /F1 24 Tf 20 40 Td (Members elsewhere) Tj ET";
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, SXRefRow> rows = {{0, {0, 0, 65535}}, {1, {2, 6, 0}}, {2, {2, 6, 1}}, {3, {2, 6, 2}},
                                    {5, {0, 0, 0}},     {9, {2, 8, 0}}, {10, {2, 8, 1}}};
    rows[4] = {1, static_cast<uint32_t>(pdf.size()), 0};
    pdf += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n";
    rows[6] = {1, static_cast<uint32_t>(pdf.size()), 0};
    pdf += objectStream(6, {{1, "<< /Type /Catalog /Pages 2 0 R /Extra [9 0 R 10 0 R] >>"},
                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R >>"}});
    rows[8] = {1, static_cast<uint32_t>(pdf.size()), 0};
    pdf += objectStream(8, {{9, "(nine)"}, {10, "10"}});
    const size_t nXRef = pdf.size();
    rows[7] = {1, static_cast<uint32_t>(nXRef), 0};
    for (const auto& [n, row] : changed)
        rows[n] = row;
    std::string data;
    for (const auto& [n, row] : rows)
        data += RowBytes(row);
    pdf += "7 0 obj\n<< /Type /XRef /Size 11 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(nXRef) + "\n%%EOF\n";
    return pdf;
}

// An entry that places an object in an object stream holds only where that stream is an object
// stream the file reaches that lists the object: otherwise the object is the one the recovery
// scan found in the object stream that lists it, as MuPDF and Ghostscript read it, with the
// repair reported. A stream listed as a member of itself, or two listed as members of each
// other, lead to no stream (no stream is compressed), and are found by the scan too. When the
// cross-reference stream and the object stream are listed so as well, the catalog and the
// trailer are those the scan found; before, such a file did not open.
TEST(Recovery, MembersListedInAStreamThatDoesNotHoldThemAreFoundByTheScan) {
    const uint32_t nObjStm = 6;
    struct SCase {
        const char* m_szName;
        std::map<int, SXRefRow> m_rows;
        bool m_bRepaired;
    } cases[] = {
        {"right entries", {}, false},
        {"members of a stream number no object has", {{1, {2, 5, 0}}, {2, {2, 5, 1}}, {3, {2, 5, 2}}, {5, {2, 5, 3}}}, true},
        {"members of the content stream", {{1, {2, 4, 0}}, {2, {2, 4, 1}}, {3, {2, 4, 2}}}, true},
        {"members of an object stream that does not list them", {{1, {2, 8, 0}}, {2, {2, 8, 1}}, {3, {2, 8, 2}}}, true},
        {"the object stream a member of itself", {{6, {2, nObjStm, 3}}}, true},
        {"two object streams members of each other", {{6, {2, 8, 2}}, {8, {2, nObjStm, 3}}}, true},
        {"catalog and trailer only in streams the scan finds",
         {{1, {2, 5, 0}}, {2, {2, 5, 1}}, {3, {2, 5, 2}}, {5, {2, 5, 3}}, {6, {2, 5, 4}}, {7, {2, 5, 5}}, {8, {2, 5, 6}}},
         true},
        // (Reading the catalog while the scan's table is taken reads the page tree's reference
        // before the table is complete: it must still lead to the page tree.)
        {"every row of an unknown type", {}, true},
    };
    for (int n = 0; n <= 10; ++n)
        cases[std::size(cases) - 1].m_rows[n] = {9, 0, 0};
    auto check = [](const SCase& c) {
        SCOPED_TRACE(c.m_szName);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_TRUE(file.Open(MemoryOf(ObjectStreamsFile(c.m_rows))));
        ASSERT_FALSE(file.GetRoot().IsNull());
        PDF::CObjectPtr pType = file.GetObjectByPath(nullptr, "/Type");
        ASSERT_FALSE(pType.IsNull());
        EXPECT_STREQ(pType->GetName(), "Catalog");
        PDF::CObjectPtr pCount = file.GetObjectByPath(nullptr, "/Pages/Count");
        ASSERT_FALSE(pCount.IsNull());
        EXPECT_EQ(pCount->GetIntegerValue(), 1);
        PDF::CObjectPtr pPage = file.GetObjectByPath(nullptr, "/Pages/Kids[0]");
        ASSERT_FALSE(pPage.IsNull());
        EXPECT_EQ(pPage->GetObjNumber(), 3);
        EXPECT_STREQ((*pPage)["Type"]->GetName(), "Page");
        PDF::CObjectPtr pWidth = file.GetObjectByPath(pPage, "/MediaBox[2]");
        ASSERT_FALSE(pWidth.IsNull());
        EXPECT_EQ(pWidth->GetIntegerValue(), 300);
        std::string data;
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream((*pPage)["Contents"]));
        ASSERT_TRUE(readertest::ReadAll(pData.Get(), data));
        EXPECT_EQ(data, "BT /F1 24 Tf 20 40 Td (Members elsewhere) Tj ET");
        PDF::CObjectPtr pNine = file.GetObjectByPath(nullptr, "/Extra[0]");
        ASSERT_FALSE(pNine.IsNull());
        EXPECT_EQ(pNine->GetStringValue(), PDF::CString("nine"));
        PDF::CObjectPtr pTen = file.GetObjectByPath(nullptr, "/Extra[1]");
        ASSERT_FALSE(pTen.IsNull());
        EXPECT_EQ(pTen->GetIntegerValue(), 10);
        EXPECT_FALSE(file.GetTrailer().IsNull());
        EXPECT_EQ(file.IsRecovered(), c.m_bRepaired);
        EXPECT_EQ(repairs.m_nRepairs > 0, c.m_bRepaired);
    };
    for (const SCase& c : cases)
        check(c);
}

} // namespace

namespace {

// 100,000 integers (each its own number, from 11 on) in 1,000 object streams of 100, whose
// entries all name one stream that does not hold them: the scan that finds them runs once for
// the file, not once for each member (which would not end in any reasonable time), whatever
// the stream named is.
TEST(Recovery, ManyMembersListedInAStreamThatDoesNotHoldThemAreFoundByOneScan) {
    constexpr int kFirst = 11, kMembers = 100000, kPerStream = 100;
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::pair<int, size_t>> placed; // the objects in use and their positions
    placed.emplace_back(1, pdf.size());
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    placed.emplace_back(2, pdf.size());
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    placed.emplace_back(4, pdf.size());
    pdf += "4 0 obj\n<< /Length 2 >>\nstream\nBT\nendstream\nendobj\n";
    const int nFirstStream = kFirst + kMembers;
    for (int k = 0; k < kMembers / kPerStream; ++k) {
        std::string header, body;
        for (int i = 0; i < kPerStream; ++i) {
            const int n = kFirst + k * kPerStream + i;
            header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            body += std::to_string(n) + "\n";
        }
        placed.emplace_back(nFirstStream + k, pdf.size());
        pdf += std::to_string(nFirstStream + k) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(kPerStream) +
               " /First " + std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
               " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
    }
    const int nXRef = nFirstStream + kMembers / kPerStream;
    const size_t nXRefAt = pdf.size();
    placed.emplace_back(nXRef, nXRefAt);
    for (const int nNamed : {5, 4, nFirstStream}) {
        SCOPED_TRACE(nNamed);
        std::vector<SXRefRow> rows(static_cast<size_t>(nXRef + 1), SXRefRow{0, 0, 0});
        rows[0] = {0, 0, 65535};
        for (const auto& [n, at] : placed)
            rows[static_cast<size_t>(n)] = {1, static_cast<uint32_t>(at), 0};
        for (int n = kFirst; n < kFirst + kMembers; ++n)
            rows[static_cast<size_t>(n)] = {2, static_cast<uint32_t>(nNamed), static_cast<uint32_t>((n - kFirst) % kPerStream)};
        std::string data;
        for (const SXRefRow& row : rows)
            data += RowBytes(row);
        const std::string bytes = pdf + std::to_string(nXRef) + " 0 obj\n<< /Type /XRef /Size " +
                                 std::to_string(nXRef + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
                                 std::to_string(data.size()) + " >>\nstream\n" + data +
                                 "\nendstream\nendobj\nstartxref\n" + std::to_string(nXRefAt) + "\n%%EOF\n";
        CCodeRecorder errors;
        errors.SetThreshold(0x80000000);
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(bytes)));
        int nWrong = 0;
        for (int n = kFirst; n < kFirst + kMembers; ++n) {
            PDF::CObjectPtr p = file.GetObject(n, 0);
            nWrong += p.IsNull() || !p->IsInteger() || p->GetIntegerValue() != n;
        }
        EXPECT_EQ(nWrong, 0);
        EXPECT_TRUE(file.IsRecovered());
    }
}

} // namespace

namespace {

// Objects 1 to 7 (the page tree's root, a page, the catalog 6 and the document information 7
// among them) and a cross-reference stream 8 for 1 to 8 whose rows for the catalog and for
// itself are of the given type (1: the right offsets). When neither entry holds, the scan
// finds the catalog and takes the cross-reference stream's dictionary, found where its own
// entry does not place it, as the trailer; before, the file did not open ("the file trailer
// dictionary is missing or invalid").
TEST(Recovery, TrailerOfACrossReferenceStreamThatItsOwnEntryMissesIsFound) {
    auto file = [](int nType) {
        const std::vector<std::string> bodies = {
            "<< /Type /Pages /Count 1 /Kids [5 0 R] >>", "<< >>", "<< /Font 2 0 R >>",
            "<< /Length 0 >>\nstream\n\nendstream",
            "<< /Type /Page /MediaBox [0 0 595 842] /Parent 1 0 R /Resources 3 0 R /Contents 4 0 R >>",
            "<< /Type /Catalog /Pages 1 0 R >>", "<< /Title (Trailer found) >>"};
        std::string pdf = "%PDF-1.3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < bodies.size(); ++i) {
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        offsets.push_back(pdf.size());
        std::string rows;
        for (size_t i = 0; i < offsets.size(); ++i) {
            const bool bChanged = i == 5 || i == 7;
            const uint32_t nOffset = bChanged && nType != 1 ? 0 : static_cast<uint32_t>(offsets[i]);
            rows += RowBytes({bChanged ? nType : 1, nOffset, 0});
        }
        return pdf + "8 0 obj\n<< /Root 6 0 R /Info 7 0 R /Type /XRef /Size 9 /W [1 4 2] /Index [1 8] /Length " +
               std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
               std::to_string(offsets.back()) + "\n%%EOF\n";
    };
    auto check = [&file](const char* szName, int nType) {
        SCOPED_TRACE(szName);
        CCodeRecorder errors;
        PDF::CFileImpl doc(&errors);
        ASSERT_TRUE(doc.Open(MemoryOf(file(nType))));
        EXPECT_EQ(doc.IsRecovered(), nType != 1);
        ASSERT_FALSE(doc.GetRoot().IsNull());
        EXPECT_EQ(doc.GetRoot()->GetObjNumber(), 6);
        PDF::CObjectPtr pCount = doc.GetObjectByPath(nullptr, "/Pages/Count");
        ASSERT_FALSE(pCount.IsNull());
        EXPECT_EQ(pCount->GetIntegerValue(), 1);
        PDF::CObjectPtr pType = doc.GetObjectByPath(nullptr, "/Pages/Kids[0]/Type");
        ASSERT_FALSE(pType.IsNull());
        EXPECT_STREQ(pType->GetName(), "Page");
        ASSERT_FALSE(doc.GetTrailer().IsNull());
        PDF::CObjectPtr pTitle = doc.GetObjectByPath(doc.GetTrailer(), "/Info/Title");
        ASSERT_FALSE(pTitle.IsNull());
        EXPECT_EQ(pTitle->GetStringValue(), PDF::CString("Trailer found"));
    };
    check("right rows", 1);
    check("marked free", 0);
    check("of an unknown type", 191);
}

} // namespace

namespace {

// A cross-reference stream whose data a damaged byte garbled (W [1 2 1], rows in hexadecimal):
// the row of the font /F1 (object 5) reads as free, those of objects 7 and 8 have types no entry
// has. The file is scanned for its objects as it opens, before anything reads a reference: the
// page, read first, names the font the scan found, as it names it when read again later (before,
// it named nothing until a wrong entry let the scan run, and the font the second time). Object 6,
// the font /F2, is a member of the object stream 4 that the body also holds as an older object
// (read by the scan from the stream, before the table was complete): its reference to the
// descriptor 8, a gap in the table, is looked for by the scan too.
TEST(Recovery, DamagedCrossReferenceStreamIsScannedAsTheFileOpens) {
    const std::string member = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FontDescriptor 8 0 R >>";
    const std::string header = "6 0 ";
    std::string pdf = "%PDF-1.5\n";
    std::map<int, size_t> at;
    auto add = [&](int n, const std::string& body) {
        at[n] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    add(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
               std::to_string(header.size() + member.size()) + " >>\nstream\n" + header + member + "\nendstream");
    add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add(7, "(seven)");
    add(8, "<< /Type /FontDescriptor /FontName /Courier >>");
    const size_t nXRef = pdf.size();
    auto row = [](int nType, size_t nField2, int nField3) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02X%04zX%02X ", nType, nField2, nField3);
        return std::string(sz);
    };
    const std::string rows = row(0, 0, 255) + row(1, at[1], 0) + row(1, at[2], 0) + row(1, at[3], 0) +
                             row(1, at[4], 0) + row(0, 0, 0) + row(2, 4, 0) + row(0x3F, 0x4AE9, 0) +
                             row(0x70, 2, 0) + row(1, nXRef, 0) + ">";
    pdf += "9 0 obj\n<< /Type /XRef /W [1 2 1] /Size 10 /Root 1 0 R /Filter /ASCIIHexDecode /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(nXRef) + "\n%%EOF\n";

    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    CRepairCounter repairs;
    file.AddListener(&repairs);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_TRUE(file.IsRecovered());
    PDF::CObjectPtr pF1 = file.GetObjectByPath(nullptr, "/Pages/Kids[0]/Resources/Font/F1");
    ASSERT_FALSE(pF1.IsNull());
    EXPECT_EQ(pF1->GetObjNumber(), 5);
    PDF::CObjectPtr pName = (*pF1)["BaseFont"];
    ASSERT_FALSE(pName.IsNull());
    EXPECT_STREQ(pName->GetName(), "Helvetica");
    PDF::CObjectPtr pDescriptor = file.GetObjectByPath(nullptr, "/Pages/Kids[0]/Resources/Font/F2/FontDescriptor");
    ASSERT_FALSE(pDescriptor.IsNull());
    EXPECT_EQ(pDescriptor->GetObjNumber(), 8);
    PDF::CObjectPtr pFontName = (*pDescriptor)["FontName"];
    ASSERT_FALSE(pFontName.IsNull());
    EXPECT_STREQ(pFontName->GetName(), "Courier");
    EXPECT_GE(repairs.m_nRepairs, 1);
}

} // namespace

namespace {

// A table whose row of the page's font (object 4) says free and whose row of the annotation
// (object 5) is three bytes off (damaged bytes): read before the annotation, the page names no
// font; reading the annotation lets the scan run, and from then on the page, read again, names
// the font the scan found. The file tells so, and opened to be scanned as it opens it names the
// font from the start.
TEST(Recovery, FreeEntriesReadBeforeTheScanAreToldAndAScanAtOpenReadsThemAlike) {
    std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Annots [5 0 R] >>",
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                               "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"});
    const size_t nRows = pdf.find("0000000000 65535 f\r\n") + 20;
    pdf.replace(nRows + 3 * 20 + 17, 1, "f");
    const size_t nAnnotation = nRows + 4 * 20;
    pdf.replace(nAnnotation, 10, [&] {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%010zu", std::stoul(pdf.substr(nAnnotation, 10)) + 3);
        return std::string(sz);
    }());
    const char* const kFont = "/Pages/Kids[0]/Resources/Font/F1";
    {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        EXPECT_FALSE(file.IsRecovered());
        EXPECT_TRUE(file.GetObjectByPath(nullptr, kFont).IsNull());
        EXPECT_FALSE(file.ReadsOtherwiseSinceTheScan());
        PDF::CObjectPtr pAnnotation = file.GetObjectByPath(nullptr, "/Pages/Kids[0]/Annots[0]");
        ASSERT_FALSE(pAnnotation.IsNull());
        EXPECT_STREQ((*pAnnotation)["Subtype"]->GetName(), "Square");
        EXPECT_TRUE(file.IsRecovered());
        EXPECT_TRUE(file.ReadsOtherwiseSinceTheScan());
    }
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    file.SetScanAtOpen(true);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_TRUE(file.IsRecovered());
    PDF::CObjectPtr pFont = file.GetObjectByPath(nullptr, kFont);
    ASSERT_FALSE(pFont.IsNull());
    EXPECT_EQ(pFont->GetObjNumber(), 4);
    EXPECT_STREQ((*pFont)["BaseFont"]->GetName(), "Helvetica");
    EXPECT_FALSE(file.ReadsOtherwiseSinceTheScan());
}

} // namespace
