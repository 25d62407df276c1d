// imgtool: reads image files through the library's image readers (a test tool, not part of
// the program). Usage: imgtool COMMAND ARGS...
#include "startup/startup.h"
#include "command.h"

int main(int argc, char** argv) {
    PDF::InstallServices();
    return tooltable::Dispatch("imgtool", argc, argv);
}
