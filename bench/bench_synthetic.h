// A synthetic 8-bit RGB image for the image benchmarks: a gradient with some texture, generated
// row by row and never held in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "streams/filter.h"

namespace bench {

// Delivered in blocks as a decoder does (a block size of 1 would make every reader above it
// refill per byte).
class CSyntheticRGB : public BSE::CDecodeFilter {
public:
    CSyntheticRGB(int w, int h) : m_w(w), m_h(h), m_line(static_cast<size_t>(w) * 3), m_red(static_cast<size_t>(w)) {
        for (int x = 0; x < w; ++x)
            m_red[static_cast<size_t>(x)] = static_cast<unsigned char>(static_cast<int64_t>(x) * 255 / w);
    }
    bool IsValid() const override { return true; }
    size_t GetBlockSize() override { return 65536; }

protected:
    size_t OnRead(unsigned char* p, size_t n) override {
        size_t done = 0;
        while (done < n && m_y < m_h) {
            if (m_nAt == m_line.size()) {
                const auto g = static_cast<unsigned char>(static_cast<int64_t>(m_y) * 255 / m_h);
                for (int x = 0; x < m_w; ++x) {
                    unsigned char* p3 = &m_line[3 * static_cast<size_t>(x)];
                    p3[0] = m_red[static_cast<size_t>(x)];
                    p3[1] = g;
                    p3[2] = static_cast<unsigned char>((x ^ m_y) & 0xFF);
                }
                m_nAt = 0;
            }
            const size_t k = std::min(n - done, m_line.size() - m_nAt);
            std::memcpy(p + done, m_line.data() + m_nAt, k);
            done += k;
            m_nAt += k;
            if (m_nAt == m_line.size())
                ++m_y;
        }
        return done;
    }
    bool Reset() override {
        m_y = 0;
        m_nAt = m_line.size();
        return BSE::CDecodeFilter::Reset();
    }

private:
    int m_w, m_h;
    int m_y = 0;
    std::vector<unsigned char> m_line, m_red;
    size_t m_nAt = m_line.size();
};

} // namespace bench
