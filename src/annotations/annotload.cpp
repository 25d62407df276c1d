// The annotation factory and the moves between annotation objects and their dictionaries:
// the common keys, the markup keys and the keys of each subtype.
#include "annotations/annotation.h"

#include "base/trace.h"
#include "base/uuid.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace PDF {

namespace {

// Loads nest (in-reply-to, pop-up parent) at most this deep; deeper references are not
// followed, so a long chain in a file cannot exhaust the stack.
constexpr int kMaxAnnotationLoadDepth = 32;
// Rich text read from a stream is cut at this many bytes.
constexpr std::size_t kMaxRichTextBytes = 16u << 20;
// Reply chains are followed this far when looking for a cycle.
constexpr int kMaxReplyChain = 4096;

// The dictionaries whose load is under way, innermost last.
struct SLoading {
    // Neither pointer is counted here: an entry lives just as long as the CLoadScope that pushed
    // it, and FindLoading hands the annotation out without a reference, so CreateFor adds one.
    PDF::CObject* m_pDictionary;
    CAnnotationModel* m_pAnnotation;
};
// One list per thread, so loads on different threads neither see each other's half-loaded
// annotations nor add to each other's depth. Its size is what the depth limit is compared with,
// and it counts scopes: a Text annotation opens one in its own Load and another in
// CMarkupAnnotation::Load, so it takes two of the 32 places.
std::vector<SLoading>& Loading() {
    static thread_local std::vector<SLoading> loading;
    return loading;
}

// Two different objects still stand for the same dictionary when they carry the same positive
// object number in the same file. The number must be above 0, because direct dictionaries have no
// number of their own and would otherwise all compare equal. Unless both pointers are the same,
// neither may be null.
bool SameDictionary(PDF::CObject* a, PDF::CObject* b) {
    if (a == b)
        return true;
    const int n = a->GetObjNumber();
    return n > 0 && n == b->GetObjNumber() && a->GetFile() == b->GetFile();
}

// Finds the annotation whose load is still under way for this dictionary, so that a reference
// leading back to it (a pop-up's parent naming the pop-up, say) gets the same object instead of
// starting a second load. The result may be only partly filled.
CAnnotationModel* FindLoading(PDF::CObject* pDictionary) {
    for (const SLoading& l : Loading())
        if (SameDictionary(l.m_pDictionary, pDictionary))
            return l.m_pAnnotation;
    return nullptr;
}

// The small readers below turn a missing entry or one of the wrong type into a default, so the
// Load methods can take values from a damaged dictionary without testing them one by one.
bool IsNumber(PDF::CObject* p) { return p != nullptr && (p->IsInteger() || p->IsReal()); }
double Number(const CObjectPtr& p, double dDefault = 0) { return IsNumber(p.Get()) ? p->GetRealValue() : dDefault; }
const char* NameOf(const CObjectPtr& p) { return !p.IsNull() && p->IsName() ? p->GetName() : nullptr; }
CString StringOf(const CObjectPtr& p) { return !p.IsNull() && p->IsString() ? p->GetStringValue() : CString(); }
// Clamped before the cast, since the file's integers have 64 bits: 5000000000 becomes 2147483647
// instead of wrapping to an unrelated value.
int IntegerOf(const CObjectPtr& p, int nDefault) {
    return !p.IsNull() && p->IsInteger() ? static_cast<int>(std::clamp<int64_t>(p->GetIntegerValue(), INT_MIN, INT_MAX))
                                         : nDefault;
}
// A missing entry and one that is not a boolean both read as false.
bool BooleanOf(const CObjectPtr& p) { return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue(); }

CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }
CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr String(const CString& s) { return CObjectPtr(new CStringObject(s)); }

// Numbers are written as reals even when they are whole. With n equal to 0 the result is an empty
// array, not null.
CObjectPtr RealArray(const double* p, std::size_t n) {
    CObjectPtr pArray(new CArrayObject());
    for (std::size_t i = 0; i < n; ++i)
        pArray->Add(Real(p[i]));
    return pArray;
}
CObjectPtr RealArray(const std::vector<double>& values) { return RealArray(values.data(), values.size()); }

// Every element as a number (0 for one that is not).
std::vector<double> NumberList(const CObjectPtr& p) {
    // An element that is not a number keeps its place as 0, so the coordinates after it stay in
    // their pairs: [10 /X 30] gives 10, 0, 30. Anything but an array gives an empty list, which
    // callers that need a fixed count pad with resize.
    std::vector<double> values;
    if (p.IsNull() || !p->IsArray())
        return values;
    const int n = p->GetSize();
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values.push_back(Number(p[i]));
    return values;
}

// A color with a component count of 0 stands for "no color"; the Store methods test that count
// before they write C or IC.
DOC::CColorValue ColorOf(const CObjectPtr& p) {
    return !p.IsNull() && p->IsArray() ? ReadColor(p.Get()) : DOC::CColorValue();
}

// Used for the color a subtype starts from before its dictionary is read; LoadCommon replaces it
// only when C is usable.
DOC::CColorValue Rgb(double r, double g, double b) {
    DOC::CColorValue c;
    c.m_aComponents[0] = r, c.m_aComponents[1] = g, c.m_aComponents[2] = b;
    c.m_nCount = 3;
    return c;
}

// The whole decoded data of a stream (cut at the bound); empty when it cannot be decoded.
CString ReadStreamText(PDF::CObject* pStream) {
    // The constructor of the pointer is used here rather than Attach, unlike the calls that take
    // over a reference from CreateFromObject.
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
    CString text;
    if (pData.IsNull())
        return text;
    unsigned char buffer[4096];
    // Reads blocks of 4096 bytes. A read of 0 bytes or one shorter than the buffer is taken as the
    // end of the data, and reaching the bound ends the loop as well.
    for (;;) {
        const std::size_t n = pData->ReadAll(buffer, sizeof buffer);
        if (n == 0)
            break;
        // Cannot wrap below zero: the loop is left as soon as the text reaches the bound, so the
        // length is smaller than the bound whenever this line runs. min then trims the last block
        // to the room that is left.
        const std::size_t nRoom = kMaxRichTextBytes - static_cast<std::size_t>(text.GetLength());
        text.Append(buffer, static_cast<int>(std::min(n, nRoom)));
        if (n < sizeof buffer || static_cast<std::size_t>(text.GetLength()) >= kMaxRichTextBytes)
            break;
    }
    return text;
}

// Clears the date-tracking flag and marks the dictionary as being loaded, until the end of
// the scope.
class CLoadScope {
public:
    // The old tracking flag is remembered before it is cleared, so scopes for the same annotation
    // can nest: the inner one remembers false and puts false back, and only the outer one restores
    // the caller's setting.
    CLoadScope(CAnnotationModel* pAnnotation, PDF::CObject* pDictionary)
        : m_pAnnotation(pAnnotation), m_bTrack(pAnnotation->IsTrackingDate()) {
        pAnnotation->SetTrackingDate(false);
        Loading().push_back({pDictionary, pAnnotation});
    }
    // Entries come off in the reverse order of their pushing, which holds because scopes are local
    // variables of the Load methods. Both steps also run on an early return from a failed load.
    ~CLoadScope() {
        Loading().pop_back();
        m_pAnnotation->SetTrackingDate(m_bTrack);
    }
    // A copy would pop the list a second time and take away the entry of an enclosing load.
    CLoadScope(const CLoadScope&) = delete;
    CLoadScope& operator=(const CLoadScope&) = delete;

private:
    CAnnotationModel* m_pAnnotation;
    bool m_bTrack;
};

// The precondition shared by CreateFor and LoadCommon; a stream or a plain value is refused along
// with null.
bool ValidDictionary(PDF::CObject* p) { return !BSE::IsNull(p) && p->IsDictionary(); }

// The annotation for an entry met while loading: through the document's registry when the
// annotation knows its document but no page.
CAnnotationModel* Resolve(const CObjectPtr& pEntry, CPage_new* pPage, CDocument* pDocument) {
    // Null is the answer for a missing entry, for one that is not a dictionary and for one nested
    // too deep. Callers that must keep a reference which was not followed hold its dictionary
    // instead, as LoadMarkup and CPopupAnnotation::Load do. A non-null result carries a reference
    // that the caller takes over with Attach.
    if (pEntry.IsNull() || !pEntry->IsDictionary() || Loading().size() >= kMaxAnnotationLoadDepth)
        return nullptr;
    if (pPage == nullptr && pDocument != nullptr)
        return CAnnotationModel::CreateFromObject(pEntry.Get(), pDocument);
    return CAnnotationModel::CreateFromObject(pEntry.Get(), pPage);
}

// The position in this table is the code kept in the annotations, so the order must not change.
// Index 0, None, is also the fallback for unknown names and codes, and the loops and range checks
// below count on 10 entries.
const char* const kLineEndings[] = {"None",  "OpenArrow",  "ClosedArrow",  "Square", "Circle",
                                    "Diamond", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};

// Indexed by m_nStandardStamp when a stamp without a name of its own is stored. The indexes in
// kStampEndings point into this table, so the two have to be changed together.
const char* const kStampNames[] = {
    "SBApproved",     "SBExperimental",     "SBNotApproved", "SBAsIs",          "SBExpired",
    "SBNotForPublicRelease", "SBConfidential", "SBFinal",     "SBSold",          "SBDepartmental",
    "SBForComment",   "SBTopSecret",        "SBDraft",       "SBForPublicRelease", "SBCompleted",
    "SBVoid",         "SBPreliminaryResults", "SBInformationOnly",
};

