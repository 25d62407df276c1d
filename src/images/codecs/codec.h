// The image-file codec framework: one interface through which image files are read and
// written row by row, whatever their format.
//
// A codec is a plain object owned (and deleted) by whoever created it. It reads the images of
// a buffered input stream one at a time, or writes images into an output stream. Rows are
// exchanged in one neutral form described by the format fields (width, height, bits per
// component, components, colour type, palette). For the image import the framework turns the
// rows of the current image into whole-image sample, mask and alpha streams.
//
// Hostile files never crash a codec: every size is checked against the image limits of
// base/limits.h before a whole-image buffer is allocated, and a row that cannot be read is
// filled with zeros and reported as a warning (kCodecRowWarning) to the error context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "base/object.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace DOC {
class CCMS;
}

namespace PDF {

// Colour models of the rows.
enum ECodecColorType {
    eCodecGray = 0,       // 1 component; with 1 bit 0 is black
    eCodecGrayAlpha = 1,  // 2 components
    eCodecRGB = 2,        // 3
    eCodecRGBAlpha = 3,   // 4
    eCodecCMYK = 4,       // 4
    eCodecPalette = 7,    // 1, indices into the palette
    eCodecLab = 8,        // 3
    eCodecCMYKAlpha = 10, // 5
    eCodecUnusable = 11,  // a colour model nothing here can use
};

// Compression types beyond those of the image object (images/object/image.h numbers 0 to 8 and
// 10 alike).
constexpr int kCodecCompressionOldJPEG = 9;
constexpr int kCodecCompressionAutomatic = 11;

// A row of the current image could not be read; it was filled with zeros.
constexpr uint32_t kCodecRowWarning = MSG::kRowOfTheImageCouldNot;
// CopyImage: a CCITT kind was chosen as colour compression.
constexpr uint32_t kCodecInvalidCompression = MSG::kInvalidChoiceOfCompression;

class CCodec;

// Options of CCodec::CopyImage.
class CCodecCopyParameters {
public:
    CCodecCopyParameters() = default;
    virtual ~CCodecCopyParameters() = default;

    // False when the colour compression is a CCITT kind (4, 5 or 6).
    bool IsValidCompression() const { return m_iColorCompression < 4 || m_iColorCompression > 6; }

    int32_t m_iBitonalCompression = 0;
    int32_t m_iPaletteCompression = 0;
    int32_t m_iColorCompression = 0;
    int32_t m_iQuality = 75;
    double m_dResolution = 0;       // pixels per inch, 0 keeps
    int32_t m_iWidth = 0;           // pixels, 0 keeps
    int32_t m_iHeight = 0;          // pixels, 0 keeps
    int32_t m_iHeightMM = 0;        // millimetres, 0 keeps
    int32_t m_iWidthMM = 0;         // millimetres, 0 keeps
    bool m_bResample = false;       // size changes rescale the pixels
    bool m_bConvertCMYK = false;    // in: convert 8-bit CMYK to RGB; out: done
    bool m_bExpandPalette = false;  // palette images become 8-bit RGB
    DOC::CCMS* m_pColorManager = nullptr; // not owned
};

class CCodec {
public:
    explicit CCodec(BSE::IErrorContext* pErrorContext);
    virtual ~CCodec();
    CCodec(const CCodec&) = delete;
    CCodec& operator=(const CCodec&) = delete;

    // Whether the stream (at its current position, rewound by the caller) holds this format.
    virtual bool Probe(BSE::CBufferedInputStream* pStream) = 0;
    // The fixed format name ("JPEG", "PNG", ...).
    virtual const char* GetFormatName() = 0;
    // Whether the current image is a grey radiograph; false where the codec has no test.
    virtual bool IsRadiograph() { return false; }

