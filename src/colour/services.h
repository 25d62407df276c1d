// The colour layer's services to the PDF library object (pdf/objects/library.h): the
// colour-management engine by name and the writing of ICC profiles, installed by
// InstallColorManagement (through PDF::InstallDocumentServices, which PDF::InstallServices calls).
#pragma once

namespace DOC {

// Installs the colour layer's services into the PDF library object (again: no effect).
void InstallColorManagement();

} // namespace DOC