// Pairs the end of a stamp name with its index in kStampNames. Matching by ending lets names with
// and without a prefix reach the same stamp.
struct SStampEnding {
    const char* m_szEnding;
    int m_nIndex;
};
// The order matters because the first matching ending wins. "SBNotApproved" ends in "Approved"
// too, so NotApproved has to be tried before Approved, and NotForPublicRelease before
// ForPublicRelease for the same reason.
constexpr SStampEnding kStampEndings[] = {
    {"NotApproved", 2}, {"Approved", 0}, {"NotForPublicRelease", 5}, {"ForPublicRelease", 13},
    {"Experimental", 1}, {"AsIs", 3}, {"ForComment", 10}, {"Expired", 4}, {"Confidential", 6},
    {"Final", 7}, {"Sold", 8}, {"Departmental", 9}, {"TopSecret", 11}, {"Draft", 12},
    {"Completed", 14}, {"Void", 15}, {"PreliminaryResults", 16}, {"InformationOnly", 17},
};

// Two None endings are stored as no LE at all, which ReadLineEndings reads back as None twice. If
// just one end is None both names are written, since the array is read by position: codes 0 and 1
// give [/None /OpenArrow].
void WriteLineEndings(PDF::CObject* pDict, const std::array<int, 2>& endings) {
    pDict->DeleteEntry("LE");
    if (endings[0] == 0 && endings[1] == 0)
        return;
    CObjectPtr pArray(new CArrayObject());
    pArray->Add(Name(GetLineEndingName(endings[0])));
    pArray->Add(Name(GetLineEndingName(endings[1])));
    pDict->AddEntry("LE", pArray);
}

// Both elements are set in any case: an LE that is missing or not an array, and an element that is
// not a known name, give code 0. Values from an earlier load are therefore not left behind.
void ReadLineEndings(const CObjectPtr& pLE, std::array<int, 2>& endings) {
    for (int i = 0; i < 2; ++i)
        endings[i] = GetLineEndingFromName(!pLE.IsNull() && pLE->IsArray() ? NameOf(pLE[i]) : nullptr);
}

} // namespace

// A null name skips the loop and gives 0, the same answer as an unknown name. The comparison is
// case-sensitive, as PDF names are.
int GetLineEndingFromName(const char* szName) {
    for (int i = 0; szName != nullptr && i < 10; ++i)
        if (std::strcmp(szName, kLineEndings[i]) == 0)
            return i;
    return 0;
}

const char* GetLineEndingName(int nCode) { return nCode >= 0 && nCode < 10 ? kLineEndings[nCode] : kLineEndings[0]; }

// The default "I" sits at index 1, which is why the Link and Widget Store methods leave H out when
// the mode is 1. A mode outside 0 to 4 is named "I" as well.
const char* GetHighlightingModeName(int nMode) {
    static const char* const kModes[] = {"N", "I", "O", "P", "T"};
    return nMode >= 0 && nMode < 5 ? kModes[nMode] : "I";
}

// Factory -----------------------------------------------------------------------------------

CAnnotationModel* CAnnotationModel::Create(const char* szSubtype) {
    // Null is returned for a null subtype alone. A subtype that is not in the table still gets a
    // generic object, so an unfamiliar annotation can be loaded and stored with its common keys.
    if (szSubtype == nullptr)
        return nullptr;
    // The lambdas capture nothing and therefore convert to the plain function pointer, but only if
    // they return exactly CAnnotationModel*; this is what the casts in the table are for.
    struct SClass {
        const char* m_szName;
        CAnnotationModel* (*m_pfnNew)();
    };
    static const SClass kClasses[] = {
        {"Widget", [] { return static_cast<CAnnotationModel*>(new CWidgetAnnotation()); }},
        {"Link", [] { return static_cast<CAnnotationModel*>(new CLinkAnnotation()); }},
        {"Popup", [] { return static_cast<CAnnotationModel*>(new CPopupAnnotation()); }},
        {"Highlight", [] { return static_cast<CAnnotationModel*>(new CHighlightAnnotation()); }},
        {"Text", [] { return static_cast<CAnnotationModel*>(new CTextAnnotation()); }},
        {"Polygon", [] { return static_cast<CAnnotationModel*>(new CPolygonAnnotation()); }},
        {"PolyLine", [] { return static_cast<CAnnotationModel*>(new CPolyLineAnnotation()); }},
        {"FreeText", [] { return static_cast<CAnnotationModel*>(new CFreeTextAnnotation()); }},
        {"FileAttachment", [] { return static_cast<CAnnotationModel*>(new CFileAttachmentAnnotation()); }},
        {"Line", [] { return static_cast<CAnnotationModel*>(new CLineAnnotation()); }},
        {"Square", [] { return static_cast<CAnnotationModel*>(new CSquareAnnotation()); }},
        {"Circle", [] { return static_cast<CAnnotationModel*>(new CCircleAnnotation()); }},
        {"Underline", [] { return static_cast<CAnnotationModel*>(new CUnderlineAnnotation()); }},
        {"Squiggly", [] { return static_cast<CAnnotationModel*>(new CSquigglyAnnotation()); }},
        {"StrikeOut", [] { return static_cast<CAnnotationModel*>(new CStrikeOutAnnotation()); }},
        {"Stamp", [] { return static_cast<CAnnotationModel*>(new CStampAnnotation()); }},
        {"Ink", [] { return static_cast<CAnnotationModel*>(new CInkAnnotation()); }},
    };
    for (const SClass& c : kClasses)
        if (std::strcmp(c.m_szName, szSubtype) == 0)
            return c.m_pfnNew();
    BSE_TRACE("I", "PDF Annotation", "Annotation type \"%s\".", szSubtype);
    // Subtypes without a class of their own still keep their type code. Caret and Sound take the
    // generic markup class, so their replies, titles and pop-ups are read and written too; a code
    // below eAnnotMovie falls back to eAnnotUnknown.
    const int nType = GetAnnotationTypeFromName(szSubtype);
    if (nType == eAnnotCaret || nType == eAnnotSound)
        return new CGenericMarkupAnnotation(szSubtype, nType);
    return new CGenericAnnotation(szSubtype, nType >= eAnnotMovie ? nType : eAnnotUnknown);
}

namespace {

// The common path of both CreateFromObject overloads. It looks for an existing object first, in
// the document's registry and then among the loads under way, and creates a new one last, so that
// one dictionary does not get two annotation objects competing for its user data. The returned
// object carries a reference that belongs to the caller.
CAnnotationModel* CreateFor(PDF::CObject* pDictionary, CPage_new* pPage, CDocument* pDocument, bool bWithPage) {
    if (!ValidDictionary(pDictionary))
        return nullptr;
    CObjectPtr pSubtype = (*pDictionary)["Subtype"];
    if (pSubtype.IsNull())
        return nullptr;
    if (pDocument != nullptr) {
        // An object number that is registered for something other than an annotation gives null;
        // no annotation is created beside the registered object.
        if (CSemanticObject* pFound = pDocument->FindSemanticObject(pDictionary->GetObjNumber())) {
            auto* pAnnotation = dynamic_cast<CAnnotationModel*>(pFound);
            // The registry returns a plain pointer, so a reference is added here to give the
            // caller the same ownership as with a newly loaded object.
            if (pAnnotation != nullptr)
                pAnnotation->AddRef();
            return pAnnotation;
        }
    }
    // Needed besides the registry, because an annotation without a document or with a direct
    // dictionary is never registered and could only be recognized here. Without it, two
    // annotations naming each other would load in turn until the depth limit stopped them.
    if (CAnnotationModel* pLoading = FindLoading(pDictionary)) {
        pLoading->AddRef();
        return pLoading;
    }
    const char* szSubtype = pSubtype->GetName();
    if (!pSubtype->IsName() || szSubtype == nullptr)
        return nullptr;
    // The pointer holds the new object during the load. If Load fails, leaving the function
    // releases and destroys it; on success Detach passes the reference to the caller.
    BSE::CObjectPtr<CAnnotationModel> pNew(CAnnotationModel::Create(szSubtype));
    if (pNew.IsNull())
        return nullptr;
    bool bLoaded;
    // The flag and not a null test chooses the overload, since pPage may be null in the call with
    // a page. The overload with a document stores it in the annotation before anything is read.
    if (bWithPage) {
        bLoaded = pNew->Load(pDictionary, pPage);
    } else {
        bLoaded = pNew->Load(pDictionary, pDocument);
    }
    return bLoaded ? pNew.Detach() : nullptr;
}

} // namespace

// With a page the document for the registry lookup comes from that page. Without one no registry
// is consulted, and only the loads under way are searched.
CAnnotationModel* CAnnotationModel::CreateFromObject(PDF::CObject* pDictionary, CPage_new* pPage) {
    return CreateFor(pDictionary, pPage, pPage != nullptr ? pPage->GetDocument() : nullptr, true);
}

CAnnotationModel* CAnnotationModel::CreateFromObject(PDF::CObject* pDictionary, CDocument* pDocument) {
    return CreateFor(pDictionary, nullptr, pDocument, false);
}

// Common keys -------------------------------------------------------------------------------

CAnnotationModel::~CAnnotationModel() {
    // An annotation that was neither loaded nor stored has no dictionary and left no trace that
    // would need removing.
    if (m_pObject.IsNull())
        return;
    // The dictionary and the registry hold plain pointers to this object, which would dangle if
    // they stayed. Both are cleared only while they still point here, because another object may
    // have taken the place since.
    if (m_pObject->GetUserData() == this)
        m_pObject->SetUserData(nullptr);
    const int n = m_pObject->GetObjNumber();
    if (m_pDocument != nullptr && n > 0 && m_pDocument->FindSemanticObject(n) == this)
        m_pDocument->UnregisterSemanticObject(n);
}

