// The document-level classes: outlines, threads and beads, page labels, the names dictionary,
// optional-content properties and configurations, the structure tree's trees; and the complete
// list of classes with a prototype.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lookup_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// Every class of the schema that has a prototype, by its name.
const char* const kDocPrototypeNames[] = {
    "C3DAnnot", "CABCBasedColorSpace", "CAcroForm", "CAction", "CAdditionalActions", "CAlternate",
    "CAnnotArray", "CAnnotFlags", "CAppearance", "CAppearanceCharacteristics", "CAppearanceStream",
    "CAppearanceSubdictionary",
    "CArrayImp<CAltType<CName, CFunction>, CAltType<CName, CFunction>, CAltType<CName, CFunction>, CAltType<CName, CFunction>>",
    "CArrayImp<CFont, CReal>", "CArrayImp<CInteger, CInteger>", "CArrayImp<CString, CString>",
    "CArrayImpRep<CAction>", "CArrayImpRep<CAltType<CAnnot, CTextString>>",
    "CArrayImpRep<CAltType<CFormField, CTextString>>", "CArrayImpRep<CAlternate>",
    "CArrayImpRep<CArrayImpRep<COCGroup>>", "CArrayImpRep<CBead>", "CArrayImpRep<CCRL>",
    "CArrayImpRep<CCert>", "CArrayImpRep<CInteger, CAltType<CStructElem, CStructElemParents>>",
    "CArrayImpRep<CInteger, CPageLabel>", "CArrayImpRep<CInteger>", "CArrayImpRep<CName>",
    "CArrayImpRep<CNameTree<CAltType<CDestinationArray, CDestinationDict>>>",
    "CArrayImpRep<CNameTree<CAppearanceStream>>", "CArrayImpRep<CNameTree<CEmbeddedFileSpec>>",
    "CArrayImpRep<CNameTree<CPage>>", "CArrayImpRep<CNameTree<CStructElem>>",
    "CArrayImpRep<CNumberTree<CAltType<CStructElem, CStructElemParents>>>",
    "CArrayImpRep<CNumberTree<CPageLabel>>", "CArrayImpRep<COCConf>", "CArrayImpRep<COCGroup>",
    "CArrayImpRep<COCSP>", "CArrayImpRep<COutputIntent>", "CArrayImpRep<CPage>", "CArrayImpRep<CReal>",
    "CArrayImpRep<CSigRef>", "CArrayImpRep<CString, CAltType<CDestinationArray, CDestinationDict>>",
    "CArrayImpRep<CString, CAppearanceStream>", "CArrayImpRep<CString, CEmbeddedFile>",
    "CArrayImpRep<CString, CEmbeddedFileSpec>", "CArrayImpRep<CString, CPage>",
    "CArrayImpRep<CString, CStructElem>", "CArrayImpRep<CStructElem>", "CArrayImpRep<CTextString>",
    "CArrayImpRep<CThread>", "CArrayImpRep<CXFA>", "CAssociatedFileSpec", "CAssociatedFilesArray", "CBead",
    "CBoolean", "CBorderEffect", "CBorderStyle", "CBoxColorInfo", "CCIDFontType0", "CCIDFontType2", "CCIDSet",
    "CCIDSystemInfo", "CCIDToGIDMap", "CCIDWidths", "CCIDWidthsSlice", "CCRL", "CCaretAnnot", "CCatalog",
    "CCatalogPiece", "CCert", "CCharProc", "CCharProcs", "CCharSet", "CCircleAnnot", "CCollection",
    "CCollectionField", "CCollectionFolder", "CCollectionSchema", "CCollectionSort", "CColorKeyMask",
    "CColorSpaceResources", "CColoredPatternColorSpace", "CContent", "CContents", "CDSS", "CDecodeParms",
    "CDecodeParmsArray", "CDefaultOCConf", "CDescendantFonts", "CDestinationArray", "CDestinationDict",
    "CDests", "CDeviceColorSpace", "CDeviceNAttrs", "CDeviceNColorSpace", "CDict",
    "CDictImp<CDict, CFieldAnyName<CEncryptionCF>>", "CDictImp<CDict, CFieldAnyName<CFont>>",
    "CDictImp<CDict, CFieldAnyName<CSeparationColorSpace>>", "CDictImp<CDict, CFieldAnyName<CVMQStamp>>",
    "CDifferenceEncoding", "CDifferences", "CDocMDP", "CDocumentMetadata", "CDocumentSig", "CEF",
    "CEmbeddedCMap", "CEmbeddedFile", "CEmbeddedFileParams", "CEmbeddedFileSpec", "CEncrypt",
    "CEncryptStandard", "CEncryptionCF", "CEncryptionF", "CEncryptionLength", "CEncryptionP", "CEncryptionR",
    "CEncryptionV", "CExtGState", "CExtGStateResources", "CFieldFlags", "CFileAttachmentAnnot",
    "CFileSpecDict", "CFileSpecString", "CFilter", "CFilterArray", "CFixedPrint", "CFontBBox",
    "CFontDescFlags", "CFontDescriptor", "CFontDictionary", "CFontFile", "CFontName", "CFontResources",
    "CForm", "CFormField", "CFormFieldWidgetAnnot", "CFormFields", "CFreeTextAnnot", "CGoToEAction", "CGroup",
    "CGroupAttrs", "CHideAction", "CHighlightAnnot", "CICCBasedColorSpace", "CICCProfile", "CImage",
    "CIndexedColorSpace", "CInkAnnot", "CInteger", "CJBIG2DecodeParms", "CJBIG2Globals", "CJavaScriptAction",
    "CLineAnnot", "CLinkAnnot", "CLookupStream", "CMCID", "CMCR", "CMarkInfo", "CMaskImage", "CMatrix",
    "CMetadata", "CMovie", "CMovieActivation", "CMovieAnnot", "CName",
    "CNameTree<CAltType<CDestinationArray, CDestinationDict>>", "CNameTree<CAppearanceStream>",
    "CNameTree<CEmbeddedFileSpec>", "CNameTree<CPage>", "CNameTree<CStructElem>", "CNamedDestinationName",
    "CNamedDestinationString", "CNames", "CNull", "CNumberTree<CAltType<CStructElem, CStructElemParents>>",
    "CNumberTree<CPageLabel>", "COBJR", "COC", "COCConf", "COCGOrder", "COCGroup", "COCMD", "COCProperties",
    "COCSP", "COPI", "COutline", "COutlineItem", "COutputIntent", "CPage", "CPageCount", "CPageLabel",
    "CPageLabels", "CPagePiece", "CPages", "CPagesKids", "CParentTreeNextKey", "CPatternResources", "CPerms",
    "CPolyLineAnnot", "CPolygonAnnot", "CPopupAnnot", "CPredefinedCMap", "CPredefinedEncoding",
    "CPrinterMarkAnnot", "CProcSet", "CProcSetName", "CProperties", "CPropertiesResources", "CRF", "CReal",
    "CRectangle", "CReference", "CResetFormAction", "CResources", "CRichMediaAnnot", "CRichMediaContent",
    "CRichTextStream", "CRichTextString", "CRoleMap", "CSMaskDict", "CSMaskImage", "CScreenAnnot",
    "CSeparation", "CSeparationColorSpace", "CShadingPattern", "CShadingResources", "CSigByteRange",
    "CSigContents", "CSigFieldWidgetAnnot", "CSigM", "CSigPropBuild", "CSigPropBuildApp", "CSigRef",
    "CSignatureFormField", "CSound", "CSoundAnnot", "CSquareAnnot", "CSquigglyAnnot", "CStampAnnot",
    "CStream", "CStrikeOutAnnot", "CString", "CStructElem", "CStructElemKids", "CStructElemParents",
    "CStructParent", "CStructParents", "CStructTreeRoot", "CStyle", "CSubmitFormAction", "CTarget",
    "CTerminalFormField", "CTextAnnot", "CTextString", "CThread", "CThumbnail", "CTilingPattern",
    "CTransition", "CTransparencyGroup", "CTransparencyGroupAttrs", "CTrapNetAnnot", "CTrueTypeFont",
    "CType0Font", "CType0Function", "CType1Font", "CType1Shading", "CType2Function", "CType2Shading",
    "CType3Font", "CType3Function", "CType3Shading", "CType4Function", "CType4Shading", "CType5Shading",
    "CType6Shading", "CType7Shading", "CUCSCMap", "CUR", "CURIAction", "CUncoloredPatternColorSpace",
    "CUnderlineAnnot", "CUnknownAnnot", "CVMQPieceInfo", "CVMQPrivate", "CVMQStamp", "CViewerPreferences",
    "CVolatile<1, CDate>", "CVolatile<1, CInteger>", "CVolatile<1, CName>", "CVolatile<1, CString>",
    "CVolatile<1, CTextString>", "CVolatile<2, CDate>", "CVolatile<2, CInteger>", "CVolatile<2, CString>",
    "CVolatile<2, CTextString>", "CVolatile<4, CDate>", "CVolatile<4, CTextString>", "CWatermarkAnnot",
    "CWeakRef<CBead>", "CWeakRef<CCollectionFolder>", "CWeakRef<CFormField>", "CWeakRef<CMarkupAnnot>",
    "CWeakRef<COutlineItem>", "CWeakRef<CPage>", "CWeakRef<CPages>", "CWeakRef<CStructElem>",
    "CWeakRef<CStructTreeRoot>", "CWeakRef<CThread>", "CWebCaptureInfo", "CWidgetAnnot", "CWidgets",
    "CWidths", "CXFA", "CXObjectResources",
};

