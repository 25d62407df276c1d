// The HEIF codec: the primary image of a HEIF file, decoded by libheif into 8-bit RGB rows.
// It cannot write.
//
// libheif (and the video decoders it brings, whose start-up costs every process that links
// them) is loaded the first time a HEIF file is opened, not when the program starts; a
// machine without it cannot open HEIF files ("Unable to open image, error %d: %s" with
// the loader's reason).
//
// The handle's size is checked against the image limits before the image is decoded; a
// file libheif cannot parse, or one without a primary image, fails to open and leaves the
// trace line "Unable to open image, error %d: %s".
#pragma once

#include <memory>

#include <libheif/heif.h>

#include "images/codecs/codec.h"

namespace PDF {

// libheif's input over one of our byte streams (holding a reference to it).
class Reader {
public:
    // Takes a reference to the stream and rewinds it.
    explicit Reader(BSE::IBasicStream<unsigned char>* pStream);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    int64_t get_position() const;
    // 0 when exactly size bytes came, 1 otherwise.
    int read(void* pData, size_t nSize);
    int seek(int64_t nPosition);
    // Beyond the end of the file when the target lies past the stream's length (always for
    // a stream of unknown length).
    heif_reader_grow_status wait_for_file_size(int64_t nTargetSize);

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStream;
};

class CCodecHEIF : public CCodec {
public:
    explicit CCodecHEIF(BSE::IErrorContext* pErrorContext);
    ~CCodecHEIF() override;

    // True when the first nine bytes (those below 32 or above 127 as blanks) hold "ftyp".
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "HEIF"; }

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>*) override { return false; }
    bool DoClose() override;
    bool DoReadImage(int iIndex) override { return iIndex == 1 && m_pState != nullptr; }
    bool DoBeginImage() override { return false; }
    bool DoEndImage() override { return false; }
    bool DoWriteRow(int, const unsigned char*) override { return false; }
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    struct SState;
    const unsigned char* m_pSamples = nullptr;
    std::unique_ptr<SState> m_pState;
};

} // namespace PDF
