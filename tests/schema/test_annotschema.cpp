// Annotations, appearances, media, actions and destinations: tables of a type, a key or an
// index, a value and the answer, with the volatility and weak marks of the answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lookup_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// The prototype is handed out as a plain IContext pointer, so types with different bases can sit
// in one table column or one initializer list. Nothing here deletes the result; CUnique keeps hold
// of the instance, and callers only ask it questions.
template <class T>
const IContext* AnnotProto() {
    return CUnique<T>::GetInstance();
}

// The cast gives null when T is not a dictionary type, and the callers below use the result
// without testing it, so T has to derive from CDict. An array type such as CDestinationArray has
// to go through AnnotProto and a cast to CArray instead.
template <class T>
const CDict* AsAnnotDict() {
    return dynamic_cast<const CDict*>(CUnique<T>::GetInstance());
}

// Row i becomes text i of the CObjects file and is read back as object i + 2, so rows may be added
// or moved without renumbering. Rows with "" or "DIRECT" still write a null object, which keeps
// the later rows aligned. In the values, "1 0 R" therefore points at the catalog; these rows
// depend on the kind of the outer value, not on what the reference leads to.
std::vector<SLookupCase> AnnotCases() {
    // For a field with one fixed type the value is not inspected: Popup answers CPopupAnnot even
    // for a dictionary whose Subtype is Text. IRT does look at the value and follows its Subtype,
    // so Link gives CLinkAnnot. Both answer CNull when the value is missing, which is a real
    // answer and differs from the "-" of a key the type does not know.
    const IContext* pText = AnnotProto<CTextAnnot>();
    // The three link entries choose in different ways. PA answers CURIAction whatever it is given,
    // even the integer 3. A falls back to CAction when the value is missing. Dest goes by the kind
    // of value (array, name or string) and has no answer for a dictionary, an integer or a missing
    // value.
    const IContext* pLink = AnnotProto<CLinkAnnot>();
    // RC differs from the text annotation here: a stream gives CRichTextStream and a string
    // CRichTextString, while a name or a missing value gives no answer at all. The DA and CL rows
    // pin keys that have no type even though their values are well formed.
    const IContext* pFree = AnnotProto<CFreeTextAnnot>();
    // A pop-up is an annotation without the markup links, so Popup, RC and IRT give "-" while Rect
    // still comes from the annotation base. Parent ignores the value's Subtype: a Link dictionary
    // still answers the weak markup type.
    const IContext* pPopup = AnnotProto<CPopupAnnot>();
    // This is the type that the pop-up's Parent answers, asked here in its own right. The weak
    // wrapper must keep the lookups of CMarkupAnnot, so that a walk going through Parent still
    // resolves Popup, IRT and CreationDate.
    const IContext* pWeakMarkup = AnnotProto<CWeakRef<CMarkupAnnot>>();
    // On a movie annotation A is the activation, not an action: a dictionary with S set to URI
    // still answers CMovieActivation, and so does true. A missing value gives CNull, unlike the
    // link and screen annotations, where a missing A gives CAction.
    const IContext* pMovie = AnnotProto<CMovieAnnot>();
    const IContext* pScreen = AnnotProto<CScreenAnnot>();
    // Action lookups do not depend on the action's own S, since a lookup sees just the key and the
    // entry's value. Next is where the value decides: a dictionary goes by its S (Hide gives
    // CHideAction, Launch the plain CAction), an array gives the list type, and a stream read from
    // the file gives CAction whereas a direct stream gives nothing.
    const IContext* pAction = AnnotProto<CAction>();
    // T has a meaning of its own in a hide action: a dictionary is classed as an annotation, a
    // string as CTextString, an array as the list type. Values that fit none of these, such as /a
    // or 3, get CTarget, the same answer the general action gives for T. A missing value gives
    // CNull.
    const IContext* pHide = AnnotProto<CHideAction>();
    // Fixed positions make up this array. Index 0 goes by the value: a dictionary is a page, even
    // with Type Pages, and a number is CInteger. Index 1 is CName, and 2 and 5 are CReal. Indexes
    // 6 and -1 lie outside the range and must answer none rather than wrap round.
    const IContext* pDest = AnnotProto<CDestinationArray>();
    // A stream or a dictionary under N, R and D selects between one appearance and a set of
    // states. "DIRECT" is asked as well as "STREAM" because a stream object with no file behind it
    // must be classed the same way here. Keys are matched by case, so "n" has no answer.
    const IContext* pAP = AnnotProto<CAppearance>();
    // The keys of this dictionary are state names chosen by the document, so Off and Yes get the
    // same type. The value's kind does not matter either: an empty dictionary under Yes still
    // answers CAppearanceStream, and a missing one CNull.
    const IContext* pStates = AnnotProto<CAppearanceSubdictionary>();
    // Poster accepts a boolean or a stream. The shared "STREAM" text has no ImageMask, so the
    // table can reach just the CImage answer; the mask variant is tested with its own object in
    // MarksAndPosterMasks. A plain dictionary holding ImageMask gets no answer, as it is not a
    // stream.
    const IContext* pMovieDict = AnnotProto<CMovie>();
    const IContext* pNames = AnnotProto<CNames>();
    // The alternative is resolved per value: an array is CDestinationArray, a dictionary
    // CDestinationDict. Kids leads back to the same tree type, so the template arguments must be
    // repeated exactly in the expected names.
    const IContext* pDestTree = AnnotProto<CNameTree<CAltType<CDestinationArray, CDestinationDict>>>();
    // Two element types repeat in turn, so the index modulo 2 picks the type: #4 gives 4 % 2 = 0,
    // the CString key, and #5 gives 5 % 2 = 1, the destination. That is why a string at #1 has no
    // answer although a string at #4 would be a key.
    const IContext* pDestNames = AnnotProto<CArrayImpRep<CString, CAltType<CDestinationArray, CDestinationDict>>>();
    // Type names are compared as exact text, so the space after the comma and the closing brackets
    // have to match what GetTypeName returns. This names the list itself; the "hide list" rows
    // further down ask the same type about its elements, where the value at each index decides.
    const char* kHideArray = "CArrayImpRep<CAltType<CAnnot, CTextString>>";
    // A key that starts with "#" makes the helper cast the type to CArray and parse the rest as a
    // number, so "#57" asks index 57 and "#-1" asks -1; other keys cast to CDict. A cast that
    // fails ends the whole run at that row, while a wrong answer is reported with its label and
    // the next row goes on.
    return {
        // The markup links: Popup, RC, CreationDate, IRT, then the annotation base.
        {"text Popup", pText, "Popup", "<< /Subtype /Popup >>", "CPopupAnnot"},
        {"text Popup of another subtype", pText, "Popup", "<< /Subtype /Text >>", "CPopupAnnot"},
        {"text Popup missing", pText, "Popup", "", "CNull"},
        {"text IRT link", pText, "IRT", "<< /Subtype /Link >>", "CLinkAnnot"},
        {"text IRT widget", pText, "IRT", "<< /Subtype /Widget >>", "CWidgetAnnot"},
        {"text IRT missing", pText, "IRT", "", "CNull"},
        {"text CreationDate", pText, "CreationDate", "(D:20200101)", "CVolatile<4, CDate>"},
        {"text RC string", pText, "RC", "(<body/>)", "CRichTextString"},
        {"text BS", pText, "BS", "<< >>", "-"},
        {"text Rect from the base", pText, "Rect", "[0 0 1 1]", "CRectangle"},
        {"text lower-case popup", pText, "popup", "<< >>", "-"},
        {"free text RC stream", pFree, "RC", "STREAM", "CRichTextStream"},
        {"free text RC string", pFree, "RC", "(<p/>)", "CRichTextString"},
        {"free text RC name", pFree, "RC", "/x", "-"},
        {"free text RC missing", pFree, "RC", "", "-"},
        {"free text BE", pFree, "BE", "<< /S /C >>", "CBorderEffect"},
        {"free text BS", pFree, "BS", "<< /W 2 >>", "CBorderStyle"},
        {"free text DA", pFree, "DA", "(0 g)", "-"},
        {"free text CL", pFree, "CL", "[0 0 1 1]", "-"},
        // Border style and effect by kind of annotation.
        {"square BS", AnnotProto<CSquareAnnot>(), "BS", "<< >>", "CBorderStyle"},
        {"square BE", AnnotProto<CSquareAnnot>(), "BE", "<< >>", "CBorderEffect"},
        {"circle BE", AnnotProto<CCircleAnnot>(), "BE", "<< >>", "CBorderEffect"},
        {"circle IC", AnnotProto<CCircleAnnot>(), "IC", "[1 0 0]", "-"},
        {"polygon BE", AnnotProto<CPolygonAnnot>(), "BE", "<< >>", "CBorderEffect"},
        {"polygon BS", AnnotProto<CPolygonAnnot>(), "BS", "<< >>", "CBorderStyle"},
        {"polygon Vertices", AnnotProto<CPolygonAnnot>(), "Vertices", "[0 0 1 1]", "-"},
        {"polyline BE", AnnotProto<CPolyLineAnnot>(), "BE", "<< >>", "-"},
        {"polyline BS", AnnotProto<CPolyLineAnnot>(), "BS", "<< >>", "CBorderStyle"},
        {"line BE", AnnotProto<CLineAnnot>(), "BE", "<< >>", "-"},
        {"line BS missing", AnnotProto<CLineAnnot>(), "BS", "", "CNull"},
        {"line L", AnnotProto<CLineAnnot>(), "L", "[0 0 1 1]", "-"},
        {"ink BE", AnnotProto<CInkAnnot>(), "BE", "<< >>", "-"},
        {"ink BS", AnnotProto<CInkAnnot>(), "BS", "<< >>", "CBorderStyle"},
        {"ink InkList", AnnotProto<CInkAnnot>(), "InkList", "[[0 0]]", "-"},
        {"highlight CreationDate", AnnotProto<CHighlightAnnot>(), "CreationDate", "(D:2020)", "CVolatile<4, CDate>"},
        {"highlight QuadPoints", AnnotProto<CHighlightAnnot>(), "QuadPoints", "[0 0 1 1 0 1 1 0]", "-"},
        {"stamp Name", AnnotProto<CStampAnnot>(), "Name", "/Draft", "-"},
        {"caret IRT", AnnotProto<CCaretAnnot>(), "IRT", "<< /Subtype /Caret >>", "CCaretAnnot"},
        // Link: no markup keys; its action, destination and URI action.
        {"link Popup", pLink, "Popup", "<< /Subtype /Popup >>", "-"},
        {"link IRT", pLink, "IRT", "<< /Subtype /Text >>", "-"},
        {"link PA URI", pLink, "PA", "<< /S /URI >>", "CURIAction"},
        {"link PA of another kind", pLink, "PA", "<< /S /GoTo >>", "CURIAction"},
        {"link PA integer", pLink, "PA", "3", "CURIAction"},
        {"link A GoTo", pLink, "A", "<< /S /GoTo >>", "CAction"},
        {"link A missing", pLink, "A", "", "CAction"},
        {"link Dest array", pLink, "Dest", "[1 0 R /Fit]", "CDestinationArray"},
        {"link Dest name", pLink, "Dest", "/Chapter", "CNamedDestinationName"},
        {"link Dest string", pLink, "Dest", "(Chapter)", "CNamedDestinationString"},
        {"link Dest dictionary", pLink, "Dest", "<< /D [] >>", "-"},
        {"link Dest integer", pLink, "Dest", "1", "-"},
        {"link Dest missing", pLink, "Dest", "", "-"},
        {"link BS", pLink, "BS", "<< >>", "-"},
        // Pop-up: a weak parent of the markup type.
        {"popup Parent", pPopup, "Parent", "<< /Subtype /Link >>", "CWeakRef<CMarkupAnnot>"},
        {"popup Parent missing", pPopup, "Parent", "", "CNull"},
        {"popup RC", pPopup, "RC", "(<p/>)", "-"},
        {"popup IRT", pPopup, "IRT", "<< >>", "-"},
        {"popup Popup", pPopup, "Popup", "<< >>", "-"},
        {"popup Rect", pPopup, "Rect", "[0 0 1 1]", "CRectangle"},
        {"weak parent Popup", pWeakMarkup, "Popup", "<< >>", "CPopupAnnot"},
        {"weak parent IRT", pWeakMarkup, "IRT", "<< /Subtype /Square >>", "CSquareAnnot"},
        {"weak parent CreationDate", pWeakMarkup, "CreationDate", "(D:2020)", "CVolatile<4, CDate>"},
        {"weak parent Parent", pWeakMarkup, "Parent", "<< >>", "-"},
        // Attachments, sounds, movies, screens, watermarks, rich media.
        {"attachment FS string", AnnotProto<CFileAttachmentAnnot>(), "FS", "(a.txt)", "CFileSpecString"},
        {"attachment FS dictionary", AnnotProto<CFileAttachmentAnnot>(), "FS", "<< /F (a.txt) >>", "CFileSpecDict"},
        {"attachment FS embedded", AnnotProto<CFileAttachmentAnnot>(), "FS", "<< /EF << >> >>", "CEmbeddedFileSpec"},
        {"attachment FS associated", AnnotProto<CFileAttachmentAnnot>(), "FS", "<< /EF << >> /AFRelationship /Data >>",
         "CAssociatedFileSpec"},
        {"attachment FS name", AnnotProto<CFileAttachmentAnnot>(), "FS", "/a", "-"},
        {"attachment FS missing", AnnotProto<CFileAttachmentAnnot>(), "FS", "", "-"},
        {"sound Sound", AnnotProto<CSoundAnnot>(), "Sound", "STREAM", "CSound"},
        {"sound Sound missing", AnnotProto<CSoundAnnot>(), "Sound", "", "CNull"},
        {"sound Popup", AnnotProto<CSoundAnnot>(), "Popup", "<< >>", "CPopupAnnot"},
        {"movie Movie", pMovie, "Movie", "<< /F (a.mov) >>", "CMovie"},
        {"movie A action", pMovie, "A", "<< /S /URI >>", "CMovieActivation"},
        {"movie A boolean", pMovie, "A", "true", "CMovieActivation"},
        {"movie A missing", pMovie, "A", "", "CNull"},
        {"movie Popup", pMovie, "Popup", "<< >>", "-"},
        {"screen A URI", pScreen, "A", "<< /S /URI >>", "CURIAction"},
        {"screen A missing", pScreen, "A", "", "CAction"},
        {"screen MK", pScreen, "MK", "<< >>", "CAppearanceCharacteristics"},
        {"screen AA", pScreen, "AA", "<< >>", "CAdditionalActions"},
        {"watermark FixedPrint", AnnotProto<CWatermarkAnnot>(), "FixedPrint", "<< /Type /FixedPrint >>", "CFixedPrint"},
        {"rich media content", AnnotProto<CRichMediaAnnot>(), "RichMediaContent", "<< >>", "CRichMediaContent"},
        {"printer mark Popup", AnnotProto<CPrinterMarkAnnot>(), "Popup", "<< >>", "-"},
        {"trap network Contents", AnnotProto<CTrapNetAnnot>(), "Contents", "(x)", "CTextString"},
        {"3D BS", AnnotProto<C3DAnnot>(), "BS", "<< >>", "-"},
        {"unknown Popup", AnnotProto<CUnknownAnnot>(), "Popup", "<< >>", "-"},
        {"unknown F", AnnotProto<CUnknownAnnot>(), "F", "4", "CAnnotFlags"},
        // Media entries.
        {"movie F string", pMovieDict, "F", "(a.mov)", "CFileSpecString"},
        {"movie F dictionary", pMovieDict, "F", "<< /F (a.mov) >>", "CFileSpecDict"},
        {"movie F missing", pMovieDict, "F", "", "-"},
        {"movie Poster true", pMovieDict, "Poster", "true", "CBoolean"},
        {"movie Poster image", pMovieDict, "Poster", "STREAM", "CImage"},
        {"movie Poster dictionary", pMovieDict, "Poster", "<< /ImageMask true >>", "-"},
        {"movie Poster integer", pMovieDict, "Poster", "1", "-"},
        {"movie Aspect", pMovieDict, "Aspect", "[1 1]", "-"},
        {"activation any key", AnnotProto<CMovieActivation>(), "Start", "0", "-"},
        {"sound stream Filter", AnnotProto<CSound>(), "Filter", "/FlateDecode", "CFilter"},
        {"sound stream R", AnnotProto<CSound>(), "R", "8000", "-"},
        {"rich media Assets", AnnotProto<CRichMediaContent>(), "Assets", "<< >>", "CNameTree<CEmbeddedFileSpec>"},
        {"rich media Assets missing", AnnotProto<CRichMediaContent>(), "Assets", "", "CNull"},
        {"rich media Configurations", AnnotProto<CRichMediaContent>(), "Configurations", "[]", "-"},
        {"asset names odd", AnnotProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#1", "<< /EF << >> >>",
         "CEmbeddedFileSpec"},
        {"fixed print Matrix", AnnotProto<CFixedPrint>(), "Matrix", "[1 0 0 1 0 0]", "-"},
        // Appearances.
        {"appearance N stream", pAP, "N", "STREAM", "CAppearanceStream"},
        {"appearance N states", pAP, "N", "<< /On 1 0 R >>", "CAppearanceSubdictionary"},
        {"appearance R stream", pAP, "R", "STREAM", "CAppearanceStream"},
        {"appearance D states", pAP, "D", "<< >>", "CAppearanceSubdictionary"},
        {"appearance N name", pAP, "N", "/Off", "-"},
        {"appearance N direct stream", pAP, "N", "DIRECT", "CAppearanceStream"},
        {"appearance N missing", pAP, "N", "", "-"},
        {"appearance lower-case n", pAP, "n", "STREAM", "-"},
        {"appearance MK", pAP, "MK", "<< >>", "-"},
        {"states Off", pStates, "Off", "STREAM", "CAppearanceStream"},
        {"states Yes dictionary", pStates, "Yes", "<< >>", "CAppearanceStream"},
        {"states missing", pStates, "Yes", "", "CNull"},
        {"appearance stream Group", AnnotProto<CAppearanceStream>(), "Group", "<< /S /Transparency >>", "-"},
        {"appearance stream BBox", AnnotProto<CAppearanceStream>(), "BBox", "[0 0 1 1]", "CRectangle"},
        {"characteristics I", AnnotProto<CAppearanceCharacteristics>(), "I", "STREAM", "CForm"},
        {"characteristics I missing", AnnotProto<CAppearanceCharacteristics>(), "I", "", "CForm"},
        {"characteristics BC", AnnotProto<CAppearanceCharacteristics>(), "BC", "[0]", "-"},
        {"border style W", AnnotProto<CBorderStyle>(), "W", "1", "-"},
        {"border style D", AnnotProto<CBorderStyle>(), "D", "[3]", "-"},
        {"border effect S", AnnotProto<CBorderEffect>(), "S", "/C", "-"},
        {"hide list dictionary", AnnotProto<CArrayImpRep<CAltType<CAnnot, CTextString>>>(), "#4", "<< /Subtype /Ink >>",
         "CInkAnnot"},
        {"hide list string", AnnotProto<CArrayImpRep<CAltType<CAnnot, CTextString>>>(), "#0", "(a.b)", "CTextString"},
        {"hide list integer", AnnotProto<CArrayImpRep<CAltType<CAnnot, CTextString>>>(), "#1", "3", "-"},
        {"appearance tree names odd", AnnotProto<CArrayImpRep<CString, CAppearanceStream>>(), "#3", "STREAM",
         "CAppearanceStream"},
        // Actions: T, F, D, Next of every kind.
        {"action S", pAction, "S", "/GoTo", "-"},
        {"action T", pAction, "T", "<< /R /C >>", "CTarget"},
        {"action T missing", pAction, "T", "", "CNull"},
        {"action F string", pAction, "F", "(a.pdf)", "CFileSpecString"},
        {"action F dictionary", pAction, "F", "<< /EF << >> >>", "CEmbeddedFileSpec"},
        {"action F name", pAction, "F", "/a", "-"},
        {"action D name", pAction, "D", "/d", "CNamedDestinationName"},
        {"action D string", pAction, "D", "(d)", "CNamedDestinationString"},
        {"action D array", pAction, "D", "[0 /Fit]", "CDestinationArray"},
        {"action D dictionary", pAction, "D", "<< >>", "-"},
        {"action Next hide", pAction, "Next", "<< /S /Hide >>", "CHideAction"},
        {"action Next launch", pAction, "Next", "<< /S /Launch >>", "CAction"},
        {"action Next array", pAction, "Next", "[]", "CArrayImpRep<CAction>"},
        {"action Next stream", pAction, "Next", "STREAM", "CAction"},
        {"action Next name", pAction, "Next", "/x", "-"},
        {"action Next direct stream", pAction, "Next", "DIRECT", "-"},
        {"action Next missing", pAction, "Next", "", "-"},
        {"action lower-case next", pAction, "next", "<< >>", "-"},
        {"URI action URI", AnnotProto<CURIAction>(), "URI", "(http://a)", "-"},
        {"URI action Next", AnnotProto<CURIAction>(), "Next", "<< /S /Hide >>", "CHideAction"},
        {"script action JS", AnnotProto<CJavaScriptAction>(), "JS", "(x)", "-"},
        {"embedded go-to T", AnnotProto<CGoToEAction>(), "T", "<< /R /C /N (a) >>", "CTarget"},
        {"target T", AnnotProto<CTarget>(), "T", "<< >>", "-"},
        {"hide T dictionary", pHide, "T", "<< /Subtype /Square >>", "CSquareAnnot"},
        {"hide T dictionary without subtype", pHide, "T", "<< >>", "CUnknownAnnot"},
        {"hide T string", pHide, "T", "(field.name)", "CTextString"},
        {"hide T array", pHide, "T", "[(a) << >>]", kHideArray},
        {"hide T name", pHide, "T", "/a", "CTarget"},
        {"hide T integer", pHide, "T", "3", "CTarget"},
        {"hide T missing", pHide, "T", "", "CNull"},
        {"hide H", pHide, "H", "true", "-"},
        {"hide Next", pHide, "Next", "[<< /S /URI >>]", "CArrayImpRep<CAction>"},
        {"reset Fields missing", AnnotProto<CResetFormAction>(), "Fields", "", "CNull"},
        {"reset D", AnnotProto<CResetFormAction>(), "D", "/d", "CNamedDestinationName"},
        {"submit field element number", AnnotProto<CArrayImpRep<CAltType<CFormField, CTextString>>>(), "#3", "1", "-"},
        {"action list index 7", AnnotProto<CArrayImpRep<CAction>>(), "#7", "<< /S /JavaScript >>", "CJavaScriptAction"},
        {"action list missing", AnnotProto<CArrayImpRep<CAction>>(), "#0", "", "CAction"},
        {"additional actions O", AnnotProto<CAdditionalActions>(), "O", "<< /S /URI >>", "CURIAction"},
        {"additional actions made-up key", AnnotProto<CAdditionalActions>(), "Zz", "<< /S /Launch >>", "CAction"},
        {"additional actions missing", AnnotProto<CAdditionalActions>(), "Fo", "", "CAction"},
        // Destinations.
        {"destination page dictionary", pDest, "#0", "<< /Type /Page >>", "CPage"},
        {"destination page node", pDest, "#0", "<< /Type /Pages /Kids [] >>", "CPage"},
        {"destination page number", pDest, "#0", "3", "CInteger"},
        {"destination page name", pDest, "#0", "/p", "-"},
        {"destination page missing", pDest, "#0", "", "-"},
        {"destination fit", pDest, "#1", "/XYZ", "CName"},
        {"destination fit missing", pDest, "#1", "", "CNull"},
        {"destination operand 2", pDest, "#2", "0", "CReal"},
        {"destination operand 5", pDest, "#5", "0.5", "CReal"},
        {"destination index 6", pDest, "#6", "0", "-"},
        {"destination index -1", pDest, "#-1", "0", "-"},
        {"destination dictionary D", AnnotProto<CDestinationDict>(), "D", "[1 0 R /Fit]", "CDestinationArray"},
        {"destination dictionary SD", AnnotProto<CDestinationDict>(), "SD", "[]", "-"},
        {"names Dests", pNames, "Dests", "<< >>", "CNameTree<CAltType<CDestinationArray, CDestinationDict>>"},
        {"names AP", pNames, "AP", "<< >>", "CNameTree<CAppearanceStream>"},
        {"names JavaScript", pNames, "JavaScript", "<< >>", "-"},
        {"destination tree Kids", pDestTree, "Kids", "[]",
         "CArrayImpRep<CNameTree<CAltType<CDestinationArray, CDestinationDict>>>"},
        {"destination tree Limits", pDestTree, "Limits", "[(a) (b)]", "CArrayImp<CString, CString>"},
        {"destination names key", pDestNames, "#4", "(a)", "CString"},
        {"destination names array", pDestNames, "#5", "[1 0 R /Fit]", "CDestinationArray"},
        {"destination names dictionary", pDestNames, "#5", "<< /D [] >>", "CDestinationDict"},
        {"destination names name", pDestNames, "#5", "/x", "-"},
        {"destination names string", pDestNames, "#1", "(x)", "-"},
        {"old destinations dictionary", AnnotProto<CDests>(), "Chapter", "[1 0 R /Fit]", "-"},
        // Page attributes.
        {"separation Pages", AnnotProto<CSeparation>(), "Pages", "[]", "CArrayImpRep<CPage>"},
        {"separation DeviceColorant", AnnotProto<CSeparation>(), "DeviceColorant", "/Cyan", "-"},
        {"page list element", AnnotProto<CArrayImpRep<CPage>>(), "#2", "<< >>", "CPage"},
        {"transition S", AnnotProto<CTransition>(), "S", "/Wipe", "-"},
        {"page piece any key", AnnotProto<CPagePiece>(), "Illustrator", "<< >>", "-"},
        {"box colours CropBox", AnnotProto<CBoxColorInfo>(), "CropBox", "<< >>", "-"},
        {"metadata Subtype", AnnotProto<CMetadata>(), "Subtype", "/XML", "CName"},
        {"metadata Length", AnnotProto<CMetadata>(), "Length", "3", "-"},
        {"annotation array index 57", AnnotProto<CAnnotArray>(), "#57", "<< /Subtype /Link >>", "CLinkAnnot"},
        {"annotation array lower-case subtype", AnnotProto<CAnnotArray>(), "#0", "<< /Subtype /square >>",
         "CUnknownAnnot"},
        {"annotation array string subtype", AnnotProto<CAnnotArray>(), "#0", "<< /Subtype (Square) >>", "CUnknownAnnot"},
        {"annotation array Redact", AnnotProto<CAnnotArray>(), "#0", "<< /Subtype /Redact >>", "CUnknownAnnot"},
        {"annotation array missing", AnnotProto<CAnnotArray>(), "#-1", "", "CNull"},
    };
}

