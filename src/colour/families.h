// Installs the constructors of the colour-space families into the colour-space factory. A
// static initialiser of families.cpp does it; calling it again has no further effect, and a
// program may call it to make sure the initialiser's object file is linked in.
#pragma once

namespace PDF {

void InstallColorSpaceFamilies();

} // namespace PDF
