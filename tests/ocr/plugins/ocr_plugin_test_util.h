// Helpers of the plug-in tests: the built test plug-ins, environment guards and private folders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/string.h"
#include "../../common/env_guard.h"

namespace ocrplugintest {

namespace fs = std::filesystem;

inline std::string PluginFolder(const std::string& kind) { return std::string(PDFA_TEST_OCR_PLUGINS) + "/" + kind; }
inline std::string PluginFile(const std::string& kind) { return PluginFolder(kind) + "/" + kind + ".ocr"; }

inline std::string Narrow16(const unsigned short* text) {
    if (text == nullptr)
        return "(null)";
    BSE::CBasicString<char> s(text);
    return std::string(s.GetData(), s.GetLength());
}

using pdfa_test::CEnvGuard;

// A private folder (mode 0755) removed with everything in it at the end.
class CTempFolder {
public:
    CTempFolder() {
        char name[] = "/tmp/pdfa-ocrplugins-XXXXXX";
        m_path = mkdtemp(name) != nullptr ? name : "";
        chmod(m_path.c_str(), 0755);
    }
    ~CTempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // A sub-folder (mode 0755) made with its parents.
    std::string Folder(const std::string& sub) const {
        const std::string p = m_path + "/" + sub;
        fs::create_directories(p);
        chmod(p.c_str(), 0755);
        return p;
    }

private:
    std::string m_path;
};

inline void CopyPlugin(const std::string& kind, const std::string& target) {
    fs::copy_file(PluginFile(kind), target, fs::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
}

// The number of PdfOCRInitialize calls of the test plug-ins so far.
inline int InitCount() {
    const char* n = std::getenv("PDFA_OCR_TEST_INITS");
    return n != nullptr ? std::atoi(n) : 0;
}

} // namespace ocrplugintest