bool CAnnotationModel::Load(PDF::CObject* pDictionary, CDocument* pDocument) {
    // A null document leaves the one already set. It has to be in place before the call below,
    // because the registration and the references followed during the load depend on it.
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    // The cast picks the overload with a page, the one the subtypes override. Passing a bare
    // nullptr would be ambiguous between page and document.
    return Load(pDictionary, static_cast<CPage_new*>(nullptr));
}

bool CAnnotationModel::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    // The scope has to open before LoadCommon, whose setters would otherwise count as changes made
    // by a user and touch the modification date.
    CLoadScope scope(this, pDictionary);
    if (!LoadCommon(pDictionary, pPage))
        return false;
    // Cleared last, since setters called during the load may have set it. Subtypes that go on
    // reading after their base class clear it again at their own end for the same reason.
    m_bModified = false;
    return true;
}

// Reads the keys that annotations share and ties the object to its dictionary. It fails only for
// something that is not a dictionary, and it does so before anything is registered, so a failed
// call leaves no pointer to this object behind.
bool CAnnotationModel::LoadCommon(PDF::CObject* pDictionary, CPage_new* pPage) {
    if (!ValidDictionary(pDictionary))
        return false;
    CSemanticObject::Load(pDictionary, m_pDocument);
    SetPage(pPage);
    // The user data and the registry are set here, before the subtypes follow IRT or Parent, so
    // that a reference coming back to this dictionary finds this object.
    pDictionary->SetUserData(this);
    const int nNumber = pDictionary->GetObjNumber();
    if (m_pDocument != nullptr && nNumber > 0)
        m_pDocument->RegisterSemanticObject(nNumber, this);
    PDF::CObject& d = *pDictionary;
    CObjectPtr pRect = d["Rect"];
    SetRectValue(ReadRect(pRect.Get()));
    m_contents = CTextString(StringOf(d["Contents"]));
    m_name = StringOf(d["NM"]);
    m_modificationDate = ReadDate(d["M"].Get());
    // (Flags beyond 32 bits, a damaged file's, are read by their low 32 bits, as viewers read
    // them, not clamped: the largest integer has every flag set, the hidden ones among them.)
    m_nFlags = FlagsValue(d["F"].Get());
    // Emptied first, because a second load of the same object would otherwise mix old appearances
    // with new ones.
    m_stateless = {};
    m_states.clear();
    CObjectPtr pAP = d["AP"];
    if (!pAP.IsNull() && pAP->IsDictionary()) {
        // An appearance stream without a BBox array is passed over: a form needs its box to be
        // placed in the annotation's rectangle, so such an entry counts as no appearance.
        auto hasBBox = [](const CObjectPtr& p) {
            CObjectPtr pBox = p["BBox"];
            return !pBox.IsNull() && pBox->IsArray();
        };
        for (int i = pAP->GetBegin(); i != pAP->GetEnd(); i = pAP->GetNext(i)) {
            const char* szKey = pAP->GetKey(i);
            CObjectPtr pValue = pAP->GetValue(i);
            if (szKey == nullptr || pValue.IsNull())
                continue;
            // The kind is taken from the first letter alone: D is down, R is rollover, and any
            // other key counts as the normal appearance.
            const int nKind = szKey[0] == 'D' ? eAppearanceDown : szKey[0] == 'R' ? eAppearanceRollover : eAppearanceNormal;
            // A stream directly under the kind applies to any state, while a dictionary holds one
            // stream per state. For example, /N << /Yes 5 0 R /Off 6 0 R >> fills m_states["Yes"]
            // and m_states["Off"] under eAppearanceNormal, and a plain /N 5 0 R fills m_stateless.
            if (pValue->IsStream()) {
                if (hasBBox(pValue))
                    m_stateless[nKind] = pValue;
            } else if (pValue->IsDictionary()) {
                for (int j = pValue->GetBegin(); j != pValue->GetEnd(); j = pValue->GetNext(j)) {
                    const char* szState = pValue->GetKey(j);
                    CObjectPtr pStream = pValue->GetValue(j);
                    if (szState != nullptr && !pStream.IsNull() && pStream->IsStream() && hasBBox(pStream))
                        m_states[szState][nKind] = pStream;
                }
            }
        }
    }
    SetAppearanceState(NameOf(d["AS"]));
    // BS takes precedence when both keys are present. The class chosen here also decides the key
    // at the next store, where a CAnnotBorderStyle goes to BS and another border to Border.
    CObjectPtr pBS = d["BS"], pBorder = d["Border"];
    if (!pBS.IsNull() && pBS->IsDictionary())
        m_pBorder = new CAnnotBorderStyle(this, pBS.Get());
    else if (!pBorder.IsNull() && pBorder->IsArray())
        m_pBorder = new CAnnotBorder(this, pBorder.Get());
    else if (!m_pBorder.IsNull())
        m_pBorder->Load(nullptr); // a missing border is drawn 1 wide
    // Assigned directly: the markup SetColor would rewrite the appearance.
    CObjectPtr pC = d["C"];
    // A missing or unusable C leaves m_color untouched. That is why subtypes with a default color
    // assign it before they call the base Load; assigned afterwards it would overwrite the color
    // from the file.
    if (!pC.IsNull() && pC->IsArray()) {
        m_color = ReadColor(pC.Get());
    } else if (!pC.IsNull() && pC->IsReal()) {
        // A bare real number instead of an array is accepted as a single gray component, so C 0.5
        // gives a count of 1 and the value 0.5.
        DOC::CColorValue gray;
        gray.m_aComponents[0] = pC->GetRealValue(), gray.m_nCount = 1;
        m_color = gray;
    }
    // -1 stands for "no entry", and StoreCommon writes the key for any other value. 0 could not
    // take that role, being a valid key in the structure parent tree.
    m_nStructParent = IntegerOf(d["StructParent"], -1);
    return true;
}

// Used to leave C and IC out for PDF/A part 1. Without a document or its compliance data the
// answer is false, and the colors are written.
bool CAnnotationModel::IsPDFA1() const {
    if (m_pDocument == nullptr)
        return false;
    const CCompliance* pCompliance = m_pDocument->GetCompliance();
    return pCompliance != nullptr && pCompliance->IsPDFA() && pCompliance->GetPart() == 1;
}

PDF::CObject* CAnnotationModel::Store(CDocument* pDocument) {
    // With nothing to write the existing dictionary is returned, so a caller can use the result of
    // Store as the object to refer to whether or not anything was written.
    if (!NeedsStore())
        return m_pObject.Get();
    return StoreCommon(pDocument);
}

PDF::CObject* CAnnotationModel::StoreCommon(CDocument* pDocument) {
    // Cleared before linked annotations are stored. A pop-up stores its parent and the parent
    // stores its pop-up; the second visit has to find this annotation already settled, or the two
    // would call each other without end.
    m_bModified = false;
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    if (m_pObject.IsNull()) {
        CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
        // A new annotation needs an indirect object, and so a document with a file. Without one
        // null is returned, and the Store methods of the subtypes pass that on instead of writing
        // their keys.
        CObjectPtr pNew = pFile != nullptr ? pFile->CreateIndirectObject(0, 0, 2) : CObjectPtr();
        if (pNew.IsNull() || !pNew->SetValueObject(CObjectPtr(new CDictionaryObject())))
            return nullptr;
        m_pObject = pNew;
        m_pObject->SetUserData(this);
        // m_pDocument cannot be null here, since pNew could only have come from that document's
        // file.
        m_pDocument->RegisterSemanticObject(m_pObject->GetObjNumber(), this);
        static const int kNoName[] = {eAnnotLink,  eAnnotPopup,  eAnnotSound,       eAnnotMovie,
                                      eAnnotWidget, eAnnotScreen, eAnnotPrinterMark, eAnnotTrapNet};
        // A unique name is made only when the dictionary itself is new and no name was given; an
        // annotation loaded without NM stays without one. The subtypes in kNoName are left
        // unnamed.
        if (m_name.IsEmpty() && std::find(std::begin(kNoName), std::end(kNoName), GetType()) == std::end(kNoName)) {
            BSE::CBasicString<char> uuid;
            BSE::GenerateUUID(uuid);
            m_name = CString(uuid.GetData());
        }
    }
    PDF::CObject* d = m_pObject.Get();
    // A direct dictionary has no object of its own to be written, so the change has to be noted on
    // what contains it: the page, and also the Annots array when that is an indirect object.
    if (d->GetObjNumber() <= 0 && m_pPage != nullptr && m_pPage->GetObject() != nullptr) {
        // A dictionary held directly in Annots reaches the file with its container.
        CObjectPtr pPageObject(m_pPage->GetObject());
        pPageObject->SetDirty(true);
        CObjectPtr pAnnots = pPageObject["Annots"];
        if (!pAnnots.IsNull() && pAnnots->IsIndirect())
            pAnnots->SetDirty(true);
    }
    d->AddEntry("Subtype", Name(m_subtype.GetString()));
    d->AddEntry("Rect", CreateRectArray(m_rect));
    // The optional keys are removed first and added back only if they have a value, so that a
    // cleared property disappears from the file. Keys not listed here, such as those of an unknown
    // subtype, are left as they were.
    for (const char* szKey : {"Contents", "P", "NM", "M", "F", "AP", "AS", "Border", "BS", "C", "StructParent"})
        d->DeleteEntry(szKey);
    if (!m_contents.IsEmpty())
        d->AddEntry("Contents", String(m_contents));
    // P is written only when the page is known, and the loop above has already removed the old
    // one. CreateAndStoreAppearance therefore remembers P before it stores an annotation reached
    // by its dictionary alone, and puts it back afterwards.
    if (m_pPage != nullptr && m_pPage->GetObject() != nullptr)
        d->AddEntry("P", CObjectPtr(m_pPage->GetObject()));
    if (!m_name.IsEmpty())
        d->AddEntry("NM", String(m_name));
    if (m_modificationDate.IsSet()) {
        CObjectPtr pDate = CreateDateObject(m_modificationDate);
        // A date that could not be written as text gives an empty string, and leaving M out is
        // better than an empty date.
        if (pDate->GetLength() > 0)
            d->AddEntry("M", pDate);
    }
    if (m_nFlags != 0)
        d->AddEntry("F", CObjectPtr(new CIntegerObject(m_nFlags)));
    // The order has to match the appearance kinds that index m_stateless and the arrays in
    // m_states: 0 is N, 1 is R, 2 is D.
    static const char* const kKinds[] = {"N", "R", "D"};
    if (!m_stateless[0].IsNull() || !m_stateless[1].IsNull() || !m_stateless[2].IsNull()) {
        CObjectPtr pAP(new CDictionaryObject());
        for (int k = 0; k < 3; ++k)
            if (!m_stateless[k].IsNull())
                pAP->AddEntry(kKinds[k], m_stateless[k]);
        d->AddEntry("AP", pAP);
    } else if (!m_states.empty()) {
        CObjectPtr pAP(new CDictionaryObject());
        // The state dictionary of a kind is made when the first stream for it turns up, so a kind
        // without streams adds no empty entry. It can be added to AP before it is filled, because
        // AP refers to the same object.
        CObjectPtr apKinds[3];
        for (const auto& state : m_states)
            for (int k = 0; k < 3; ++k) {
                if (state.second[k].IsNull())
                    continue;
                if (apKinds[k].IsNull()) {
                    apKinds[k] = new CDictionaryObject();
                    pAP->AddEntry(kKinds[k], apKinds[k]);
                }
                apKinds[k]->AddEntry(state.first.c_str(), state.second[k]);
            }
        d->AddEntry("AP", pAP);
    }
    // The flag and not the text decides: an annotation without a state gets no AS, which a reader
    // can tell apart from the state Off.
    if (m_bHasState)
        d->AddEntry("AS", Name(m_state.GetString()));
    if (!m_pBorder.IsNull() && !m_pBorder->IsDefault())
        d->AddEntry(dynamic_cast<CAnnotBorderStyle*>(m_pBorder.Get()) != nullptr ? "BS" : "Border", m_pBorder->CreateObject());
    if (m_color.m_nCount > 0 && !IsPDFA1())
        d->AddEntry("C", CreateColorArray(m_color));
    if (m_nStructParent != -1)
        d->AddEntry("StructParent", CObjectPtr(new CIntegerObject(m_nStructParent)));
    return d;
}

