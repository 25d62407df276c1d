// The version of the pdfa-converter program and the date of its release, shown in the usage text.
#pragma once

#include "base/version.h"

inline constexpr const char kProgramVersion[] = PDFA_VERSION;
inline constexpr const char kProgramBuildDate[] = "Dec 20 2026";