// The registry and the written list are compared in both directions, so adding or removing a
// prototype means changing kDocPrototypeNames and both counts of 316 in this test. The name
// comparisons say which class differs, while the counts catch repeats that a set of names hides. A
// final pass calls every lookup function once the names are known to be right.
TEST(SchemaDocument, PrototypeListIsComplete) {
    // A set makes the order of the array irrelevant. It also gives the count by name used further
    // down, where a linear search over the array would otherwise be needed for each registered
    // class.
    std::set<std::string> expected(std::begin(kDocPrototypeNames), std::end(kDocPrototypeNames));
    // The set drops repeats, so an array of 316 entries with one name written twice gives 315 here
    // and fails. ASSERT stops the test at this point, because the comparisons below mean little
    // against a list that is itself wrong.
    ASSERT_EQ(expected.size(), 316u);
    std::set<std::string> named;
    // The registry is read by index from 0 up to GetTypeCount() - 1, which gives its names without
    // going through FindType. FindType is tested on its own below, so a fault in the lookup by
    // name cannot hide a class from this collection.
    for (int i = 0; i < GetTypeCount(); ++i)
        named.insert(GetTypeNameAt(i));
    // This is checked apart from the set of names because the set merges equal names. With 317
    // registered entries of which two share a name, the set would still hold 316 names and both
    // loops below could pass, but this count would fail.
    EXPECT_EQ(GetTypeCount(), 316);
    // Finds names that are expected but not registered. The opposite loop below finds registered
    // names that are not expected. A class that was renamed therefore fails twice, once under its
    // old name and once under its new one.
    for (const std::string& n : expected)
        EXPECT_TRUE(named.count(n)) << n << " has no prototype";
    for (const std::string& n : named)
        EXPECT_TRUE(expected.count(n)) << n << " has a prototype it should not have";
    // Each name's plain lookup answers the prototype of that very class, the same one each time.
    const PDF::CObjectPtr value = Dict();
    // The same empty dictionary is handed to every lookup function, also to those of array, name
    // and number classes such as CWidths or CInteger. The plain lookup of a class has to answer
    // its own prototype without choosing by the kind of the value.
    for (const std::string& n : expected) {
        const TGetType getType = FindType(n.c_str());
        // ASSERT and not EXPECT, because the next lines call through this function pointer and a
        // null one would crash the test program instead of reporting the missing name.
        ASSERT_NE(getType, nullptr) << n;
        // Going from name to function to prototype and back to a name must end where it started.
        // This catches a table row whose name is paired with the lookup function of another class,
        // which the comparison of names above cannot see.
        EXPECT_EQ(GetTypeName(getType(value.Get())), n);
        // The comparison is of addresses, not of names. Other tests compare prototypes by pointer,
        // as WeakAndStrongLinks does with EXPECT_NE, and that has a meaning only when a class
        // answers one and the same object on each call.
        EXPECT_EQ(getType(value.Get()), getType(value.Get())) << n;
    }
    // Family bases and the information dictionary have none.
    for (const char* szBase : {"CInfo", "CAnnot", "CFont", "CXObject", "CMarkupAnnot", "CStructElemKid"})
        EXPECT_EQ(FindType(szBase), nullptr) << szBase;
}

