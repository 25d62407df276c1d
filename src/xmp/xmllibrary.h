// The module handle through which libxml2 is initialised once per process.
#pragma once

#include "base/library.h"

namespace XML {

// Initialising checks the libxml2 version (2.9.14 or later: the installed release has
// every call this layer makes), installs the deregister-node callback of the
// document model (for the current thread and as the default for new threads) and traces
// "Module initialized."; terminating traces "Module uninitialized.".
class CLibraryHandle : public BSE::CLibraryHandle {
public:
    static CLibraryHandle& Global();
    // Initialises libxml2 once (under the base library's lock) and installs the callback
    // for the calling thread; false when libxml2 cannot be used.
    static bool Ensure();

private:
    CLibraryHandle();
};

} // namespace XML
