// The objects of the fonts a validation no longer needs are unloaded: between pages only the
// fonts used last stay loaded, after the document-wide font checks none does, and reading a
// released object again counts none of its findings a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "check_util.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/xreftable.h"
#include "text/fonts/font.h"

namespace {

// The loaded font dictionaries and descriptors of the document's cache; at the end also the
// descriptors that someone still holds.
struct SLoaded {
    int m_nFonts = 0;
    int m_nDescriptors = 0;
    int m_nHeldDescriptors = 0;
};

bool IsLoadedIndirect(PDF::CObject* p) { return p != nullptr && p->IsIndirect() && !PDF::IsUnloadedIndirect(p); }

SLoaded CountLoaded(PDF::CDocument* pDocument) {
    SLoaded n;
    pDocument->ForEachCachedFont([&n](PDF::CFont* pFont) {
        if (IsLoadedIndirect(pFont->GetDictionary()))
            ++n.m_nFonts;
    });
    // The descriptors are those of the document's objects 6, 10, 14...: looked at through the
    // file's table, so that nothing is loaded by looking.
    PDF::CXRefTable& table = pDocument->GetFile()->GetMainTable();
    for (int i = 0; i < table.GetSize(); ++i) {
        PDF::CIndirectObject* pHeld = table.GetHeldObject(i);
        if (pHeld != nullptr && i >= 6 && (i - 6) % 4 == 0 && IsLoadedIndirect(pHeld))
            ++n.m_nDescriptors;
    }
    return n;
}

// The most seen at the start of a page, and what is left when the run ends.
SLoaded g_peak, g_end;

class CCountingValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    bool OnPage(const PDF::CObjectPtr& pPage, const PDF::CObjectPtr& pParent) override {
        const SLoaded n = CountLoaded(GetDocument());
        g_peak.m_nFonts = std::max(g_peak.m_nFonts, n.m_nFonts);
        g_peak.m_nDescriptors = std::max(g_peak.m_nDescriptors, n.m_nDescriptors);
        return PDF::CValidator::OnPage(pPage, pParent);
    }
    bool OnEndValidation() override {
        // The table lets go of every object that nobody holds; what it keeps is held.
        PDF::CXRefTable& table = GetDocument()->GetFile()->GetMainTable();
        table.ReleaseIdleObjects();
        int nHeld = 0;
        for (int i = 6; i < table.GetSize(); i += 4)
            if (table.GetHeldObject(i) != nullptr)
                ++nHeld;
        g_end = CountLoaded(GetDocument());
        g_end.m_nHeldDescriptors = nHeld;
        return PDF::CValidator::OnEndValidation();
    }
};

// nPages pages, each showing text in a font of its own: page 3 + 4i, its content 4 + 4i, its
// font 5 + 4i (with a name longer than 127 bytes, told each time the dictionary is parsed) and
// the font's descriptor 6 + 4i.
std::string ManyFonts(int nPages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const std::string longName(130, 'L');
    const std::string content = "BT /F1 12 Tf (AB) Tj ET";
    for (int i = 0; i < nPages; ++i) {
        const int n = 3 + 4 * i;
        kids += std::to_string(n) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 " +
                          std::to_string(n + 2) + " 0 R >> >> /Contents " + std::to_string(n + 1) + " 0 R >>");
        objects.push_back(checkutil::Stream("", content));
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Face" + std::to_string(i) +
                          " /FirstChar 65 /LastChar 66 /Widths [500 600] /FontDescriptor " + std::to_string(n + 3) +
                          " 0 R /Note /" + longName + " >>");
        objects.push_back("<< /Type /FontDescriptor /FontName /Face" + std::to_string(i) +
                          " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                          "/StemV 80 >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>";
    return pdftest::BuildPdf(objects);
}

TEST(FontObjects, OnlyTheFontsUsedLastStayLoadedAndEachObjectIsToldOnce) {
    constexpr int kPages = 3 * static_cast<int>(PDF::CValidator::kFontObjectsKept) + 5;
    for (PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        g_peak = g_end = SLoaded();
        const checkutil::SResult r = checkutil::Check<CCountingValidator>(ManyFonts(kPages), nLevel);
        ASSERT_TRUE(r.m_bValidated) << r.Codes();
        const int nKept = static_cast<int>(PDF::CValidator::kFontObjectsKept);
        // At the start of a page: the fonts used last, with their descriptors, and no others.
        EXPECT_GT(g_peak.m_nFonts, 0);
        EXPECT_LE(g_peak.m_nFonts, nKept);
        EXPECT_LE(g_peak.m_nDescriptors, nKept);
        // The document-wide font checks read every font again and release it after, the
        // descriptors, which they read last, included: no font object holds one.
        EXPECT_EQ(g_end.m_nFonts, 0);
        EXPECT_EQ(g_end.m_nDescriptors, 0);
        EXPECT_EQ(g_end.m_nHeldDescriptors, 0);
        // Every font dictionary was parsed at least twice (on its page and by the document-wide
        // checks), its long name is counted once.
        int nTold = 0;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == MSG::kNameIsLongerThan127Bytes)
                nTold += f.m_nCount;
        EXPECT_EQ(nTold, kPages) << r.Codes();
    }
}

} // namespace
