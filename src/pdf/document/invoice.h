// Electronic invoices carried as associated files of PDF/A-3 documents: ZUGFeRD 1.0, 2.0 and
// 2.1, Factur-X 1.0 and XRechnung.
//
// An invoice type is a mask of one bit per family and profile (kInvoice... below); detection
// may answer several bits, attaching needs exactly one after NormalizeInvoiceType. The XML is
// parsed as untrusted input: no network, no DTD, no entity substitution.
#pragma once

#include <cstdint>

#include "base/errorcontext.h"
#include "base/string.h"
#include "xmp/xmlnode.h"

namespace XMP {
class CSchemaDescriptionPool;
}

namespace PDF {

class CEmbeddedFile;
class CXMPEnvironment;

// The internet domains in the guideline identifiers: the European standards body that
// publishes EN 16931, the Factur-X publisher and the ZUGFeRD publisher.
extern const char* const kInvoiceDomainCen;
extern const char* const kInvoiceDomainFacturX;
extern const char* const kInvoiceDomainZugferd;

constexpr uint32_t kInvoiceZugferd1 = 0x7;        // ZUGFeRD 1.0 BASIC, COMFORT, EXTENDED
constexpr uint32_t kInvoiceZugferd20 = 0xF8;      // ZUGFeRD 2.0 MINIMUM .. EXTENDED
constexpr uint32_t kInvoiceFacturX = 0x1F00;      // Factur-X 1.0 MINIMUM .. EXTENDED
constexpr uint32_t kInvoiceZugferd21 = 0x7E000;   // ZUGFeRD 2.1 MINIMUM .. EXTENDED and XRechnung
constexpr uint32_t kInvoiceXRechnung = 0x40000;
constexpr uint32_t kInvoiceZugferdAll = 0x7E0FF;  // every ZUGFeRD bit
constexpr uint32_t kInvoiceUnknownProfile = 0x7FFF8;
constexpr uint32_t kInvoiceAll = 0x7FFFF;

// The mask of an option word ("zf1bas" .. "zf21xr", the group words "zf", "fx", "zf2min" ..);
// 0 for any other word. Exact and case-sensitive.
uint32_t ParseInvoiceType(const char* szWord);
// Factur-X wins over ZUGFeRD, ZUGFeRD 2.1 over 1.0 and 2.0; the single bit left, or 0.
uint32_t NormalizeInvoiceType(uint32_t nType);
// The family and profile of the embedded file's XML; 0 when it is no invoice. The guideline
// ID read goes to the out string (empty when none).
uint32_t DetectInvoiceType(CEmbeddedFile* pFile, CXMPEnvironment* pEnvironment, BSE::IErrorContext* pErrorContext,
                           BSE::CBasicString<unsigned short>& guidelineID);
// The mask of a guideline ID of a cross-industry invoice; kInvoiceUnknownProfile when unmatched.
uint32_t GetGuidelineType(const unsigned short* szID);

// The lookups of a type; null when no row applies (the relationship, level and version need
// a single bit).
const unsigned short* GetInvoiceFileName(uint32_t nType);
const char* GetInvoiceRelationship(uint32_t nType);
const unsigned short* GetInvoiceConformanceLevel(uint32_t nType);
const unsigned short* GetInvoiceNamespace(uint32_t nType);
const unsigned short* GetInvoicePrefix(uint32_t nType);
const unsigned short* GetInvoiceDescription(uint32_t nType);
XMP::CSchemaDescriptionPool* GetInvoiceSchemaDescription(uint32_t nType, CXMPEnvironment* pEnvironment);
// "1.0", "2p0", or for XRechnung the "%d.%d" read behind "xrechnung_" in the ID (empty when
// it does not match).
BSE::CBasicString<unsigned short> GetInvoiceVersion(uint32_t nType, const unsigned short* szGuidelineID);

} // namespace PDF

namespace XML {

// The text content of a valid node, or null.
const unsigned short* GetNodeText(CNode* pNode);
// The first child element of a valid node with the namespace and local name, or null.
CElement* FindChildElement(CNode* pNode, const unsigned short* szNamespace, const unsigned short* szLocalName);

} // namespace XML
