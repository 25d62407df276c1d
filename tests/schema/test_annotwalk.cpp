// The walk of pdfschema against qpdf on annotations, appearances, media, actions and
// destinations: on a file the test writes (one annotation of each of the 26 subtypes, the page
// attributes, action chains, destinations by kind, the destinations name tree) and on the corpus
// files with annotations and actions, each entry qpdf shows in those places has the class its
// content calls for. Cycles and long action chains are walked once, in bounded time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema/schema.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"
#include "walk_test_util.h"

namespace annotwalk {

using tooltest::SJson;

using schematest::CWalkLines;

// A walk of pdfschema, and whether the tool ran.
struct SWalk {
    // Compare and the tests check bDone before they read lines, because a failed run also carries
    // a usable but empty set of lines and would otherwise look like a walk that listed nothing.
    bool bDone = false;
    CWalkLines lines{std::string()};
};

// A run that passes the 60 seconds is ended by timeout with a non-zero exit, so a hang and a crash
// both come back as bDone false. The tool's error output is dropped, so only its listing is
// parsed.
SWalk RunWalk(const std::string& path) {
    const tooltest::SRun run = tooltest::Shell("timeout 60 " + tooltest::Quoted(tooltest::ToolPath("pdfschema")) +
                                               " walk " + tooltest::Quoted(path) + " 2>/dev/null");
    return run.m_nExit == 0 ? SWalk{true, CWalkLines(run.m_out)} : SWalk();
}

// The type listed at path with its marks, as the tool writes them ("CWeakRef<CMarkupAnnot> weak",
// "CVolatile<4, CDate> volatile=4"); "(no line)" when the walk lists nothing there.
std::string MarkedTypeAt(const CWalkLines& walk, const std::string& path) {
    const schematest::SWalkEntry* p = walk.At(path);
    if (!p)
        return "(no line)";
    // The marks are part of the compared text: a place that has the right type but lost its weak
    // or volatile mark fails the comparison. Weak is written before volatile, and a volatile count
    // of 0 adds nothing.
    return p->type + (p->bWeak ? " weak" : "") + (p->nVolatile ? " volatile=" + std::to_string(p->nVolatile) : "");
}

// AnnotClass builds the class from these names, so "Text" gives "CTextAnnot". The split into 16
// names here and 10 in kOther matters as well: IsMarkup reads this list alone, and it decides
// whether Popup, RC, CreationDate and IRT are typed or "-".
const char* const kMarkup[] = {"Text",      "FreeText",  "Line",     "Square",    "Circle", "Polygon",
                               "PolyLine",  "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp",
                               "Caret",     "Ink",       "FileAttachment", "Sound"};
const char* const kOther[] = {"Link",    "Popup",     "Movie", "Widget", "Screen", "PrinterMark",
                              "TrapNet", "Watermark", "3D",    "RichMedia"};

// The match is exact and case-sensitive, as PDF names are.
bool In(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

// The expectations qpdf's view of a file gives: each path the walk lists and the class it must
// have there.
class CExpectations : public schematest::CQpdfJson {
public:
    // The field expected is compared as exact text, marks included. Two values are special: "-" is
    // the walk's text for an entry without a type, and "widget" is accepted by Compare as any of
    // three classes. The field what names the rule, and the tests use it to see that the rule was
    // exercised.
    struct SExpect {
        std::string path, expected, what;
        int nObject = 0;  // the annotation whose entry this is (0: none)
        std::string annotClass;
    };

    // Build takes its list of pages from the key asked for here.
    bool Read(const std::string& file) { return CQpdfJson::Read(file, "--json-key=pages"); }

    // Pages go before the catalog and share m_seen with it, so an object reachable from both gets
    // its entries from the page side. The result is the same either way, since paths start again
    // at the number of each indirect object. Clearing both members first lets Build run again on
    // the same file.
    std::vector<SExpect> Build() {
        m_expect.clear();
        m_seen.clear();
        if (const SJson* pPages = m_root.Find("pages"))
            for (const SJson& page : pPages->m_elements)
                if (const int n = RefOf(page.Find("object")))
                    Page(n);
        // Deref replaces the path with the object number when it follows a reference. The root
        // reference turns the empty text into, say, "1", and the entries of the catalog then lie
        // at "1/OpenAction" and so on.
        std::string at;
        const SJson* pRoot = Deref(m_pTrailer ? m_pTrailer->Find("/Root") : nullptr, at);
        if (IsDict(pRoot))
            Catalog(pRoot, at);
        return m_expect;
    }

private:
    // Pass the entry as it stands in its dictionary or array, not the result of Deref: a stream is
    // always an indirect object, and the test is made on the reference.
    bool IsStream(const SJson* p) const { return IsStreamRef(p); }
    static bool IsDict(const SJson* p) { return p && p->m_type == SJson::eObject; }
    static bool IsArray(const SJson* p) { return p && p->m_type == SJson::eArray; }
    // In qpdf's JSON, names, strings and references are all JSON strings. The first characters
    // tell them apart: "/" for a name, "u:" or "b:" for a string. These tests accept null, so the
    // result of a failed Find can go straight in.
    static bool IsName(const SJson* p) {
        return p && p->m_type == SJson::eString && !p->m_text.empty() && p->m_text[0] == '/';
    }
    static bool IsString(const SJson* p) {
        return p && p->m_type == SJson::eString && (p->m_text.compare(0, 2, "u:") == 0 || p->m_text.compare(0, 2, "b:") == 0);
    }
    // A PDF integer has neither point nor exponent: "0" passes, "0.5" does not. The difference
    // decides whether the first element of a destination is a page number.
    static bool IsInteger(const SJson* p) {
        return p && p->m_type == SJson::eNumber && p->m_text.find_first_of(".eE") == std::string::npos;
    }
    // "/Square" gives "Square"; null and values that are not names give an empty string, which
    // equals none of the names it is compared with.
    static std::string NameOf(const SJson* p) { return IsName(p) ? p->m_text.substr(1) : std::string(); }
    // The keys of a dictionary the walk lists under the same text (no escapes).
    template <class F>
    static void Each(const SJson* pDict, F&& f) {
        if (!IsDict(pDict))
            return;
        // The callback gets the key without its slash. A skipped key produces no expectation at
        // all, so it is neither compared nor counted as not reached. The length test drops the
        // empty name "/", whose path would end in a bare slash.
        for (const auto& [key, value] : pDict->m_members)
            if (key.size() > 1 && key.find_first_of("# ") == std::string::npos)
                f(key.substr(1), &value);
    }
    // True the first time an indirect value is reached (every place is judged once).
    bool First(const SJson* p) {
        // A direct value has no number and always passes. It needs no guard, because it can be
        // reached only through the object that holds it, and that object is guarded.
        const int n = RefOf(p);
        // The call marks the object as seen, so ask once per visit. Callers that test the kind
        // first, as in "!IsDict(pDict) || !First(p)", leave an object of the wrong kind unmarked.
        return !n || m_seen.insert(n).second;
    }

    // The current annotation is stamped on each expectation, so Compare can later drop the entries
    // of an annotation that the walk entered as another class. The function returns void, and the
    // callers use "return Expect(...)" to record a line and end the handling of a key in one
    // statement.
    void Expect(const std::string& path, const std::string& expected, const std::string& what) {
        m_expect.push_back({path, expected, what, m_nAnnot, m_annotClass});
    }

    // Takes the dictionary itself, after Deref. The subtype must be a name in its exact spelling:
    // /square and the string (Square) both give "CUnknownAnnot", as two annotations of the written
    // file check.
    static std::string AnnotClass(const SJson* pDict) {
        if (!IsDict(pDict))
            return "CUnknownAnnot";
        const SJson* p = pDict->Find("/Subtype");
        const std::string s = NameOf(p);
        if (!IsName(p))
            return "CUnknownAnnot";
        // The walk has three classes for widgets, and the choice between them is not modelled
        // here. This answer comes before the loops, or the Widget entry of kOther would yield
        // "CWidgetAnnot" alone.
        if (s == "Widget")
            return "widget";
        for (const char* sz : kMarkup)
            if (s == sz)
                return std::string("C") + sz + "Annot";
        for (const char* sz : kOther)
            if (s == sz)
                return std::string("C") + sz + "Annot";
        return "CUnknownAnnot";
    }
    // Takes a class as AnnotClass returns it, not a subtype: "CTextAnnot" is markup, while
    // "widget", "CPopupAnnot" and "CUnknownAnnot" are not.
    static bool IsMarkup(const std::string& cls) {
        for (const char* sz : kMarkup)
            if (cls == std::string("C") + sz + "Annot")
                return true;
        return false;
    }
    // The class follows from content, step by step: (a.mov) is a CFileSpecString, a dictionary
    // without an /EF dictionary a CFileSpecDict, one with it a CEmbeddedFileSpec, and one that
    // also has a name in /AFRelationship a CAssociatedFileSpec.
    std::string FileSpecClass(const SJson* p) const {
        if (IsString(p))
            return "CFileSpecString";
        p = Deref(p);
        if (!IsDict(p))
            return "-";
        if (!IsDict(Deref(p->Find("/EF"))))
            return "CFileSpecDict";
        return IsName(Deref(p->Find("/AFRelationship"))) ? "CAssociatedFileSpec" : "CEmbeddedFileSpec";
    }
    // Six kinds of action have a class of their own. The others, such as GoTo, GoToR and Launch,
    // are plain CAction, and so is a value that is not a dictionary or has no name in /S.
    std::string ActionClass(const SJson* p) const {
        const SJson* pDict = Deref(p);
        const std::string s = IsDict(pDict) && IsName(Deref(pDict->Find("/S"))) ? NameOf(Deref(pDict->Find("/S"))) : "";
        for (const char* sz : {"GoToE", "URI", "JavaScript", "Hide", "SubmitForm", "ResetForm"})
            if (s == sz)
                return std::string("C") + sz + "Action";
        return "CAction";
    }

    // A destination in any form at path.
    void Destination(const SJson* p, const std::string& path, const std::string& what) {
        // The kind is judged on the dereferenced value, but p itself goes on to
        // ExplicitDestination, which needs the reference to mark the object as seen and to move
        // the path to its number. A dictionary gives "-" here; that form is typed only inside the
        // destinations name tree.
        const SJson* pValue = Deref(p);
        if (IsName(pValue))
            return Expect(path, "CNamedDestinationName", what);
        if (IsString(pValue))
            return Expect(path, "CNamedDestinationString", what);
        if (!IsArray(pValue))
            return Expect(path, "-", what);
        Expect(path, "CDestinationArray", what);
        ExplicitDestination(p, path);
    }
    // The positions of an explicit destination (its line already expected).
    void ExplicitDestination(const SJson* p, const std::string& path) {
        std::string at = path;
        const SJson* pArray = Deref(p, at);
        if (!IsArray(pArray) || !First(p))
            return;
        // Position 0 is the page, 1 the name of the fit, 2 to 5 its numbers, since /FitR takes
        // four. Positions 6 and 7 are expected untyped, and later ones are not judged. [3 0 R /XYZ
        // 0 0 1] gives CPage, CName and three times CReal.
        for (size_t i = 0; i < pArray->m_elements.size() && i < 8; ++i) {
            const SJson* pElement = &pArray->m_elements[i];
            const std::string here = at + "[" + std::to_string(i) + "]";
            if (i == 0) {
                const SJson* pPage = Deref(pElement);
                // A remote go-to names its page by number, since the page is in another file: [0
                // /Fit] in object 30 of the written file gives CInteger. A null page is neither a
                // dictionary nor an integer and gives "-".
                Expect(here, IsDict(pPage) ? "CPage" : IsInteger(pPage) ? "CInteger" : "-", "destination page");
            } else if (i > 5) {
                Expect(here, "-", "destination position");
            } else {
                // A null position is a missing value of its type.
                const bool bNull = Deref(pElement) && Deref(pElement)->m_type == SJson::eNull;
                Expect(here, bNull ? "CNull" : i == 1 ? "CName" : "CReal", "destination position");
            }
        }
    }

    // An action (or, for Next, a chain) at path; its line typed as the action resolver says.
    void Action(const SJson* p, const std::string& path, const std::string& what, int nDepth = 0) {
        // The line is expected before the check for a repeated visit, because each place that
        // refers to an action has a line of its own, while its entries are listed once. In the
        // written file 30 leads to 31 and back: "31/Next" is expected, but the entries of 30 are
        // not gone through again.
        Expect(path, ActionClass(p), what);
        std::string at = path;
        const SJson* pDict = Deref(p, at);
        // First ends cycles, and the depth limit bounds the recursion on a long chain of distinct
        // actions. An action at depth 33 still has its line expected, but none of its entries.
        if (!IsDict(pDict) || !First(p) || nDepth > 32)
            return;
        const std::string cls = ActionClass(p);
        Each(pDict, [&](const std::string& key, const SJson* pValue) {
            const std::string here = at + "/" + key;
            const SJson* v = Deref(pValue);
            // Next holds one action or an array of them. The written file has both: "37/Next" is a
            // single action, while "30/Next" is an array whose elements lie at "30/Next[0]" and
            // "30/Next[1]".
            if (key == "Next") {
                if (IsDict(v))
                    return Action(pValue, here, "next action", nDepth + 1);
                if (!IsArray(v))
                    return Expect(here, "-", "next action");
                Expect(here, "CArrayImpRep<CAction>", "next actions");
                std::string arrayAt = here;
                Deref(pValue, arrayAt);
                // An indirect array may be shared by several actions; its elements have one path
                // under the array's own number, so they are expected once.
                if (First(pValue))
                    for (size_t i = 0; i < v->m_elements.size(); ++i)
                        Action(&v->m_elements[i], arrayAt + "[" + std::to_string(i) + "]", "next action", nDepth + 1);
            } else if (key == "D") {
                Destination(pValue, here, "action destination");
            } else if (key == "F") {
                Expect(here, FileSpecClass(pValue), "action file");
            } else if (key == "T" && cls == "CHideAction") {
                // A Hide action may name its target as an annotation, a field name or a list of
                // both. The annotation gets its line only; its entries are judged when the page's
                // Annots lead to it. This branch must precede the general one for T, which expects
                // a CTarget.
                if (IsDict(v))
                    return Expect(here, AnnotClass(v) == "widget" ? "widget" : AnnotClass(v), "hidden annotation");
                if (IsString(v))
                    return Expect(here, "CTextString", "hidden field");
                if (!IsArray(v))
                    return Expect(here, "CTarget", "hide target");
                Expect(here, "CArrayImpRep<CAltType<CAnnot, CTextString>>", "hidden list");
                std::string arrayAt = here;
                Deref(pValue, arrayAt);
                // For the list [(f) 7 0 R 3] of object 26 this gives CTextString, CTextAnnot and
                // "-". The elements are not followed, so no guard against repeated visits is
                // needed.
                for (size_t i = 0; i < v->m_elements.size(); ++i) {
                    const SJson* e = Deref(&v->m_elements[i]);
                    Expect(arrayAt + "[" + std::to_string(i) + "]",
                           IsDict(e) ? AnnotClass(e) : IsString(e) ? "CTextString" : "-", "hidden element");
                }
            } else if (key == "T") {
                Expect(here, "CTarget", "action target");
            } else if (key == "Fields" && (cls == "CSubmitFormAction" || cls == "CResetFormAction")) {
                // Fields has a type in the two form actions alone; in another action it falls
                // through to "-", like S, URI or JS.
                Expect(here, "CArrayImpRep<CAltType<CFormField, CTextString>>", "form action fields");
            } else {
                Expect(here, "-", "untyped action entry");
            }
        });
    }

    // The line of a dictionary of class cls at path; then, the first time it is reached, f(key,
    // path of the entry, value) for each of its entries.
    template <class F>
    void Entries(const SJson* p, const std::string& path, const std::string& cls, const std::string& what, F&& f) {
        // As with actions, the line belongs to the referring place and is expected each time, and
        // the entries once. A value that is not a dictionary still has the line expected; Each
        // then calls f for nothing.
        Expect(path, cls, what);
        std::string at = path;
        const SJson* pDict = Deref(p, at);
        if (First(p))
            Each(pDict, [&](const std::string& key, const SJson* pValue) { f(key, at + "/" + key, pValue); });
    }

    void AdditionalActions(const SJson* p, const std::string& path) {
        // Each key is taken as a trigger, whatever its name, and its value as an action. The key
        // goes into the label, so the test can ask for "trigger E" by itself.
        Entries(p, path, "CAdditionalActions", "additional actions",
                [&](const std::string& key, const std::string& here, const SJson* v) { Action(v, here, "trigger " + key); });
    }

    // An entry whose value type knows no key: the line, and "-" under each key of it.
    void Keyless(const SJson* p, const std::string& path, const std::string& cls) {
        // The class serves as the label too, which is why the test looks for both "CBorderEffect"
        // and "key of CBorderStyle" among the judged kinds.
        Entries(p, path, cls, cls,
                [&](const std::string&, const std::string& here, const SJson*) { Expect(here, "-", "key of " + cls); });
    }

    void Appearance(const SJson* p, const std::string& path) {
        Entries(p, path, "CAppearance", "appearance dictionary", [&](const std::string& key, const std::string& here,
                                                                   const SJson* pValue) {
            if (!In(key, {"N", "R", "D"}))
                return Expect(here, "-", "appearance key");
            // Streams are settled before the dictionary test, so that a form given directly is
            // never taken for a set of states. In object 7, N is such a form, while D maps On and
            // Off to one form each.
            if (IsStream(pValue))
                return Expect(here, "CAppearanceStream", "appearance " + key);
            if (!IsDict(Deref(pValue)))
                return Expect(here, "-", "appearance " + key);
            Entries(pValue, here, "CAppearanceSubdictionary", "appearance states " + key,
                    [&](const std::string&, const std::string& state, const SJson*) {
                        // A state is expected to be an appearance stream whatever its value is,
                        // because the subdictionary gives its entries that one type.
                        Expect(state, "CAppearanceStream", "appearance state");
                    });
        });
    }

    void Annotation(const SJson* p, const std::string& path) {
        std::string at = path;
        const SJson* pDict = Deref(p, at);
        const std::string cls = AnnotClass(pDict);
        // Recorded before m_nAnnot is set, so the line of the annotation itself is compared even
        // if the walk gave it another class. Only what lies inside depends on the class with which
        // it was entered.
        Expect(path, cls, "annotation");
        if (!IsDict(pDict) || !First(p))
            return;
        // While the entries are gone through, everything expected carries this annotation, even
        // places in an action object it refers to. The old values are put back at the end, so that
        // later entries of the page are not tied to it. A direct annotation has number 0 and is
        // judged without that condition.
        const int nSaved = m_nAnnot;
        const std::string savedClass = m_annotClass;
        m_nAnnot = RefOf(p);
        m_annotClass = cls;
        const bool bMarkup = IsMarkup(cls);
        const bool bWidget = cls == "widget";
        // Keys without a rule below, such as M, Contents or QuadPoints, produce no expectation. To
        // cover a new key, add a branch; the "-" in the existing branches is itself a claim that
        // the class has no such key.
        Each(pDict, [&](const std::string& key, const SJson* pValue) {
            const std::string here = at + "/" + key;
            const SJson* v = Deref(pValue);
            // These keys exist for markup annotations only. The link in object 9 has a Popup, and
            // the line expected there is "-", although the value is a proper pop-up.
            if (In(key, {"Popup", "RC", "CreationDate", "IRT"})) {
                if (!bMarkup)
                    return Expect(here, "-", "markup key of a non-markup annotation");
                if (key == "Popup")
                    return Expect(here, "CPopupAnnot", "pop-up");
                if (key == "CreationDate")
                    return Expect(here, "CVolatile<4, CDate> volatile=4", "creation date");
                // A reply target is expected with its own class, so "11/IRT", which points to
                // object 7, must be CTextAnnot. It is not followed from here.
                if (key == "IRT")
                    return Expect(here, AnnotClass(v), "reply target");
                return Expect(here, IsString(v) ? "CRichTextString" : IsStream(pValue) ? "CRichTextStream" : "-",
                              "rich text");
            }
            // The parent points back to the annotation that owns the pop-up. The weak mark shows
            // that the walk must not enter it, which keeps the pair from being a cycle. Parent in
            // an annotation of another class is not judged.
            if (key == "Parent" && cls == "CPopupAnnot")
                return Expect(here, "CWeakRef<CMarkupAnnot> weak", "pop-up parent");
            if (key == "AP")
                return Appearance(pValue, here);
            if (key == "F")
                return Expect(here, "CAnnotFlags", "flags");
            if (key == "Rect")
                return Expect(here, "CRectangle", "rectangle");
            // Eight classes know a border style. The link in object 9 has one too and must show
            // "-".
            if (key == "BS") {
                if (In(cls, {"CFreeTextAnnot", "CLineAnnot", "CSquareAnnot", "CCircleAnnot", "CPolygonAnnot",
                             "CPolyLineAnnot", "CInkAnnot", "widget"}))
                    return Keyless(pValue, here, "CBorderStyle");
                return Expect(here, "-", "border style elsewhere");
            }
            // Half of the classes with a border style: lines, polylines, ink and widgets do not
            // know a border effect. The written file gives BE to objects 11, 15 and 22 to check
            // this.
            if (key == "BE") {
                if (In(cls, {"CFreeTextAnnot", "CSquareAnnot", "CCircleAnnot", "CPolygonAnnot"}))
                    return Keyless(pValue, here, "CBorderEffect");
                return Expect(here, "-", "border effect elsewhere");
            }
            // The meaning of A depends on the class. In a movie annotation it holds activation
            // settings, so object 25, whose A looks like a URI action, must still show
            // CMovieActivation with "-" under its keys.
            if (key == "A") {
                if (cls == "CMovieAnnot")
                    return Keyless(pValue, here, "CMovieActivation");
                if (In(cls, {"CLinkAnnot", "CScreenAnnot", "widget"}))
                    return Action(pValue, here, "annotation action");
                return Expect(here, "-", "action elsewhere");
            }
            // Widgets and screens have additional actions. The widget case is left to the next
            // branch, and any other class gets "-".
            if (key == "AA" && !bWidget) {
                if (cls == "CScreenAnnot")
                    return AdditionalActions(pValue, here);
                return Expect(here, "-", "additional actions elsewhere");
            }
            if (key == "AA")
                return AdditionalActions(pValue, here);
            if (key == "Dest") {
                if (In(cls, {"CLinkAnnot", "widget"}))
                    return Destination(pValue, here, "annotation destination");
                return Expect(here, "-", "destination elsewhere");
            }
            if (key == "PA") {
                if (cls != "CLinkAnnot")
                    return Expect(here, "-", "PA elsewhere");
                // The class is fixed by the key, not taken from the /S of the action. Just this
                // line and a chain under Next are judged; the action's other entries get no
                // expectation.
                Expect(here, "CURIAction", "link URI action");
                std::string actionAt = here;
                const SJson* pAction = Deref(pValue, actionAt);
                if (IsDict(pAction) && IsDict(Deref(pAction->Find("/Next"))))
                    Action(pAction->Find("/Next"), actionAt + "/Next", "next of PA");
                return;
            }
            // The same key is typed in file attachments and untyped elsewhere; in the first case
            // the class follows from the content of the value.
            if (key == "FS")
                return Expect(here, cls == "CFileAttachmentAnnot" ? FileSpecClass(pValue) : "-", "attached file");
            if (key == "Sound")
                return Expect(here, cls == "CSoundAnnot" ? "CSound" : "-", "sound");
            if (key == "Movie") {
                if (cls != "CMovieAnnot")
                    return Expect(here, "-", "movie elsewhere");
                return Movie(pValue, here);
            }
            if (key == "MK")
                return Expect(here, In(cls, {"CScreenAnnot", "widget"}) ? "CAppearanceCharacteristics" : "-",
                              "appearance characteristics");
            if (key == "FixedPrint") {
                if (cls == "CWatermarkAnnot")
                    return Keyless(pValue, here, "CFixedPrint");
                return Expect(here, "-", "fixed print elsewhere");
            }
            if (key == "RichMediaContent") {
                if (cls != "CRichMediaAnnot")
                    return Expect(here, "-", "rich media elsewhere");
                return RichMedia(pValue, here);
            }
        });
        m_nAnnot = nSaved;
        m_annotClass = savedClass;
    }

    // The poster has two forms: a boolean, or an image that is a CMaskImage when its /ImageMask is
    // true. Object 5 has no such entry, so the poster of object 25 is a CImage.
    void Movie(const SJson* p, const std::string& path) {
        Entries(p, path, "CMovie", "movie", [&](const std::string& key, const std::string& here, const SJson* pValue) {
            if (key == "F")
                return Expect(here, FileSpecClass(pValue), "movie file");
            if (key != "Poster")
                return Expect(here, "-", "movie key");
            const SJson* v = Deref(pValue);
            if (v && v->m_type == SJson::eBool)
                return Expect(here, "CBoolean", "poster flag");
            if (!IsStream(pValue))
                return Expect(here, "-", "poster");
            const SJson* pMask = Deref(v->Find("/ImageMask"));
            Expect(here, pMask && pMask->m_type == SJson::eBool && pMask->m_text == "true" ? "CMaskImage" : "CImage",
                   "poster image");
        });
    }

    void RichMedia(const SJson* p, const std::string& path) {
        Entries(p, path, "CRichMediaContent", "rich-media content",
                [&](const std::string& key, const std::string& here, const SJson* pValue) {
                    if (key != "Assets")
                        return Expect(here, "-", "rich-media key");
                    Expect(here, "CNameTree<CEmbeddedFileSpec>", "assets");
                    std::string treeAt = here;
                    const SJson* pTree = Deref(pValue, treeAt);
                    std::string namesAt = treeAt + "/Names";
                    const SJson* pNames = Deref(IsDict(pTree) ? pTree->Find("/Names") : nullptr, namesAt);
                    // A name tree lists keys and values by turns, so the values are at the odd
                    // positions: [(a.swf) <<...>>] has one, at [1]. A value that is not a
                    // dictionary is still expected with the type of the tree.
                    if (IsArray(pNames))
                        for (size_t i = 1; i < pNames->m_elements.size(); i += 2)
                            Expect(namesAt + "[" + std::to_string(i) + "]",
                                   IsDict(Deref(&pNames->m_elements[i])) ? FileSpecClass(&pNames->m_elements[i])
                                                                         : "CEmbeddedFileSpec",
                                   "asset");
                });
    }

    void Page(int nPage) {
        const auto it = m_objects.find(nPage);
        // The page arrives as a number, not as a reference, so it is marked directly instead of
        // through First. A page that qpdf lists twice is judged once.
        if (it == m_objects.end() || !IsDict(it->second) || !m_seen.insert(nPage).second)
            return;
        const std::string at = std::to_string(nPage);
        Each(it->second, [&](const std::string& key, const SJson* pValue) {
            const std::string here = at + "/" + key;
            if (key == "Contents") {
                const SJson* v = Deref(pValue);
                // The class follows the form: a single stream is a CContent, an array of streams a
                // CContents. The written page uses [4 0 R] and therefore the second.
                return Expect(here, IsStream(pValue) ? "CContent" : IsArray(v) ? "CContents" : "-", "contents");
            }
            if (key == "Annots") {
                Expect(here, "CAnnotArray", "annotation array");
                std::string arrayAt = here;
                const SJson* pArray = Deref(pValue, arrayAt);
                // Two pages may share one indirect array. Each page has its own line for Annots,
                // while the elements lie under the number of the array and are expected once.
                if (IsArray(pArray) && First(pValue))
                    for (size_t i = 0; i < pArray->m_elements.size(); ++i)
                        Annotation(&pArray->m_elements[i], arrayAt + "[" + std::to_string(i) + "]");
                return;
            }
            if (key == "AA")
                return AdditionalActions(pValue, here);
            // Of this dictionary's entries, Pages alone is judged here; the test checks the
            // element under it separately.
            if (key == "SeparationInfo") {
                Expect(here, "CSeparation", "separation information");
                std::string sepAt = here;
                const SJson* pSep = Deref(pValue, sepAt);
                if (IsDict(pSep) && pSep->Find("/Pages"))
                    Expect(sepAt + "/Pages", "CArrayImpRep<CPage>", "separation pages");
                return;
            }
            // For these keys the line alone is expected and nothing below it, unlike the keys of
            // kKeyless, where "-" is also expected under each key. The third class argument of a
            // rule is not needed, because the type does not depend on the value.
            static const std::map<std::string, std::string> kPlain = {
                {"B", "CArrayImpRep<CBead>"},  {"Thumb", "CThumbnail"},        {"Metadata", "CMetadata"},
                {"LastModified", "CVolatile<1, CString> volatile=1"},
            };
            if (const auto p = kPlain.find(key); p != kPlain.end())
                return Expect(here, p->second, "page " + key);
            static const std::map<std::string, std::string> kKeyless = {
                {"Trans", "CTransition"}, {"PieceInfo", "CPagePiece"}, {"BoxColorInfo", "CBoxColorInfo"}};
            if (const auto p = kKeyless.find(key); p != kKeyless.end())
                return Keyless(pValue, here, p->second);
        });
    }

    void DestinationTree(const SJson* p, const std::string& path, int nDepth) {
        std::string at = path;
        const SJson* pNode = Deref(p, at);
        // The caller has already expected the line of this node. A node seen before, or one deeper
        // than 32 levels, adds nothing, so a tree whose Kids lead back to an ancestor ends.
        if (!IsDict(pNode) || !First(p) || nDepth > 32)
            return;
        const std::string tree = "CNameTree<CAltType<CDestinationArray, CDestinationDict>>";
        Each(pNode, [&](const std::string& key, const SJson* pValue) {
            std::string here = at + "/" + key;
            // The path is moved to the object number at once, because the elements of an indirect
            // Kids or Names array lie under the array and not under this node.
            const SJson* v = Deref(pValue, here);
            if (key == "Kids" && IsArray(v)) {
                for (size_t i = 0; i < v->m_elements.size(); ++i) {
                    // The line is at the place in Kids and the entries are at the kid's own
                    // number: in the written file "33/Kids[0]" is followed by "35/Names[1]".
                    Expect(here + "[" + std::to_string(i) + "]", tree, "destination tree kid");
                    DestinationTree(&v->m_elements[i], here + "[" + std::to_string(i) + "]", nDepth + 1);
                }
            } else if (key == "Names" && IsArray(v)) {
                // Values are at the odd positions. In object 35, [1] is an array and [3] a
                // dictionary whose D is judged as well, while [5] is the name /x, which is no
                // destination and gives "-".
                for (size_t i = 1; i < v->m_elements.size(); i += 2) {
                    const std::string e = here + "[" + std::to_string(i) + "]";
                    const SJson* pDest = Deref(&v->m_elements[i]);
                    if (IsArray(pDest)) {
                        Expect(e, "CDestinationArray", "named destination");
                        ExplicitDestination(&v->m_elements[i], e);
                    } else if (IsDict(pDest)) {
                        Expect(e, "CDestinationDict", "named destination dictionary");
                        std::string dAt = e;
                        Deref(&v->m_elements[i], dAt);
                        if (pDest->Find("/D") && IsArray(Deref(pDest->Find("/D")))) {
                            Expect(dAt + "/D", "CDestinationArray", "destination of a dictionary");
                            ExplicitDestination(pDest->Find("/D"), dAt + "/D");
                        }
                    } else {
                        Expect(e, "-", "named destination of another kind");
                    }
                }
            }
        });
    }

    void Catalog(const SJson* pCatalog, const std::string& at) {
        Each(pCatalog, [&](const std::string& key, const SJson* pValue) {
            const std::string here = at + "/" + key;
            // The entry may be an action or a destination. A dictionary is an action; a name,
            // string or array is a destination.
            if (key == "OpenAction") {
                if (IsDict(Deref(pValue)))
                    return Action(pValue, here, "open action");
                const SJson* v = Deref(pValue);
                if (IsName(v) || IsString(v) || IsArray(v))
                    return Destination(pValue, here, "open destination");
                return Expect(here, "-", "open action of another kind");
            }
            if (key == "AA")
                return AdditionalActions(pValue, here);
            // The names in the old-style dictionary have no type of their own, so "1/Dests/Old" is
            // "-" although its value is a valid destination array. Destinations in the tree under
            // Names do get one.
            if (key == "Dests")
                return Keyless(pValue, here, "CDests");
            if (key == "Names") {
                std::string namesAt = here;
                const SJson* pNames = Deref(pValue, namesAt);
                if (!IsDict(pNames) || !pNames->Find("/Dests"))
                    return;
                Expect(namesAt + "/Dests", "CNameTree<CAltType<CDestinationArray, CDestinationDict>>",
                       "destinations tree");
                DestinationTree(pNames->Find("/Dests"), namesAt + "/Dests", 0);
            }
        });
    }

    // Object numbers whose entries have been gone through, whatever their kind. The set is shared
    // by pages, annotations, actions and destinations.
    std::set<int> m_seen;
    std::vector<SExpect> m_expect;
    // The annotation being gone through and its class; 0 outside of one. Annotation sets both and
    // restores them.
    int m_nAnnot = 0;
    std::string m_annotClass;
};

struct SAgreement {
    bool bJudged = false;  // qpdf read the file without warnings
    int nCompared = 0;
    // Places left out because the walk has no line there, or because it entered the annotation as
    // another class. They are not faults, so a test that expects full coverage must check this
    // count.
    int nNotReached = 0;
    std::set<std::string> kinds;  // the "what" of every compared place
    std::vector<std::string> faults;
};

bool IsWidgetType(const std::string& s) {
    return s == "CWidgetAnnot" || s == "CFormFieldWidgetAnnot" || s == "CSigFieldWidgetAnnot";
}

SAgreement Compare(const std::string& path) {
    SAgreement a;
    CExpectations qpdf;
    const bool bQpdf = qpdf.Read(path);
    a.bJudged = bQpdf;
    // The walk runs even when qpdf could not read the file. Its failure is a fault only when qpdf
    // read the file; otherwise nothing is compared and bJudged stays false.
    const SWalk walk = RunWalk(path);
    if (!walk.bDone) {
        if (bQpdf)
            a.faults.push_back("the walk failed");
        return a;
    }
    for (const auto& e : bQpdf ? qpdf.Build() : std::vector<CExpectations::SExpect>()) {
        // The entries of an annotation are judged where the walk entered it as its class.
        const bool bEntered =
            e.nObject <= 0 || e.annotClass == "widget" || walk.lines.TypesOf(e.nObject).count(e.annotClass);
        if (!walk.lines.At(e.path) || !bEntered) {
            ++a.nNotReached;
            // Setting this variable to any value prints the places left out, which helps when the
            // count is not the one a test wants.
            if (std::getenv("SCHEMA_SHOW_UNREACHED"))
                std::printf("not reached: %s %s (%s)\n", path.c_str(), e.path.c_str(), e.what.c_str());
            continue;
        }
        ++a.nCompared;
        a.kinds.insert(e.what);
        const std::string got = MarkedTypeAt(walk.lines, e.path);
        const bool bOk = e.expected == "widget" ? IsWidgetType(got) : got == e.expected;
        if (!bOk)
            a.faults.push_back(e.what + " " + e.path + ": " + got + ", expected " + e.expected);
    }
    return a;
}

bool QpdfAvailable() { return tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0; }

// Length counts the data alone: "q Q" gives 3, and the newline before endstream is not included.
std::string Stm(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with every page attribute and one annotation of each of the 26 subtypes; a catalog
// with an open action chain, additional actions, old-style and tree destinations.
std::string AllSubtypesPdf() {
    const std::string r = " /Rect [0 0 10 10]";
    // Bodies are numbered from 1 in the order of the list, as the numbers on the right show. A
    // body put in the middle shifts the references after it and the paths the test names, so add
    // new ones at the end.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /OpenAction 30 0 R /AA << /WC << /S /JavaScript /JS (1) >> >>"
        " /Dests << /Old [3 0 R /Fit] >> /Names << /Dests 33 0 R >> >>",                             // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                 // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R] /Thumb 5 0 R"
        " /Trans << /S /Wipe /D 1 >> /AA << /O << /S /URI /URI (http://a) >> /C 31 0 R >>"
        " /Metadata 6 0 R /PieceInfo << /App << /LastModified (D:2020) >> >> /BoxColorInfo << /CropBox << >> >>"
        " /SeparationInfo << /Pages [3 0 R] /DeviceColorant /Cyan >> /LastModified (D:20200101)"
        " /B [36 0 R] /Annots [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R"
        " 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R 27 0 R 28 0 R 29 0 R"
        " << /Subtype /3D" + r + " /BS << >> >> << /Subtype /RichMedia" + r + " /RichMediaContent 34 0 R >>"
        " << /Subtype /TrapNet" + r + " /Popup 8 0 R >> << /Subtype /square" + r + " /BE << >> >>"
        " << /Subtype (Square)" + r + " >>] >>",                                                    // 3
        Stm("", "q Q"),                                                                              // 4
        Stm("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),                  // 5
        Stm("/Type /Metadata /Subtype /XML", "<x/>"),                                                // 6
        "<< /Type /Annot /Subtype /Text" + r + " /Popup 8 0 R /CreationDate (D:20200101) /F 4"
        " /RC (<body/>) /IRT 9 0 R /AP << /N 32 0 R /D << /On 32 0 R /Off 32 0 R >> >> /M (D:2020) >>",  // 7
        "<< /Type /Annot /Subtype /Popup" + r + " /Parent 7 0 R /Open false >>",                      // 8
        "<< /Type /Annot /Subtype /Link" + r + " /A 37 0 R /PA << /S /URI /URI (http://b) >> /Popup 8 0 R"
        " /BS << /W 1 >> >>",                                                                        // 9
        "<< /Type /Annot /Subtype /FreeText" + r + " /DA (0 g) /RC 38 0 R /BE << /S /C >> /BS << /W 2 >> >>",  // 10
        "<< /Type /Annot /Subtype /Line" + r + " /L [0 0 1 1] /BS << /W 1 >> /BE << >> /IRT 7 0 R >>",  // 11
        "<< /Type /Annot /Subtype /Square" + r + " /BS << >> /BE << /I 1 >> >>",                    // 12
        "<< /Type /Annot /Subtype /Circle" + r + " /BE << >> /IC [1 0 0] >>",                        // 13
        "<< /Type /Annot /Subtype /Polygon" + r + " /Vertices [0 0 1 1 2 0] /BE << >> /BS << >> >>",  // 14
        "<< /Type /Annot /Subtype /PolyLine" + r + " /Vertices [0 0 1 1] /BE << >> /BS << >> >>",    // 15
        "<< /Type /Annot /Subtype /Highlight" + r + " /QuadPoints [0 0 1 0 0 1 1 1] /CreationDate (D:2021) >>",  // 16
        "<< /Type /Annot /Subtype /Underline" + r + " /QuadPoints [0 0 1 0 0 1 1 1] >>",            // 17
        "<< /Type /Annot /Subtype /Squiggly" + r + " /QuadPoints [0 0 1 0 0 1 1 1] >>",             // 18
        "<< /Type /Annot /Subtype /StrikeOut" + r + " /QuadPoints [0 0 1 0 0 1 1 1] >>",            // 19
        "<< /Type /Annot /Subtype /Stamp" + r + " /Name /Draft /AP << /N 32 0 R /R 32 0 R >> >>",    // 20
        "<< /Type /Annot /Subtype /Caret" + r + " /IRT 20 0 R >>",                                    // 21
        "<< /Type /Annot /Subtype /Ink" + r + " /InkList [[0 0 1 1]] /BS << >> /BE << >> >>",        // 22
        "<< /Type /Annot /Subtype /FileAttachment" + r + " /FS << /Type /Filespec /F (a.txt) /EF << /F 39 0 R >> >> >>",  // 23
        "<< /Type /Annot /Subtype /Sound" + r + " /Sound 40 0 R >>",                                // 24
        "<< /Type /Annot /Subtype /Movie" + r + " /Movie << /F (a.mov) /Poster 5 0 R >>"
        " /A << /S /URI /URI (http://c) >> >>",                                                      // 25
        "<< /Type /Annot /Subtype /Widget" + r + " /MK << /I 32 0 R >> /A << /S /Hide /T [(f) 7 0 R 3] >>"
        " /AA << /E << /S /SubmitForm /Fields [(a)] >> /X << /S /ResetForm >> >> /Dest /Old /BS << >> >>",  // 26
        "<< /Type /Annot /Subtype /Screen" + r + " /MK << >> /A << /S /JavaScript /JS (2) >>"
        " /AA << /PO << /S /Launch >> >> >>",                                                       // 27
        "<< /Type /Annot /Subtype /PrinterMark" + r + " /MN /ColorBar >>",                           // 28
        "<< /Type /Annot /Subtype /Watermark" + r + " /FixedPrint << /Type /FixedPrint /H 0 >> >>",  // 29
        // An open action whose chain returns to its start; a remote go-to by page number.
        "<< /S /GoTo /D [3 0 R /XYZ 0 0 1] /Next [31 0 R << /S /GoToR /F (other.pdf) /D [0 /Fit] >>] >>",  // 30
        "<< /S /Hide /T 7 0 R /Next 30 0 R >>",                                                     // 31
        Stm("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", ""),       // 32
        "<< /Kids [35 0 R] >>",                                                                      // 33
        "<< /Assets << /Names [(a.swf) << /Type /Filespec /F (a.swf) /EF << /F 39 0 R >> >>] >> >>",  // 34
        "<< /Limits [(a) (b)] /Names [(a) [3 0 R /FitH 5] (b) << /D [3 0 R /Fit] >> (c) /x] >>",     // 35
        "<< /Type /Bead /P 3 0 R >>",                                                                // 36
        "<< /S /URI /URI (http://d) /Next << /S /GoToE /T << /R /C /N (x) >> >> >>",                 // 37
        Stm("", "<body/>"),                                                                          // 38
        Stm("/Type /EmbeddedFile", "data"),                                                          // 39
        Stm("/R 8000 /B 8 /C 1", "x"),                                                               // 40
    });
}

std::string TempPath(const char* szName) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("schema-annots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / szName).string();
}

TEST(SchemaAnnotationWalk, WrittenSubtypesAgreeWithQpdf) {
    if (!QpdfAvailable())
        GTEST_SKIP() << "qpdf missing";
    const std::string path = TempPath("subtypes.pdf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tools open the file.
    std::ofstream(path, std::ios::binary) << AllSubtypesPdf();
    const SAgreement a = Compare(path);
    for (const std::string& f : a.faults)
        ADD_FAILURE() << f;
    // Without this check a wrong path in an expectation would go unnoticed, since Compare passes
    // over places without a line. The minimum below also fails if qpdf warns about the file,
    // because nothing is compared then.
    EXPECT_EQ(a.nNotReached, 0);
    EXPECT_GE(a.nCompared, 150);
    // Every rule was judged at least once.
    for (const char* szKind : {"pop-up", "pop-up parent", "reply target", "creation date", "rich text", "appearance N",
                               "appearance states D", "appearance state", "annotation action", "link URI action",
                               "next action", "next actions", "hidden list", "hidden element", "hidden annotation",
                               "trigger E", "destination page", "named destination", "named destination dictionary",
                               "destination of a dictionary", "key of CDests", "CBorderEffect", "border effect elsewhere",
                               "CMovieActivation", "movie file", "poster image", "asset", "key of CFixedPrint",
                               "key of CTransition", "key of CPagePiece", "key of CBorderStyle", "separation pages",
                               "page LastModified", "contents", "sound", "attached file", "action file",
                               "open action", "form action fields"})
        EXPECT_TRUE(a.kinds.count(szKind)) << szKind << " not judged";
    // Lines the expectations do not cover.
    const SWalk run = RunWalk(path);
    ASSERT_TRUE(run.bDone);
    const CWalkLines& walk = run.lines;
    // Annots has 28 elements: objects 7 to 29 at [0] to [22], then the five direct annotations. So
    // [23] is the 3D one, [25] the trap network, and [26] and [27] the two with an unusable
    // subtype.
    const std::map<std::string, std::string> lines = {
        {"3/SeparationInfo/Pages[0]", "CPage"},
        {"3/Annots[23]", "C3DAnnot"},
        {"3/Annots[25]", "CTrapNetAnnot"},
        {"3/Annots[25]/Popup", "-"},
        {"3/Annots[26]", "CUnknownAnnot"},
        {"3/Annots[26]/BE", "-"},
        {"3/Annots[27]", "CUnknownAnnot"},
        {"3/B[0]", "CBead"},
        {"30/Next[1]", "CAction"},
        {"30/Next[1]/D[0]", "CInteger"},
        {"31/Next", "CAction"},
        {"26/A/T[2]", "-"},
        {"26/AA/E/Fields[0]", "CTextString"},
        {"40/R", "-"},
        {"37/Next/T", "CTarget"},
        {"35/Limits", "CArrayImp<CString, CString>"},
        {"35/Names[0]", "CString"},
        {"1/Names", "CNames"},
        {"33/Kids", "CArrayImpRep<CNameTree<CAltType<CDestinationArray, CDestinationDict>>>"},
        {"29/FixedPrint", "CFixedPrint"},
        {"7/M", "CVolatile<4, CDate> volatile=4"},
    };
    for (const auto& [p, type] : lines) {
        EXPECT_EQ(MarkedTypeAt(walk, p), type) << p;
    }
    // The cycles end: the open action is entered once, the pop-up's parent is not entered.
    EXPECT_EQ(walk.Count("30/Next"), 1);
    // Object 30 is reached from the catalog and from "31/Next", both times as the same class, so
    // one type is recorded for it.
    EXPECT_EQ(walk.TypesOf(30).size(), 1u);
    EXPECT_EQ(walk.Count("8/Parent"), 1);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// An action whose Next is itself, a pop-up and its parent naming each other, and a chain of
// 100,000 actions: each object is entered once, in bounded time.
TEST(SchemaAnnotationWalk, CyclesAndLongChainsEnd) {
    constexpr int kChain = 100000;
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R /AA << /DC 7 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>",
        "<< /S /URI /Next 4 0 R /D [3 0 R /Fit] >>",
        "<< /Subtype /Text /Popup 6 0 R /IRT 5 0 R >>",
        "<< /Subtype /Popup /Parent 5 0 R /Popup 6 0 R >>",
    };
    // Six bodies come first, so the chain starts at object 7, the one /AA /DC refers to. A body
    // added above must be matched by a change of that reference.
    const int nFirst = static_cast<int>(bodies.size()) + 1;
    // Each action points to the following object, and the last one back to nFirst: objects 7 to
    // 100006 form one ring.
    for (int i = 0; i < kChain; ++i)
        bodies.push_back("<< /S /JavaScript /Next " + std::to_string(i + 1 < kChain ? nFirst + i + 1 : nFirst) +
                         " 0 R >>");
    const std::string pdf = readertest::MakePdf(bodies);
    auto input = readertest::MemoryOf(pdf);
    PDF::CFileImpl file(nullptr);
    ASSERT_TRUE(file.Open(input.Get()));
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out;
    // The walker is called in this process, not through the tool, so the time measured leaves out
    // starting a program and opening the file.
    const long nLines = pdfschema::WalkDocument(file.GetTrailer().Get(), out);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linear: about 3 s for the 100,000 actions in the unoptimised test build on a loaded
    // machine; a walk quadratic in the chain would take hours.
    EXPECT_LT(dSeconds, tooltest::kSanitized ? 60.0 : 15.0);
    file.Close();
    // Each action lists its S and Next once: the open action's chain of one, and the long chain
    // whose last action leads back to its first.
    int nNext = 0, nS = 0;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        const std::string path = line.substr(0, line.find(' '));
        // The length test comes first because size() - 5 is unsigned: for a shorter path it would
        // wrap around and compare would throw. Each comparison adds 1 or 0.
        nNext += path.size() > 5 && path.compare(path.size() - 5, 5, "/Next") == 0;
        nS += path.size() > 2 && path.compare(path.size() - 2, 2, "/S") == 0;
    }
    // The extra one is the open action, object 4, whose Next is itself. A higher count means an
    // action was entered again, a lower one that a chain was cut short.
    EXPECT_EQ(nNext, kChain + 1);
    EXPECT_EQ(nS, kChain + 1);
    // Two lines for each action of the chain, and room for fewer than 40 for the catalog, the
    // pages and the other objects.
    EXPECT_LT(nLines, 2L * kChain + 40);
    const CWalkLines walk(out.str());
    // Entries that lead back are still listed with a type: "4/Next", "5/IRT" and the Next of the
    // last action name objects already entered. "6/Popup" is "-" because a pop-up is not a markup
    // annotation.
    const std::map<std::string, std::string> lines = {
        {"1/OpenAction", "CURIAction"},
        {"4/Next", "CURIAction"},
        {"4/D[0]", "CPage"},
        {"3/Annots[0]", "CTextAnnot"},
        {"3/Annots[1]", "CPopupAnnot"},
        {"5/Popup", "CPopupAnnot"},
        {"5/IRT", "CTextAnnot"},
        {"6/Parent", "CWeakRef<CMarkupAnnot> weak"},
        {"6/Popup", "-"},
        {"1/AA/DC", "CJavaScriptAction"},
        {std::to_string(nFirst) + "/Next", "CJavaScriptAction"},
        {std::to_string(nFirst + kChain - 1) + "/Next", "CJavaScriptAction"},
    };
    for (const auto& [p, type] : lines) {
        EXPECT_EQ(MarkedTypeAt(walk, p), type) << p;
    }
    EXPECT_EQ(walk.TypesOf(nFirst).size(), 1u);
}

// The corpus files with annotations and actions: the annotation sample, qpdf's annotation and
// form files, veraPDF's files of actions and annotations.
std::vector<std::string> AnnotCorpusFiles() {
    std::vector<std::string> files;
    for (const std::string& path : schematest::CorpusPdfFiles()) {
        const std::string name = std::filesystem::path(path).filename().string();
        // For these files the words are looked for in the file name alone, so a folder name cannot
        // select a file; the folders below are matched on the whole path.
        const bool bQpdf = path.find("/qpdf/qtest/") != std::string::npos &&
                           (name.find("annot") != std::string::npos || name.find("form") != std::string::npos ||
                            name.find("field") != std::string::npos);
        bool bFolder = false;
        for (const char* szFolder : {"/samples/024-annotations/", "/verapdf/PDF_A-1b/6.6 Actions/",
                                     "/verapdf/PDF_A-2b/6.3 Annotations/", "/verapdf/PDF_A-2b/6.5 Action/"})
            bFolder = bFolder || path.find(szFolder) != std::string::npos;
        if (bQpdf || bFolder)
            files.push_back(path);
    }
    return files;
}

TEST(SchemaAnnotationWalk, CorpusAgreesWithQpdf) {
    if (!QpdfAvailable())
        GTEST_SKIP() << "qpdf missing";
    const std::vector<std::string> files = AnnotCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const size_t nStride = tooltest::CorpusStride(1, 2);
    SAgreement total;
    int nJudged = 0;
    // Compare does the work for each sampled file, and the callback adds up its results and
    // reports faults with the path of the file. The number returned is the count printed below.
    const int nFiles = schematest::ForEachSampled(files, nStride, &Compare, [&](const std::string& path, const SAgreement& a) {
        total.nCompared += a.nCompared;
        total.nNotReached += a.nNotReached;
        nJudged += a.bJudged;
        total.kinds.insert(a.kinds.begin(), a.kinds.end());
        for (const std::string& f : a.faults)
            ADD_FAILURE() << path << ": " << f;
    });
    std::printf("%d files, %d read by qpdf without warnings: %d places agree (%zu kinds), %d not reached from the "
                "catalog\n",
                nFiles, nJudged, total.nCompared, total.kinds.size(), total.nNotReached);
    // Guards against a run that passes because almost nothing was compared. The minimum is lower
    // for a sanitized build without the full corpus. Places not reached are merely printed here,
    // unlike in the written file, where none are allowed.
    EXPECT_GT(total.nCompared, tooltest::kSanitized && !tooltest::kFullCorpus ? 50 : 500);
    // The whole list holds pop-ups, appearances and actions of annotations (a sample may not).
    for (const char* szKind : {"pop-up", "appearance N", "annotation action", "flags"})
        EXPECT_TRUE(nStride > 1 || total.kinds.count(szKind)) << szKind << " not judged";
}

}  // namespace annotwalk