// The table runs as a single test over one file, so the labels in the first column are what tells
// the rows apart in a failure message.
TEST(SchemaAnnotations, KeysAndIndexes) { ExpectLookups(AnnotCases()); }

// The marks of the answers: the markup creation date is volatile for edits, the pop-up's parent
// weak; a movie's poster stream is classed by its ImageMask.
TEST(SchemaAnnotations, MarksAndPosterMasks) {
    // Get(0) returns the stream and Get(1) the date, stored as objects 2 and 3 behind the catalog.
    // The stream has to be read from a file because DirectStream() has no dictionary in which
    // ImageMask could be set.
    CObjects objects({"<< /ImageMask true /Length 1 >>\nstream\nx\nendstream", "(D:2020)"});
    // An assertion rather than an expectation, since the Get calls below would have no usable file
    // to read from.
    ASSERT_TRUE(objects.Opened());
    const auto* pMovie = dynamic_cast<const CDict*>(AnnotProto<CMovie>());
    // ImageMask true turns the answer from CImage, which the table expects for the shared stream,
    // into CMaskImage. The key and the type are the same in both cases; just the stream's
    // dictionary differs.
    EXPECT_STREQ(GetTypeName(pMovie->GetFieldType("Poster", objects.Get(0).Get())), "CMaskImage");
    // The lookup returns an IContext, while the weak and volatile marks are asked through CObject,
    // hence the cast. The temporary dictionary is gone after this statement, yet pParent is used
    // further down: the answer belongs to the schema, not to the value asked about.
    const auto* pParent =
        dynamic_cast<const CObject*>(AsAnnotDict<CPopupAnnot>()->GetFieldType("Parent", Dict().Get()));
    ASSERT_NE(pParent, nullptr);
    EXPECT_TRUE(pParent->IsWeak());
    // The argument is a bit mask, and 7 = 1 + 2 + 4 covers the bits tested in this file. A false
    // answer therefore rules out all three at once, so being weak does not make the parent
    // volatile.
    EXPECT_FALSE(pParent->IsVolatile(7));
    // The weak parent is cast across from CObject to CDict to join the list, so that its creation
    // date is checked along with those of three ordinary markup kinds. The elements must all be
    // const CDict pointers for the list's type to be deduced.
    for (const CDict* pType : {AsAnnotDict<CTextAnnot>(), AsAnnotDict<CHighlightAnnot>(), AsAnnotDict<CInkAnnot>(),
                               dynamic_cast<const CDict*>(pParent)}) {
        const auto* pDate = dynamic_cast<const CObject*>(pType->GetFieldType("CreationDate", objects.Get(1).Get()));
        ASSERT_NE(pDate, nullptr);
        // CVolatile<4, CDate> must react to bit 4 alone, whatever other bits come with it. Masks
        // 1, 2 and 3 have no such bit and answer false; 4, 5, 6 and 7 contain it and answer true.
        // For example, 6 & 4 = 4, but 3 & 4 = 0.
        for (int nMask = 1; nMask <= 7; ++nMask)
            EXPECT_EQ(pDate->IsVolatile(nMask), (nMask & 4) != 0) << nMask;
        // The two marks are independent: a volatile date is not weak, just as the weak parent
        // above is not volatile.
        EXPECT_FALSE(pDate->IsWeak());
    }
    // No other answer here is weak or volatile.
    for (const char* szKey : {"Popup", "IRT", "Rect", "AP", "F"}) {
        // The same empty dictionary is passed for each key, although Rect or F would hold other
        // kinds of value in a real annotation. The mark belongs to the answered type, so the value
        // just has to be enough to get an answer, which the next assertion makes sure of.
        const auto* p = dynamic_cast<const CObject*>(AsAnnotDict<CTextAnnot>()->GetFieldType(szKey, Dict().Get()));
        ASSERT_NE(p, nullptr) << szKey;
        EXPECT_FALSE(p->IsWeak()) << szKey;
    }
}

