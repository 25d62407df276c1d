// XML documents: construction, parsing through libxml2, saving, and the libxml2 set-up.
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/library.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "xmp/xmllibrary.h"
#include "xmp/xmlnode.h"
#include "xmp/xmlprivate.h"
#include "base/limits.h"

namespace XML {

namespace {

constexpr uint32_t kXmlFatalError = MSG::kXMLLine_8A080000;
constexpr uint32_t kXmlError = MSG::kXMLLine_0A088000;
constexpr uint32_t kXmlWarning = MSG::kXMLLine_0A080000;

// Plain C function for libxml2's deregister hook, which libxml2 calls for a node about to be
// freed. It hands the node on to CNode::OnNodeFreed.
extern "C" void OnNodeFreedCallback(xmlNodePtr pNode) { CNode::OnNodeFreed(pNode); }

// The libxml2 version this layer needs (2.9.14 has every call used here).
constexpr int kRequiredLibxmlVersion = 20914;

// libxml2's messages outside a parse (an allocation that failed while text is read or set)
// go to the trace, never to the console.
extern "C" void OnGenericError(void*, const char* szFormat, ...) {
    // The format string is traced as it stands and its arguments are not filled in. It is passed
    // through "%s" so that percent signs in it are not read as conversions by the trace.
    BSE_TRACE("W", "libxml", "%s", szFormat != nullptr ? szFormat : "");
}

// Sets the handler for the calling thread, since libxml2 keeps this setting per thread. The
// comparison makes repeated calls from Ensure cheap.
void SilenceGenericErrors() {
    if (xmlGenericError != OnGenericError)
        xmlSetGenericErrorFunc(nullptr, OnGenericError);
}

bool InitializeLibxml() {
    // xmlParserVersion is a string of digits that may carry a suffix. atoi stops at the first
    // other character, so "20914-x" gives 20914 and passes, while "20913" fails.
    if (std::atoi(xmlParserVersion) < kRequiredLibxmlVersion)
        return false;
    xmlInitParser();
    // The xmlThrDef calls set the defaults for threads that start later and the plain calls set
    // the current thread. Both are needed, because changing a default does not touch a thread that
    // already has its own settings.
    xmlThrDefSetGenericErrorFunc(nullptr, OnGenericError);
    SilenceGenericErrors();
    xmlThrDefDeregisterNodeDefault(OnNodeFreedCallback);
    xmlDeregisterNodeDefault(OnNodeFreedCallback);
    BSE_TRACE("I", "libxml", "Module initialized.");
    return true;
}

void TerminateLibxml() { BSE_TRACE("I", "libxml", "Module uninitialized."); }

} // namespace

CLibraryHandle::CLibraryHandle() : BSE::CLibraryHandle(InitializeLibxml, TerminateLibxml) {}

// The function-local static is built on first use, so a call made during another unit's static
// initialisation still gets a finished handle.
CLibraryHandle& CLibraryHandle::Global() {
    static CLibraryHandle handle;
    return handle;
}

bool CLibraryHandle::Ensure() {
    BSE::CLibrary::GetInstance();
    // Fails when the libxml2 found at run time is too old. The CDocument constructors then see an
    // uninitialised handle and leave the document without a tree.
    if (!Global().Initialize())
        return false;
    // The deregister callback is a per-thread setting of libxml2; threads that existed
    // before the initialisation get it here.
    if (xmlDeregisterNodeDefaultValue != OnNodeFreedCallback)
        xmlDeregisterNodeDefault(OnNodeFreedCallback);
    SilenceGenericErrors();
    return true;
}

namespace {

// Make the global handle exist from start-up on.
[[maybe_unused]] CLibraryHandle& g_handle = CLibraryHandle::Global();

// Reports libxml2's structured errors of one parse to the document's error context.
class CLibXML2ErrorHandler {
public:
    // The handler lives on the stack of the parsing constructor and only borrows the document, so
    // it has to be taken out of libxml2 before that scope ends.
    explicit CLibXML2ErrorHandler(CDocument* pTarget) : m_pTarget(pTarget) {}

    void HandleError(xmlErrorPtr pError) {
        if (!pError || !m_pTarget)
            return;
        // Messages of libxml2 end with a line feed, which is cut off here. The emptiness test
        // keeps pop_back from running on an empty string.
        std::string message = pError->message ? pError->message : "";
        if (!message.empty())
            message.pop_back();
        // Whatever is neither fatal nor an error is reported as a warning. For parser errors
        // libxml2 puts the column into int2.
        uint32_t code = pError->level == XML_ERR_FATAL   ? kXmlFatalError
                        : pError->level == XML_ERR_ERROR ? kXmlError
                                                         : kXmlWarning;
        Report(code, message.c_str(), pError->line, pError->int2);
    }

    // Also called directly by the parsing constructor for the limits this layer enforces itself,
    // so those reach the caller in the same form as libxml2's own errors.
    void Report(uint32_t code, const char* szMessage, int nLine, int nColumn) {
        if (!m_pTarget)
            return;
        auto* e = new BSE::CError(code);
        e->Add("message", szMessage);
        e->Add("line", nLine);
        e->Add("column", nColumn);
        m_pTarget->OnReportError(e);
    }

