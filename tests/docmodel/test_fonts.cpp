// The fonts, encodings, CMaps and ToUnicode maps of the PDF-backed document model: read from
// files the tests make, and written by the factories.
#include <gtest/gtest.h>

#include "../base/trace_capture.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdf/objects/dictionary.h"
#include "docmodel/pdffonts.h"
#include "pdfdoc_test_util.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

using namespace pdfdoctest;

namespace {

// Objects 1 catalog, 2 pages, 3 page; the extra bodies from 4 on.
std::string FontFile(const std::vector<std::string>& extra) {
    // The bodies are numbered in order from 1, so the first extra body is object 4 and the next is
    // 5. References such as "5 0 R" inside a test's bodies depend on that order, and a body
    // inserted in the middle shifts the numbers of those after it. The page has no resources;
    // tests reach the fonts by object number.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// Length comes from data.size(), so the data may hold zero bytes. The newline before endstream
// lies outside the counted bytes.
std::string FontStream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Loads object n, generation 0, and asks the document for the model wrapper of that dictionary,
// the same route for simple and Type 0 fonts. Callers cast the result to the class they expect.
BSE::CObjectPtr<PDFDOC::CFont> ModelFont(SOpen& o, int n) {
    PDF::CObjectPtr p = o->GetFile()->GetObject(n, 0);
    return o->GetFontOfDictionary(p.Get(), nullptr);
}

// Turns a width table into one line that a test can compare whole: the default, then per run its
// kind, first code, count and values. Codes 65 to 68 with widths 500 0 0 600 over default 0 give
// "default 0 list 65+4 500 0 0 600". The casts to int drop fractions, so the tests use whole
// widths.
std::string Runs(const DOC::CWidthTable& w) {
    std::string s = "default " + std::to_string(static_cast<int>(w.GetDefault()));
    for (const auto& r : w.GetRuns()) {
        s += r.m_nKind == DOC::CWidthTable::eList ? " list " : " range ";
        s += std::to_string(r.m_nFirst) + "+" + std::to_string(r.m_nCount);
        // A list run has one value per code, while a range run has a single value shared by its
        // whole count.
        if (r.m_nKind == DOC::CWidthTable::eList)
            for (double d : r.m_aValues)
                s += " " + std::to_string(static_cast<int>(d));
        else
            s += " " + std::to_string(static_cast<int>(r.m_value));
    }
    return s;
}

// The vertical counterpart of Runs, with three numbers per value in the order of a W2 entry: w1y,
// vx, vy. DW2 stores vy before w1y, so /DW2 [900 -1100] prints as "default -1100,0,900".
std::string VerticalRuns(const DOC::CVerticalMetricsTable& v) {
    auto t = [](const DOC::CVerticalMetrics& m) {
        return std::to_string(static_cast<int>(m.m_dW1y)) + "," + std::to_string(static_cast<int>(m.m_dVx)) + "," +
               std::to_string(static_cast<int>(m.m_dVy));
    };
    std::string s = "default " + t(v.GetDefault());
    for (const auto& r : v.GetRuns()) {
        s += (r.m_nKind == DOC::CVerticalMetricsTable::eList ? " list " : " range ") + std::to_string(r.m_nFirst) +
             "+" + std::to_string(r.m_nCount);
        if (r.m_nKind == DOC::CVerticalMetricsTable::eList)
            for (const auto& m : r.m_aValues)
                s += " " + t(m);
        else
            s += " " + t(r.m_value);
    }
    return s;
}

// Gives a PDF object a short text, so an expected entry can be written as it would look in a file.
// Null gives "none", and a kind without a branch here, such as a string or a dictionary, gives
// "?", so a missing entry and an unhandled one stay distinct.
std::string ObjectText(PDF::CObject* p) {
    if (p == nullptr)
        return "none";
    if (p->IsName())
        return std::string("/") + p->GetName();
    if (p->IsInteger())
        return std::to_string(p->GetIntegerValue());
    if (p->IsReal()) {
        char sz[32];
        // %g prints a whole real without a decimal point, so a width reads "500" whether it was
        // stored as an integer or as a real.
        std::snprintf(sz, sizeof sz, "%g", p->GetRealValue());
        return sz;
    }
    if (p->IsArray()) {
        std::string s = "[";
        // The temporary CObjectPtr lives until the end of the full expression, so the element is
        // held while the recursive call reads it. Nested arrays, as in W and W2, come out with
        // their own brackets.
        for (int i = 0; i < p->GetSize(); ++i)
            s += (i ? " " : "") + ObjectText(PDF::CObjectPtr((*p)[i]).Get());
        return s + "]";
    }
    return "?";
}

// A null dictionary and an absent key both read as "none", which lets a test check that a factory
// left an entry out.
std::string EntryText(PDF::CObject* pDict, const char* szKey) {
    return pDict != nullptr ? ObjectText(PDF::CObjectPtr((*pDict)[szKey]).Get()) : "none";
}

} // namespace

// CMaps -----------------------------------------------------------------------------------------

TEST(ModelCmaps, SystemInfoOfPredefinedNames) {
    // One lookup: a CMap name and a compliance level in, the expected registry, ordering and
    // supplement out.
    struct SCase {
        const char* m_szName;
        int m_nCompliance;
        const char* m_szRegistry;
        const char* m_szOrdering;
        int m_nSupplement;
    };
    // Names occur more than once where the supplement depends on the compliance level.
    // UniCNS-UCS2-H gives 0 at 0x13FF and 3 at 0x1400, which pins the switch to the step between
    // these two neighbouring values; UniJIS-UCS2-H goes from 2 to 4 between 0x1300 and 0x1400 and
    // stays at 4 for 0x1701. The last row covers a name that is not predefined.
    const SCase cases[] = {
        {"UniJIS-UCS2-H", 0x1300, "Adobe", "Japan1", 2}, {"UniJIS-UCS2-H", 0x1400, "Adobe", "Japan1", 4},
        {"UniJIS-UCS2-H", 0x1701, "Adobe", "Japan1", 4}, {"Identity-V", 0x1300, "Adobe", "Identity", 0},
        {"H", 0, "Adobe", "Japan1", 1},                  {"V", 0, "Adobe", "Japan1", 1},
        {"ETenms-B5-V", 0, "Adobe", "CNS1", 0},           {"ETenms-B5-H", 0, "Adobe", "CNS1", 0},
        {"UniCNS-UCS2-H", 0x13FF, "Adobe", "CNS1", 0},    {"UniCNS-UCS2-H", 0x1400, "Adobe", "CNS1", 3},
        {"UniGB-UCS2-V", 0x1400, "Adobe", "GB1", 4},      {"UniKS-UTF16-H", 0, "Adobe", "Korea1", 2},
        {"Foo-H", 0x1700, "Unknown", "Unknown", 0},
    };
    for (const SCase& c : cases) {
        // A fresh info per case, so that a value left by the previous name cannot satisfy the
        // checks.
        DOC::CCidSystemInfo info;
        PDFDOC::CStandardCmapEncoding::InfoOfName(c.m_szName, c.m_nCompliance, info);
        // Foo-H yields "Unknown" here without an error, whereas CreateStandardCmapEncoding throws
        // for the same name in the next test.
        EXPECT_EQ(info.m_registry, c.m_szRegistry) << c.m_szName;
        EXPECT_EQ(info.m_ordering, c.m_szOrdering) << c.m_szName;
        EXPECT_EQ(info.m_nSupplement, c.m_nSupplement) << c.m_szName << " " << c.m_nCompliance;
    }
}

TEST(ModelCmaps, UnknownStandardNameThrowsNotImplemented) {
    SNew n;
    try {
        n->CreateStandardCmapEncoding("Foo-H");
        // FAIL records the failure and returns from the test, so it does not end up in the catch
        // block below.
        FAIL() << "no error";
    } catch (const BSE::CError& e) {
        EXPECT_EQ(e.GetCode(), 0x80300050u);
        // The message arrives in 16-bit units, and the 256 passed along counts units, not bytes.
        // Text converts it for the comparison.
        unsigned short buffer[256];
        e.GetMessage(buffer, 256);
        EXPECT_EQ(Text(buffer), "Feature 'encoding type Foo-H' is not implemented.");
    }
    // The document stays usable after the exception: the next creation, with a known name,
    // succeeds.
    BSE::CObjectPtr<DOC::IStandardCmapEncoding> p = n->CreateStandardCmapEncoding("Identity-V");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->GetName(), "Identity-V");
}

