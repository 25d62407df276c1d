// The roles of objects met during the copy: key tables (a dictionary of a known kind, whose
// entries give the roles of its values) and leaf tags (an object of a known meaning). A role
// is identified by its address alone; the lookup takes the first entry that matches.
#pragma once

#include <initializer_list>
#include <string>

#include "pdf/objects/name.h"
#include "pdf/objects/object.h"

namespace PDF {

struct KeyTableEntry {
    const char* key; // null ends a table; a key beginning with "*" matches every key
    const KeyTableEntry* link;
};

extern const KeyTableEntry CatalogKeys[];
extern const KeyTableEntry PageKeys[];
extern const KeyTableEntry AnnotationKeys[];
extern const KeyTableEntry BorderStyleKeys[];
extern const KeyTableEntry AppearanceCharacteristicsKeys[];
extern const KeyTableEntry ActionKeys[];
extern const KeyTableEntry AdditionalActionsKeys[];
extern const KeyTableEntry AcroFormKeys[];
extern const KeyTableEntry FieldKeys[];
extern const KeyTableEntry ResourcesKeys[];
extern const KeyTableEntry ExtGStateResourceKeys[];
extern const KeyTableEntry EncodingResourceKeys[];
extern const KeyTableEntry ColorSpaceResourceKeys[];
extern const KeyTableEntry PatternResourceKeys[];
extern const KeyTableEntry ShadingResourceKeys[];
extern const KeyTableEntry XObjectResourceKeys[];
extern const KeyTableEntry FontResourceKeys[];
extern const KeyTableEntry PropertiesResourceKeys[];
extern const KeyTableEntry ExtGStateKeys[];
extern const KeyTableEntry SoftMaskKeys[];
extern const KeyTableEntry TransparencyGroupKeys[];
extern const KeyTableEntry ShadingPatternKeys[];
extern const KeyTableEntry TilingPatternKeys[];
extern const KeyTableEntry ShadingKeys[];
extern const KeyTableEntry FunctionKeys[];
extern const KeyTableEntry ImageKeys[];
extern const KeyTableEntry FormKeys[];
extern const KeyTableEntry FontKeys[];
extern const KeyTableEntry Type3FontKeys[];
extern const KeyTableEntry FontDescriptorKeys[];
extern const KeyTableEntry DeviceNAttributesKeys[];
extern const KeyTableEntry ColorantsKeys[];
extern const KeyTableEntry SeparationInfoKeys[];
extern const KeyTableEntry OutputIntentKeys[];
extern const KeyTableEntry OptionalContentKeys[];
extern const KeyTableEntry OptionalContentConfigKeys[];
extern const KeyTableEntry PermsKeys[];
extern const KeyTableEntry DocMDPKeys[];
extern const KeyTableEntry SignatureKeys[];
extern const KeyTableEntry StructTreeRootKeys[];
extern const KeyTableEntry StructElemKeys[];
extern const KeyTableEntry IdTreeKeys[];
extern const KeyTableEntry ObjectReferenceKeys[];
extern const KeyTableEntry MarkedContentReferenceKeys[];
extern const KeyTableEntry NamesKeys[];
extern const KeyTableEntry NameTreeKeys[];
extern const KeyTableEntry NameTreeNodeKeys[];
// The Dests name tree, whose values are destinations: its root, its nodes and their Names.
extern const KeyTableEntry DestsTreeKeys[];
extern const KeyTableEntry DestsTreeNodeKeys[];
extern const KeyTableEntry DestsNamesTag[];
extern const KeyTableEntry NumberTreeKeys[];
extern const KeyTableEntry NumberTreeNodeKeys[];
extern const KeyTableEntry ViewportKeys[];
extern const KeyTableEntry GeoMeasureKeys[];
extern const KeyTableEntry RectilinearMeasureKeys[];
extern const KeyTableEntry NumberFormatKeys[];

// Leaf tags: empty tables, so a lookup in them finds nothing.
extern const KeyTableEntry NumberTag[];
extern const KeyTableEntry IntegerTag[];
extern const KeyTableEntry NumberArrayTag[];
extern const KeyTableEntry PathTag[];
extern const KeyTableEntry PageBoxTag[];
extern const KeyTableEntry ColorSpaceTag[];
extern const KeyTableEntry ICCProfileTag[];
extern const KeyTableEntry XObjectTag[];
extern const KeyTableEntry PatternTag[];
extern const KeyTableEntry ImageMaskTag[];
extern const KeyTableEntry ImageSoftMaskTag[];
extern const KeyTableEntry AlternateImagesTag[];
extern const KeyTableEntry OPITag[];
extern const KeyTableEntry ReferenceXObjectTag[];
extern const KeyTableEntry GroupAttributesTag[];
extern const KeyTableEntry ThumbnailTag[];
extern const KeyTableEntry DestTag[];
extern const KeyTableEntry RemoteDestTag[];
extern const KeyTableEntry FileSpecTag[];
extern const KeyTableEntry AssociatedFilesTag[];
extern const KeyTableEntry ActionTargetTag[];
extern const KeyTableEntry AppearanceTag[];
extern const KeyTableEntry FieldValueTag[];
extern const KeyTableEntry BorderEffectTag[];
extern const KeyTableEntry FixedPrintTag[];
extern const KeyTableEntry WidthsTag[];
extern const KeyTableEntry VerticalWidthsTag[];
extern const KeyTableEntry EncodingTag[];
extern const KeyTableEntry SimpleFontEncodingTag[];
extern const KeyTableEntry CIDFontEncodingTag[];
extern const KeyTableEntry CIDSystemInfoTag[];
extern const KeyTableEntry CharProcsTag[];
extern const KeyTableEntry FDTag[];
extern const KeyTableEntry FontStyleTag[];
extern const KeyTableEntry FontFileTag[];
extern const KeyTableEntry PropertyListTag[];
extern const KeyTableEntry OcgArrayTag[];
extern const KeyTableEntry SignatureReferencesTag[];
extern const KeyTableEntry SignatureReferenceTag[];
extern const KeyTableEntry StructTextTag[];
extern const KeyTableEntry StructContentObjectTag[];
extern const KeyTableEntry OutlinesTag[];
extern const KeyTableEntry OutlineItemTag[];
extern const KeyTableEntry DocumentInfoTag[];
extern const KeyTableEntry CollectionTag[];
extern const KeyTableEntry MarkInfoTag[];
extern const KeyTableEntry ThreadsTag[];
extern const KeyTableEntry SpiderInfoTag[];
extern const KeyTableEntry ViewerPreferencesTag[];
extern const KeyTableEntry DestsTag[];
extern const KeyTableEntry PageLabelsTag[];
extern const KeyTableEntry PieceInfoTag[];
extern const KeyTableEntry BeadsTag[];
extern const KeyTableEntry TransitionTag[];
extern const KeyTableEntry BoxColorInfoTag[];
extern const KeyTableEntry MeasureTag[];

// The role of the value under the key of a dictionary of the role; null when none.
const KeyTableEntry* FindKeyTag(const void* pTable, const char* szKey);
// The role an object has by its Type (first) or Subtype entry; null when neither is known.
const KeyTableEntry* ClassifyObject(CObject* pObject);
// Whether the name is one of the annotation subtypes.
bool IsAnnotationSubtype(const char* szSubtype);
// Whether the dictionary is an action without Type: its S names a type of action.
bool IsActionWithoutType(CObject* pObject);
// Whether the object is a destination as a go-to action's copy leaves it: an array, a name or a
// string (a named destination).
bool IsDestinationValue(CObject* pObject);
// Whether the copy of an action is one: a dictionary (no stream) whose S is a name and whose
// Type, where it has one, is Action.
bool IsActionDictionary(CObject* pObject);
// Whether the dictionary holds an entry whose key is none of those given.
bool HasEntriesBeside(CObject* pDictionary, std::initializer_list<const char*> keys);
// Whether the role is one of numbers (a number, an integer, an array of numbers, a box, widths).
bool IsNumbersRole(const void* pRole);
// The first element of a composite font's DescendantFonts (as it stands: a reference stays one);
// null when there is none.
CObjectPtr FirstDescendant(CObject* pFont);
// Whether a Subtype is a CIDFont's.
bool IsCIDFontSubtype(CObject* pSubtype);
// Whether the composite font's first descendant is a CIDFont: a dictionary other than the font,
// with a CIDFont's Subtype.
bool HasCIDFontDescendant(CObject* pFont);
// The number of inputs of the tint transform of a Separation or DeviceN array (a direct one,
// also one that lost its alternate and tint transform), or 0 for another value and where it is
// not known.
int TintInputs(const CObjectPtr& pArray);
// The last object of a chain of references (the object itself when its value is none, or when
// it is no reference), or null for a chain that loops or runs on.
CObjectPtr LastOfReferenceChain(CObject* pObject);
// The object itself, or the value of an indirect object; null when that value is a reference
// again (a chain of references, which may loop, counts as missing).
CObjectPtr DirectValue(CObject* pObject);
// Whether the name is one of the four rendering intents that PDF/A allows (false for null),
// and whether a value is such a name (through a reference).
bool IsStandardRenderingIntent(const char* szName);
bool IsStandardRenderingIntent(CObject* pValue);
// The device family of a colour-space name, abbreviations too (0 gray, 1 RGB, 2 CMYK); -1 for
// another name or an object that is no name.
int DeviceFamilyOfName(CObject* pName);
// The name of a device family's space (DeviceGray, DeviceRGB, DeviceCMYK); null for another.
const char* DeviceNameOfFamily(int nFamily);
// Whether a tiling pattern is uncoloured as content reads it: its PaintType a number whose
// integer part is 2 (a real one too, a damaged file's), coloured for any other.
bool IsUncolouredTilingPattern(CObject* pPattern);

} // namespace PDF