    static void Callback(void* pUser, xmlErrorPtr pError) {
        // libxml2 is C code, and an exception must not unwind through its frames.
        try {
            static_cast<CLibXML2ErrorHandler*>(pUser)->HandleError(pError);
        } catch (...) {
            // Nothing may leave through libxml2's frames.
        }
    }

private:
    CDocument* m_pTarget;
};

// Watches the bytes on their way to libxml2 and stops a document whose start tags carry
// more attributes or namespace declarations than the limits allow (libxml2 spends time
// quadratic in those counts). A markup declaration of the document type (an entity value
// may hold start tags that libxml2 parses when the entity is referenced) may hold no more
// equals signs than a start tag may hold attributes. Zero bytes are skipped, so UTF-16 and
// UTF-32 text of ASCII markup is watched as well.
class CMarkupWatch {
public:
    // False when the bytes break a limit.
    bool Feed(const unsigned char* p, size_t n) {
        // The state is kept in members between calls, so markup cut by a buffer end is followed
        // correctly: a '<' may end one block and "!--" may begin the next.
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = p[i];
            if (c == 0)
                continue;
            if (c == '\n')
                ++m_nLine;
            if (!Step(c))
                return false;
        }
        return true;
    }
    int GetLine() const { return m_nLine; }
    // Null until a limit is broken. The parsing constructor uses this to tell a broken limit from
    // a stream that threw.
    const char* GetReason() const { return m_szReason; }

private:
    enum EState {
        eText,
        eOpen,         // after '<'
        eTag,          // inside a start tag
        eQuote,        // inside an attribute value
        eEndTag,
        eBang,         // after "<!"
        eComment,      // until "-->"
        eCData,        // until "]]>"
        ePI,           // until "?>"
        eDoctype,      // the document type declaration outside its internal subset
        eSubset,       // inside the internal subset
        eSubsetOpen,   // after '<' in the subset
        eSubsetBang,   // after "<!" in the subset
        eSubsetDecl,   // a markup declaration of the subset
        eSubsetComment,
        eSubsetPI,
    };

    // Takes one non-zero byte, moves the state machine on and answers false only when a limit is
    // exceeded. It tracks just enough syntax to know where start tags begin and end; checking that
    // the document is well-formed stays with libxml2.
    bool Step(unsigned char c) {
        switch (m_eState) {
        case eText:
            if (c == '<')
                m_eState = eOpen;
            return true;
        case eOpen:
            if (c == '/') {
                m_eState = eEndTag;
            } else if (c == '?') {
                m_eState = ePI;
                m_nMatch = 0;
            } else if (c == '!') {
                m_eState = eBang;
                m_nMatch = 0;
                m_bComment = false;
            } else {
                // This byte is the first of the element name and is not passed to TagByte. The
                // counters start afresh because they belong to a single start tag.
                m_eState = eTag;
                m_nAttributes = 0;
                m_nDeclarations = 0;
                m_nToken = 0;
                m_bSlash = false;
            }
            return true;
        case eTag:
            return TagByte(c);
        case eQuote:
            // Only the quote that opened the value closes it, so '>', '=' and the other quote sign
            // inside a value have no effect on the tag.
            if (c == m_cQuote)
                m_eState = eTag;
            return true;
        case eEndTag:
            if (c == '>') {
                m_eState = eText;
                // The declarations of the closed element go out of scope. The test guards against
                // input with more end tags than start tags, which the watch may see before libxml2
                // rejects it.
                if (!m_scopes.empty()) {
                    m_nInScope -= m_scopes.back();
                    m_scopes.pop_back();
                }
            }
            return true;
        case eBang:
            return BangByte(c, eComment, eDoctype);
        case eSubsetBang:
            return BangByte(c, eSubsetComment, eSubsetDecl);
        case eComment:
        case eSubsetComment:
            // m_nMatch counts the hyphens in a row. For "--->" it reaches 3 and the '>' still ends
            // the comment, while in "-a->" the 'a' sets it back to 0, the next hyphen makes it 1,
            // and the comment goes on.
            if (c == '-') {
                ++m_nMatch;
            } else {
                if (c == '>' && m_nMatch >= 2)
                    m_eState = m_eState == eComment ? eText : eSubset;
                m_nMatch = 0;
            }
            return true;
        case eCData:
            // Same counting as for comments: "]]]>" also ends the section, with the first bracket
            // belonging to its text.
            if (c == ']') {
                ++m_nMatch;
            } else {
                if (c == '>' && m_nMatch >= 2)
                    m_eState = eText;
                m_nMatch = 0;
            }
            return true;
        case ePI:
        case eSubsetPI:
            if (c == '>' && m_nMatch == 1)
                m_eState = m_eState == ePI ? eText : eSubset;
            m_nMatch = c == '?' ? 1 : 0;
            return true;
        case eDoctype:
            // Inside a quoted system or public identifier, '[' and '>' are plain text and must not
            // open the subset or end the declaration.
            if (m_cDeclQuote) {
                if (c == m_cDeclQuote)
                    m_cDeclQuote = 0;
            } else if (c == '"' || c == '\'') {
                m_cDeclQuote = c;
            } else if (c == '[') {
                m_eState = eSubset;
            } else if (c == '>') {
                m_eState = eText;
            }
            return true;
        case eSubset:
            // The ']' leads back to eDoctype, where the '>' that ends the whole declaration is
            // still to come.
            if (c == '<')
                m_eState = eSubsetOpen;
            else if (c == ']')
                m_eState = eDoctype;
            return true;
        case eSubsetOpen:
            if (c == '!') {
                m_eState = eSubsetBang;
                m_nMatch = 0;
                m_bComment = false;
            } else if (c == '?') {
                m_eState = eSubsetPI;
                m_nMatch = 0;
            } else {
                m_eState = eSubset;
            }
            return true;
        case eSubsetDecl:
            // Equals signs count inside quotes as well, since that is where an entity value holds
            // its tags. In <!ENTITY e "<a b='1' c='2'/>"> the count reaches 2, and the '>' within
            // the double quotes does not end the declaration.
            if (c == '=' && ++m_nEquals > kMaxAttributesPerElement) {
                m_szReason = "Too many attributes in a markup declaration";
                return false;
            }
            if (m_cDeclQuote) {
                if (c == m_cDeclQuote)
                    m_cDeclQuote = 0;
            } else if (c == '"' || c == '\'') {
                m_cDeclQuote = c;
            } else if (c == '>') {
                m_eState = eSubset;
            }
            return true;
        }
        return true;
    }

