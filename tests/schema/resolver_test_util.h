// Objects written into a small PDF file for the resolver and lookup tests: each text is one
// indirect object (numbered from 2; object 1 is the catalog).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema_test_util.h"
#include "tests/pdf/objects/reader_test_util.h"

namespace schematest {

class CObjects {
public:
    explicit CObjects(const std::vector<std::string>& texts) : m_file(nullptr) {
        std::vector<std::string> bodies{"<< /Type /Catalog >>"};
        bodies.insert(bodies.end(), texts.begin(), texts.end());
        m_input = readertest::MemoryOf(readertest::MakePdf(bodies));
        m_bOpened = m_file.Open(m_input.Get());
    }
    ~CObjects() { m_file.Close(); }
    bool Opened() const { return m_bOpened; }
    // The object of texts[i].
    PDF::CObjectPtr Get(size_t i) { return m_file.GetObject(static_cast<int>(i) + 2, 0); }
    PDF::CFileImpl& File() { return m_file; }

private:
    PDF::CFileImpl m_file;
    decltype(readertest::MemoryOf(std::string())) m_input;
    bool m_bOpened = false;
};

}  // namespace schematest
