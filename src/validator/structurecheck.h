// The logical-structure and tree helpers of the validator that the converter uses too: the
// table of standard structure types, the Order look-up of optional content and bounds of the
// tree walks.
#pragma once

#include <cstdint>

#include "pdf/document/nametree.h"
#include "pdf/document/ocg.h"
#include "pdf/objects/object.h"

namespace PDF {

// Bounds of the walks over trees a hostile file can shape at will.
// Name trees, number trees and the field hierarchy end at kMaxTreeDepth (nametree.h), arrays
// nested in an optional content Order at kMaxOrderDepth (ocg.h), as the document layer's walks.
constexpr long long kMaxOrderSteps = 1000000;
constexpr int kMaxConfigsCompared = 1000;   // optional content configurations compared by name
constexpr int kMaxStructDepthHint = 400;    // deeper structure is hinted to the converter

class CStandardStructTypes {
public:
    struct SRow {
        const char* m_szName;
        uint16_t m_nMinCompliance;
        const char* m_szSubstitute;
    };
    // The row of a standard type, or null.
    static const SRow* Find(const char* szName);
};

// True when an element of the Order array, or of any array nested in it, has the object's
// number. Ends on arrays that hold themselves.
bool OrderContains(CObject* pObject, CObject* pOrder);
// A new direct array holding the object.
CObjectPtr MakeArrayOf(const CObjectPtr& pObject);

} // namespace PDF
