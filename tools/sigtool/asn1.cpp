// sigtool asn1 / der: decoding, XML dump and DER re-encoding.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/asn1/xmldump.h"
#include "streams/stream.h"

namespace {

// Writes to the standard output.
class CStdoutStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char* data, std::size_t n) override { return std::fwrite(data, 1, n, stdout); }
};

bool ParseArguments(int argc, char** argv, bool& pem, const char*& path) {
    pem = false;
    path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pem") == 0)
            pem = true;
        else if (!path)
            path = argv[i];
        else
            return false;
    }
    return path != nullptr;
}

int RunAsn1(int argc, char** argv) {
    bool pem;
    const char* path;
    if (!ParseArguments(argc, argv, pem, path)) {
        std::fprintf(stderr, "usage: sigtool asn1 [--pem] FILE\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> inputs;
    if (!sigtool::ReadInputs(path, pem, inputs))
        return 1;
    int result = 0;
    for (const auto& input : inputs) {
        SIG::CMessage message(input.data(), input.size());
        SIG::CDataValuePtr value;
        value.Attach(SIG::DecodeMessage(message));
        if (!value) {
            std::fprintf(stderr, "sigtool: %s does not decode\n", path);
            result = 1;
            continue;
        }
        {
            BSE::CObjectPtr<CStdoutStream> out = new CStdoutStream();
            SIG::CToXMLConverter converter(out);
            value->Accept(converter);
        }
        std::printf("\nDER: %s\n", message.IsDER() ? "yes" : "no");
    }
    return result;
}

int RunDer(int argc, char** argv) {
    bool pem;
    const char* path;
    if (!ParseArguments(argc, argv, pem, path)) {
        std::fprintf(stderr, "usage: sigtool der [--pem] FILE\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> inputs;
    if (!sigtool::ReadInputs(path, pem, inputs))
        return 1;
    for (const auto& input : inputs) {
        SIG::CMessage message(input.data(), input.size());
        SIG::CDataValuePtr value;
        value.Attach(SIG::DecodeMessage(message));
        SIG::CMessage encoded;
        if (!value || !SIG::EncodeMessage(encoded, value)) {
            std::fprintf(stderr, "sigtool: %s does not decode and re-encode\n", path);
            return 1;
        }
        std::fwrite(encoded.GetData(), 1, static_cast<std::size_t>(encoded.GetLength()), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const sigtool::SigToolCommand kAsn1("asn1", "[--pem] FILE   XML dump and whether the input is DER", RunAsn1);
const sigtool::SigToolCommand kDer("der", "[--pem] FILE    DER re-encoding to stdout", RunDer);

} // namespace
