// sigtool: test tool of the signature layer.
//
//   sigtool asn1 [--pem] FILE   XML dump of the decoded value and whether the input was DER
//   sigtool der [--pem] FILE    decodes and writes the DER re-encoding to stdout
#include "startup/startup.h"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"
#include "streams/base64.h"
#include "streams/memorystream.h"

namespace sigtool {

// Adds to inputs without clearing it. Without pem the whole file becomes one input, even when it
// is empty.
bool ReadInputs(const char* path, bool pem, std::vector<std::vector<unsigned char>>& inputs) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sigtool: cannot open %s\n", path);
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!pem) {
        inputs.push_back(std::move(bytes));
        return true;
    }
    std::string text(bytes.begin(), bytes.end());
    std::size_t pos = 0;
    for (;;) {
        // The label after BEGIN is neither checked nor compared with the one after END, so a block
        // of another kind is decoded too.
        std::size_t begin = text.find("-----BEGIN ", pos);
        if (begin == std::string::npos)
            break;
        std::size_t bodyStart = text.find('\n', begin);
        std::size_t end = text.find("-----END ", begin);
        // Stops at a block without an END line, or with END on the BEGIN line itself; blocks found
        // before it are kept.
        if (bodyStart == std::string::npos || end == std::string::npos || end < bodyStart)
            break;
        // The body runs from the line after BEGIN up to the dashes of END.
        std::string body = text.substr(bodyStart + 1, end - bodyStart - 1);
        BSE::CObjectPtr<BSE::CMemoryStream> in = new BSE::CMemoryStream(body.data(), body.size());
        BSE::CObjectPtr<BSE::CBase64DecodeFilter> decoder = new BSE::CBase64DecodeFilter(in);
        std::vector<unsigned char> der;
        if (!decoder->ReadToBuffer(der)) {
            std::fprintf(stderr, "sigtool: bad PEM block in %s\n", path);
            return false;
        }
        inputs.push_back(std::move(der));
        // Nine is the length of "-----END ", so the next search starts behind this marker.
        pos = end + 9;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "sigtool: no PEM block in %s\n", path);
        return false;
    }
    return true;
}

} // namespace sigtool

int main(int argc, char** argv) {
    // Runs before Dispatch, so the services are installed when a command starts.
    PDF::InstallServices();
    return tooltable::Dispatch("sigtool", argc, argv);
}
