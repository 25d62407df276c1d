// The CALS raster reader: a 2048-byte header of 16 text records of 128 bytes, then one
// bilevel image coded as CCITT Group 4. The Group 4 data are offered unchanged as the
// encoded stream; rows are decoded on first use with the CCITT fax decode filter. The
// header's size is checked against the image limits before the image is decoded; rows the
// decoder cannot deliver read white. It cannot write.
#pragma once

#include <vector>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecCALS : public CCodec {
public:
    explicit CCodecCALS(BSE::IErrorContext* pErrorContext);
    ~CCodecCALS() override;

    // Whether the first nine bytes are "srcdocid:".
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "CALS"; }

    // The orientation (1 to 8) of a "rorient" record's two values.
    static int OrientationOf(int iRotation, int iDirection);

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>*) override { return true; }
    bool DoClose() override;
    bool DoReadImage(int iIndex) override { return iIndex == 1 && m_pData; }
    bool DoBeginImage() override { return false; }
    bool DoEndImage() override { return false; }
    bool DoWriteRow(int, const unsigned char*) override { return false; }
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override;

private:
    bool Decode();

    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pData; // the Group 4 data
    std::vector<unsigned char> m_image;
    bool m_bDecoded = false;
};

} // namespace PDF
