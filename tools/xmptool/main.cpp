// xmptool: reads an XMP packet and prints its tree and findings, or rewrites it.
//
//   xmptool read [--strict] [--level N] FILE     print the tree and the findings
//   xmptool read --pdf FILE                      the same for the metadata stream of a PDF
//   xmptool rewrite [--strict] [--level N] IN OUT   read a packet and write it again
//
// Exit codes: 0 read (and written), 1 the input cannot be opened or its XML cannot be read,
// 2 usage error or not available, 3 read but not valid XMP, 4 the output cannot be written.
#include "packetinput.h"
#include "validate_commands.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "base/string.h"
#include "streams/filestream.h"
#include "base/errorcontext.h"
#include "base/messages.h"
#include "xmp/xmppacket.h"

namespace {

using U16String = BSE::CBasicString<unsigned short>;

// Writes by length, so a '%' in metadata is not read as a format and a zero byte does not cut the
// text short.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Declared early because the handler below uses it.
std::string Utf8(const unsigned short* s);

// Prints every error it takes as "0x%08X - %c - message", then one line per property that
// the message does not use.
class CPrintingHandler : public BSE::CErrorHandler {
public:
    CPrintingHandler() { SetThreshold(0); }
    void OnReport(uint32_t code, va_list args) override {
        unsigned short text[1024];
        // A negative result means that no text was produced, and then nothing is printed.
        if (BSE::FormatMessageV(text, 1024, code, args) >= 0)
            Print(Utf8(text) + "\n");
    }
    bool OnHandleError(BSE::IError* pError) override {
        static const char kLetters[] = {'I', 'W', 'E'};
        int severity = pError->GetSeverity();
        // The first call, without a buffer, only asks for the length; one more unit holds the
        // terminating zero.
        std::vector<unsigned short> message(pError->GetMessage(nullptr, 0) + 1, 0);
        pError->GetMessage(message.data(), message.size());
        char head[32];
        // Severity 0, 1 and 2 give I, W and E. Any other value is shown as I, so the array is not
        // read out of its bounds.
        std::snprintf(head, sizeof head, "0x%08X - %c - ", pError->GetCode(), kLetters[severity < 0 || severity > 2 ? 0 : severity]);
        Print(head + Utf8(message.data()) + "\n");
        // Only a CContextError carries properties; for other errors the head line is all there is.
        if (auto* e = dynamic_cast<BSE::CContextError*>(pError)) {
            for (int i = 0; i < e->GetCount(); ++i) {
                const BSE::CErrorProperty* p = e->GetAt(i);
                if (!e->IsPropertyInMessage(p->GetName()))
                    Print(std::string("    - ") + p->GetName() + ": " + Utf8(p->GetText()) + "\n");
            }
        }
        return false;
    }
};

std::string Utf8(const unsigned short* s) {
    BSE::CBasicString<char> c(s);
    return std::string(c.GetData(), c.GetLength());
}

void PrintNode(XMP::CNode* pNode, const std::string& path);

// Gives "prefix:name", or the bare name when there is no meta or the namespace has no prefix in
// it.
std::string NameOf(XMP::CMeta* pMeta, XML::CUri* pNamespace, const unsigned short* szName) {
    std::string s;
    if (const unsigned short* prefix = pMeta ? pMeta->GetPrefix(pNamespace) : nullptr)
        s = Utf8(prefix) + ":";
    return s + Utf8(szName);
}

// The root has an empty path, so its properties start as "dc:title" and not "/dc:title".
std::string Join(const std::string& path, const std::string& component) {
    return path.empty() ? component : path + "/" + component;
}

void PrintQualifiers(XMP::CNode* pNode, const std::string& path) {
    // Positions are opaque: the next one comes from GetNextQualifierPosition, not from adding 1.
    for (int p = pNode->GetFirstQualifierPosition(); p < pNode->GetEndQualifierPosition();
         p = pNode->GetNextQualifierPosition(p)) {
        std::string name = NameOf(pNode->GetMeta(), pNode->GetQualifierNamespaceAt(p), pNode->GetQualifierNameAt(p));
        // The @ keeps a qualifier apart from a structure field of the same name. Since PrintNode
        // is called again, qualifiers of qualifiers are printed too.
        PrintNode(pNode->GetQualifierAt(p), path + "/@" + name);
    }
}

// Walks the tree depth first: the node's own line, then its children, then its qualifiers. Each
// line carries the full path, so it can be read without its context.
void PrintNode(XMP::CNode* pNode, const std::string& path) {
    if (!pNode) {
        Print(path + " (empty)\n");
        return;
    }
    if (XMP::CLiteral* l = pNode->AsLiteral()) {
        std::string line = path + " = \"" + Utf8(l->GetValue()) + "\"";
        if (l->HasLanguage())
            line += " [" + Utf8(l->GetLanguage()) + "]";
        Print(line + "\n");
    } else if (XMP::CArray* a = pNode->AsArray()) {
        Print(path + " (" + pNode->GetKindName() + ", " + std::to_string(a->GetCount()) + ")\n");
        for (int i = 0; i < a->GetCount(); ++i)
            PrintNode(a->GetAt(i), Join(path, "*[" + std::to_string(i) + "]"));
    } else if (XMP::CStructure* s = pNode->AsStructure()) {
        // The meta node is the root with an empty path, so it gets no line of its own.
        if (!pNode->IsMeta())
            Print(path + " (structure)\n");
        for (int p = s->GetFirstPosition(); p < s->GetEndPosition(); p = s->GetNextPosition(p))
            PrintNode(s->GetPropertyAt(p),
                      Join(path, NameOf(pNode->GetMeta(), s->GetPropertyNamespace(p), s->GetPropertyName(p))));
    }
    PrintQualifiers(pNode, path);
}

int Usage() {
    std::fprintf(stderr, "usage: xmptool read [--strict] [--level N] [--pdf] FILE\n"
                         "       xmptool rewrite [--strict] [--level N] IN OUT\n"
                         "       xmptool validate --part N [--options BITS] [--pdf] FILE\n"
                         "       xmptool repair --part N [--options BITS] [--pdf] IN OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    // Has to come before the argc check and the option loop: validate and repair have their own
    // options and usage text. A result of -1 means that the command is neither of them.
    if (int rc = RunSchemaCommand(argc, argv); rc >= 0)
        return rc;
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    bool strict = false, pdf = false;
    int level = 4;
    std::string files[2];
    int nFiles = 0;
    // An argument that matches no option counts as a file name; a third file name is a usage
    // error.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else if (!std::strcmp(argv[i], "--pdf"))
            pdf = true;
        else if (!std::strcmp(argv[i], "--level") && i + 1 < argc)
            level = std::atoi(argv[++i]);
        else if (nFiles < 2)
            files[nFiles++] = argv[i];
        else
            return Usage();
    }
    if ((command == "read" && nFiles != 1) || (command == "rewrite" && nFiles != 2) ||
        (command != "read" && command != "rewrite"))
        return Usage();
    // Declared before the streams, the parser and the packet, so it is destroyed after all of them
    // and can still take errors they report while closing.
    CPrintingHandler handler;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> in(OpenPacketInput(files[0].c_str(), pdf, &handler));
    if (in.IsNull())
        return 1;
    XMP::CPacketParser parser;
    BSE::CObjectPtr<XMP::CPacket> packet = parser.Parse(in, 0, level, strict, nullptr, nullptr, &handler);
    // No packet means unreadable input (exit 1). A packet together with HasFailed means that a
    // tree exists but is not valid XMP (exit 3), and that tree is still printed or written.
    if (!packet)
        return 1;
    if (command == "read") {
        XMP::CMeta* meta = packet->GetMeta();
        Print("about: \"" + Utf8(meta->GetAbout()->GetText()) + "\"\n");
        PrintNode(meta, "");
        if (parser.HasFailed())
            Print("failed: the metadata is not valid XMP\n");
        std::fflush(stdout);
        return parser.HasFailed() ? 3 : 0;
    }
    // The output is opened only after a successful parse, so a bad input does not touch an
    // existing OUT file.
    BSE::CObjectPtr<BSE::CFileStream> target(new BSE::CFileStream(files[1].c_str(), BSE::CFileStream::eWrite, &handler));
    // Close is part of the test because an error can appear as late as that.
    if (!target->IsValid() || !packet->Write(target) || !target->Close())
        return 4;
    return parser.HasFailed() ? 3 : 0;
}