// Each row asks one prototype for the class of one entry or element, without a document around it.
// The prototypes used in several rows are fetched first; the rest are fetched in the row itself.
// Rows that expect no class matter as much as the others, because they pin down which entries the
// schema leaves untyped.
TEST(SchemaDocument, Lookups) {
    // The root has a strong First and a weak Last, so the items are owned along one path only.
    // Prev and Next are keys of items, not of the root, and the rows expect no class for them here
    // even when a dictionary is present.
    const IContext* pOutline = Proto<COutline>();
    // For an item, Next and First are strong while Prev and Last are weak, so following the strong
    // links goes forward and down and never back. Dest is chosen by the kind of value: a name, a
    // string and an array each have their own class, while a dictionary, as in << /D [] >>, has
    // none. Parent, Count and Title stay untyped.
    const IContext* pItem = Proto<COutlineItem>();
    // A weak reference answers for the entries of its target just as the class itself does: Next
    // is again COutlineItem and Prev is again weak. Weakness therefore belongs to the link that
    // was followed and does not spread to the entries found behind it.
    const IContext* pWeakItem = Proto<CWeakRef<COutlineItem>>();
    // Beads form a ring, so just one direction may be strong. N leads on to a CBead, while V, the
    // thread T and the page P are weak. The array rows for threads and beads also show that a
    // repeating array does not look at the position: #7 and even #-1 answer the element class.
    const IContext* pBead = Proto<CBead>();
    const IContext* pWeakBead = Proto<CWeakRef<CBead>>();
    // The root of the label tree has a class of its own, but its Kids lead to plain
    // CNumberTree<CPageLabel> nodes. Nums alternates by position: #2 is even and so a key of class
    // CInteger, #3 is odd and so a CPageLabel. Names belongs to name trees and has no class in a
    // number tree.
    const IContext* pLabels = Proto<CPageLabels>();
    // Names alternates like Nums, with strings as keys: #0 is a CString and #1 a CPage. Limits is
    // a fixed pair and not a repeating array, so #2 lies beyond its two places and has no class.
    // Contrast the Kids row, where #3 still answers a node.
    const IContext* pPageTree = Proto<CNameTree<CPage>>();
    // OCGs takes a dictionary or an array and picks the class by that alone: a dictionary whose
    // Type is /OCMD still answers COCGroup. A name, a direct stream and a missing value have no
    // class. D differs, since a missing D answers CNull, so the rows for missing values cannot be
    // swapped between entries.
    const IContext* pProps = Proto<COCProperties>();
    // ON, OFF and Locked share one class, an array of groups, whereas AS and BaseState have none.
    // Order and RBGroups are asked of CDefaultOCConf instead, and RBGroups has one more level:
    // each element is again an array of groups.
    const IContext* pConf = Proto<COCConf>();
    // The parent tree holds two kinds of value, so its type argument is an alternative, and that
    // alternative reappears in the names of its Nums and Kids arrays. A change to the alternative
    // therefore changes several expected names at once, here and in the prototype list.
    const IContext* pParentTree = Proto<CNumberTree<CAltType<CStructElem, CStructElemParents>>>();
    // The position is looked at first and the kind of value second. #4 is even, so 7 is a key of
    // class CInteger. #1 and #3 are odd, so a dictionary becomes a CStructElem and an array a
    // CStructElemParents. #5 is odd too, and there the same integer 7 fits neither alternative and
    // has no class.
    const IContext* pParentNums = Proto<CArrayImpRep<CInteger, CAltType<CStructElem, CStructElemParents>>>();
    // The ID tree is a name tree over structure elements, so it has Names where the parent tree
    // has Nums, with strings at even places and elements at odd ones. Its values have a single
    // class, with no alternative for an array.
    const IContext* pIDTree = Proto<CNameTree<CStructElem>>();
    // The columns are a label for failures, the prototype asked, the key, the value in PDF syntax
    // and the expected class. A key such as #3 is an array position, an empty value means the
    // entry is missing, and "-" means no class. Missing entries differ from case to case: Last of
    // an item answers CNull, A answers CAction, Stm of CMCR answers CForm and Dest answers none.
    ExpectLookups({
        // Outline root and items.
        {"outline Type", pOutline, "Type", "/Outlines", "CName"},
        {"outline First", pOutline, "First", "<< >>", "COutlineItem"},
        {"outline Last", pOutline, "Last", "<< >>", "CWeakRef<COutlineItem>"},
        {"outline Count", pOutline, "Count", "3", "CInteger"},
        {"outline Prev", pOutline, "Prev", "<< >>", "-"},
        {"outline Next", pOutline, "Next", "<< >>", "-"},
        {"item Prev", pItem, "Prev", "<< >>", "CWeakRef<COutlineItem>"},
        {"item Next", pItem, "Next", "<< >>", "COutlineItem"},
        {"item First", pItem, "First", "<< >>", "COutlineItem"},
        {"item Last", pItem, "Last", "<< >>", "CWeakRef<COutlineItem>"},
        {"item Last missing", pItem, "Last", "", "CNull"},
        {"item Dest name", pItem, "Dest", "/Chapter", "CNamedDestinationName"},
        {"item Dest string", pItem, "Dest", "(Chapter)", "CNamedDestinationString"},
        {"item Dest array", pItem, "Dest", "[1 0 R /Fit]", "CDestinationArray"},
        {"item Dest dictionary", pItem, "Dest", "<< /D [] >>", "-"},
        {"item Dest missing", pItem, "Dest", "", "-"},
        {"item A URI", pItem, "A", "<< /S /URI >>", "CURIAction"},
        {"item A missing", pItem, "A", "", "CAction"},
        {"item SE", pItem, "SE", "<< /S /H1 >>", "CStructElem"},
        {"item Parent", pItem, "Parent", "<< >>", "-"},
        {"item Count", pItem, "Count", "2", "-"},
        {"item Title", pItem, "Title", "(t)", "-"},
        {"weak item Next", pWeakItem, "Next", "<< >>", "COutlineItem"},
        {"weak item Prev", pWeakItem, "Prev", "<< >>", "CWeakRef<COutlineItem>"},
        // Threads and beads.
        {"thread F", Proto<CThread>(), "F", "<< >>", "CBead"},
        {"thread I", Proto<CThread>(), "I", "<< >>", "-"},
        {"weak thread F", Proto<CWeakRef<CThread>>(), "F", "<< >>", "CBead"},
        {"bead T", pBead, "T", "<< >>", "CWeakRef<CThread>"},
        {"bead N", pBead, "N", "<< >>", "CBead"},
        {"bead V", pBead, "V", "<< >>", "CWeakRef<CBead>"},
        {"bead P", pBead, "P", "<< >>", "CWeakRef<CPage>"},
        {"bead P missing", pBead, "P", "", "CNull"},
        {"bead R", pBead, "R", "[0 0 1 1]", "-"},
        {"weak bead N", pWeakBead, "N", "<< >>", "CBead"},
        {"thread array 0", Proto<CArrayImpRep<CThread>>(), "#0", "<< >>", "CThread"},
        {"thread array 7", Proto<CArrayImpRep<CThread>>(), "#7", "<< >>", "CThread"},
        {"thread array missing", Proto<CArrayImpRep<CThread>>(), "#0", "", "CNull"},
        {"bead array -1", Proto<CArrayImpRep<CBead>>(), "#-1", "<< >>", "CBead"},
        {"output intents 9", Proto<CArrayImpRep<COutputIntent>>(), "#9", "<< >>", "COutputIntent"},
        {"output intent profile", Proto<COutputIntent>(), "DestOutputProfile", "STREAM", "CICCProfile"},
        {"output intent profile missing", Proto<COutputIntent>(), "DestOutputProfile", "", "CNull"},
        {"output intent condition", Proto<COutputIntent>(), "OutputConditionIdentifier", "(x)", "-"},
        {"transition S", Proto<CTransition>(), "S", "/Wipe", "-"},
        // Page labels.
        {"catalog PageLabels", Proto<CCatalog>(), "PageLabels", "<< >>", "CPageLabels"},
        {"labels Kids", pLabels, "Kids", "[]", "CArrayImpRep<CNumberTree<CPageLabel>>"},
        {"labels kid", Proto<CArrayImpRep<CNumberTree<CPageLabel>>>(), "#4", "<< >>", "CNumberTree<CPageLabel>"},
        {"labels Nums", pLabels, "Nums", "[]", "CArrayImpRep<CInteger, CPageLabel>"},
        {"labels Nums 2", Proto<CArrayImpRep<CInteger, CPageLabel>>(), "#2", "0", "CInteger"},
        {"labels Nums 3", Proto<CArrayImpRep<CInteger, CPageLabel>>(), "#3", "<< /S /r >>", "CPageLabel"},
        {"labels Limits", pLabels, "Limits", "[0 9]", "CArrayImp<CInteger, CInteger>"},
        {"labels Names", pLabels, "Names", "[]", "-"},
        {"label node Nums", Proto<CNumberTree<CPageLabel>>(), "Nums", "[]", "CArrayImpRep<CInteger, CPageLabel>"},
        {"label S", Proto<CPageLabel>(), "S", "/D", "-"},
        {"label St", Proto<CPageLabel>(), "St", "1", "-"},
        // The names dictionary.
        {"names Pages", Proto<CNames>(), "Pages", "<< >>", "CNameTree<CPage>"},
        {"names Templates", Proto<CNames>(), "Templates", "<< >>", "CNameTree<CPage>"},
        {"names Dests", Proto<CNames>(), "Dests", "<< >>", "CNameTree<CAltType<CDestinationArray, CDestinationDict>>"},
        {"names EmbeddedFiles", Proto<CNames>(), "EmbeddedFiles", "<< >>", "CNameTree<CEmbeddedFileSpec>"},
        {"names JavaScript", Proto<CNames>(), "JavaScript", "<< >>", "-"},
        {"names IDS", Proto<CNames>(), "IDS", "<< >>", "-"},
        {"page tree Names", pPageTree, "Names", "[]", "CArrayImpRep<CString, CPage>"},
        {"page tree Names 0", Proto<CArrayImpRep<CString, CPage>>(), "#0", "(p)", "CString"},
        {"page tree Names 1", Proto<CArrayImpRep<CString, CPage>>(), "#1", "<< /Type /Page >>", "CPage"},
        {"page tree Kids 3", Proto<CArrayImpRep<CNameTree<CPage>>>(), "#3", "<< >>", "CNameTree<CPage>"},
        {"page tree Limits 2", Proto<CArrayImp<CString, CString>>(), "#2", "(z)", "-"},
        // Optional content.
        {"properties OCGs dictionary", pProps, "OCGs", "<< /Type /OCMD >>", "COCGroup"},
        {"properties OCGs array", pProps, "OCGs", "[]", "CArrayImpRep<COCGroup>"},
        {"properties OCGs name", pProps, "OCGs", "/x", "-"},
        {"properties OCGs direct stream", pProps, "OCGs", "DIRECT", "-"},
        {"properties OCGs missing", pProps, "OCGs", "", "-"},
        {"properties D", pProps, "D", "<< >>", "CDefaultOCConf"},
        {"properties D missing", pProps, "D", "", "CNull"},
        {"properties Configs", pProps, "Configs", "[]", "CArrayImpRep<COCConf>"},
        {"configs element", Proto<CArrayImpRep<COCConf>>(), "#2", "<< >>", "COCConf"},
        {"default Order", Proto<CDefaultOCConf>(), "Order", "[]", "COCGOrder"},
        {"default RBGroups", Proto<CDefaultOCConf>(), "RBGroups", "[]", "CArrayImpRep<CArrayImpRep<COCGroup>>"},
        {"conf ON", pConf, "ON", "[]", "CArrayImpRep<COCGroup>"},
        {"conf OFF", pConf, "OFF", "[]", "CArrayImpRep<COCGroup>"},
        {"conf Locked", pConf, "Locked", "[]", "CArrayImpRep<COCGroup>"},
        {"conf AS", pConf, "AS", "[]", "-"},
        {"conf BaseState", pConf, "BaseState", "/ON", "-"},
        {"radio groups element", Proto<CArrayImpRep<CArrayImpRep<COCGroup>>>(), "#5", "[]", "CArrayImpRep<COCGroup>"},
        {"group array element", Proto<CArrayImpRep<COCGroup>>(), "#3", "<< >>", "COCGroup"},
        {"membership OCGs", Proto<COCMD>(), "OCGs", "<< >>", "COCGroup"},
        {"membership OCGs array", Proto<COCMD>(), "OCGs", "[]", "CArrayImpRep<COCGroup>"},
        {"membership P", Proto<COCMD>(), "P", "/AnyOn", "-"},
        {"group Name", Proto<COCGroup>(), "Name", "(n)", "-"},
        // The structure tree's trees.
        {"root ParentTree", Proto<CStructTreeRoot>(), "ParentTree", "<< >>",
         "CNumberTree<CAltType<CStructElem, CStructElemParents>>"},
        {"parent tree Nums", pParentTree, "Nums", "[]", "CArrayImpRep<CInteger, CAltType<CStructElem, CStructElemParents>>"},
        {"parent tree Kids", pParentTree, "Kids", "[]",
         "CArrayImpRep<CNumberTree<CAltType<CStructElem, CStructElemParents>>>"},
        {"parent Nums key", pParentNums, "#4", "7", "CInteger"},
        {"parent Nums element", pParentNums, "#1", "<< >>", "CStructElem"},
        {"parent Nums elements", pParentNums, "#3", "[]", "CStructElemParents"},
        {"parent Nums integer", pParentNums, "#5", "7", "-"},
        {"parents element", Proto<CStructElemParents>(), "#2", "<< >>", "CStructElem"},
        {"root IDTree", Proto<CStructTreeRoot>(), "IDTree", "<< >>", "CNameTree<CStructElem>"},
        {"ID tree Names", pIDTree, "Names", "[]", "CArrayImpRep<CString, CStructElem>"},
        {"ID tree Kids", pIDTree, "Kids", "[]", "CArrayImpRep<CNameTree<CStructElem>>"},
        {"ID tree Names 1", Proto<CArrayImpRep<CString, CStructElem>>(), "#1", "<< >>", "CStructElem"},
        {"root K array element", Proto<CArrayImpRep<CStructElem>>(), "#0", "<< >>", "CStructElem"},
        {"weak element Pg", Proto<CWeakRef<CStructElem>>(), "Pg", "<< >>", "CPage"},
        {"MCR Stm missing", Proto<CMCR>(), "Stm", "", "CForm"},
    });
}