// Markup keys -------------------------------------------------------------------------------

CMarkupAnnotation::~CMarkupAnnotation() {
    // A pop-up that holds this annotation keeps it alive, so only a plain link is left here.
    if (m_pPopup != nullptr && m_pPopup->m_pParent == this)
        m_pPopup->m_pParent = nullptr;
}

// Ends the link from this side. The pop-up forgets its parent only if it held a plain pointer; a
// pop-up with m_pParentHold keeps this annotation alive and goes on knowing it. m_pPopup is
// cleared before the hold is released, because the release may destroy the pop-up, whose
// destructor looks at m_pPopup.
void CMarkupAnnotation::ClearPopup() {
    if (m_pPopup != nullptr && m_pPopup->m_pParent == this && m_pPopup->m_pParentHold.IsNull())
        m_pPopup->m_pParent = nullptr;
    m_pPopup = nullptr;
    m_pPopupHold = nullptr;
}

bool CMarkupAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    // Opened here as well as in some subtypes, so that a class without a scope of its own is still
    // listed as loading while LoadMarkup follows IRT.
    CLoadScope scope(this, pDictionary);
    if (!LoadCommon(pDictionary, pPage) || !LoadMarkup(pDictionary, pPage))
        return false;
    m_bModified = false;
    return true;
}

void CMarkupAnnotation::SetInReplyTo(CAnnotationModel* pAnnotation) {
    // A dictionary kept from an earlier load is dropped first, or StoreMarkup could write an old
    // IRT once the new target is null.
    m_pInReplyToDictionary = CObjectPtr();
    // A chain that comes back here would hold itself: keep only the dictionary then.
    int nSteps = 0;
    // Walks from the new target along its own replies. If A already replies to B and B is now to
    // reply to A, the walk goes A, then B, which is this object. Two counted references in a ring
    // would never be released, so only A's dictionary is kept, and IRT is still written from it.
    for (CAnnotationModel* p = pAnnotation; p != nullptr && nSteps < kMaxReplyChain; ++nSteps) {
        if (p == this) {
            m_pInReplyTo = nullptr;
            m_pInReplyToDictionary = pAnnotation->GetObject();
            if (m_nReplyType == 0)
                m_nReplyType = 1;
            MarkChanged();
            return;
        }
        // The chain ends at an annotation that is not markup, since only markup annotations have a
        // reply target.
        p = p->IsMarkup() ? static_cast<CMarkupAnnotation*>(p)->m_pInReplyTo.Get() : nullptr;
    }
    m_pInReplyTo = pAnnotation;
    // The reply type follows the target: none gives 0, and a target without a type gets 1, an
    // ordinary reply. A type set earlier, such as 2 for a group, is kept.
    if (pAnnotation == nullptr)
        m_nReplyType = 0;
    else if (m_nReplyType == 0)
        m_nReplyType = 1;
    MarkChanged();
}

bool CMarkupAnnotation::LoadMarkup(PDF::CObject* pDictionary, CPage_new* pPage) {
    PDF::CObject& own = *pDictionary;
    m_pInReplyTo = nullptr;
    m_pInReplyToDictionary = CObjectPtr();
    m_nReplyType = 0;
    CObjectPtr pIRT = own["IRT"];
    // Only an indirect IRT is followed. A string, which would name the target by its NM, is just
    // traced and gives no link.
    if (!pIRT.IsNull() && pIRT->IsIndirect()) {
        // Measured before Resolve, because a null result alone does not tell a reference that was
        // too deep from one that could not be loaded. Only the former is kept for writing back.
        const bool bTooDeep = Loading().size() >= kMaxAnnotationLoadDepth;
        BSE::CObjectPtr<CAnnotationModel> pTarget;
        pTarget.Attach(Resolve(pIRT, pPage, m_pDocument));
        if (!pTarget.IsNull()) {
            // Set before the target, as SetInReplyTo fills in type 1 only when no type is there
            // yet. In the other order the step from "no type" to Group would depend on overwriting
            // that default.
            SetReplyTypeName(NameOf(own["RT"]));
            SetInReplyTo(pTarget.Get());
        } else if (bTooDeep && pIRT->IsDictionary()) {
            // Not followed: written back as it was.
            SetReplyTypeName(NameOf(own["RT"]));
            m_pInReplyToDictionary = pIRT;
            if (m_nReplyType == 0)
                m_nReplyType = 1;
        }
    } else if (!pIRT.IsNull() && pIRT->IsString()) {
        BSE_TRACE("E", "PDF Annotation", "Cannot find IRT annotation by name.");
    }
    // The members of a group share the texts of the annotation they belong to. With type 2 the
    // title, rich text, creation date and subject are therefore read from the IRT dictionary, and
    // StoreMarkup does not write them into this one.
    CObjectPtr pSource(pDictionary);
    if (m_nReplyType == 2 && !pIRT.IsNull() && pIRT->IsDictionary())
        pSource = pIRT;
    SetTitle(StringOf(pSource["T"]));
    CObjectPtr pPopup = own["Popup"];
    if (pPopup.IsNull())
        pPopup = pSource["Popup"];
    // The pop-up is not loaded here but kept as a dictionary, and GetPopup resolves it on first
    // use. This also keeps the loading of a page's annotations from nesting deeper through their
    // pop-ups.
    m_pPopupDictionary = !pPopup.IsNull() && pPopup->IsDictionary() ? pPopup : CObjectPtr();
    CObjectPtr pRC = pSource["RC"];
    if (!pRC.IsNull() && pRC->IsStream())
        SetRichContents(ReadStreamText(pRC.Get()));
    else
        SetRichContents(StringOf(pRC));
    m_creationDate = ReadDate(pSource["CreationDate"].Get());
    SetSubject(StringOf(pSource["Subj"]));
    // Opacity and intent come from the annotation's own dictionary even within a group. Without CA
    // the opacity is 1.0, the value StoreMarkup leaves out.
    SetOpacity(Number(own["CA"], 1.0));
    SetIntent(CName(NameOf(own["IT"])));
    // Drops a link from before this load, so that GetPopup goes back to the dictionary just read.
    ClearPopup();
    return true;
}

PDF::CObject* CMarkupAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    // The common keys go first, because this call creates the dictionary that StoreMarkup writes
    // into.
    PDF::CObject* d = StoreCommon(pDocument);
    return d != nullptr ? StoreMarkup(pDocument) : nullptr;
}

