// Helpers shared by the content, colour, image, graphics-state, form, pattern, shading and
// output-intent checks of the validator: key-table kinds, small readers of PDF values, the
// colour-space context description and the structural comparison of PDF objects.
#pragma once

#include <cstdint>

#include "colour/pdfcolorspace.h"
#include "pdf/objects/object.h"
#include "validator/contextdesc.h"
#include "validator/validator.h"

namespace PDF {

class CDocument;

namespace checkkinds {
constexpr uint32_t kBoolean = 0x1, kInteger = 0x2, kReal = 0x4, kNumber = 0x8, kString = 0x10, kName = 0x20,
                   kDict = 0x40, kArray = 0x80, kArrayOfBool = 0x100, kArrayOfInt = 0x200, kArrayOfReal = 0x400,
                   kStream = 0x4000, kNotRecommended = 0x40000, kRequired = 0x100000;
} // namespace checkkinds

template <size_t N> CValidator::KeyTable MakeKeyTable(const CValidator::KeySpec (&rows)[N]) {
    return CValidator::KeyTable{rows, static_cast<int>(N)};
}

// The kind text of a value that CheckKeys rejects under a row of the kinds, or null when it
// accepts the kind (numbers of any kind under a number's row, each element of an array whose
// row asks for elements of a kind; the bounds of numbers aside). *pElement is the index of the
// element it rejects, or -1.
const char* RejectedKind(uint32_t nKinds, const CObjectPtr& pValue, int* pElement);

// The issue CheckKeys raises for the value (not null) under the row: of a kind the row does not
// accept, an array with an element of another kind or fewer elements than the row asks, a name
// other than the row's; null when it raises none, or when the row is of a later version than the
// code. (The bounds of numbers aside.) The caller owns the issue.
BSE::CError* RejectedRowValue(const CValidator::KeySpec& row, const CObjectPtr& pValue, TPDFCompliance nCode);

// The row the font descriptor's tables have for the key (the kinds and versions the analysis
// accepts there), or null.
const CValidator::KeySpec* DescriptorRowOf(const char* szKey);

// The row the table of an embedded CMap's stream dictionary has for the key, or null.
const CValidator::KeySpec* CMapRowOf(const char* szKey);

// Small readers: null-safe, false or the default for a missing value or another type.
bool IsTrue(const CObjectPtr& p);
bool IsNumber(const CObjectPtr& p);
int64_t IntegerOr(const CObjectPtr& p, int64_t nDefault);
// A name's text, else null.
const char* NameOf(const CObjectPtr& p);
// The object's indirect number, else 0.
int ObjectNumber(CObject* p);

// Structural equality of two PDF objects: numbers within a relative 1e-4, dictionaries without
// their Filter, Length and DecodeParms, streams by their decoded data; cycles compare false.
bool ObjectsEqual(const CObjectPtr& a, const CObjectPtr& b);

// Whether the space is ICC-based CMYK, looking through DefaultCMYK of the resources, Indexed
// bases and Pattern underlying spaces.
bool IsICCBasedCMYK(CColorSpace* pSpace, CDocument* pDocument, CResources* pResources);

// Locks an indirect object for a scope; IsEntered is false when it was locked already.
class CScopedLock {
public:
    explicit CScopedLock(CObject* p);
    ~CScopedLock();
    bool IsEntered() const { return m_bEntered; }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CObject* m_p = nullptr;
    bool m_bEntered = true;
};

} // namespace PDF
