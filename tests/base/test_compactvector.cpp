/*
 * Puts the compact vector and a std::vector through the same random calls and compares them after
 * each step, then checks what that comparison cannot show: the object is one pointer wide and has
 * no block while it is empty. The fixed seed repeats the same sequence in each run, so the step
 * number in a message is enough to find a failure again.
 */
#include "base/compactvector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Reads v by index, by its own operator== and by its iterators. The sizes are asserted first,
// since the loop indexes v up to the model's size. A failed ASSERT leaves only this helper, and
// the calling test goes on.
template <class T>
void ExpectSame(const BSE::CCompactVector<T>& v, const std::vector<T>& model, int nStep) {
    ASSERT_EQ(v.size(), model.size()) << "step " << nStep;
    ASSERT_EQ(v.empty(), model.empty()) << "step " << nStep;
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(v[i], model[i]) << "step " << nStep << " index " << i;
    EXPECT_TRUE(v == model) << "step " << nStep;
    EXPECT_EQ(std::vector<T>(v.begin(), v.end()), model) << "step " << nStep;
}

// Random resizes (with and without a value), assignments of counts and of ranges, writes,
// clears, copies and moves, each checked against std::vector.
TEST(CompactVector, AgreesWithStdVector) {
    std::mt19937 random(7);
    BSE::CCompactVector<int32_t> v;
    std::vector<int32_t> model;
    for (int nStep = 0; nStep < 4000; ++nStep) {
        const size_t n = random() % 700;
        const auto value = static_cast<int32_t>(random());
        switch (random() % 8) {
        case 0:
            v.resize(n);
            model.resize(n);
            break;
        case 1:
            v.resize(n, value);
            model.resize(n, value);
            break;
        case 2:
            v.assign(n, value);
            model.assign(n, value);
            break;
        case 3: {
            std::vector<int32_t> source(n);
            for (auto& x : source)
                x = static_cast<int32_t>(random());
            v.assign(source.data(), source.data() + source.size());
            model = source;
            break;
        }
        case 4:
            if (!model.empty()) {
                const size_t i = random() % model.size();
                v[i] = value;
                model[i] = value;
            }
            break;
        case 5:
            if (random() % 4 == 0) {
                v.clear();
                model.clear();
            }
            break;
        case 6: {
            // The elements travel from v through copy and moved back into v, so v must still equal
            // the model, which this case leaves alone.
            BSE::CCompactVector<int32_t> copy(v);
            ExpectSame(copy, model, nStep);
            BSE::CCompactVector<int32_t> moved(std::move(copy));
            EXPECT_TRUE(copy.empty());
            v = moved;
            break;
        }
        default: {
            BSE::CCompactVector<int32_t> other;
            other.assign(model.data(), model.data() + model.size());
            v = std::move(other);
            EXPECT_TRUE(other.empty());
            break;
        }
        }
        ExpectSame(v, model, nStep);
    }
}

TEST(CompactVector, OnePointerAndNoBlockWhenEmpty) {
    static_assert(sizeof(BSE::CCompactVector<unsigned short>) == sizeof(void*));
    BSE::CCompactVector<unsigned short> v;
    v.resize(0);
    v.assign(0, 5);
    EXPECT_EQ(v.data(), nullptr);
    v.resize(3, 0xFFFF);
    v.resize(1);
    // The two 0xFFFF values cut off by resize(1) must not come back; elements added without a
    // value are 0.
    v.resize(4);
    const std::vector<unsigned short> expected = {0xFFFF, 0, 0, 0};
    EXPECT_TRUE(v == expected);
    v.clear();
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_TRUE(v == BSE::CCompactVector<unsigned short>());
}

} // namespace
