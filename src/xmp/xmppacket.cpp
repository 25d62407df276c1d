/*
 * Reads and writes XMP packets: XML in which a pair of "xpacket" processing instructions encloses
 * RDF metadata. Writing goes from the packet's tree through the RDF generator into an XML document
 * and out to a stream. Reading runs the other way: the bytes become UTF-8, then an XML document,
 * whose instructions supply the packet attributes and whose metadata element becomes an RDF graph
 * and then a tree. Parse sets the strictness, level, failure flag and current packet that its
 * helpers share, so it has to run first. Strict mode adds reports on form; otherwise such
 * deviations are tolerated silently.
 */
#include "xmp/xmppacket.h"

#include <memory>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "streams/encoding.h"
#include "xmp/rdfgraph.h"
#include "xmp/rdfxml.h"
#include "xmp/xmlprivate.h"
#include "xmp/xmprdf.h"

namespace XMP {

using XML::Is;
using XML::U16;
using U16String = BSE::CBasicString<unsigned short>;

namespace {

// Of these codes only kNoRdf and kUnreadable are reported in both modes; the others need strict
// mode.
constexpr uint32_t kInvalidEncoding = MSG::kInvalidEncodingOfXMPPacketExpected_0A09C001;
constexpr uint32_t kHeaderMissing = MSG::kXMPPacketHeaderMissing;
constexpr uint32_t kTrailerMissing = MSG::kXMPPacketTrailerMissing;
constexpr uint32_t kMissingAttribute = MSG::kMissingAttributeInXMPPacket;
constexpr uint32_t kInvalidContent = MSG::kInvalidContentOfXMPPacketAttribute;
constexpr uint32_t kInvalidOrder = MSG::kInvalidOrderOfXMPPacketAttribute;
constexpr uint32_t kInvalidSpacing = MSG::kInvalidSpacingOfXMPPacketAttributes;
constexpr uint32_t kDeprecatedContent = MSG::kDeprecatedContentOfXMPPacketAttribute;
constexpr uint32_t kDeprecatedAttribute = MSG::kXMPPacketAttributeIsDeprecated;
constexpr uint32_t kDuplicateAttribute = MSG::kDuplicateAttributeInXMPPacket;
constexpr uint32_t kXapMeta = MSG::kXXapmetaElementIsDeprecatedBut;
constexpr uint32_t kOtherElements = MSG::kXXmpmetaElementMustNotContain;
constexpr uint32_t kNoRdf = MSG::kRdfRDFElementMustNotBe;
constexpr uint32_t kWrongRdfNamespace = MSG::kRdfRDFElementIsInThe;
constexpr uint32_t kUnreadable = MSG::kXMPDataIsInvalidAndCannot;

const char16_t kMetaNamespace[] = u"adobe:ns:meta/";

// Null arguments leave their property out. Spacing reports use this: they pass no packet and give
// "header" or "trailer" as the attr property.
BSE::CError* PacketError(uint32_t code, const char* szPacket, const char* szAttr) {
    auto* e = new BSE::CError(code);
    if (szPacket)
        e->Add("packet", szPacket);
    if (szAttr)
        e->Add("attr", szAttr);
    return e;
}

// For attribute names read from the packet itself, which are UTF-16.
BSE::CError* PacketError(uint32_t code, const char* szPacket, const U16String& attr) {
    auto* e = new BSE::CError(code);
    e->Add("packet", szPacket);
    e->Add("attr", attr.GetData());
    return e;
}

bool IsWhiteSpace(unsigned short c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
bool IsQuote(unsigned short c) { return c == '"' || c == '\''; }

} // namespace

// ---------------------------------------------------------------------------------------
// CPacket

CPacket::CPacket(XML::CUriPool* pPool, BSE::IErrorContext* pParent) : BSE::CBasicErrorContext(pParent) {
    // A new packet starts with an empty tree, so a parse that finds no usable metadata still
    // answers a packet with a tree in it.
    BSE::CObjectPtr<CMeta> tree(new CMeta(nullptr, pPool, this));
    SetMeta(tree);
}

CPacket::~CPacket() {
    // The tree is reference-counted and may outlive the packet, so its parent link is cut here to
    // keep later reports from climbing into a destroyed packet. The comparison spares a tree that
    // has since been given another parent.
    if (m_pMeta && m_pMeta->GetParent() == this)
        m_pMeta->SetParent(nullptr);
}

// Null is refused and leaves the current tree in place.
CMeta* CPacket::SetMeta(CMeta* pMeta) {
    if (BSE::IsNull(pMeta))
        return nullptr;
    pMeta->SetParent(this);
    // This reference keeps the former tree alive across the assignment, so that its parent link
    // can still be cleared. Setting the same tree again must not clear the link just made, hence
    // the pointer comparison below.
    BSE::CObjectPtr<CMeta> old = m_pMeta;
    m_pMeta = pMeta;
    if (old && old.Get() != pMeta && old->GetParent() == this)
        old->SetParent(nullptr);
    return pMeta;
}

const unsigned short* CPacket::GetPacketId() { return U16(u"W5M0MpCehiHzreSzNTczkc9d"); }

bool CPacket::Write(BSE::IBasicStream<unsigned char>* pStream) {
    if (!m_pMeta)
        return false;
    // The document uses the tree's own URI pool, so both work with the same interned namespace
    // URIs.
    BSE::CObjectPtr<XML::CDocument> doc(new XML::CDocument(m_pMeta->GetUriPool(), this));
    if (!doc->IsValid())
        return false;
    // The value of begin is the single character U+FEFF, and begin comes before id; ParseHeader
    // checks for exactly this content and order in strict mode.
    U16String header(U16(u"begin='\uFEFF' id='"));
    header.Append(GetPacketId());
    header.Append(static_cast<unsigned short>('\''));
    doc->AppendChild(doc->CreateProcessingInstruction(U16(u"xpacket"), header.GetData()));
    CRdfGenerator generator;
    BSE::CObjectPtr<XML::CElement> meta = generator.Generate(m_pMeta, doc, RDF::CXmlGenerator::eXmpOptions);
    // Without a generated element the packet consists of the two instructions alone.
    if (meta)
        doc->AppendChild(meta);
    // The value w is what ParseTrailer reads back as not read-only.
    doc->AppendChild(doc->CreateProcessingInstruction(U16(u"xpacket"), U16(u"end='w'")));
    return doc->Save(pStream, false);
}

// ---------------------------------------------------------------------------------------
// CPacketParser

BSE::CObjectPtr<CPacket> CPacketParser::Parse(BSE::IBasicStream<unsigned char>* pStream, int nEncoding, int nLevel,
                                              bool bStrict, XML::CUri* pBaseUri, XML::CUriPool* pPool,
                                              BSE::IErrorContext* pContext) {
    // Everything left from an earlier call is reset, so one parser can serve several streams in
    // turn.
    m_nLevel = nLevel;
    m_bStrict = bStrict;
    m_bFailed = false;
    m_pDocument = nullptr;
    m_pPacket = new CPacket(pPool, pContext);
    BSE::CObjectPtr<CPacket> result;
    if (BSE::IsNull(pStream))
        pStream = nullptr;
    // 2, 3. The encoding.
    if (pStream && BSE::GetEncodingKind(nEncoding) == BSE::eEncodingNone)
        nEncoding = BSE::DetectEncoding(pStream, 1024);
    // Taken after detection, so the strict check judges the detected encoding. A kind that is
    // still none passes without a report.
    int kind = BSE::GetEncodingKind(nEncoding);
    if (bStrict && kind != BSE::eEncodingNone && kind != BSE::eEncodingUtf8 && kind != BSE::eEncodingUtf16 &&
        kind != BSE::eEncodingUtf32) {
        auto* e = new BSE::CError(kInvalidEncoding);
        e->Add("enc", BSE::GetEncodingName(nEncoding));
        e->Add("exp", "UTF-8, UTF-16 or UTF-32");
        BSE::ReportError(pContext, e);
    }
    // 4. The text as UTF-8.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader;
    if (pStream)
        reader = BSE::CreateCharsetReader(pStream, BSE::eEncodingUtf8, nEncoding, BSE::eEncodingUtf8, pContext);
    if (reader)
        reader->Reset();
    // 5. The XML document; text converted from another encoding ignores its declaration.
    {
        // The suppressor lives only until the end of this block: it silences the building of the
        // document, while the report on an unreadable document below still gets out.
        std::unique_ptr<BSE::CErrorSuppressor> quiet;
        if (!bStrict)
            quiet = std::make_unique<BSE::CErrorSuppressor>(pContext);
        // If the reader is the input stream itself, nothing was converted and the XML declaration
        // still describes the bytes.
        const bool bConverted = reader && reader.Get() != pStream;
        m_pDocument = new XML::CDocument(reader.Get(), pBaseUri, true, pPool, pContext, bConverted);
    }
    XML::CDocument* doc = m_pDocument;
    if (!doc->IsValid()) {
        // This is the one path that answers null instead of a packet.
        BSE::ReportError(doc, new BSE::CError(kUnreadable));
        m_bFailed = true;
        m_pPacket = nullptr;
        m_pDocument = nullptr;
        return result;
    }
    // 6. The top-level "xpacket" instructions.
    std::vector<XML::CProcessingInstruction*> instructions;
    // Only direct children of the document count; an instruction inside the root element is not
    // seen.
    for (XML::CNode* n = doc->GetFirstChild(); n; n = n->GetNextSibling()) {
        if (n->GetNodeType() == XML::eProcessingInstructionNode && n->HasLocalName(U16(u"xpacket")))
            instructions.push_back(static_cast<XML::CProcessingInstruction*>(n));
    }
    XML::CElement* meta = nullptr;
    // A single instruction is taken as the header, whatever it contains.
    if (instructions.size() == 1) {
        // 7.
        ParseHeader(instructions[0]);
        if (bStrict)
            BSE::ReportError(doc, new BSE::CError(kTrailerMissing));
        meta = doc->GetDocumentElement();
    } else if (instructions.size() == 2) {
        // 8.
        ParseHeader(instructions[0]);
        ParseTrailer(instructions[1]);
        // Only an element between the two instructions qualifies, and the first one wins; comments
        // and text are passed over. If there is none, the packet keeps its empty tree.
        for (XML::CNode* n = instructions[0]->GetNextSibling(); n && n != instructions[1]; n = n->GetNextSibling()) {
            if (n->GetNodeType() == XML::eElementNode) {
                meta = static_cast<XML::CElement*>(n);
                break;
            }
        }
    } else {
        // 9.
        if (bStrict) {
            // No instruction at all, or more than two, leads here; none of them is parsed and the
            // document element is read as it is.
            BSE::ReportError(doc, new BSE::CError(kHeaderMissing));
            BSE::ReportError(doc, new BSE::CError(kTrailerMissing));
        }
        meta = doc->GetDocumentElement();
    }
    // 10.
    if (meta) {
        // A null tree leaves the packet's empty one in place, so a non-null packet does not by
        // itself mean success; m_bFailed records the failures noticed on the way.
        BSE::CObjectPtr<CMeta> tree = ParseXmpMeta(meta);
        if (tree)
            m_pPacket->SetMeta(tree);
    }
    // The packet passes to the caller, and the members are cleared so that the parser does not
    // hold on to it or the document.
    result = m_pPacket;
    m_pPacket = nullptr;
    m_pDocument = nullptr;
    return result;
}

// Reads one name='value' pair and answers how many characters it used, leading white space
// included. For " id='ab'" it sets nSpaces to 1, the name to id and the value to ab, and answers
// 8. Zero means either the end of the text or a malformed pair, and then the outputs must not be
// used.
size_t CPacketParser::ParseAttribute(const unsigned short* szText, U16String& sName, U16String& sValue,
                                     int& nSpaces) {
    sName.Clear();
    sValue.Clear();
    nSpaces = 0;
    if (!szText)
        return 0;
    const unsigned short* p = szText;
    while (IsWhiteSpace(*p)) {
        ++p;
        ++nSpaces;
    }
    if (!*p)
        return 0;
    const unsigned short* name = p;
    // White space is not allowed around the equals sign: id ='x' stops here at the space, and id=
    // 'x' fails the quote test below.
    while (*p && *p != '=') {
        if (IsQuote(*p) || IsWhiteSpace(*p)) {
            BSE_TRACE("E", "XMP Packet", "Incorrect XMP packet attribute");
            return 0;
        }
        ++p;
    }
    // Either the text ended before an equals sign or the name is empty, as in ='x'.
    if (!*p || p == name) {
        BSE_TRACE("E", "XMP Packet", "Incorrect XMP packet attribute");
        return 0;
    }
    sName.Assign(name, static_cast<size_t>(p - name));
    ++p; // the equals sign
    unsigned short quote = *p;
    if (!IsQuote(quote)) {
        BSE_TRACE("E", "XMP Packet", "Incorrect XMP packet attribute");
        return 0;
    }
    ++p;
    const unsigned short* value = p;
    // Stopping at either quote and at an equals sign keeps an unclosed value from swallowing the
    // next attribute: in begin='x id='y' the scan halts at the second equals sign and the pair is
    // rejected. It also means that a value cannot contain any of these characters.
    while (*p && !IsQuote(*p) && *p != '=')
        ++p;
    if (*p != quote) {
        BSE_TRACE("E", "XMP Packet", "XMP packet attributes must be enclosed with single or double quotes");
        return 0;
    }
    sValue.Assign(value, static_cast<size_t>(p - value));
    ++p;
    return static_cast<size_t>(p - szText);
}

void CPacketParser::ParseHeader(XML::CProcessingInstruction* pInstruction) {
    if (BSE::IsNull(pInstruction))
        return;
    if (!m_pPacket)
        m_pPacket = new CPacket();
    // The pointer p walks through this copy, which therefore has to live as long as the loop.
    U16String data(pInstruction->GetNodeValue());
    const unsigned short* p = data.GetData();
    bool bBegin = false, bId = false;
    U16String name, value;
    int spaces = 0;
    // The index i is the attribute's position, on which the order checks rely: begin belongs at 0
    // and id at 1.
    for (int i = 0;; ++i) {
        size_t used = ParseAttribute(p, name, value, spaces);
        // A malformed pair ends the loop just as the end of the text does, and whatever follows it
        // is ignored.
        if (used == 0)
            break;
        p += used;
        if (m_bStrict && i > 0 && spaces != 1)
            BSE::ReportError(pInstruction, PacketError(kInvalidSpacing, nullptr, "header"));
        // Duplicate, order and content are tested in that sequence, so one occurrence yields at
        // most one of these reports.
        if (Is(name, u"begin")) {
            if (m_bStrict) {
                if (bBegin)
                    BSE::ReportError(pInstruction, PacketError(kDuplicateAttribute, "header", name));
                else if (i > 0)
                    BSE::ReportError(pInstruction, PacketError(kInvalidOrder, "header", name));
                else if (value.IsEmpty() || !(value.GetLength() == 1 && value[0] == 0xFEFF)) {
                    auto* e = PacketError(value.IsEmpty() ? kDeprecatedContent : kInvalidContent, "header", name);
                    e->Add("content", value.GetData());
                    BSE::ReportError(pInstruction, e);
                }
            }
            // Set even when a check above failed, so that a faulty begin is not reported as
            // missing too.
            bBegin = true;
        } else if (Is(name, u"id")) {
            if (m_bStrict) {
                if (bId)
                    BSE::ReportError(pInstruction, PacketError(kDuplicateAttribute, "header", name));
                else if (i != 1)
                    BSE::ReportError(pInstruction, PacketError(kInvalidOrder, "header", name));
                else if (value != CPacket::GetPacketId()) {
                    auto* e = PacketError(kInvalidContent, "header", name);
                    e->Add("content", value.GetData());
                    BSE::ReportError(pInstruction, e);
                }
            }
            bId = true;
        } else if (!m_pPacket->GetHeaderAttribute(name.GetData())) {
            // The first occurrence of any other attribute is the one kept; a repeated one is
            // dropped.
            m_pPacket->SetHeaderAttribute(name.GetData(), value.GetData());
        } else if (m_bStrict) {
            BSE::ReportError(pInstruction, PacketError(kDuplicateAttribute, "header", name));
        }
    }
    if (m_bStrict) {
        if (!bId)
            BSE::ReportError(pInstruction, PacketError(kMissingAttribute, "header", "id"));
        if (!bBegin)
            BSE::ReportError(pInstruction, PacketError(kMissingAttribute, "header", "begin"));
        // These two were stored by the general branch above like any unknown attribute, so they
        // can be looked up once the loop is done.
        if (m_pPacket->GetHeaderAttribute(U16(u"bytes")))
            BSE::ReportError(pInstruction, PacketError(kDeprecatedAttribute, "header", "bytes"));
        if (m_pPacket->GetHeaderAttribute(U16(u"encoding")))
            BSE::ReportError(pInstruction, PacketError(kDeprecatedAttribute, "header", "encoding"));
    }
}

// Works like ParseHeader, except that the end attribute sets the packet's read-only flag.
void CPacketParser::ParseTrailer(XML::CProcessingInstruction* pInstruction) {
    if (BSE::IsNull(pInstruction))
        return;
    if (!m_pPacket)
        m_pPacket = new CPacket();
    U16String data(pInstruction->GetNodeValue());
    const unsigned short* p = data.GetData();
    bool bEnd = false;
    U16String name, value;
    int spaces = 0;
    for (int i = 0;; ++i) {
        size_t used = ParseAttribute(p, name, value, spaces);
        if (used == 0)
            break;
        p += used;
        if (m_bStrict && i > 0 && spaces != 1)
            BSE::ReportError(pInstruction, PacketError(kInvalidSpacing, nullptr, "trailer"));
        if (Is(name, u"end")) {
            if (m_bStrict) {
                if (bEnd)
                    BSE::ReportError(pInstruction, PacketError(kDuplicateAttribute, "trailer", name));
                else if (i > 0)
                    BSE::ReportError(pInstruction, PacketError(kInvalidOrder, "trailer", name));
            }
            bEnd = true;
            // A repeated end is still evaluated, so the last w or r decides, whereas for other
            // attributes the first value stays. Any other value leaves the flag as it was.
            if (Is(value, u"w")) {
                m_pPacket->SetReadOnly(false);
            } else if (Is(value, u"r")) {
                m_pPacket->SetReadOnly(true);
            } else if (m_bStrict) {
                auto* e = PacketError(kInvalidContent, "trailer", name);
                e->Add("content", value.GetData());
                BSE::ReportError(pInstruction, e);
            }
        } else if (!m_pPacket->GetTrailerAttribute(name.GetData())) {
            m_pPacket->SetTrailerAttribute(name.GetData(), value.GetData());
        } else if (m_bStrict) {
            BSE::ReportError(pInstruction, PacketError(kDuplicateAttribute, "trailer", name));
        }
    }
    if (m_bStrict && !bEnd)
        BSE::ReportError(pInstruction, PacketError(kMissingAttribute, "trailer", "end"));
}

// Unwraps the optional outer element, settles which namespace counts as RDF, then builds the graph
// and from it the tree. Answers null when a step yields nothing.
BSE::CObjectPtr<CMeta> CPacketParser::ParseXmpMeta(XML::CElement* pElement) {
    BSE::CObjectPtr<CMeta> tree;
    XML::CDocument* doc = pElement ? pElement->GetOwnerDocument() : nullptr;
    if (!doc)
        return tree;
    XML::CUri* metaNs = doc->GetUri(U16(kMetaNamespace));
    XML::CUri* rdfNs = doc->GetUri(RDF::CGraph::GetRdfNamespaceText());
    // Without a wrapper the element itself is the candidate, so a bare rdf:RDF element is
    // accepted.
    XML::CElement* toRead = pElement;
    bool bMeta = false;
    if (pElement->IsInNamespace(metaNs)) {
        if (pElement->HasLocalName(U16(u"xapmeta"))) {
            bMeta = true;
            if (m_bStrict)
                BSE::ReportError(doc, new BSE::CError(kXapMeta));
        } else if (pElement->HasLocalName(U16(u"xmpmeta"))) {
            bMeta = true;
        }
    }
    if (bMeta) {
        // Only the first child element is read; strict mode reports further ones. An empty wrapper
        // gives null here and ends in the kNoRdf report.
        toRead = pElement->GetFirstChildElement();
        if (toRead && m_bStrict && toRead->GetNextSiblingElement())
            BSE::ReportError(doc, new BSE::CError(kOtherElements));
    }
    XML::CUri* readNs = nullptr;
    if (toRead && toRead->HasLocalName(U16(u"RDF"))) {
        if (toRead->IsInNamespace(rdfNs)) {
            readNs = rdfNs;
        } else if (toRead->HasPrefix(U16(u"rdf")) && toRead->GetNamespaceUri()) {
            // An RDF element with the prefix rdf but a different namespace is still read: its own
            // namespace is handed to the XML reader in place of the standard one.
            readNs = toRead->GetNamespaceUri();
            if (m_bStrict) {
                auto* e = new BSE::CError(kWrongRdfNamespace);
                e->Add("ns", readNs->GetText());
                BSE::ReportError(doc, e);
            }
        }
    }
    if (!readNs) {
        // Reported at the document in both modes, because nothing can be read without an RDF
        // element.
        BSE::ReportError(doc, new BSE::CError(kNoRdf));
        m_bFailed = true;
        return tree;
    }
    BSE::CObjectPtr<RDF::CGraph> graph;
    {
        // Covers only the reading of the RDF/XML; the tree parser below runs after the suppressor
        // is gone and receives the strictness itself.
        std::unique_ptr<BSE::CErrorSuppressor> quiet;
        if (!m_bStrict)
            quiet = std::make_unique<BSE::CErrorSuppressor>(doc);
        RDF::CXmlParser reader;
        graph = reader.Parse(toRead, ~0, readNs);
    }
    if (!graph)
        return tree;
    CRdfParser parser;
    tree = parser.Parse(graph, m_nLevel, m_pPacket.Get(), m_bStrict);
    // The flag is only raised here, never lowered, and the tree is answered even when the parser
    // reports a failure.
    if (parser.HasFailed())
        m_bFailed = true;
    return tree;
}

} // namespace XMP
