// Commands of the image test tool. Each command lives in a file of its own and registers
// itself with a static ImgToolCommand object, so adding one touches no other file.
#pragma once

namespace imgtool {

// Runs one command: argc/argv start after the command name. Answers the exit code.
using CommandFunction = int (*)(int argc, char** argv);

struct ImgToolCommand {
    ImgToolCommand(const char* name, const char* usage, CommandFunction run);
};

}  // namespace imgtool
