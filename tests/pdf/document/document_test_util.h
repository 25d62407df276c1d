// Documents over small PDF files made by the tests, and new documents written into memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../objects/reader_test_util.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"

namespace doctest {

using readertest::CCodeRecorder;
using readertest::MakePdf;
using readertest::MemoryOf;

// A document that owns its file, opened over the bytes of a PDF file.
struct SOpened {
    CCodeRecorder m_recorder;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    std::unique_ptr<PDF::CDocument> m_pDocument;

    explicit SOpened(const std::string& pdf, const char* szPassword = "") {
        m_pStream = MemoryOf(pdf);
        m_pDocument.reset(new PDF::CDocument(&m_recorder));
        m_bOpened = m_pDocument->Open(m_pStream, PDF::CTextString(PDF::CString(szPassword)), false);
    }
    ~SOpened() { m_pDocument.reset(); }
    PDF::CDocument* operator->() { return m_pDocument.get(); }
    bool m_bOpened = false;
};

// A new document written into a memory stream.
struct SCreated {
    CCodeRecorder m_recorder;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    std::unique_ptr<PDF::CDocument> m_pDocument;

    explicit SCreated(PDF::TPDFCompliance nCode = 0) {
        m_pStream = new BSE::CMemoryStream();
        m_pDocument.reset(new PDF::CDocument(&m_recorder));
        if (nCode != 0)
            m_pDocument->SetCompliance(nCode);
        m_bCreated = m_pDocument->Create(m_pStream, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                                         PDF::CString(), true, false);
    }
    ~SCreated() { m_pDocument.reset(); }
    PDF::CDocument* operator->() { return m_pDocument.get(); }
    // Closes the document and answers the bytes written.
    std::string Finish() {
        m_pDocument->Close();
        std::string s(static_cast<size_t>(m_pStream->GetLength()), '\0');
        m_pStream->Reset();
        if (!s.empty())
            m_pStream->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
    bool AppendPages(int n) {
        for (int i = 0; i < n; ++i) {
            PDF::CObjectPtr p = m_pDocument->GetPageTree()->CreatePageObject();
            if (p.IsNull() || !m_pDocument->AppendPage(PDF::CPage(p)))
                return false;
        }
        return true;
    }
    bool m_bCreated = false;
};

} // namespace doctest