// The subtype table of the annotation resolver: each name its class, anything else unknown.
TEST(SchemaAnnotations, EverySubtypeItsClass) {
    // The last two rows are the negative cases: Projection has no class in the schema, and "text"
    // shows that names are matched by case. A new annotation class needs a row here, and its
    // Subtype must be spelled exactly as in the file format.
    const char* const kSubtypes[][2] = {
        {"Text", "CTextAnnot"},           {"Link", "CLinkAnnot"},
        {"FreeText", "CFreeTextAnnot"},   {"Line", "CLineAnnot"},
        {"Square", "CSquareAnnot"},       {"Circle", "CCircleAnnot"},
        {"Polygon", "CPolygonAnnot"},     {"PolyLine", "CPolyLineAnnot"},
        {"Highlight", "CHighlightAnnot"}, {"Underline", "CUnderlineAnnot"},
        {"Squiggly", "CSquigglyAnnot"},   {"StrikeOut", "CStrikeOutAnnot"},
        {"Stamp", "CStampAnnot"},         {"Caret", "CCaretAnnot"},
        {"Ink", "CInkAnnot"},             {"Popup", "CPopupAnnot"},
        {"FileAttachment", "CFileAttachmentAnnot"}, {"Sound", "CSoundAnnot"},
        {"Movie", "CMovieAnnot"},         {"Widget", "CWidgetAnnot"},
        {"Screen", "CScreenAnnot"},       {"PrinterMark", "CPrinterMarkAnnot"},
        {"TrapNet", "CTrapNetAnnot"},     {"Watermark", "CWatermarkAnnot"},
        {"3D", "C3DAnnot"},               {"RichMedia", "CRichMediaAnnot"},
        {"Projection", "CUnknownAnnot"},  {"text", "CUnknownAnnot"},
    };
    for (const auto& s : kSubtypes) {
        // A new dictionary for each row keeps one Subtype entry in it, so no earlier name can
        // influence the result. CAnnot::GetType is called directly, without a key or an index,
        // which tests the resolver apart from the fields that use it.
        PDF::CObjectPtr d = Dict();
        d->AddEntry("Subtype", Name(s[0]));
        EXPECT_STREQ(GetTypeName(CAnnot::GetType(d.Get())), s[1]) << s[0];
    }
    // The string's text is a valid subtype name, but the resolver wants a dictionary with a
    // Subtype entry, so the result is the unknown class.
    EXPECT_STREQ(GetTypeName(CAnnot::GetType(Str("Text").Get())), "CUnknownAnnot");
    // No value at all is kept apart from an unrecognised one: null gives CNull, not CUnknownAnnot.
    // The table shows the same result for a missing IRT and a missing element of the annotation
    // array.
    EXPECT_STREQ(GetTypeName(CAnnot::GetType(nullptr)), "CNull");
}

