// The built-in schema sets 0 to 11: the general XMP schemas (sets 0 and 1), the PDF/A
// identification and extension container schemas (sets 2 to 4), the invoice schemas
// (sets 5 to 8), and the schemas for recognised barcodes, PDF/UA identification and
// producer control (sets 9 to 11).
//
// Every function interns its namespaces in the given URI pool and answers a new pool (with
// one reference for the caller) over the parent when one is given, else a root pool.
#pragma once

#include "xmp/schema.h"

namespace XMP {

// The web host of the system's own namespaces (recognised barcodes, producer control and
// the qualifiers of extension schemas).
extern const char* const kOwnNamespaceHost;

// Namespaces of the PDF/A extension schema structures and of the identification schema.
extern const char* const kNsPdfAId;
extern const char* const kNsPdfAExtension;
extern const char* const kNsPdfASchema;
extern const char* const kNsPdfAProperty;
extern const char* const kNsPdfAType;
extern const char* const kNsPdfAField;
// The namespace of the system's qualifiers in extension schemas.
extern const char* const kNsSchemaCustom;

using CSchemaPoolPtr = BSE::CObjectPtr<CSchemaDescriptionPool>;

CSchemaPoolPtr CreateXmpSchemaPool0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent, bool bUnsealed);
CSchemaPoolPtr CreateXmpSchemaPool1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent, bool bUnsealed);
CSchemaPoolPtr CreatePdfA1SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed);
CSchemaPoolPtr CreatePdfA2SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed);
CSchemaPoolPtr CreatePdfA3SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed);
CSchemaPoolPtr CreateZugferdRcSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                         bool bUnsealed);
CSchemaPoolPtr CreateZugferd1SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                        bool bUnsealed);
CSchemaPoolPtr CreateZugferd2SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                        bool bUnsealed);
CSchemaPoolPtr CreateFacturXSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                       bool bUnsealed);
CSchemaPoolPtr CreateOcrSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent, bool bUnsealed);
CSchemaPoolPtr CreatePdfUaSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed);
CSchemaPoolPtr CreateProducerControlSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                               bool bUnsealed);

// The pool of PDF/A part 1, 2 or 3 (sets 2, 3, 4) over its general set (0 or 1), both
// made anew with the parents and flags the environment uses; null for another part.
CSchemaPoolPtr CreatePdfASchemaPool(XML::CUriPool* pUriPool, int iPart);

} // namespace XMP