PDF::CObject* CMarkupAnnotation::StoreMarkup(CDocument*) {
    PDF::CObject* d = m_pObject.Get();
    if (d == nullptr)
        return nullptr;
    m_bModified = false;
    for (const char* szKey : {"IRT", "RT", "T", "Popup", "RC", "CreationDate", "Subj", "CA", "IT"})
        d->DeleteEntry(szKey);
    // The kept dictionary serves a target that was not loaded or that would have closed a ring; a
    // live target takes precedence. Storing it here gives a new target its indirect object in time
    // for IRT to refer to it.
    CObjectPtr pIRT = m_pInReplyToDictionary;
    if (!m_pInReplyTo.IsNull())
        pIRT = m_pInReplyTo->Store(m_pDocument);
    if (!pIRT.IsNull()) {
        d->AddEntry("IRT", pIRT);
        // Only the group type is written. RT defaults to an ordinary reply in PDF, so type 1 needs
        // no entry.
        if (m_nReplyType == 2)
            d->AddEntry("RT", Name("Group"));
    }
    // For a group member these keys were removed above and are not written back: their values were
    // read from the main annotation and belong in its dictionary.
    if (m_nReplyType != 2) {
        if (!m_title.IsEmpty())
            d->AddEntry("T", String(m_title));
        if (m_pPopup != nullptr) {
            // If the pop-up cannot be stored, the dictionary known before is kept and still
            // written.
            if (PDF::CObject* pPopup = m_pPopup->Store(m_pDocument))
                m_pPopupDictionary = pPopup;
        }
        if (!m_pPopupDictionary.IsNull())
            d->AddEntry("Popup", m_pPopupDictionary);
        if (!m_richContents.IsEmpty())
            d->AddEntry("RC", String(m_richContents));
        if (m_creationDate.IsSet()) {
            CObjectPtr pDate = CreateDateObject(m_creationDate);
            if (pDate->GetLength() > 0)
                d->AddEntry("CreationDate", pDate);
        }
        if (!m_subject.IsEmpty())
            d->AddEntry("Subj", String(m_subject));
    }
    if (m_dOpacity != 1.0)
        d->AddEntry("CA", Real(m_dOpacity));
    if (!m_intent.IsEmpty())
        d->AddEntry("IT", Name(m_intent.GetString()));
    return d;
}

CPopupAnnotation* CMarkupAnnotation::GetPopup() {
    // Resolves the pop-up on the first call and returns the plain link after that. A Popup entry
    // that leads to another kind of annotation gives null.
    if (m_pPopup != nullptr || m_pPopupDictionary.IsNull())
        return m_pPopup;
    BSE::CObjectPtr<CAnnotationModel> pFound;
    pFound.Attach(Resolve(m_pPopupDictionary, m_pPage, m_pDocument));
    if (pFound.IsNull() || !pFound->IsPopup())
        return nullptr;
    auto* pPopup = static_cast<CPopupAnnotation*>(pFound.Get());
    // Parent and pop-up may each hold the other, but not both at once, as two counted references
    // facing each other would never reach zero. Loading the pop-up may already have made it hold
    // this annotation through its Parent entry; in that case only the plain link is set.
    if (pPopup->m_pParent == nullptr) {
        pPopup->m_pParent = this;
        m_pPopupHold = pPopup;
    } else if (pPopup->m_pParentHold.Get() != this) {
        m_pPopupHold = pPopup;
    }
    m_pPopup = pPopup;
    return m_pPopup;
}

void CMarkupAnnotation::AttachPopup(CPopupAnnotation* pPopup) {
    // Decides whether this is a real change. While the pop-up is still an unresolved dictionary
    // there is no object to compare, so the dictionaries are compared, and attaching the pop-up
    // that Popup already names does not mark the annotation as changed.
    const bool bChanged = m_pPopupDictionary.IsNull()
                              ? pPopup != m_pPopup
                              : pPopup == nullptr || pPopup->GetObject() == nullptr ||
                                    !SameDictionary(pPopup->GetObject(), m_pPopupDictionary.Get());
    if (bChanged)
        MarkChanged();
    // Keeps the new pop-up alive through ClearPopup, which may release a reference that it depends
    // on.
    BSE::CObjectPtr<CPopupAnnotation> keep(pPopup);
    if (pPopup != m_pPopup) {
        ClearPopup();
        if (pPopup != nullptr) {
            if (pPopup->m_pParent == nullptr)
                pPopup->m_pParent = this;
            m_pPopup = pPopup;
            if (pPopup->m_pParentHold.Get() != this)
                m_pPopupHold = pPopup;
        }
    }
    // From here on the link alone counts; a dictionary left in place would be written again after
    // the pop-up had been detached with null.
    m_pPopupDictionary = CObjectPtr();
}

void CMarkupAnnotation::RemovePopup() {
    m_pPopupDictionary = CObjectPtr();
    if (m_pPopup != nullptr) {
        // Removing the pop-up from the page and from this annotation releases their references, so
        // this one has to last until ClearPopup is done.
        BSE::CObjectPtr<CPopupAnnotation> pPopup(m_pPopup);
        if (m_pPage != nullptr)
            m_pPage->RemoveAnnotation(pPopup.Get());
        // SetParent(nullptr) unlinks both sides. The test spares a pop-up that has another
        // annotation as its parent.
        if (pPopup->GetParent() == this)
            pPopup->SetParent(nullptr);
        ClearPopup();
    }
    m_bModified = true;
}

void CMarkupAnnotation::ReadCreationDate(PDF::CObject* pDate) {
    m_creationDate = ReadDate(pDate);
    m_bModified = true;
}

// Returns the existing pop-up if there is one, in which case bOpen has no effect. A new one needs
// a page, and without it null is returned.
CPopupAnnotation* CMarkupAnnotation::CreatePopup(bool bOpen) {
    if (CPopupAnnotation* pPopup = GetPopup())
        return pPopup;
    if (m_pPage == nullptr || m_pPage->GetObject() == nullptr)
        return nullptr;
    BSE::CObjectPtr<CPopupAnnotation> pPopup(new CPopupAnnotation());
    pPopup->SetTrackingDate(false);
    // This also makes the annotation hold the new pop-up, so the plain pointer returned at the end
    // outlives the local reference.
    pPopup->SetParent(this);
    pPopup->SetFlags(eAnnotFlagPrint | eAnnotFlagNoZoom | eAnnotFlagNoRotate);
    pPopup->SetOpen(bOpen);
    BSE::CRect crop;
    m_pPage->GetCropBox(crop);
    // The pop-up is 180 wide and 120 high, 10 from the right edge of the crop box. On a box from 0
    // to 842, an annotation with its top at 800 gives 700 to 820; a top at 830 would reach 850 and
    // is moved down to 712 to 832; a top at 50 would start at -50 and is raised to 10 to 130. The
    // lower edge is checked last, so it wins on a page too short for both.
    double bottom = m_rect.y2 - 100;
    if (bottom + 120 > crop.y2 - 10)
        bottom = crop.y2 - 130;
    if (crop.y1 > bottom - 10)
        bottom = crop.y1 + 10;
    pPopup->SetRectValue(BSE::CRect(crop.x2 - 190, bottom, crop.x2 - 10, bottom + 120));
    m_pPage->AddAnnotation(pPopup.Get());
    m_bModified = true;
    return pPopup.Get();
}

// Pop-up ------------------------------------------------------------------------------------

CPopupAnnotation::~CPopupAnnotation() {
    // The parent's plain pointer must not outlive this object. A parent that has been given
    // another pop-up meanwhile is left alone.
    if (m_pParent != nullptr && m_pParent->IsMarkup()) {
        auto* pParent = static_cast<CMarkupAnnotation*>(m_pParent);
        if (pParent->m_pPopup == this)
            pParent->m_pPopup = nullptr;
    }
}

// Undoes the link on both sides. The parent is handled while m_pParent is still valid, since
// giving up m_pParentHold at the end may destroy it.
void CPopupAnnotation::Unlink() {
    if (m_pParent != nullptr && m_pParent->IsMarkup()) {
        auto* pParent = static_cast<CMarkupAnnotation*>(m_pParent);
        if (pParent->m_pPopup == this) {
            pParent->m_pPopup = nullptr;
            // The caller keeps this pop-up alive.
            pParent->m_pPopupHold = nullptr;
        }
    }
    m_pParent = nullptr;
    m_pParentHold = nullptr;
}

void CPopupAnnotation::SetParent(CAnnotationModel* pParent) {
    // Unlink may drop the last reference to this pop-up, hence the temporary hold. It is not taken
    // at a count of 0: an object not yet owned by anyone would be destroyed when the temporary
    // hold ends.
    BSE::CObjectPtr<CPopupAnnotation> self(GetRefCount() > 0 ? this : nullptr);
    // The new parent may be the one that Unlink is about to release, as when the same parent is
    // set again.
    BSE::CObjectPtr<CAnnotationModel> keep(pParent);
    Unlink();
    if (pParent != nullptr && pParent->IsMarkup()) {
        auto* pMarkup = static_cast<CMarkupAnnotation*>(pParent);
        // The parent can have one pop-up, so its former one is detached before this one takes its
        // place. A parent that is not markup is ignored, and the pop-up is left without one.
        pMarkup->ClearPopup();
        m_pParent = pParent;
        pMarkup->m_pPopup = this;
        pMarkup->m_pPopupHold = this;
    }
    MarkChanged();
}

void CPopupAnnotation::SetOpen(bool bOpen) {
    m_bOpen = bOpen;
    m_bModified = true;
}

