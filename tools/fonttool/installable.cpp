// fonttool installable PDF OBJNUM OUT.ext [--install] [--unicode] [-p PASSWORD]: writes the
// program of the font dictionary of that object number as a font file of its own, in the form
// the extension of OUT asks for (.ttf, .otf, .pfb, else the program's own). --install writes the
// installable variant, --unicode gives every code a distinct usable Unicode value. OUT is put in
// place only after a complete write. Exit 1 when the file, the font or the writing fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "pdffonts.h"
#include "streams/outputfilestream.h"

namespace fonttool {
namespace {

int Installable(int argc, char** argv) {
    const char* szFile = nullptr;
    const char* szNumber = nullptr;
    const char* szOut = nullptr;
    const char* szPassword = "";
    bool bInstall = false, bUnicode = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--install") == 0)
            bInstall = true;
        else if (std::strcmp(argv[i], "--unicode") == 0)
            bUnicode = true;
        else if (szFile == nullptr)
            szFile = argv[i];
        else if (szNumber == nullptr)
            szNumber = argv[i];
        else if (szOut == nullptr)
            szOut = argv[i];
        else
            return 2;
    }
    if (szFile == nullptr || szNumber == nullptr || szOut == nullptr)
        return 2;
    char* end = nullptr;
    const long number = std::strtol(szNumber, &end, 10);
    if (end == szNumber || *end != 0 || number <= 0)
        return 2;
    tooltable::SLog log;
    PDF::CDocument document(&log.m_handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput;
    if (!OpenPdf(document, pInput, szFile, szPassword, log)) {
        std::fprintf(stderr, "%s: cannot open\n", szFile);
        return 1;
    }
    PDF::CFont* pFont = nullptr;
    CFontWalker walker([&](PDF::CObject* pObject) {
        if (pFont == nullptr && pObject->IsIndirect() && pObject->GetObjNumber() == number)
            pFont = document.GetFont(pObject);
    });
    walker.WalkDocument(document);
    if (pFont == nullptr) {
        std::fprintf(stderr, "%s: no font %ld\n", szFile, number);
        return 1;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> pOut(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOut->IsValid() || !pFont->WriteInstallableProgram(pOut.Get(), bInstall, bUnicode) || !pOut->Commit()) {
        std::fprintf(stderr, "%s: font %ld not written\n", szOut, number);
        return 1;
    }
    return 0;
}

FontToolCommand g_installable("installable", "PDF OBJNUM OUT.ext [--install] [--unicode] [-p PASSWORD]",
                              Installable);

} // namespace
} // namespace fonttool
