// Helpers of the schema, validation and repair tests: packets made from RDF text, and the
// built-in pools over a tree's URI pool.
#pragma once

#include <string>

#include "xmp/builtinschemas.h"
#include "xmp/xmppacket.h"
#include "xmp_test_util.h"

namespace schema_test {

// A whole packet around the given rdf:Description content, with the usual prefixes.
inline std::string Packet(const std::string& body, const std::string& extraNs = std::string()) {
    // The namespace declarations sit on the one rdf:Description, so body may use these prefixes
    // without declaring them again. body and extraNs are pasted in unescaped: body has to be
    // well-formed XML, and extraNs has to start with a blank because it follows the closing quote
    // of the last xmlns attribute.
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about=''"
           " xmlns:dc='http://purl.org/dc/elements/1.1/'"
           " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
           " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
           " xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
           " xmlns:exif='http://ns.adobe.com/exif/1.0/'"
           " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
           " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'"
           " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
           " xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'"
           " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
           " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
           " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
           " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
           " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'"
           " xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
           " xmlns:cx='http://ns.pdfa-converter.org/ns/pdfa/schema/custom#'"
           " xmlns:my='http://example.com/my/'" +
           extraNs + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// Reads a packet; its tree reports to the collector.
inline BSE::CObjectPtr<XMP::CPacket> Read(const std::string& bytes, BSE::IErrorContext* pContext,
                                          int nLevel = 4) {
    XMP::CPacketParser parser;
    BSE::CObjectPtr<BSE::CMemoryStream> in = xmp_test::MemoryOf(bytes);
    // Besides the context, nLevel is the one setting a test can vary: the default is 4, and the
    // validation tests pass 1 for part 1. Findings of reading land in pContext, so a test that
    // looks at later findings clears its collector after this call.
    return parser.Parse(in, 0, nLevel, false, nullptr, nullptr, pContext);
}

// An extension schema entry for the namespace http://example.com/my/ with the given
// property and value-type entries.
inline std::string Extension(const std::string& properties, const std::string& valueTypes = std::string(),
                             const std::string& prefix = "my") {
    // The Bag holds a single entry. SecondSchemaOfANamespaceIsNotAdded depends on that, and on the
    // inner lists being Seq, to find the place for a second entry.
    std::string s = "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'>"
                    "<pdfaSchema:schema>My Schema</pdfaSchema:schema>"
                    "<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI>"
                    "<pdfaSchema:prefix>" +
                    prefix + "</pdfaSchema:prefix>";
    s += "<pdfaSchema:property><rdf:Seq>" + properties + "</rdf:Seq></pdfaSchema:property>";
    // Without value types the element is left out altogether, whereas the property Seq is written
    // even when properties is empty.
    if (!valueTypes.empty())
        s += "<pdfaSchema:valueType><rdf:Seq>" + valueTypes + "</rdf:Seq></pdfaSchema:valueType>";
    return s + "</rdf:li></rdf:Bag></pdfaExtension:schemas>";
}

inline std::string Property(const std::string& name, const std::string& type,
                            const std::string& category = "external") {
    // The description is the fixed text d so that the entry has its four fields; an entry without
    // one draws kWarnRequiredFieldMissing in the validation tests. type may be a whole expression
    // such as 'bag Text'.
    return "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>" + name +
           "</pdfaProperty:name><pdfaProperty:valueType>" + type +
           "</pdfaProperty:valueType><pdfaProperty:category>" + category +
           "</pdfaProperty:category><pdfaProperty:description>d</pdfaProperty:description></rdf:li>";
}

} // namespace schema_test
