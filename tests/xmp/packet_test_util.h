// Reading and writing packets in the tests.
#pragma once

#include <string>

#include "xmp/uri.h"
#include "xmp/xmpcompare.h"
#include "xmp/xmppacket.h"
#include "xmp_test_util.h"

namespace xmp_test {

// Wraps RDF/XML bodies into XMP packet text, parses such text, writes packets back and compares
// two metadata trees. Packet makes text that SRead can parse; SRead keeps the resulting packet,
// the findings and the failure flag together, and Written turns a packet into text again, so a
// test can follow a round trip.
constexpr const char* kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// A packet around an RDF/XML body (the content of rdf:RDF).
inline std::string Packet(const std::string& body, const std::string& rdfAttributes = "") {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'" +
           rdfAttributes + ">" + body + "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// One reading of packet text.
struct SRead {
    CCollector collector;
    BSE::CObjectPtr<XMP::CPacket> packet;
    bool failed = false;
    SRead(const std::string& text, bool strict, XML::CUriPool* pool = nullptr, int level = 4, int encoding = 0) {
        auto m = MemoryOf(text);
        XMP::CPacketParser parser;
        packet = parser.Parse(m.Get(), encoding, level, strict, nullptr, pool, &collector);
        failed = parser.HasFailed();
    }
    // Null when parsing gave no packet, so a test can check this one pointer first.
    XMP::CMeta* Meta() const { return packet ? packet->GetMeta() : nullptr; }
};

inline std::string Written(XMP::CPacket* packet) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    packet->Write(out);
    return ContentOf(out);
}

// Compares two trees; the differences found are collected.
inline bool SameTree(XMP::CMeta* a, XMP::CMeta* b, CCollector* differences = nullptr) {
    CCollector local;
    CCollector* c = differences ? differences : &local;
    BSE::IErrorContext* pa = a->GetParent();
    BSE::IErrorContext* pb = b->GetParent();
    // The collector is the parent of both trees only during the comparison. The old parents must
    // come back before returning, because the local collector ends with this call.
    a->SetParent(c);
    b->SetParent(c);
    XMP::CCompare compare(a->GetUriPool());
    bool same = compare.Compare(a, b);
    a->SetParent(pa);
    b->SetParent(pb);
    return same;
}

} // namespace xmp_test