TEST(ModelCmaps, CustomCmapsWriteModeAndPredefinedUseCmapByName) {
    SNew n;
    BSE::CObjectPtr<DOC::IStandardCmapEncoding> pUsed = n->CreateStandardCmapEncoding("Identity-H");
    DOC::CCidSystemInfo info;
    info.m_registry = "Adobe";
    info.m_ordering = "Japan1";
    info.m_nSupplement = 2;
    // The program has neither a WMode nor a usecmap, so the two dictionary entries checked below
    // can come only from the factory's arguments.
    const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << "
                                "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def /CMapName /My-V def "
                                "1 begincodespacerange <00> <FF> endcodespacerange endcmap end end";
    // The same program is written in both directions. Horizontal mode is written out as WMode 0,
    // not left out.
    for (bool bVertical : {true, false}) {
        BSE::CObjectPtr<DOC::ICustomCmapEncoding> p =
            n->CreateCustomCmapEncoding("My-V", Bytes(program), pUsed, bVertical, info);
        ASSERT_TRUE(p);
        // The interface does not lead to the PDF object, so the tests cast to the implementing
        // class to look at the written dictionary.
        auto* pCustom = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(p.Get());
        PDF::CObject* pObject = pCustom->GetPdfObject();
        EXPECT_EQ(EntryText(pObject, "WMode"), bVertical ? "1" : "0");
        EXPECT_EQ(EntryText(pObject, "UseCMap"), "/Identity-H");
        EXPECT_EQ(EntryText(pObject, "CMapName"), "/My-V");
        DOC::CCidSystemInfo back;
        p->GetCIDSystemInfo(back);
        EXPECT_EQ(back.m_ordering, "Japan1");
    }
}

// Simple encodings ------------------------------------------------------------------------------

