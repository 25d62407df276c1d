// The walk of pdfschema against peers: on a file the test writes (every colour-space family,
// the seven shading types, both pattern types, functions 0, 2, 3 and 4, groups, image masks,
// soft masks, JBIG2 decode parameters) and on a sample of the corpus, each image pdfimages lists
// and each colour space, XObject, pattern, shading and function as qpdf reads it has its class.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "walk_test_util.h"

namespace {

using tooltest::SJson;

// The walk of a file: the type of each path, and every type each object number is listed with.
struct SWalkLines {
    // Stays false when pdfschema exits with an error or runs into the 60 second limit; both maps
    // are then empty. It tells a failed walk from one that listed nothing.
    bool bDone = false;
    // Keyed by the path as the walk prints it, such as 4/ColorSpace/IX[3]: an object number, then
    // names after slashes and array indices in brackets. The value "-" is a place listed without a
    // type; a place with no line has no key at all.
    std::map<std::string, std::string> byPath;
    // A set, because one object can be reached from several places under different types. The
    // image check asks whether the wanted class is among them, not whether it is the single one.
    std::map<int, std::set<std::string>> byObject;
};

// Runs the tool and splits each line of its output into path, object number and type. A non-zero
// exit, which a timeout gives too, returns the empty result without reading the output.
SWalkLines ReadWalk(const std::string& path) {
    SWalkLines w;
    const tooltest::SRun run = tooltest::Shell("timeout 60 " + tooltest::Quoted(tooltest::ToolPath("pdfschema")) +
                                               " walk " + tooltest::Quoted(path) + " 2>/dev/null");
    if (run.m_nExit != 0)
        return w;
    w.bDone = true;
    std::istringstream in(run.m_out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        // A line with fewer than two spaces does not hold the three fields and is passed over.
        if (b == std::string::npos)
            continue;
        // The type is the whole rest of the line, not the next word, since type names contain
        // spaces themselves, as in "CArrayImp<CFont, CReal>".
        std::string type = line.substr(b + 1);
        // The marks are cut off so that the bare class can be compared. Each suffix is tried once
        // in this order, so a type followed by " weak volatile=1" loses both: the volatile mark
        // goes first and leaves " weak" at the end for the last round.
        for (const char* szSuffix : {" volatile=1", " volatile=2", " volatile=4", " weak"}) {
            const std::string s = szSuffix;
            // The size test comes first because the subtraction in the compare position would wrap
            // around for a type shorter than the suffix.
            if (type.size() > s.size() && type.compare(type.size() - s.size(), s.size(), s) == 0)
                type.erase(type.size() - s.size());
        }
        const std::string num = line.substr(a + 1, b - a - 1);
        // For a path listed twice, emplace keeps the first type, while byObject below collects the
        // type of every line with a number.
        w.byPath.emplace(line.substr(0, a), type);
        // A "-" in the number field means the line carries no object number, so it is found by
        // path alone.
        if (num != "-")
            w.byObject[std::atoi(num.c_str())].insert(type);
    }
    return w;
}

// The objects of qpdf --json, and the classes their content calls for.
class CQpdfObjects : public schematest::CQpdfJson {
public:
    // Each place whose walk line the content decides: path, expected class, what it is.
    struct SExpect {
        std::string path, expected, what;
    };
    std::vector<SExpect> Expectations() {
        // Emptied first, so that a second call does not add the same places again.
        m_expect.clear();
        // Each object starts a path with its own number. Visit stays within the direct values of
        // the object, so what lies behind a reference is reached when its own number comes up
        // here.
        for (const auto& [n, pValue] : m_objects)
            Visit(pValue, std::to_string(n), 0);
        return m_expect;
    }

private:
    // In the JSON a PDF name is a string with a leading slash. The name to compare is given
    // without it and must match to the end: "G" matches /G but not /Gray. Null is accepted and
    // gives false, so callers can pass the result of a failed lookup.
    static bool IsName(const SJson* p, const char* sz = nullptr) {
        return p && p->m_type == SJson::eString && !p->m_text.empty() && p->m_text[0] == '/' &&
               (!sz || p->m_text.compare(1, std::string::npos, sz) == 0);
    }
    static bool IsNumber(const SJson* p) { return p && p->m_type == SJson::eNumber; }
    // Judged by the spelling: 1 is an integer, 1.0 and 1e3 are not.
    static bool IsInteger(const SJson* p) {
        return IsNumber(p) && p->m_text.find_first_of(".eE") == std::string::npos;
    }
    // A number entry truncated; -1 when there is none.
    int Number(const SJson* pDict, const char* szKey) const {
        const SJson* p = pDict && pDict->m_type == SJson::eObject ? Deref(pDict->Find(szKey)) : nullptr;
        // The -1 lies outside the type numbers the callers look for, so a missing entry ends in
        // their "-" case. Truncation makes a /ShadingType written as 2.0 count as 2.
        return IsNumber(p) ? static_cast<int>(std::strtod(p->m_text.c_str(), nullptr)) : -1;
    }
    const SJson* Entry(const SJson* pDict, const char* szKey) const {
        return pDict && pDict->m_type == SJson::eObject ? Deref(pDict->Find(szKey)) : nullptr;
    }