// The shapes of the classes: markup kinds share the markup links, the bordered kinds one link
// for BS, and every annotation holds one annotation base.
TEST(SchemaAnnotations, SharedLinksAndBases) {
    // The typedef spells out one exact link of the inheritance chain. The address of sz_BS is part
    // of the type, so a link built on another base, another key object or with further fields
    // would be a different class and the casts below would give null.
    typedef CDictImp<CMarkupAnnot, CField<&sz_BS, CBorderStyle>> TBorderLink;
    EXPECT_NE(dynamic_cast<const TBorderLink*>(AnnotProto<CLineAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<const TBorderLink*>(AnnotProto<CInkAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<const TBorderLink*>(AnnotProto<CPolyLineAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<const TBorderLink*>(AnnotProto<CFreeTextAnnot>()), nullptr);
    // The square still answers CBorderStyle for BS in the table, but it does not get there through
    // this link. The null checks the class structure, not the lookup.
    EXPECT_EQ(dynamic_cast<const TBorderLink*>(AnnotProto<CSquareAnnot>()), nullptr);
    // The list mixes kinds with and without border entries, and includes the weak reference, which
    // has to remain a markup annotation by type and not just by its answers.
    for (const IContext* p : {AnnotProto<CTextAnnot>(), AnnotProto<CHighlightAnnot>(), AnnotProto<CSoundAnnot>(),
                              AnnotProto<CPolygonAnnot>(), AnnotProto<CCircleAnnot>(), AnnotProto<CWeakRef<CMarkupAnnot>>(),
                              AnnotProto<CFreeTextAnnot>()}) {
        EXPECT_NE(dynamic_cast<const CMarkupAnnot*>(p), nullptr) << GetTypeName(p);
        // One annotation base and one dictionary base in each (a cast to an ambiguous base fails).
        EXPECT_NE(dynamic_cast<const CAnnot*>(p), nullptr) << GetTypeName(p);
        EXPECT_NE(dynamic_cast<const CDict*>(p), nullptr) << GetTypeName(p);
    }
    for (const IContext* p : {AnnotProto<CLinkAnnot>(), AnnotProto<CPopupAnnot>(), AnnotProto<CMovieAnnot>(),
                              AnnotProto<CScreenAnnot>(), AnnotProto<CWatermarkAnnot>(), AnnotProto<CUnknownAnnot>()}) {
        // These kinds must not gain the markup base, otherwise they would start answering keys
        // such as Popup and IRT; the table expects "-" for Popup on the link, pop-up, movie and
        // unknown types. The next line checks that they are annotations all the same.
        EXPECT_EQ(dynamic_cast<const CMarkupAnnot*>(p), nullptr) << GetTypeName(p);
        EXPECT_NE(dynamic_cast<const CAnnot*>(p), nullptr) << GetTypeName(p);
    }
    // The action kinds are actions, the appearance stream a form.
    for (const IContext* p : {AnnotProto<CHideAction>(), AnnotProto<CURIAction>(), AnnotProto<CSubmitFormAction>()})
        EXPECT_NE(dynamic_cast<const CAction*>(p), nullptr) << GetTypeName(p);
    // The cast relies on real inheritance, so code that handles a CForm or, on the next line, a
    // CStream also accepts these more specific types.
    EXPECT_NE(dynamic_cast<const CForm*>(AnnotProto<CAppearanceStream>()), nullptr);
    EXPECT_NE(dynamic_cast<const CStream*>(AnnotProto<CSound>()), nullptr);
    // The classes of this area are neither volatile nor weak.
    for (const IContext* p : {AnnotProto<CAppearance>(), AnnotProto<CAnnotFlags>(), AnnotProto<CThumbnail>(),
                              AnnotProto<CDestinationArray>(), AnnotProto<CAction>(), AnnotProto<CMovie>()}) {
        // CObject is the common ground for this list, which holds array types and flags as well as
        // dictionaries, so a cast to CDict would not do for each of them. The assertion that
        // follows protects the two calls on the result.
        const auto* pObject = dynamic_cast<const CObject*>(p);
        ASSERT_NE(pObject, nullptr);
        EXPECT_FALSE(pObject->IsVolatile(7)) << GetTypeName(p);
        EXPECT_FALSE(pObject->IsWeak()) << GetTypeName(p);
    }
}

}  // namespace