bool CPopupAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    if (!LoadCommon(pDictionary, pPage))
        return false;
    // Ends a link from an earlier load before Parent is read again.
    Unlink();
    CObjectPtr pParentEntry = (*pDictionary)["Parent"];
    m_pParentDictionary = CObjectPtr();
    BSE::CObjectPtr<CAnnotationModel> pParent;
    pParent.Attach(Resolve(pParentEntry, pPage, m_pDocument));
    if (!pParent.IsNull() && pParent->IsMarkup()) {
        auto* pMarkup = static_cast<CMarkupAnnotation*>(pParent.Get());
        // The parent learns of this pop-up unless its own Popup names another one (a second
        // pop-up claiming the same parent must not take the first one's place).
        const CObjectPtr& pNamed = pMarkup->m_pPopupDictionary;
        // Without a Popup entry in the parent the first pop-up to claim it is accepted; with one,
        // only the pop-up it names. The dictionaries are compared because the parent may not have
        // resolved its pop-up yet.
        const bool bNamed = pNamed.IsNull() || SameDictionary(pNamed.Get(), pDictionary);
        if (bNamed && pMarkup->m_pPopup != this) {
            pMarkup->ClearPopup();
            pMarkup->m_pPopup = this;
        }
        m_pParent = pMarkup;
        // The pop-up holds its parent unless the parent already holds the pop-up, which keeps the
        // references from forming a ring. A pop-up loaded first therefore keeps the parent it
        // brought in alive.
        if (pMarkup->m_pPopupHold.Get() != this)
            m_pParentHold = pMarkup;
    } else if (pParent.IsNull() && !pParentEntry.IsNull() && pParentEntry->IsDictionary()) {
        // Not followed (too deep): written back as it was.
        m_pParentDictionary = pParentEntry;
    }
    m_bOpen = BooleanOf((*pDictionary)["Open"]);
    m_bModified = false;
    return true;
}

PDF::CObject* CPopupAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = StoreCommon(pDocument);
    if (d == nullptr)
        return nullptr;
    d->DeleteEntry("Parent");
    d->DeleteEntry("Open");
    // A loaded parent is stored first and its dictionary is used; otherwise the one kept from the
    // load is written back. The parent's store may come back to this pop-up, whose modified flag
    // StoreCommon has already cleared.
    CObjectPtr pParent = m_pParentDictionary;
    if (m_pParent != nullptr)
        pParent = m_pParent->Store(m_pDocument);
    if (!pParent.IsNull())
        d->AddEntry("Parent", pParent);
    if (m_bOpen)
        d->AddEntry("Open", CObjectPtr(new CBooleanObject(true)));
    m_bModified = false;
    return d;
}

// Text --------------------------------------------------------------------------------------

void CTextAnnotation::SetOpen(bool bOpen) {
    // Setting the present value again is not a change and must not mark the annotation as
    // modified.
    if (bOpen == m_bOpen)
        return;
    m_bOpen = bOpen;
    MarkChanged();
}

bool CTextAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    PDF::CObject& d = *pDictionary;
    SetOpen(BooleanOf(d["Open"]));
    CObjectPtr pName = d["Name"];
    // Without Name the icon keeps its present value, while a Name of the wrong type is read as
    // "Note".
    if (!pName.IsNull())
        SetIconName(CName(pName->IsName() ? pName->GetName() : "Note"));
    m_textState = CTextString(StringOf(d["State"]));
    m_stateModel = CTextString(StringOf(d["StateModel"]));
    // A text annotation is shown as an icon of fixed size that stays upright, so both flags are
    // forced on, at load and again at store. They are set directly and before the modified flag is
    // cleared, so a file lacking them does not count as changed by being read.
    m_nFlags |= eAnnotFlagNoZoom | eAnnotFlagNoRotate;
    m_bModified = false;
    return true;
}

PDF::CObject* CTextAnnotation::Store(CDocument* pDocument) {
    // Tested before the base class is called, because the base Store clears the modified flag that
    // this decision rests on.
    if (!NeedsStore())
        return m_pObject.Get();
    m_nFlags |= eAnnotFlagNoZoom | eAnnotFlagNoRotate;
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    for (const char* szKey : {"Open", "Name", "State", "StateModel"})
        d->DeleteEntry(szKey);
    if (m_bOpen)
        d->AddEntry("Open", CObjectPtr(new CBooleanObject(true)));
    // "Note" is the default icon in PDF and is left out, as an empty name is.
    if (!(m_iconName == "Note") && !m_iconName.IsEmpty())
        d->AddEntry("Name", Name(m_iconName.GetString()));
    if (!m_textState.IsEmpty())
        d->AddEntry("State", String(m_textState));
    if (!m_stateModel.IsEmpty())
        d->AddEntry("StateModel", String(m_stateModel));
    m_bModified = false;
    return d;
}

// Free text ---------------------------------------------------------------------------------

bool CFreeTextAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    PDF::CObject& d = *pDictionary;
    CObjectPtr pQ = d["Q"];
    // Whether Q was present is kept apart from its value, so that a file without Q does not get
    // one with 0 at the next store. Values outside 0 to 2 are clamped: 7 becomes 2.
    m_bHasQuadding = !pQ.IsNull() && pQ->IsInteger();
    m_nQuadding = m_bHasQuadding ? static_cast<int>(std::clamp<int64_t>(pQ->GetIntegerValue(), 0, 2)) : 0;
    m_defaultAppearance = StringOf(d["DA"]);
    m_bPartsSet = false;
    std::vector<double> rd = NumberList(d["RD"]);
    rd.resize(4, 0);
    m_rd = {std::min(rd[0], rd[2]), std::min(rd[1], rd[3]), std::max(rd[0], rd[2]), std::max(rd[1], rd[3])};
    CObjectPtr pRC = d["RC"];
    // Read again here from the annotation's own dictionary. For a group member the markup part
    // took the rich text from the main annotation, but a free text shows its own.
    m_richContents = CTextString(!pRC.IsNull() && pRC->IsStream() ? ReadStreamText(pRC.Get()) : StringOf(pRC));
    m_defaultStyle = StringOf(d["DS"]);
    // The cached text was built from the former RC and DS and has to be built anew.
    m_styledRichText.clear();
    m_bModified = false;
    return true;
}

PDF::CObject* CFreeTextAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    // Q goes as well: rich text carries its own alignment.
    for (const char* szKey : {"DA", "RD", "RC", "DS", "Q"})
        d->DeleteEntry(szKey);
    // Rich text and plain default appearance exclude each other in the output: with rich text RC
    // and DS are written, otherwise Q, DA and RD.
    if (!m_richContents.IsEmpty()) {
        CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
        const CVersion version = pFile != nullptr ? pFile->GetVersion() : CVersion();
        const bool bOld = version.m_nMajor == 0 || (version.m_nMajor == 1 && version.m_nMinor <= 4);
        // Rich text becomes a stream only if it is longer than 32767, the file is newer than 1.4
        // and an object can be created. A length of 40000 stays a string in a 1.4 file and becomes
        // a compressed stream in a 1.7 file. A major version of 0 counts as old.
        CObjectPtr pStream = bOld || m_richContents.GetLength() <= 32767 || pFile == nullptr
                                 ? CObjectPtr()
                                 : pFile->CreateIndirectObject(0, 0, 3);
        if (!pStream.IsNull()) {
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(
                m_richContents.GetData(), static_cast<std::size_t>(m_richContents.GetLength())));
            pStream->Encode(pData, "FlateDecode", nullptr);
            d->AddEntry("RC", pStream);
        } else {
            d->AddEntry("RC", String(m_richContents));
        }
        if (!m_defaultStyle.IsEmpty())
            d->AddEntry("DS", String(m_defaultStyle));
    } else {
        if (m_bHasQuadding)
            d->AddEntry("Q", CObjectPtr(new CIntegerObject(m_nQuadding)));
        if (ComposeDefaultAppearance())
            d->AddEntry("DA", String(m_defaultAppearance));
        if (m_rd[0] != 0 || m_rd[1] != 0 || m_rd[2] != 0 || m_rd[3] != 0)
            d->AddEntry("RD", RealArray(m_rd.data(), 4));
    }
    m_bModified = false;
    return d;
}

// Returns the rich text with the default style merged into the style attribute of its body
// element. The plain text is returned when there is no style, no content or no complete body tag.
// The merged text is cached in m_styledRichText, and the returned pointer is valid only until that
// string changes.
const unsigned short* CFreeTextAnnotation::GetStyledRichText() {
    const unsigned short* szPlain = m_richContents.GetUnicode();
    if (m_richContents.IsEmpty() || m_defaultStyle.IsEmpty() || szPlain == nullptr)
        return szPlain;
    if (m_styledRichText.empty()) {
        std::u16string text(reinterpret_cast<const char16_t*>(szPlain));
        CTextString style(m_defaultStyle);
        const unsigned short* szStyle = style.GetUnicode();
        const std::size_t nBody = text.find(u"<body");
        const std::size_t nEnd = nBody == std::u16string::npos ? nBody : text.find(u'>', nBody);
        if (nEnd == std::u16string::npos || szStyle == nullptr)
            return szPlain;
        std::size_t nValue = text.find(u"style=\"", nBody);
        // An attribute found behind the end of the body tag belongs to another element, so an
        // empty one is added to the tag. For "<body>" the ">" is at 5; after the insertion the
        // attribute starts at 6 and its value at 13.
        if (nValue == std::u16string::npos || nValue > nEnd) {
            text.insert(nEnd, u" style=\"\"");
            nValue = nEnd + 1;
        }
        nValue += 7; // after the opening quote
        const std::u16string inserted(reinterpret_cast<const char16_t*>(szStyle));
        // The default style goes in front of the element's own declarations, because in CSS the
        // later one wins: "color:red" in front of "margin:0" gives "color:red;margin:0".
        text.insert(nValue, inserted);
        const std::size_t nAfter = nValue + inserted.size();
        // The semicolon separates the two parts and is left out when the attribute was empty, that
        // is when the closing quote follows at once.
        if (nAfter >= text.size() || text[nAfter] != u'"')
            text.insert(nAfter, u";");
        m_styledRichText = text;
    }
    return reinterpret_cast<const unsigned short*>(m_styledRichText.c_str());
}