    // Gives the class for a colour space, given as a name or as an array led by a name, and "-"
    // for anything else. For the array families the first name decides, so the remaining elements
    // are not checked here; ColourSpace looks at some of them.
    std::string Family(const SJson* p) const {
        p = Deref(p);
        if (IsName(p)) {
            // Full names and abbreviations fall into one class, so /G and /DeviceGray both give
            // CDeviceColorSpace.
            for (const char* sz : {"DeviceGray", "G", "DeviceRGB", "RGB", "DeviceCMYK", "CMYK"})
                if (IsName(p, sz))
                    return "CDeviceColorSpace";
            return IsName(p, "Pattern") ? "CColoredPatternColorSpace" : "-";
        }
        if (!p || p->m_type != SJson::eArray || p->m_elements.empty())
            return "-";
        const SJson* pFirst = Deref(&p->m_elements[0]);
        if (!IsName(pFirst))
            return "-";
        for (const char* sz : {"CalGray", "CalRGB", "CalCMYK", "Lab"})
            if (IsName(pFirst, sz))
                return "CABCBasedColorSpace";
        if (IsName(pFirst, "ICCBased"))
            return "CICCBasedColorSpace";
        if (IsName(pFirst, "Indexed") || IsName(pFirst, "I"))
            return "CIndexedColorSpace";
        // The size decides between the two pattern classes: [/Pattern /DeviceRGB] has a base and
        // is uncoloured, while [/Pattern] fails this test and reaches the last line, where the
        // bare name gives the coloured class.
        if (IsName(pFirst, "Pattern") && p->m_elements.size() > 1)
            return "CUncoloredPatternColorSpace";
        if (IsName(pFirst, "Separation"))
            return "CSeparationColorSpace";
        if (IsName(pFirst, "DeviceN"))
            return "CDeviceNColorSpace";
        // An array of one name means the same as the name, so [/DeviceRGB] gives
        // CDeviceColorSpace. The recursion ends after one step because the first element is known
        // to be a name here. [/DeviceRGB 1] has two elements and gives "-".
        return p->m_elements.size() == 1 ? Family(pFirst) : "-";
    }
    std::string FunctionClass(const SJson* p) const {
        p = Deref(p);
        // A function has to be a dictionary or stream. An array of functions, as shading S3 of the
        // written file has, and a name such as /Identity both end here with "-".
        if (!p || p->m_type != SJson::eObject)
            return "-";
        switch (Number(p, "/FunctionType")) {
        case 0: return "CType0Function";
        case 2: return "CType2Function";
        case 3: return "CType3Function";
        case 4: return "CType4Function";
        default: return "-";
        }
    }
    std::string ShadingClass(const SJson* p) const {
        const int n = Number(Deref(p), "/ShadingType");
        // The range check keeps the -1 of a missing entry, and numbers such as 0 or 8, from being
        // made into a class name.
        return n >= 1 && n <= 7 ? "CType" + std::to_string(n) + "Shading" : "-";
    }
    std::string PatternClass(const SJson* p) const {
        const int n = Number(Deref(p), "/PatternType");
        return n == 1 ? "CTilingPattern" : n == 2 ? "CShadingPattern" : "-";
    }
    std::string FormClass(const SJson* p) const {
        const SJson* pGroup = Entry(p, "/Group");
        // A /Group that is absent or not a dictionary leaves a plain form.
        if (!pGroup || pGroup->m_type != SJson::eObject)
            return "CForm";
        // A group dictionary with another /S, or with none, still makes the form a CGroup.
        return IsName(Entry(pGroup, "/S"), "Transparency") ? "CTransparencyGroup" : "CGroup";
    }
    std::string XObjectClass(const SJson* p) const {
        p = Deref(p);
        if (!p || p->m_type != SJson::eObject)
            return "-";
        const SJson* pMask = Entry(p, "/ImageMask");
        // The mask flag has to be the boolean true; a name or a number in its place leaves an
        // ordinary image.
        const std::string image =
            pMask && pMask->m_type == SJson::eBool && pMask->m_text == "true" ? "CMaskImage" : "CImage";
        const SJson* pSubtype = Entry(p, "/Subtype");
        // A /Subtype that is a name settles the matter, even against the other entries: one that
        // is neither Form nor Image gives "-" and the guesses below are not tried.
        if (IsName(pSubtype))
            return IsName(pSubtype, "Form") ? FormClass(p) : IsName(pSubtype, "Image") ? image : "-";
        // Without a usable /Subtype the shape of the dictionary decides. A /BBox array is looked
        // for first, so a dictionary with both /BBox and /Width counts as a form.
        const SJson* pBBox = Entry(p, "/BBox");
        if (pBBox && pBBox->m_type == SJson::eArray)
            return FormClass(p);
        return IsInteger(Entry(p, "/Width")) ? image : "-";
    }