    // After "<!": "--" opens a comment, "[CDATA[" a CDATA section (in content), anything
    // else a declaration.
    bool BangByte(unsigned char c, EState comment, EState declaration) {
        // Called for the bytes after "<!" until they show what follows. The two state arguments
        // let content and internal subset share this code.
        static const char kCData[] = "[CDATA[";
        // m_nMatch counts hyphens here and matched CDATA letters below; m_bComment tells which of
        // the two is under way. After two hyphens it is reset, because the comment state uses it
        // to look for the closing "--".
        if (m_nMatch < 2 && c == '-' && (m_nMatch == 0 || m_bComment)) {
            m_bComment = true;
            if (++m_nMatch == 2) {
                m_eState = comment;
                m_nMatch = 0;
            }
            return true;
        }
        // Comparing with eComment restricts CDATA sections to content, as the subset passes
        // eSubsetComment. For "<![CDATA[" the seven bytes after the '!' take m_nMatch from 0 to 7,
        // which opens the section.
        if (comment == eComment && !m_bComment && m_nMatch < 7 && c == kCData[m_nMatch]) {
            if (++m_nMatch == 7) {
                m_eState = eCData;
                m_nMatch = 0;
            }
            return true;
        }
        m_bComment = false;
        m_nMatch = 0;
        // The equals signs are counted per declaration, so many small declarations in one subset
        // do not add up.
        m_nEquals = 0;
        m_cDeclQuote = 0;
        m_eState = declaration;
        // The byte that settled the question already belongs to the declaration, so it is run
        // again in the new state. For "<!DOCTYPE" that is the 'D'.
        return Step(c);
    }

    // Handles the bytes of a start tag outside attribute values. An equals sign here stands for
    // one attribute, namespace declarations included.
    bool TagByte(unsigned char c) {
        if (c == '"' || c == '\'') {
            m_cQuote = c;
            m_eState = eQuote;
            m_nToken = 0;
            return true;
        }
        if (c == '=') {
            if (++m_nAttributes > kMaxAttributesPerElement) {
                m_szReason = "Too many attributes in one element";
                return false;
            }
            // The name before the '=' must be exactly "xmlns" or begin with "xmlns:". "xmlns:a"
            // has length 7 and a colon at index 5, so it counts; "xmlnsa" does not. With length 5
            // the sixth byte is not looked at, as it may be left over from an earlier name.
            bool bDecl = m_nToken >= 5 && std::memcmp(m_aToken, "xmlns", 5) == 0 &&
                         (m_nToken == 5 || m_aToken[5] == ':');
            if (bDecl) {
                ++m_nDeclarations;
                // Declarations of open ancestors stay in force, so they are added to those of this
                // tag. With 3 from the ancestors, the second declaration of this tag is checked as
                // 3 + 2 = 5.
                if (m_nInScope + m_nDeclarations > kMaxNamespacesInScope) {
                    m_szReason = "Too many namespace declarations in scope";
                    return false;
                }
            }
            m_nToken = 0;
            m_bSlash = false;
            return true;
        }
        if (c == '>') {
            m_eState = eText;
            // An element closed by "/>" has no end tag to pop its entry, so it must not push one.
            // Other elements push even a count of 0, which keeps m_scopes in step with the end
            // tags.
            if (!m_bSlash) {
                m_scopes.push_back(m_nDeclarations);
                m_nInScope += m_nDeclarations;
            }
            return true;
        }
        // True only if this byte is a slash, so at '>' the flag tells whether the tag ended in
        // "/>". Any later byte that gets here clears it.
        m_bSlash = c == '/';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            m_nToken = 0;
            return true;
        }
        // The first six bytes are enough to recognise "xmlns:". m_nToken goes on counting beyond
        // the buffer so that a longer name is not taken for a short one.
        if (m_nToken < sizeof m_aToken)
            m_aToken[m_nToken] = static_cast<char>(c);
        ++m_nToken;
        return true;
    }

    EState m_eState = eText;
    int m_nLine = 1;
    int m_nAttributes = 0;
    int m_nDeclarations = 0;
    // The sum of the entries in m_scopes; both change together at the end of a start tag and at an
    // end tag.
    int m_nInScope = 0;
    int m_nEquals = 0;
    // One entry per open element: the number of namespace declarations in its start tag.
    std::vector<int> m_scopes;
    char m_aToken[6] = {};
    size_t m_nToken = 0;
    unsigned char m_cQuote = 0;
    unsigned char m_cDeclQuote = 0;
    int m_nMatch = 0;
    bool m_bComment = false;
    bool m_bSlash = false;
    const char* m_szReason = nullptr;
};