    // Reading -------------------------------------------------------------------------------
    // Closes whatever is open, rewinds the stream and reads the file's header.
    bool Open(BSE::CBufferedInputStream* pStream);
    // Image index (1-based) becomes current with its format fields.
    bool ReadImage(int iIndex);
    bool ReadRow(int iRow, unsigned char* pBuffer);
    // The current image's data in its file compression, or null (held by the codec).
    BSE::IBasicStream<unsigned char>* GetEncodedStream();
    // The decoded samples (all colour components, no alpha), held by the codec.
    BSE::IBasicStream<unsigned char>* GetSampleStream();
    // The 1-bit stencil mask of the transparent palette index, or null.
    BSE::IBasicStream<unsigned char>* GetMaskStream();
    // The alpha samples split off the colour samples, or null (also for opaque images).
    BSE::IBasicStream<unsigned char>* GetAlphaStream();
    bool GetDecode() const { return m_bDecode; }
    // Changing the flag while an image is current reads that image again.
    void SetDecode(bool bDecode);
    // Rewinds the stream and probes it.
    bool ProbeStream(BSE::CBufferedInputStream* pStream);
    // The grey-level histogram test behind IsRadiograph.
    bool MatchesReferenceHistogram();

    // Writing -------------------------------------------------------------------------------
    // Closes whatever is open; wraps the stream into a buffered output stream.
    bool Create(BSE::IBasicStream<unsigned char>* pStream);
    bool BeginImage();
    bool WriteRow(int iRow, const unsigned char* pData);
    // Finishes the image; the format fields are cleared and the image counted.
    bool EndImage();
    // Copies the current image of the source into this codec (open for writing).
    bool CopyImage(CCodec* pSource, CCodecCopyParameters* pParameters);

    // Finishes a file being written and releases the streams.
    bool Close();

    // Format fields ---------------------------------------------------------------------------
    void SetWidth(int32_t n) { m_iWidth = n; }
    void SetHeight(int32_t n) { m_iHeight = n; }
    void SetBitsPerComponent(int32_t n) { m_iBitsPerComponent = n; }
    void SetComponents(int32_t n) { m_iComponents = n; }
    void SetColorType(int32_t n) { m_iColorType = n; }
    void SetCompression(int32_t n) { m_iCompression = n; }
    void SetQuality(int32_t n) { m_iQuality = n; }
    void SetResolutionX(double d) { m_dResolutionX = d; }
    void SetResolutionY(double d) { m_dResolutionY = d; }
    // Takes ownership of an array of palette size x 3 bytes (new[]).
    void SetPalette(unsigned char* pPalette) {
        delete[] m_pPalette;
        m_pPalette = pPalette;
    }
    void SetPaletteSize(int32_t n) { m_iPaletteSize = n; }
    void SetTransparentIndex(int32_t n) { m_iTransparentIndex = n; }
    void SetPremultiplied(bool b) { m_bPremultiplied = b; }
    void SetReverseBitOrder(bool b) { m_bReverseBitOrder = b; }
    void SetDefaultResolution(double d) { m_dDefaultResolution = d; }

    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    int32_t GetBitsPerComponent() const { return m_iBitsPerComponent; }
    int32_t GetComponents() const { return m_iComponents; }
    int32_t GetColorType() const { return m_iColorType; }
    int32_t GetCompression() const { return m_iCompression; }
    int32_t GetQuality() const { return m_iQuality; }
    double GetResolutionX() const { return m_dResolutionX; }
    double GetResolutionY() const { return m_dResolutionY; }
    double GetDefaultResolution() const { return m_dDefaultResolution; }
    const unsigned char* GetPalette() const { return m_pPalette; }
    int32_t GetPaletteSize() const { return m_iPaletteSize; }
    int32_t GetTransparentIndex() const { return m_iTransparentIndex; }
    bool GetPremultiplied() const { return m_bPremultiplied; }
    bool GetReverseBitOrder() const { return m_bReverseBitOrder; }
    int32_t GetOrientation() const { return m_iOrientation; }
    int32_t GetColorTransform() const { return m_iColorTransform; }
    bool GetInvertedCMYK() const { return m_bInvertedCMYK; }
    size_t GetRowBytes() const { return m_nRowBytes; }
    size_t GetDataSize() const { return m_nDataSize; }
    int32_t GetImageCount() const { return m_iImageCount; }
    int32_t GetCurrentImage() const { return m_iCurrentImage; }
    bool GetRowError() const { return m_bRowError; }
    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    const int32_t* GetHistogram() const { return m_histogram; }

    // Frees the palette, releases the sample, mask and alpha streams, then ResetFormat.
    void ClearImage();
    void ResetFormat();

