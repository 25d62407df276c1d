// fonttool faces FONTFILE OUT TEXT [--pdfa1]: writes a one-page PDF that shows TEXT (UTF-8) in a
// font the object creator makes from FONTFILE as a TrueType font that is not embedded, so
// that the characters outside code page 1252 are shown through the further faces of its
// compound font. With --pdfa1 the document claims PDF/A-1b. One line per face made:
//   CODEPAGE SUBTYPE BASEFONT ENCODING
// ENCODING the name of the /Encoding entry, or "differences" for an encoding dictionary. Exit 1
// when the font or the file cannot be made, 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "command.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "text/fonts/compoundfont.h"
#include "text/fonts/font.h"
#include "../common/toollog.h"

namespace fonttool {
namespace {

std::u16string FacesUtf16(const char* szUtf8) {
    const std::size_t n = std::strlen(szUtf8);
    std::u16string out(n + 1, u'\0');
    const std::size_t units = BSE::Utf8ToUtf16(szUtf8, n, reinterpret_cast<unsigned short*>(out.data()), n + 1);
    out.resize(units);
    return out;
}

const char* NameOf(PDF::CObject* pDictionary, const char* szKey) {
    PDF::CObjectPtr v = pDictionary != nullptr ? (*pDictionary)[szKey] : PDF::CObjectPtr();
    if (v.IsNull())
        return "-";
    return v->IsName() ? v->GetName() : "differences";
}

int Faces(int argc, char** argv) {
    const char* szProgram = nullptr;
    const char* szOut = nullptr;
    const char* szText = nullptr;
    bool bPDFA1 = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdfa1") == 0)
            bPDFA1 = true;
        else if (szProgram == nullptr)
            szProgram = argv[i];
        else if (szOut == nullptr)
            szOut = argv[i];
        else if (szText == nullptr)
            szText = argv[i];
        else
            return 2;
    }
    if (szText == nullptr)
        return 2;
    tooltable::SLog log;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    bool bOK = true;
    {
        PDF::CCreator doc(&log.m_handler);
        if (bPDFA1)
            doc.SetCompliance(PDF::kCompliancePDFA1b);
        if (!doc.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false, true))
            return 1;
        BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream(szProgram, BSE::CFileStream::eRead, &log.m_handler));
        PDF::CFont* pFont = nullptr;
        try {
            pFont = pIn->IsValid() ? doc.CreateFont(pIn.Get(), nullptr, "WinAnsiEncoding", false, false) : nullptr;
        } catch (...) {
            pFont = nullptr;
        }
        if (pFont == nullptr || pFont->GetCompoundFont() == nullptr) {
            std::fprintf(stderr, "%s: no code-page font made\n", szProgram);
            doc.Close();
            return 1;
        }
        const std::u16string text = FacesUtf16(szText);
        PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
        BSE::CObjectPtr<BSE::CMemoryStream> pContent(new BSE::CMemoryStream());
        {
            PDF::CContentGeneratorEx generator(&doc, pResources.Get(), pContent.Get());
            generator.SetFont(pFont);
            generator.SetFontSize(16);
            generator.SetTextPosition(36, 700);
            generator.ShowText(reinterpret_cast<const unsigned short*>(text.c_str()), nullptr,
                               static_cast<int>(text.size()), true);
            generator.Close();
        }
        for (const auto& face : pFont->GetCompoundFont()->GetFaces()) {
            PDF::CObject* pDictionary = face.second->GetDictionary();
            std::printf("%d %s %s %s\n", face.first, NameOf(pDictionary, "Subtype"), NameOf(pDictionary, "BaseFont"),
                        NameOf(pDictionary, "Encoding"));
        }
        PDF::CObjectPtr pPage = doc.GetPageTree()->CreatePageObject();
        if (pPage.IsNull())
            return 1;
        pPage->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 612, 792)));
        pPage->AddEntry("Resources", pResources);
        PDF::CObjectPtr pContents = doc.GetFile()->CreateIndirectObject(0, 0, 3);
        pContent->Reset();
        pContents->Encode(pContent.Get(), "FlateDecode", nullptr);
        pPage->AddEntry("Contents", pContents);
        bOK = doc.AppendPage(PDF::CPage(pPage));
        if (!doc.Close())
            bOK = false;
    }
    return bOK && pOutput->Commit() ? 0 : 1;
}

FontToolCommand g_faces("faces", "FONTFILE OUT TEXT [--pdfa1]", Faces);

} // namespace
} // namespace fonttool