// State shared by the parsing constructor and ReadCallback during one parse. The stream is
// borrowed; the constructor reads bStopped, the watch and nBytes once libxml2 is done.
struct SReadContext {
    BSE::IBasicStream<unsigned char>* pStream;
    CMarkupWatch watch;
    // Once set it stays set, so that further reads fail at once and the constructor can drop
    // whatever libxml2 made of the shortened input.
    bool bStopped = false;
    size_t nBytes = 0; // read so far
};

// Replaces the entity references of a parsed tree by what they stand for, once, so that text
// read and set later is plain text (libxml2 would expand each reference again on every read).
// The text they stand for together may be at most kMaxEntityAmplification times the document's
// bytes: the sizes are added up, once per entity, before anything is copied, so that a reference
// repeated many times (or entities nesting others) is refused without expanding it.
class CEntityExpander {
public:
    explicit CEntityExpander(size_t nLimit) : m_nLimit(nLimit) {}

    // False when the references stand for more text than the limit allows.
    bool Expand(xmlDocPtr pDoc) {
        // Works in two passes: the first only adds up sizes and ends as soon as the limit is
        // passed, the second changes the tree. A refused tree has therefore not been altered and
        // can simply be freed.
        size_t nTotal = 0;
        Walk(pDoc->children, [&](xmlNodePtr p) {
            nTotal = Add(nTotal, EntitySize(p, 0));
            return nTotal <= m_nLimit;
        });
        if (nTotal > m_nLimit)
            return false;
        // With a total of zero the tree is left as it is.
        if (nTotal == 0)
            return true;
        // The parents are collected before the first replacement, because replacing frees and
        // inserts nodes that a running walk would still hold. Elements and attributes in the list
        // are not freed by ReplaceIn, so the pointers stay good.
        for (xmlNodePtr pParent : ParentsOfReferences(pDoc->children))
            ReplaceIn(pDoc, pParent);
        return true;
    }

private:
    // Adds without wrapping round: a sum too large for size_t becomes SIZE_MAX, where plain
    // addition would give a small number that passes the limit.
    static size_t Add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

    // Calls f for every entity reference in the list and below it (elements and their
    // attributes), not inside the references themselves; stops when f answers false.
    template <class F>
    static bool Walk(xmlNodePtr pList, F&& f) {
        // An explicit stack is used, so the depth of the tree does not use up the call stack.
        // Nodes are visited from the last to the first, which suits the callers, as they do not
        // depend on document order.
        std::vector<xmlNodePtr> stack;
        for (xmlNodePtr p = pList; p != nullptr; p = p->next)
            stack.push_back(p);
        while (!stack.empty()) {
            xmlNodePtr p = stack.back();
            stack.pop_back();
            if (p->type == XML_ENTITY_REF_NODE) {
                if (!f(p))
                    return false;
                // The children of a reference node point to the entity's declaration, which
                // belongs to the DTD and is shared by the references to it, so the walk must not
                // go down there.
                continue;
            }
            if (p->type != XML_ELEMENT_NODE && p->type != XML_ATTRIBUTE_NODE)
                continue;
            for (xmlNodePtr c = p->children; c != nullptr; c = c->next)
                stack.push_back(c);
            if (p->type == XML_ELEMENT_NODE)
                for (xmlAttrPtr a = p->properties; a != nullptr; a = a->next)
                    stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        }
        return true;
    }

    // The nodes that have references among their children, each once, in the list and below it.
    static std::vector<xmlNodePtr> ParentsOfReferences(xmlNodePtr pList) {
        std::vector<xmlNodePtr> parents;
        std::unordered_set<xmlNodePtr> seen;
        Walk(pList, [&](xmlNodePtr p) {
            // A parent can hold several references but must be listed once, since one ReplaceIn
            // call deals with all its children. Nodes without a parent, such as the top level of a
            // fresh copy, are left out.
            if (p->parent != nullptr && seen.insert(p->parent).second)
                parents.push_back(p->parent);
            return true;
        });
        return parents;
    }

    // Looks the entity up by name in the reference's document, whose answers include the
    // predefined entities. Null means that the name is not declared.
    xmlEntityPtr EntityOf(xmlNodePtr pRef) const {
        return pRef->doc != nullptr ? xmlGetDocEntity(pRef->doc, pRef->name) : nullptr;
    }

    // The bytes of text a reference stands for (SIZE_MAX beyond the limit or nested too deep).
    size_t EntitySize(xmlNodePtr pRef, int nDepth) {
        xmlEntityPtr pEntity = EntityOf(pRef);
        if (pEntity == nullptr)
            return 0;
        // The size is worked out once per entity, so a chain in which each entity names the
        // previous one ten times costs one pass per entity, not ten times more at each level.
        auto it = m_sizes.find(pEntity);
        if (it != m_sizes.end())
            return it->second;
        // Stays SIZE_MAX when the nesting limit is reached, which also ends the recursion for an
        // entity that refers to itself. Otherwise the parsed children are measured or, if there
        // are none, the raw content.
        size_t n = SIZE_MAX;
        if (nDepth < kMaxEntityNesting) {
            if (pEntity->children != nullptr)
                n = ListSize(pEntity->children, nDepth + 1);
            else
                n = pEntity->content != nullptr ? std::strlen(reinterpret_cast<const char*>(pEntity->content)) : 0;
        }
        m_sizes.emplace(pEntity, n);
        return n;
    }

