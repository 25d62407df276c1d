// Installs the constructors of the colour-space families into the colour-space factory
// (through PDF::InstallDocumentServices, which PDF::InstallServices calls); calling it again
// has no further effect.
#pragma once

namespace PDF {

void InstallColorSpaceFamilies();

} // namespace PDF
