// PDF-backed documents of the model over small files made by the tests, new documents written
// into memory, and the peers (qpdf, pdfinfo) run on written files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../pdf/objects/reader_test_util.h"
#include "docmodel/pdfdocument.h"
#include "streams/memorystream.h"

namespace pdfdoctest {

using readertest::CCodeRecorder;
using readertest::MakePdf;
using readertest::MemoryOf;

inline std::string Text(const unsigned short* p) {
    std::string s;
    for (; p != nullptr && *p != 0; ++p)
        s += *p < 128 ? static_cast<char>(*p) : '?';
    return s;
}

inline std::string ReadStream(PDF::IByteStream* p) {
    BSE::CObjectPtr<PDF::IByteStream> hold(p);
    std::string s;
    if (p == nullptr || !readertest::ReadAll(p, s))
        return std::string();
    return s;
}

// A model document opened over the bytes of a PDF file.
struct SOpen {
    CCodeRecorder m_recorder;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    BSE::CObjectPtr<PDFDOC::CDocument> m_pDocument;

    explicit SOpen(const std::string& pdf) {
        m_pStream = MemoryOf(pdf);
        m_pDocument = PDFDOC::OpenDocument(m_pStream, PDF::CTextString(), &m_recorder, 0);
        if (m_pDocument)
            m_pDocument->GetPlug()->SetParent(&m_recorder);
    }
    ~SOpen() {
        if (m_pDocument)
            m_pDocument->GetPlug()->SetParent(nullptr);
    }
    PDFDOC::CDocument* operator->() { return m_pDocument.Get(); }
    BSE::CObjectPtr<DOC::IPage> Page(int n) {
        auto pExtractor = m_pDocument->CreatePageExtractor(nullptr);
        BSE::CObjectPtr<DOC::IPage> p;
        for (int i = 0; i < n; ++i)
            p = pExtractor->GetNext();
        return p;
    }
};

// A new model document written into memory.
struct SNew {
    CCodeRecorder m_recorder;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream{new BSE::CMemoryStream()};
    BSE::CObjectPtr<PDFDOC::CDocument> m_pDocument;

    SNew() {
        m_pDocument = PDFDOC::CreateDocument(m_pStream, &m_recorder);
        if (m_pDocument)
            m_pDocument->GetPlug()->SetParent(&m_recorder);
    }
    ~SNew() {
        if (m_pDocument)
            m_pDocument->GetPlug()->SetParent(nullptr);
    }
    PDFDOC::CDocument* operator->() { return m_pDocument.Get(); }
    // Saves and closes the document and answers the bytes written.
    std::string Finish() {
        m_pDocument->Save();
        m_pDocument->Close();
        std::string s(static_cast<size_t>(m_pStream->GetLength()), '\0');
        m_pStream->Reset();
        if (!s.empty())
            m_pStream->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
};

inline BSE::CObjectPtr<BSE::CMemoryStream> Bytes(const std::string& s) { return MemoryOf(s); }

// The file's path under the test's temporary folder.
inline std::string TempFile(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/pdfdoc_" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The standard output of a command (stderr dropped) and its exit status.
inline std::string RunCommand(const std::string& command, int* pStatus = nullptr) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(p);
    if (pStatus != nullptr)
        *pStatus = rc;
    return out;
}

// The keys of a dictionary in the order it keeps them.
inline std::string Keys(PDF::CObject* p) {
    std::string s;
    PDF::CObjectPtr pDict(p);
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
        s += std::string(s.empty() ? "" : " ") + p->GetKey(pos);
    return s;
}

} // namespace pdfdoctest
