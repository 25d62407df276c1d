// fonttool: reads, checks, repairs and writes font programs (a test tool, not part of the
// program). Usage: fonttool COMMAND ARGS...; every command prints its traces on stderr.
#include "startup/startup.h"
#include "command.h"

int main(int argc, char** argv) {
    PDF::InstallServices();
    return tooltable::Dispatch("fonttool", argc, argv);
}
