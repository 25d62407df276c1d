// pdfdm type3 FILE [-p PASSWORD]: every Type 3 font among the file's objects, one line per glyph
// procedure, as the glyph-procedure parser reads it (the box given is the font's FontBBox):
//   font OBJ glyph NAME d0 WIDTH                 (coloured)
//   font OBJ glyph NAME d1 WIDTH LLX LLY URX URY (a stencil with its box)
//   font OBJ glyph NAME none                     (no metrics, or the procedure does not decode)
// Exit 0, 1 when the file does not open, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "open.h"
#include "docmodel/charproctypeparser.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "streams/filestream.h"

namespace {

using pdfcontent::Num;

void Glyphs(PDF::CDocument& document, int nObj, PDF::CObject* pFont) {
    PDF::CObjectPtr pProcs = PDF::GetEntry(pFont, "CharProcs");
    if (pProcs.IsNull() || !pProcs->IsDictionary())
        return;
    const BSE::CRect fontBox = PDF::ReadRect(PDF::GetEntry(pFont, "FontBBox"));
    for (int pos = pProcs->GetBegin(); pos != pProcs->GetEnd(); pos = pProcs->GetNext(pos)) {
        const char* szName = pProcs->GetKey(pos);
        PDF::CObjectPtr pProc = pProcs->GetValue(pos);
        std::string line = "font " + std::to_string(nObj) + " glyph " + (szName ? szName : "");
        BSE::CObjectPtr<PDF::IByteStream> pStream(pProc.IsNull() ? nullptr : PDF::GetDecodedStream(pProc));
        bool bColoured = false;
        double dWidth = 0;
        double box[4] = {fontBox.x1, fontBox.y1, fontBox.x2, fontBox.y2};
        if (!pStream) {
            std::printf("%s none\n", line.c_str());
            continue;
        }
        PDFDOC::CCharProcTypeParser parser(&document, pStream);
        if (!parser.Analyze(bColoured, dWidth, box, 0))
            line += " none";
        else if (bColoured)
            line += " d0 " + Num(dWidth);
        else
            line += " d1 " + Num(dWidth) + " " + Num(box[0]) + " " + Num(box[1]) + " " + Num(box[2]) + " " +
                    Num(box[3]);
        std::printf("%s\n", line.c_str());
    }
}

int Type3(int argc, char** argv) {
    pdfdm::SInput input;
    if (const int rc = input.Open(argc, argv))
        return rc;
    if (input.m_args.m_nPage != 0)
        return 2;
    PDF::CDocument& document = *input.m_pDocument;
    PDF::CFileImpl* pFile = document.GetFile();
    PDF::CXRefTable& table = pFile->GetMainTable();
    for (int n = 1; n < table.GetSize(); ++n) {
        const PDF::CXRefEntry& e = table.GetEntry(n);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        PDF::CObjectPtr p = pFile->GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
        if (!p.IsNull() && p->IsDictionary() && PDF::IsName(PDF::GetEntry(p, "Subtype"), "Type3"))
            Glyphs(document, n, p);
    }
    std::fflush(stdout);
    return 0;
}

pdfcontent::SRegister g_type3("type3", "FILE [-p PASSWORD]", Type3);

} // namespace
