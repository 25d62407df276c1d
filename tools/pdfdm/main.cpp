// pdfdm: reads PDF content through the document model's content-stream parser (a test tool,
// not part of the program). Usage: pdfdm COMMAND ARGS...
#include "startup/startup.h"
#include "../common/commandtable.h"

int main(int argc, char** argv) {
    PDF::InstallServices();
    return tooltable::Dispatch("pdfdm", argc, argv);
}
