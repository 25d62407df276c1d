// The JPEG 2000 file codec: JP2 and JPX files and bare codestreams are read, JP2 or JPX
// files written, one image per file, through the JPX filters of the streams layer (OpenJPEG
// with our own box reader and writer).
//
// Reading decodes the whole image into one buffer of one byte per sample (components of
// more than 8 bits are read as their high 8 bits; 1, 2 and 4 bits stay packed). sYCC images
// are turned into RGB rows. With the decode flag false the file's own bytes are offered as
// JPXDecode data once a trial decode found them clean.
//
// Writing collects the rows and codes them when the image ends: lossless at quality 100,
// else lossy; the file-type brand follows the form given at construction ("jpx " or
// "jp2 "; CMYK is always JPX). More than 8 bits per component are refused.
#pragma once

#include <vector>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecJPEG2000 : public CCodec {
public:
    CCodecJPEG2000(BSE::IErrorContext* pErrorContext, bool bJPXForm);
    ~CCodecJPEG2000() override;

    // True for a codestream (its form becomes JP2) or the JP2 signature box (JPX form).
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "JPEG2000"; }

    bool GetJPXForm() const { return m_bJPXForm; }
    bool GetYCCConversion() const { return m_bYCC; }

    // One sYCC pixel (bytes 0 to 2) turned into RGB in place.
    static void ConvertYCC(unsigned char* pPixel);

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
    bool m_bJPXForm;
    bool m_bYCC = false;
    bool m_bOpen = false;
    bool m_bWriting = false;
    int m_iDecoded = 0; // the image in the buffer, 0 for none
    size_t m_nPixelStride = 0;
    std::vector<unsigned char> m_buffer;
};

} // namespace PDF