    // Whether a width x height image of the given row length fits the image limits (width,
    // height, pixels, decoded bytes); reports kLimitExceededCode when not.
    bool CheckImageSize(int64_t nWidth, int64_t nHeight, int64_t nRowBytes);

protected:
    virtual bool DoOpen(BSE::CBufferedInputStream* pStream) = 0;
    virtual bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) = 0;
    virtual bool DoClose() = 0;
    virtual bool DoReadImage(int iIndex) = 0;
    virtual bool DoBeginImage() = 0;
    virtual bool DoEndImage() = 0;
    virtual bool DoWriteRow(int iRow, const unsigned char* pData) = 0;
    virtual bool DoReadRow(int iRow, unsigned char* pBuffer) = 0;
    virtual BSE::IBasicStream<unsigned char>* DoGetEncodedStream() = 0;

    // Reads a row for the whole-image streams: a failure fills it with zeros, sets the row
    // error flag and reports the warning once per image.
    void ReadRowOrFill(int iRow, unsigned char* pBuffer);

    double m_dDefaultResolution = 96.0;
    size_t m_nRowBytes = 0;
    size_t m_nRowStride = 0;
    size_t m_nDataSize = 0;
    int32_t m_iColorTransform = 0;
    bool m_bInvertedCMYK = true;
    bool m_bRowError = false;
    bool m_bDecode = true;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pSampleStream;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pMaskStream;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pAlphaStream;
    BSE::IErrorContext* m_pErrorContext = nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pOutput;
    unsigned char* m_pPalette = nullptr;
    double m_dResolutionX = 0;
    double m_dResolutionY = 0;
    int32_t m_iColorType = 0;
    int32_t m_iCompression = 0;
    int32_t m_iOrientation = 1;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    int32_t m_iPaletteSize = 0;
    int32_t m_iBitsPerComponent = 0;
    int32_t m_iComponents = 0;
    int32_t m_iImageCount = 0;
    int32_t m_iCurrentImage = -1;
    int32_t m_iTransparentIndex = -1;
    int32_t m_iQuality = 75;
    bool m_bPremultiplied = false;
    bool m_bReverseBitOrder = false;
    int32_t m_histogram[256] = {};
    bool m_bHistogramValid = false;

private:
    bool MakeStreams();
    bool m_bEncodedRefused = false; // the codec declined the encoded data for this image
    bool m_bRowWarned = false;
};

// The codec kinds, in the order in which CreateCodecForStream probes them (EPS and PDF are
// never chosen by contents).
enum ECodecKind {
    eCodecKindJPEG,
    eCodecKindJPX,
    eCodecKindTIFF,
    eCodecKindBMP,
    eCodecKindPNG,
    eCodecKindGIF,
    eCodecKindJBIG2,
    eCodecKindPBM,
    eCodecKindCALS,
    eCodecKindHEIF,
    eCodecKindDIB,
    eCodecKindJP2,
    eCodecKindEPS,
    eCodecKindPDF,
    eCodecKindCount
};

// Makes a new codec of one kind.
typedef CCodec* (*TCodecCreator)(BSE::IErrorContext* pErrorContext);

// The registration point of the codecs: JPEG and PNG are built in; the other kinds are
// available once their codec registers its creator here (null unregisters). A kind without a
// creator is never chosen.
void SetCodecCreator(ECodecKind eKind, TCodecCreator pfnCreator);
TCodecCreator GetCodecCreator(ECodecKind eKind);

// A new codec of the first kind (in probe order) whose probe accepts the stream, the stream
// rewound before each probe; null for a missing or invalid stream or when no codec accepts it.
// The caller owns the codec.
CCodec* CreateCodecForStream(BSE::IErrorContext* pErrorContext, BSE::CBufferedInputStream* pStream);
// A new codec chosen by the first extension of the fixed list found anywhere in the whole
// name (compared without case); null for a null name, no extension or an unavailable kind.
CCodec* CreateCodecForFileName(BSE::IErrorContext* pErrorContext, const char* szFileName);
// The same factories under the names the annotation layer uses.
inline CCodec* CreateImageCodecForStream(BSE::IErrorContext* pErrorContext, BSE::CBufferedInputStream* pStream) {
    return CreateCodecForStream(pErrorContext, pStream);
}
inline CCodec* CreateImageCodecForFileName(BSE::IErrorContext* pErrorContext, const char* szFileName) {
    return CreateCodecForFileName(pErrorContext, szFileName);
}

} // namespace PDF