    void Expect(const std::string& path, const std::string& expected, const char* szWhat) {
        m_expect.push_back({path, expected, szWhat});
    }

    // A colour space at path: its family, and the tint transform or base of its array.
    void ColourSpace(const SJson* p, const std::string& path, const char* szWhat) {
        Expect(path, Family(p), szWhat);
        // Deref gets the path as well and can move it to the referenced object, since entries are
        // listed under the object that holds them. The space itself is expected at the place that
        // named it, its elements at the path Deref leaves behind.
        std::string at = path;
        p = Deref(p, at);
        // A name, or an array of one element, has no nested place to compare.
        if (!p || p->m_type != SJson::eArray || p->m_elements.size() < 2)
            return;
        const std::string family = Family(p);
        // The tint transform is the fourth element: [/Separation /Spot /DeviceCMYK 8 0 R] at
        // 4/ColorSpace/SP adds an expectation for 4/ColorSpace/SP[3], here CType2Function from
        // object 8. A shorter array gives no such expectation.
        if ((family == "CSeparationColorSpace" || family == "CDeviceNColorSpace") && p->m_elements.size() > 3)
            Expect(at + "[3]", FunctionClass(&p->m_elements[3]), "tint transform");
        // Element 1 exists because shorter arrays have returned above. Only the class of the base
        // is compared; its own elements are not followed.
        if (family == "CIndexedColorSpace" || family == "CUncoloredPatternColorSpace")
            Expect(at + "[1]", Family(&p->m_elements[1]), "base colour space");
    }
    void Shading(const SJson* p, const std::string& path) {
        Expect(path, ShadingClass(p), "shading");
        std::string at = path;
        p = Deref(p, at);
        // Besides ending the check for something that is no shading, this guards the Find calls
        // below: a class other than "-" proves that p is a dictionary.
        if (ShadingClass(p) == "-")
            return;
        if (const SJson* pFunction = p->Find("/Function"))
            Expect(at + "/Function", FunctionClass(pFunction), "shading function");
        if (const SJson* pSpace = p->Find("/ColorSpace"))
            Expect(at + "/ColorSpace", Family(pSpace), "shading colour space");
    }

