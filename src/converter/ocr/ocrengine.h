// What the OCR layer needs of the OCR engines and of the recognition results: the engine
// image handed to an engine, the engine's preprocessed image, an engine job, the engine and
// its plug-in, the plug-in registry; the OCR text generator and the barcode embedder of ocr/pdf.
//
// Recognition results are trees of the OCR result model (ocr/ocrresult.h); engines, jobs, images
// and plug-ins are those of ocr/ocrengine.h and ocr/ocrplugin.h. Plug-ins are loaded only from
// the search path's absolute, trusted folders, never from a path a document names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "ocr/ocrengine.h"
#include "ocr/ocrplugin.h"
#include "ocr/ocrresult.h"
#include "ocr/pdf/ocrbarcodes.h"
#include "ocr/pdf/ocrtextgenerator.h"

namespace BSE {
class CTextOutputStream;
}

namespace PDF {
class CContentGeneratorEx;
class CDocument;
} // namespace PDF

namespace TIFF {

// The engine's processed image (ocr/ocrengine.h): rotation, skew and sample rows.
using COcrProcessedImage = COCRImage;

// The image's own unit square -> the square as it shows, for a TIFF orientation: the
// identity for 1, the others mirror and/or swap the axes.
BSE::CTransformMatrix GetOrientationSquare(int nOrientation);

// The plug-ins known to one OCR processor: the plug-in manager (ocr/ocrplugin.h), which loads
// the plug-ins of the search path on the first look-up, unless an installed loader registered
// plug-ins first (test doubles).
class COcrPluginRegistry : public COCRPluginManager {
public:
    // Registers a plug-in made in the process (one reference; the same name replaces it).
    void Add(IOCRPlugin* pPlugin) { AddOcrPlugin(pPlugin); }
    void Clear();
    // The text of the last failed look-up (UTF-8).
    std::string GetLastErrorText() const;
    // The engine names of the valid plug-ins, in the order they were loaded.
    std::vector<std::string> GetEngineNames();

private:
    friend IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName);
    void RunLoader();
    bool m_bLoaderRun = false;
};

// Fills a registry with plug-ins before the search path is read (run once per registry).
typedef void (*FOcrPluginLoader)(COcrPluginRegistry& registry);
// Installed by test doubles; null restores the default (the plug-ins of the search path).
void SetOcrPluginLoader(FOcrPluginLoader pfnLoader);

// The valid plug-in of the engine name (case-insensitive), or null with the registry's last
// error text set.
IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName);

// The engine's error text (UTF-8).
std::string GetEngineErrorText(COCREngine* pEngine);

} // namespace TIFF