// Square and circle -------------------------------------------------------------------------

namespace {

// IC is removed even if nothing replaces it, so that a cleared interior color, or any interior
// color under PDF/A part 1, does not stay in the file.
void StoreInterior(PDF::CObject* d, const DOC::CColorValue& interior, bool bPDFA1) {
    d->DeleteEntry("IC");
    if (interior.m_nCount > 0 && !bPDFA1)
        d->AddEntry("IC", CreateColorArray(interior));
}

} // namespace

void CShapeAnnotation::SetInteriorColor(const DOC::CColorValue& color) {
    if (color != m_interior)
        m_interior = color, MarkChanged();
}

bool CShapeAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    // Black is the color of a shape whose dictionary has no C. It has to be assigned before the
    // base Load, which replaces it when C is there.
    m_color = Rgb(0, 0, 0);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    m_interior = ColorOf((*pDictionary)["IC"]);
    std::vector<double> values = NumberList((*pDictionary)["RD"]);
    // RD may be missing or short; padding with 0 makes the copy of four values valid and gives no
    // inset.
    values.resize(4, 0);
    std::copy_n(values.begin(), 4, m_rd.begin());
    m_bModified = false;
    return true;
}

PDF::CObject* CShapeAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d != nullptr)
        StoreInterior(d, m_interior, IsPDFA1());
    m_bModified = false;
    return d;
}

// Line --------------------------------------------------------------------------------------

bool CLineAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    m_color = Rgb(0, 0, 0);
    m_quadPoints.clear();
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    PDF::CObject& d = *pDictionary;
    std::vector<double> line = NumberList(d["L"]);
    // A missing or short L is padded with 0, so the copy never reads past the end and extra
    // numbers are ignored.
    line.resize(4, 0);
    std::copy_n(line.begin(), 4, m_line.begin());
    ReadLineEndings(d["LE"], m_lineEndings);
    m_interior = ColorOf(d["IC"]);
    m_dLeaderLength = Number(d["LL"]);
    m_dLeaderExtension = Number(d["LLE"]);
    m_dLeaderOffset = Number(d["LLO"]);
    m_bCaption = BooleanOf(d["Cap"]);
    m_captionPosition = CName(NameOf(d["CP"]));
    std::vector<double> co = NumberList(d["CO"]);
    co.resize(2, 0);
    m_captionOffset = {co[0], co[1]};
    // A rectangle without width or height could not show the line, so it is worked out from the
    // geometry just read. This has to come after the line, its endings and the leader values have
    // been loaded.
    if (m_rect.x2 - m_rect.x1 <= 0 || m_rect.y2 - m_rect.y1 <= 0)
        UpdateGeometry();
    m_bModified = false;
    return true;
}

PDF::CObject* CLineAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    for (const char* szKey : {"L", "IC", "LE", "LL", "LLE", "LLO"})
        d->DeleteEntry(szKey);
    d->AddEntry("L", RealArray(m_line.data(), 4));
    if (m_interior.m_nCount > 0)
        d->AddEntry("IC", CreateColorArray(m_interior));
    // WriteLineEndings removes and adds LE itself, and leaves it out when both ends are None.
    WriteLineEndings(d, m_lineEndings);
    if (m_dLeaderLength != 0)
        d->AddEntry("LL", Real(m_dLeaderLength));
    if (m_dLeaderExtension != 0)
        d->AddEntry("LLE", Real(m_dLeaderExtension));
    if (m_dLeaderOffset != 0)
        d->AddEntry("LLO", Real(m_dLeaderOffset));
    m_bModified = false;
    return d;
}

// Polygon and polyline ----------------------------------------------------------------------

bool CPolybaseAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    m_color = Rgb(0, 0, 0);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    m_vertices.clear();
    CObjectPtr pVertices = (*pDictionary)["Vertices"];
    const int n = !pVertices.IsNull() && pVertices->IsArray() ? pVertices->GetSize() : 0;
    // Takes the numbers in pairs and ignores an odd one at the end: with 5 numbers i runs over 0
    // and 2, giving two vertices. With no array n is 0 and the loop does not run.
    for (int i = 0; i < n - 1; i += 2)
        AddVertex(Number(pVertices[i]), Number(pVertices[i + 1]));
    m_interior = ColorOf((*pDictionary)["IC"]);
    m_bModified = false;
    return true;
}

PDF::CObject* CPolybaseAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    d->AddEntry("Vertices", RealArray(m_vertices));
    StoreInterior(d, m_interior, IsPDFA1());
    m_bModified = false;
    return d;
}

// Adds the line endings, which an open line has and a closed polygon does not, to the shared
// loading of vertices and interior color.
bool CPolyLineAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    if (!CPolybaseAnnotation::Load(pDictionary, pPage))
        return false;
    ReadLineEndings((*pDictionary)["LE"], m_lineEndings);
    m_bModified = false;
    return true;
}

PDF::CObject* CPolyLineAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CPolybaseAnnotation::Store(pDocument);
    if (d != nullptr)
        WriteLineEndings(d, m_lineEndings);
    m_bModified = false;
    return d;
}

// Text markup and ink -----------------------------------------------------------------------

bool CTextMarkupAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    // Text markup without a C entry is yellow, unlike the line and shape annotations, which start
    // from black.
    m_color = Rgb(1, 1, 0);
    m_quadPoints.clear();
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    m_quadPoints = NumberList((*pDictionary)["QuadPoints"]);
    m_bModified = false;
    return true;
}

PDF::CObject* CTextMarkupAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d != nullptr)
        d->AddEntry("QuadPoints", RealArray(m_quadPoints));
    m_bModified = false;
    return d;
}

bool CInkAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    m_color = Rgb(0, 0, 0);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    m_inkList.clear();
    CObjectPtr pInk = (*pDictionary)["InkList"];
    const int n = !pInk.IsNull() && pInk->IsArray() ? pInk->GetSize() : 0;
    // One list per stroke. An element that is not an array still adds an empty stroke, so the
    // strokes keep the positions they have in InkList.
    for (int i = 0; i < n; ++i) {
        std::vector<double> path;
        CObjectPtr pPath = pInk[i];
        const int m = !pPath.IsNull() && pPath->IsArray() ? pPath->GetSize() : 0;
        for (int j = 0; j < m; ++j) {
            CObjectPtr p = pPath[j];
            // Entries that are not numbers are skipped here, while NumberList would keep them as
            // 0: a 0 would draw a stroke to the origin of the page.
            if (IsNumber(p.Get()))
                path.push_back(p->GetRealValue());
        }
        m_inkList.push_back(std::move(path));
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CInkAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    d->DeleteEntry("InkList");
    if (!m_inkList.empty()) {
        CObjectPtr pInk(new CArrayObject());
        for (const auto& path : m_inkList)
            pInk->Add(RealArray(path));
        d->AddEntry("InkList", pInk);
    }
    m_bModified = false;
    return d;
}

// File attachment and stamp -----------------------------------------------------------------

bool CFileAttachmentAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    m_pFileSpec = CObjectPtr();
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    // The file specification is kept as the object from the dictionary, neither interpreted nor
    // copied here, and is written back the same way.
    m_pFileSpec = (*pDictionary)["FS"];
    m_iconName = CName(NameOf((*pDictionary)["Name"]));
    m_bModified = false;
    return true;
}

PDF::CObject* CFileAttachmentAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    // A missing file specification leaves FS as it is.
    if (!m_pFileSpec.IsNull())
        d->AddEntry("FS", m_pFileSpec);
    m_bModified = false;
    return d;
}

int CStampAnnotation::FindStandardStamp(const char* szName) {
    // A null name has length 0 and matches nothing, since the endings are all longer. The length
    // test also keeps the comparison from starting before the name.
    const std::size_t n = szName != nullptr ? std::strlen(szName) : 0;
    for (const SStampEnding& e : kStampEndings) {
        const std::size_t m = std::strlen(e.m_szEnding);
        if (n >= m && std::memcmp(szName + n - m, e.m_szEnding, m) == 0)
            return e.m_nIndex;
    }
    // 127 means "not a standard stamp". It lies outside kStampNames, and Store checks the range
    // before using the index.
    return 127;
}


void CStampAnnotation::SetStampName(const char* szName) {
    const int nIndex = FindStandardStamp(szName);
    // The same index means no change, except for 127, which stands for any custom stamp, so there
    // the names themselves have to be compared.
    if (nIndex == m_nStandardStamp && (nIndex != 127 || m_stampName == (szName != nullptr ? szName : "")))
        return;
    m_nStandardStamp = nIndex;
    // A standard stamp is kept by its index alone and stored under the full name: "Draft" gives
    // index 12, which is written as SBDraft.
    m_stampName = nIndex == 127 ? CName(szName) : CName();
    MarkChanged();
}

bool CStampAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    if (!CMarkupAnnotation::Load(pDictionary, pPage))
        return false;
    // The name is kept exactly as read even when it is a standard one, so Store writes back
    // "Draft" for a file that had "Draft" and not the prefixed form.
    m_stampName = CName(NameOf((*pDictionary)["Name"]));
    m_nStandardStamp = FindStandardStamp(m_stampName.GetString());
    CObjectPtr pRotate = (*pDictionary)["Rotate"];
    if (!pRotate.IsNull() && pRotate->IsInteger())
        m_nRotation = IntegerOf(pRotate, 0);
    m_bModified = false;
    return true;
}

