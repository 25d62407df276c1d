// Parsed font-file programs of a document with a bound: released at the release points in
// least-recently-used order, read again on the next request; changed, replaced, pinned and
// unreadable programs stay.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../../pdf/document/document_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/dictionary.h"
#include "text/fonts/font.h"

namespace {

using doctest::SOpened;
using readertest::MakePdf;

const char* const kSymbolPFB = "/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb";

// A file with nFonts Type 1 fonts, font k at object 3 + 3k with its descriptor and its own
// /FontFile stream (the same program bytes); a font in the list of unreadable ones has a
// stream that is no font program.
std::string ReleasePdf(int nFonts, const std::set<int>& unreadable = {}) {
    const std::string program = readertest::ReadFileBytes(kSymbolPFB);
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int k = 0; k < nFonts; ++k) {
        const int nFont = 3 + 3 * k;
        const std::string name = "/SYM" + std::string(1, static_cast<char>('A' + k % 26)) + std::to_string(k);
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont " + name + " /FontDescriptor " +
                         std::to_string(nFont + 1) + " 0 R >>");
        bodies.push_back("<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontFile " +
                         std::to_string(nFont + 2) + " 0 R >>");
        const std::string data = unreadable.count(k) != 0 ? std::string("not a font program at all") : program;
        bodies.push_back("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    return MakePdf(bodies);
}

struct SReleaseDoc {
    SReleaseDoc(int nFonts, int nBound, const std::set<int>& unreadable = {}) : m_opened(ReleasePdf(nFonts, unreadable)) {
        PDF::InstallFontObjects();
        m_opened->SetFontProgramBound(nBound);
    }
    PDF::CFont* Font(int k) { return m_opened->GetFont(m_opened->GetFile()->GetObject(3 + 3 * k, 0)); }
    PDF::CFontFile* File(int k) {
        PDF::CFont* p = Font(k);
        PDF::CFontDescriptor* pDescriptor = p != nullptr ? p->GetFontDescriptor() : nullptr;
        return pDescriptor != nullptr ? pDescriptor->GetFontFile(p) : nullptr;
    }
    // Font files with a parsed program that may still be released.
    int Releasable(int nFonts) {
        int n = 0;
        for (int k = 0; k < nFonts; ++k)
            if (PDF::CFontFile* p = File(k))
                n += p->HasParsedProgram() && !p->IsProgramKept() ? 1 : 0;
        return n;
    }
    SOpened m_opened;
};

TEST(FontProgramRelease, LeastRecentlyUsedBeyondTheBoundGoAtAReleasePointOnly) {
    SReleaseDoc doc(5, 2);
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    std::vector<PDF::CFontProgram*> programs;
    for (int k = 0; k < 5; ++k) {
        programs.push_back(doc.Font(k)->GetFontProgram());
        ASSERT_NE(programs.back(), nullptr) << k;
    }
    const int nGlyphs = programs[0]->GetGlyphCount();
    // Requests never release: every pointer handed out is still the file's program.
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(doc.File(k)->HasParsedProgram()) << k;
    // Font 1 becomes the most recently used.
    EXPECT_EQ(doc.Font(1)->GetFontProgram(), programs[1]);
    doc.m_opened->ReleaseFontPrograms();
    EXPECT_EQ(doc.Releasable(5), 2);
    const bool aKept[5] = {false, true, false, false, true};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(doc.File(k)->HasParsedProgram(), aKept[k]) << k;
    EXPECT_EQ(doc.Font(4)->GetFontProgram(), programs[4]);
    // A released program is read again on the next request, with the same content.
    PDF::CFontProgram* pAgain = doc.Font(0)->GetFontProgram();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetGlyphCount(), nGlyphs);
    EXPECT_EQ(doc.Releasable(5), 3);
    doc.m_opened->ReleaseFontPrograms();
    EXPECT_EQ(doc.Releasable(5), 2);
    EXPECT_TRUE(doc.File(0)->HasParsedProgram());
    EXPECT_FALSE(doc.File(1)->HasParsedProgram());
}

