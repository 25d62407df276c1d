// One raster image of a TIFF file (TIFF::CImage) and the same image as a page of its
// document (TIFF::CPage): the attributes of one directory, the tables that locate its
// strips or tiles, its colour map, and the streams of its decoded rows and of its stored
// data.
//
// Reading corrects inconsistent files instead of failing (each correction is traced with
// severity D) and keeps every table within what the file can hold: an entry count never
// allocates more values than the bytes from the entry's offset to the end of the file.
// IsValid also checks the image against the image limits of the streams layer.
//
// An image refers to its document without counting it (the document holds its current
// page): the document must outlive its pages and every stream they hand out. The stream
// getters of the page interface and CreateDecodeFilter hand out one reference for the
// caller; CreateWindow answers a new stream whose count is 0.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"
#include "images/tiff/dictionary.h"
#include "streams/stream.h"

namespace TIFF {

class CDocument;
class CIntegerSampleStream;

// Tags read here.
enum ETag : std::uint16_t {
    eTagNewSubfileType = 254,
    eTagImageWidth = 256,
    eTagImageLength = 257,
    eTagBitsPerSample = 258,
    eTagCompression = 259,
    eTagPhotometric = 262,
    eTagFillOrder = 266,
    eTagStripOffsets = 273,
    eTagOrientation = 274,
    eTagSamplesPerPixel = 277,
    eTagRowsPerStrip = 278,
    eTagStripByteCounts = 279,
    eTagXResolution = 282,
    eTagYResolution = 283,
    eTagPlanarConfig = 284,
    eTagXPosition = 286,
    eTagYPosition = 287,
    eTagT4Options = 292,
    eTagT6Options = 293,
    eTagResolutionUnit = 296,
    eTagPageNumber = 297,
    eTagPredictor = 317,
    eTagColorMap = 320,
    eTagTileWidth = 322,
    eTagTileLength = 323,
    eTagTileOffsets = 324,
    eTagTileByteCounts = 325,
    eTagSubIFDs = 330,
    eTagExtraSamples = 338,
    eTagJPEGTables = 347,
    eTagJPEGProc = 512,
    eTagJPEGInterchangeFormat = 513,
    eTagJPEGInterchangeFormatLength = 514,
    eTagJPEGRestartInterval = 515,
    eTagJPEGQTables = 519,
    eTagJPEGDCTables = 520,
    eTagJPEGACTables = 521,
    eTagYCbCrCoefficients = 529,
    eTagYCbCrSubSampling = 530,
    eTagYCbCrPositioning = 531,
    eTagXMP = 700,
    eTagImageLayer = 34732,
    eTagICCProfile = 34675,
};

enum EPhotometric : std::int32_t {
    ePhotometricWhiteIsZero = 0,
    ePhotometricBlackIsZero = 1,
    ePhotometricRGB = 2,
    ePhotometricPalette = 3,
    ePhotometricMask = 4,
    ePhotometricSeparated = 5,
    ePhotometricYCbCr = 6,
    ePhotometricCIELab = 8,
};

enum ECompression : std::int32_t {
    eCompressionNone = 1,
    eCompressionCCITTRLE = 2,
    eCompressionCCITTT4 = 3,
    eCompressionCCITTT6 = 4,
    eCompressionLZW = 5,
    eCompressionOJPEG = 6,
    eCompressionJPEG = 7,
    eCompressionDeflate = 8,
    eCompressionPackBits = 32773,
    eCompressionAdobeDeflate = 32946,
    eCompressionJPEG2000 = 34712,
    eCompressionJBIG2 = 34715,
};

class CImage : public BSE::CObject {
public:
    static constexpr int kMaxExtraSamples = 32;
    static constexpr int kMaxSubIFDs = 20;
    // The deepest palette: a colour map of 3 x 2^16 entries.
    static constexpr int kMaxPaletteBits = 16;

    explicit CImage(CDocument* pDocument);
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Attributes consistent and supported, within the image limits, and strips or tiles
    // present.
    bool IsValid() const override;

