// pdfcontent: reads the content of PDF pages through the content parser (a test tool, not
// part of the program). Usage: pdfcontent COMMAND ARGS...
#include "startup/startup.h"
#include "../common/commandtable.h"

int main(int argc, char** argv) {
    PDF::InstallServices();
    return tooltable::Dispatch("pdfcontent", argc, argv);
}