    // Stops once the sum is past the limit, as the exact size no longer matters then. An entity
    // holding <b x="ab"/> counts 16 for the element, 16 for the attribute and 2 for its value, 34
    // together. nDepth counts entity nesting only, so going into an element does not raise it.
    size_t ListSize(xmlNodePtr pList, int nDepth) {
        size_t n = 0;
        for (xmlNodePtr p = pList; p != nullptr && n <= m_nLimit; p = p->next) {
            if (p->type == XML_TEXT_NODE || p->type == XML_CDATA_SECTION_NODE)
                n = Add(n, p->content != nullptr ? std::strlen(reinterpret_cast<const char*>(p->content)) : 0);
            else if (p->type == XML_ENTITY_REF_NODE)
                n = Add(n, EntitySize(p, nDepth));
            else if (p->type == XML_ELEMENT_NODE) {
                // Markup counts as well, so that many empty elements are bounded too.
                n = Add(n, 16 + ListSize(p->children, nDepth));
                for (xmlAttrPtr a = p->properties; a != nullptr && n <= m_nLimit; a = a->next)
                    n = Add(n, 16 + ListSize(a->children, nDepth));
            }
        }
        return n;
    }

    // Whether the entity stands for text only (through the entities it refers to).
    bool IsText(xmlEntityPtr pEntity, int nDepth) {
        // The depth test ends the recursion for entities that refer to each other.
        if (pEntity == nullptr || nDepth >= kMaxEntityNesting)
            return true;
        for (xmlNodePtr p = pEntity->children; p != nullptr; p = p->next) {
            if (p->type == XML_ENTITY_REF_NODE) {
                if (!IsText(EntityOf(p), nDepth + 1))
                    return false;
            } else if (p->type != XML_TEXT_NODE && p->type != XML_CDATA_SECTION_NODE)
                return false;
        }
        return true;
    }

    // Replaces the references among the parent's children and joins neighbouring text nodes.
    void ReplaceIn(xmlDocPtr pDoc, xmlNodePtr pParent) {
        if (pParent == nullptr)
            return;
        for (xmlNodePtr p = pParent->children; p != nullptr;) {
            // Taken before the node is touched, since p may be freed below.
            xmlNodePtr pNext = p->next;
            if (p->type == XML_ENTITY_REF_NODE) {
                xmlEntityPtr pEntity = EntityOf(p);
                // References to predefined entities stay in the tree as reference nodes.
                if (pEntity != nullptr && pEntity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
                    p = pNext;
                    continue;
                }
                // An undeclared entity is replaced by an empty text node. For a text entity,
                // xmlNodeGetContent returns the text with nested references already expanded, in a
                // buffer that has to be released with xmlFree.
                if (pEntity == nullptr || IsText(pEntity, 0)) {
                    xmlChar* szText = pEntity != nullptr ? xmlNodeGetContent(p) : nullptr;
                    xmlNodePtr pText = xmlNewDocText(pDoc, szText != nullptr ? szText : BAD_CAST "");
                    xmlFree(szText);
                    if (pText != nullptr) {
                        // xmlReplaceNode only unlinks the old node, so it is freed separately. If
                        // the text node could not be allocated, the reference stays where it is.
                        xmlReplaceNode(p, pText);
                        xmlFreeNode(p);
                    }
                } else if (xmlNodePtr pCopy = xmlDocCopyNodeList(pDoc, pEntity->children)) {
                    // Markup: a copy of the entity's nodes takes the reference's place. The
                    // references inside its elements are replaced now; those among the copied
                    // nodes themselves when the loop goes on with the first of them.
                    // (The copied nodes have no parent yet, so the references among them are
                    // not in this list.)
                    for (xmlNodePtr q : ParentsOfReferences(pCopy))
                        ReplaceIn(pDoc, q);
                    // The copied list comes without a parent. Its nodes need one before they are
                    // linked in, for later unlinking and for walks that go upwards.
                    for (xmlNodePtr c = pCopy; c != nullptr; c = c->next)
                        c->parent = pParent;
                    xmlNodePtr pLastCopy = pCopy;
                    while (pLastCopy->next != nullptr)
                        pLastCopy = pLastCopy->next;
                    // The copies are linked in directly before the reference, which is then
                    // unlinked. That lets xmlUnlinkNode join the last copy to the following
                    // sibling and correct the parent's last pointer when the reference was the
                    // last child.
                    pCopy->prev = p->prev;
                    pLastCopy->next = p;
                    if (p->prev != nullptr)
                        p->prev->next = pCopy;
                    else
                        pParent->children = pCopy;
                    p->prev = pLastCopy;
                    xmlUnlinkNode(p);
                    xmlFreeNode(p);
                    // Going on with the first copy, not with the old successor, is what replaces
                    // references at the top level of the copied nodes. If entity a holds
                    // "<b/>&c;", the reference to c is met two steps later.
                    pNext = pCopy;
                }
            }
            p = pNext;
        }
        // Runs of text nodes become one.
        for (xmlNodePtr p = pParent->children; p != nullptr; p = p->next) {
            // libxml2 marks text that is to be written without escaping by a different name
            // pointer, so comparing the pointers keeps the two kinds apart. CDATA sections are not
            // joined.
            if (p->type != XML_TEXT_NODE || p->next == nullptr || p->next->type != XML_TEXT_NODE || p->name != p->next->name)
                continue;
            // The run is gathered in a string and stored once, which avoids copying the growing
            // text again for each node that is joined.
            std::string text(p->content != nullptr ? reinterpret_cast<const char*>(p->content) : "");
            while (p->next != nullptr && p->next->type == XML_TEXT_NODE && p->name == p->next->name) {
                xmlNodePtr pJoined = p->next;
                if (pJoined->content != nullptr)
                    text += reinterpret_cast<const char*>(pJoined->content);
                xmlUnlinkNode(pJoined);
                xmlFreeNode(pJoined);
            }
            // For a text node the bytes are stored as they are, so an '&' that came out of an
            // entity is not parsed as a new reference.
            xmlNodeSetContentLen(p, BAD_CAST text.data(), static_cast<int>(text.size()));
        }
    }

