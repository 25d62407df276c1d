// What the OCR layer needs of the OCR engines and of the recognition results: the engine
// image handed to an engine, the engine's preprocessed image, an engine job, the engine and
// its plug-in, the plug-in registry, the OCR text generator and the barcode embedder.
//
// Recognition results are trees of the OCR result model (ocr/ocrresult.h). The engines
// themselves, the text generator and the barcode embedder are a higher layer's. Here they are interfaces with hooks whose defaults answer "not available":
// the registry finds no plug-in (so an engine cannot be set), the text generator and the
// barcode embedder fail. The layer that provides them installs the real ones; plug-ins are
// loaded only from the installation's plug-in folder, never from a path a document names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "ocr/ocrresult.h"

namespace BSE {
class CTextOutputStream;
}

namespace PDF {
class CContentGeneratorEx;
class CDocument;
} // namespace PDF

namespace TIFF {

// The raster of an engine image or a processed image: rows of (width x bits per pixel + 7) / 8
// bytes at a row stride, and the resolution in dots per inch.
class COcrRaster {
public:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitsPerPixel = 0;
    int64_t m_nStride = 0;
    double m_dResolutionX = 0;
    double m_dResolutionY = 0;
};

// The image an engine recognises: 1, 8 or 24 bits per pixel and the orientation (TIFF
// numbering: 1 normal, 3 turned by 180 degrees, 6 and 8 by 90 and 270, 2, 4, 5, 7 mirrored).
class COCRImage : public COcrRaster {
public:
    std::vector<unsigned char> m_samples;
    int m_nOrientation = 1;
    bool m_bWantProcessedImage = false;

    // Sets the orientation the samples are drawn in and turns the rows so that the image
    // stands upright (sizes swapped for 5 to 8).
    void SetOrientation(int n);
    const unsigned char* GetRow(int y) const { return m_samples.data() + static_cast<int64_t>(y) * m_nStride; }
};

// The engine's preprocessed image: the rotation it detected (0, 90, 180, 270), the skew angle
// in radians and the sample rows.
class COcrProcessedImage : public COcrRaster {
public:
    int m_nRotation = 0;
    double m_dSkewAngle = 0;
    std::vector<unsigned char> m_rows;

    bool HasSamples() const {
        return m_nStride > 0 && m_nHeight > 0 && static_cast<int64_t>(m_rows.size()) >= m_nStride * m_nHeight;
    }
};

// The image's own unit square -> the square as it shows, for a TIFF orientation: the
// identity for 1, the others mirror and/or swap the axes.
BSE::CTransformMatrix GetOrientationSquare(int nOrientation);

// An OCR engine. Jobs are numbered from 1; 0 means a job did not start.
class COCREngine {
public:
    virtual ~COCREngine() = default;
    virtual bool SetLanguages(const unsigned short* szLanguages);
    virtual bool SetParameters(const unsigned short* szParameters);
    // The text of the engine's last failure (UTF-8).
    virtual std::string GetErrorText() const = 0;
    virtual int StartJob(COCRImage* pImage, bool bFlag) = 0;
    // 0 when the job succeeded.
    virtual int Wait(int nJob, bool bBlock) = 0;
    virtual const COCRResult* GetResult(int nJob) = 0;
    // Null when the engine made none.
    virtual const COcrProcessedImage* GetProcessedImage(int nJob) = 0;
    virtual void ReleaseJob(int nJob) = 0;
};

// One engine job: started, waited for, read and released (also by the destructor).
class COcrJob {
public:
    COcrJob() = default;
    ~COcrJob() { Release(); }
    COcrJob(const COcrJob&) = delete;
    COcrJob& operator=(const COcrJob&) = delete;

    // False when the engine did not start it; the engine's error text is then the thread's
    // last error (0x8A0E0002).
    bool Start(COCREngine* pEngine, COCRImage* pImage, bool bFlag);
    // 0 when the job succeeded.
    int Wait(bool bBlock);
    const COCRResult* GetResult() const;
    const COcrProcessedImage* GetProcessedImage() const;
    void Release();

private:
    COCREngine* m_pEngine = nullptr;
    int m_nJob = 0;
};

// An engine plug-in.
class IOCRPlugin {
public:
    virtual ~IOCRPlugin() = default;
    virtual std::string GetEngineName() const = 0;
    // Parameters: UTF-16 text or null. Null on failure (GetLastErrorText tells why).
    virtual COCREngine* CreateEngine(const unsigned short* szParameters) = 0;
    virtual void DestroyEngine(COCREngine* pEngine) = 0;
    virtual std::string GetLastErrorText() const = 0;
};

// The plug-ins known to one OCR processor, by engine name, with the text of the last failed
// look-up.
class COcrPluginRegistry {
public:
    // Adds a plug-in (replacing one of the same name, case-insensitive).
    void Add(std::shared_ptr<IOCRPlugin> pPlugin);
    void Clear();
    const std::string& GetLastErrorText() const { return m_lastError; }
    // The engine names of the plug-ins (the installed ones loaded first), in name order.
    std::vector<std::string> GetEngineNames();

private:
    friend IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName);
    std::map<std::string, std::shared_ptr<IOCRPlugin>> m_plugins; // key: lower-case name
    bool m_bLoaded = false;
    std::string m_lastError;
};

// Fills a registry with the installed plug-ins (run once per registry, on the first look-up).
typedef void (*FOcrPluginLoader)(COcrPluginRegistry& registry);
// Installed by the layer that loads engine plug-ins; null restores the default (none).
void SetOcrPluginLoader(FOcrPluginLoader pfnLoader);

// The plug-in of the engine name (case-insensitive), or null with the registry's last error
// text set.
IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName);

} // namespace TIFF

namespace PDF {

// What the OCR text generator writes for one recognised image.
struct SOcrTextLayer {
    CContentGeneratorEx* m_pGenerator = nullptr;
    const TIFF::COCRResult* m_pResult = nullptr;
    int m_nWidthPixels = 0;
    int m_nHeightPixels = 0;
    double m_dWidthPoints = 0;
    double m_dHeightPoints = 0;
    int m_nOrientation = 1;
    // From the image's unit square to the page.
    BSE::CTransformMatrix m_matrix;
    BSE::CTextOutputStream* m_pExport = nullptr;
    int m_nPage = 0;
    int m_nImage = 0;
};

// Writes a recognition result as text (in points of the recognised image, which the text
// matrix set by the caller maps onto the image) and the rows of the text export.
class COcrTextGenerator {
public:
    explicit COcrTextGenerator(CDocument* pDocument) : m_pDocument(pDocument) {}
    // False on failure; without an installed writer always false.
    bool Generate(const SOcrTextLayer& layer);

    typedef bool (*FWriter)(CDocument* pDocument, const SOcrTextLayer& layer);
    static void SetWriter(FWriter pfnWriter);

private:
    CDocument* m_pDocument;
};

// Writes the barcodes of a recognition result into the document's XMP metadata.
class COcrBarcodeEmbedder {
public:
    explicit COcrBarcodeEmbedder(CDocument* pDocument) : m_pDocument(pDocument) {}
    // False on failure; without an installed embedder always false.
    bool Embed(const TIFF::COCRResult* pResult, int nWidth, int nHeight, const BSE::CTransformMatrix& matrix,
               int nPage);

    typedef bool (*FEmbedder)(CDocument* pDocument, const TIFF::COCRResult* pResult, int nWidth, int nHeight,
                              const BSE::CTransformMatrix& matrix, int nPage);
    static void SetEmbedder(FEmbedder pfnEmbedder);

private:
    CDocument* m_pDocument;
};

} // namespace PDF
