// The version of the pdfa-converter program and the date of its release, shown in the usage text.
#pragma once

inline constexpr const char kProgramVersion[] = "1.0.0.0";
inline constexpr const char kProgramBuildDate[] = "Dec 20 2026";
