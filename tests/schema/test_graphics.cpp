// The page tree, resources, graphics states, colour spaces, functions, shadings, patterns,
// XObjects and images: tables of a type, a key or an index, a value and the answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lookup_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// Checks which schema type a context gives for a key or array index together with a value,
// comparing the answers by type name. The first table pairs prototype contexts, taken as shared
// instances from CUnique, with keys and value texts, and is run as a whole by ExpectLookups. The
// second skips the contexts and calls the colour-space and function resolvers directly on values
// opened together through one CObjects. The last test looks at the context classes themselves:
// weak references, inheritance, accepted value kinds and volatility. The tests keep no state of
// their own between them.
template <class T>
const IContext* GfxProto() {
    // The instance belongs to CUnique, so callers keep a plain pointer and never delete it. Two
    // calls with the same T are meant to share one context, which lets many rows of a table refer
    // to it.
    return CUnique<T>::GetInstance();
}

// The type an entry of a resource map of T has for the value (the key does not matter).
std::vector<SLookupCase> GfxCases() {
    // CPage and CPages share keys such as Parent, MediaBox and Resources but differ on the rest.
    // Kids and Count get a type from CPages and "-" from CPage, so those two keys tell the classes
    // apart.
    const IContext* pPage = GfxProto<CPage>();
    // Count is typed by its key alone here: the integer 3, the name /Three and the string (3) all
    // give CPageCount. Contents and Rotate give "-", so a key without a typed field is answered in
    // the same way as an unknown one.
    const IContext* pPages = GfxProto<CPages>();
    // The position plays no part in the choice for a kid, so #0, #3 and #1000 follow the same
    // rule. Kids has to be an array: with a dictionary there the answer is CPage, even though Type
    // says /Pages.
    const IContext* pKids = GfxProto<CPagesKids>();
    // The key is matched exactly, so Font gives CFontResources while font gives "-". Below this
    // level the key of a map stops mattering: in CFontResources even the key ExtGState leads to a
    // font, picked by the Subtype of the value.
    const IContext* pRes = GfxProto<CResources>();
    // Several graphics-state keys choose by the kind of value. SMask gives CName for a name and
    // CSMaskDict for a dictionary, but "-" for an array or a missing value. LW and CA are plain
    // numbers without a typed field and also give "-".
    const IContext* pGs = GfxProto<CExtGState>();
    // TR is narrower here than in the graphics state: a name or a function is taken, but an array
    // gives "-". G goes by the entries of its value, as an XObject does, so an image dictionary
    // under G gives CImage rather than being refused.
    const IContext* pSMask = GfxProto<CSMaskDict>();
    // Mask has two typed forms: a stream gives CMaskImage and an array gives CColorKeyMask, while
    // a name or a missing value gives "-". Width, Decode and Intent have no typed field and give
    // "-" whatever is stored there.
    const IContext* pImage = GfxProto<CImage>();
    // CArrayImp has one type for each position and ends there: index 0 is the font, index 1 the
    // real and index 2 gives "-". CArrayImpRep repeats its types instead, so in
    // CArrayImpRep<CString, CPage> index 4 is a CString (4 % 2 = 0) and index 5 a CPage.
    const IContext* pFontArray = GfxProto<CArrayImp<CFont, CReal>>();
    // Four positions, each taking a name or a function. Index 3 with a function gives
    // CType2Function, index 0 with an integer gives "-" because neither alternative fits, and
    // index 4 gives "-" because it lies past the last position.
    const IContext* pTransfer = GfxProto<CArrayImp<CAltType<CName, CFunction>, CAltType<CName, CFunction>,
                                                   CAltType<CName, CFunction>, CAltType<CName, CFunction>>>();
    // Type names are compared as text, so the spacing and the order of the template arguments have
    // to match exactly. The two literals join into one string; the first ends in a comma and a
    // space so that the separator survives the join. The TR and TR2 rows expect this name for five
    // elements and for none, so the length of the array does not affect the choice.
    const char* kTransferName =
        "CArrayImp<CAltType<CName, CFunction>, CAltType<CName, CFunction>, CAltType<CName, CFunction>, "
        "CAltType<CName, CFunction>>";
    // Shared by the rows that need a function dictionary; FunctionType 2 is what leads them to
    // CType2Function, so changing it changes all those answers. It points to a string literal,
    // which lives as long as the program, so rows holding the pointer stay valid after this
    // function returns.
    const char* kFunction2 = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    // Each row holds a label, a context, a key or "#" with an index, the value as text, and the
    // expected type name. A missing value has three possible answers, depending on the field:
    // CNull (resources XObject), "-" where the value has to decide between alternatives (state TR,
    // image ColorSpace), or the field's own class (page Group gives CGroupAttrs). The context
    // matters as much as the value: STREAM gives CType4Function under BG but CICCProfile at index
    // 1 of CICCBasedColorSpace.
    return {
        // Page-tree nodes: a Kids array makes a node whatever its Type.
        {"kid with Kids and Type Page", pKids, "#0", "<< /Type /Page /Kids [] >>", "CPages"},
        {"kid with Kids a dictionary", pKids, "#1000", "<< /Type /Pages /Kids << >> >>", "CPage"},
        {"kid without Kids", pKids, "#3", "<< /Type /Pages >>", "CPage"},
        {"kid missing", pKids, "#0", "", "CNull"},
        {"pages Count integer", pPages, "Count", "3", "CPageCount"},
        {"pages Count name", pPages, "Count", "/Three", "CPageCount"},
        {"pages Count string", pPages, "Count", "(3)", "CPageCount"},
        {"pages Kids", pPages, "Kids", "[]", "CPagesKids"},
        {"pages Parent", pPages, "Parent", "<< >>", "CWeakRef<CPages>"},
        {"pages MediaBox", pPages, "MediaBox", "[0 0 1 1]", "CRectangle"},
        {"pages CropBox", pPages, "CropBox", "[0 0 1 1]", "CRectangle"},
        {"pages Resources", pPages, "Resources", "<< >>", "CResources"},
        {"pages Contents", pPages, "Contents", "STREAM", "-"},
        {"pages Rotate", pPages, "Rotate", "90", "-"},
        {"page Parent", pPage, "Parent", "<< >>", "CWeakRef<CPages>"},
        {"page MediaBox", pPage, "MediaBox", "[0 0 1 1]", "CRectangle"},
        {"page Resources", pPage, "Resources", "<< >>", "CResources"},
        {"page Kids", pPage, "Kids", "[]", "-"},
        {"page Count", pPage, "Count", "1", "-"},
        {"page Group missing", pPage, "Group", "", "CGroupAttrs"},
        {"page Contents integer", pPage, "Contents", "1", "-"},
        {"rectangle index 3", GfxProto<CRectangle>(), "#3", "1", "CReal"},
        {"rectangle index 4", GfxProto<CRectangle>(), "#4", "1", "-"},
        {"matrix index 5", GfxProto<CMatrix>(), "#5", "1", "CReal"},
        {"matrix index 6", GfxProto<CMatrix>(), "#6", "1", "-"},
        {"page list index 9", GfxProto<CArrayImpRep<CPage>>(), "#9", "<< /Kids [] >>", "CPage"},
        {"page names even", GfxProto<CArrayImpRep<CString, CPage>>(), "#4", "(a)", "CString"},
        {"page names odd", GfxProto<CArrayImpRep<CString, CPage>>(), "#5", "<< >>", "CPage"},
        {"page name-tree kids", GfxProto<CArrayImpRep<CNameTree<CPage>>>(), "#2", "<< >>", "CNameTree<CPage>"},
        {"contents index 3", GfxProto<CContents>(), "#3", "STREAM", "CContent"},
        // Resources and their maps: every key of a map by one class.
        {"resources ExtGState", pRes, "ExtGState", "<< >>", "CExtGStateResources"},
        {"resources ColorSpace", pRes, "ColorSpace", "<< >>", "CColorSpaceResources"},
        {"resources Pattern", pRes, "Pattern", "<< >>", "CPatternResources"},
        {"resources Shading", pRes, "Shading", "<< >>", "CShadingResources"},
        {"resources XObject", pRes, "XObject", "<< >>", "CXObjectResources"},
        {"resources XObject missing", pRes, "XObject", "", "CNull"},
        {"resources Font", pRes, "Font", "<< >>", "CFontResources"},
        {"resources ProcSet", pRes, "ProcSet", "[/PDF /Text]", "CProcSet"},
        {"resources Properties", pRes, "Properties", "<< >>", "CPropertiesResources"},
        {"resources font lower case", pRes, "font", "<< >>", "-"},
        {"procedure set index 0", GfxProto<CProcSet>(), "#0", "/PDF", "CProcSetName"},
        {"procedure set index 7", GfxProto<CProcSet>(), "#7", "/ImageC", "CProcSetName"},
        {"font map F1", GfxProto<CFontResources>(), "F1", "<< /Subtype /Type1 >>", "CType1Font"},
        {"font map any key", GfxProto<CFontResources>(), "ExtGState", "<< /Subtype /TrueType >>", "CTrueTypeFont"},
        {"graphics state map", GfxProto<CExtGStateResources>(), "GS1", "<< /LW 1 >>", "CExtGState"},
        {"colour space map CMYK", GfxProto<CColorSpaceResources>(), "CS0", "/CMYK", "CDeviceColorSpace"},
        {"colour space map integer", GfxProto<CColorSpaceResources>(), "CS0", "1", "-"},
        {"pattern map tiling", GfxProto<CPatternResources>(), "P0", "<< /PatternType 1 >>", "CTilingPattern"},
        {"pattern map type 3", GfxProto<CPatternResources>(), "P0", "<< /PatternType 3 >>", "-"},
        {"shading map type 6", GfxProto<CShadingResources>(), "Sh0", "<< /ShadingType 6 >>", "CType6Shading"},
        {"shading map type 8", GfxProto<CShadingResources>(), "Sh0", "<< /ShadingType 8 >>", "-"},
        {"shading map untyped", GfxProto<CShadingResources>(), "Sh0", "<< /Coords [0 0 1 1] >>", "-"},
        {"properties map OCMD", GfxProto<CPropertiesResources>(), "MC0", "<< /Type /OCMD >>", "COCMD"},
        {"properties map Type before Subtype", GfxProto<CPropertiesResources>(), "MC0",
         "<< /Type /OCG /Subtype /XML >>", "COCGroup"},
        {"properties map XML", GfxProto<CPropertiesResources>(), "MC0", "<< /Subtype /XML >>", "CMetadata"},
        {"properties map plain", GfxProto<CPropertiesResources>(), "MC0", "<< /A 1 >>", "CProperties"},
        {"properties Metadata", GfxProto<CProperties>(), "Metadata", "STREAM", "CMetadata"},
        {"properties AF", GfxProto<CProperties>(), "AF", "[]", "CAssociatedFilesArray"},
        {"OC any key", GfxProto<COC>(), "Type", "/OCG", "-"},
        // XObjects as their entries say.
        {"XObject PS", GfxProto<CXObjectResources>(), "X", "<< /Subtype /PS >>", "-"},
        {"XObject real Width", GfxProto<CXObjectResources>(), "X", "<< /Width 3.5 >>", "-"},
        {"XObject integer Width", GfxProto<CXObjectResources>(), "X", "<< /Width 3 >>", "CImage"},
        {"XObject BBox only", GfxProto<CXObjectResources>(), "X", "<< /BBox [0 0 1 1] >>", "CForm"},
        {"XObject image mask", GfxProto<CXObjectResources>(), "X", "<< /Subtype /Image /ImageMask true >>", "CMaskImage"},
        {"XObject ImageMask 1", GfxProto<CXObjectResources>(), "X", "<< /Subtype /Image /ImageMask 1 >>", "CImage"},
        {"XObject transparency group", GfxProto<CXObjectResources>(), "X",
         "<< /Subtype /Form /Group << /S /Transparency >> >>", "CTransparencyGroup"},
        {"XObject other group", GfxProto<CXObjectResources>(), "X", "<< /Subtype /Form /Group << /S /X >> >>", "CGroup"},
        {"XObject Group a name", GfxProto<CXObjectResources>(), "X", "<< /Subtype /Form /Group /G >>", "CForm"},
        {"XObject missing", GfxProto<CXObjectResources>(), "X", "", "-"},
        // Graphics states.
        {"state Font", pGs, "Font", "[<< /Subtype /Type0 >> 12]", "CArrayImp<CFont, CReal>"},
        {"state Font missing", pGs, "Font", "", "CNull"},
        {"font array index 0", pFontArray, "#0", "<< /Subtype /Type0 >>", "CType0Font"},
        {"font array index 1", pFontArray, "#1", "12", "CReal"},
        {"font array index 2", pFontArray, "#2", "12", "-"},
        {"state BG name", pGs, "BG", "/Default", "CName"},
        {"state BG function stream", pGs, "BG", "STREAM", "CType4Function"},
        {"state BG function type 1", pGs, "BG", "<< /FunctionType 1 >>", "-"},
        {"state UCR2 function", pGs, "UCR2", kFunction2, "CType2Function"},
        {"state BG integer", pGs, "BG", "1", "-"},
        {"state TR name", pGs, "TR", "/Identity", "CName"},
        {"state TR function", pGs, "TR", kFunction2, "CType2Function"},
        {"state TR array", pGs, "TR", "[/Identity /Identity /Identity /Identity /Identity]", kTransferName},
        {"state TR number", pGs, "TR", "1", "-"},
        {"state TR missing", pGs, "TR", "", "-"},
        {"state TR2 name", pGs, "TR2", "/Default", "CName"},
        {"state TR2 array", pGs, "TR2", "[]", kTransferName},
        {"transfer index 0 name", pTransfer, "#0", "/Identity", "CName"},
        {"transfer index 3 function", pTransfer, "#3", kFunction2, "CType2Function"},
        {"transfer index 0 integer", pTransfer, "#0", "1", "-"},
        {"transfer index 4", pTransfer, "#4", "/Identity", "-"},
        {"state SMask name", pGs, "SMask", "/None", "CName"},
        {"state SMask dictionary", pGs, "SMask", "<< /S /Luminosity >>", "CSMaskDict"},
        {"state SMask array", pGs, "SMask", "[]", "-"},
        {"state SMask missing", pGs, "SMask", "", "-"},
        {"state LW", pGs, "LW", "1", "-"},
        {"state CA", pGs, "CA", "0.5", "-"},
        {"soft mask G transparency group", pSMask, "G", "<< /Subtype /Form /Group << /S /Transparency >> >>",
         "CTransparencyGroup"},
        {"soft mask G image", pSMask, "G", "<< /Subtype /Image >>", "CImage"},
        {"soft mask G missing", pSMask, "G", "", "-"},
        {"soft mask TR name", pSMask, "TR", "/Identity", "CName"},
        {"soft mask TR function", pSMask, "TR", kFunction2, "CType2Function"},
        {"soft mask TR array", pSMask, "TR", "[]", "-"},
        {"soft mask TR integer", pSMask, "TR", "1", "-"},
        {"soft mask S", pSMask, "S", "/Luminosity", "-"},
        {"soft mask BC", pSMask, "BC", "[0]", "-"},
        // Colour spaces by their positions.
        {"indexed base", GfxProto<CIndexedColorSpace>(), "#1", "/DeviceRGB", "CDeviceColorSpace"},
        {"indexed high value", GfxProto<CIndexedColorSpace>(), "#2", "255", "CInteger"},
        {"indexed lookup string", GfxProto<CIndexedColorSpace>(), "#3", "(abc)", "CString"},
        {"indexed lookup stream", GfxProto<CIndexedColorSpace>(), "#3", "STREAM", "CLookupStream"},
        {"indexed lookup array", GfxProto<CIndexedColorSpace>(), "#3", "[]", "-"},
        {"indexed lookup missing", GfxProto<CIndexedColorSpace>(), "#3", "", "-"},
        {"indexed index 4", GfxProto<CIndexedColorSpace>(), "#4", "1", "-"},
        {"indexed base missing", GfxProto<CIndexedColorSpace>(), "#1", "", "-"},
        {"CIE parameters", GfxProto<CABCBasedColorSpace>(), "#1", "<< /WhitePoint [1 1 1] >>", "CDict"},
        {"CIE parameters missing", GfxProto<CABCBasedColorSpace>(), "#1", "", "CNull"},
        {"ICC profile", GfxProto<CICCBasedColorSpace>(), "#1", "STREAM", "CICCProfile"},
        {"uncoloured pattern base", GfxProto<CUncoloredPatternColorSpace>(), "#1", "[/DeviceRGB]", "CDeviceColorSpace"},
        {"separation colorant", GfxProto<CSeparationColorSpace>(), "#1", "/Spot", "CName"},
        {"separation alternate", GfxProto<CSeparationColorSpace>(), "#2", "/DeviceCMYK", "CDeviceColorSpace"},
        {"separation tint", GfxProto<CSeparationColorSpace>(), "#3", kFunction2, "CType2Function"},
        {"separation index 4", GfxProto<CSeparationColorSpace>(), "#4", "1", "-"},
        {"DeviceN names", GfxProto<CDeviceNColorSpace>(), "#1", "[/A /B]", "CArrayImpRep<CName>"},
        {"DeviceN tint", GfxProto<CDeviceNColorSpace>(), "#3", "STREAM", "CType4Function"},
        {"DeviceN attributes", GfxProto<CDeviceNColorSpace>(), "#4", "<< >>", "CDeviceNAttrs"},
        {"DeviceN index 5", GfxProto<CDeviceNColorSpace>(), "#5", "1", "-"},
        {"DeviceN attributes Colorants", GfxProto<CDeviceNAttrs>(), "Colorants", "<< >>",
         "CDictImp<CDict, CFieldAnyName<CSeparationColorSpace>>"},
        {"DeviceN attributes Subtype", GfxProto<CDeviceNAttrs>(), "Subtype", "/NChannel", "CName"},
        {"colorant any value", GfxProto<CDictImp<CDict, CFieldAnyName<CSeparationColorSpace>>>(), "Cyan",
         "[/DeviceN [/A] /DeviceCMYK 1]", "CSeparationColorSpace"},
        {"colorant missing", GfxProto<CDictImp<CDict, CFieldAnyName<CSeparationColorSpace>>>(), "Cyan", "", "CNull"},
        {"ICC Alternate", GfxProto<CICCProfile>(), "Alternate", "/DeviceRGB", "CDeviceColorSpace"},
        {"ICC DecodeParms", GfxProto<CICCProfile>(), "DecodeParms", "<< >>", "CDecodeParms"},
        {"ICC N", GfxProto<CICCProfile>(), "N", "3", "-"},
        {"output intent profile", GfxProto<COutputIntent>(), "DestOutputProfile", "STREAM", "CICCProfile"},
        {"output intent Info", GfxProto<COutputIntent>(), "Info", "(x)", "-"},
        {"output intents index 7", GfxProto<CArrayImpRep<COutputIntent>>(), "#7", "<< >>", "COutputIntent"},
        {"separation info Pages", GfxProto<CSeparation>(), "Pages", "[]", "CArrayImpRep<CPage>"},
        {"separation info ColorSpace", GfxProto<CSeparation>(), "ColorSpace", "[/Separation /S /DeviceGray 1]",
         "CSeparationColorSpace"},
        {"separation info DeviceColorant", GfxProto<CSeparation>(), "DeviceColorant", "/Cyan", "-"},
        // Functions: stream keys first in the merged types.
        {"calculator Filter", GfxProto<CType4Function>(), "Filter", "/FlateDecode", "CFilter"},
        {"calculator Range", GfxProto<CType4Function>(), "Range", "[0 1]", "CArrayImpRep<CReal>"},
        {"calculator Encode", GfxProto<CType4Function>(), "Encode", "[0 1]", "-"},
        {"sampled Decode", GfxProto<CType0Function>(), "Decode", "[0 1]", "CArrayImpRep<CReal>"},
        {"sampled Encode", GfxProto<CType0Function>(), "Encode", "[0 1]", "CArrayImpRep<CReal>"},
        {"sampled Filter number", GfxProto<CType0Function>(), "Filter", "1", "-"},
        {"sampled Size", GfxProto<CType0Function>(), "Size", "[2]", "-"},
        {"sampled Domain", GfxProto<CType0Function>(), "Domain", "[0 1]", "-"},
        {"exponential Encode", GfxProto<CType2Function>(), "Encode", "[0 1]", "-"},
        {"exponential C0", GfxProto<CType2Function>(), "C0", "[0]", "-"},
        {"stitching Functions", GfxProto<CType3Function>(), "Functions", "[]", "-"},
        {"stitching Range", GfxProto<CType3Function>(), "Range", "[0 1]", "CArrayImpRep<CReal>"},
        {"stitching Range missing", GfxProto<CType3Function>(), "Range", "", "CNull"},
        // Shadings and patterns.
        {"shading Function stitching", GfxProto<CType5Shading>(), "Function", "<< /FunctionType 3 >>", "CType3Function"},
        {"shading Function array", GfxProto<CType2Shading>(), "Function", "[<< /FunctionType 2 >>]", "-"},
        {"shading Function untyped", GfxProto<CType1Shading>(), "Function", "<< /Domain [0 1] >>", "-"},
        {"shading Function missing", GfxProto<CType3Shading>(), "Function", "", "CNull"},
        {"shading ColorSpace", GfxProto<CType7Shading>(), "ColorSpace", "/DeviceRGB", "CDeviceColorSpace"},
        {"shading ColorSpace missing", GfxProto<CType1Shading>(), "ColorSpace", "", "-"},
        {"shading Coords", GfxProto<CType2Shading>(), "Coords", "[0 0 1 1]", "-"},
        {"mesh shading Filter", GfxProto<CType4Shading>(), "Filter", "/FlateDecode", "-"},
        {"tiling Filter", GfxProto<CTilingPattern>(), "Filter", "/FlateDecode", "-"},
        {"tiling BBox", GfxProto<CTilingPattern>(), "BBox", "[0 0 1 1]", "CRectangle"},
        {"tiling Resources", GfxProto<CTilingPattern>(), "Resources", "<< >>", "CResources"},
        {"tiling Matrix", GfxProto<CTilingPattern>(), "Matrix", "[1 0 0 1 0 0]", "CMatrix"},
        {"shading pattern Shading", GfxProto<CShadingPattern>(), "Shading", "<< /ShadingType 2 >>", "CType2Shading"},
        {"shading pattern ExtGState", GfxProto<CShadingPattern>(), "ExtGState", "<< >>", "CExtGState"},
        {"shading pattern Matrix", GfxProto<CShadingPattern>(), "Matrix", "[1 0 0 1 0 0]", "-"},
        // Images and masks.
        {"image ColorSpace", pImage, "ColorSpace", "[/ICCBased 1]", "CICCBasedColorSpace"},
        {"image ColorSpace missing", pImage, "ColorSpace", "", "-"},
        {"image Mask stream", pImage, "Mask", "STREAM", "CMaskImage"},
        {"image Mask array", pImage, "Mask", "[0 3]", "CColorKeyMask"},
        {"image Mask name", pImage, "Mask", "/M", "-"},
        {"image Mask missing", pImage, "Mask", "", "-"},
        {"image SMask", pImage, "SMask", "STREAM", "CSMaskImage"},
        {"image Alternates", pImage, "Alternates", "[]", "CArrayImpRep<CAlternate>"},
        {"image Decode", pImage, "Decode", "[1 0]", "-"},
        {"image Width", pImage, "Width", "3", "-"},
        {"image Intent", pImage, "Intent", "/Perceptual", "-"},
        {"image Filter", pImage, "Filter", "/DCTDecode", "CFilter"},
        {"image Filter missing", pImage, "Filter", "", "-"},
        {"image Name", pImage, "Name", "/Im1", "CVolatile<1, CName>"},
        {"image Metadata missing", pImage, "Metadata", "", "CNull"},
        {"image OC missing", pImage, "OC", "", "COC"},
        {"colour-key mask index 9", GfxProto<CColorKeyMask>(), "#9", "3", "CInteger"},
        {"alternate Image missing", GfxProto<CAlternate>(), "Image", "", "CImage"},
        {"alternate Image mask", GfxProto<CAlternate>(), "Image", "<< /ImageMask true >>", "CMaskImage"},
        {"alternate DefaultsForPrinting", GfxProto<CAlternate>(), "DefaultsForPrinting", "true", "CBoolean"},
        {"alternates index 4", GfxProto<CArrayImpRep<CAlternate>>(), "#4", "<< >>", "CAlternate"},
        {"stencil ImageMask", GfxProto<CMaskImage>(), "ImageMask", "true", "CBoolean"},
        {"stencil OC missing", GfxProto<CMaskImage>(), "OC", "", "COC"},
        {"stencil Width", GfxProto<CMaskImage>(), "Width", "3", "-"},
        {"stencil ColorSpace", GfxProto<CMaskImage>(), "ColorSpace", "/DeviceGray", "-"},
        {"soft-mask image ColorSpace", GfxProto<CSMaskImage>(), "ColorSpace", "/DeviceGray", "CDeviceColorSpace"},
        {"soft-mask image Matte", GfxProto<CSMaskImage>(), "Matte", "[0]", "-"},
        {"thumbnail ColorSpace", GfxProto<CThumbnail>(), "ColorSpace", "/DeviceRGB", "CDeviceColorSpace"},
        {"JBIG2 globals", GfxProto<CJBIG2DecodeParms>(), "JBIG2Globals", "STREAM", "CJBIG2Globals"},
        {"plain decode parameters", GfxProto<CDecodeParms>(), "JBIG2Globals", "STREAM", "-"},
        // Forms and groups.
        {"transparency group Group", GfxProto<CTransparencyGroup>(), "Group", "<< /S /Other >>", "CTransparencyGroupAttrs"},
        {"transparency group Group missing", GfxProto<CTransparencyGroup>(), "Group", "", "CNull"},
        {"group attributes CS", GfxProto<CTransparencyGroupAttrs>(), "CS", "/DeviceRGB", "CDeviceColorSpace"},
        {"group attributes S", GfxProto<CTransparencyGroupAttrs>(), "S", "/Transparency", "CName"},
        {"group attributes I", GfxProto<CTransparencyGroupAttrs>(), "I", "true", "-"},
        {"form Resources", GfxProto<CForm>(), "Resources", "<< >>", "CResources"},
        {"form OPI", GfxProto<CForm>(), "OPI", "<< >>", "COPI"},
        {"form DecodeParms", GfxProto<CForm>(), "DecodeParms", "<< >>", "CDecodeParms"},
        {"form Ref", GfxProto<CForm>(), "Ref", "<< >>", "CReference"},
        {"reference F", GfxProto<CReference>(), "F", "(a.pdf)", "-"},
    };
}