    size_t m_nLimit;
    std::unordered_map<xmlEntityPtr, size_t> m_sizes;
};

extern "C" int ReadCallback(void* pContext, char* pBuffer, int nLength) {
    auto* rc = static_cast<SReadContext*>(pContext);
    // libxml2 takes 0 as the end of the input and -1 as a failure. After a stop the answer remains
    // -1, so the cut-off point is not mistaken for a regular end.
    if (!rc || !rc->pStream || nLength <= 0 || rc->bStopped)
        return rc && rc->bStopped ? -1 : 0;
    try {
        size_t n = rc->pStream->Read(reinterpret_cast<unsigned char*>(pBuffer), static_cast<size_t>(nLength));
        // Counted before the check; the total later sets how much text the entities may stand for.
        rc->nBytes += n;
        if (!rc->watch.Feed(reinterpret_cast<const unsigned char*>(pBuffer), n)) {
            rc->bStopped = true;
            return -1;
        }
        return static_cast<int>(n);
    } catch (...) {
        // A throwing stream stops the parse like a broken limit does, but leaves the watch without
        // a reason.
        rc->bStopped = true;
        return -1;
    }
}

// Either the whole block is written or -1 is returned, so libxml2 does not have to deal with
// partial writes. Exceptions are turned into -1 too, as the caller is C code.
extern "C" int WriteCallback(void* pContext, const char* pBuffer, int nLength) {
    auto* stream = static_cast<BSE::IBasicStream<unsigned char>*>(pContext);
    if (!stream || nLength < 0)
        return -1;
    try {
        if (nLength > 0 && !stream->WriteAll(reinterpret_cast<const unsigned char*>(pBuffer), static_cast<size_t>(nLength)))
            return -1;
    } catch (...) {
        return -1;
    }
    return nLength;
}

} // namespace

// ---------------------------------------------------------------------------------------

CDocument::CDocument(CUriPool* pPool, BSE::IErrorContext* pParent) : CNode(nullptr), m_pParentContext(pParent) {
    // Must come before the test below, since SetUriPool is also what brings up libxml2 for this
    // thread.
    SetUriPool(pPool);
    if (!CLibraryHandle::Global().IsInitialized())
        return;
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc) {
        m_pNode = reinterpret_cast<xmlNodePtr>(doc);
        // Lets code that holds only the libxml2 document find its object again. The destructor
        // clears it before the tree is freed.
        doc->_private = this;
    }
}

