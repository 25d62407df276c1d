// The start-up of every program, tool and test that uses the library's services.
#pragma once

namespace PDF {

// Installs the service behind every hook a lower layer declares: colour management and the
// colour-space families, CMap encodings, document, image-filter, content and path-raster
// services, font objects with the standard, installed and compound fonts, the PDF image codec,
// the linearized writer and its shared fonts, the installed-font collection, annotations,
// form fields and their classification, content editing of the document model, the renderer's
// span generators, the signature providers, the signature handler and the validation
// information of signatures. Call it once before the first document is opened; a second call
// changes nothing.
void InstallServices();

} // namespace PDF