// The table is built inside the test body, so the shared contexts are requested when the test runs
// and not during static initialisation. A new row in GfxCases is covered without any change here.
TEST(SchemaGraphics, KeysAndIndexes) { ExpectLookups(GfxCases()); }

// The colour-space resolver on names and arrays, and the function resolver.
TEST(SchemaGraphics, ColourSpacesAndFunctionsByContent) {
    // One direct call of a resolver. No context or key is involved, so a failure here points at
    // the choice by content and not at the field lookup in front of it.
    struct SCase {
        // Holding the resolver in the row lets colour spaces and functions share one table and one
        // loop; any GetType with this signature can be added.
        TGetType resolve;
        // Must not be a null pointer, since the loops below read its first character. An empty
        // text marks the case where the resolver is called without an object.
        const char* value;
        // The name GetTypeName has to return: "-" where the value is refused, and CNull for the
        // call without an object, which is a different answer.
        const char* expected;
    };
    // Many rows come in pairs that differ in one detail. /Indexed alone is refused, but as the
    // first element of an array it selects CIndexedColorSpace. [/DeviceRGB] is unwrapped to its
    // single name, while [/DeviceRGB /Extra] has two elements and gives "-". [/Pattern] is the
    // coloured form, and a second element makes it the uncoloured one. For functions the number
    // 4.0 counts as 4, but the name /2 is no number and gives "-".
    const SCase cases[] = {
        {&CColorSpace::GetType, "/DeviceCMYK", "CDeviceColorSpace"},
        {&CColorSpace::GetType, "/G", "CDeviceColorSpace"},
        {&CColorSpace::GetType, "/RGB", "CDeviceColorSpace"},
        {&CColorSpace::GetType, "/devicergb", "-"},
        {&CColorSpace::GetType, "/Indexed", "-"},
        {&CColorSpace::GetType, "/CalRGB", "-"},
        {&CColorSpace::GetType, "/Separation", "-"},
        {&CColorSpace::GetType, "/DefaultRGB", "-"},
        {&CColorSpace::GetType, "(DeviceRGB)", "-"},
        {&CColorSpace::GetType, "[/DeviceRGB]", "CDeviceColorSpace"},
        {&CColorSpace::GetType, "[/DeviceRGB /Extra]", "-"},
        {&CColorSpace::GetType, "[/Pattern]", "CColoredPatternColorSpace"},
        {&CColorSpace::GetType, "[/Pattern /DeviceRGB]", "CUncoloredPatternColorSpace"},
        {&CColorSpace::GetType, "[/CalRGB]", "CABCBasedColorSpace"},
        {&CColorSpace::GetType, "[/CalGray << >>]", "CABCBasedColorSpace"},
        {&CColorSpace::GetType, "[/CalCMYK << >>]", "CABCBasedColorSpace"},
        {&CColorSpace::GetType, "[/Lab << >>]", "CABCBasedColorSpace"},
        {&CColorSpace::GetType, "[/Indexed /DeviceRGB 1 <00ff00ff00ff>]", "CIndexedColorSpace"},
        {&CColorSpace::GetType, "[/I /DeviceRGB 255 (table)]", "CIndexedColorSpace"},
        {&CColorSpace::GetType, "[/DeviceN [/A /B] /DeviceCMYK 1 << >>]", "CDeviceNColorSpace"},
        // A one-element array recurses once: the element is taken as a bare value, not an array.
        {&CColorSpace::GetType, "[[/DeviceRGB]]", "-"},
        {&CColorSpace::GetType, "[]", "-"},
        {&CColorSpace::GetType, "<< /N 3 >>", "-"},
        {&CFunction::GetType, "<< /FunctionType 0 >>", "CType0Function"},
        {&CFunction::GetType, "<< /FunctionType 4.0 >>", "CType4Function"},
        {&CFunction::GetType, "<< /FunctionType 3 >>", "CType3Function"},
        {&CFunction::GetType, "<< /FunctionType 1 >>", "-"},
        {&CFunction::GetType, "<< /FunctionType 5 >>", "-"},
        {&CFunction::GetType, "<< /FunctionType /2 >>", "-"},
        // No FunctionType is no function: neither an untyped dictionary nor an array of functions.
        {&CFunction::GetType, "<< /Domain [0 1] /C0 [0] >>", "-"},
        {&CFunction::GetType, "[<< /FunctionType 2 >> << /FunctionType 2 >>]", "-"},
        {&CFunction::GetType, "/Identity", "-"},
        {&CFunction::GetType, "", "CNull"},
    };
    // Holds one text for each case in the same order, because the check loop fetches objects by
    // the index of the case.
    std::vector<std::string> texts;
    // An empty text becomes the word null instead of being skipped. Skipping it would shift the
    // objects after it by one, and those cases would be checked against the wrong value.
    for (const SCase& c : cases)
        texts.push_back(*c.value ? c.value : "null");
    // All the values are opened together, so the list has to be complete before this point.
    CObjects objects(texts);
    // ASSERT leaves the test if opening failed, so that no value is fetched from objects that did
    // not open.
    ASSERT_TRUE(objects.Opened());
    // The count comes from the array itself, so rows can be added without touching the loop. This
    // works because cases is a true array here and not a pointer.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // For an empty text the placeholder object is left alone and an empty CObjectPtr is used,
        // so the resolver receives a null pointer and not a PDF null object. The named variable
        // also holds the object while the resolver works on the raw pointer.
        PDF::CObjectPtr value = *cases[i].value ? objects.Get(i) : PDF::CObjectPtr();
        // The value text is added to the message so that a failure names its row. EXPECT lets the
        // loop go on, so one run reports every row that differs.
        EXPECT_STREQ(GetTypeName(cases[i].resolve(value.Get())), cases[i].expected) << cases[i].value;
    }
}

