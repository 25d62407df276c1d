// fonttool pdf-subset IN OUT [-p PASSWORD]: copies IN to OUT and, as an update of OUT, subsets the
// program of each embedded simple font to the glyphs its 256 codes reach, renames the font with
// the subset tag and writes the program back into its font file. A font file that several fonts
// share is left as it is (each font would cut away the others' glyphs). One line per font:
//   OBJ NAME subset|shared|skipped|failed
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/pdffile.h"
#include "pdffonts.h"
#include "streams/outputfilestream.h"

namespace fonttool {
namespace {

bool CopyFile(const char* szFrom, const char* szTo, tooltable::SLog& log) {
    BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream(szFrom, BSE::CFileStream::eRead, &log.m_handler));
    BSE::CObjectPtr<BSE::COutputFileStream> pOut(new BSE::COutputFileStream(szTo, &log.m_handler));
    return pIn->IsValid() && pOut->IsValid() && pOut->CopyFrom(pIn) && pOut->Commit();
}

struct SFont {
    PDF::CFont* m_pFont;
    PDF::CObjectPtr m_pDictionary;
    PDF::CFontFile* m_pFile;
};

// Marks the glyphs of the font's codes, renames and subsets the program, writes it back.
bool SubsetFont(PDF::CFont* pFont, PDF::CFontFile* pFile) {
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    if (pProgram == nullptr)
        return false;
    const unsigned short* map = pFont->GetGlyphMap();
    unsigned char* usage = pProgram->GetBuffer();
    if (usage == nullptr)
        return false;
    const int nGlyphs = pProgram->GetBufferLength();
    usage[0] = 1;
    for (int c = 0; c < 256; ++c) {
        const int g = map != nullptr ? map[c] : c;
        if (g >= 0 && g < nGlyphs && g != 0xFFFF)
            usage[g] = 1;
    }
    pProgram->CompleteSubset();
    pFont->UpdateFontName();
    pProgram->Subset(2);
    if (!pFile->WriteFontProgram(pFont->IsSymbolic() ? 4 : 2, "FlateDecode"))
        return false;
    pFile->GetObject()->SetDirty(true);
    pFont->GetDictionary()->SetDirty(true);
    if (PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor())
        pDescriptor->GetDictionary()->SetDirty(true);
    return true;
}

int PdfSubset(int argc, char** argv) {
    const char* szIn = nullptr;
    const char* szOut = nullptr;
    const char* szPassword = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (szIn == nullptr)
            szIn = argv[i];
        else if (szOut == nullptr)
            szOut = argv[i];
        else
            return 2;
    }
    if (szIn == nullptr || szOut == nullptr)
        return 2;
    tooltable::SLog log;
    if (!CopyFile(szIn, szOut, log)) {
        std::fprintf(stderr, "%s: cannot copy to %s\n", szIn, szOut);
        return 1;
    }
    bool bOK = true;
    bool bChanged = false;
    {
        BSE::CObjectPtr<BSE::CFileStream> pFileStream(
            new BSE::CFileStream(szOut, BSE::CFileStream::eReadWrite, &log.m_handler));
        PDF::CDocument document(&log.m_handler);
        if (!pFileStream->IsValid() ||
            !document.Open(pFileStream.Get(), PDF::CTextString(PDF::CString(szPassword)), true)) {
            std::fprintf(stderr, "%s: cannot open\n", szOut);
            std::remove(szOut);
            return 1;
        }
        if (document.GetFile()->IsRecovered()) {
            // An update refers to the cross-reference data before it, which is broken here.
            std::fprintf(stderr, "%s is damaged (its cross-reference data was rebuilt); not changed\n", szIn);
            document.Close();
            return CopyFile(szIn, szOut, log) ? 0 : 1;
        }
        std::vector<SFont> fonts;
        std::map<PDF::CObject*, int> users; // font-file stream -> fonts using it
        std::vector<PDF::CObjectPtr> held;
        CFontWalker walker([&](PDF::CObject* pObject) {
            PDF::CFont* pFont = document.GetFont(pObject);
            PDF::CFontFile* pFile = nullptr;
            if (pFont != nullptr && !pFont->IsComposite() && !pFont->IsType3()) {
                PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
                pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
                if (pFile != nullptr && (pFile->GetObject() == nullptr || !pFile->GetObject()->IsStream()))
                    pFile = nullptr;
            }
            fonts.push_back({pFont, PDF::CObjectPtr(pObject), pFile});
            if (pFile != nullptr) {
                held.push_back(PDF::CObjectPtr(pFile->GetObject()));
                ++users[pFile->GetObject()];
            }
        });
        walker.WalkDocument(document);
        for (const SFont& f : fonts) {
            const int nObj = f.m_pDictionary->IsIndirect() ? f.m_pDictionary->GetObjNumber() : 0;
            const char* szResult = "skipped";
            if (f.m_pFile != nullptr && users[f.m_pFile->GetObject()] > 1) {
                szResult = "shared";
            } else if (f.m_pFile != nullptr) {
                if (SubsetFont(f.m_pFont, f.m_pFile)) {
                    szResult = "subset";
                    bChanged = true;
                } else {
                    szResult = "failed";
                }
            }
            std::printf("%d %s %s\n", nObj, f.m_pFont != nullptr ? f.m_pFont->GetBaseFontName() : "-", szResult);
        }
        document.SetChanged(bChanged);
        if (!document.Close())
            bOK = false;
    }
    // Closing may mend what it opened (a missing object, say); a file without subset fonts stays
    // as it was.
    if (bOK && !bChanged && !CopyFile(szIn, szOut, log))
        bOK = false;
    if (!bOK) {
        std::fprintf(stderr, "%s: writing failed\n", szOut);
        std::remove(szOut);
    }
    return bOK ? 0 : 1;
}

FontToolCommand g_pdfSubset("pdf-subset", "IN OUT [-p PASSWORD]", PdfSubset);

} // namespace
} // namespace fonttool
