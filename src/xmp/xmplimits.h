// Named bounds of the XML, RDF and XMP layers, so that hostile input is refused the same
// way everywhere. libxml2 itself (used without its "huge" option) bounds the nesting depth
// of elements to 256, the length of names and texts, and entity expansion.
#pragma once

#include <cstddef>

namespace XML {

// Attributes (namespace declarations included) in one start tag. libxml2 checks the
// attributes of a tag pairwise for duplicates, so the count must stay small.
constexpr int kMaxAttributesPerElement = 4096;
// Namespace declarations in scope at one element; libxml2 searches them linearly for
// every prefixed name.
constexpr int kMaxNamespacesInScope = 1024;
// XInclude passes of ProcessXIncludes.
constexpr int kMaxXIncludePasses = 16;
// The text that the entity references of a document stand for may be at most this many times
// the document's bytes; a document beyond it is refused (libxml2 bounds only the expansion it
// does itself while parsing, and references are kept as such there).
constexpr size_t kMaxEntityAmplification = 10;
// Entities referring to entities, at most this deep.
constexpr int kMaxEntityNesting = 40;

} // namespace XML

namespace XMP {

// Nesting of RDF resources read into one XMP tree (references between named resources can
// chain far beyond the nesting of the XML).
constexpr int kMaxResourceDepth = 256;
// Resource visits per reading, per property and resource of the graph: a resource that is
// the value of many properties is read again for each of them.
constexpr int kResourceVisitsPerNode = 4;
// How far an rdf:_N item may lie beyond the properties of its array resource.
constexpr unsigned int kMaxArrayGap = 1024;

} // namespace XMP
