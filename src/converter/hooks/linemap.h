// An image filter that reads its source a whole line of pixels at a time and maps each line
// into a line of the output by a function (a transfer function's tables, a tint transform).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "images/filters/imageformat.h"

namespace PDF {

class CLineMapFilter : public CImageLineFilter {
public:
    // Maps one line of nInLine bytes into one of nOutLine bytes.
    using FMap = std::function<void(const unsigned char* pIn, unsigned char* pOut)>;
    // A filter of nHeight lines; one of no line length is invalid.
    CLineMapFilter(IImageStream* pSource, int64_t nInLine, int64_t nOutLine, int64_t nHeight, FMap map)
        : CImageLineFilter(pSource), m_map(std::move(map)) {
        if (nInLine > 0 && nOutLine > 0) {
            m_nOutLine = nOutLine;
            m_nOutHeight = nHeight;
            m_line.resize(static_cast<size_t>(nInLine));
        }
    }

protected:
    ~CLineMapFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override {
        const size_t nLine = static_cast<size_t>(m_nOutLine);
        size_t nDone = 0;
        while (nLine > 0 && nSize - nDone >= nLine) {
            if (!ReadSourceBytes(m_line.data(), static_cast<int64_t>(m_line.size()))) {
                m_bEndOfData = true;
                break;
            }
            m_map(m_line.data(), pBuffer + nDone);
            nDone += nLine;
        }
        return nDone;
    }

private:
    FMap m_map;
    std::vector<unsigned char> m_line;
};

} // namespace PDF
