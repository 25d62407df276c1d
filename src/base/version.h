// The system's one version: the program's usage text, the producer text and XMP toolkit text of
// the files it writes, the library's start trace, signature build properties, and the interface
// version every OCR plug-in must report (read from this line by src/ocr/CMakeLists.txt).
#pragma once

#define PDFA_VERSION "6.27.2.6"
