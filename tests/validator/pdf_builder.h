// Writes small PDF files for the tests: numbered objects, a cross-reference table with exact
// offsets and a trailer with an ID.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../pdf/objects/reader_test_util.h"

namespace pdftest {

// The whole file: header (with the binary comment unless the header given lacks it), objects
// 1..n, table, trailer (trailerExtra is added inside the trailer dictionary).
inline std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = " /ID [<01> <01>]",
                            const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") {
    return readertest::MakePdf(objects, trailerExtra, header);
}

// Writes the bytes to a file of that name in the temporary folder; answers its path.
inline std::string WriteFile(const std::string& bytes, const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/validator-" +
                             std::to_string(::getpid()) + "-" + name + ".pdf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An XMP packet with the PDF/A identification and the given properties (rdf:Description
// children), and the metadata stream holding it.
inline std::string XmpPacket(const std::string& part, const std::string& conformance, const std::string& properties = "",
                             const std::string& namespaces = "") {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"" + namespaces + ">"
           "<pdfaid:part>" + part + "</pdfaid:part>" +
           (conformance.empty() ? std::string() : "<pdfaid:conformance>" + conformance + "</pdfaid:conformance>") +
           properties + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::string MetadataStream(const std::string& packet) {
    return "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) + " >>\nstream\n" + packet +
           "\nendstream";
}

inline std::string WritePdf(const std::vector<std::string>& objects, const std::string& name) {
    return WriteFile(BuildPdf(objects), name);
}

} // namespace pdftest