TEST(ModelEncodings, DifferencesRunsAndEmptyNames) {
    SNew n;
    // A null name leaves the code to the base encoding, while an empty string is a value of its
    // own. Codes 66 and 67 below show the two cases.
    const char* names[256] = {};
    names[32] = "a";
    names[33] = "b";
    names[65] = "c";
    names[66] = ""; // set in the library encoding, not written
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> pWinAnsi = n->CreatePredefinedSimpleEncoding(2);
    BSE::CObjectPtr<DOC::IDifferenceEncoding> p = n->CreateDifferenceEncoding(names, pWinAnsi);
    auto* pWrapper = dynamic_cast<PDFDOC::CDifferenceEncoding*>(p.Get());
    // A number in Differences sets the code for the names after it, each taking the next code. 32
    // and 33 are adjacent and share one number, 65 starts a new run, and 66 does not appear
    // because its name is empty.
    EXPECT_EQ(EntryText(pWrapper->GetPdfObject(), "Differences"), "[32 /a /b 65 /c]");
    EXPECT_EQ(EntryText(pWrapper->GetPdfObject(), "BaseEncoding"), "/WinAnsiEncoding");
    EXPECT_STREQ(pWrapper->GetLibraryEncoding()->GetGlyphName(66), "");
    // Code 67 was null, so the library encoding still has the "C" of WinAnsi there.
    EXPECT_STREQ(pWrapper->GetLibraryEncoding()->GetGlyphName(67), "C");
    // Only the differing codes come back over the base.
    std::vector<std::string> differences(256, "-");
    // The vector starts out filled with "-", so an entry that was not touched can be told from one
    // set to an empty name. Code 66 comes back as empty although the Differences array omits it,
    // so the array alone is not the source of the answer.
    p->GetDifferences(differences);
    EXPECT_EQ(differences[32], "a");
    EXPECT_EQ(differences[65], "c");
    EXPECT_EQ(differences[66], "");
    EXPECT_EQ(differences[67], "-");

    // The other extreme: all 256 codes are named, with no base encoding. The same name for each
    // code is allowed and is not folded together.
    const char* all[256];
    static const char* const kName = "x";
    for (auto& a : all)
        a = kName;
    BSE::CObjectPtr<DOC::IDifferenceEncoding> pAll = n->CreateDifferenceEncoding(all, nullptr);
    PDF::CObject* pDict = dynamic_cast<PDFDOC::CDifferenceEncoding*>(pAll.Get())->GetPdfObject();
    EXPECT_EQ(EntryText(pDict, "BaseEncoding"), "none");
    PDF::CObjectPtr pArray = (*pDict)["Differences"];
    // One run covers all codes, so the array holds the starting code 0 followed by 256 names, 257
    // elements in total.
    EXPECT_EQ(pArray->GetSize(), 257);
    EXPECT_EQ(ObjectText(PDF::CObjectPtr((*pArray)[0]).Get()), "0");
    std::vector<std::string> every(256, "-");
    pAll->GetDifferences(every);
    EXPECT_EQ(std::count(every.begin(), every.end(), "x"), 256);
}

TEST(ModelEncodings, PredefinedKindsAndAnInvalidKind) {
    SNew n;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(n->CreatePredefinedSimpleEncoding(k)->GetKind(), k);
    // The capture has to exist before the call whose message it should catch.
    pdfa_test::CTraceCapture trace;
    // An unknown kind does not throw, unlike an unknown CMap name. It logs an error and returns an
    // encoding of kind 0, so callers get a usable object.
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> p = n->CreatePredefinedSimpleEncoding(7);
    EXPECT_EQ(p->GetKind(), 0);
    EXPECT_TRUE(trace.Has("E", "doc pdf", "invalid predefined simple encoding"));
}

// Fonts read from files -------------------------------------------------------------------------

