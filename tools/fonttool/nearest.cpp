// fonttool nearest FILE OBJNUM [-p PASSWORD]: the installed font that stands in for the font
// dictionary of that object number:
//   NAME PATH FLAGS
// NAME the installed font's main name, PATH its file ("-" for a font held in memory), FLAGS the
// substitution flags in decimal (1 by script or score, 2 a multiple-master instance, 4 a bold
// and 8 an italic suffix removed). Exit 1 when the file or the font cannot be read or nothing
// stands in.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "command.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/objects/library.h"
#include "pdffonts.h"

namespace fonttool {
namespace {

int Nearest(int argc, char** argv) {
    const char* szFile = nullptr;
    const char* szNumber = nullptr;
    const char* szPassword = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (szFile == nullptr)
            szFile = argv[i];
        else if (szNumber == nullptr)
            szNumber = argv[i];
        else
            return 2;
    }
    if (szFile == nullptr || szNumber == nullptr)
        return 2;
    char* end = nullptr;
    const long number = std::strtol(szNumber, &end, 10);
    if (end == szNumber || *end != 0 || number <= 0)
        return 2;
    PDF::CInstalledFontCollection* collection = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
    tooltable::SLog log;
    PDF::CDocument document(&log.m_handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput;
    if (collection == nullptr || !OpenPdf(document, pInput, szFile, szPassword, log)) {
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
    std::vector<std::unique_ptr<PDF::CInstalledFont>> created;
    unsigned int flags = 0;
    const PDF::CInstalledFont* font = collection->GetNearestFont(pFont, &created, flags, nullptr);
    if (font == nullptr) {
        std::fprintf(stderr, "%s: nothing stands in for font %ld\n", szFile, number);
        return 1;
    }
    std::printf("%s %s %u\n", PDF::InstalledFontText(font->m_mainName.GetData()).c_str(),
                font->m_path.IsEmpty() ? "-" : font->m_path.GetData(), flags);
    return 0;
}

FontToolCommand g_nearest("nearest", "FILE OBJNUM [-p PASSWORD]", Nearest);

} // namespace
} // namespace fonttool
