// The JPEG codec over the DCT filters of the stream layer. With the decode flag cleared it
// hands out the file's JPEG data unchanged but cleaned of metadata segments (pass-through),
// when the data are sequential, Huffman-coded and decode without any libjpeg warning.
#pragma once

#include <memory>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecJPEG : public CCodec {
public:
    explicit CCodecJPEG(BSE::IErrorContext* pErrorContext);
    ~CCodecJPEG() override;

    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "JPEG"; }
    bool IsRadiograph() override { return false; }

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
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override;

private:
    // Copies the input into the stream, dropping metadata segments; false when the data
    // cannot pass through. Reads the frame, JFIF and Adobe values on the way.
    bool CleanCopy(BSE::CBufferedOutputStream* pOut, int& nScans);
    // Decodes the candidate strictly; true when nothing was reported and every row came.
    bool Verify(BSE::IBasicStream<unsigned char>* pCandidate);

    std::unique_ptr<SState> m_pState;
};

} // namespace PDF