TEST(ModelFonts, SimpleFontsWidthsDescriptorsAndEncodings) {
    // Adjacent string literals join into one body and the commas separate objects. A lost comma
    // would merge two objects and shift the numbers of all that follow, which the references and
    // the ModelFont calls depend on.
    SOpen o(FontFile({
        // 4: widths around MissingWidth 0; a Differences encoding over WinAnsi.
        "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 68 /Widths [500 0 0 600] "
        "/FontDescriptor 5 0 R /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> >>",
        "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 0 /FontStretch /Condensed >>",
        // 6: every width equal to MissingWidth.
        "<< /Type /Font /Subtype /Type1 /BaseFont /Bar /FirstChar 0 /LastChar 1 /Widths [250 250] "
        "/FontDescriptor 7 0 R /Encoding /StandardEncoding >>",
        "<< /Type /FontDescriptor /FontName /Bar /Flags 32 /MissingWidth 250 /StemV 80 >>",
        // 8: no descriptor, a standard-font alias.
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /MacRomanEncoding >>",
        // 9: no descriptor, no standard name.
        "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont /FirstChar 32 /LastChar 32 /Widths [300] >>",
        // 10: a ToUnicode given by name.
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode /Identity-H >>",
        // 11: a font file entry that refers to null.
        "<< /Type /Font /Subtype /Type1 /BaseFont /NullFile /FontDescriptor 12 0 R >>",
        "<< /Type /FontDescriptor /FontName /NullFile /Flags 32 /FontFile3 13 0 R >>", "null",
    }));
    ASSERT_TRUE(o.m_pDocument);
    BSE::CObjectPtr<PDFDOC::CFont> p = ModelFont(o, 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Get(), ModelFont(o, 4).Get()); // one wrapper per font
    DOC::CWidthTable w;
    p->GetWidths(w);
    // The two zero widths equal the default but stay in the list, because a value's position gives
    // its code: 65 + 3 = 68 has 600.
    EXPECT_EQ(Runs(w), "default 0 list 65+4 500 0 0 600");
    DOC::CFontDescriptorInfo d;
    p->GetDescriptor(d);
    EXPECT_EQ(d.m_nFlags, 32);
    EXPECT_EQ(d.m_dCapHeight, 700);
    EXPECT_EQ(d.m_adFontBBox[1], -200);
    EXPECT_EQ(Text(d.m_fontStretch.GetData()), "Condensed");
    auto* pSimple = dynamic_cast<PDFDOC::CSimpleFont*>(p.Get());
    BSE::CObjectPtr<DOC::ISimpleEncoding> pEncoding = pSimple->GetEncoding();
    auto* pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding.Get());
    ASSERT_NE(pDifferences, nullptr);
    ASSERT_TRUE(pDifferences->GetBaseEncoding());
    // Kind 2 is WinAnsi, the same number the encoding tests pass to
    // CreatePredefinedSimpleEncoding.
    EXPECT_EQ(pDifferences->GetBaseEncoding()->GetKind(), 2);
    // The type is known even though the descriptor refers to no font file, as the next check
    // shows.
    EXPECT_EQ(pSimple->GetFontFileType(), 1);
    EXPECT_FALSE(pSimple->HasFontFile());

    BSE::CObjectPtr<PDFDOC::CFont> pEqual = ModelFont(o, 6);
    DOC::CWidthTable we;
    pEqual->GetWidths(we);
    // When each width equals MissingWidth the table needs no values. It then holds one empty list
    // starting at 256, just past the last code, and lookups fall back to the default of 250.
    // SetSimpleFontWidths accepts this same form when writing.
    EXPECT_EQ(Runs(we), "default 250 list 256+0");
    EXPECT_FALSE(dynamic_cast<PDFDOC::CSimpleFont*>(pEqual.Get())->GetEncoding()); // StandardEncoding: none

    BSE::CObjectPtr<PDFDOC::CFont> pArial = ModelFont(o, 8);
    DOC::CFontDescriptorInfo a;
    pArial->GetDescriptor(a);
    // Without a descriptor, "Arial,Bold" is taken as an alias of a standard font, and family,
    // weight and ascent come from that font. Leading and the average and maximum widths stay 0.
    EXPECT_EQ(Text(a.m_fontFamily.GetData()), "Helvetica");
    EXPECT_EQ(a.m_nFontWeight, 700);
    EXPECT_EQ(a.m_dAscent, 718);
    EXPECT_EQ(a.m_dLeading, 0);
    EXPECT_EQ(a.m_dAvgWidth, 0);
    EXPECT_EQ(a.m_dMaxWidth, 0);
    EXPECT_TRUE(a.m_fontStretch.GetData() == nullptr || a.m_fontStretch.GetData()[0] == 0);
    EXPECT_EQ(dynamic_cast<PDFDOC::CSimpleFont*>(pArial.Get())->GetFontFileType(), 2); // from the library kind
    EXPECT_EQ(dynamic_cast<DOC::IPredefinedSimpleEncoding*>(
                  dynamic_cast<PDFDOC::CSimpleFont*>(pArial.Get())->GetEncoding().Get())
                  ->GetKind(),
              0);

    BSE::CObjectPtr<PDFDOC::CFont> pUnknown = ModelFont(o, 9);
    DOC::CWidthTable wu;
    pUnknown->GetWidths(wu);
    // Widths do not need a descriptor: with no MissingWidth the default is 0, and code 32 keeps
    // its own width.
    EXPECT_EQ(Runs(wu), "default 0 list 32+1 300");
    DOC::CFontDescriptorInfo u;
    // With neither a descriptor nor a known standard name there is nothing to build the
    // information from, so GetDescriptor throws and does not return an empty result.
    EXPECT_THROW(pUnknown->GetDescriptor(u), BSE::CError);

    auto* pNullFile = dynamic_cast<PDFDOC::CStreamFont*>(ModelFont(o, 11).Get());
    ASSERT_NE(pNullFile, nullptr);
    // FontFile3 is present but refers to a null object. That counts as having no font file, and
    // asking for the stream gives null without an exception.
    EXPECT_FALSE(pNullFile->HasFontFile());
    EXPECT_FALSE(pNullFile->GetFontFileStream());

    // Opened just before the calls it counts, so messages from the reads above do not enter the
    // total.
    pdfa_test::CTraceCapture trace;
    // Asked twice on purpose: each call must log the message again, so the count below is 2.
    EXPECT_FALSE(ModelFont(o, 10)->GetToUnicode());
    EXPECT_FALSE(ModelFont(o, 10)->GetToUnicode());
    int nTraces = 0;
    // Counts lines by their last field; the size check comes first, so that f[6] exists. The
    // condition adds 1 or 0.
    for (const auto& f : trace.Lines())
        nTraces += f.size() == 7 && f[6] == "TODO: Predefined ToUnicode entry not yet supported.";
    EXPECT_EQ(nTraces, 2);
}

