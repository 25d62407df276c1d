// pdfa-converter [options] in.pdf out.pdf: converts a PDF file (or an http: URL) to PDF/A, writes
// the log beside the output and exits with the conversion's result (see the usage text).
#include "cli/options.h"

int main(int argc, char** argv) { return RunPdfaConverter(argc, argv); }