    void Resources(const SJson* pRes, const std::string& path) {
        if (!pRes || pRes->m_type != SJson::eObject)
            return;
        // Calls each for the entries of one resource category, with the value and its walk path.
        // The category may be a reference, in which case the paths of the entries start from
        // wherever Deref moved at.
        auto map = [&](const char* szKey, auto&& each) {
            const SJson* pMap = pRes->Find(szKey);
            std::string at = path + "/" + (szKey + 1);
            pMap = Deref(pMap, at);
            if (!pMap || pMap->m_type != SJson::eObject)
                return;
            // Keys holding a slash, bracket or space would be ambiguous in a walk path or break
            // the split of the line at spaces, and those with # are left out as escaped names. The
            // search starts at 1 to pass the slash that begins every name.
            for (const auto& [key, value] : pMap->m_members)
                if (key.size() > 1 && key.find_first_of("#/[ ", 1) == std::string::npos)
                    each(&value, at + "/" + key.substr(1));
        };
        map("/ColorSpace", [&](const SJson* p, const std::string& at) { ColourSpace(p, at, "colour-space resource"); });
        map("/Shading", [&](const SJson* p, const std::string& at) { Shading(p, at); });
        map("/Pattern", [&](const SJson* p, const std::string& at) {
            Expect(at, PatternClass(p), "pattern");
            std::string here = at;
            const SJson* pPattern = Deref(p, here);
            // The class is tested before Find, since CShadingPattern is given only for a non-null
            // dictionary. The shading is then checked like a shading resource, with its function
            // and colour space.
            if (PatternClass(pPattern) == "CShadingPattern" && pPattern->Find("/Shading"))
                Shading(pPattern->Find("/Shading"), here + "/Shading");
        });
        map("/XObject", [&](const SJson* p, const std::string& at) {
            const std::string cls = XObjectClass(p);
            Expect(at, cls, "XObject resource");
            std::string here = at;
            const SJson* pImage = Deref(p, here);
            // CImage likewise proves that pImage is a dictionary. For a CMaskImage no colour space
            // is expected.
            if (cls == "CImage" && pImage->Find("/ColorSpace"))
                ColourSpace(pImage->Find("/ColorSpace"), here + "/ColorSpace", "image colour space");
        });
    }

    // Descends the direct values of an object; a Resources entry names a resource dictionary.
    void Visit(const SJson* p, const std::string& path, int nDepth) {
        // The depth limit bounds the recursion on deeply nested direct values; anything below
        // level 64 yields no expectations.
        if (!p || nDepth > 64)
            return;
        if (p->m_type == SJson::eObject) {
            for (const auto& [key, value] : p->m_members) {
                if (key.size() < 2 || key.find('#') != std::string::npos)
                    continue;
                const std::string at = path + "/" + key.substr(1);
                if (key == "/Resources") {
                    std::string resPath = at;
                    // The dictionary is looked up through a reference here, so that /Resources 4 0
                    // R of page 3 gives expectations under 4. A dictionary that two pages share
                    // gives its places twice, and they are then compared and counted twice.
                    Resources(Deref(&value, resPath), resPath);
                }
                // The value is descended as well, to find /Resources entries nested deeper inside
                // it.
                Visit(&value, at, nDepth + 1);
            }
        } else if (p->m_type == SJson::eArray) {
            for (size_t i = 0; i < p->m_elements.size(); ++i)
                Visit(&p->m_elements[i], path + "[" + std::to_string(i) + "]", nDepth + 1);
        }
    }

