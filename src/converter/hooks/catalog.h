// Small operations of the catalog hook and the optional-content rules that need no converter:
// searches through optional-content lists, the visibility of one group in a configuration, and
// the root and flat name of a form field. Every search is bounded on hostile input: arrays that
// contain themselves are searched once, and Parent chains longer than kMaxFieldChain count as
// broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/palettevector.h"
#include "pdf/objects/object.h"

namespace PDF {

// Parent links followed at most from a field up to its root.
constexpr int kMaxFieldChain = 1024;
// Nodes of a form's field tree walked at most.
constexpr size_t kMaxFieldNodes = 100000;
// UTF-16 units of a flat field name at most (its end is kept), so that it stays a PDF/A string.
constexpr size_t kMaxFlatFieldName = 16000;

// Whether the array, or an array nested in it at any depth, has an element with the same object
// (the same object number for indirect objects) as the object. Nested arrays are searched once.
bool ContainsObject(CObject* pArray, CObject* pObject);

// Whether the array, or an array nested in it at any depth, holds an indirect object whose flags
// (object numbers 1 to size - 1) have the bit of a group the document uses (0x80000). False for
// a null array.
bool ReferencesUsedOcg(CObject* pArray, const BSE::CPaletteVector& objectFlags);

// Makes the configuration show (bOn) or hide one group, honouring its BaseState: the group is
// added to or removed from ON or OFF (arrays created when missing; elements compared by object).
void SetOCGVisibility(CObject* pConfiguration, CObject* pGroup, bool bOn);

// Whether a dictionary has a field's type and kids: a field node whatever Subtype or Type a
// damaged object gave it (an annotation has no kids).
bool HasFieldTypeAndKids(CObject* pNode);

// The field's Parent when it names a dictionary; null when it has none or a value of another
// kind (a damaged name or number, an object the file lost, a stream) or a node of the page tree
// or the catalog, which viewers read as no parent.
CObjectPtr FieldParent(CObject* pField);

// The field and its Parent chain (FieldParent links) up to the root, the field first; stops
// before a parent met already (bLoop) and after kMaxFieldChain parents (bTooLong).
std::vector<CObjectPtr> ParentChain(CObject* pField, bool& bLoop, bool& bTooLong);

// The field's entry as the copy's field inherits it, the field's own first: up the chain of
// FieldParent links (at most kMaxFieldChain, a loop ending it), a field type of another kind
// than a name, which the copy leaves out, passed over. Null when no node has the entry.
CObjectPtr CopiedFieldAttribute(CObject* pField, const char* szKey);
// The field's entry (FT only as a name) at the field or the first node above it, the next node
// given by parent; a node for which inheritsInInput is true answers as CopiedFieldAttribute does.
CObjectPtr FieldAttributeAlong(CObject* pField, const char* szKey, const std::function<CObjectPtr(CObject*)>& parent,
                               const std::function<bool(CObject*)>& inheritsInInput = nullptr);

// The root of the field's Parent chain (the field itself without a Parent); null when the chain
// is broken: it loops, a Parent's Kids do not list the child, or it is longer than
// kMaxFieldChain (traced), or a Parent is a dictionary of its own (no object). The chain ends
// below a widget (IsKidOfWidget).
CObjectPtr FindFieldRoot(CObject* pField);

// Whether the field's Parent is a field node (no widget, no object of a Type) whose Kids list
// the field: the field is that node's kid, not that of another field whose Kids list it too.
bool IsListedByItsParent(CObject* pField);

// Whether the field's Parent is a widget whose Kids list the field (a damaged file's field node
// that took a widget's Subtype, or a widget with Kids): the widget's copy is an annotation's and
// lists no kids, so the field is a top-level field of the copy.
bool IsKidOfWidget(CObject* pField);

// Appends the field's partial names (T) from the root down to the field, joined with "_". A
// loop ends the chain where it comes back; at most kMaxFieldChain parents are followed, and a
// longer result keeps its last kMaxFlatFieldName units.
void GetFlatFieldName(CObject* pField, std::u16string& text);

} // namespace PDF
