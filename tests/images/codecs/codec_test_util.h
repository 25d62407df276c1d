// Helpers of the codec tests: a codec over rows held in memory (recording what is written and
// which operations ran), memory-backed buffered streams, and an error context that records codes.
#pragma once

#include <cstdarg>
#include <cstring>
#include <set>
#include <vector>

#include "base/errorcontext.h"
#include "images/codecs/codec.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace codectest {

using Bytes = std::vector<unsigned char>;

// Takes every error and remembers its code.
class CRecorder : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The recorder owns the error it is handed: it keeps the code and deletes the object, so the
    // caller must not touch it afterwards.
    void OnReportError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        delete pError;
    }
    // Goes into the same list as the errors, so Has and Count do not tell the two kinds apart.
    void OnReport(uint32_t code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(BSE::IError*) override {}
    bool Has(uint32_t code) const {
        for (uint32_t c : m_codes)
            if (c == code)
                return true;
        return false;
    }
    int Count(uint32_t code) const {
        int n = 0;
        // The comparison adds 1 or 0, and repeats stay in the list: codes 5, 7, 5 give Count(5) ==
        // 2.
        for (uint32_t c : m_codes)
            n += c == code;
        return n;
    }
    std::vector<uint32_t> m_codes;
};

inline BSE::CObjectPtr<BSE::CBufferedInputStream> Input(const Bytes& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    return BSE::CObjectPtr<BSE::CBufferedInputStream>(new BSE::CBufferedInputStream(p.Get()));
}

inline Bytes Contents(BSE::CMemoryStream* p) {
    Bytes out(static_cast<size_t>(p->GetLength()));
    p->ReadAt(0, out.data(), out.size());
    return out;
}

inline Bytes ReadStream(BSE::IBasicStream<unsigned char>* p) {
    Bytes out;
    // A null stream gives the same empty result as a stream without bytes; a test that cares must
    // check the pointer itself.
    if (p == nullptr)
        return out;
    // Rewinds first, so bytes consumed earlier are part of the result too.
    p->Reset();
    p->ReadToBuffer(out);
    return out;
}

// One image of rows given by the test, format fields set as given; written rows are kept.
class CMemoryCodec : public PDF::CCodec {
public:
    // The rows must match the format fields: h rows, each of at least (bits * components * w + 7)
    // / 8 bytes, because DoReadRow copies without checking. Numbers in failingRows count from 0.
    struct SImage {
        int w = 0, h = 0, bits = 8, components = 1, type = PDF::eCodecGray;
        double res = 72;
        int transparent = -1;
        bool premultiplied = false;
        Bytes palette;
        std::vector<Bytes> rows;
        std::set<int> failingRows;
    };
    explicit CMemoryCodec(BSE::IErrorContext* pContext = nullptr, std::vector<SImage> images = {})
        : PDF::CCodec(pContext), m_images(std::move(images)) {}
    ~CMemoryCodec() override { DoClose(); }

    bool Probe(BSE::CBufferedInputStream* p) override { return p->ReadByte() == 'M'; }
    const char* GetFormatName() override { return m_szName; }

    // The counters are not reset between images, so they add up over the life of the codec.
    int m_nReadImage = 0, m_nBeginImage = 0, m_nReadRows = 0, m_iLastRead = 0;
    std::vector<Bytes> m_written;
    const char* m_szName = "MEM";

protected:
    bool DoOpen(BSE::CBufferedInputStream*) override {
        m_iImageCount = static_cast<int>(m_images.size());
        return true;
    }
    bool DoCreate(BSE::IBasicStream<unsigned char>*) override { return true; }
    bool DoClose() override { return true; }
    bool DoReadImage(int i) override {
        ++m_nReadImage;
        m_iLastRead = i;
        // Runs before the fields are filled, so it cannot wipe the new image's values.
        ClearImage();
        // Image numbers start at 1, and i must not exceed the number of images, as nothing is
        // checked here.
        const SImage& s = m_images[static_cast<size_t>(i - 1)];
        m_iWidth = s.w;
        m_iHeight = s.h;
        m_iBitsPerComponent = s.bits;
        m_iComponents = s.components;
        m_iColorType = s.type;
        m_dResolutionX = m_dResolutionY = s.res;
        m_iTransparentIndex = s.transparent;
        m_bPremultiplied = s.premultiplied;
        if (!s.palette.empty()) {
            // Three bytes make one entry, so 768 bytes give 256 entries.
            m_iPaletteSize = static_cast<int>(s.palette.size() / 3);
            m_pPalette = new unsigned char[s.palette.size()];
            std::memcpy(m_pPalette, s.palette.data(), s.palette.size());
        }
        // Rows are packed and rounded up to whole bytes: 10 pixels of one 1-bit component give (10
        // + 7) / 8 = 2. The stride equals the row size, so there is no padding.
        m_nRowBytes = m_nRowStride = (static_cast<size_t>(s.bits) * s.components * s.w + 7) / 8;
        return true;
    }
    bool DoBeginImage() override {
        ++m_nBeginImage;
        // Uses the fields the caller has set by now; DoWriteRow relies on this size for its copy.
        m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iBitsPerComponent) * m_iComponents * m_iWidth + 7) / 8;
        // Only the rows of the image begun last are kept.
        m_written.clear();
        return true;
    }
    bool DoEndImage() override { return true; }
    bool DoWriteRow(int, const unsigned char* p) override {
        // Rows are stored in order of arrival and the row number is ignored.
        m_written.emplace_back(p, p + m_nRowBytes);
        return true;
    }
    bool DoReadRow(int iRow, unsigned char* p) override {
        // Counts attempts, so a failing row is included.
        ++m_nReadRows;
        // Falls back to the first image while no image is current.
        const SImage& s = m_images[static_cast<size_t>(m_iCurrentImage > 0 ? m_iCurrentImage - 1 : 0)];
        if (s.failingRows.count(iRow) != 0) {
            std::memset(p, 0x77, m_nRowBytes); // stale bytes that must not reach the streams
            return false;
        }
        std::memcpy(p, s.rows[static_cast<size_t>(iRow)].data(), m_nRowBytes);
        return true;
    }
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

    std::vector<SImage> m_images;
};

} // namespace codectest
