// Test helper of the page and object copies: an input document made from object bodies, a
// plain output in memory, and the output read back once closed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linearizer/pdinputdoc.h"
#include "pd_test_util.h"

namespace pdtest {

struct SCopyFiles {
    std::string m_data;
    PDFInput m_in;
    PDFile m_out;
    std::string m_result;
    PDFInput m_back;
    explicit SCopyFiles(const std::vector<std::string>& bodies) : m_data(MakePdf(bodies)) {
        EXPECT_TRUE(m_in.OpenBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size())));
        EXPECT_GT(m_out.OpenOutputBuffer(), 0);
    }
    // Closes the output and opens it for reading.
    bool Reopen() {
        if (!m_out.Close())
            return false;
        m_result.assign(reinterpret_cast<const char*>(m_out.OutputData()), static_cast<size_t>(m_out.OutputLength()));
        return m_back.OpenBuffer(m_result.data(), static_cast<std::int64_t>(m_result.size()));
    }
    // The number in the written file of an input object copied into the output (before Reopen).
    std::int64_t Written(std::int64_t number) {
        return m_out.MapNumber(number, m_in.SourceSlot()) % PDFile::kOutputNumber;
    }
    // The dictionary of an object of the written file.
    PDAttr* Back(std::int64_t number) {
        PDPage* p = m_back.GetPage(number);
        return p != nullptr ? p->Dict() : nullptr;
    }
};

} // namespace pdtest
