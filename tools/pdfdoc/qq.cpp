// pdfdoc qq IN OUT [-p PW]: copies IN to OUT and, as an update of OUT, balances the saves and
// restores of every page's content. One line per page: "page N changed|unchanged", where
// changed tells that the content leaves the graphics state changed at its top level. Each code
// reported while the pages are checked is also printed once as "check 0x%08X".
#include <cstdio>
#include <cstring>

#include "../common/commandtable.h"
#include "common.h"
#include "pdf/content/contentcheckers.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"

namespace {

int Qq(int argc, char** argv) {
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
            return pdfdoc::Usage();
    }
    if (szIn == nullptr || szOut == nullptr)
        return pdfdoc::Usage();
    pdfdoc::SLog log;
    if (!pdfdoc::CopyFile(szIn, szOut, log))
        return 1;
    bool bOK = true;
    {
        BSE::CObjectPtr<BSE::CFileStream> pFile(
            new BSE::CFileStream(szOut, BSE::CFileStream::eReadWrite, &log.m_handler));
        PDF::CDocument document(&log.m_handler);
        if (!pFile->IsValid() || !document.Open(pFile.Get(), PDF::CTextString(PDF::CString(szPassword)), true)) {
            std::fprintf(stderr, "%s: cannot open\n", szIn);
            std::remove(szOut);
            return 1;
        }
        const int nPages = document.GetPageCount();
        {
            pdfdoc::CCheckCodes codes(log);
            for (int n = 1; n <= nPages; ++n) {
                PDF::CPage page = document.GetPage(n);
                bool bChanged = false;
                PDF::CContentqQChecker::CheckPage(&document, page, bChanged);
                std::printf("page %d %s\n", n, bChanged ? "changed" : "unchanged");
            }
        }
        document.SetChanged(true);
        bOK = document.Close();
    }
    if (!bOK) {
        std::fprintf(stderr, "%s: writing failed\n", szOut);
        std::remove(szOut);
    }
    return bOK ? 0 : 1;
}

tooltable::CRegisteredCommand g_command("qq", "IN OUT [-p PW]", &Qq);

} // namespace
