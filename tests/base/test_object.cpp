/*
 * Checks how CObjectPtr counts references on a CObject and which pointer values count as null.
 * Counted reports its destruction through a pointer to a counter of the test, which therefore has
 * to outlive the object.
 */
#include "base/object.h"

#include <gtest/gtest.h>

namespace {

struct Counted : BSE::CObject {
    explicit Counted(int* deaths) : m_pDeaths(deaths) {}
    ~Counted() override { ++*m_pDeaths; }
    int* m_pDeaths;
};

TEST(ObjectPtr, CountsReferencesAndDeletesAtZero) {
    int deaths = 0;
    // A new object starts with a count of 0; the first CObjectPtr raises it to 1, and the last one
    // to go deletes the object.
    auto* raw = new Counted(&deaths);
    EXPECT_EQ(raw->GetRefCount(), 0);
    {
        BSE::CObjectPtr<Counted> a(raw);
        EXPECT_EQ(raw->GetRefCount(), 1);
        BSE::CObjectPtr<Counted> b = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        // Moving hands the reference over, so the count stays at 2 and b is left null.
        BSE::CObjectPtr<Counted> c(std::move(b));
        EXPECT_EQ(raw->GetRefCount(), 2);
        EXPECT_TRUE(b.IsNull());
        a = nullptr;
        EXPECT_EQ(raw->GetRefCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectPtr, SelfAssignmentKeepsTheObject) {
    int deaths = 0;
    BSE::CObjectPtr<Counted> a(new Counted(&deaths));
    Counted* raw = a.Get();
    // Releasing the old reference before taking the new one would drop the count from 1 to 0 and
    // delete the object being assigned.
    a = raw;
    a = a;
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_EQ(deaths, 0);
}

TEST(ObjectPtr, SmallPointerValuesCountAsNull) {
    BSE::CObjectPtr<Counted> p;
    EXPECT_TRUE(p.IsNull());
    // The limit is 4096: addresses below it count as null. These made-up pointers are compared but
    // not dereferenced.
    EXPECT_TRUE(BSE::IsNull(reinterpret_cast<Counted*>(4095)));
    EXPECT_FALSE(BSE::IsNull(reinterpret_cast<Counted*>(4096)));
}

TEST(Object, DefaultIsValidAnswersFalse) {
    int deaths = 0;
    BSE::CObjectPtr<Counted> p(new Counted(&deaths));
    EXPECT_FALSE(p->IsValid());
}

} // namespace