    // Stores the data stream (encoded with the Compression, or copied unchanged when the
    // samples need no encoding) and writes the directory to the document's output. Every
    // strip is stored when RowsPerStrip is below the height; a second call answers true
    // at once.
    virtual bool Write();
    // Encodes (or copies) the next strip of the source into the document's output.
    bool WriteStrip(BSE::IBasicStream<unsigned char>* pSource, bool bEncode);
    virtual const std::int32_t* GetColorMap() const;
    virtual double GetXResolution() const { return m_dXResolution; }
    virtual double GetYResolution() const { return m_dYResolution; }
    virtual int GetWidth() const { return m_nWidth; }
    virtual int GetHeight() const { return m_nHeight; }
    virtual int GetSamplesPerPixel() const { return m_nSamplesPerPixel; }
    virtual int GetBitsPerSample() const { return m_nBitsPerSample; }
    virtual int GetExtraSamplesCount() const { return m_nExtraSamplesCount; }
    virtual int GetPhotometric() const { return m_nPhotometric; }
    virtual int GetCompression() const { return m_nCompression; }
    virtual const std::int32_t* GetExtraSamples() const { return m_aExtraSamples; }
    // A new stream of decoded rows (one reference for the caller), or null.
    virtual BSE::IBasicStream<unsigned char>* GetSamplesStream();
    // A new stream of the stored compressed data for pass-through, or null.
    virtual BSE::IBasicStream<unsigned char>* GetEncodedStream();
    virtual BSE::IBasicStream<unsigned char>* GetXMPMetadata() { return GetTagStream(eTagXMP); }
    virtual BSE::IBasicStream<unsigned char>* GetICCProfile() { return GetTagStream(eTagICCProfile); }
    // A new window over the bytes of a tag (taken as a one-byte type), or null.
    virtual BSE::IBasicStream<unsigned char>* GetTagStream(std::uint16_t tag);
    virtual bool SetICCProfile(BSE::IBasicStream<unsigned char>* pStream) {
        return SetTagStream(eTagICCProfile, eTypeUndefined, pStream);
    }
    virtual bool SetXMPMetadata(BSE::IBasicStream<unsigned char>* pStream) {
        return SetTagStream(eTagXMP, eTypeByte, pStream);
    }
    // Copies the stream to the document's output and records the tag.
    virtual bool SetTagStream(std::uint16_t tag, std::uint16_t type,
                              BSE::IBasicStream<unsigned char>* pStream);

    // Loads the directory at the offset of the document's input and sets every member.
    bool Read(std::uint64_t nOffset);
    // Bytes of one row of stored samples.
    std::uint64_t GetRowSize() const;
    // The decoder stack over the raw bytes of one strip or tile of the given size in
    // pixels (0: the image's width and height); null when the compression has none here.
    BSE::IBasicStream<unsigned char>* CreateDecodeFilter(BSE::IBasicStream<unsigned char>* pRaw,
                                                         int nColumns = 0, int nRows = 0);
    void SetExtraSamples(const std::int32_t* pValues, int nCount);
    CIntegerSampleStream* CreateIntegerSampleStream(BSE::IBasicStream<unsigned char>* pSource);
    void SetImageKind(int kind);
    int GetImageKind() const;
    bool CopyFrom(CImage* pPage, bool bDecode);
    bool AddSubIFD(CImage* pImage);
    bool SetNextIFD(CImage* pImage);
    // New images (one reference for the caller) read from a sub-IFD or the next IFD.
    CImage* GetSubImage(int index);
    CImage* GetNextImage();

    // Sample-stream geometry. A unit is one stored row, or for subsampled YCbCr data one
    // band of vertical-subsampling rows stored as whole data units.
    std::uint64_t GetUnitSize(int nColumns) const;
    int GetUnitRows() const;
    // YCbCr subsampling (1, 2 or 4 each when valid); false for other values.
    bool GetSubsampling(int& h, int& v) const;

    CDictionary& GetDictionary() { return m_dictionary; }
    const CDictionary& GetDictionary() const { return m_dictionary; }
    CDocument* GetDocument() const { return m_pDocument; }
    // The document's input stream, or null.
    BSE::CBufferedInputStream* GetInput() const;
    // The first integer value of a tag, 0 when absent.
    std::int32_t GetTagValue(std::uint16_t tag) const;
    // A window over the document's input.
    BSE::IBasicStream<unsigned char>* CreateWindow(std::uint32_t offset, std::uint32_t length) const;

    int GetStripCount() const { return m_nStripCount; }
    int GetTileCount() const { return m_nTileCount; }
    const std::uint32_t* GetStripOffsets() const { return m_stripOffsets.data(); }
    const std::uint32_t* GetStripByteCounts() const { return m_stripByteCounts.data(); }
    const std::uint32_t* GetTileOffsets() const { return m_tileOffsets.data(); }
    const std::uint32_t* GetTileByteCounts() const { return m_tileByteCounts.data(); }
    int GetTileWidth() const { return m_nTileWidth; }
    int GetTileLength() const { return m_nTileLength; }
    int GetRowsPerStrip() const { return m_nRowsPerStrip; }
    int GetPlanarConfiguration() const { return m_nPlanarConfiguration; }
    int GetPredictor() const { return m_nPredictor; }
    int GetFillOrder() const { return m_nFillOrder; }
    int GetOrientation() const { return m_nOrientation; }
    int GetResolutionUnit() const { return m_nResolutionUnit; }
    int GetT4Options() const { return m_nT4Options; }
    int GetT6Options() const { return m_nT6Options; }
    int GetNewSubfileType() const { return m_nNewSubfileType; }
    double GetXPosition() const { return m_dXPosition; }
    double GetYPosition() const { return m_dYPosition; }
    const std::uint32_t* GetPageNumber() const { return m_aPageNumber; }
    int GetSubIFDCount() const { return m_nSubIFDCount; }
    // True when the file is big-endian ("MM").
    bool IsBigEndian() const;

