// Pattern: the underlying space of uncoloured patterns and the bare forms.
#include <gtest/gtest.h>

#include "colour/pattern.h"
#include "colourspace_test_util.h"

using pdfa_test::CColorTestDocument;

namespace {

// The pattern takes its component count, component names and RGB conversion from the space in
// element 1, while family 9 and the name stay its own.
TEST(Pattern, Underlying) {
    CColorTestDocument doc;
    PDF::CColorSpace* p = doc.Make("[/Pattern /DeviceRGB]");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetComponentCount(), 3);
    EXPECT_EQ(p->GetFamily(), 9);
    EXPECT_STREQ(p->GetName(), "Pattern");
    PDF::CColorSpace* rgb = doc.GetStandardColorSpace(1);
    // Pointer equality: the name in the array must resolve to the document's one DeviceRGB space,
    // not to a second copy.
    EXPECT_EQ(p->GetBase(), rgb);
    EXPECT_STREQ(p->GetComponentName(1), rgb->GetComponentName(1));
    const double v[3] = {0.2, 0.4, 0.6};
    double a[3], b[3];
    ASSERT_TRUE(p->ToRGB(v, a));
    ASSERT_TRUE(rgb->ToRGB(v, b));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);
}

TEST(Pattern, WithoutUnderlying) {
    CColorTestDocument doc;
    PDF::CObjectPtr loop = pdfa_test::ParseObject("[/Pattern]");
    // The array becomes its own element 1, so looking for an underlying space leads straight back
    // to the pattern.
    loop->Add(loop);
    PDF::CColorSpace* spaces[] = {doc.Make("[/Pattern]"), doc.GetStandardColorSpace(9), doc.Make(loop)};
    // Done after the spaces are built; otherwise the array would keep itself alive.
    loop->SetAt(1, PDF::CObjectPtr());
    for (PDF::CColorSpace* p : spaces) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetComponentCount(), 0);
        double rgb[3], v = 0;
        EXPECT_FALSE(p->ToRGB(&v, rgb));
        EXPECT_FALSE(p->IsGray());
        EXPECT_EQ(p->GetBaseColorSpace(), nullptr);
    }
    EXPECT_TRUE(PDF::IsName(doc.GetStandardColorSpace(9)->GetObject(), "Pattern"));
}

} // namespace
