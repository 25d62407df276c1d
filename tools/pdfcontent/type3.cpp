// pdfcontent type3 FILE [-p PASSWORD]: the metrics of the glyph procedures of every Type 3 font
// that a page uses (through its resources and those of the forms it names), one line a glyph:
//   font OBJ glyph NAME d0 WX WY
//   font OBJ glyph NAME d1 WX WY LLX LLY URX URY
//   font OBJ glyph NAME none          (no metrics before the first drawing operator)
// The exit code is 0, 1 when the file does not open, 2 for a wrong command line.
#include <set>
#include <string>

#include "common.h"
#include "pdf/content/charprocparser.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamdata.h"

namespace pdfcontent {
namespace {

constexpr int kMaxFormDepth = 16;

void Glyphs(PDF::CDocument& document, PDF::CObject* pFont) {
    PDF::CObjectPtr pProcs = (*pFont)["CharProcs"];
    if (pProcs.IsNull() || !pProcs->IsDictionary())
        return;
    const int nObj = pFont->GetObjNumber();
    for (int pos = pProcs->GetBegin(); pos != pProcs->GetEnd(); pos = pProcs->GetNext(pos)) {
        const char* szName = pProcs->GetKey(pos);
        PDF::CObjectPtr pProc = pProcs->GetValue(pos);
        BSE::CObjectPtr<PDF::IByteStream> pStream(pProc.IsNull() ? nullptr : PDF::GetDecodedStream(pProc));
        std::string line = "font " + std::to_string(nObj) + " glyph " + (szName ? szName : "");
        if (!pStream) {
            std::printf("%s none\n", line.c_str());
            continue;
        }
        PDF::CCharProcParser parser(&document, pStream);
        if (!parser.ParseGlyphMetrics())
            line += " none";
        else if (parser.m_bColored)
            line += " d0 " + Num(parser.m_dWidthX) + " " + Num(parser.m_dWidthY);
        else
            line += " d1 " + Num(parser.m_dWidthX) + " " + Num(parser.m_dWidthY) + " " + Num(parser.m_dLLX) + " " +
                    Num(parser.m_dLLY) + " " + Num(parser.m_dURX) + " " + Num(parser.m_dURY);
        std::printf("%s\n", line.c_str());
    }
}

void Walk(PDF::CDocument& document, PDF::CObject* pResources, std::set<PDF::CObject*>& seen, int nDepth) {
    if (BSE::IsNull(pResources) || !pResources->IsDictionary() || nDepth > kMaxFormDepth ||
        !seen.insert(pResources).second)
        return;
    PDF::CObjectPtr pFonts = (*pResources)["Font"];
    if (!pFonts.IsNull() && pFonts->IsDictionary())
        for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos)) {
            PDF::CObjectPtr pFont = pFonts->GetValue(pos);
            if (!pFont.IsNull() && pFont->IsDictionary() && PDF::IsName(pFont["Subtype"], "Type3") &&
                seen.insert(pFont.Get()).second) {
                Glyphs(document, pFont);
                Walk(document, pFont["Resources"], seen, nDepth + 1);
            }
        }
    PDF::CObjectPtr pXObjects = (*pResources)["XObject"];
    if (!pXObjects.IsNull() && pXObjects->IsDictionary())
        for (int pos = pXObjects->GetBegin(); pos != pXObjects->GetEnd(); pos = pXObjects->GetNext(pos)) {
            PDF::CObjectPtr pX = pXObjects->GetValue(pos);
            if (!pX.IsNull() && pX->IsDictionary())
                Walk(document, pX["Resources"], seen, nDepth + 1);
        }
}

int Type3(int argc, char** argv) {
    SArgs args;
    if (!args.Read(argc, argv))
        return 2;
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    BSE::CFileStream* p = pInput.Get();
    if (!OpenDocument(document, p, args, log))
        return 1;
    std::set<PDF::CObject*> seen;
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        if (args.m_nPage > 0 && n != args.m_nPage)
            continue;
        PDF::CPage page = document.GetPage(n);
        Walk(document, page.GetResourcesDict(), seen, 0);
    }
    return 0;
}

SRegister g_type3("type3", "FILE [-p PASSWORD] [--page N]", Type3);

} // namespace
} // namespace pdfcontent