// The names in the table above show which class a link has; this test shows that the classes also
// behave that way when asked through IsWeak. Both are needed, since a class could carry CWeakRef
// in its name and still report itself as strong.
TEST(SchemaDocument, WeakAndStrongLinks) {
    // IsWeak is declared on CTX::CObject and not reached through IContext here, hence the cast.
    // The lambda requires a prototype derived from CTX::CObject: for another one the pointer cast
    // yields null and the call would go through it.
    auto weak = [](const IContext* p) { return dynamic_cast<const CTX::CObject*>(p)->IsWeak(); };
    for (const IContext* p : {Proto<CWeakRef<COutlineItem>>(), Proto<CWeakRef<CThread>>(), Proto<CWeakRef<CBead>>(),
                              Proto<CWeakRef<CPage>>()})
        EXPECT_TRUE(weak(p)) << GetTypeName(p);
    // CDefaultOCConf and CPageLabels are listed along with plain dictionaries, so the classes that
    // specialise a configuration or a tree are held to be strong as well.
    for (const IContext* p : {Proto<COutline>(), Proto<COutlineItem>(), Proto<CThread>(), Proto<CBead>(),
                              Proto<CPageLabels>(), Proto<COCConf>(), Proto<CDefaultOCConf>(), Proto<COCMD>()})
        EXPECT_FALSE(weak(p)) << GetTypeName(p);
    // The weak forms and the classes they refer to are prototypes of their own.
    EXPECT_NE(Proto<CWeakRef<COutlineItem>>(), Proto<COutlineItem>());
    // The default configuration must not share the prototype of the other configurations. The
    // document walk expects CDefaultOCConf at D and COCConf in Configs, and a shared object could
    // report only one of those names.
    EXPECT_NE(Proto<CDefaultOCConf>(), Proto<COCConf>());
    // The same holds for the root of the page labels and the nodes below it: both are number trees
    // over CPageLabel, yet the root must keep its own name.
    EXPECT_NE(Proto<CPageLabels>(), Proto<CNumberTree<CPageLabel>>());
    // 1, 2 and 4 are the separate bits that appear as the first argument of the CVolatile classes,
    // and 7 is all three together. Asking for 7 as well covers a test of several bits at once, not
    // only of single ones.
    for (int nMask : {1, 2, 4, 7})
        EXPECT_FALSE(dynamic_cast<const CTX::CObject*>(Proto<COutlineItem>())->IsVolatile(nMask));
}

}  // namespace
