// Prototypes exist whenever they are asked for: from another unit's static initialiser, before
// main, and from an exit handler, after every static object of the program was destroyed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "schema_test_util.h"

using namespace schematest;

namespace {

// A lookup through a chain, a choice and a repeating array.
bool LookupsAreRight() {
    PDF::CObjectPtr array = Array();
    PDF::CObjectPtr name = Name("FlateDecode");
    const auto* pStream = dynamic_cast<const CTX::CDict*>(CTX::TypeOf<CTX::CStream>::Get(array.Get()));
    if (!pStream)
        return false;
    const auto* pFilters = dynamic_cast<const CTX::CArray*>(pStream->GetFieldType("Filter", array.Get()));
    if (!pFilters || pFilters != Proto<CTX::CFilterArray>())
        return false;
    return pFilters->GetFieldType(3, name.Get()) == Proto<CTX::CFilter>() &&
           std::string(CTX::GetTypeName(pFilters)) == "CFilterArray";
}

void CheckAtExit() {
    if (!LookupsAreRight()) {
        std::fprintf(stderr, "schema lookup after exit handling began gave a wrong answer\n");
        _exit(3);
    }
}

struct SEarly {
    SEarly() {
        m_bRight = LookupsAreRight();
        std::atexit(CheckAtExit);
    }
    bool m_bRight;
};

SEarly g_early;

TEST(SchemaStartup, LookupBeforeMainWasRight) { EXPECT_TRUE(g_early.m_bRight); }

TEST(SchemaStartup, PrototypesAreSharedStaticObjects) {
    EXPECT_EQ(CTX::CUnique<CTX::CFilter>::GetInstance(), CTX::CUnique<CTX::CFilter>::GetInstance());
    EXPECT_TRUE(LookupsAreRight());
}

}  // namespace