TEST(ModelFonts, CidFontsWidthsVerticalMetricsAndCmaps) {
    // The usecmap inside the program matches the UseCMap entry of the stream dictionary that holds
    // it. GetStream must later return this text byte for byte.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /My-H def "
                             "/Identity-H usecmap endcmap end end";
    SOpen o(FontFile({
        // 4: CIDFontType2 without DW; W with a range, a list and a range ending below its first CID.
        "<< /Type /Font /Subtype /Type0 /BaseFont /CidA-Identity-H /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CidA /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
        "/Supplement 4 >> /W [10 20 500 5 [100 200] 30 20 7] /DW2 [900 -1100] /W2 [1 [-900 250 800 -950 260 810] "
        "40 30 -1 2 3 50 60 -800 300 700] /CIDToGIDMap 6 0 R >>",
        FontStream("", std::string("\x00\x00\x00\x05\x00\x07", 6)),
        // 7: CIDFontType0 with DW2 and W2 (read all the same); an embedded CMap over Identity-H.
        "<< /Type /Font /Subtype /Type0 /BaseFont /CidB /Encoding 9 0 R /DescendantFonts [8 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CidB /DW 500 /DW2 [880 -1000] /W2 [3 3 -500 100 400] >>",
        FontStream("/Type /CMap /CMapName /My-H /UseCMap /Identity-H", cmap),
    }));
    ASSERT_TRUE(o.m_pDocument);
    BSE::CObjectPtr<PDFDOC::CFont> p = ModelFont(o, 4);
    auto* pCid = dynamic_cast<PDFDOC::CCidKeyedFont*>(p.Get());
    ASSERT_NE(pCid, nullptr);
    EXPECT_EQ(Text(p->GetName().GetData()), "CidA-Identity-H"); // the Type 0 font's own name
    DOC::CWidthTable w;
    // Stays open over both reads, so it catches the message for the W range and the one for the W2
    // range.
    pdfa_test::CTraceCapture trace;
    p->GetWidths(w);
    // There is no DW, so the default is 1000. "10 20 500" covers 20 - 10 + 1 = 11 CIDs, and "5
    // [100 200]" is a list of two. "30 20 7" is logged and dropped. Runs keep the order of the
    // file and are not sorted by CID.
    EXPECT_EQ(Runs(w), "default 1000 range 10+11 500 list 5+2 100 200");
    EXPECT_TRUE(trace.HasPrefix("doc pdf", "Metric range 30 to 20 skipped."));
    DOC::CVerticalMetricsTable v;
    pCid->GetVerticalMetrics(v);
    // In W2 the list under CID 1 has six numbers, three per CID, hence two entries. "40 30 -1 2 3"
    // is skipped with all five of its numbers, so reading resumes correctly at "50 60", which
    // gives 11 CIDs.
    EXPECT_EQ(VerticalRuns(v), "default -1100,0,900 list 1+2 -900,250,800 -950,260,810 range 50+11 -800,300,700");
    EXPECT_TRUE(trace.HasPrefix("doc pdf", "Metric range 40 to 30 skipped."));
    DOC::CCidSystemInfo info;
    pCid->GetCIDSystemInfo(info);
    EXPECT_EQ(info.m_ordering, "Japan1");
    EXPECT_EQ(info.m_nSupplement, 4);
    // A null table asks for the size alone. The map stream has 6 bytes at two per CID, so the
    // answer is 3, and a caller can allocate before the second call.
    EXPECT_EQ(pCid->GetCidToGidMap(nullptr), 3);
    unsigned short table[3] = {};
    EXPECT_EQ(pCid->GetCidToGidMap(table), 3);
    // Entries are big-endian pairs: bytes 00 05 at CID 1 give glyph 5.
    EXPECT_EQ(table[1], 5);
    EXPECT_EQ(table[2], 7);
    EXPECT_TRUE(dynamic_cast<DOC::IStandardCmapEncoding*>(pCid->GetEncoding().Get()));
    EXPECT_EQ(pCid->GetFontFileType(), 2);

    BSE::CObjectPtr<PDFDOC::CFont> p0 = ModelFont(o, 7);
    auto* pCid0 = dynamic_cast<PDFDOC::CCidKeyedFont*>(p0.Get());
    ASSERT_NE(pCid0, nullptr);
    DOC::CVerticalMetricsTable v0;
    pCid0->GetVerticalMetrics(v0);
    // First and last CID are both 3, the smallest valid range, so the count is 1.
    EXPECT_EQ(VerticalRuns(v0), "default -1000,0,880 range 3+1 -500,100,400");
    DOC::CWidthTable w0;
    p0->GetWidths(w0);
    EXPECT_EQ(Runs(w0), "default 500");
    // -1 means there is no map at all, which a caller must keep apart from a count of entries.
    EXPECT_EQ(pCid0->GetCidToGidMap(nullptr), -1);
    BSE::CObjectPtr<DOC::ICmapEncoding> pEncoding = pCid0->GetEncoding();
    auto* pCustom = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pEncoding.Get());
    ASSERT_NE(pCustom, nullptr);
    EXPECT_STREQ(pCustom->GetName(), "My-H");
    EXPECT_TRUE(dynamic_cast<DOC::IStandardCmapEncoding*>(pCustom->GetUseCMap().Get()));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram = pCustom->GetStream();
    // The program is returned as it was embedded, not rebuilt from the parsed CMap.
    EXPECT_EQ(ReadStream(pProgram.Get()), cmap);
    // A new CMap over the used one writes it by name.
    DOC::CCidSystemInfo none;
    BSE::CObjectPtr<DOC::ICustomCmapEncoding> pNew =
        o->CreateCustomCmapEncoding("Copy-H", Bytes(cmap), pCustom->GetUseCMap(), false, none);
    EXPECT_EQ(EntryText(dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pNew.Get())->GetPdfObject(), "UseCMap"),
              "/Identity-H");
}

