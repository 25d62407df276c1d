/*
 * Runs the validate and repair commands of xmptool and hands every other command back to the
 * caller. Both parse the options, read the packet through OpenPacketInput and build a PDF/A schema
 * pool for the chosen part. Validation then prints its verdict, while repair puts a new metadata
 * tree into the packet and writes it to a second file. One printer receives the findings and sends
 * them to stdout, so it has to outlive the streams.
 */
#include "packetinput.h"
#include "validate_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errorcontext.h"
#include "base/string.h"
#include "streams/filestream.h"
#include "xmp/builtinschemas.h"
#include "xmp/repair.h"
#include "xmp/validate.h"
#include "xmp/xmppacket.h"

namespace {

std::string Utf8(const unsigned short* s) {
    BSE::CBasicString<char> c(s);
    return std::string(c.GetData(), c.GetLength());
}

// Prints every finding as "0x%08X - %c - message".
class CFindingPrinter : public BSE::CErrorHandler {
public:
    CFindingPrinter() { SetThreshold(0); }
    // Plain reports are dropped; only errors that arrive as IError objects are printed.
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* pError) override {
        static const char kLetters[] = {'I', 'W', 'E'};
        const int severity = pError->GetSeverity();
        std::vector<unsigned short> message(pError->GetMessage(nullptr, 0) + 1, 0);
        pError->GetMessage(message.data(), message.size());
        std::printf("0x%08X - %c - %s\n", pError->GetCode(),
                    kLetters[severity < 0 || severity > 2 ? 0 : severity], Utf8(message.data()).c_str());
        return false;
    }
};

int Usage() {
    std::fprintf(stderr, "usage: xmptool validate --part N [--options BITS] [--pdf] FILE\n"
                         "       xmptool repair --part N [--options BITS] [--pdf] IN OUT\n");
    return 2;
}

} // namespace

// Returns -1 when the command is not one of the two, otherwise the exit code. The caller relies on
// real codes being 0 or more.
int RunSchemaCommand(int argc, char** argv) {
    if (argc < 2)
        return -1;
    const std::string command = argv[1];
    const bool bValidate = command == "validate";
    if (!bValidate && command != "repair")
        return -1;
    int iPart = 0;
    // The defaults differ per command, and --options replaces the whole set instead of adding
    // bits. Its number may be hexadecimal: 0x1000 and 4096 are the same.
    uint32_t uOptions = bValidate ? XMP::kValidateDefaultOptions : XMP::kRepairConverterOptions;
    bool bPdf = false;
    std::string files[2];
    int nFiles = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--part") && i + 1 < argc)
            iPart = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--options") && i + 1 < argc)
            uOptions = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (!std::strcmp(argv[i], "--pdf"))
            bPdf = true;
        else if (nFiles < 2)
            files[nFiles++] = argv[i];
        else
            return Usage();
    }
    // iPart starts at 0 and atoi gives 0 for text, so a missing or non-numeric --part ends here as
    // well.
    if (iPart < 1 || iPart > 3 || nFiles != (bValidate ? 1 : 2))
        return Usage();
    CFindingPrinter printer;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> in(OpenPacketInput(files[0].c_str(), bPdf, &printer));
    if (in.IsNull())
        return 1;
    XMP::CPacketParser parser;
    // Part 1 is parsed at level 1, parts 2 and 3 at level 4.
    BSE::CObjectPtr<XMP::CPacket> packet =
        parser.Parse(in, 0, iPart == 1 ? 1 : 4, false, nullptr, nullptr, &printer);
    if (!packet || !packet->GetMeta())
        return 1;
    XMP::CMeta* pMeta = packet->GetMeta();
    // Built on the URI pool of the packet's own metadata, so the pool and the tree share it.
    XMP::CSchemaPoolPtr pPool = XMP::CreatePdfASchemaPool(pMeta->GetUriPool(), iPart);

    if (bValidate) {
        XMP::CValidator validator;
        const bool bValid = validator.Validate(pMeta, pPool, uOptions, true, false);
        std::printf("%s\n", bValid ? "valid" : "invalid");
        std::fflush(stdout);
        // 8 is used for nothing else here, so a script can tell invalid metadata from a failed
        // run.
        return bValid ? 0 : 8;
    }
    XMP::CRepair repair;
    // Bit 0x1000 goes in twice, within uOptions and as a flag of its own.
    BSE::CObjectPtr<XMP::CMeta> pRepaired = repair.Repair(pMeta, pPool, uOptions, (uOptions & 0x1000) != 0);
    if (!pRepaired)
        return 1;
    // Write emits the packet's current tree, so the repaired one must be set first.
    packet->SetMeta(pRepaired);
    BSE::CObjectPtr<BSE::CFileStream> out(
        new BSE::CFileStream(files[1].c_str(), BSE::CFileStream::eWrite, &printer));
    std::fflush(stdout);
    if (!out->IsValid() || !packet->Write(out) || !out->Close())
        return 4;
    return 0;
}
