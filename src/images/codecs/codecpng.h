// The PNG codec over libpng. Reading delivers the rows in one of the framework's colour types
// (tRNS becomes alpha, 16-bit samples other than grey become 8 bits); non-interlaced images
// are decoded row by row as they are read, interlaced ones in full. libpng's errors are
// reported as 0x8A0F0000 and its warnings as 0x0A0F8000 to the error context; libpng's
// non-local exits never cross a C++ frame with destructors.
#pragma once

#include <memory>

#include "base/messagecodes.h"
#include "images/codecs/codec.h"

namespace PDF {

constexpr uint32_t kPNGError = MSG::kMessage_8A0F0000;
constexpr uint32_t kPNGWarning = MSG::kMessage_0A0F8000;

class CCodecPNG : public CCodec {
public:
    explicit CCodecPNG(BSE::IErrorContext* pErrorContext);
    ~CCodecPNG() override;

    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "PNG"; }
    // 8-bit grey, or 8-bit RGB with no channel more than 3 apart, passing the histogram test.
    bool IsRadiograph() override;

    // The text written into the Description chunk (the producer's web address).
    static void SetDescription(const char* szText);
    static const char* GetDescription();

    struct SState;

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int iIndex) override;
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    // Creates the read structures on the input and reads the header with the transformations
    // set; false (structures destroyed) on failure.
    bool StartReading();
    void DestroyStructures();

    std::unique_ptr<SState> m_pState;
};

} // namespace PDF