TEST(FontProgramRelease, OneProgramGoesAtOnceUnlessKeptOrUnbounded) {
    SReleaseDoc doc(3, 8);
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    PDF::CFontProgram* p0 = doc.Font(0)->GetFontProgram();
    ASSERT_NE(p0, nullptr);
    const int nGlyphs = p0->GetGlyphCount();
    ASSERT_NE(doc.Font(1)->GetFontProgram(), nullptr);
    PDF::CFontFile::KeepFontProgram(doc.Font(1));
    // Far below the bound, the file's program goes when asked; a kept one and a file without a
    // parsed program stay as they are.
    EXPECT_TRUE(doc.File(0)->ReleaseProgram());
    EXPECT_FALSE(doc.File(0)->HasParsedProgram());
    EXPECT_FALSE(doc.File(0)->ReleaseProgram());
    EXPECT_FALSE(doc.File(1)->ReleaseProgram());
    EXPECT_TRUE(doc.File(1)->HasParsedProgram());
    EXPECT_FALSE(doc.File(2)->ReleaseProgram());
    // The next request reads it again; the list counts it once.
    PDF::CFontProgram* pAgain = doc.Font(0)->GetFontProgram();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetGlyphCount(), nGlyphs);
    EXPECT_EQ(doc.Releasable(3), 1);

    SReleaseDoc unbounded(1, 0);
    PDF::CFontProgram* pKept = unbounded.Font(0)->GetFontProgram();
    ASSERT_NE(pKept, nullptr);
    EXPECT_FALSE(unbounded.File(0)->ReleaseProgram());
    EXPECT_EQ(unbounded.Font(0)->GetFontProgram(), pKept);
}

TEST(FontProgramRelease, ChangedReplacedAndPinnedProgramsStay) {
    struct SCase {
        const char* m_szName;
        std::function<void(SReleaseDoc&)> m_change; // applied to font 0
    };
    const SCase cases[] = {
        {"renamed", [](SReleaseDoc& d) { d.Font(0)->UpdateFontName(); }},
        {"replaced", [](SReleaseDoc& d) {
             PDF::CFontProgram* p = PDF::CFontFile::GetFontProgram(d.File(0), true);
             d.File(0)->SetFontProgram(p);
         }},
        {"written", [](SReleaseDoc& d) { d.File(0)->WriteFontProgram(0, "FlateDecode"); }},
        {"pinned", [](SReleaseDoc& d) { PDF::CFontFile::KeepFontProgram(d.Font(0)); }},
    };
    for (const SCase& c : cases) {
        SReleaseDoc doc(4, 1);
        ASSERT_TRUE(doc.m_opened.m_bOpened);
        ASSERT_NE(doc.Font(0)->GetFontProgram(), nullptr);
        c.m_change(doc);
        PDF::CFontProgram* pChanged = doc.Font(0)->GetFontProgram();
        ASSERT_NE(pChanged, nullptr) << c.m_szName;
        for (int k = 1; k < 4; ++k)
            ASSERT_NE(doc.Font(k)->GetFontProgram(), nullptr) << c.m_szName;
        doc.m_opened->ReleaseFontPrograms();
        EXPECT_TRUE(doc.File(0)->IsProgramKept()) << c.m_szName;
        EXPECT_EQ(doc.Font(0)->GetFontProgram(), pChanged) << c.m_szName;
        EXPECT_EQ(doc.Releasable(4), 1) << c.m_szName;
        EXPECT_TRUE(doc.File(3)->HasParsedProgram()) << c.m_szName;
    }
}

TEST(FontProgramRelease, UnreadableProgramIsReadOnceAndDocumentsWithoutABoundKeepAll) {
    pdfa_test::CTraceCapture trace;
    SReleaseDoc doc(3, 1, {0});
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    EXPECT_EQ(PDF::CFontFile::GetFontProgram(doc.File(0)), nullptr);
    for (int k = 1; k < 3; ++k)
        ASSERT_NE(doc.Font(k)->GetFontProgram(), nullptr);
    doc.m_opened->ReleaseFontPrograms();
    EXPECT_EQ(PDF::CFontFile::GetFontProgram(doc.File(0)), nullptr);
    int nReads = 0;
    for (const auto& fields : trace.Lines())
        for (const std::string& field : fields)
            nReads += field == "Font program is of unknown type." ? 1 : 0;
    EXPECT_EQ(nReads, 1);

    SReleaseDoc unbounded(3, 0);
    std::vector<PDF::CFontProgram*> programs;
    for (int k = 0; k < 3; ++k)
        programs.push_back(unbounded.Font(k)->GetFontProgram());
    unbounded.m_opened->ReleaseFontPrograms();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(unbounded.Font(k)->GetFontProgram(), programs[k]) << k;
        EXPECT_TRUE(unbounded.File(k)->IsProgramKept()) << k;
    }
}

