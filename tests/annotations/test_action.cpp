/*
 * Tests PDF actions and the PDFDocEncoding reader. Most cases parse a small dictionary from text,
 * or build one around a script, and compare what the action functions answer. Two tests need a
 * whole document: one resolves a named destination, the other writes built actions to a file and
 * has the external qpdf tool print them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "../pdf/document/document_test_util.h"
#include "annot_test_util.h"
#include "annotations/action.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

using annottest::Parse;

namespace {

// Enough for comparing ASCII: every other unit becomes '?'. A null text and an empty one both give
// "", so the tests do not tell them apart.
std::string Utf8(PDF::CTextString text) {
    std::string s;
    const unsigned short* p = text.GetUnicode();
    for (; p != nullptr && *p != 0; ++p)
        s.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return s;
}

// The script goes in as a string object with its length and not through Parse, so quotes,
// parentheses and zero bytes need no escaping.
PDF::CObjectPtr ScriptAction(const std::string& script) {
    PDF::CObjectPtr pDict = Parse("<< /S /JavaScript >>");
    pDict->AddEntry("JS", PDF::CObjectPtr(new PDF::CStringObject(script.data(), static_cast<int>(script.size()))));
    return pDict;
}

TEST(Action, GetURI) {
    // A /URI entry that is not a string, and an action of another kind, both give the empty
    // target.
    const std::pair<std::string, std::string> uriCases[] = {
        {"<< /S /URI /URI (x) >>", "x"},
        {"<< /S /URI /URI (javascript:alert) >>", "javascript:alert"}, // URI strings as they are
        {"<< /S /URI /URI 5 >>", ""},
        {"<< /S /GoTo >>", ""},
    };
    for (const auto& c : uriCases)
        EXPECT_EQ(Utf8(PDF::GetActionTarget(Parse(c.first))), c.second) << c.first;

    // Only a launchURL call on the first line counts, in either kind of quotes and with the string
    // closed. The javascript and file schemes give nothing here, although a /URI entry passes its
    // text through. Lengths are given where zero bytes occur: 24 is one zero plus 23 characters,
    // 38 is a two-byte mark plus 18 UTF-16 units. The little-endian literal is split after \xFE
    // because the following "a" would be read as a further hex digit.
    const std::pair<std::string, std::string> scriptCases[] = {
        {"app.launchURL('a.pdf', true);", "a.pdf"},
        {"app.launchURL(\"a.pdf\", true);", "a.pdf"},
        {"app.launchURL(\"http://x.org/p\");", "http://x.org/p"},
        {"app.launchURL('HTTPS://x.org');", "HTTPS://x.org"},
        {"app.launchURL('mailto:a@b.c');", "mailto:a@b.c"},
        {"app.launchURL('javascript:evil()');", ""},
        {"app.launchURL('file:///etc/passwd');", ""},
        {"app.launchURL('a.pdf", ""},
        {"app.alert('x');", ""},
        {"\tapp.launchURL('a.pdf');", "a.pdf"},        // a tab on the first line
        {"x = 1;\napp.launchURL('a.pdf');", ""},       // a later line
        {"x = 1;\rapp.launchURL('a.pdf');", ""},
        {std::string("\0app.launchURL('a.pdf');", 24), ""},
        {std::string("\xFE\xFF\0a\0p\0p\0.\0l\0a\0u\0n\0c\0h\0U\0R\0L\0(\0'\0u\0'\0)", 38), "u"},
        {std::string("\xFF\xFE" "a\0p\0p\0.\0l\0a\0u\0n\0c\0h\0U\0R\0L\0(\0'\0v\0'\0)\0", 38), "v"},
    };
    for (const auto& c : scriptCases)
        EXPECT_EQ(Utf8(PDF::GetActionTarget(ScriptAction(c.first))), c.second) << c.first;
    EXPECT_EQ(Utf8(PDF::GetActionTarget(PDF::CObjectPtr())), "");
}

TEST(Action, CreateAndNewWindow) {
    // The second member is the expected type, null where Create must answer no action. The type
    // has to be a name, so the string (GoTo) is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"<< /S /GoTo >>", "GoTo"}, {"<< /S /JavaScript >>", "JavaScript"}, {"<< /S /ImportData >>", "ImportData"},
        {"<< /S /Rendition >>", nullptr}, {"<< /S (GoTo) >>", nullptr}, {"<< >>", nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PDF::CAction> pAction(PDF::CAction::Create(Parse(c.first)));
        EXPECT_EQ(pAction != nullptr, c.second != nullptr) << c.first;
        if (pAction)
            EXPECT_STREQ(pAction->GetType(), c.second);
    }
    // NewWindow is the integer 1 here and not a boolean, so GetNewWindow must report it as not
    // set.
    std::unique_ptr<PDF::CAction> pLaunch(PDF::CAction::Create(Parse("<< /S /Launch /F (a.exe) /NewWindow 1 >>")));
    ASSERT_NE(dynamic_cast<PDF::CActionLaunch*>(pLaunch.get()), nullptr);
    // Starts as true, so that the later check for false proves the stored value was written to it.
    bool bNew = true;
    EXPECT_FALSE(pLaunch->GetNewWindow(bNew));
    pLaunch->SetNewWindow(false);
    EXPECT_TRUE(pLaunch->GetNewWindow(bNew));
    EXPECT_FALSE(bNew);
    pLaunch->RemoveNewWindow();
    EXPECT_FALSE(pLaunch->GetNewWindow(bNew));
    EXPECT_EQ(PDF::GetActionFileSpec(pLaunch->GetDictionary())->GetStringValue(), PDF::CString("a.exe"));
    // A default-constructed action has no dictionary entries to offer, and its getters must cope
    // with that.
    PDF::CAction none;
    EXPECT_EQ(none.GetType(), nullptr);
    EXPECT_FALSE(none.GetNewWindow(bNew));
    EXPECT_TRUE(PDF::GetActionFileSpec(PDF::CObjectPtr()).IsNull());
}

TEST(Action, GoToDestinations) {
    // Object 4 is the name tree, mapping "here" to the two-element array [3 0 R /Fit]; this is why
    // a resolved destination must have size 2.
    const std::string pdf = doctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Names [(here) [3 0 R /Fit]] >>",
    });
    doctest::SOpened doc(pdf);
    // Stops the test here on failure, because the loop below uses the document.
    ASSERT_TRUE(doc.m_bOpened);
    const std::pair<const char*, bool> cases[] = {
        {"<< /S /GoTo /D (here) >>", true}, {"<< /S /GoTo /D (gone) >>", false}, {"<< /S /GoTo >>", false},
    };
    for (const auto& c : cases) {
        PDF::CActionGoTo action(Parse(c.first));
        PDF::CObjectPtr pDest = action.GetDestination(doc.m_pDocument.get());
        EXPECT_EQ(!pDest.IsNull(), c.second) << c.first;
        if (!pDest.IsNull())
            EXPECT_EQ(pDest->GetSize(), 2) << c.first;
    }
}

TEST(PdfDocReader, Characters) {
    const unsigned char bytes[] = {0x41, 0x42, 0x43, 0x80, 0xA0, 0x7F, 0x9F, 0xAD, 0x09, 0x0A, 0x0D};
    // 0x80 is the bullet and 0xA0 the euro sign in PDFDocEncoding. 0x7F, 0x9F and 0xAD are
    // undefined there and are expected as 0, still taking one place each.
    const wchar_t expected[] = {L'A', L'B', L'C', 0x2022, 0x20AC, 0, 0, 0, 9, 10, 13};
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(bytes, sizeof bytes));
    BSE::CObjectPtr<PDF::CPdfDocDecodeReader> pReader(new PDF::CPdfDocDecodeReader(pData.Get(), nullptr));
    wchar_t out[16];
    // Two reads check that the position carries over. The second asks for 12 with 7 bytes left, so
    // the total is 4 + 7 = 11, and the read after that gives 0.
    std::size_t n = pReader->Read(out, 4);
    ASSERT_EQ(n, 4u);
    n += pReader->Read(out + 4, 12);
    ASSERT_EQ(n, 11u);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(pReader->Read(out, 16), 0u);
    BSE::CObjectPtr<PDF::CPdfDocDecodeReader> pEmpty(new PDF::CPdfDocDecodeReader(nullptr, nullptr));
    EXPECT_EQ(pEmpty->Read(out, 16), 0u);
}

// The built dictionaries written into a document and read back by qpdf.
TEST(Action, BuildersReadBackByQpdf) {
    // A non-zero status means the tool cannot be run, and the test is then skipped instead of
    // failed.
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf not installed";
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(1));
    // Spelled out as zero-terminated arrays because the builders take unsigned short text, to
    // which a char16_t literal does not convert.
    static const unsigned short kName[] = {'a', '.', 'p', 'd', 'f', 0};
    static const unsigned short kAddress[] = {'h', 't', 't', 'p', ':', '/', '/', 'x', '.', 'o', 'r', 'g', 0};
    PDF::CObjectPtr pCatalog = doc->GetCatalog();
    PDF::CObjectPtr pActions(new PDF::CArrayObject());
    pActions->Add(PDF::CActionGoTo::Create(Parse("[0 /Fit]")));
    pActions->Add(PDF::CActionGoToE::CreateForAttachment(2, 3));
    pActions->Add(PDF::CActionGoToE::CreateForEmbeddedFile(kName));
    pActions->Add(PDF::CActionURI::Create(kAddress));
    // Hung directly on the catalog, so that printing this one object shows all the actions.
    pCatalog->AddEntry("TestActions", pActions);
    const std::string pdf = doc.Finish();
    const std::string path = ::testing::TempDir() + "annot_actions.pdf";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before qpdf opens it.
    std::ofstream(path, std::ios::binary) << pdf;
    const int nCatalog = pCatalog->GetObjNumber();
    std::string out;
    // If the pipe cannot be opened, the output stays empty and the checks below fail.
    if (FILE* f = popen(("qpdf --show-object=" + std::to_string(nCatalog) + " " + path + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    // The attachment target expects the arguments 2 and 3 as /P 2 and /A 3, the embedded file its
    // name under /N.
    const char* expected[] = {
        "<< /D [ 0 /Fit ] /S /GoTo >>",
        "<< /D [ 0 /XYZ null null null ] /S /GoToE /T << /A 3 /P 2 /R /C >> >>",
        "<< /D [ 0 /XYZ null null null ] /S /GoToE /T << /N (a.pdf) /R /C >> >>",
        "<< /S /URI /URI (http://x.org) >>",
    };
    // Searched as substrings, since the catalog prints its other entries around them.
    for (const char* e : expected)
        EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    std::remove(path.c_str());
}

} // namespace
