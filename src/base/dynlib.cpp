#include "base/dynlib.h"

#include <dlfcn.h>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "base/trace.h"

namespace BSE {

namespace {

// No message of the catalogue names a load failure: the generic code carries the path and
// the full text as properties.
constexpr uint32_t kLoadErrorCode = MSG::kUnknownFatalError;

} // namespace

CDynamicLibrary::CDynamicLibrary(const char* path, IErrorContext* context) : m_sPath(path ? path : "") {
    BSE_TRACE("D", "Module", "Loading \"%s\"...", m_sPath.c_str());
    if (path != nullptr && *path != 0)
        m_pHandle = dlopen(path, RTLD_LAZY);
    if (m_pHandle == nullptr) {
        const char* message = path == nullptr || *path == 0 ? "no path given" : dlerror();
        m_sError = "Error loading \"" + m_sPath + "\": " + (message ? message : "unknown error");
        CError* error = new CError(kLoadErrorCode);
        error->Add("file", m_sPath.c_str());
        error->Add("msg", m_sError.c_str());
        if (!IsNull(context))
            ReportError(context, error->Clone());
        SetLastError(error);
    }
}

CDynamicLibrary::~CDynamicLibrary() { Unload(); }

void* CDynamicLibrary::GetSymbol(const char* name) const {
    if (m_pHandle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(m_pHandle, name);
}

void CDynamicLibrary::Unload() {
    if (m_pHandle != nullptr) {
        dlclose(m_pHandle);
        m_pHandle = nullptr;
    }
}

} // namespace BSE