TEST(FontProgramRelease, FileLeftWithoutDescriptorGoesOnceItsProgramIsReleased) {
    // Three fonts with a bound of one program. Once idle descriptors may go, the fonts' files are
    // left without descriptor while their programs are parsed: they wait, and go at the first
    // release point after their programs went; the file whose program stays, and one whose
    // program is kept, stay.
    SReleaseDoc doc(3, 1);
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    doc.m_opened->ReleaseIdleDescriptors();
    std::vector<PDF::CObjectPtr> files;
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(doc.Font(k)->GetFontProgram(), nullptr) << k;
        files.push_back(doc.m_opened->GetFile()->GetObject(5 + 3 * k, 0));
    }
    // The cache's file for font k, found without holding it.
    auto cached = [&](int k) { return doc.m_opened->GetFontFile(doc.Font(k), files[static_cast<size_t>(k)]); };
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(doc.Font(k)->GetCachedFontDescriptor(), nullptr) << k;
        EXPECT_TRUE(cached(k)->IsAwaitingIdle()) << k;
        EXPECT_TRUE(cached(k)->HasParsedProgram()) << k;
    }
    doc.m_opened->ReleaseFontPrograms();
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(), 0);
    // Files 0 and 1 went: the cache makes new ones, which wait for nothing.
    EXPECT_FALSE(cached(0)->IsAwaitingIdle());
    EXPECT_FALSE(cached(1)->IsAwaitingIdle());
    EXPECT_FALSE(cached(0)->HasParsedProgram());
    // File 2 still has its program, and waits.
    EXPECT_TRUE(cached(2)->IsAwaitingIdle());
    EXPECT_TRUE(cached(2)->HasParsedProgram());
    // Kept, it stops waiting and stays with its program.
    PDF::CFontFile* pKept = cached(2);
    PDF::CFontFile::KeepProgram(pKept);
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(), 0);
    EXPECT_EQ(cached(2), pKept);
    EXPECT_FALSE(pKept->IsAwaitingIdle());
    EXPECT_TRUE(pKept->HasParsedProgram());
    // Asked for through its font again, file 0 reads its program anew.
    EXPECT_NE(doc.Font(0)->GetFontProgram(), nullptr);
}

TEST(FontProgramRelease, FileOfAStayingDescriptorGoesWhenItsProgramIsReleased) {
    // Four fonts with a bound of one program, their programs parsed at their release points:
    // with idle font files allowed to go, a staying descriptor keeps its file until the list
    // releases the program, then lets it go. A file fetched again in between (in use) and a
    // font deleted meanwhile are left alone; without the opt-in every file stays.
    for (const bool bAllowed : {true, false}) {
        SReleaseDoc doc(4, 1);
        ASSERT_TRUE(doc.m_opened.m_bOpened);
        if (bAllowed)
            doc.m_opened->ReleaseIdleFontFiles();
        std::vector<PDF::CFontDescriptor*> descriptors;
        std::vector<PDF::CFontFile*> files;
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(doc.Font(k)->GetFontProgram(), nullptr) << k;
            descriptors.push_back(doc.Font(k)->GetCachedFontDescriptor());
            files.push_back(doc.File(k));
        }
        doc.Font(3)->m_bReleasable = 1;
        for (int k = 0; k < 4; ++k)
            PDF::UnloadFontObjects(doc.Font(k));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(descriptors[k]->GetCachedFontFile(), files[k]) << k << " " << bAllowed;
        // Font 3 is deleted at the fonts' release point; then file 1 is fetched again (in use).
        EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 1);
        EXPECT_NE(files[1]->GetObject(), nullptr);
        doc.m_opened->ReleaseFontPrograms();
        EXPECT_FALSE(files[1]->HasParsedProgram()) << bAllowed;
        EXPECT_EQ(descriptors[0]->GetCachedFontFile(), bAllowed ? nullptr : files[0]);
        EXPECT_EQ(descriptors[1]->GetCachedFontFile(), files[1]) << bAllowed;
        EXPECT_EQ(descriptors[2]->GetCachedFontFile(), files[2]) << bAllowed;
        EXPECT_TRUE(files[2]->HasParsedProgram()) << bAllowed;
        // Asked for again, font 0 reads its program anew in a new file that knows the program
        // was released once.
        PDF::CFontProgram* pAgain = doc.Font(0)->GetFontProgram();
        ASSERT_NE(pAgain, nullptr);
        EXPECT_TRUE(doc.File(0)->WasReleased()) << bAllowed;
        EXPECT_EQ(pAgain->GetGlyphCount(), doc.Font(2)->GetFontProgram()->GetGlyphCount());
    }
}

} // namespace
