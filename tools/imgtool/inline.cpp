// Inline image commands:
//   inline FILE PAGE                  lists the inline images of the page in content order (the
//                                     page's content and the forms it draws): "INDEX WIDTH HEIGHT"
//   inline FILE PAGE INDEX OUT [OPT]  the decoded samples of inline image INDEX (from 0), written
//                                     as the samples command writes an image XObject's (same OPT)
//   inline FILE PAGE all OUT [OPT]    every inline image of the page in one pass, "%d" in OUT
//                                     replaced by the index; prints "INDEX WIDTH HEIGHT CODE" for
//                                     each, CODE the exit code of its samples
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/page.h"
#include "samples.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace imgtool {
namespace {

// What a walk through the content shares with the parsers of the forms it enters.
struct SWalk {
    int m_nWanted = -1; // -1: list them all, -2: write them all
    int m_nNext = 0;
    int m_nResult = -1; // the exit code of the wanted image, -1 while not reached
    BSE::IErrorContext* m_pContext = nullptr;
    const char* m_szOut = nullptr;
    int m_nOptions = 0;
    char** m_options = nullptr;
};

class CInlineImageWalker : public PDF::CContentParser {
public:
    CInlineImageWalker(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box, int nRotation,
                       SWalk* pWalk)
        : CContentParser(pDocument, pStream, box, nRotation), m_pWalk(pWalk) {}

    PDF::CContentParser* CreateParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box,
                                      int nRotation) override {
        return new CInlineImageWalker(pDocument, pStream, box, nRotation, m_pWalk);
    }

    // The image's data are held only while this runs.
    void InlineImage(PDF::CObject* pImage) override {
        const int nIndex = m_pWalk->m_nNext++;
        PDF::CImage image(pImage);
        if (m_pWalk->m_nWanted == -1) {
            std::printf("%d %d %d\n", nIndex, image.GetWidth(), image.GetHeight());
        } else if (m_pWalk->m_nWanted == -2) {
            std::string out = m_pWalk->m_szOut;
            const size_t at = out.find("%d");
            if (at != std::string::npos)
                out.replace(at, 2, std::to_string(nIndex));
            const int nCode = Write(image, out.c_str());
            std::printf("%d %d %d %d\n", nIndex, image.GetWidth(), image.GetHeight(), nCode);
            std::fflush(stdout);
            m_pWalk->m_nResult = std::max(m_pWalk->m_nResult, nCode);
        } else if (nIndex == m_pWalk->m_nWanted) {
            m_pWalk->m_nResult = Write(image, m_pWalk->m_szOut);
        }
    }

private:
    int Write(PDF::CImage& image, const char* szOut) {
        return WriteImageSamples(image, *GetDocument(), m_pWalk->m_pContext, szOut, m_pWalk->m_nOptions,
                                 m_pWalk->m_options);
    }

    SWalk* m_pWalk;
};

int Inline(int argc, char** argv) {
    if (argc != 2 && argc < 4)
        return 2;
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CStreamErrorHandler handler(pLog, 1);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(PDF::CString("")), false)) {
        std::fprintf(stderr, "imgtool: cannot open %s\n", argv[0]);
        return 1;
    }
    const int nPage = std::atoi(argv[1]);
    if (nPage < 1 || nPage > document.GetPageCount()) {
        std::fprintf(stderr, "imgtool: no page %s\n", argv[1]);
        return 1;
    }
    SWalk walk;
    walk.m_pContext = &handler;
    if (argc >= 4) {
        walk.m_nWanted = std::strcmp(argv[2], "all") == 0 ? -2 : std::max(std::atoi(argv[2]), -1);
        if (walk.m_nWanted == -1 || (walk.m_nWanted == -2 && std::strstr(argv[3], "%d") == nullptr))
            return 2;
        walk.m_szOut = argv[3];
        walk.m_nOptions = argc - 4;
        walk.m_options = argv + 4;
    }
    {
        PDF::CPage page = document.GetPage(nPage);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        if (pContents) {
            BSE::CRect box;
            page.GetMediaBox(box);
            CInlineImageWalker walker(&document, pContents, box, page.GetRotate(), &walk);
            PDF::CParserContext context(&document, page.GetResourcesDict());
            walker.Parse(&context, false);
        }
    }
    if (walk.m_nWanted == -1)
        return 0;
    if (walk.m_nWanted == -2)
        return std::max(walk.m_nResult, 0);
    if (walk.m_nResult < 0) {
        std::fprintf(stderr, "imgtool: page %d has no inline image %d\n", nPage, walk.m_nWanted);
        return 1;
    }
    return walk.m_nResult;
}

const ImgToolCommand kInline("inline", "inline FILE PAGE [INDEX|all OUT [samples options]]", Inline);

} // namespace
} // namespace imgtool