    // Filled by Expect during one run of Expectations, which returns a copy.
    std::vector<SExpect> m_expect;
};

// Images pdfimages lists by object number, with its type column ("image", "mask", ...).
std::vector<std::pair<int, std::string>> ListImages(const std::string& path) {
    std::vector<std::pair<int, std::string>> images;
    const tooltest::SRun run = tooltest::Shell("timeout 30 pdfimages -list " + tooltest::Quoted(path) + " 2>/dev/null");
    std::istringstream in(run.m_out);
    std::string line;
    for (int nLine = 0; std::getline(in, line); ++nLine) {
        // The first two lines of the listing are the column titles and a rule of dashes.
        if (nLine < 2)
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // Field 2 is the type and field 10 the object number; a line too short to hold the columns
        // is dropped. When pdfimages fails there is no output and the list stays empty.
        if (f.size() < 12)
            continue;
        const int n = std::atoi(f[10].c_str());
        if (n > 0)  // inline images have no object
            images.emplace_back(n, f[2]);
    }
    return images;
}

struct SAgreement {
    int nCompared = 0;     // places whose type was compared
    int nNotReached = 0;   // places the walk from the catalog does not reach
    // Lines of the pdfimages listing that found a counterpart in the walk, whether or not the
    // class agreed.
    int nImages = 0;
    // One message for each disagreement; the tests turn every one into a failure.
    std::vector<std::string> faults;
};

SAgreement Compare(const std::string& path) {
    SAgreement a;
    // qpdf judges the files it reads without warnings; pdfimages every file.
    CQpdfObjects qpdf;
    // When this is false no qpdf expectations are made, and the pdfimages part below still runs.
    const bool bQpdf = qpdf.Read(path);
    const SWalkLines walk = ReadWalk(path);
    if (!walk.bDone) {
        // A failed walk is a fault just for a file that qpdf reads cleanly. For a damaged file the
        // result stays empty and says nothing.
        if (bQpdf)
            a.faults.push_back("the walk failed");
        return a;
    }
    // Both branches give a vector by value, and the loop keeps that temporary alive, so e stays
    // valid throughout.
    for (const auto& e : bQpdf ? qpdf.Expectations() : std::vector<CQpdfObjects::SExpect>()) {
        const auto it = walk.byPath.find(e.path);
        // A place without a line is counted apart and is no fault here, since qpdf lists objects
        // that nothing in the catalog leads to. The caller decides whether the count matters.
        if (it == walk.byPath.end()) {
            ++a.nNotReached;
            if (std::getenv("SCHEMA_SHOW_UNREACHED"))
                std::printf("not reached: %s %s\n", path.c_str(), e.path.c_str());
            continue;
        }
        ++a.nCompared;
        if (it->second != e.expected)
            a.faults.push_back(e.what + " " + e.path + ": " + it->second + ", expected " + e.expected);
    }
    // pdfimages lists a soft mask or an explicit mask under the object of its image.
    for (const auto& [n, type] : ListImages(path)) {
        const bool bMaskOfImage = type == "smask" || type == "mask";
        // A type outside these four gives null and the row is skipped below, uncounted.
        const char* szWant = type == "image" ? "CImage" : type == "smask" ? "CSMaskImage"
                             : type == "stencil" || type == "mask" ? "CMaskImage" : nullptr;
        if (!szWant)
            continue;
        const auto it = walk.byObject.find(n);
        // For a mask row the number is that of the base image, so the mask is looked up by the
        // path of its entry: the smask row of image 17 is judged by the type at 17/SMask, not by
        // the types of object 17.
        const auto itMask = walk.byPath.find(std::to_string(n) + (type == "smask" ? "/SMask" : "/Mask"));
        if (it == walk.byObject.end() || (bMaskOfImage && itMask == walk.byPath.end())) {
            ++a.nNotReached;
            if (std::getenv("SCHEMA_SHOW_UNREACHED"))
                std::printf("not reached: %s image %d\n", path.c_str(), n);
            continue;
        }
        ++a.nImages;
        // The mask branch dereferences itMask, which the test above has shown to be valid for mask
        // rows. Other rows ask whether the wanted class is in the set for the object.
        if (bMaskOfImage ? itMask->second != szWant : !it->second.count(szWant))
            a.faults.push_back("image " + std::to_string(n) + " (" + type + ") is not typed " + szWant);
    }
    return a;
}

// A missing program gives a non-zero exit through timeout, so the tests that need both tools can
// skip instead of failing.
bool PeersAvailable() {
    return tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0 &&
           tooltest::Shell("timeout 30 pdfimages -v >/dev/null 2>&1").m_nExit == 0;
}

// /Length counts the data alone, not the line break before endstream: the data "abcdef" gives
// /Length 6. Computing it here keeps it right when the data of an object is edited.
std::string Stm(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Every family in one page's resources.
std::string FamiliesPdf() {
    const std::string kWhite = "<< /WhitePoint [0.95 1 1.09] >>";
    // The ten Decode numbers are five pairs: x, y and the three components of DeviceRGB.
    const std::string kMesh = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                              "/Decode [0 1 0 1 0 1 0 1 0 1]";
    // The position in this list is the object number, counted from 1 and noted at the end of each
    // entry. An object put in the middle would shift the later ones and break the references to
    // them, as well as the paths and numbers the test expects; new ones belong at the end.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",                                                      // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                              // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Resources 4 0 R /Contents 5 0 R >>",  // 3
        "<< /ColorSpace << /G1 /DeviceGray /G2 /G /R1 [/DeviceRGB] /C1 /CMYK /P0 /Pattern /P1 [/Pattern /DeviceRGB]"
        " /CG [/CalGray " + kWhite + "] /CR [/CalRGB " + kWhite + "] /LB [/Lab " + kWhite + "]"
        " /IC [/ICCBased 6 0 R] /IX [/Indexed /DeviceRGB 1 <ff000000ff00>] /IS [/Indexed /DeviceRGB 1 7 0 R]"
        " /SP [/Separation /Spot /DeviceCMYK 8 0 R]"
        " /DN [/DeviceN [/A /B] /DeviceCMYK 9 0 R << /Subtype /NChannel /Colorants << /A [/Separation /A /DeviceCMYK 8 0 R] >> >>] >>"
        " /Shading << /S1 10 0 R /S2 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Function 11 0 R >>"
        " /S3 << /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [0 0 0 0 0 1] /Function [8 0 R 8 0 R 8 0 R 8 0 R] >>"
        " /S4 12 0 R /S5 13 0 R /S6 14 0 R /S7 15 0 R >>"
        " /Pattern << /T1 16 0 R /H1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceCMYK"
        " /Coords [0 0 1 0] /Function 8 0 R >> >> >>"
        " /XObject << /Im 17 0 R /St 18 0 R /Fm 19 0 R /Gr 20 0 R /Tg 21 0 R /Jb 22 0 R /Mk 27 0 R >>"
        " /ExtGState << /GS 23 0 R >> /ProcSet [/PDF /ImageC] >>",                                // 4
        Stm("", "q /GS gs 20 0 0 20 0 0 cm /Im Do /St Do /Fm Do /Gr Do /Tg Do /Jb Do /Mk Do Q"),    // 5
        Stm("/N 3 /Alternate /DeviceRGB", "icc"),                                                 // 6
        Stm("", "abcdef"),                                                                        // 7
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>",                   // 8
        Stm("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop 0 0 0 0 }"), // 9
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 24 0 R >>",                           // 10
        "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R 8 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",  // 11
        Stm("/ShadingType 4 " + kMesh + " /Function 8 0 R", "x"),                                  // 12
        Stm("/ShadingType 5 /VerticesPerRow 2 " + kMesh, "x"),                                     // 13
        Stm("/ShadingType 6 " + kMesh, "x"),                                                       // 14
        Stm("/ShadingType 7 " + kMesh, "x"),                                                       // 15
        Stm("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>", ""),  // 16
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 8 /SMask 25 0 R",
            "abc"),                                                                               // 17
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", "x"),            // 18
        Stm("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""),                                 // 19
        Stm("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Other >>", ""),          // 20
        Stm("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceRGB >>", ""),  // 21
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1"
            " /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 28 0 R >>", "x"),                // 22
        "<< /Type /ExtGState /SMask << /S /Luminosity /G 21 0 R /TR /Identity >>"
        " /TR [/Identity /Identity /Identity /Identity] /BG 9 0 R /UCR /Default /Font [29 0 R 12] >>",  // 23
        Stm("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8", "abcdefghijkl"),  // 24
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),  // 25
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", "x"),            // 26
        Stm("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 7 0 R]"
            " /BitsPerComponent 8 /Mask 26 0 R", "a"),                                            // 27
        Stm("", "x"),                                                                             // 28
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",                                 // 29
    });
}

