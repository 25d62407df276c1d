#include "converter/ocr/ocrengine.h"

#include <atomic>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/error.h"
#include "base/lasterror.h"
#include "base/trace.h"

namespace TIFF {

namespace {

std::atomic<FOcrPluginLoader> g_pfnPluginLoader{nullptr};

std::string LowerCase(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

BSE::CTransformMatrix GetOrientationSquare(int n) {
    switch (n) {
    case 2: return BSE::CTransformMatrix(-1, 0, 0, 1, 1, 0);
    case 3: return BSE::CTransformMatrix(-1, 0, 0, -1, 1, 1);
    case 4: return BSE::CTransformMatrix(1, 0, 0, -1, 0, 1);
    case 5: return BSE::CTransformMatrix(0, -1, -1, 0, 1, 1);
    case 6: return BSE::CTransformMatrix(0, -1, 1, 0, 0, 1);
    case 7: return BSE::CTransformMatrix(0, 1, 1, 0, 0, 0);
    case 8: return BSE::CTransformMatrix(0, 1, -1, 0, 1, 0);
    default: return BSE::CTransformMatrix();
    }
}

void COCRImage::SetOrientation(int n) {
    const int nOld = m_nOrientation;
    m_nOrientation = n >= 1 && n <= 8 ? n : 1;
    if (m_nOrientation == nOld || nOld != 1 || m_nWidth <= 0 || m_nHeight <= 0 || m_nStride <= 0 ||
        static_cast<int64_t>(m_samples.size()) < m_nStride * m_nHeight)
        return;
    const BSE::CTransformMatrix m = GetOrientationSquare(m_nOrientation);
    const bool bSwap = m_nOrientation >= 5;
    const int w2 = bSwap ? m_nHeight : m_nWidth, h2 = bSwap ? m_nWidth : m_nHeight;
    const int64_t nStride2 = (static_cast<int64_t>(w2) * m_nBitsPerPixel + 7) / 8;
    std::vector<unsigned char> out(static_cast<size_t>(nStride2 * h2), 0);
    const int nBytes = m_nBitsPerPixel / 8;
    for (int y = 0; y < m_nHeight; ++y) {
        const unsigned char* pRow = m_samples.data() + y * m_nStride;
        for (int x = 0; x < m_nWidth; ++x) {
            double u = (x + 0.5) / m_nWidth, v = 1 - (y + 0.5) / m_nHeight;
            m.TransformPoint(u, v);
            const int x2 = std::min(w2 - 1, std::max(0, static_cast<int>(u * w2)));
            const int y2 = std::min(h2 - 1, std::max(0, static_cast<int>((1 - v) * h2)));
            unsigned char* pOut = out.data() + y2 * nStride2;
            if (m_nBitsPerPixel == 1) {
                if (pRow[x / 8] & (0x80 >> (x % 8)))
                    pOut[x2 / 8] |= static_cast<unsigned char>(0x80 >> (x2 % 8));
            } else {
                std::memcpy(pOut + x2 * nBytes, pRow + x * nBytes, static_cast<size_t>(nBytes));
            }
        }
    }
    m_samples.swap(out);
    m_nWidth = w2;
    m_nHeight = h2;
    m_nStride = nStride2;
    if (bSwap)
        std::swap(m_dResolutionX, m_dResolutionY);
}

bool COCREngine::SetLanguages(const unsigned short*) { return false; }
bool COCREngine::SetParameters(const unsigned short*) { return false; }

bool COcrJob::Start(COCREngine* pEngine, COCRImage* pImage, bool bFlag) {
    Release();
    if (pEngine == nullptr || pImage == nullptr)
        return false;
    const int nJob = pEngine->StartJob(pImage, bFlag);
    if (nJob == 0) {
        const std::string text = pEngine->GetErrorText();
        BSE::SetLastError(new BSE::CError(0x8A0E0002, "msg", text.c_str()));
        return false;
    }
    m_pEngine = pEngine;
    m_nJob = nJob;
    return true;
}

int COcrJob::Wait(bool bBlock) { return m_pEngine != nullptr ? m_pEngine->Wait(m_nJob, bBlock) : -1; }

const COCRResult* COcrJob::GetResult() const {
    return m_pEngine != nullptr ? m_pEngine->GetResult(m_nJob) : nullptr;
}

const COcrProcessedImage* COcrJob::GetProcessedImage() const {
    return m_pEngine != nullptr ? m_pEngine->GetProcessedImage(m_nJob) : nullptr;
}

void COcrJob::Release() {
    if (m_pEngine != nullptr)
        m_pEngine->ReleaseJob(m_nJob);
    m_pEngine = nullptr;
    m_nJob = 0;
}

void COcrPluginRegistry::Add(std::shared_ptr<IOCRPlugin> pPlugin) {
    if (pPlugin)
        m_plugins[LowerCase(pPlugin->GetEngineName())] = std::move(pPlugin);
}

void COcrPluginRegistry::Clear() {
    m_plugins.clear();
    m_bLoaded = false;
    m_lastError.clear();
}

void SetOcrPluginLoader(FOcrPluginLoader pfnLoader) { g_pfnPluginLoader = pfnLoader; }

namespace {

void LoadOcrPlugins(COcrPluginRegistry& registry, bool& bLoaded) {
    if (bLoaded)
        return;
    bLoaded = true;
    if (FOcrPluginLoader pfn = g_pfnPluginLoader.load())
        pfn(registry);
    else
        BSE_TRACE("I", "OCR Import", "No OCR engine plug-ins are installed.");
}

} // namespace

std::vector<std::string> COcrPluginRegistry::GetEngineNames() {
    LoadOcrPlugins(*this, m_bLoaded);
    std::vector<std::string> names;
    for (const auto& entry : m_plugins)
        if (entry.second)
            names.push_back(entry.second->GetEngineName());
    return names;
}

IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName) {
    LoadOcrPlugins(registry, registry.m_bLoaded);
    const std::string name(szName != nullptr ? szName : "");
    auto it = registry.m_plugins.find(LowerCase(name));
    if (it == registry.m_plugins.end()) {
        registry.m_lastError = registry.m_plugins.empty()
                                   ? "No OCR engine plug-in is installed (engine \"" + name + "\")."
                                   : "The OCR engine \"" + name + "\" is not installed.";
        return nullptr;
    }
    return it->second.get();
}

} // namespace TIFF

namespace PDF {

namespace {
std::atomic<COcrTextGenerator::FWriter> g_pfnTextWriter{nullptr};
std::atomic<COcrBarcodeEmbedder::FEmbedder> g_pfnBarcodeEmbedder{nullptr};
} // namespace

bool COcrTextGenerator::Generate(const SOcrTextLayer& layer) {
    if (FWriter pfn = g_pfnTextWriter.load())
        return pfn(m_pDocument, layer);
    BSE_TRACE("E", "OCR Import", "No OCR text generator is installed.");
    return false;
}

void COcrTextGenerator::SetWriter(FWriter pfnWriter) { g_pfnTextWriter = pfnWriter; }

bool COcrBarcodeEmbedder::Embed(const TIFF::COCRResult* pResult, int nWidth, int nHeight,
                                const BSE::CTransformMatrix& matrix, int nPage) {
    if (FEmbedder pfn = g_pfnBarcodeEmbedder.load())
        return pfn(m_pDocument, pResult, nWidth, nHeight, matrix, nPage);
    BSE_TRACE("E", "OCR Import", "No barcode embedder is installed.");
    return false;
}

void COcrBarcodeEmbedder::SetEmbedder(FEmbedder pfnEmbedder) { g_pfnBarcodeEmbedder = pfnEmbedder; }

} // namespace PDF
