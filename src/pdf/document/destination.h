// A destination resolved to its explicit array [page /Fit ...]: from a name (the catalog's
// Dests), a string (the Names Dests tree), a dictionary (its D) or the array itself.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

class CDocument;

class CDestination : public CObjectPtr {
public:
    // Resolves the destination object in the document; empty when it does not resolve.
    CDestination(CDocument* pDocument, const CObjectPtr& pDestination);
    // Holds the object as it is.
    explicit CDestination(const CObjectPtr& pArray = CObjectPtr()) : CObjectPtr(pArray) {}
    virtual ~CDestination() = default;
    CDestination(const CDestination&) = default;
    CDestination& operator=(const CDestination&) = default;

    // Element 0, or null.
    CObjectPtr GetPageObject() const;
    // The page's number in the document: an indirect page through the page tree (0 when it
    // is no page of the document, or when the array has no element 0); an integer (a remote
    // destination) plus 1.
    int GetPageNumber(CDocument* pDocument) const;
    // The fit type (element 1's name), or null.
    const char* GetType() const;
    CObjectPtr GetLeft() const;
    CObjectPtr GetTop() const;
    CObjectPtr GetRight() const;
    CObjectPtr GetBottom() const;
    CObjectPtr GetZoom() const;

private:
    CObjectPtr ElementFor(const char* const* pTypes, const int* pIndexes, int n) const;
};

} // namespace PDF
