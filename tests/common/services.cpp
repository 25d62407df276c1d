// Every test program starts like the program: the services of every layer are installed before
// the first test runs (PDF::InstallServices).
#include <gtest/gtest.h>

#include "startup/startup.h"

namespace {

class CServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PDF::InstallServices(); }
};

::testing::Environment* const g_pServices = ::testing::AddGlobalTestEnvironment(new CServicesEnvironment);

} // namespace