CDocument::CDocument(BSE::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks, CUriPool* pPool,
                     BSE::IErrorContext* pParent, bool bIgnoreEncoding)
    : CNode(nullptr), m_pParentContext(pParent) {
    SetUriPool(pPool);
    if (!CLibraryHandle::Global().IsInitialized())
        return;
    CLibXML2ErrorHandler handler(this);
    // The handler applies to the whole thread, not to this parser alone, so it is set just around
    // the parse and reset before the local handler object goes away.
    xmlSetStructuredErrorFunc(&handler, CLibXML2ErrorHandler::Callback);
    CUtf8 base(BSE::IsNull(pBaseUri) ? nullptr : pBaseUri->GetText());
    SReadContext rc{BSE::IsNull(pStream) ? nullptr : pStream, {}, false};
    xmlDocPtr doc = nullptr;
    if (xmlParserCtxtPtr ctxt = xmlNewParserCtxt()) {
        // No network, no dictionary shared with the tree, no entity substitution (the
        // references are replaced afterwards within a bound, CEntityExpander), no DTD loading or
        // validation; libxml2's own limits stay on (no "huge" option).
        int options = XML_PARSE_NONET | XML_PARSE_NODICT;
        if (!bKeepBlanks)
            options |= XML_PARSE_NOBLANKS;
        if (bIgnoreEncoding)
            options |= XML_PARSE_IGNORE_ENC;
        // The null close callback leaves the stream open for the caller. Without the recover
        // option, input that is not well-formed gives no document; m_pNode then stays null and the
        // accessors below answer null.
        doc = xmlCtxtReadIO(ctxt, ReadCallback, nullptr, &rc, base.c(), nullptr, options);
        xmlFreeParserCtxt(ctxt);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // The parser may have built a document from the part it got before the stop. It is discarded,
    // so a truncated tree is not passed on.
    if (rc.bStopped) {
        if (doc)
            xmlFreeDoc(doc);
        doc = nullptr;
        // A stream that threw gives no reason, and then nothing is reported here. The watch knows
        // the line but not the column, hence the 0.
        if (const char* reason = rc.watch.GetReason())
            handler.Report(kXmlFatalError, reason, rc.watch.GetLine(), 0);
    }
    // References to declared entities need a declaration in the internal subset, as external DTDs
    // are not loaded. Other documents skip the walk.
    if (doc && doc->intSubset != nullptr && doc->intSubset->entities != nullptr) {
        // The limit grows with the bytes actually read; the division beforehand keeps the product
        // from overflowing.
        CEntityExpander expander(rc.nBytes > SIZE_MAX / kMaxEntityAmplification ? SIZE_MAX
                                                                                : rc.nBytes * kMaxEntityAmplification);
        if (!expander.Expand(doc)) {
            xmlFreeDoc(doc);
            doc = nullptr;
            handler.Report(kXmlFatalError, "Maximum entity amplification factor exceeded", 0, 0);
        }
    }
    if (doc) {
        m_pNode = reinterpret_cast<xmlNodePtr>(doc);
        doc->_private = this;
    }
}

// Takes over an existing tree: the destructor frees pDoc, so the caller must not free it as well.
CDocument::CDocument(_xmlDoc* pDoc, CUriPool* pPool, BSE::IErrorContext* pParent)
    : CNode(nullptr), m_pParentContext(pParent) {
    SetUriPool(pPool);
    if (pDoc) {
        m_pNode = reinterpret_cast<xmlNodePtr>(pDoc);
        pDoc->_private = this;
    }
}

CDocument::~CDocument() {
    m_sScratch.Clear();
    m_pPool = nullptr;
    // Unlinked nodes made in this document go with it; their objects stay detached.
    std::vector<CNode*> orphans;
    // The list is copied and the map emptied first, so that nothing done while the nodes are freed
    // can disturb the iteration.
    for (int pos = m_orphans.GetStartPosition(); pos < m_orphans.GetEndPosition(); pos = m_orphans.GetNextPosition(pos))
        orphans.push_back(m_orphans.GetValueAt(pos));
    m_orphans.RemoveAll();
    for (CNode* o : orphans) {
        o->m_pOrphanOf = nullptr;
        if (xmlNodePtr n = o->m_pNode) {
            // Object and node are separated in both directions before the free, because freeing
            // triggers the deregister callback. The orphans go before the document, since libxml2
            // still consults a node's document while freeing it.
            o->m_pNode = nullptr;
            n->_private = nullptr;
            if (n->type == XML_ATTRIBUTE_NODE)
                xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
            else
                xmlFreeNode(n);
        }
    }
    if (m_pNode) {
        xmlDocPtr doc = GetXmlDoc();
        // Cleared before xmlFreeDoc, which runs the deregister callback for the nodes of the tree
        // and for the document itself; by then this object is no longer linked to it.
        m_pNode = nullptr;
        doc->_private = nullptr;
        xmlFreeDoc(doc);
    }
}

// The pointer serves as key and value, so the map works as a set of the unlinked nodes that the
// destructor has to free.
void CDocument::AddOrphan(CNode* pNode) { m_orphans.SetAt(pNode, pNode); }

void CDocument::RemoveOrphan(CNode* pNode) { m_orphans.RemoveKey(pNode); }

int CDocument::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitDocument(this) : 0; }

// Completes the path of an error that came up through a child of the document. "ChildPtr" names
// that child; its name is put in front of the path collected so far. With a child named a and a
// path of b/c the result is /a/b/c, and without an earlier path it is /a.
void CDocument::OnAddContextInfo(BSE::IError* pError) {
    auto* e = dynamic_cast<BSE::CContextError*>(pError);
    if (!e)
        return;
    const void* child = e->GetPointer("ChildPtr");
    if (child && m_pNode) {
        for (xmlNodePtr c = m_pNode->children; c; c = c->next) {
            if (c->_private != child)
                continue;
            U16String name(NodeNameUtf8(c).c_str());
            U16String path;
            path.Append(static_cast<unsigned short>('/'));
            path.Append(name);
            if (const unsigned short* old = e->GetText("XPath")) {
                path.Append(static_cast<unsigned short>('/'));
                path.Append(old);
            }
            // Only now may the old entry go: the text pointer taken from it was needed until the
            // new path was complete.
            delete e->Remove("XPath");
            e->Add("XPath", path.GetData());
            break;
        }
    }
    // Removed even if no child matched, as the pointer only has meaning for this step.
    delete e->Remove("ChildPtr");
}

void CDocument::SetUriPool(CUriPool* pPool) {
    // Without a given pool the document makes its own, so GetUri works in either case.
    if (BSE::IsNull(pPool))
        m_pPool = new CUriPool();
    else
        m_pPool = pPool;
    CLibraryHandle::Ensure();
}

CUri* CDocument::GetUri(const unsigned short* szText) { return m_pPool ? m_pPool->Intern(szText) : nullptr; }

// Both overloads share one buffer per document: the returned pointer is good until the next
// SetScratch call or the end of the document, so callers that need the text for longer must copy
// it.
const unsigned short* CDocument::SetScratch(const char* szUtf8) {
    if (!szUtf8)
        return nullptr;
    m_sScratch = U16String(szUtf8);
    return m_sScratch.GetData();
}

const unsigned short* CDocument::SetScratch(const unsigned short* szText) {
    if (!szText)
        return nullptr;
    m_sScratch = szText;
    return m_sScratch.GetData();
}

CElement* CDocument::GetDocumentElement() {
    if (!m_pNode)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(GetXmlDoc());
    return root ? static_cast<CElement*>(WrapNode(root)) : nullptr;
}

