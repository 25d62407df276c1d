// Recovery of damaged cross-reference data.
#include <gtest/gtest.h>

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

} // namespace
