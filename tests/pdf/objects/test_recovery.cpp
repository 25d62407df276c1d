// Recovery of damaged cross-reference data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/objects/indirect.h"
#include "reader_test_util.h"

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

TEST(Recovery, LaterDefinitionWinsAndHugeNumbersAreIgnored) {
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n12 0 obj (first) endobj\n"
                            "12 0 obj (second) endobj\n10000000 0 obj (huge) endobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_EQ(file.GetObject(12, 0)->GetStringValue(), PDF::CString("second"));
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
