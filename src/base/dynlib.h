// A shared object loaded at run time (OCR engine plug-ins, PKCS#11 modules).
#pragma once

#include <string>

#include "base/object.h"

namespace BSE {

class IErrorContext;

class CDynamicLibrary : public CObject {
public:
    // Loads the shared object with lazy binding and traces the attempt ("Loading \"%s\"...",
    // component "Module"). On failure the object holds no handle and keeps the error text
    // "Error loading \"<path>\": <loader message>"; the failure is also the thread's last
    // error and is reported to the error context when one is given.
    explicit CDynamicLibrary(const char* path, IErrorContext* context = nullptr);
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // True while a handle is held.
    bool IsValid() const override { return m_pHandle != nullptr; }

    // The address of an exported symbol, or null (also without a handle or name).
    void* GetSymbol(const char* name) const;

    // Closes the handle; afterwards IsValid is false.
    void Unload();

    // The path as given.
    const char* GetPath() const { return m_sPath.c_str(); }
    // The text of the load failure, or null when the library was loaded.
    const char* GetErrorText() const { return m_sError.empty() ? nullptr : m_sError.c_str(); }

protected:
    ~CDynamicLibrary() override;

private:
    std::string m_sPath;
    std::string m_sError;
    void* m_pHandle = nullptr;
};

} // namespace BSE
