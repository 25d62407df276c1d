// sigtool commands: each command file defines one static SigToolCommand object, which adds
// itself to the table that main dispatches on (see tools/common/commandtable.h).
#pragma once

#include <vector>

#include "signature/certificates/certificate.h"

#include "../common/commandtable.h"

namespace sigtool {

using SigToolCommand = tooltable::CRegisteredCommand;

// The inputs of a command: the file's bytes, or with --pem the bytes of each PEM block.
// False (with a message on stderr) when the file cannot be read or holds no PEM block.
bool ReadInputs(const char* path, bool pem, std::vector<std::vector<unsigned char>>& inputs);
// The certificates of a DER or PEM file; false (with a message on stderr) when there is none
// or one does not decode.
bool LoadCertificates(const char* path, std::vector<SIG::CCertificatePtr>& certificates);

} // namespace sigtool
