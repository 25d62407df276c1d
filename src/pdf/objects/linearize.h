// The linearized rewrite of a finished PDF file.
//
// Writing a file linearized (first-page section, hint stream) is the work of the linearized
// writer, a layer above this one. The file closes through this hook: the writer installs
// itself with SetLinearizedWriter at start-up. Until then the rewrite answers "not available"
// (false, traced) and the file keeps its output unlinearized.
#pragma once

#include <cstdint>

#include "base/errorcontext.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace BSE {
class CMemoryStream;
}

namespace PDF {

class CSecurityHandler;

// How the rewritten file is encrypted: both passwords empty, permissions -1 and key length 0
// mean no encryption. The file's handler is handed over as well (not owned), so that the
// writer can encrypt as the handler does when the passwords are not known.
struct SLinearizeOptions {
    CString m_ownerPassword;
    CString m_userPassword;
    int m_nPermissions = -1;
    int m_nKeyBits = 0;
    const CSecurityHandler* m_pSecurityHandler = nullptr;
};

class ILinearizedWriter {
public:
    virtual ~ILinearizedWriter() = default;
    // Reads the PDF file at szInputPath (opened with szOpenPassword) and writes it linearized
    // into a new file at szOutputPath. False on failure; reports go to pContext (may be null).
    // *pSystemError (when given) gets the system's error number of a failure to make or write
    // the new file (a full disk), else 0.
    virtual bool RewriteFile(const char* szInputPath, const char* szOutputPath, const CString& openPassword,
                             const SLinearizeOptions& options, BSE::IErrorContext* pContext,
                             int* pSystemError) = 0;
    // The same from the whole data of a memory stream; on success the target is rewound and
    // gets the linearized file. On failure the target is left untouched.
    virtual bool RewriteMemory(BSE::CMemoryStream* pInput, IByteStream* pTarget, const CString& openPassword,
                               const SLinearizeOptions& options, BSE::IErrorContext* pContext) = 0;
};

// Installs the writer (not owned; null removes it).
void SetLinearizedWriter(ILinearizedWriter* pWriter);
ILinearizedWriter* GetLinearizedWriter();

// The rewrites through the installed writer; without one, false with the trace
// "Linearized writer not available." (severity E, component "PDF File").
bool LinearizeFile(const char* szInputPath, const char* szOutputPath, const CString& openPassword,
                   const SLinearizeOptions& options, BSE::IErrorContext* pContext,
                   int* pSystemError = nullptr);
bool LinearizeMemory(BSE::CMemoryStream* pInput, IByteStream* pTarget, const CString& openPassword,
                     const SLinearizeOptions& options, BSE::IErrorContext* pContext);

} // namespace PDF
