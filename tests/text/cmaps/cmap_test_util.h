// Helpers of the CMap tests: streams over texts, an error context that records
// what is reported, and stream objects whose decoded data is given by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/object.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace cmaptest {

inline BSE::CObjectPtr<BSE::CMemoryStream> Stream(const std::string& text) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(text.data(), text.size()));
}

// One reported error: its code and its text properties key, v1 and v2 (UTF-8-ish:
// the low bytes of the units).
struct SReported {
    uint32_t m_nCode;
    std::string m_key, m_v1, m_v2;
};

class CRecordingContext : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(BSE::IError* error) override {
        SReported r{error->GetCode(), {}, {}, {}};
        if (auto* e = dynamic_cast<BSE::CContextError*>(error)) {
            r.m_key = Text(e->GetText("key"));
            r.m_v1 = Text(e->GetText("v1"));
            r.m_v2 = Text(e->GetText("v2"));
        }
        m_reported.push_back(r);
        BSE::DeleteError(error);
    }
    void OnReport(uint32_t, va_list) override {}
    void OnAddContextInfo(BSE::IError*) override {}

    int Count(uint32_t code) const {
        int n = 0;
        for (const auto& r : m_reported)
            n += r.m_nCode == code;
        return n;
    }

    std::vector<SReported> m_reported;

private:
    static std::string Text(const unsigned short* t) {
        std::string s;
        for (; t && *t; ++t)
            s += static_cast<char>(*t);
        return s;
    }
};

// An indirect stream object outside any file whose decoded data is its raw data.
class CTestStreamObject : public PDF::CIndirectObject {
public:
    CTestStreamObject(const std::string& data, PDF::CObject* dictionary = nullptr)
        : PDF::CIndirectObject(0, nullptr, -1) {
        PDF::CObjectPtr dict =
            dictionary ? PDF::CObjectPtr(dictionary) : PDF::CObjectPtr(new PDF::CDictionaryObject());
        PDF::CObjectPtr streamObject(new PDF::CStreamObject(Stream(data).Get()));
        SetLoadedValue(dict, streamObject);
    }
    PDF::IByteStream* OnGetDecodedStream() override { return GetStream(); }
};

// A CMap program around the given sections.
inline std::string CMapProgram(const std::string& body, const std::string& head = "") {
    return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" +
           head + body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

} // namespace cmaptest
