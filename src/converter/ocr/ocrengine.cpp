/*
 * Supplies the OCR layer with engines by name through a plug-in registry, together with UTF-8
 * error texts and orientation matrices. Both the name list and the named look-up run the
 * process-wide loader first, once per registry until Clear, so that its plug-ins are known before
 * the registry is searched.
 */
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

std::string Utf8Of(const unsigned short* text) {
    if (text == nullptr)
        return std::string();
    const BSE::CBasicString<char> s(text);
    return std::string(s.GetData(), s.GetLength());
}

} // namespace

// Each matrix maps the unit square onto itself: the last two numbers shift the mirrored or turned
// axes back into 0..1. For 6, x' = y and y' = 1 - x, so (0, 0) lands on (0, 1). Values outside
// 2..8 give the default matrix.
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

std::string GetEngineErrorText(COCREngine* pEngine) {
    return pEngine != nullptr ? Utf8Of(pEngine->GetErrorText()) : std::string();
}

void COcrPluginRegistry::Clear() {
    m_plugins.RemoveAll();
    m_valid.RemoveAll();
    m_sLastError = BSE::CBasicString<unsigned short>();
    m_bLoaderRun = false;
}

std::string COcrPluginRegistry::GetLastErrorText() const { return Utf8Of(m_sLastError.GetData()); }

void COcrPluginRegistry::RunLoader() {
    if (m_bLoaderRun)
        return;
    // Set before the call, so a loader that itself looks up an engine does not start the loader
    // again.
    m_bLoaderRun = true;
    if (FOcrPluginLoader pfn = g_pfnPluginLoader.load())
        pfn(*this);
}

std::vector<std::string> COcrPluginRegistry::GetEngineNames() {
    RunLoader();
    std::vector<std::string> names;
    const int n = GetOcrPluginCount();
    for (int i = 0; i < n; ++i)
        if (const char* name = GetOcrEngineName(i))
            names.push_back(name);
    return names;
}

void SetOcrPluginLoader(FOcrPluginLoader pfnLoader) { g_pfnPluginLoader = pfnLoader; }

IOCRPlugin* FindOcrPlugin(COcrPluginRegistry& registry, const char* szName) {
    registry.RunLoader();
    return registry.FindOcrPlugin(szName);
}

} // namespace TIFF

