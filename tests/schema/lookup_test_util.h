// Tables of schema lookups for the tests: a type, a key or an index, a value and the name of
// the type the lookup answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resolver_test_util.h"

namespace schematest {

struct SLookupCase {
    const char* what;
    const CTX::IContext* pType;
    const char* key;  // a key, or an index written "#N"
    // Object text; "" for no value, "STREAM" for a stream of the file (a type 4 function's
    // dictionary), "DIRECT" for a stream object held by itself (not read from a file).
    const char* value;
    const char* expected;  // the answer's type name, "-" for none
};

// Asks every case's type and expects its answer.
inline void ExpectLookups(const std::vector<SLookupCase>& cases) {
    std::vector<std::string> texts;
    for (const SLookupCase& c : cases) {
        const std::string v = c.value;
        texts.push_back(v == "STREAM"                 ? "<< /Length 1 /FunctionType 4 >>\nstream\nx\nendstream"
                        : v.empty() || v == "DIRECT" ? "null"
                                                     : v);
    }
    CObjects objects(texts);
    ASSERT_TRUE(objects.Opened());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SLookupCase& c = cases[i];
        const std::string v = c.value;
        PDF::CObjectPtr value = v == "DIRECT" ? DirectStream() : v.empty() ? PDF::CObjectPtr() : objects.Get(i);
        const CTX::IContext* pAnswer = nullptr;
        if (c.key[0] == '#') {
            const auto* pArray = dynamic_cast<const CTX::CArray*>(c.pType);
            ASSERT_NE(pArray, nullptr) << c.what;
            pAnswer = pArray->GetFieldType(std::atoi(c.key + 1), value.Get());
        } else {
            const auto* pDict = dynamic_cast<const CTX::CDict*>(c.pType);
            ASSERT_NE(pDict, nullptr) << c.what;
            pAnswer = pDict->GetFieldType(c.key, value.Get());
        }
        EXPECT_STREQ(CTX::GetTypeName(pAnswer), c.expected) << c.what;
    }
}

}  // namespace schematest
