// The visitor over a graph of PDF objects.
//
// Traverse looks at the kind of an object and calls the hook for that kind; the hooks of
// dictionaries, arrays and indirect objects walk into their parts and call Traverse again for
// each part. Every operation answers an object pointer (a new reference): the traverser itself
// answers the object it visited, a subclass whatever it made of it.
//
// Cycles end at locked objects: an indirect object stays locked while its value and stream are
// walked, so a reference back to it is not entered again. Nothing else is remembered: an object
// reached along several paths is walked each time.
//
// The walk recurses once per level of nesting. Traverse counts the levels; an object reached
// deeper than kMaxDepth levels is not entered: Traverse calls no hook, traces the line
// "Traverse: nesting too deep" (severity E, component "PDF Object"), sets the flag answered by
// IsDepthExceeded, so that a caller can tell that the walk was cut short, and answers what
// OnDepthExceeded answers: the object as it is here; a subclass that builds new objects answers
// something else (the copier answers null, so the value is dropped from the copy).
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

class CObjectTraverser {
public:
    // The deepest nesting that is entered (Traverse calls along one path).
    static constexpr int kMaxDepth = 4096;

    CObjectTraverser() = default;

    // Dispatches on the kind: null (and kind 0) to TraverseNull, 1 boolean, 2 integer, 3 real,
    // 4 string, 5 name, 6 array, 7 dictionary, 8 stream data, 9 indirect object; any other kind
    // calls no hook and answers the object.
    virtual CObjectPtr Traverse(CObject* pObject);
    virtual CObjectPtr TraverseNull(CObject* pObject);
    virtual CObjectPtr TraverseBoolean(CObject* pObject);
    virtual CObjectPtr TraverseInteger(CObject* pObject);
    virtual CObjectPtr TraverseReal(CObject* pObject);
    virtual CObjectPtr TraverseString(CObject* pObject);
    virtual CObjectPtr TraverseName(CObject* pObject);
    // TraverseEntry for each entry in the dictionary's order (results dropped).
    virtual CObjectPtr TraverseDictionary(CObject* pObject);
    // TraverseElement for each element in index order (results dropped).
    virtual CObjectPtr TraverseArray(CObject* pObject);
    virtual CObjectPtr TraverseStream(CObject* pObject);
    // A locked object is answered at once. Otherwise the object is locked (and so loaded), its
    // value and its stream object (null for objects that are not streams) are traversed, and
    // it is unlocked.
    virtual CObjectPtr TraverseIndirectObject(CObject* pObject);
    // What Traverse answers for the element.
    virtual CObjectPtr TraverseElement(int nIndex, CObject* pElement);
    // The key is the name's text without the slash; what Traverse answers for the value.
    virtual CObjectPtr TraverseEntry(const char* szKey, CObject* pValue);

    virtual ~CObjectTraverser() = default;

    // True once some walk of this traverser reached the depth limit.
    bool IsDepthExceeded() const { return m_bDepthExceeded; }
    void ClearDepthExceeded() { m_bDepthExceeded = false; }

protected:
    // What Traverse answers for an object that lies deeper than kMaxDepth (no hook is called).
    virtual CObjectPtr OnDepthExceeded(CObject* pObject) { return pObject; }
    // How many Traverse calls are active (the nesting of the object being walked).
    int GetDepth() const { return m_nDepth; }

private:
    int m_nDepth = 0;
    bool m_bDepthExceeded = false;
};

} // namespace PDF
