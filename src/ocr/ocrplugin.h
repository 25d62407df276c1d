// OCR engine plug-ins: the system's side of one loaded plug-in (TIFF::COCRPlugin) and the
// plug-in manager that finds, loads, checks and lists them (TIFF::COCRPluginManager).
//
// A plug-in is a shared object named "*.ocr" exporting the C functions of ocrpluginapi.h. The
// search path is PDFOCRPLUGINPATH (when set and not empty), else "$HOME/.corvane/ocr-plugins"
// and "/etc/opt/corvane/ocr-plugins". Loading is restricted: only absolute folders are searched
// (relative entries and a relative HOME are skipped with a trace); folders and files that are
// group- or world-writable, or owned by neither root nor the effective user, are skipped with a
// trace; a plug-in is loaded by its resolved absolute path, its symbols kept local.
#pragma once

#include "base/array.h"
#include "base/dynlib.h"
#include "base/map.h"
#include "base/string.h"
#include "ocr/ocrengine.h"

namespace TIFF {

// The version text every plug-in must report (the program's own version).
const char* GetOcrPluginVersion();
// Engine names are shorter than this many bytes; longer ones are never cut but refused.
constexpr int kMaxOcrEngineNameBytes = 80;

class IOCRPlugin : public virtual BSE::IObject {
public:
    virtual const char* GetName() const = 0;
    // A new engine or null (GetLastError tells why). params: UTF-16 text or null.
    virtual COCREngine* CreateEngine(const unsigned short* params) = 0;
    virtual void DestroyEngine(COCREngine* engine) = 0;
    virtual const unsigned short* GetLastError() const = 0;
    ~IOCRPlugin() override = default;
};

class COCRPlugin : public BSE::CDynamicLibrary, public IOCRPlugin {
public:
    // Loads and checks the plug-in file; an invalid plug-in keeps its failure text.
    explicit COCRPlugin(const char* path);

    BSE::IObject* AddRef() override { return BSE::CDynamicLibrary::AddRef(); }
    void Release() override { BSE::CDynamicLibrary::Release(); }
    bool IsValid() const override { return BSE::CDynamicLibrary::IsValid(); }
    int GetRefCount() const override { return BSE::CDynamicLibrary::GetRefCount(); }

    const char* GetName() const override { return m_sEngineName.GetData(); }
    COCREngine* CreateEngine(const unsigned short* params) override;
    void DestroyEngine(COCREngine* engine) override;
    const unsigned short* GetLastError() const override { return m_sLastError.GetData(); }

protected:
    ~COCRPlugin() override;

private:
    void Fail();

    void (*m_pfnInitialize)() = nullptr;
    const char* (*m_pfnGetEngineName)() = nullptr;
    int (*m_pfnIsInstalled)() = nullptr;
    const char* (*m_pfnGetVersion)() = nullptr;
    COCREngine* (*m_pfnCreateEngine)() = nullptr;
    COCREngine* (*m_pfnCreateEngineWithParams)(const unsigned short*) = nullptr;
    void (*m_pfnDestroyEngine)(COCREngine*) = nullptr;
    const unsigned short* (*m_pfnGetErrorMessage)() = nullptr;
    BSE::CBasicString<char> m_sEngineName;
    BSE::CBasicString<unsigned short> m_sLastError;
};

class COCRPluginManager {
public:
    COCRPluginManager() = default;
    COCRPluginManager(const COCRPluginManager&) = delete;
    COCRPluginManager& operator=(const COCRPluginManager&) = delete;
    virtual ~COCRPluginManager() = default;

    static bool GetOcrPluginSearchPath(BSE::CBasicString<char>& path);
    // True when plug-ins were loaded before or at least one valid plug-in was loaded now.
    bool LoadOcrPlugins();
    // The number of valid plug-ins added from the folder (an absolute, safe folder).
    int LoadOcrPluginFolder(const char* folder);
    // Registers a loaded plug-in (also one made in the process); true when it is valid.
    bool AddOcrPlugin(IOCRPlugin* plugin);
    // The valid plug-in of the name (any letter case), or null with the last error set.
    IOCRPlugin* FindOcrPlugin(const char* name);
    int GetOcrPluginCount();
    const char* GetOcrEngineName(int index);
    // "List of available OCR engines:", " - <name>" per valid plug-in, "End of list.".
    void ListOcrEngines();
    const unsigned short* GetLastError() const { return m_sLastError.GetData(); }

    BSE::CIObjectMap<char*> m_plugins;
    BSE::CIObjectArray m_valid;
    BSE::CBasicString<unsigned short> m_sLastError;
};

} // namespace TIFF
