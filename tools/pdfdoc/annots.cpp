// pdfdoc annots FILE [-p PASSWORD] [--store OUT]
//
// One line per annotation of every page, in the order of the page's Annots:
//   page N obj O subtype NAME type T rect X1 Y1 X2 Y2 F FLAGS print yes|no view yes|no
//   AS NAME|- field FT FF effective X1 Y1 X2 Y2
// (the type code, the Rect as loaded and normalised, the visibility for printing and for
// viewing, the appearance state, the form-field type code and flags, the rectangle on the
// displayed page). With --store OUT the input is copied to OUT, every annotation of the copy
// is loaded, marked modified and stored, and the changes are appended as an update.
#include <cstdio>
#include <cstring>
#include <string>

#include "annotations/annotation.h"
#include "common.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"

namespace {

using pdfdoc::SLog;
using pdfdoc::Usage;

void PrintAnnotation(int nPage, PDF::CAnnotationModel* p) {
    const BSE::CRect r = p->GetRect(), e = p->GetDisplayRect();
    const char* szState = p->GetAppearanceState();
    std::printf("page %d obj %d subtype %s type %d rect %g %g %g %g F %d print %s view %s AS %s field %d %d "
                "effective %g %g %g %g\n",
                nPage, p->GetObject() != nullptr ? p->GetObject()->GetObjNumber() : 0, p->GetSubtype().GetString(),
                p->GetType(), r.x1, r.y1, r.x2, r.y2, p->GetFlags(), p->IsVisible(true) ? "yes" : "no",
                p->IsVisible(false) ? "yes" : "no", szState != nullptr ? szState : "-", p->GetFieldType(),
                p->GetFieldFlags(), e.x1, e.y1, e.x2, e.y2);
}

} // namespace

int pdfdoc::Annots(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const char* szPassword = "";
    const char* szStore = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--store") == 0 && i + 1 < argc)
            szStore = argv[++i];
        else
            return Usage();
    }
    SLog log;
    if (szStore != nullptr && !pdfdoc::CopyFile(argv[2], szStore, log))
        return 1;
    bool bOK = true;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(
            szStore != nullptr ? szStore : argv[2],
            szStore != nullptr ? BSE::CFileStream::eReadWrite : BSE::CFileStream::eRead, &log.m_handler));
        if (!pInput->IsValid())
            return 1;
        PDF::CDocument document(&log.m_handler);
        if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), szStore != nullptr)) {
            if (szStore != nullptr)
                std::remove(szStore);
            return 1;
        }
        if (szStore != nullptr && document.GetFile()->IsRecovered()) {
            // An update refers to the cross-reference data before it, which is broken here.
            std::fprintf(stderr, "pdfdoc: %s is damaged (its cross-reference data was rebuilt); no update is appended to it\n",
                         argv[2]);
            bOK = false;
        }
        const int nPages = bOK ? document.GetPageCount() : 0;
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            const int nCount = page.GetAnnotationCount();
            for (int i = 0; i < nCount; ++i) {
                auto* p = dynamic_cast<PDF::CAnnotationModel*>(page.GetAnnotation(i));
                if (p == nullptr)
                    continue;
                if (szStore != nullptr) {
                    p->SetModified(true);
                    if (p->Store(&document) == nullptr)
                        bOK = false;
                } else {
                    PrintAnnotation(n, p);
                }
            }
        }
        if (szStore != nullptr) {
            document.SetChanged(bOK);
            if (!document.Close())
                bOK = false;
        }
    }
    if (szStore != nullptr && !bOK)
        std::remove(szStore);
    std::fflush(stdout);
    return bOK ? 0 : 1;
}