PDF::CObject* CStampAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = CMarkupAnnotation::Store(pDocument);
    if (d == nullptr)
        return nullptr;
    d->DeleteEntry("Name");
    if (!m_stampName.IsEmpty())
        d->AddEntry("Name", Name(m_stampName.GetString()));
    else if (m_nStandardStamp >= 0 && m_nStandardStamp < 18)
        d->AddEntry("Name", Name(kStampNames[m_nStandardStamp]));
    if (m_nRotation != 0)
        d->AddEntry("Rotate", CObjectPtr(new CIntegerObject(m_nRotation)));
    m_bModified = false;
    return d;
}

// Link --------------------------------------------------------------------------------------

void CLinkAnnotation::SetLinkAction(const CObjectPtr& pAction) {
    // A new action takes the place of a destination, as a link follows one or the other. Clearing
    // the action with null leaves the destination alone.
    if (!pAction.IsNull())
        m_pDestination = CObjectPtr();
    SetAction(pAction);
}

void CLinkAnnotation::SetDestinationObject(const CObjectPtr& pDestination) {
    m_pDestination = pDestination;
    MarkChanged();
}

void CLinkAnnotation::SetURIAction(const CObjectPtr& pAction) {
    m_pURIAction = pAction;
    MarkChanged();
}

bool CLinkAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    m_color = Rgb(0, 0, 0);
    m_quadPoints.clear();
    if (!LoadCommon(pDictionary, pPage))
        return false;
    PDF::CObject& d = *pDictionary;
    // The action has to be set before the destination: SetLinkAction drops the destination when
    // there is an action, so in the other order a Dest next to an A would be lost.
    SetLinkAction(d["A"]);
    // Dest is held as read: a GoTo action beside it is left as it is.
    SetDestinationObject(d["Dest"]);
    SetHighlightingModeName(NameOf(d["H"]));
    SetURIAction(d["PA"]);
    m_quadPoints = NumberList(d["QuadPoints"]);
    m_bModified = false;
    return true;
}

PDF::CObject* CLinkAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = StoreCommon(pDocument);
    if (d == nullptr)
        return nullptr;
    for (const char* szKey : {"A", "Dest", "H", "PA", "QuadPoints"})
        d->DeleteEntry(szKey);
    // Action and destination are written independently, so a link that was loaded with both keeps
    // both.
    if (!m_pAction.IsNull())
        d->AddEntry("A", m_pAction);
    if (!m_pDestination.IsNull())
        d->AddEntry("Dest", m_pDestination);
    if (m_nHighlightingMode != 1)
        d->AddEntry("H", Name(GetHighlightingModeName(m_nHighlightingMode)));
    if (!m_pURIAction.IsNull())
        d->AddEntry("PA", m_pURIAction);
    if (!m_quadPoints.empty())
        d->AddEntry("QuadPoints", RealArray(m_quadPoints));
    m_bModified = false;
    return d;
}

// Widget ------------------------------------------------------------------------------------

CWidgetAnnotation::~CWidgetAnnotation() {
    // A characteristics dictionary made by a store is registered with the document.
    if (!m_pCharacts.IsNull() && m_pCharacts->GetObject() != nullptr && m_pDocument != nullptr) {
        const int n = m_pCharacts->GetObject()->GetObjNumber();
        // The characteristics go away with this widget, so the plain pointer in the registry is
        // removed, provided that it is still the registered object.
        if (n > 0 && m_pDocument->FindSemanticObject(n) == m_pCharacts.Get())
            m_pDocument->UnregisterSemanticObject(n);
    }
}

void CWidgetAnnotation::SetAdditionalAction(const char* szTrigger, const CObjectPtr& pAction) {
    if (szTrigger == nullptr)
        return;
    // There is one entry per trigger: setting it again replaces the action in place, and a new
    // trigger goes to the end, so the order of first use is kept.
    for (auto& entry : m_additionalActions)
        if (entry.first == szTrigger) {
            entry.second = pAction;
            MarkChanged();
            return;
        }
    m_additionalActions.emplace_back(szTrigger, pAction);
    MarkChanged();
}

CObjectPtr CWidgetAnnotation::GetAdditionalAction(const char* szTrigger) const {
    for (const auto& entry : m_additionalActions)
        if (szTrigger != nullptr && entry.first == szTrigger)
            return entry.second;
    // The result is null for a trigger that was never set as well as for one set to null.
    return CObjectPtr();
}

bool CWidgetAnnotation::Load(PDF::CObject* pDictionary, CPage_new* pPage) {
    CLoadScope scope(this, pDictionary);
    if (!LoadCommon(pDictionary, pPage))
        return false;
    PDF::CObject& d = *pDictionary;
    // Without H the mode keeps its present value.
    if (const char* szMode = NameOf(d["H"]))
        SetHighlightingModeName(szMode);
    SetAction(d["A"]);
    m_additionalActions.clear();
    CObjectPtr pAA = d["AA"];
    if (!pAA.IsNull() && pAA->IsDictionary())
        for (int i = pAA->GetBegin(); i != pAA->GetEnd(); i = pAA->GetNext(i))
            SetAdditionalAction(pAA->GetKey(i), pAA->GetValue(i));
    CObjectPtr pParent = d["Parent"];
    // The parent field is held as a dictionary and not resolved as an annotation, as a form field
    // need not be one. It serves for inherited values, and Store writes it back.
    m_pParentField = !pParent.IsNull() && pParent->IsDictionary() ? pParent : CObjectPtr();
    m_pFieldEntries = new CDictionaryObject();
    // A field with a single widget often shares one dictionary with it. These field keys are
    // carried along unchanged, and Store puts them back, so that field data also reaches a
    // dictionary newly created for the widget.
    for (const char* szKey : {"FT", "Kids", "T", "TU", "TM", "Ff", "V", "DV", "AA", "DA", "Q", "DS", "RV", "Opt",
                              "MaxLen", "TI", "I", "Lock", "SV"}) {
        CObjectPtr pValue = d[szKey];
        if (!pValue.IsNull())
            m_pFieldEntries->AddEntry(szKey, pValue);
    }
    if (GetFieldType() == 0) {
        const int nFlags = GetFieldFlags();
        // In the Ff flags of a button, 0x8000 marks a radio button and 0x10000 a pushbutton.
        // Neither bit means a check box, and a pushbutton has no state to work out.
        if ((nFlags & 0x8000) != 0) {
            if (!m_bHasState) {
                // A radio button without AS takes its state from the value of the parent field,
                // because the group holds the chosen name. With V /2 and a normal appearance that
                // offers just /1 and /Off, this widget is not the chosen one and becomes Off.
                CObjectPtr pV = PDF::GetInheritableFieldAttribute(m_pParentField.Get(), "V", nullptr);
                const char* szV = NameOf(pV);
                std::string state = szV != nullptr && *szV != 0 ? szV : "Off";
                CObjectPtr pN = d["AP"]["N"];
                if (!pN.IsNull() && pN->IsDictionary() && pN[state.c_str()].IsNull())
                    state = "Off";
                SetAppearanceState(state.c_str());
            }
        } else if ((nFlags & 0x10000) == 0) {
            // A check box keeps its AS if there is an appearance for it. Otherwise V is tried: it
            // is taken when AS is missing, or when V names an existing appearance. With AS /Yes, V
            // /On and streams for /On and /Off, the state becomes On.
            if (!m_bHasState || m_states.find(m_state.GetString()) == m_states.end()) {
                const char* szV = NameOf(PDF::GetInheritableFieldAttribute(pDictionary, "V", nullptr));
                if (szV != nullptr && (!m_bHasState || m_states.find(szV) != m_states.end()))
                    SetAppearanceState(szV);
            }
        }
    }
    CObjectPtr pMK = d["MK"];
    if (!pMK.IsNull() && pMK->IsDictionary()) {
        m_pCharacts = new CAppearanceCharacts();
        m_pCharacts->Load(pMK.Get(), m_pDocument);
        // Reading the characteristics is not a change; the flag is cleared so that Store can tell
        // loaded ones from edited ones.
        m_pCharacts->SetModified(false);
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CWidgetAnnotation::Store(CDocument* pDocument) {
    if (!NeedsStore())
        return m_pObject.Get();
    PDF::CObject* d = StoreCommon(pDocument);
    if (d == nullptr)
        return nullptr;
    // Parent is not deleted beforehand, so a dictionary keeps the entry it has when no parent
    // field is known.
    if (!m_pParentField.IsNull())
        d->AddEntry("Parent", m_pParentField);
    d->DeleteEntry("H");
    d->DeleteEntry("A");
    if (m_nHighlightingMode != 1)
        d->AddEntry("H", Name(GetHighlightingModeName(m_nHighlightingMode)));
    if (!m_pAction.IsNull())
        d->AddEntry("A", m_pAction);
    if (!m_additionalActions.empty()) {
        CObjectPtr pAA(new CDictionaryObject());
        for (const auto& entry : m_additionalActions)
            if (!entry.second.IsNull())
                pAA->AddEntry(entry.first.c_str(), entry.second);
        d->AddEntry("AA", pAA);
    }
    if (!m_pFieldEntries.IsNull())
        for (int i = m_pFieldEntries->GetBegin(); i != m_pFieldEntries->GetEnd(); i = m_pFieldEntries->GetNext(i))
            d->AddEntry(m_pFieldEntries->GetKey(i), m_pFieldEntries->GetValue(i));
    // Characteristics never loaded nor set add nothing.
    if (!m_pCharacts.IsNull() && (m_pCharacts->GetObject() != nullptr || m_pCharacts->IsModified()))
        if (PDF::CObject* pMK = m_pCharacts->Store(m_pDocument))
            d->AddEntry("MK", CObjectPtr(pMK));
    m_bModified = false;
    return d;
}

} // namespace PDF