CElement* CDocument::CreateElement(CNamespaceDecl* pDecl, const unsigned short* szName) {
    if (!m_pNode)
        return nullptr;
    CUtf8 name(szName);
    if (!name.c())
        return nullptr;
    xmlNsPtr ns = BSE::IsNull(pDecl) ? nullptr : pDecl->GetXmlNs();
    // The new element has no parent yet. A null pDecl gives an element without a namespace.
    xmlNodePtr n = xmlNewDocNode(GetXmlDoc(), ns, name.x(), nullptr);
    return n ? static_cast<CElement*>(WrapNode(n)) : nullptr;
}

CElement* CDocument::CreateElementNS(CUri* pNamespace, const unsigned short* szPrefix, const unsigned short* szName) {
    // The element is made without a namespace first, because the declaration is placed on the
    // element itself and so needs it to exist. If the declaration fails, the element is returned
    // without one.
    CElement* e = CreateElement(nullptr, szName);
    if (!e)
        return nullptr;
    if (CNamespaceDecl* d = e->DeclareNamespace(pNamespace, szPrefix))
        e->SetNamespace(d);
    return e;
}

CText* CDocument::CreateTextNode(const unsigned short* szText) {
    if (!m_pNode)
        return nullptr;
    CUtf8 text(szText);
    // A null text gives an empty node. The text is taken literally, so "&amp;" stays these five
    // characters and is escaped when saved.
    xmlNodePtr n = xmlNewDocText(GetXmlDoc(), text.c() ? text.x() : BAD_CAST "");
    return n ? static_cast<CText*>(WrapNode(n)) : nullptr;
}

CCData* CDocument::CreateCDataSection(const unsigned short* szText) {
    CUtf8 text(szText);
    return CreateCDataSection(text.c() ? text.c() : "", text.GetLength());
}

CCData* CDocument::CreateCDataSection(const char* szText, size_t nLength) {
    // libxml2 takes the length as an int, so larger sizes are refused before the cast. As the
    // length is passed along, szText needs no terminator.
    if (!m_pNode || !szText || nLength > static_cast<size_t>(INT32_MAX))
        return nullptr;
    xmlNodePtr n = xmlNewCDataBlock(GetXmlDoc(), BAD_CAST szText, static_cast<int>(nLength));
    return n ? static_cast<CCData*>(WrapNode(n)) : nullptr;
}

CProcessingInstruction* CDocument::CreateProcessingInstruction(const unsigned short* szTarget,
                                                               const unsigned short* szData) {
    if (!m_pNode)
        return nullptr;
    CUtf8 target(szTarget), data(szData);
    if (!target.c())
        return nullptr;
    // A target is required, while null data makes an instruction that has only its target.
    xmlNodePtr n = xmlNewDocPI(GetXmlDoc(), target.x(), data.x());
    return n ? static_cast<CProcessingInstruction*>(WrapNode(n)) : nullptr;
}

CComment* CDocument::CreateComment(const unsigned short* szText) {
    if (!m_pNode)
        return nullptr;
    CUtf8 text(szText);
    xmlNodePtr n = xmlNewDocComment(GetXmlDoc(), text.c() ? text.x() : BAD_CAST "");
    return n ? static_cast<CComment*>(WrapNode(n)) : nullptr;
}

CDocumentFragment* CDocument::CreateDocumentFragment() {
    if (!m_pNode)
        return nullptr;
    xmlNodePtr n = xmlNewDocFragment(GetXmlDoc());
    return n ? static_cast<CDocumentFragment*>(WrapNode(n)) : nullptr;
}

const unsigned short* CDocument::GetEncoding() {
    if (!m_pNode || !GetXmlDoc()->encoding)
        return nullptr;
    // The text is in the scratch buffer, so the next call that uses the buffer replaces it.
    return SetScratch(reinterpret_cast<const char*>(GetXmlDoc()->encoding));
}

bool CDocument::EncodingEquals(const unsigned short* szEncoding) {
    // With no encoding on one side, the answer is true only if there is a tree and the other side
    // has none either. A document without a tree matches nothing, not even null.
    if (!m_pNode || !GetXmlDoc()->encoding || !szEncoding)
        return m_pNode && !GetXmlDoc()->encoding && !szEncoding;
    U16String enc(reinterpret_cast<const char*>(GetXmlDoc()->encoding));
    return enc == szEncoding;
}

bool CDocument::Save(BSE::IBasicStream<unsigned char>* pStream, bool bDeclaration) {
    if (!m_pNode || BSE::IsNull(pStream))
        return true;
    // No encoder is attached, so libxml2's internal UTF-8 goes to the stream unchanged. The null
    // close callback leaves the stream open.
    xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(WriteCallback, nullptr, pStream, nullptr);
    if (!buf)
        return true;
    if (bDeclaration) {
        // Dumping the document node itself writes the XML declaration as well. The other branch
        // dumps the top-level nodes one by one to avoid it and ends each with a line feed.
        xmlNodeDumpOutput(buf, GetXmlDoc(), m_pNode, 0, 1, "utf-8");
    } else {
        for (xmlNodePtr c = m_pNode->children; c; c = c->next) {
            xmlNodeDumpOutput(buf, GetXmlDoc(), c, 0, 1, "utf-8");
            xmlOutputBufferWrite(buf, 1, "\n");
        }
    }
    // Closing flushes what is still buffered through WriteCallback, so the stream has to be usable
    // up to this point.
    xmlOutputBufferClose(buf);
    return true;
}

} // namespace XML
