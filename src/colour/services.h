// The colour layer's services to the PDF library object (pdf/objects/library.h): the
// colour-management engine by name and the writing of ICC profiles. A static initialiser of
// services.cpp installs them; the program may also call InstallColorManagement itself, which
// makes sure the initialiser's object file is linked in.
#pragma once

namespace DOC {

// Installs the colour layer's services into the PDF library object (again: no effect).
void InstallColorManagement();

} // namespace DOC