    // Writer's settings.
    BSE::IBasicStream<unsigned char>* GetDataStream() const { return m_pData.Get(); }
    // The samples (bEncode true) or the stored data to write.
    void SetDataStream(BSE::IBasicStream<unsigned char>* pStream, bool bEncode) {
        m_pData = pStream;
        m_bSamplesNeedEncoding = bEncode;
    }
    void SetSize(int nWidth, int nHeight) { m_nWidth = nWidth; m_nHeight = nHeight; }
    void SetSamples(int nSamplesPerPixel, int nBitsPerSample) {
        m_nSamplesPerPixel = nSamplesPerPixel;
        m_nBitsPerSample = nBitsPerSample;
    }
    void SetPhotometric(int n) { m_nPhotometric = n; }
    void SetCompression(int n) { m_nCompression = n; }
    void SetResolution(double x, double y) { m_dXResolution = x; m_dYResolution = y; }
    void SetPosition(double x, double y) { m_dXPosition = x; m_dYPosition = y; }
    void SetRowsPerStrip(int n) { m_nRowsPerStrip = n; }
    void SetPredictor(int n) { m_nPredictor = n; }
    void SetFillOrder(int n) { m_nFillOrder = n; }
    void SetT4Options(int n) { m_nT4Options = n; }
    void SetT6Options(int n) { m_nT6Options = n; }
    void SetOrientation(int n) { m_nOrientation = n; }
    void SetNewSubfileType(int n) { m_nNewSubfileType = n; }
    void SetPageNumber(std::uint32_t nPage, std::uint32_t nPages) {
        m_aPageNumber[0] = nPage;
        m_aPageNumber[1] = nPages;
    }
    // 3 x 2^BitsPerSample entries of 16 bits: the reds, the greens, the blues.
    void SetColorMap(const std::vector<std::int32_t>& map) { m_colorMap = map; }
    bool SamplesNeedEncoding() const { return m_bSamplesNeedEncoding; }
    int m_nJPEGQuality = 80;

protected:
    ~CImage() override = default;

    // Values of a tag into a table, at most nMax and never more than the file holds.
    int ReadTable(std::uint16_t tag, int nMax, std::vector<std::uint32_t>& table) const;
    bool IsWithinLimits() const;
    void ReadColorMap();
    void ReadOldJPEG();
    void ProbeJPEG();
    bool CheckEncodedStream(BSE::IBasicStream<unsigned char>* pSource);
    BSE::IBasicStream<unsigned char>* SinglePieceWindow() const;

    CDictionary m_dictionary;
    CDocument* m_pDocument;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pData;
    bool m_bSamplesNeedEncoding = false;
    double m_dXResolution = 0, m_dYResolution = 0;
    double m_dXPosition = 0, m_dYPosition = 0;
    std::vector<std::uint32_t> m_stripOffsets, m_stripByteCounts;
    std::vector<std::uint32_t> m_tileOffsets, m_tileByteCounts;
    std::vector<std::int32_t> m_colorMap;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nSamplesPerPixel = 0;
    int m_nExtraSamplesCount = 0;
    int m_nBitsPerSample = 0;
    int m_nStripsWritten = 0;
    int m_nStripCount = 0;
    int m_nTileCount = 0;
    int m_nTileWidth = 0, m_nTileLength = 0;
    int m_nRowsPerStrip = 0;
    int m_nT4Options = 0, m_nT6Options = 0;
    std::uint32_t m_aPageNumber[2] = {0xFFFFFFFFu, 0};
    int m_nNewSubfileType = 0;
    std::int32_t m_aSubIFDs[kMaxSubIFDs] = {};
    int m_nSubIFDCount = 0;
    std::uint32_t m_aImageLayer[2] = {0, 0};
    int m_nResolutionUnit = 0;
    int m_nFillOrder = 0;
    int m_nPredictor = 0;
    int m_nPhotometric = 0;
    int m_nCompression = 0;
    int m_nOrientation = 0;
    std::int32_t m_aExtraSamples[kMaxExtraSamples] = {};
    int m_nPlanarConfiguration = 0;
};

class CPage : public CImage {
public:
    explicit CPage(CDocument* pDocument) : CImage(pDocument) {}
    // Writes the image, then links its directory into the document's chain.
    bool Write() override;

protected:
    ~CPage() override = default;
};

} // namespace TIFF
