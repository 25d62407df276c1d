// What the pdfdm commands share: the document named by the command line (FILE [-p PASSWORD]
// [--page N]), opened with the error log on stderr.
#pragma once

#include <memory>

#include "../pdfcontent/common.h"
#include "docmodel/pdfdocument.h"
#include "pdf/content/contentparser.h"

namespace pdfdm {

struct SInput {
    pdfcontent::SArgs m_args;
    pdfcontent::SLog m_log;
    BSE::CObjectPtr<BSE::CFileStream> m_pStream;
    std::unique_ptr<PDF::CDocument> m_pDocument;

    // 0 when open, 1 when the file does not open, 2 for a wrong command line.
    int Open(int argc, char** argv) {
        if (!m_args.Read(argc, argv))
            return 2;
        m_pStream = new BSE::CFileStream(m_args.m_szFile, BSE::CFileStream::eRead, &m_log.m_handler);
        m_pDocument.reset(new PDF::CDocument(&m_log.m_handler));
        BSE::CFileStream* p = m_pStream.Get();
        return pdfcontent::OpenDocument(*m_pDocument, p, m_args, m_log) ? 0 : 1;
    }
    ~SInput() { m_pDocument.reset(); }
};

// The file as a document of the model reporting to the log (null when it does not open); the
// option opens it for update (the stream then read and written).
inline BSE::CObjectPtr<PDFDOC::CDocument> OpenModel(const char* szFile, const char* szPassword, pdfcontent::SLog& log,
                                                    BSE::CObjectPtr<BSE::CFileStream>& pStream, int nOption) {
    pStream = new BSE::CFileStream(szFile, nOption != 0 ? BSE::CFileStream::eReadWrite : BSE::CFileStream::eRead,
                                   &log.m_handler);
    if (!pStream->IsValid())
        return nullptr;
    try {
        BSE::CObjectPtr<PDFDOC::CDocument> p =
            PDFDOC::OpenDocument(pStream, PDF::CTextString(PDF::CString(szPassword)), &log.m_handler, nOption);
        p->GetPlug()->SetParent(&log.m_handler);
        return p;
    } catch (const BSE::CError&) {
        return nullptr;
    }
}

} // namespace pdfdm
