// An error context that records the codes reported to it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"

namespace tifftest {

// Keeps each reported code, duplicates included, so that a test can count how often one occurred.
// An error object passed to OnReportError is owned here and deleted once its code is stored;
// context information is ignored.
class CErrorCounter : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        BSE::DeleteError(error);
    }
    void OnReport(uint32_t code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(BSE::IError*) override {}

    int Count(uint32_t code) const {
        int n = 0;
        for (uint32_t c : m_codes)
            n += c == code;
        return n;
    }
    std::vector<uint32_t> m_codes;
};

} // namespace tifftest
