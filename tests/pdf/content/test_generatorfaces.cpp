// Text showing over a compound font: the generator takes the font's compound font as its
// code-page family and shows each run in the face of its code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../common/testregex.h"
#include "../document/document_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "text/fonts/compoundfont.h"
#include "text/fonts/font.h"

namespace {

// Faces may be made in any document; composite faces never.
class CSimpleFacesOnly : public PDF::ICompoundFontServices {
public:
    // Accepting every document lets the generator add simple faces to the one made here.
    bool IsCreator(PDF::CDocument*) override { return true; }
    PDF::CFont* CreateFont(PDF::CDocument*, PDF::IByteStream*, const unsigned short*, const char*, bool,
                           bool) override {
        // Null declines the request for a font, so the text has to be covered by the simple
        // code-page faces.
        return nullptr;
    }
    bool CompleteFont(PDF::CDocument*, PDF::CFont*) override { return false; }
};

TEST(GeneratorFaces, RunsGoToTheFacesOfTheCompoundFont) {
    const char* szProgram = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(szProgram))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    PDF::InstallContentServices();
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream(szProgram, BSE::CFileStream::eRead, nullptr));
    PDF::CFontProgram* pProgram = PDF::CFontProgram::Create(pIn.Get(), nullptr, false);
    ASSERT_NE(pProgram, nullptr);
    // The font dictionary is made an indirect object of the file before GetFont turns it into the
    // base font.
    PDF::CObjectPtr pDict = doc->GetFile()->CreateIndirectObject(0, 0, 3);
    pDict->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    pDict->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("TrueType")));
    pDict->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("DejaVuSans")));
    pDict->AddEntry("Encoding", PDF::CObjectPtr(new PDF::CNameObject("WinAnsiEncoding")));
    PDF::CFont* pBase = doc->GetFont(pDict);
    ASSERT_NE(pBase, nullptr);
    // The result is not stored, because the constructor attaches the compound font to the base
    // font; the check below finds it there. 1252 is the code page of the base face.
    new PDF::CCompoundFont(pBase, 1252, nullptr, nullptr, pProgram, true);
    ASSERT_NE(pBase->GetCompoundFont(), nullptr);

    // The services are global to the process, and the replacement is a local object. The previous
    // pointer is kept so that it can be put back before that object goes out of scope.
    PDF::ICompoundFontServices* pServices = PDF::GetCompoundFontServices();
    CSimpleFacesOnly faces;
    PDF::SetCompoundFontServices(&faces);
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    {
        // The inner block ends the generator's life while the replaced services are still
        // installed.
        PDF::CContentGeneratorEx g(doc.m_pDocument.get(), pResources.Get(), pStream.Get());
        g.SetFont(pBase);
        g.SetFontSize(10);
        g.SetTextPosition(100, 700);
        // Three scripts in one string: Latin, two Cyrillic letters and a Greek Omega. The space
        // after the Cyrillic letters exists in their face as well and stays in that run as code
        // 0x20, so there are three runs and two changes of font.
        const std::u16string text = u"Ab \u0410\u0411 \u03A9";
        g.ShowText(reinterpret_cast<const unsigned short*>(text.c_str()), nullptr, static_cast<int>(text.size()),
                   true);
        g.Close();
    }
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests with a dangling pointer.
    PDF::SetCompoundFontServices(pServices);
    const PDF::CCompoundFont* pCompound = pBase->GetCompoundFont();
    ASSERT_EQ(pCompound->GetFaces().size(), 3u) << "1251, 1252 and 1253";
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    // The generator enters each face it uses in the resources under its own name, so three faces
    // give three entries.
    PDF::CObjectPtr pFonts = (*pResources)["Font"];
    ASSERT_FALSE(pFonts.IsNull());
    EXPECT_EQ(pFonts->GetSize(), 3);
    // Latin in the base face, Cyrillic in the 1251 face (codes 0xC0 0xC1), Greek in the 1253
    // face (Omega at 0xD9).
    EXPECT_TRUE(testregex::Search(s, R"(\(Ab \) Tj\n/\w+ 10 Tf\n<C0C120> Tj\n/\w+ 10 Tf\n<D9> Tj)"))
        << s;
}

} // namespace
