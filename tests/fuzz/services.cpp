// Every fuzz target starts like the program: the services of every layer are installed once.
#include <cstdint>

#include "startup/startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PDF::InstallServices();
    return 0;
}
