// sigtool commands: each command file defines one static SigToolCommand object, which adds
// itself to the table that main dispatches on.
#pragma once

#include <vector>

namespace sigtool {

struct SigToolCommand {
    using Run = int (*)(int argc, char** argv); // arguments after the command name
    SigToolCommand(const char* name, const char* usage, Run run);
    const char* name;
    const char* usage;
    Run run;
};

const std::vector<const SigToolCommand*>& Commands();

// The inputs of a command: the file's bytes, or with --pem the bytes of each PEM block.
// False (with a message on stderr) when the file cannot be read or holds no PEM block.
bool ReadInputs(const char* path, bool pem, std::vector<std::vector<unsigned char>>& inputs);

} // namespace sigtool