// Covers what a type name alone cannot show: flags on the contexts, which base classes they can be
// cast to, and which kinds of value they accept. The casts are dynamic because the lookups return
// the general IContext interface.
TEST(SchemaGraphics, WeakParentAndFamilies) {
    const auto* pPage = dynamic_cast<const CDict*>(CUnique<CPage>::GetInstance());
    // The dictionary made by Dict() lasts only until the end of this statement. It serves the
    // lookup alone; the checks that follow use just the returned type.
    const IContext* pParent = pPage->GetFieldType("Parent", Dict().Get());
    // Checked with ASSERT because the next line calls through the pointer.
    ASSERT_NE(pParent, nullptr);
    // The flag belongs to the CWeakRef wrapper that the Parent field returns. The check on CPages
    // further down shows that the same node type reached directly is not weak.
    EXPECT_TRUE(dynamic_cast<const CObject*>(pParent)->IsWeak());
    // The weak parent answers with the fields of an intermediate node.
    const auto* pParentDict = dynamic_cast<const CDict*>(pParent);
    // A weak reference has to remain usable as a dictionary type, or no lookup could go on through
    // Parent; the three checks below depend on this cast.
    ASSERT_NE(pParentDict, nullptr);
    // Kids tells the node types apart: CPages answers CPagesKids, whereas CPage has no type for
    // that key. Parent therefore leads to an intermediate node and not to another page.
    EXPECT_STREQ(GetTypeName(pParentDict->GetFieldType("Kids", Array().Get())), "CPagesKids");
    // Count is the second key that CPage does not type, so it confirms the same point with a
    // different kind of value.
    EXPECT_STREQ(GetTypeName(pParentDict->GetFieldType("Count", Int(2).Get())), "CPageCount");
    // MediaBox is typed in pages and nodes alike, so this shows that shared fields also come
    // through the weak wrapper, but it does not tell the two apart.
    EXPECT_STREQ(GetTypeName(pParentDict->GetFieldType("MediaBox", Array().Get())), "CRectangle");
    // The counterpart to the weak parent: asking CUnique for the plain class must give a context
    // without the flag, even though the wrapped one answers the same keys.
    EXPECT_FALSE(dynamic_cast<const CObject*>(CUnique<CPages>::GetInstance())->IsWeak());
    // A weak page answers as a page.
    const auto* pWeakPage = dynamic_cast<const CDict*>(CUnique<CWeakRef<CPage>>::GetInstance());
    // The wrapper is also tried around CPage, to show that passing the fields through does not
    // depend on the wrapped type being CPages.
    EXPECT_STREQ(GetTypeName(pWeakPage->GetFieldType("MediaBox", Array().Get())), "CRectangle");
    // Families: every colour-space class is a colour space, every function a function, every
    // shading a shading; the mesh shadings and the tiling pattern are no stream types.
    EXPECT_NE(dynamic_cast<const CColorSpace*>(CUnique<CSeparationColorSpace>::GetInstance()), nullptr);
    // Colour spaces of this kind are arrays read by position, which is why the table asks
    // CDeviceNColorSpace for #1, #3 and #4 and not for named keys.
    EXPECT_NE(dynamic_cast<const CArray*>(CUnique<CDeviceNColorSpace>::GetInstance()), nullptr);
    // CType4Function belongs to two families at once, function and stream, so code that casts to
    // either one finds it. That is why the table gets both Filter and Range from it.
    EXPECT_NE(dynamic_cast<const CFunction*>(CUnique<CType4Function>::GetInstance()), nullptr);
    EXPECT_NE(dynamic_cast<const CStream*>(CUnique<CType4Function>::GetInstance()), nullptr);
    // The exponential function is a plain dictionary type. Casting it to the stream base has to
    // fail, so that code looking for stream types passes it by.
    EXPECT_EQ(dynamic_cast<const CStmObj*>(CUnique<CType2Function>::GetInstance()), nullptr);
    // Being a shading and being a stream type are separate matters: the first cast must succeed
    // and the next, on the same class, must fail.
    EXPECT_NE(dynamic_cast<const CShading*>(CUnique<CType6Shading>::GetInstance()), nullptr);
    // This agrees with the table, where Filter on the mesh shading CType4Shading gives "-":
    // without the stream base there are no stream keys to answer.
    EXPECT_EQ(dynamic_cast<const CStmObj*>(CUnique<CType6Shading>::GetInstance()), nullptr);
    // The same holds for tiling patterns, whose Filter row in the table also expects "-" although
    // BBox, Resources and Matrix have types.
    EXPECT_EQ(dynamic_cast<const CStmObj*>(CUnique<CTilingPattern>::GetInstance()), nullptr);
    // A thumbnail passes wherever a CImage is looked for, so a change to CImage reaches thumbnails
    // as well.
    EXPECT_NE(dynamic_cast<const CImage*>(CUnique<CThumbnail>::GetInstance()), nullptr);
    // Soft-mask images are checked against CImageBase, the wider family, and not against CImage.
    EXPECT_NE(dynamic_cast<const CImageBase*>(CUnique<CSMaskImage>::GetInstance()), nullptr);
    // A cast to CImage must not pick up stencil masks. Their fields differ too: ColorSpace has a
    // type in CImage, but CMaskImage gives "-" for it.
    EXPECT_EQ(dynamic_cast<const CImage*>(CUnique<CMaskImage>::GetInstance()), nullptr);
    // A function is taken as an alternative from a dictionary or a stream, a direct one too.
    EXPECT_TRUE((AcceptsOf<CFunction>::Accepts(DirectStream().Get())));
    // Accepts answers whether a value may be a function at all, while CFunction::GetType goes on
    // to read FunctionType and picks the class.
    EXPECT_TRUE((AcceptsOf<CFunction>::Accepts(Dict().Get())));
    // Because an array is not taken as a function, TR in a graphics state can pass arrays on to
    // its own four-position alternative.
    EXPECT_FALSE((AcceptsOf<CFunction>::Accepts(Array().Get())));
    // Null is refused here, although CFunction::GetType answers CNull for it. This fits the table:
    // a missing TR, which chooses between alternatives, gives "-", while a missing Function in a
    // shading gives CNull.
    EXPECT_FALSE((AcceptsOf<CFunction>::Accepts(nullptr)));
    // Only the XObject name is volatile.
    const auto* pImage = dynamic_cast<const CDict*>(CUnique<CImage>::GetInstance());
    // The lookup passes a name because that is the kind of value the field wraps; the table shows
    // its type as CVolatile<1, CName>. The cast to CObject is needed to reach IsVolatile.
    const auto* pName = dynamic_cast<const CObject*>(pImage->GetFieldType("Name", Name("Im1").Get()));
    // Stops the test if the lookup or the cast gave nothing, since the two checks below call
    // through pName.
    ASSERT_NE(pName, nullptr);
    // The argument matches the 1 in CVolatile<1, CName>, so this is the value for which the field
    // has to report itself volatile.
    EXPECT_TRUE(pName->IsVolatile(1));
    // The answer has to depend on the argument: a wrapper that said yes to every number would pass
    // the check above and fail here.
    EXPECT_FALSE(pName->IsVolatile(6));
    // Another field of the same image, without the wrapper, must say no. This shows that
    // volatility is set for single fields and does not spread to the whole dictionary.
    EXPECT_FALSE(dynamic_cast<const CObject*>(pImage->GetFieldType("Metadata", Dict().Get()))->IsVolatile(7));
}

}  // namespace