// Factories -------------------------------------------------------------------------------------

TEST(ModelFontFactories, DescriptorEntriesFollowTheirDefaults) {
    SNew n;
    DOC::CFontDescriptorInfo d;
    d.m_dStemV = 88;
    PDF::CObjectPtr p = n->CreateFontDescriptor(reinterpret_cast<const unsigned short*>(u"Foo"), d);
    // Flags, ItalicAngle, Ascent and Descent are written even when left at their defaults. The
    // box, CapHeight, XHeight, FontWeight and FontFamily are absent until they are set.
    EXPECT_EQ(Keys(p), "Type FontName Flags ItalicAngle Ascent Descent StemV");
    EXPECT_EQ(EntryText(p, "Flags"), "32");
    d.m_nFlags = 4;
    // One nonzero corner is enough for the whole box to be written, with zeros for the other
    // three.
    d.m_adFontBBox[2] = 1000;
    d.m_dCapHeight = -1;
    d.m_dXHeight = -1; // only positive x heights are written
    d.m_nFontWeight = 400;
    d.m_fontFamily.Assign(reinterpret_cast<const unsigned short*>(u"Foo Family"));
    PDF::CObjectPtr q = n->CreateFontDescriptor(reinterpret_cast<const unsigned short*>(u"Foo"), d);
    EXPECT_EQ(EntryText(q, "Flags"), "4");
    EXPECT_EQ(EntryText(q, "FontBBox"), "[0 0 1000 0]");
    // A negative CapHeight is still written, in contrast to the XHeight below, which has to be
    // positive.
    EXPECT_EQ(EntryText(q, "CapHeight"), "-1");
    EXPECT_EQ(EntryText(q, "XHeight"), "none");
    EXPECT_EQ(EntryText(q, "FontWeight"), "400");
    // ObjectText has no form for strings, so the check is for presence alone.
    EXPECT_NE(PDF::CObjectPtr((*q)["FontFamily"]).Get(), nullptr);
}

TEST(ModelFontFactories, SimpleWidthsAreOneListRangeWithinTheCodes) {
    SNew n;
    // One call of SetSimpleFontWidths. m_bRange adds the runs as ranges and not as lists; a null
    // m_szTrace or m_szWidths means that this part is not checked for the case.
    struct SCase {
        std::vector<std::pair<int, int>> m_runs; // first, count (list runs)
        bool m_bRange;
        bool m_bOk;
        const char* m_szTrace;
        const char* m_szWidths;
    };
    // The empty run at 256 is valid and is written as a single width, the default, for code 0.
    // {32, 3} ends at 32 + 3 - 1 = 34. {250, 7} would end at 256, one past the last code, and is
    // refused. Two runs, no run, or a range in place of a list are refused as well.
    const SCase cases[] = {
        {{{256, 0}}, false, true, nullptr, "[250] 0 0"},
        {{{32, 3}}, false, true, nullptr, "[250 250 250] 32 34"},
        {{{32, 1}, {40, 1}}, false, false, "simple fonts must have exactly one width range", nullptr},
        {{{250, 7}}, false, false, "simple fonts must have explicit width range and must not exceed 255", nullptr},
        {{{32, 2}}, true, false, "simple fonts must have explicit width range and must not exceed 255", nullptr},
        {{}, false, false, "simple fonts must have exactly one width range", nullptr},
    };
    for (const SCase& c : cases) {
        DOC::CWidthTable w(250);
        // Longer than the largest count in the table, so that AddList has enough values to read.
        const std::vector<double> values(300, 250);
        for (const auto& r : c.m_runs) {
            if (c.m_bRange)
                w.AddRange(r.first, r.second, 250);
            else
                w.AddList(r.first, r.second, values.data());
        }
        PDF::CObjectPtr pFont(new PDF::CDictionaryObject()), pDescriptor(new PDF::CDictionaryObject());
        // A new capture per case, because several cases expect the same message and an earlier one
        // must not satisfy a later check.
        pdfa_test::CTraceCapture trace;
        EXPECT_EQ(n->SetSimpleFontWidths(w, pFont, pDescriptor), c.m_bOk);
        // MissingWidth is written for refused tables too, so a false result does not mean that the
        // descriptor was left untouched.
        EXPECT_EQ(EntryText(pDescriptor, "MissingWidth"), "250");
        if (c.m_szTrace != nullptr) {
            EXPECT_TRUE(trace.Has("E", "doc pdf", c.m_szTrace)) << c.m_szTrace;
        }
        if (c.m_szWidths != nullptr)
            EXPECT_EQ(EntryText(pFont, "Widths") + " " + EntryText(pFont, "FirstChar") + " " +
                          EntryText(pFont, "LastChar"),
                      c.m_szWidths);
    }
}

