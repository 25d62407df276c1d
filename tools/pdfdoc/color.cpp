// pdfdoc color IN [-p PW]: one line per page, "page N color|gray", whether the page's content
// paints anything that is not neutral grey. Each code reported while the pages are checked is
// also printed once as "check 0x%08X".
#include <cstdio>
#include <cstring>

#include "../common/commandtable.h"
#include "common.h"
#include "pdf/content/contentcheckers.h"
#include "pdf/content/contentparser.h"

namespace {

int Color(int argc, char** argv) {
    const char* szIn = nullptr;
    const char* szPassword = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (szIn == nullptr)
            szIn = argv[i];
        else
            return pdfdoc::Usage();
    }
    if (szIn == nullptr)
        return pdfdoc::Usage();
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szIn, BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    if (!pFile->IsValid() || !document.Open(pFile.Get(), PDF::CTextString(PDF::CString(szPassword)), false)) {
        std::fprintf(stderr, "%s: cannot open\n", szIn);
        return 1;
    }
    const int nPages = document.GetPageCount();
    {
        pdfdoc::CCheckCodes codes(log);
        for (int n = 1; n <= nPages; ++n)
            std::printf("page %d %s\n", n, PDF::CColorChecker::PageUsesColor(&document, n) ? "color" : "gray");
    }
    document.Close();
    return 0;
}

tooltable::CRegisteredCommand g_command("color", "IN [-p PW]", &Color);

} // namespace
