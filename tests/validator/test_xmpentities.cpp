// XMP metadata whose text is made of entity references: a packet that expands far beyond its
// own size is refused with libxml2's message and an XMP error, in little memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "corpus_util.h"
#include "pdf_builder.h"

namespace {

// A document whose metadata declares the entity e (the text) and uses it n times as dc:title.
std::string TitledByEntity(const std::string& text, int n) {
    std::string title;
    for (int i = 0; i < n; ++i)
        title += "&e;";
    std::string packet = pdftest::XmpPacket(
        "2", "B", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>");
    packet.insert(packet.find("<x:xmpmeta"), "<!DOCTYPE x:xmpmeta [<!ENTITY e \"" + text + "\">]>\n");
    return pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", pdftest::MetadataStream(packet)});
}

TEST(XmpEntities, ExpansionBeyondTheBoundIsReportedInLittleMemory) {
    const struct {
        const char* m_szName;
        std::string m_pdf;
        bool m_bRefused;
    } cases[] = {
        {"two references", TitledByEntity("Title", 2), false},
        // 1000 bytes referenced 1000 times: 1 MB of text from a packet of 4 KB.
        {"1 MB of text", TitledByEntity(std::string(1000, 'x'), 1000), true},
        // A one-byte entity referenced 40000 times (a packet of 120 KB): read once, not once
        // per reference.
        {"many references", TitledByEntity("x", 40000), false},
    };
    // Under the sanitizers the peak also holds the allocator's quarantine of freed memory
    // (256 MiB by default).
    const long nExtraKiB = (64L << 10) + (tooltest::kSanitized ? 256L << 10 : 0);
    long nBaseKiB = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string path = pdftest::WriteFile(c.m_pdf, std::string("xmp-entity-") + c.m_szName);
        const tooltest::SProcess run = checktest::RunCheck({path, "--level", "pdfa-2b", "--details"});
        ASSERT_EQ(checktest::Problem(run), "") << run.m_err;
        const bool bRefused = run.m_out.find("Maximum entity amplification factor exceeded") != std::string::npos;
        EXPECT_EQ(bRefused, c.m_bRefused) << run.m_out;
        // The refused packet is an XMP error: the document is not called conformant.
        if (c.m_bRefused) {
            EXPECT_NE(run.m_out.find("0x0341853F"), std::string::npos) << run.m_out;
        }
        if (nBaseKiB == 0)
            nBaseKiB = run.m_nPeakKiB;
        EXPECT_LT(run.m_nPeakKiB - nBaseKiB, nExtraKiB) << "peak " << run.m_nPeakKiB << " KiB, base " << nBaseKiB << " KiB";
        std::remove(path.c_str());
    }
}

} // namespace