TEST(ModelFontFactories, CidWidthsVerticalMetricsAndGlyphMaps) {
    SNew n;
    DOC::CWidthTable w(1000);
    w.AddRange(10, 11, 500);
    const double list[2] = {100, 200};
    w.AddList(5, 2, list);
    DOC::CVerticalMetricsTable v;
    PDF::CObjectPtr pFont(new PDF::CDictionaryObject());
    EXPECT_TRUE(n->SetCidFontWidths(pFont, w, v));
    // The range is stored as first and count but written as first and last: 10 + 11 - 1 = 20. Runs
    // are written in the order they were added, so the range at 10 stays ahead of the list at 5.
    EXPECT_EQ(EntryText(pFont, "W"), "[10 20 500 5 [100 200]]");
    // A default-constructed vertical table writes neither DW2 nor W2.
    EXPECT_EQ(EntryText(pFont, "DW2"), "none");
    EXPECT_EQ(EntryText(pFont, "W2"), "none");
    DOC::CVerticalMetricsTable v2(DOC::CVerticalMetrics{-1000, 0, 900});
    const DOC::CVerticalMetrics triples[2] = {{-900, 250, 800}, {-950, 260, 810}};
    v2.AddList(1, 2, triples);
    v2.AddRange(50, 11, DOC::CVerticalMetrics{-800, 300, 700});
    PDF::CObjectPtr pFont2(new PDF::CDictionaryObject());
    n->SetCidFontWidths(pFont2, DOC::CWidthTable(1000), v2);
    // W is written as an empty array when the width table has no runs.
    EXPECT_EQ(EntryText(pFont2, "W"), "[]");
    // The table's default is given as w1y, vx, vy, while DW2 takes vy first and then w1y, so
    // {-1000, 0, 900} becomes [900 -1000].
    EXPECT_EQ(EntryText(pFont2, "DW2"), "[900 -1000]");
    EXPECT_EQ(EntryText(pFont2, "W2"), "[1 [-900 250 800 -950 260 810] 50 60 -800 300 700]");
    // Without a table the result is the name Identity and not a stream.
    EXPECT_EQ(ObjectText(n->CreateCidToGidMap(nullptr, 0)), "/Identity");
    const unsigned short table[3] = {0, 0x1234, 7};
    PDF::CObjectPtr pMap = n->CreateCidToGidMap(table, 3);
    ASSERT_TRUE(pMap && pMap->IsStream());
    // Each glyph number takes two bytes, high byte first, so 0x1234 becomes 12 34. The explicit
    // length 6 is needed because the literal contains zero bytes, at which a plain string
    // conversion would stop.
    EXPECT_EQ(ReadStream(pMap->OnGetDecodedStream()), std::string("\x00\x00\x12\x34\x00\x07", 6));
}

TEST(ModelFontFactories, FontsWrittenWithoutProgramsReadBack) {
    SNew n;
    DOC::CFontDescriptorInfo d;
    d.m_dStemV = 88;
    DOC::CWidthTable w(0);
    const double widths[3] = {500, 600, 700};
    w.AddList(65, 3, widths);
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> pWinAnsi = n->CreatePredefinedSimpleEncoding(2);
    // No program is passed and embedding is off, so the font consists of its dictionaries. Type 2
    // is what gives it the subtype TrueType.
    BSE::CObjectPtr<DOC::ISimpleStreamFont> p = n->CreateSimpleFont(
        reinterpret_cast<const unsigned short*>(u"Simple"), d, pWinAnsi, nullptr, 2, nullptr, w, false);
    ASSERT_TRUE(p);
    auto* pFont = dynamic_cast<PDFDOC::CFont*>(p.Get());
    EXPECT_EQ(EntryText(pFont->GetPdfObject(), "Subtype"), "/TrueType");
    EXPECT_EQ(EntryText(pFont->GetPdfObject(), "Encoding"), "/WinAnsiEncoding");
    DOC::CWidthTable back;
    p->GetWidths(back);
    EXPECT_EQ(Runs(back), "default 0 list 65+3 500 600 700");
    DOC::CWidthTable two(0);
    two.AddList(65, 1, widths);
    two.AddList(70, 1, widths);
    // Two runs, which SetSimpleFontWidths refuses above, give a null font here and no exception.
    // Callers have to check the result as well as handle the throw for an unreadable program.
    EXPECT_FALSE(n->CreateSimpleFont(reinterpret_cast<const unsigned short*>(u"Bad"), d, nullptr, nullptr, 1, nullptr,
                                     two, false));
    // Embedding without a readable program throws.
    EXPECT_THROW(n->CreateSimpleFont(reinterpret_cast<const unsigned short*>(u"NoProgram"), d, nullptr, nullptr, 1,
                                     Bytes("not a font"), w, true),
                 BSE::CError);

    BSE::CObjectPtr<DOC::IStandardCmapEncoding> pIdentity = n->CreateStandardCmapEncoding("Identity-H");
    DOC::CCidSystemInfo info;
    info.m_registry = "Adobe";
    info.m_ordering = "Identity";
    DOC::CVerticalMetricsTable v;
    BSE::CObjectPtr<DOC::ICidKeyedFont> pCid =
        n->CreateCidKeyedFont(reinterpret_cast<const unsigned short*>(u"Cid"), d, pIdentity, nullptr, 5, nullptr,
                              DOC::CWidthTable(1000), v, info, nullptr, 0, false);
    ASSERT_TRUE(pCid);
    // The wrapper stands for the outer Type 0 font, which holds the Encoding. The CID font's own
    // entries are in its descendant, fetched below.
    PDF::CObject* pType0 = dynamic_cast<PDFDOC::CFont*>(pCid.Get())->GetPdfObject();
    EXPECT_EQ(EntryText(pType0, "Encoding"), "/Identity-H");
    PDF::CObjectPtr pDescendant = (*PDF::CObjectPtr((*pType0)["DescendantFonts"]))[0];
    EXPECT_EQ(EntryText(pDescendant, "Subtype"), "/CIDFontType0");
    // Type 5 writes a CIDFontType0. With a null glyph table it gets no CIDToGIDMap entry, not even
    // the name Identity that CreateCidToGidMap returns for null.
    EXPECT_EQ(EntryText(pDescendant, "CIDToGIDMap"), "none");
    DOC::CCidSystemInfo back2;
    pCid->GetCIDSystemInfo(back2);
    EXPECT_EQ(back2.m_ordering, "Identity");
}

