// The copy of a container by a copier, shared by the object copiers.
#pragma once

#include "pdf/objects/object.h"
#include "pdf/objects/traverser.h"

namespace PDF {

// A new dictionary with the traverser's TraverseEntry result for each entry of the source (a
// null result leaves the entry out); null for a null source.
CObjectPtr CopyDictionaryEntries(CObjectTraverser& traverser, CObject* pSource);
// A new array of the source's size with the traverser's TraverseElement result at each index;
// null for a null source.
CObjectPtr CopyArrayElements(CObjectTraverser& traverser, CObject* pSource);

} // namespace PDF
