#include "base/palettevector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

void ExpectSame(const BSE::CPaletteVector& v, const std::vector<uint32_t>& model, int nStep) {
    ASSERT_EQ(v.size(), model.size()) << "step " << nStep;
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(v.Get(i), model[i]) << "step " << nStep << " index " << i;
    EXPECT_EQ(v.GetOr0(model.size()), 0u);
}

// Random sets, ORs, ANDs over all and resizes against a plain vector: with a handful of
// distinct values (one byte an entry) and with so many that the vector turns wide.
TEST(PaletteVector, AgreesWithAPlainVector) {
    for (const uint32_t nDistinctBits : {5u, 12u}) {
        std::mt19937 random(11);
        BSE::CPaletteVector v;
        std::vector<uint32_t> model;
        for (int nStep = 0; nStep < 20000; ++nStep) {
            const uint32_t nBits = 1u << (random() % nDistinctBits);
            switch (random() % 8) {
            case 0:
                if (random() % 50 == 0) {
                    const size_t n = random() % 3000;
                    v.resize(n);
                    model.resize(n, 0);
                }
                break;
            case 1:
                if (random() % 200 == 0) {
                    const uint32_t nMask = ~(1u << (random() % nDistinctBits));
                    v.AndAll(nMask);
                    for (uint32_t& n : model)
                        n &= nMask;
                }
                break;
            case 2:
                if (!model.empty()) {
                    const size_t i = random() % model.size();
                    v.Set(i, 0);
                    model[i] = 0;
                }
                break;
            default:
                if (!model.empty()) {
                    const size_t i = random() % model.size();
                    v.Or(i, nBits);
                    model[i] |= nBits;
                }
            }
            if (nStep % 1000 == 0)
                ExpectSame(v, model, nStep);
        }
        ExpectSame(v, model, -1);
        // A few distinct values stay one byte an entry; thousands of them need four.
        if (nDistinctBits == 5)
            EXPECT_EQ(v.EntryBytes(), model.size());
        else
            EXPECT_EQ(v.EntryBytes(), model.size() * 4);
        v.clear();
        EXPECT_TRUE(v.empty());
        v.resize(3);
        v.Or(2, 0x800);
        EXPECT_EQ(v.Get(2), 0x800u);
        EXPECT_EQ(v.EntryBytes(), 3u);
    }
}

} // namespace