// The tool's fonts on a page it writes, checked by the peers.
TEST(ModelFontFactories, ToolFontsPassThePeers) {
    if (RunCommand("command -v qpdf pdffonts pdftotext ttx").empty())
        GTEST_SKIP() << "peers missing";
    // Creates the file empty to obtain a path; the tool then writes the PDF to it.
    const std::string path = TempFile("fonts.pdf", "");
    int status = 0;
    RunCommand(tooltest::ToolPath("pdfdm") + " make " + path + " fonts", &status);
    ASSERT_EQ(status, 0);
    // qpdf exits with a nonzero status for warnings as well as for errors, so 0 asks for a file it
    // has no complaint about.
    RunCommand("qpdf --check " + path, &status);
    EXPECT_EQ(status, 0);
    const std::string fonts = RunCommand("pdffonts " + path);
    // The spaces belong to the expected text: each entry covers the name, type, encoding and
    // embedded columns at the widths pdffonts prints them. The fonts cover TrueType, Type 1, Type
    // 1C and CID TrueType.
    for (const char* szLine : {"DejaVuSans                           TrueType          WinAnsi          yes",
                               "NimbusSans-Regular                   Type 1            WinAnsi          yes",
                               "NimbusRoman-Regular                  Type 1C           Custom           yes",
                               "DejaVuSans-CID                       CID TrueType      Identity-H       yes"})
        EXPECT_NE(fonts.find(szLine), std::string::npos) << szLine << "\n" << fonts;
    // tr turns line breaks and form feeds into spaces and squeezes repeats, so the layout of the
    // text does not matter, only the words. The final break becomes the trailing space.
    EXPECT_EQ(RunCommand("pdftotext " + path + " - | tr -s '\\n\\f' ' '"), "Hello Hello Hello World ");
    // The written TrueType program is one ttx reads.
    const std::string object = RunCommand("qpdf --show-object=4 " + path);
    const size_t p = object.find("/FontFile2 ");
    ASSERT_NE(p, std::string::npos) << object;
    const std::string program = path + ".ttf";
    // "/FontFile2 " is 11 characters long, so atoi starts at the object number of the reference
    // and stops at the space after it.
    RunCommand("qpdf --show-object=" + std::to_string(std::atoi(object.c_str() + p + 11)) +
               " --filtered-stream-data " + path + " > " + program);
    RunCommand("ttx -q -t head -t maxp -t cmap -t hmtx -t name -t post -o " + program + ".ttx " + program, &status);
    EXPECT_EQ(status, 0);
    std::remove(program.c_str());
    std::remove((program + ".ttx").c_str());
    std::remove(path.c_str());
}

// A new CMap and ToUnicode keep their programs for the written file.
TEST(ModelCmaps, NewProgramsAreWritten) {
    SNew n;
    DOC::CCidSystemInfo info;
    const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Mine-H def "
                                "1 begincodespacerange <00> <FF> endcodespacerange endcmap end end";
    BSE::CObjectPtr<DOC::ICustomCmapEncoding> pCmap = n->CreateCustomCmapEncoding("Mine-H", Bytes(program), nullptr, false, info);
    BSE::CObjectPtr<DOC::IToUnicode> pMap = n->CreateToUnicode(Bytes(program), nullptr);
    // The numbers are taken from the new objects before the document is finished and are used
    // afterwards to find the same objects in the file.
    const int nCmap = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pCmap.Get())->GetPdfObject()->GetObjNumber();
    const int nMap = dynamic_cast<PDFDOC::CToUnicode*>(pMap.Get())->GetPdfObject()->GetObjNumber();
    pCmap->Flush();
    pMap->Flush();
    // The page is empty and refers to neither object, so finding them by number shows that they
    // are written without anything pointing at them.
    BSE::CObjectPtr<DOC::IPage> pPage = n->CreatePage(BSE::CRect(0, 0, 10, 10));
    ASSERT_TRUE(pPage->AppendToDocument());
    const std::string path = TempFile("cmaps.pdf", n.Finish());
    // qpdf decodes the stream data before printing it, so the comparison holds whether or not the
    // streams were written compressed.
    for (int nObject : {nCmap, nMap})
        EXPECT_EQ(RunCommand("qpdf --show-object=" + std::to_string(nObject) + " --filtered-stream-data " + path),
                  program)
            << nObject;
    std::remove(path.c_str());
}