std::string TempFile(const char* szName, const std::string& data) {
    // The process number keeps test processes that run at the same time out of each other's
    // directory. The file stays after the return; the tests remove the whole directory when they
    // are done.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("schema-graphics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / szName).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a tool opens it. Binary mode keeps line ends, and with them byte offsets and stream
    // lengths, as written.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

TEST(SchemaGraphicsWalk, WrittenFamiliesAgreeWithPeers) {
    if (!PeersAvailable())
        GTEST_SKIP() << "qpdf or pdfimages missing";
    const std::string path = TempFile("families.pdf", FamiliesPdf());
    const SAgreement a = Compare(path);
    for (const std::string& f : a.faults)
        ADD_FAILURE() << f;
    // Every place compared here hangs from the one page, so an unreached place means that the walk
    // lost it. The corpus test merely counts such places.
    EXPECT_EQ(a.nNotReached, 0);
    // A floor against a check that silently compares little. The fourteen colour-space resources
    // give 19 places with their bases and tint transforms and the seven shading resources give 18,
    // so 37 in all; patterns and XObjects have to be compared too to reach 40.
    EXPECT_GE(a.nCompared, 40);
    EXPECT_EQ(a.nImages, 6);  // image, smask, stencil, JBIG2 image, masked image, its mask
    // The lines the peers do not judge.
    const SWalkLines walk = ReadWalk(path);
    // Two answers stand for no class. "-" is a place that is listed without a type, such as the
    // function array of S3; "(no line)" is a place the walk does not print, such as 24/Encode, an
    // entry that object 24 does not have.
    const std::map<std::string, std::string> lines = {
        {"4/ColorSpace/IS[3]", "CLookupStream"},
        {"4/ColorSpace/IX[3]", "CString"},
        {"4/ColorSpace/IC[1]", "CICCProfile"},
        {"6/Alternate", "CDeviceColorSpace"},
        {"4/ColorSpace/DN[4]", "CDeviceNAttrs"},
        {"4/ColorSpace/DN[4]/Colorants/A", "CSeparationColorSpace"},
        {"4/ColorSpace/DN[1]", "CArrayImpRep<CName>"},
        {"4/ColorSpace/CG[1]", "CDict"},
        {"4/ProcSet", "CProcSet"},
        {"4/ProcSet[1]", "CProcSetName"},
        {"4/ExtGState/GS", "CExtGState"},
        {"23/SMask", "CSMaskDict"},
        {"23/SMask/G", "CTransparencyGroup"},
        {"23/SMask/TR", "CName"},
        {"23/TR", "CArrayImp<CAltType<CName, CFunction>, CAltType<CName, CFunction>, CAltType<CName, CFunction>, "
                  "CAltType<CName, CFunction>>"},
        {"23/TR[3]", "CName"},
        {"23/BG", "CType4Function"},
        {"23/UCR", "CName"},
        {"23/Font", "CArrayImp<CFont, CReal>"},
        {"23/Font[0]", "CType1Font"},
        {"23/Font[1]", "CReal"},
        {"17/SMask", "CSMaskImage"},
        {"27/Mask", "CMaskImage"},
        {"22/DecodeParms", "CJBIG2DecodeParms"},
        {"22/DecodeParms/JBIG2Globals", "CJBIG2Globals"},
        {"22/Filter", "CFilter"},
        {"21/Group", "CTransparencyGroupAttrs"},
        {"21/Group/CS", "CDeviceColorSpace"},
        {"20/Group", "CGroupAttrs"},
        {"16/Resources", "CResources"},
        {"16/BBox", "CRectangle"},
        {"4/Shading/S3/Function", "-"},
        {"11/Functions", "-"},
        {"24/Size", "-"},
        {"24/Encode", "(no line)"},
        {"24/Range", "CArrayImpRep<CReal>"},
        {"9/Range", "CArrayImpRep<CReal>"},
        {"3/Contents", "CContent"},
        {"3/Parent", "CWeakRef<CPages>"},
    };
    for (const auto& [p, type] : lines) {
        const auto it = walk.byPath.find(p);
        // A missing path is turned into text, so that it can be expected like a type and a failure
        // shows it beside the wanted class.
        EXPECT_EQ(it == walk.byPath.end() ? std::string("(no line)") : it->second, type) << p;
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(SchemaGraphicsWalk, PageTreeByKids) {
    // A kid with a Kids array is a node even with Type Page; one without is a page even with Type
    // Pages; Count is typed whatever its kind, and Parent is weak and not entered.
    const std::string path = TempFile("tree.pdf", readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9 9] >>",
        "<< /Type /Page /Parent 2 0 R /Kids [5 0 R] /Count (1) /CropBox [0 0 1 1] /Resources << >> >>",
        "<< /Type /Pages /Parent 2 0 R /Count /x /Kids << >> /Resources << >> /CropBox [0 0 1 1] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>",
    }));
    const SWalkLines walk = ReadWalk(path);
    // Without this stop a failed walk would report every path below as missing and hide the cause.
    ASSERT_TRUE(walk.bDone);
    // The fifth number of the /MediaBox of object 2 has a line but no type, as a rectangle has
    // four. Object 4 has a /Kids dictionary, not an array, and is therefore a page; its /Kids and
    // /Count are listed without a type, while in node 3 even the string (1) is typed as a count.
    const std::map<std::string, std::string> lines = {
        {"1/Pages", "CPages"},     {"2/Kids[0]", "CPages"},    {"2/Kids[1]", "CPage"},
        {"2/Count", "CPageCount"}, {"2/MediaBox[3]", "CReal"}, {"2/MediaBox[4]", "-"},
        {"3/Parent", "CWeakRef<CPages>"}, {"3/Count", "CPageCount"}, {"3/Kids[0]", "CPage"},
        {"3/CropBox", "CRectangle"},      {"3/Resources", "CResources"},
        {"4/Count", "-"},          {"4/Kids", "-"},            {"4/CropBox", "CRectangle"},
        {"4/Resources", "CResources"},    {"4/Parent", "CWeakRef<CPages>"},
        {"5/Parent", "CWeakRef<CPages>"}, {"5/MediaBox", "CRectangle"},
    };
    for (const auto& [p, type] : lines) {
        const auto it = walk.byPath.find(p);
        EXPECT_EQ(it == walk.byPath.end() ? std::string("(no line)") : it->second, type) << p;
    }
    // Each node is entered once: the weak parents do not lead back.
    EXPECT_EQ(walk.byPath.count("2/Parent"), 0u);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(SchemaGraphicsWalk, CorpusAgreesWithPeers) {
    if (!PeersAvailable())
        GTEST_SKIP() << "qpdf or pdfimages missing";
    const std::vector<std::string> files = schematest::CorpusPdfFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const size_t nStride = tooltest::CorpusStride(4, 40);
    SAgreement total;
    // The counts are summed over the sampled files, and each fault is reported with the path of
    // its file, since the messages of Compare name just the place inside it.
    const int nFiles = schematest::ForEachSampled(files, nStride, &Compare, [&](const std::string& path, const SAgreement& a) {
        total.nCompared += a.nCompared;
        total.nNotReached += a.nNotReached;
        total.nImages += a.nImages;
        for (const std::string& f : a.faults)
            ADD_FAILURE() << path << ": " << f;
    });
    std::printf("%d files, %d places and %d images agree, %d places not reached from the catalog\n", nFiles,
                total.nCompared, total.nImages, total.nNotReached);
    // Guards against a pass in which hardly anything was compared. The floor is 20 for a sanitized
    // build without the full corpus and 200 otherwise.
    EXPECT_GT(total.nCompared, tooltest::kSanitized && !tooltest::kFullCorpus ? 20 : 200);
}

}  // namespace
