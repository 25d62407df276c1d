// What the object copiers share: the copy of a container and the registration of their files.
#pragma once

#include "pdf/objects/object.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/traverser.h"

namespace PDF {

// A new dictionary with the traverser's TraverseEntry result for each entry of the source (a
// null result leaves the entry out); null for a null source.
CObjectPtr CopyDictionaryEntries(CObjectTraverser& traverser, CObject* pSource);
// A new array of the source's size with the traverser's TraverseElement result at each index;
// null for a null source.
CObjectPtr CopyArrayElements(CObjectTraverser& traverser, CObject* pSource);

// The files of a copier: when both are given, the target registers the source and the source
// records the target (each once). True when both are given and registered.
bool RegisterCopyFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile);

} // namespace PDF
