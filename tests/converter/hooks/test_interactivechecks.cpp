// The checks the analysis makes on annotations (with their actions and destinations), on the
// interactive form's fields and widgets and on viewports with their measures and number formats,
// one table per kind: each row a small file whose object breaks one of them (the row names the
// analysis's message). Converted, the output passes our own analysis at the row's level (the
// copy repaired the object or left it out, never wrote what the analysis rejects) and reports
// the repair where the row names its event.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"
#include "temp_folder.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

namespace interactivechecks {

using objhooks::StreamBody;

// A file of numbered objects (the catalog first), converted at the level.
struct SCase {
    std::string m_check; // the analysis's message of the check the file breaks
    std::vector<std::string> m_bodies;
    std::string m_level;
    const char* m_szEvent; // a part of the event line the conversion reports, or null
};

tooltest::SProcess Run(const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(args, limits);
}

// Each case converted (ending 0, or 5 when it names an event, which the run reports), and its
// output accepted by our analysis at the case's level.
void ExpectAcceptedByTheAnalysis(const std::vector<SCase>& cases) {
    hooktest::CTempFolder folder;
    tooltest::ForEachParallel(cases.size(), [&](size_t i) {
        const SCase& c = cases[i];
        const std::string in = folder.Path("in" + std::to_string(i) + ".pdf");
        const std::string out = folder.Path("out" + std::to_string(i) + ".pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf(c.m_bodies);
        }
        const tooltest::SProcess r = Run({tooltest::ToolPath("pdfconvert"), in, out, "--level", c.m_level});
        if (c.m_szEvent != nullptr) {
            EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << c.m_check << "\n" << r.m_out;
            EXPECT_NE(r.m_out.find(c.m_szEvent), std::string::npos) << c.m_check << "\n" << c.m_szEvent << "\n" << r.m_out;
        } else {
            EXPECT_EQ(r.m_nExit, 0) << c.m_check << "\n" << r.m_out;
        }
        const tooltest::SProcess check = Run({tooltest::ToolPath("pdfcheck"), out, "--level", c.m_level});
        EXPECT_EQ(check.m_nExit, 0) << c.m_check << "\n" << check.m_out;
    });
}

const std::string kForm = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20]", "0 0 40 20 re f");

// Annotations: object 5 is the annotation the page lists, 6 a form for its appearance, 7 a
// stream that is no form (it has no BBox), 8 a stream without a dictionary; the objects from 9
// on are the row's (an object the file lost where it has none), which its list of the page's
// annotations may name before 5.
TEST(ConverterInteractiveChecks, AnnotationsTheAnalysisRejects) {
    const std::string square = "/Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >>";
    const std::string link = "/Type /Annot /Subtype /Link /F 4 /P 3 0 R /Rect [10 10 50 30] /Border [0 0 0]";
    auto without = [](std::string text, const std::string& part) { return text.erase(text.find(part), part.size()); };
    auto with = [](std::string text, const std::string& part, const std::string& other) {
        return text.replace(text.find(part), part.size(), other);
    };
    const struct {
        const char* m_szCheck;
        std::string m_annotation;
        const char* m_szLevel;
        const char* m_szEvent;
        const char* m_szAnnots = "5 0 R";
        std::vector<std::string> m_from9 = {};
    } rows[] = {
        {"The value of the key Type is Annt but must be Annot.", with(square, "/Type /Annot", "/Type /Annt"), "pdfa-2b", nullptr},
        {"The key Subtype is required but missing.", without(square, "/Subtype /Square "), "pdfa-2b",
         "Remove annotation without subtype."},
        {"The value of the key Subtype must not be of type string.", with(square, "/Square", "(Square)"), "pdfa-2b",
         "Remove annotation without subtype."},
        {"The key Rect is required but missing.", without(square, "/Rect [10 10 50 30] "), "pdfa-2b",
         "The key Rect is required but missing."},
        {"The Rect array has 3 but must have 4 elements.", with(square, "[10 10 50 30]", "[10 10 50]"), "pdfa-2b",
         "The key Rect is required but missing."},
        {"The value of the key Rect[2] must be of type number.", with(square, "[10 10 50 30]", "[10 10 /a 30]"), "pdfa-2b",
         "The key Rect is required but missing."},
        {"The value of the key Contents must not be of type integer.", square + " /Contents 7", "pdfa-2b",
         "The value of the key Contents must not be of type integer."},
        {"The value of the key P must be an indirect object.", with(square, "/P 3 0 R", "/P 12"), "pdfa-2b",
         "The value of the key P must be an indirect object."},
        {"The value of the key NM must not be of type integer.", square + " /NM 1", "pdfa-2b",
         "The value of the key NM must not be of type integer."},
        {"The value of the key M must not be of type name.", square + " /M /D", "pdfa-2b",
         "The value of the key M must not be of type name."},
        {"The value of the key F must not be of type name.", with(square, "/F 4", "/F /Print"), "pdfa-2b", nullptr},
        {"The key F is required but missing.", without(square, "/F 4 "), "pdfa-2b", nullptr},
        {"The value of the key F is 'Hidden' but must be 'Not Hidden'.", with(square, "/F 4", "/F 6"), "pdfa-2b", nullptr},
        {"The value of the key F is 'Invisible' but must be 'Not Invisible'.", with(square, "/F 4", "/F 5"), "pdfa-2b", nullptr},
        {"The value of the key F is 'NoView' but must be 'Not NoView'.", with(square, "/F 4", "/F 36"), "pdfa-2b", nullptr},
        {"The value of the key F is 'ToggleNoView' but must be 'Not ToggleNoView'.", with(square, "/F 4", "/F 260"), "pdfa-2b",
         nullptr},
        {"The value of the key F is 'Not Print' but must be 'Print'.", with(square, "/F 4", "/F 0"), "pdfa-2b", nullptr},
        {"The value of the key BS must not be of type name.", square + " /BS /Foo", "pdfa-2b",
         "The value of the key BS must not be of type name."},
        {"The value of the key Border must not be of type integer.", square + " /Border 5", "pdfa-2b",
         "The value of the key Border must not be of type integer."},
        {"The value of the key AP must not be of type integer.", with(square, "/AP << /N 6 0 R >>", "/AP 5"), "pdfa-2b", nullptr},
        {"The value of the key AS must not be of type string.", square + " /AS (On)", "pdfa-2b",
         "The value of the key AS must not be of type string."},
        {"The value of the key C must not be of type integer.", square + " /C 1", "pdfa-2b",
         "The value of the key C must not be of type integer."},
        {"The value of the key C[1] must be of type number.", square + " /C [1 /x 0]", "pdfa-2b",
         "The value of the key C[1] must be of type number."},
        {"The value of the key CA must not be of type name.", square + " /CA /x", "pdfa-2b",
         "The value of the key CA must not be of type name."},
        {"The value of the key T must not be of type integer.", square + " /T 2", "pdfa-2b",
         "The value of the key T must not be of type integer."},
        {"The value of the key Popup must not be of type integer.", square + " /Popup 5", "pdfa-2b",
         "The value of the key Popup must not be of type integer."},
        {"The value of the key Popup must not be of type stream (a stream without a dictionary).", square + " /Popup 8 0 R",
         "pdfa-2b", "The value of the key Popup must not be of type stream."},
        {"The value of the key A must not be of type integer.", link + " /A 5", "pdfa-2b",
         "The value of the key A must be of type dictionary."},
        {"The value of the key AA must not be of type integer.", square + " /AA 5", "pdfa-2b", nullptr},
        {"The value of the key StructParent must not be of type string.", square + " /StructParent (x)", "pdfa-2b", nullptr},
        {"The key Subtype has a value Movie which is prohibited.", with(square, "/Square", "/Movie"), "pdfa-2b", nullptr},
        {"The key Subtype has a value FileAttachment which is prohibited.",
         with(square, "/Square", "/FileAttachment") + " /FS << /Type /Filespec /F (a.txt) >>", "pdfa-1b",
         "Convert file attachment annotation for 'a.txt' to stamp."},
        {"The key FS is required but missing.", with(square, "/Square", "/FileAttachment"), "pdfa-2b",
         "Convert file attachment annotation for '' to stamp."},
        {"The value of the key file specification must be of type string or dictionary.",
         with(square, "/Square", "/FileAttachment") + " /FS 5", "pdfa-2b", "Convert file attachment annotation for '' to stamp."},
        {"The value of the key CA is 0.5 but must be 1.0.", square + " /CA 0.5", "pdfa-1b",
         "Remove transparency constant alpha value from graphics state."},
        {"A device-specific color space (Annotation C or IC) without an appropriate output intent is used.",
         square + " /C [1 0 0] /IC [0 1 0]", "pdfa-1b", nullptr},
        {"The key Dest is inconsistent with the key A.", link + " /Dest [3 0 R /Fit] /A << /S /GoTo /D [3 0 R /Fit] >>",
         "pdfa-2b", nullptr},
        {"The page reference in a destination is invalid.", link + " /Dest [6 0 R /Fit]", "pdfa-2b",
         "The page reference in a destination is invalid."},
        {"The type of a destination is unknown.", link + " /Dest [3 0 R /Fot]", "pdfa-2b", nullptr},
        {"The number or the type of the destination's operands is wrong.", link + " /Dest [3 0 R /XYZ 0 (a) 0]", "pdfa-2b",
         nullptr},
        {"The number value's absolute value is larger than 2^31 - 1.", link + " /Dest [3 0 R /XYZ 0 1e12 0]", "pdfa-2b",
         nullptr},
        {"The dictionary must not contain the key 'D'.", with(square, "/AP << /N 6 0 R >>", "/AP << /N 6 0 R /D 6 0 R >>"),
         "pdfa-2b", nullptr},
        {"The appearance has state dictionaries (subdictionaries to 'N').",
         with(square, "/AP << /N 6 0 R >>", "/AP << /N << /On 6 0 R /Off 6 0 R >> >>"), "pdfa-2b", nullptr},
        {"The appearance dictionary doesn't contain an entry.", without(square, "/AP << /N 6 0 R >>"), "pdfa-2b", nullptr},
        {"The appearance dictionary doesn't contain an entry (a stream without BBox).",
         with(square, "/AP << /N 6 0 R >>", "/AP << /N 7 0 R >>"), "pdfa-2b", nullptr},
        // Actions.
        {"The key S has a value JavaScript which is prohibited.", link + " /A << /S /JavaScript /JS (x) >>", "pdfa-2b", nullptr},
        {"The key S has a value Launch which is prohibited.", link + " /A << /S /Launch /F (x.exe) >>", "pdfa-2b", nullptr},
        {"The key S has a value SetOCGState which is prohibited.", link + " /A << /S /SetOCGState /State [] >>", "pdfa-2b",
         nullptr},
        {"The value of the key N is Print but must be FirstPage or NextPage or PrevPage or LastPage.",
         link + " /A << /S /Named /N /Print >>", "pdfa-2b", nullptr},
        {"The key D is required but missing.", link + " /A << /S /GoTo >>", "pdfa-2b", nullptr},
        {"The page reference in a destination is invalid (of a GoTo action).", link + " /A << /S /GoTo /D [6 0 R /Fit] >>",
         "pdfa-2b", "The page reference in a destination is invalid."},
        {"The key D is required but missing (of a GoToR action).", link + " /A << /S /GoToR /F (x.pdf) >>", "pdfa-2b", nullptr},
        {"The page reference in a destination is invalid (a remote one names a page object).",
         link + " /A << /S /GoToR /F (x.pdf) /D [3 0 R /Fit] >>", "pdfa-2b", nullptr},
        {"The value of the key file specification must be of type string or dictionary (a GoToR's F a number).",
         link + " /A << /S /GoToR /F 0 /D [0 /Fit] >>", "pdfa-2b",
         "The value of the key file specification must be of type string or dictionary."},
        {"The value of the key file specification must be of type string or dictionary (a GoToR's F a name).",
         link + " /A << /S /GoToR /F /x.pdf /D (p) >>", "pdfa-2b",
         "The value of the key file specification must be of type string or dictionary."},
        {"The value of the key file specification must be of type string or dictionary (of a Next action).",
         link + " /A << /S /URI /URI (http://a) /Next << /S /GoToR /F 0 /D [0 /Fit] >> >>", "pdfa-2b",
         "The value of the key file specification must be of type string or dictionary."},
        // A file specification that names another object (a damaged reference): a dictionary
        // without a file's name, or a stream. It specified no file before; the copy wrote an
        // empty object in its place, or the stream's dictionary, which the analysis rejected.
        {"The value of the key file specification must be of type string or dictionary (a GoToR's F names the page).",
         link + " /A << /S /GoToR /F 3 0 R /D [0 /Fit] >>", "pdfa-2b", "The key F is required but missing."},
        {"The key F is required but missing (a GoToR's F names a stream).", link + " /A << /S /GoToR /F 7 0 R /D [0 /Fit] >>",
         "pdfa-2b", "The key F is required but missing."},
        {"The value of the key file specification must be of type string or dictionary (a GoToE's F names its link).",
         link + " /A << /S /GoToE /F 5 0 R /D [0 /Fit] /T << /R /C /N (a) >> >>", "pdfa-2b",
         "The key F is required but missing."},
        {"The key F is required but missing (a file attachment's FS names the page).",
         with(square, "/Square", "/FileAttachment") + " /FS 3 0 R", "pdfa-2b", "The key F is required but missing."},
        {"The key F is required but missing (a file attachment's FS names a stream).",
         with(square, "/Square", "/FileAttachment") + " /FS 7 0 R", "pdfa-2b", "The key F is required but missing."},
        {"The key F is required but missing (a file attachment's /Filespec dictionary that lost its names).",
         "/Type /Annot /Subtype /FileAttachment /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> "
         "/FS << /Type /Filespec /F 0 /UF 1 >>",
         "pdfa-2b", "The key F is required but missing."},
        {"The key F is required but missing (a file attachment's FS whose names and files are an object the file lost).",
         with(square, "/Square", "/FileAttachment") + " /FS << /EF 9 0 R /UF 9 0 R >>", "pdfa-2b",
         "Convert file attachment annotation for '' to stamp.", "5 0 R", {"null"}},
        // Its F a name and its embedded files a dictionary that a damaged reference names: the
        // copy left the specification out, and the attachment kept no FS.
        {"The key F is required but missing (a file attachment's FS whose name is a name and whose files are no stream).",
         with(square, "/Square", "/FileAttachment") + " /FS << /F /N /EF << /F 9 0 R /UF 9 0 R >> >>", "pdfa-2b",
         "Convert file attachment annotation for '' to stamp.", "5 0 R",
         {"<< /Type /XObject /Subtype /Form /BBox [0 0 20 10] >>"}},
        // A file specification without Type that another annotation's key of no role names
        // before the attachment or the link reaches it: copied as it was there, the FS and the
        // GoToR's F took that copy, without the UF its role makes of F.
        {"The key UF is required but missing (a file attachment's FS that a key of no role reaches first).",
         with(square, "/Square", "/FileAttachment") + " /FS 10 0 R", "pdfa-2b", nullptr, "9 0 R 5 0 R",
         {"<< /Type /Annot /Subtype /Square /Rect [60 10 150 60] /F 4 /Xfs 10 0 R >>", "<< /F (a.txt) >>"}},
        {"The key UF is required but missing (a GoToR's F that a key of no role reaches first).",
         link + " /A << /S /GoToR /F 10 0 R /D [0 /Fit] >>", "pdfa-2b", nullptr, "9 0 R 5 0 R",
         {"<< /Type /Annot /Subtype /Square /Rect [60 10 150 60] /F 4 /Xfs 10 0 R >>", "<< /UF (x.pdf) >>"}},
        {"The value of the key Type is Act but must be Action.", link + " /A << /Type /Act /S /URI /URI (http://a) >>",
         "pdfa-2b", nullptr},
        {"The key S is required but missing.", link + " /A << /URI (http://a) >>", "pdfa-2b", "The key S is required but missing."},
        {"The value of the key Next must not be of type integer.", link + " /A << /S /URI /URI (http://a) /Next 5 >>",
         "pdfa-2b", "The value of the key Next must be of type dictionary."},
        {"The key S has a value JavaScript which is prohibited (of a Next action).",
         link + " /A << /S /URI /URI (http://a) /Next << /S /JavaScript /JS (x) >> >>", "pdfa-2b", nullptr},
        {"The key S has a value JavaScript which is prohibited (of an additional action).",
         square + " /AA << /E << /S /JavaScript /JS (x) >> >>", "pdfa-2b", nullptr},
        // An annotation whose Type and Subtype a damaged file changed, reached first through a
        // key of no role (a popup's damaged Parent, a note's key of numbers) before the page's
        // list reaches it: copied as it was there, the list took that copy.
        {"The value of the key Type is Anno\xeb but must be Annot (reached through a popup's damaged Parent).",
         with(with(square, "/Type /Annot", "/Type /Anno#eb"), "/Square", "/HighlighB") + " /Popup 9", "pdfa-2b",
         "Convert prohibited annotation type HighlighB to stamp.", "9 0 R 5 0 R",
         {"<< /Type /Annot /Subtype /Popup /Par#aeent 5 0 R /Open false /Rect [60 10 150 60] /F 28 >>"}},
        {"The key Subtype has a value HighlighB which is prohibited (reached through a note's key of numbers).",
         with(with(square, "/Type /Annot", "/Type /Anno#eb"), "/Square", "/HighlighB"), "pdfa-2b", "Convert prohibited annotation type HighlighB to stamp.",
         "9 0 R 5 0 R", {"<< /Type /Annot /Subtype /Square /Rect [60 10 150 60] /F 4 /RD 5 0 R >>"}},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows) {
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [") + row.m_szAnnots +
                "] >>",
            StreamBody("", "0 0 1 rg 120 120 50 50 re f"), "<< " + row.m_annotation + " >>", kForm,
            StreamBody("", "0 g 1"), "stream\n0 g\nendstream"};
        bodies.insert(bodies.end(), row.m_from9.begin(), row.m_from9.end());
        cases.push_back({row.m_szCheck, bodies, row.m_szLevel, row.m_szEvent});
    }
    ExpectAcceptedByTheAnalysis(cases);
}

// An appearance that names the tiling pattern the page fills with (a damaged reference) is drawn
// by viewers as a form of the pattern's content: it gets a copy of its own, converted as a form,
// and the pattern stays a pattern. Before, the appearance took the pattern's copy, a stream
// without Subtype ("The key Subtype is required but missing.", exit 6).
// A page's Annots that name the catalog, the page itself or another page of the tree (a damaged
// file's references) name no annotation: left out, reported as the analysis names the Type.
// Copied as an annotation, the catalog's copy or the page's was the annotation's (ended 6: "The
// value of the key Type is Catalog but must be Annot.").
TEST(ConverterInteractiveChecks, AnnotsNamingTheCatalogOrAPage) {
    const struct {
        const char* m_szAnnots;
        const char* m_szEvent;
    } rows[] = {
        {"1 0 R", "The value of the key Type is Catalog but must be Annot."},
        {"3 0 R", "The value of the key Type is Page but must be Annot."},
        {"5 0 R", "The value of the key Type is Page but must be Annot."},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows)
        cases.push_back({std::string("Annots naming ") + row.m_szAnnots,
                         // (Each with the Rect and Subtype of an annotation, as a damaged file's may have.)
                         {"<< /Type /Catalog /Pages 2 0 R /Rect [10 10 50 30] /Subtype /Square >>",
                          "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                          std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                      "/Rect [10 10 50 30] /Subtype /Square /Annots [") +
                              row.m_szAnnots + "] >>",
                          StreamBody("", "0 0 1 rg 120 120 50 50 re f"),
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Rect [10 10 50 30] /Subtype /Square >>"},
                         "pdfa-2b",
                         row.m_szEvent});
    ExpectAcceptedByTheAnalysis(cases);
}

TEST(ConverterInteractiveChecks, AppearanceNamingThePagesPattern) {
    std::vector<SCase> cases;
    for (const char* szType : {"", "/Type /Pattern "})
        cases.push_back({szType,
                         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] "
                          "/Resources << /Pattern << /P 6 0 R >> >> >>",
                          StreamBody("", "/Pattern cs /P scn 120 120 50 50 re f"),
                          "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> >>",
                          StreamBody(std::string(szType) +
                                         "/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [0 0 10 10] "
                                         "/Resources << >>",
                                     "0 1 0 rg 0 0 5 5 re f")},
                         "pdfa-2b",
                         nullptr});
    ExpectAcceptedByTheAnalysis(cases);
}

// An appearance that paints itself (its resources name it, as a damaged reference does), also
// through another form: viewers stop where it is painted again, and so does the copy, reported.
// Before, the appearance was converted as no form being painted, so its own content kept
// painting it ("The form xobject F contains itself.", exit 6).
TEST(ConverterInteractiveChecks, AppearanceThatPaintsItself) {
    const std::string selfForm =
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << /XObject << /F 6 0 R >> >>",
                   "0 0 1 rg 0 0 20 20 re f /F Do");
    const std::string viaOther =
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << /XObject << /G 7 0 R >> >>",
                   "0 0 1 rg 0 0 20 20 re f /G Do");
    const std::string other =
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << /XObject << /F 6 0 R >> >>",
                   "1 0 0 rg 20 0 20 20 re f /F Do");
    std::vector<SCase> cases;
    for (const auto& forms : {std::vector<std::string>{selfForm}, std::vector<std::string>{viaOther, other}}) {
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
            StreamBody("", "0 g 120 120 50 50 re f"),
            "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> >>"};
        bodies.insert(bodies.end(), forms.begin(), forms.end());
        cases.push_back({forms.size() == 1 ? "an appearance painting itself" : "an appearance painted by the form it paints",
                         bodies, "pdfa-2b", "contains itself."});
    }
    ExpectAcceptedByTheAnalysis(cases);
}

// A popup's Parent, or an annotation's IRT or Popup, that names an object of another kind (a
// damaged reference) which the annotation's appearance uses: the link is left out, reported,
// and the object keeps its own kind. Before, it was copied as an annotation first (a pattern or
// a form without its Resources, a font without its Subtype, a colour space as a list of
// annotations) and the appearance took that copy (exit 6).
TEST(ConverterInteractiveChecks, AnnotationLinksNamingObjectsOfAnotherKind) {
    const std::string pattern = StreamBody(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
        "/Resources << /ProcSet [/PDF] >>",
        "0 0 1 rg 0 0 5 5 re f");
    const struct {
        const char* m_szKey; // the key of the annotation (5) or of its popup (6) naming object 7
        std::string m_target;
        const char* m_szResources; // of the appearance (8)
        const char* m_szContent;
        const char* m_szEvent;
    } rows[] = {
        {"Parent", pattern, "/Pattern << /P 7 0 R >>", "/Pattern cs /P scn 0 0 40 20 re f",
         "The value of the key Parent must not be of type stream."},
        {"IRT", pattern, "/Pattern << /P 7 0 R >>", "/Pattern cs /P scn 0 0 40 20 re f",
         "The value of the key IRT must not be of type stream."},
        {"Popup", pattern, "/Pattern << /P 7 0 R >>", "/Pattern cs /P scn 0 0 40 20 re f",
         "The value of the key Popup must not be of type stream."},
        {"Parent", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "/Font << /F 7 0 R >>", "BT /F 10 Tf 2 5 Td (Hi) Tj ET", "The key Subtype has a value Type1 which is prohibited."},
        {"Parent",
         StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    std::string(1, '\x80')),
         "/XObject << /I 7 0 R >>", "q 40 0 0 20 0 0 cm /I Do Q", "The value of the key Parent must not be of type stream."},
        {"Parent", StreamBody("/Subtype /Form /BBox [0 0 40 20] /Resources << >>", "0 0 1 rg 0 0 40 20 re f"),
         "/XObject << /I 7 0 R >>", "/I Do", "The value of the key Parent must not be of type stream."},
        {"Parent", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", "/ColorSpace << /C 7 0 R >>",
         "/C cs 1 0 0 sc 0 0 40 20 re f", "The value of the key Parent must not be of type array."},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows) {
        const std::string key = std::string("/") + row.m_szKey + " 7 0 R";
        const bool bPopupKey = std::string(row.m_szKey) == "Parent";
        cases.push_back({std::string(row.m_szKey) + " " + row.m_szContent,
                         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] /Contents 4 0 R >>",
                          StreamBody("", ""),
                          "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 8 0 R >> " +
                              (bPopupKey ? std::string("/Popup 6 0 R") : key) + " >>",
                          "<< /Type /Annot /Subtype /Popup /F 4 /P 3 0 R /Rect [10 10 130 80] " +
                              (bPopupKey ? key : std::string()) + " >>",
                          row.m_target,
                          StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << ") +
                                         row.m_szResources + " >>",
                                     row.m_szContent)},
                         "pdfa-2b",
                         row.m_szEvent});
    }
    ExpectAcceptedByTheAnalysis(cases);
}

// The interactive form, its fields and their widgets: object 5 is a widget the page lists (its
// own field or the kid of one), 6 the form of its appearance, the objects from 7 on the row's.
// A node of a field tree of a Type (a damaged file's), without Parent, above two widgets, that
// the page's embedded font names by a Parent of its own: copied as it was inside the font's copy,
// or in the role of its Type, it kept its Kids, and its widgets got no Parent (ended 6, "The key
// Parent is required but missing."). It is the field wherever it is reached first.
TEST(ConverterInteractiveChecks, FieldNodeOfAnotherTypeNamedByAFontsParent) {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string dejaVu((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(dejaVu.empty());
    auto widget = [](const char* szName, int nY) {
        return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(szName) + ") /Parent 7 0 R /Rect [10 " +
               std::to_string(nY) + " 100 " + std::to_string(nY + 20) + "] /P 3 0 R /F 4 >>";
    };
    const struct {
        const char* m_szType;
        const char* m_szEvent;
    } rows[] = {
        {"/Type /Annot", nullptr},
        {"/Type /Foo", nullptr},
        {"/Type /Font /Subtype /Type1", nullptr},
        {"/Type /ExtGState", nullptr},
        {"/Type /XObject /Subtype /Form", nullptr},
        {"/Type /Page", nullptr},
        {"/Type /Catalog", nullptr},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows)
        cases.push_back(
            {std::string("The key Parent is required but missing (a field node of ") + row.m_szType + ").",
             {"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [8 0 R 9 0 R] "
              "/Resources << /Font << /F1 11 0 R >> >> >>",
              StreamBody("", "BT /F1 12 Tf 10 100 Td (Hi) Tj ET"),
              "<< /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 10 0 R >> >> >>",
              "<< /T (top) /Kids [7 0 R] >>",
              "<< /Kids [8 0 R 9 0 R] /FT /Tx " + std::string(row.m_szType) + " /Ff 8388608 >>", widget("a", 10),
              widget("b", 50), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 72 /LastChar 105 /Widths [752 0 0 "
              "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 278] /Encoding /WinAnsiEncoding "
              "/FontDescriptor 12 0 R /Parent 7 0 R >>",
              "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
              "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 13 0 R >>",
              StreamBody("/Length1 " + std::to_string(dejaVu.size()), dejaVu)},
             "pdfa-2b",
             row.m_szEvent});
    ExpectAcceptedByTheAnalysis(cases);
}

TEST(ConverterInteractiveChecks, FormFieldsTheAnalysisRejects) {
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 200 120] /AP << /N 6 0 R >>";
    const std::string field = widget + " /FT /Tx /T (name)";
    const std::string kid = widget + " /Parent 7 0 R";
    // Another widget, above the first.
    const std::string upper = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 150 200 170] /AP << /N 6 0 R >>";
    const std::string states =
        "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 200 120] /AS /1 /AP << /N << /1 6 0 R /Off 6 0 R >> >>";
    const std::string streamField = StreamBody("/FT /Btn /Ff 49152 /T (r) /V /1 /Kids [5 0 R]", "0 0 10 10 re f");
    // Radio buttons and check boxes, the rows' widget and another (without AS).
    const std::string radio = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /a 6 0 R /Off 6 0 R >> >>";
    const std::string otherRadio = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N << /b 6 0 R /Off 6 0 R >> >>";
    const std::string box = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >>";
    const std::string otherBox = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >>";
    const struct {
        const char* m_szCheck;
        const char* m_szForm;   // the AcroForm
        const char* m_szAnnots; // the page's list
        std::string m_widget;
        std::vector<std::string> m_from7;
        const char* m_szLevel;
        const char* m_szEvent;
    } rows[] = {
        {"The key Fields is required but missing.", "<< /DA (/Helv 0 Tf 0 g) >>", "5 0 R", field, {}, "pdfa-2b", nullptr},
        {"The value of the key Fields must not be of type integer.", "<< /Fields 5 >>", "5 0 R", field, {}, "pdfa-2b",
         "The value of the key Fields must not be of type integer."},
        {"The value of the key NeedAppearances is True but must be False.", "<< /Fields [5 0 R] /NeedAppearances true >>",
         "5 0 R", field, {}, "pdfa-2b", nullptr},
        {"The value of the key NeedAppearances is True but must be False (PDF/A-1).",
         "<< /Fields [5 0 R] /NeedAppearances true >>", "5 0 R", field, {}, "pdfa-1b", nullptr},
        {"The value of the key NeedAppearances must not be of type name.", "<< /Fields [5 0 R] /NeedAppearances /x >>", "5 0 R",
         field, {}, "pdfa-2b", nullptr},
        {"The dictionary must not contain the key 'XFA'.", "<< /Fields [5 0 R] /XFA 7 0 R >>", "5 0 R", field,
         {StreamBody("", "<xdp/>")}, "pdfa-2b", "Remove XML Forms Architecture (XFA) data."},
        {"The value of the key SigFlags must not be of type name.", "<< /Fields [5 0 R] /SigFlags /x >>", "5 0 R", field, {},
         "pdfa-2b", nullptr},
        {"The value of the key CO must not be of type integer.", "<< /Fields [5 0 R] /CO 5 >>", "5 0 R", field, {}, "pdfa-2b",
         nullptr},
        {"The value of the key DR must not be of type integer.", "<< /Fields [5 0 R] /DR 5 >>", "5 0 R", field, {}, "pdfa-2b",
         "The value of the key DR must not be of type integer."},
        // Default resources that a page reaches first through a damaged key of the widget (7, a
        // page outside the tree), copied as they were: their empty font was kept, and the form
        // took that copy ("The key Subtype is required but missing.", exit 6).
        {"The key Subtype is required but missing (an empty font of the default resources).",
         "<< /Fields [5 0 R] /DR 8 0 R >>", "5 0 R", field + " /Ref 7 0 R",
         {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 8 0 R >>", "<< /Font 9 0 R >>",
          "<< /F << >> >>"},
         "pdfa-2b", nullptr},
        {"The value of the key DA must not be of type integer.", "<< /Fields [5 0 R] /DA 5 >>", "5 0 R", field, {}, "pdfa-2b",
         "The value of the key DA must not be of type integer."},
        {"The value of the key Q must not be of type name.", "<< /Fields [5 0 R] /Q /x >>", "5 0 R", field, {}, "pdfa-2b",
         "The value of the key Q must not be of type name."},
        {"The value of the key Kids must not be of type integer.", "<< /Fields [7 0 R] >>", "5 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids 5 >>"}, "pdfa-2b", "Add form field to the kids of the parent field that it names."},
        // Kids that are no list and that no kid's Parent mends (a damaged file that lost the
        // bracket before the first kid names that kid alone) are read as none: left out.
        {"The value of the key Kids must not be of type dictionary (a widget without Parent).", "<< /Fields [7 0 R] >>",
         "5 0 R", widget, {"<< /FT /Tx /T (f) /Kids 5 0 R 8 0 R] >>", "<< " + widget + " >>"}, "pdfa-2b",
         "The value of the key Kids must not be of type dictionary."},
        {"The value of the key Kids must not be of type dictionary (a field whose Parent is the node).",
         "<< /Fields [7 0 R] >>", "5 0 R", widget + " /Parent 8 0 R",
         {"<< /FT /Tx /T (f) /Kids 8 0 R >>", "<< /T (g) /Kids [5 0 R] /Parent 7 0 R >>"}, "pdfa-2b",
         "The value of the key Kids must not be of type dictionary."},
        {"The value of the key Kids must not be of type integer (a widget without Parent).", "<< /Fields [7 0 R] >>",
         "5 0 R", field, {"<< /FT /Tx /T (f) /Kids 5 >>"}, "pdfa-2b",
         "The value of the key Kids must not be of type integer."},
        // So are the Kids of a field's kid that a note's Parent reaches first, copying it as an
        // annotation (a field the pages' widgets are not below): written as they were before.
        {"The value of the key Kids must not be of type integer (a field's kid reached as a note's Parent).",
         "<< /Fields [5 0 R] >>", "5 0 R 9 0 R", field + " /Parent 7 0 R",
         {"<< /Kids [5 0 R 8 0 R] >>", "<< /V (two) /Parent 7 0 R /Kids 0 >>",
          "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [20 40 120 60] /AP << /N 6 0 R >> /Parent 8 0 R >>"},
         "pdfa-2b", "The value of the key Kids must not be of type integer."},
        // And where a note's key of no role or of numbers (a damaged reference) reaches it first:
        // it was copied as it was. The nodes under the root above a Fields entry are fields.
        {"The value of the key Kids must not be of type integer (a field's kid reached by a note's key of no role).",
         "<< /Fields [5 0 R] >>", "5 0 R 9 0 R", field + " /Parent 7 0 R",
         {"<< /Kids [5 0 R 8 0 R] >>", "<< /V (two) /Parent 7 0 R /Kids 0 >>",
          "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [20 40 120 60] /AP << /N 6 0 R >> /Foo 8 0 R >>"},
         "pdfa-2b", "The value of the key Kids must not be of type integer."},
        {"The value of the key Kids must not be of type integer (a field's kid reached by a note's key of numbers).",
         "<< /Fields [5 0 R] >>", "5 0 R 9 0 R", field + " /Parent 7 0 R",
         {"<< /Kids [5 0 R 8 0 R] >>", "<< /V (two) /Parent 7 0 R /Kids 0 >>",
          "<< /Type /Annot /Subtype /Square /F 4 /P 3 0 R /Rect [20 40 120 60] /AP << /N 6 0 R >> /RD 8 0 R >>"},
         "pdfa-2b", "The value of the key Kids must not be of type integer."},
        {"The value of the key T must not be of type integer.", "<< /Fields [7 0 R] >>", "5 0 R", kid,
         {"<< /FT /Tx /T 5 /Kids [5 0 R] >>"}, "pdfa-2b", "The value of the key T must not be of type integer."},
        {"The value of the key T must not be of type integer (a widget's).", "<< /Fields [5 0 R] >>", "5 0 R",
         widget + " /FT /Tx /T 5", {}, "pdfa-2b", "The value of the key T must not be of type integer."},
        {"The value of the key FT must not be of type string.", "<< /Fields [7 0 R] >>", "5 0 R", kid,
         {"<< /FT (Tx) /T (f) /Kids [5 0 R] >>"}, "pdfa-2b", "The value of the key FT must not be of type string."},
        {"The value of the key FT must not be of type string (a widget's).", "<< /Fields [5 0 R] >>", "5 0 R",
         widget + " /FT (Tx) /T (a)", {}, "pdfa-2b", "The value of the key FT must not be of type string."},
        {"The dictionary must not contain the key 'Parent'.", "<< /Fields [5 0 R] >>", "5 0 R", field + " /Parent 7 0 R",
         {"<< /FT /Tx /T (f) >>"}, "pdfa-2b", "Add form field to the kids of the parent field that it names."},
        {"The key Parent is required but missing.", "<< /Fields [7 0 R] >>", "5 0 R", widget,
         {"<< /FT /Tx /T (f) /Kids [5 0 R] >>"}, "pdfa-2b", nullptr},
        {"The value of the key Parent is 8 0 R but must be 7 0 R.", "<< /Fields [7 0 R 8 0 R] >>", "5 0 R",
         widget + " /Parent 8 0 R", {"<< /FT /Tx /T (f) /Kids [5 0 R] >>", "<< /FT /Tx /T (g) >>"}, "pdfa-2b", nullptr},
        {"The value of the key Parent is 3 0 R but must be 7 0 R.", "<< /Fields [7 0 R] >>", "5 0 R", widget + " /Parent 3 0 R",
         {"<< /FT /Tx /T (f) /Kids [5 0 R] >>"}, "pdfa-2b", nullptr},
        {"The value of the key Parent must not be of type integer.", "<< /Fields [7 0 R] >>", "5 0 R", widget + " /Parent 12",
         {"<< /FT /Tx /T (f) /Kids [5 0 R] >>"}, "pdfa-2b", nullptr},
        {"The value of the key Parent is 9 0 R but must be 7 0 R (a field's).", "<< /Fields [7 0 R 8 0 R] >>", "5 0 R",
         widget + " /Parent 9 0 R",
         {"<< /FT /Tx /T (f) /Kids [9 0 R] >>", "<< /FT /Tx /T (g) >>", "<< /T (h) /Kids [5 0 R] /Parent 8 0 R >>"}, "pdfa-2b",
         nullptr},
        {"The key Kids has a value <cyclic reference> which is prohibited.", "<< /Fields [7 0 R] >>", "5 0 R",
         widget + " /Parent 8 0 R",
         {"<< /FT /Tx /T (f) /Kids [8 0 R] >>", "<< /T (g) /Kids [5 0 R 7 0 R] /Parent 7 0 R >>"}, "pdfa-2b", nullptr},
        {"The key Kids has a value <cyclic reference> which is prohibited (the field itself).", "<< /Fields [7 0 R] >>", "5 0 R",
         kid, {"<< /FT /Tx /T (f) /Kids [5 0 R 7 0 R] >>"}, "pdfa-2b", nullptr},
        // A kid that is no dictionary, or a reference to another object, as damaged object
        // numbers leave them.
        {"The key Subtype is required but missing (a kid that is a stream).", "<< /Fields [7 0 R] >>", "5 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", StreamBody("/N 1 /First 4", "1 0 << >>")}, "pdfa-2b",
         "The value of the key Kids must be of type dictionary."},
        {"The key Subtype is required but missing (a kid that is a number).", "<< /Fields [7 0 R] >>", "5 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "12"}, "pdfa-2b", "The value of the key Kids must be of type dictionary."},
        {"The value of the key Parent is 9 0 R but must be 7 0 R (a kid that names a kid of another field).",
         "<< /Fields [7 0 R 9 0 R] >>", "5 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids [5 0 R] >>", "5 0 R", "<< /FT /Tx /T (g) /Kids [8 0 R] >>"}, "pdfa-2b",
         "The key Kids has a value <kid of another field> which is prohibited."},
        {"The key Parent is required but missing (the form listed on the page through a reference).", "9 0 R", "7 0 R 5 0 R",
         widget + " /Parent 10 0 R",
         {"8 0 R", "9 0 R", "<< /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) >>", "<< /FT /Tx /T (f) /Kids [5 0 R] >>"}, "pdfa-2b",
         "Remove annotation without subtype."},
        // A widget's field that the Fields list does not name is looked for among the nodes the
        // list names, whatever entries a damaged list holds (a null, an object the file lost).
        {"The key Kids is required but missing (a widget's field the list does not name, among a null and a lost object).",
         "<< /Fields [null 20 0 R] >>", "5 0 R", kid, {"<< /FT /Tx /T (f) >>"}, "pdfa-2b",
         "Add form field to the kids of the parent field that it names."},
        // A field that an annotation names by another key (a damaged Parent, a key of its
        // own) is reached while the pages are copied, before the form's tree: its widgets
        // still get their parent, and a widget that is its kid is no top-level field.
        {"The key Parent is required but missing (a widget names its field by a damaged key, Fields lost).",
         "<< /DA (/Helv 0 Tf 0 g) >>", "5 0 R 8 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + widget + " /Rarent 7 0 R >>"}, "pdfa-2b", nullptr},
        {"The key Parent is required but missing (a widget names its field by a damaged key).", "<< /Fields [7 0 R] >>",
         "5 0 R 8 0 R", kid, {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + widget + " /Rarent 7 0 R >>"},
         "pdfa-2b", nullptr},
        {"The key Parent is required but missing (a kid names its own field by a key of its own).", "<< /Fields [7 0 R] >>",
         "5 0 R 8 0 R", kid + " /Field 7 0 R", {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + kid + " >>"},
         "pdfa-2b", nullptr},
        // The same where the field's other kids name no Parent (one lost its Subtype too): they
        // get the field as theirs, also a kid whose copy is still being filled when the field's
        // is complete (the kid reached the field by a key of its own).
        {"The key Parent is required but missing (a kid names its field by a key of its own, the other kids without Parent).",
         "<< /Fields [7 0 R] >>", "5 0 R 9 0 R", kid + " /j 7 0 R",
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R 9 0 R] >>", "<< /Type /Ann >>", "<< " + widget + " >>"}, "pdfa-2b", nullptr},
        {"The key Parent is required but missing (a widget names a field by a key of its own, whose kids name no Parent).",
         "<< /Fields [7 0 R] >>", "5 0 R 9 0 R", field + " /j 7 0 R",
         {"<< /FT /Tx /T (f) /Kids [8 0 R 9 0 R] >>", "<< /Type /Ann >>", "<< " + widget + " >>"}, "pdfa-2b", nullptr},
        {"The key Parent is required but missing (a kid without Parent reached from its sibling reaches the field).",
         "<< /Fields [7 0 R] >>", "5 0 R", kid + " /y 8 0 R",
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>",
          "<< /Type /Annot /F 4 /P 3 0 R /Rect [10 10 50 30] /FT /Tx /T (a) /x 7 0 R >>"},
         "pdfa-2b", nullptr},
        {"The key Parent is required but missing (a sticky note without Parent, the field's kid, names the field).",
         "<< /Fields [7 0 R] >>", "8 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< /Type /Annot /Subtype /Text /F 28 /Rect [10 10 30 30] /x 7 0 R >>"},
         "pdfa-2b", nullptr},
        // A field node with an annotation's Type or a Type of no kind (a damaged file's), the kid
        // of a Fields entry, that another object reaches first by a key of no role (a sticky
        // note's): copied as it was, it kept its Kids, whose widgets got no Parent (also where a
        // font's Parent names it: FieldNodeOfAnotherTypeNamedByAFontsParent).
        {"The key Parent is required but missing (a field node with an annotation's Type reached first by a sticky note).",
         "<< /Fields [7 0 R] >>", "9 0 R 5 0 R", kid + " /FT /Tx /T (a) /Parent 8 0 R",
         {"<< /T (top) /Kids [8 0 R] >>", "<< /Type /Annot /FT /Tx /Ff 8388608 /MK << >> /Kids [5 0 R 1578 8] >>",
          "<< /Type /Annot /Subtype /Text /F 28 /Rect [10 10 30 30] /x 8 0 R >>"},
         "pdfa-2b", "The value of the key Kids must be of type dictionary."},
        {"The key Parent is required but missing (a field node of a Type of no kind reached first by a sticky note).",
         "<< /Fields [7 0 R] >>", "9 0 R 5 0 R", kid + " /FT /Tx /T (a) /Parent 8 0 R",
         {"<< /T (top) /Kids [8 0 R] >>", "<< /Type /Tx /T (n) /Kids [5 0 R] /Parent 7 0 R >>",
          "<< /Type /Annot /Subtype /Text /F 28 /Rect [10 10 30 30] /x 8 0 R >>"},
         "pdfa-2b", nullptr},
        // A field reached first from a kid of another kind (its Subtype damaged) whose Parent
        // names it, below a parent that is no Fields entry and lists a widget without Parent:
        // the parent was copied in no role, and the widget got no Parent (listed in Fields alone,
        // it got one and stayed a top-level field too).
        {"The key Parent is required but missing (a field reached from a kid of another kind, its parent above Fields).",
         "<< /Fields [5 0 R 7 0 R] >>", "5 0 R 8 0 R 10 0 R", field,
         {"<< /FT /Tx /T (f) /V (two) /Parent 9 0 R /Kids [8 0 R 10 0 R] >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 7 0 R >>",
          "<< /Kids [5 0 R 7 0 R] >>", "<< " + widget + " /Parent 7 0 R >>"},
         "pdfa-2b", "The key Fields has a value <kid of another field> which is prohibited."},
        {"The dictionary must not contain the key 'Parent' (a field reached from a kid of another kind, its parent above Fields).",
         "<< /Fields [7 0 R] >>", "5 0 R 8 0 R 10 0 R", field,
         {"<< /FT /Tx /T (f) /V (two) /Parent 9 0 R /Kids [8 0 R 10 0 R] >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 7 0 R >>",
          "<< /Kids [5 0 R 7 0 R] >>", "<< " + widget + " /Parent 7 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        {"The dictionary must not contain the key 'Parent' (a kid without Parent, Fields lost).",
         "<< /DA (/Helv 0 Tf 0 g) >>", "5 0 R 8 0 R", kid, {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + widget + " >>"},
         "pdfa-2b", nullptr},
        {"The dictionary must not contain the key 'Parent' (a kid whose Parent is a number, the form lost).", "20 0 R",
         "5 0 R 8 0 R", widget + " /Parent 7", {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + widget + " /Parent 7 0 R >>"},
         "pdfa-2b", nullptr},
        // A Fields entry without Parent that a field out of the Fields lists as its kid (the
        // field reached from its other widget) stays that field's kid, listed as the field.
        {"The dictionary must not contain the key 'Parent' (a Fields entry without Parent, the kid of a field out of Fields).",
         "<< /Fields [5 0 R] >>", "5 0 R 8 0 R", field,
         {"<< /FT /Tx /T (f) /Kids [5 0 R 8 0 R] >>", "<< " + widget + " /Parent 7 0 R >>"}, "pdfa-2b",
         "The key Fields has a value <kid of another field> which is prohibited."},
        // A Parent of another kind than a dictionary (a damaged name or number) is read as none:
        // a field that the Kids of another field list stays that field's kid, with it as its
        // parent, and a field type of another kind, which the copy leaves out, is inherited
        // from the field above.
        {"The key Parent is required but missing (a Fields entry whose Parent is a name, the kid of another field).",
         "<< /Fields [5 0 R 8 0 R] >>", "5 0 R 8 0 R", widget + " /FT /Tx /T (a) /Parent /X",
         {"<< /Kids [5 0 R 8 0 R] >>", "<< " + widget + " /FT /Tx /T (b) /Parent 7 0 R >>"}, "pdfa-2b",
         "The key Fields has a value <kid of another field> which is prohibited."},
        {"The key Parent is required but missing (a Fields entry whose Parent is a number, the kid of another field).",
         "<< /Fields [8 0 R 5 0 R] >>", "5 0 R 8 0 R", widget + " /FT /Tx /T (a) /Parent -1",
         {"<< /Kids [8 0 R 5 0 R] >>", "<< " + widget + " /FT /Tx /T (b) /Parent 7 0 R >>"}, "pdfa-2b",
         "The key Fields has a value <kid of another field> which is prohibited."},
        // A field node that a damaged object gave another kind's Subtype and Type (a font's, an
        // annotation's) is a field by its type and kids, listed in Fields as reached from its
        // widget: before, the entry was left out and its check box lost its type, keeping its
        // states.
        {"The appearance has state dictionaries (a check box whose field took a font's Type and Subtype).",
         "<< /Fields [7 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >> "
         "/AS /On /Parent 7 0 R",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FT /Btn /T (c) /V /On /Kids [5 0 R] >>"}, "pdfa-2b",
         nullptr},
        {"The appearance has state dictionaries (a check box whose field took an annotation's Subtype).",
         "<< /Fields [7 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >> "
         "/AS /On /Parent 7 0 R",
         {"<< /Subtype /Square /FT /Btn /T (c) /V /On /Kids [5 0 R] >>"}, "pdfa-2b", nullptr},
        // Radio buttons whose Subtype a damaged file changed: the page's first one reached the
        // field by its Parent, and the field's copy reached the other as a field, which kept its
        // Subtype and appearance states. It is an annotation there too, converted as the page's.
        {"The key Subtype has a value WidgiX which is prohibited (the kids of a radio button field).",
         "<< /Fields [7 0 R] >>", "8 0 R 9 0 R 5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /a 6 0 R /Off 6 0 R >> >> "
         "/AS /Off /Parent 7 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /Off /Kids [8 0 R 9 0 R 5 0 R] >>",
          "<< /Subtype /WidgiX /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N << /b 6 0 R /Off 6 0 R >> >> /AS /Off "
          "/Parent 7 0 R >>",
          "<< /Subtype /WidgiX /F 4 /P 3 0 R /Rect [160 100 180 120] /AP << /N << /c 6 0 R /Off 6 0 R >> >> /AS /Off "
          "/Parent 7 0 R >>"},
         "pdfa-2b", "Convert prohibited annotation type WidgiX to stamp."},
        // A field that the page's first annotation (its Subtype damaged) reaches by its Parent is
        // copied before the catalog adds the kid whose reference its Kids lost (read as a number,
        // a string): its copy lists that kid too, else the check box kept its states without a
        // field.
        {"The appearance has state dictionaries (a check box whose field was copied before it got the box as its kid).",
         "<< /Fields [7 0 R] >>", "8 0 R 5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >> "
         "/AS /Off /Parent 7 0 R",
         {"<< /FT /Btn /T (c) /Kids [8 0 R 12] >>",
          "<< /Subtype /WidgiX /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N 6 0 R >> /Parent 7 0 R >>"},
         "pdfa-2b", "Add form field to the kids of the parent field that it names."},
        {"The appearance has state dictionaries (a check box whose field, its Kids an object of their own, was copied "
         "before it got the box as its kid).",
         "<< /Fields [7 0 R] >>", "8 0 R 5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >> "
         "/AS /Off /Parent 7 0 R",
         {"<< /FT /Btn /T (c) /Kids 9 0 R >>",
          "<< /Subtype /WidgiX /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N 6 0 R >> /Parent 7 0 R >>", "[8 0 R]"},
         "pdfa-2b", "Add form field to the kids of the parent field that it names."},
        {"The appearance has state dictionaries (radio buttons whose field was copied before it got one as its kid).",
         "<< /Fields [7 0 R] >>", "8 0 R 9 0 R 5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /a 6 0 R /Off 6 0 R >> >> "
         "/AS /a /Parent 7 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [8 0 R 9 0 R (5) 0 (R)] >>",
          "<< /Subtype /WidgiX /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N 6 0 R >> /Parent 7 0 R >>",
          "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [160 100 180 120] /AP << /N << /b 6 0 R /Off 6 0 R >> >> "
          "/AS /Off /Parent 7 0 R >>"},
         "pdfa-2b", "Add form field to the kids of the parent field that it names."},
        // A radio button field that only another key of the form lists (its Fields a name), its
        // first widget without Parent or FT: the widget's copy is made as the field's kid, which
        // the catalog makes it (before, it lost its states, as a widget of no button).
        {"The appearance must have state dictionaries (a radio button without Parent, its field out of Fields).",
         "<< /Fields /potato /Potatoes [7 0 R] >>", "5 0 R 8 0 R", states,
         {"<< /FT /Btn /Ff 49152 /T (r) /V /1 /Kids [5 0 R 8 0 R] >>",
          "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [130 100 150 120] /AP << /N << /2 6 0 R /Off 6 0 R >> >> "
          "/AS /Off /FT /Btn /Parent 7 0 R >>"},
         "pdfa-2b", "The value of the key Fields must not be of type name."},
        {"The appearance must have state dictionaries (a radio button's widget with a number as FT).",
         "<< /Fields [7 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /1 6 0 R /Off 6 0 R >> >> "
         "/AS /1 /FT -1 /Parent 7 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /1 /Kids [5 0 R] >>"}, "pdfa-2b",
         "The value of the key FT must not be of type integer."},
        {"The value of the key FT must not be of type integer (a group of nameless widgets with a number as FT).",
         "<< /Fields [7 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 120 120] /AP << /N << /1 6 0 R /Off 6 0 R >> >> "
         "/AS /1 /Parent 8 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /1 /Kids [8 0 R] >>", "<< /FT -1 /Kids [5 0 R] /Parent 7 0 R >>"}, "pdfa-2b",
         nullptr},
        {"The value of the key FT must not be of type integer (a top-level field out of a loop, a number as FT above).",
         "<< /DA (/Helv 0 Tf 0 g) >>", "5 0 R", kid,
         {"<< /FT 5 /T (f) /Parent 8 0 R >>", "<< /T (g) /Parent 7 0 R /Kids [7 0 R] >>"}, "pdfa-2b", nullptr},
        {"The key Rect is required but missing (the page lists a number).", "<< /Fields [5 0 R] >>", "5 0 R 7 0 R", field,
         {"12"}, "pdfa-2b", "The value of the key Annots must be of type dictionary."},
        {"The key Subtype is required but missing (the page lists a stream without a dictionary).", "<< /Fields [5 0 R] >>",
         "5 0 R 7 0 R", field, {"stream\n0 g\nendstream"}, "pdfa-2b",
         "The value of the key Annots must be of type dictionary."},
        {"The key Rect is required but missing (a widget's).", "<< /Fields [5 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /AP << /N 6 0 R >> /FT /Tx /T (name)", {}, "pdfa-2b",
         "The key Rect is required but missing."},
        {"The dictionary must not contain the key 'A'.", "<< /Fields [5 0 R] >>", "5 0 R",
         field + " /A << /S /URI /URI (http://a) >>", {}, "pdfa-2b", nullptr},
        {"The dictionary must not contain the key 'AA'.", "<< /Fields [5 0 R] >>", "5 0 R",
         field + " /AA << /K << /S /JavaScript /JS (x) >> >>", {}, "pdfa-2b", nullptr},
        {"The appearance must have state dictionaries (subdictionaries to 'N').", "<< /Fields [5 0 R] >>", "5 0 R",
         widget + " /FT /Btn /T (b)", {}, "pdfa-2b", nullptr},
        {"The key AS is required but missing.", "<< /Fields [5 0 R] >>", "5 0 R",
         "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 200 120] /AP << /N << /On 6 0 R /Off 6 0 R >> >> "
         "/FT /Btn /T (b)",
         {}, "pdfa-2b", nullptr},
        // A field that is a stream (a damaged file's dictionary that runs into data) is none
        // viewers read: its widget is no button of it, and shows the state it is in.
        {"The value of the key Parent must not be of type stream.", "<< /Fields [] >>", "5 0 R", states + " /Parent 7 0 R",
         {streamField}, "pdfa-2b", nullptr},
        {"The appearance has state dictionaries (subdictionaries to 'N') (the form lists a stream as a field).",
         "<< /Fields [7 0 R] >>", "5 0 R", states + " /Parent 7 0 R", {streamField}, "pdfa-2b",
         "The key Fields has a value stream which is prohibited."},
        {"The appearance has state dictionaries (subdictionaries to 'N') (a field's kid is a stream).",
         "<< /Fields [8 0 R] >>", "5 0 R", states + " /Parent 7 0 R", {streamField, "<< /T (top) /Kids [7 0 R] >>"},
         "pdfa-2b", "The value of the key Kids must be of type dictionary."},
        // A Fields entry whose object's value is a reference again (a damaged file's object that
        // names the kid of another entry) stands for that kid: listed once, by its root. Before,
        // its copy was listed with the kid's Parent.
        {"The dictionary must not contain the key 'Parent' (a Fields entry whose object's value names a kid).",
         "<< /Fields [7 0 R 8 0 R] >>", "5 0 R", kid, {"<< /FT /Tx /T (f) /Kids [5 0 R] >>", "5 0 R"}, "pdfa-2b",
         "The dictionary must not contain the key 'Parent'."},
        // A kid of the Kids whose object's value is a reference (a damaged file's object naming a
        // field) lists the object at the chain's end, as the copy's Kids do: a Fields entry
        // listed so is the kid of that field; a widget listed so is no kid its Parent lacks
        // (which the repair gave that field too). Before, both lists held the copy.
        {"The dictionary must not contain the key 'Parent' (a Fields entry that a field's Kids list through a "
         "reference).",
         "<< /Fields [7 0 R 8 0 R] >>", "5 0 R", kid, {"<< /FT /Tx /T (f) /Kids [5 0 R 9 0 R] >>", "<< /FT /Tx /T (g) >>",
                                                       "8 0 R"},
         "pdfa-2b", "The key Fields has a value <kid of another field> which is prohibited."},
        {"The value of the key Parent is 8 0 R but must be 7 0 R (a widget that a field's Kids list through a "
         "reference).",
         "<< /Fields [7 0 R 8 0 R] >>", "5 0 R", widget + " /Parent 8 0 R",
         {"<< /FT /Tx /T (f) /Kids [9 0 R] >>", "<< /FT /Tx /T (g) >>", "5 0 R"}, "pdfa-2b", nullptr},
        // A widget's field without Parent that another field lists as its kid (no Fields entry
        // reaches them) stays that field's kid, as a Fields entry does: the root above stands for
        // it, also where the Kids list it through a reference. Before, the catalog listed the
        // field as a root of its own too.
        {"The dictionary must not contain the key 'Parent' (a widget's field without Parent, the kid of another "
         "field, Fields empty).",
         "<< /Fields [] >>", "9 0 R 5 0 R", widget + " /Parent 8 0 R",
         {"<< /FT /Tx /T (f) /Kids [9 0 R 8 0 R] >>", "<< /FT /Tx /T (g) /Kids [5 0 R] >>", "<< " + widget + " /Parent 7 0 R >>"},
         "pdfa-2b", nullptr},
        {"The dictionary must not contain the key 'Parent' (a widget's field without Parent, the kid of another "
         "field through a reference, Fields empty).",
         "<< /Fields [] >>", "5 0 R 9 0 R", widget + " /Parent 8 0 R",
         {"<< /FT /Tx /T (f) /Kids [9 0 R 10 0 R] >>", "<< /FT /Tx /T (g) /Kids [5 0 R] >>", "<< " + widget + " /Parent 7 0 R >>",
          "8 0 R"},
         "pdfa-2b", nullptr},
        // A Fields entry out of a broken hierarchy that a page reaches first (another key of its
        // widget, a sticky note's Parent) is copied there as the top-level field the catalog lists.
        // Before, the catalog decided so after the pages had written it with its Parent.
        {"The dictionary must not contain the key 'Parent' (an entry that is its own Parent, reached from its widget).",
         "<< /Fields [7 0 R] >>", "5 0 R", kid + " /j 7 0 R", {"<< /FT /Tx /T (f) /Parent 7 0 R /Kids [5 0 R] >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        {"The dictionary must not contain the key 'Parent' (an entry whose Parent leads back to it, reached as a "
         "note's Parent).",
         "<< /Fields [7 0 R] >>", "9 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /Parent 8 0 R /Kids [5 0 R] >>", "<< /T (g) /Parent 7 0 R >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 7 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        {"The dictionary must not contain the key 'Parent' (an entry whose Parent is the page, reached as a note's "
         "Parent).",
         "<< /Fields [7 0 R] >>", "8 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /Parent 3 0 R /Kids [5 0 R] >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 7 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        {"The dictionary must not contain the key 'Parent' (an entry whose Parent is a widget, reached from its "
         "widget).",
         "<< /Fields [7 0 R] >>", "5 0 R", kid + " /j 7 0 R",
         {"<< /FT /Tx /T (f) /Parent 8 0 R /Kids [5 0 R] >>",
          "<< /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 0 0] /T (g) >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        // So is the field above a widget that no Fields entry reaches, which the catalog lists
        // as the root of the widget's hierarchy: its Parent of another kind (a number, a chain of
        // references) is none. Before, the page had copied it as it was, with that Parent.
        {"The value of the key Parent must not be of type integer (a widget's field, reached from its widget).",
         "<< /Fields [] >>", "5 0 R", kid + " /j 7 0 R", {"<< /FT /Tx /T (f) /Parent 8 0 R /Kids [5 0 R] >>", "12"},
         "pdfa-2b", nullptr},
        {"The dictionary must not contain the key 'Parent' (a widget's field whose Parent is a chain, reached as a "
         "note's Parent).",
         "<< /Fields [] >>", "10 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /Parent 8 0 R /Kids [5 0 R] >>", "9 0 R", "<< /T (g) >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 7 0 R >>"},
         "pdfa-2b", "Convert prohibited annotation type W to stamp."},
        // A Fields entry whose Parent is a stream (a damaged file's field that runs into data)
        // has none: the copy leaves it out. Before, it wrote the stream as the entry's Parent.
        {"The value of the key Parent must not be of type stream (of a Fields entry).", "<< /Fields [7 0 R] >>",
         "5 0 R", kid, {"<< /FT /Tx /T (f) /Parent 8 0 R /Kids [5 0 R] >>", StreamBody("/T (g)", "xx")}, "pdfa-2b",
         "The dictionary must not contain the key 'Parent'."},
        // A widget of the form's tree that an entry of no role reaches first (another key of a
        // widget, a damaged reference) is copied there as the form's widget, which the catalog
        // completes: a Fields entry whose Parent lists nothing is the top-level field listed.
        // Before, that key copied the widget as it was, with its Parent.
        {"The dictionary must not contain the key 'Parent' (a widget entry whose Parent lists nothing, reached first "
         "through another key of a widget).",
         "<< /Fields [5 0 R 7 0 R] >>", "5 0 R", field + " /j 7 0 R",
         {"<< " + upper + " /FT /Tx /T (x) /Parent 8 0 R >>",
          "<< /Q [7 0 R] >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        // A widget's field whose Parent names no field (a number) that a field above a Fields
        // entry lists as its kid stays that field's kid, as one without Parent does. Before, the
        // catalog listed it as a root too, with the Parent that the other field's copy gave it.
        {"The dictionary must not contain the key 'Parent' (a widget's field whose Parent is a number, the kid of the "
         "field above a Fields entry).",
         "<< /Fields [9 0 R] >>", "5 0 R 9 0 R", kid,
         {"<< /FT /Tx /T (f) /Parent 8 /Kids [5 0 R] >>", "<< /Kids [9 0 R 7 0 R] >>",
          "<< " + upper + " /FT /Tx /T (y) /Parent 8 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        // A field's value that names a node of the form's tree (a damaged reference to the field
        // above it) gets a copy of its own: the field's copy is made as the field's, which gives
        // the kids their Parent. Before, a widget's other key reaching the field first copied
        // the node above as the value, and the field, its kid in the copy, had no Parent.
        {"The key Parent is required but missing (a field whose value names the field above it, reached first from "
         "its widget).",
         "<< /Fields [9 0 R] >>", "5 0 R 9 0 R", kid + " /j 7 0 R",
         {"<< /FT /Tx /T (f) /V 8 0 R /Kids [5 0 R] >>", "<< /Kids [9 0 R 7 0 R] >>",
          "<< " + upper + " /FT /Tx /T (y) /Parent 8 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        // A field's value that names the form's Fields (a damaged reference) lists dictionaries,
        // no value a viewer reads: left out, reported. Before, the page's widget copied the list
        // first as its value, and the form's Fields took that copy, which listed the radio
        // button field as a value: its kid had no Parent and kept its states without a field.
        {"The appearance has state dictionaries (a check box whose value names the form's Fields, reached first "
         "from the page).",
         "<< /Fields 7 0 R >>", "5 0 R 9 0 R", box + " /FT /Btn /T (c) /AS /Off /V 7 0 R",
         {"[5 0 R 8 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /Off /Kids [9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", "The value of the key V[0] must be of type string."},
        // The form's Fields or a field's Kids that another role copied before (a widget's Border
        // naming them, a damaged reference) get a copy of their own. Before, the form or the
        // radio button field took the Border's copy, the fields written as null numbers: the
        // radio button had no field and kept its states.
        {"The appearance has state dictionaries (a text field whose Border names the form's Fields).",
         "<< /Fields 7 0 R >>", "5 0 R 9 0 R", field + " /Border 7 0 R",
         {"[5 0 R 8 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /Off /Kids [9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", nullptr},
        {"The appearance has state dictionaries (a text field whose Border names a radio button field's Kids).",
         "<< /Fields [5 0 R 8 0 R] >>", "5 0 R 9 0 R", field + " /Border 7 0 R",
         {"[9 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /Off /Kids 7 0 R >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", nullptr},
        // A Fields entry of an annotation's Type without Subtype (a damaged widget) is the field
        // the form lists also where a widget's other key reaches it first. Before, that key
        // copied it as it was, with its name of another kind.
        {"The value of the key T must not be of type name (a Fields entry of an annotation's Type, reached first "
         "through another key of a widget).",
         "<< /Fields [5 0 R 7 0 R] >>", "5 0 R", field + " /j 7 0 R",
         {"<< /Type /Annot /F 4 /P 3 0 R /Rect [100 150 200 170] /FT /Tx /T /x /V (one) >>"}, "pdfa-2b",
         "The value of the key T must not be of type name."},
        // A field the copy's Fields list is no kid of another field's copy: a node out of the
        // form's tree (above another entry that it does not list) that a note's Parent reaches
        // leaves it out of its Kids, reported. Before, that node's copy gave the root its Parent.
        {"The dictionary must not contain the key 'Parent' (a Fields entry that is its own Parent, listed by the "
         "node above another entry, reached as a note's Parent).",
         "<< /Fields [7 0 R 10 0 R] >>", "9 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /Parent 7 0 R /Kids [5 0 R] >>", "<< /Kids [7 0 R] >>",
          "<< /Type /Annot /Subtype /W /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /Parent 8 0 R >>",
          "<< /FT /Tx /T (g) /Parent 8 0 R >>"},
         "pdfa-2b", "The key Kids has a value <kid of another field> which is prohibited."},
        // A widget's copy is an annotation's and lists no kids: a field whose Parent is a widget
        // with Kids (a damaged file's field merged with a widget, listed in Fields or above the
        // page's widgets only), or a widget without Parent that such Kids list, is a top-level
        // field of the copy, which keeps its widgets. Before, the copy wrote it nowhere, and its
        // buttons kept their states without a field.
        {"The appearance has state dictionaries (radio buttons whose field's Parent is a widget with Kids, a Fields "
         "entry that is its own Parent).",
         "<< /Fields [8 0 R] >>", "5 0 R 9 0 R", radio + " /AS /Off /Parent 7 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /b /Kids [5 0 R 9 0 R] /Parent 8 0 R >>",
          "<< " + upper + " /FT /Tx /T (x) /Kids [7 0 R] /Parent 8 0 R >>", "<< " + otherRadio + " /AS /b /Parent 7 0 R >>"},
         "pdfa-2b", "The dictionary must not contain the key 'Parent'."},
        {"The appearance has state dictionaries (check boxes whose Parent is a widget with Kids, out of Fields).",
         "<< /Fields [] >>", "5 0 R 8 0 R", box + " /AS /On /Parent 7 0 R",
         {"<< /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /FT /Btn /T (c) /V /On /Kids [5 0 R 8 0 R] >>",
          "<< " + otherBox + " /AS /Off /Parent 7 0 R >>"},
         "pdfa-1b", "The dictionary must not contain the key 'Parent'."},
        {"The appearance has state dictionaries (a check box without Parent that a widget's Kids list).",
         "<< /Fields [7 0 R] >>", "5 0 R", box + " /AS /On",
         {"<< /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /FT /Btn /T (c) /V /On /Kids [5 0 R] >>"}, "pdfa-2b",
         nullptr},
        // A widget that the Kids of its Parent and of another field list is its Parent's kid, as
        // its appearance's copy takes its type: the other field's Kids leave it, reported. Before,
        // the first field copied held it, a radio button field whose kid wrote the text field's
        // appearance.
        {"The appearance must have state dictionaries (a widget that its text field and a radio button field list).",
         "<< /Fields [8 0 R 7 0 R] >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 7 0 R",
         {"<< /FT /Tx /T (t) /Kids [5 0 R] >>", "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", "The key Kids has a value <kid of another field> which is prohibited."},
        // A group whose Parent names no field that lists it (a number, itself) is the kid of the
        // field whose Kids list it, in the copy: its radio buttons take that field's type. Before,
        // their appearances were made as those of a widget of no type.
        {"The appearance must have state dictionaries (radio buttons of a group whose Parent is a number).",
         "<< /Fields [7 0 R] >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 8 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [8 0 R] >>", "<< /Kids [5 0 R 9 0 R] /Parent 12 >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", nullptr},
        {"The appearance must have state dictionaries (radio buttons of a named group that is its own Parent).",
         "<< /Fields [7 0 R] >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 8 0 R",
         {"<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [8 0 R] >>", "<< /T (n) /Kids [5 0 R 9 0 R] /Parent 8 0 R >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-1b", nullptr},
        // The form's Fields that the form's resources name as a font, a form or a pattern (a
        // damaged reference): that resource is none viewers paint with, left out, reported.
        // Before, it was copied first, its entries as fonts, forms or patterns, and the Fields
        // sharing it lost the radio button field, whose widgets kept their states.
        {"The appearance has state dictionaries (the form's Fields named as a font of its resources).",
         "<< /DR << /Font << /F0 7 0 R >> >> /Fields 7 0 R >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 8 0 R",
         {"[8 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", "The value of the key F0 must be of type dictionary."},
        {"The appearance has state dictionaries (the form's Fields named as a form of its resources).",
         "<< /DR << /XObject << /X 7 0 R >> >> /Fields 7 0 R >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 8 0 R",
         {"[8 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-1b", "The value of the key X must be of type stream."},
        {"The appearance has state dictionaries (the form's Fields named as a pattern of its resources).",
         "<< /DR << /Pattern << /P 7 0 R >> >> /Fields 7 0 R >>", "5 0 R 9 0 R", radio + " /AS /a /Parent 8 0 R",
         {"[8 0 R]", "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 9 0 R] >>",
          "<< " + otherRadio + " /AS /Off /Parent 8 0 R >>"},
         "pdfa-2b", "The value of the key P must be of type dictionary."},
        // A Parent that is a dictionary of its own, no object, is no node the copy's kids can
        // name: each widget is a top-level field, taking the type and value it inherits there.
        // Before, the catalog listed a copy of that dictionary as the widgets' root, which their
        // copies could not name as their Parent.
        {"The key Parent is required but missing (radio buttons whose Parent is a dictionary of their own).",
         "<< /Fields [] >>", "5 0 R 7 0 R", radio + " /AS /a /Parent << /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 7 0 R] >>",
         {"<< " + otherRadio + " /AS /Off /Parent << /FT /Btn /Ff 49152 /T (r) /V /a /Kids [5 0 R 7 0 R] >> >>"}, "pdfa-2b",
         nullptr},
        // The field that the Fields list for an entry whose Parent is none (a number), the node
        // whose Kids list it, is a node of the form's tree: also where an annotation of another
        // kind that Fields list (a damaged widget) reaches it first as its Parent. Before, that
        // copied it as an annotation, whose Kids kept the entry without its Parent.
        {"The key Parent is required but missing (a field whose Parent is a number, listed by the Parent of a note "
         "that Fields list).",
         "<< /Fields [8 0 R 7 0 R] >>", "8 0 R 5 0 R", kid,
         {"<< /FT /Tx /T (f) /V (two) /Parent 12 /Kids [5 0 R] >>",
          "<< /Type /Annot /Subtype /Stamp /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> /FT /Tx /T (g) "
          "/Parent 9 0 R >>",
          "<< /Kids [8 0 R 7 0 R] >>"},
         "pdfa-2b", "The key Fields has a value <kid of another field> which is prohibited."},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows) {
        std::vector<std::string> bodies = {
            std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm ") + row.m_szForm + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> /Annots [") +
                row.m_szAnnots + "] >>",
            StreamBody("", "0 0 m 10 10 l S"),
            "<< " + row.m_widget + " >>",
            StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 G 0.5 0.5 99 19 re S")};
        bodies.insert(bodies.end(), row.m_from7.begin(), row.m_from7.end());
        cases.push_back({row.m_szCheck, bodies, row.m_szLevel, row.m_szEvent});
    }
    ExpectAcceptedByTheAnalysis(cases);
}

// The object at a path of keys and (1-based) indexes from the trailer, as mutool shows it.
std::string Shown(const std::string& file, const std::string& path) {
    return Run({"/usr/bin/mutool", "show", file, "trailer/" + path}).m_out;
}

// A field whose Parent does not list it (the catalog gives it to that parent's Kids) that a page
// reaches first (another key of its widget) is copied there as that parent's kid: the form keeps
// the field and its widget as viewers read them. Before, the parent was written without the kid,
// and the output's form had the parent alone.
TEST(ConverterInteractiveChecks, RepairedFieldThatAPageReachesFirst) {
    hooktest::CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << objhooks::WritePdf(
            {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
             StreamBody("", "0 0 m 10 10 l S"),
             "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 200 120] /AP << /N 6 0 R >> /Parent 7 0 R "
             "/j 7 0 R >>",
             StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 G 0.5 0.5 99 19 re S"),
             "<< /FT /Tx /T (g) /Parent 8 0 R /Kids [5 0 R] >>", "<< /T (h) >>"});
    }
    const tooltest::SProcess r =
        interactivechecks::Run({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"});
    ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    EXPECT_NE(r.m_out.find("Add form field to the kids of the parent field that it names."), std::string::npos)
        << r.m_out;
    // The form's tree from its Fields, as in the input once the parent lists the field: h, g, the
    // widget.
    EXPECT_NE(Shown(out, "Root/AcroForm/Fields/1/T").find("(h)"), std::string::npos);
    EXPECT_NE(Shown(out, "Root/AcroForm/Fields/1/Kids/1/T").find("(g)"), std::string::npos);
    EXPECT_NE(Shown(out, "Root/AcroForm/Fields/1/Kids/1/Kids/1/Subtype").find("/Widget"), std::string::npos);
    EXPECT_EQ(interactivechecks::Run({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
}

// A widget of the form that no page lists, reached first through another key of a page's widget
// (a damaged reference), is copied as the form's widget: a top-level field without the Parent
// that lists nothing, its appearance converted as the other widgets' (its DeviceRGB content in
// the calibrated space that stands in). Before, that key copied it as it was: the Parent kept
// and the appearance's "rg" left in a device space without an output intent.
TEST(ConverterInteractiveChecks, FormWidgetThatADamagedKeyReachesFirst) {
    hooktest::CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << objhooks::WritePdf(
            {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R] >> >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
             StreamBody("", "0 0 m 10 10 l S"),
             "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 100 200 120] /AP << /N 6 0 R >> /FT /Tx "
             "/T (name) /j 7 0 R >>",
             StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 G 0.5 0.5 99 19 re S"),
             "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [100 150 200 170] /AP << /N 9 0 R >> /FT /Tx "
             "/T (x) /Parent 8 0 R >>",
             "<< /Q [7 0 R] >>",
             StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "1 0 0 rg 0 0 100 20 re f")});
    }
    const tooltest::SProcess r =
        interactivechecks::Run({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"});
    ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    const std::string widget = Shown(out, "Root/AcroForm/Fields/2");
    EXPECT_NE(widget.find("(x)"), std::string::npos) << widget;
    EXPECT_EQ(widget.find("/Parent"), std::string::npos) << widget;
    const std::string appearance = Shown(out, "Root/AcroForm/Fields/2/AP/N");
    EXPECT_NE(appearance.find("/ColorSpace"), std::string::npos) << appearance;
    EXPECT_EQ(appearance.find(" rg"), std::string::npos) << appearance;
    EXPECT_EQ(interactivechecks::Run({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
}

// Viewports of a page, their measures and the measures' number formats: a viewport or a measure
// the analysis rejects draws nothing and is left out, reported as the analysis words it; the
// bounds of numbers are met by the copy of the numbers.
TEST(ConverterInteractiveChecks, MeasuresTheAnalysisRejects) {
    const std::string formats = "/X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (sq in) /C 1 >>]";
    const std::string rl = "/Type /Measure /Subtype /RL /R (1 in = 1 in) " + formats;
    const std::string geo = "/Type /Measure /Subtype /GEO /GCS << /Type /GEOGCS /WKT (x) >> /GPTS [0 0 0 1 1 1 1 0]";
    auto viewport = [](const std::string& measure) {
        return "<< /Type /Viewport /BBox [0 0 100 100] /Measure << " + measure + " >> >>";
    };
    const struct {
        const char* m_szCheck;
        std::string m_viewport;
        const char* m_szEvent;
    } rows[] = {
        {"The value of the key Type is View but must be Viewport.", "<< /Type /View /BBox [0 0 100 100] >>",
         "The value of the key Type is View but must be Viewport."},
        {"The key BBox is required but missing.", "<< /Type /Viewport /Name (v) >>", "The key BBox is required but missing."},
        {"The BBox array has 3 but must have 4 elements.", "<< /Type /Viewport /BBox [0 0 100] >>",
         "The BBox array has 3 but must have 4 elements."},
        {"The value of the key Name must not be of type name.", "<< /Type /Viewport /BBox [0 0 100 100] /Name /v >>",
         "The value of the key Name must not be of type name."},
        {"The value of the key Measure must not be of type string.", "<< /Type /Viewport /BBox [0 0 100 100] /Measure (m) >>",
         "The value of the key Measure must not be of type string."},
        {"The key XPTS is required but missing.",
         "<< /Type /Viewport /BBox [0 0 100 100] /PtData << /Type /PtData /Subtype /Cloud /Names [/LAT] >> >>",
         "The key XPTS is required but missing."},
        {"The value of the key Type is Masure but must be Measure.", viewport("/Type /Masure /Subtype /RL /R (1 in) " + formats),
         "The value of the key Type is Masure but must be Measure."},
        {"The key R is required but missing (a reference to no object).",
         viewport("/Type /Measure /Subtype /RL /R 99 0 R " + formats), "The key R is required but missing."},
        {"The value of the key CYX must not be of type string.", viewport(rl + " /CYX (2)"),
         "The value of the key CYX must not be of type string."},
        {"The O array has 3 but must have 2 elements.", viewport(rl + " /O [1 0 0]"),
         "The O array has 3 but must have 2 elements."},
        {"The key C is required but missing.",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in) /C 1 >>]"),
         "The key C is required but missing."},
        {"The value of the key Type is NumFmt but must be NumberFormat.",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /Type /NumFmt /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] "
                  "/A [<< /U (in) /C 1 >>]"),
         "The value of the key Type is NumFmt but must be NumberFormat."},
        {"The key GCS is required but missing.", viewport("/Type /Measure /Subtype /GEO /GPTS [0 0 0 1 1 1 1 0]"),
         "The key GCS is required but missing."},
        {"The value of the key GPTS[1] must be of type number.",
         viewport("/Type /Measure /Subtype /GEO /GCS << /Type /GEOGCS /WKT (x) >> /GPTS [0 /a 0 1]"),
         "The value of the key GPTS[1] must be of type number."},
        {"The PDU array has 2 but must have 3 elements.", viewport(geo + " /PDU [/M /SQM]"),
         "The PDU array has 2 but must have 3 elements."},
        {"The PCSM array has 11 but must have 12 elements.", viewport(geo + " /PCSM [1 0 0 0 1 0 0 0 1 0 0]"),
         "The PCSM array has 11 but must have 12 elements."},
        // What the analysis accepts stays: a real under a number format's D, the lengths asked.
        {"(none: a real precision and arrays of their lengths)",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) /C 1 /D 2.5 >>] /D [<< /U (in) /C 1 >>] "
                  "/A [<< /U (in) /C 1 >>] /O [0 0]"),
         nullptr},
        {"(none: a geospatial measure with its PDU and PCSM)",
         viewport(geo + " /PDU [/M /SQM /DEG] /PCSM [1 0 0 0 1 0 0 0 1 0 0 0]"), nullptr},
        {"The number value's absolute value is larger than 2^31 - 1.",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) /C 5000000000000 /D 99999999999 >>] "
                  "/D [<< /U (in) /C 1 >>] /A [<< /U (in) /C 1 >>] /O [1e40 0]"),
         nullptr},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows)
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"})
            cases.push_back({row.m_szCheck + std::string(" ") + szLevel,
                             {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /VP [" + row.m_viewport +
                                  "] >>",
                              StreamBody("", "0 0 1 rg 20 20 100 100 re f")},
                             szLevel,
                             row.m_szEvent});
    ExpectAcceptedByTheAnalysis(cases);
}

// A portfolio's presentation of its files (the catalog's Collection, its schema with its fields
// and its sort order): one the analysis rejects is left out, reported; one it accepts stays.
TEST(ConverterInteractiveChecks, CollectionsTheAnalysisRejects) {
    const std::string field = "/Type /CollectionField /Subtype /S /N (Name) /O 1 /V true /E false";
    auto collection = [](const std::string& entries) { return "<< /Type /Collection " + entries + " >>"; };
    const struct {
        const char* m_szCheck;
        std::string m_collection;
        const char* m_szEvent;
    } rows[] = {
        {"The value of the key Type is Colection but must be Collection.",
         "<< /Type /Colection /Schema << /a << " + field + " >> >> >>",
         "The value of the key Type is Colection but must be Collection."},
        {"The value of the key D must not be of type integer.", collection("/D 5"),
         "The value of the key D must not be of type integer."},
        {"The value of the key View must not be of type string.", collection("/View (D)"),
         "The value of the key View must not be of type string."},
        {"The value of the key Sort must not be of type name.", collection("/Sort /a"),
         "The value of the key Sort must not be of type name."},
        {"The value of the key Type is Schema but must be CollectionSchema.",
         collection("/Schema << /Type /Schema /a << " + field + " >> >>"),
         "The value of the key Type is Schema but must be CollectionSchema."},
        {"The value of the key Type is CollectionFld but must be CollectionField.",
         collection("/Schema << /a << /Type /CollectionFld /Subtype /S /N (Name) >> >>"),
         "The value of the key Type is CollectionFld but must be CollectionField."},
        {"The key Subtype is required but missing (of a field).", collection("/Schema << /a << /N (Name) >> >>"),
         "The key Subtype is required but missing."},
        {"The value of the key N must not be of type name (of a field).",
         collection("/Schema << /a << /Subtype /S /N /Name >> >>"), "The value of the key N must not be of type name."},
        {"The value of the key O must not be of type string (of a field).",
         collection("/Schema << /a << /Subtype /S /N (Name) /O (1) >> >>"),
         "The value of the key O must not be of type string."},
        {"The value of the key Type is Sort but must be CollectionSort.", collection("/Sort << /Type /Sort /S /a >>"),
         "The value of the key Type is Sort but must be CollectionSort."},
        {"The value of the key S must not be of type integer (of the sort).", collection("/Sort << /S 1 >>"),
         "The value of the key S must not be of type integer."},
        {"(none: a collection with its schema and sort order)",
         collection("/Schema << /Type /CollectionSchema /a << " + field + " >> >> /D (a.pdf) /View /D "
                    "/Sort << /Type /CollectionSort /S [/a] /A [true] >>"),
         nullptr},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows)
        cases.push_back({row.m_szCheck,
                         {"<< /Type /Catalog /Pages 2 0 R /Collection " + row.m_collection + " >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                          StreamBody("", "0 0 1 rg 20 20 100 100 re f")},
                         "pdfa-2b",
                         row.m_szEvent});
    ExpectAcceptedByTheAnalysis(cases);
}


// The catalog's entries and the document's optional content (a group, 5, that the page's
// content marks, and the default configuration): an entry of another kind than the analysis
// asks (a damaged file's number, array or boolean), which viewers ignore, is left out, reported
// as the analysis names it (a default configuration gets a name of its own); requirements a
// viewer must meet are left out from PDF/A-2 on.
TEST(ConverterInteractiveChecks, DocumentEntriesTheAnalysisRejects) {
    const struct {
        const char* m_szCheck;
        const char* m_szCatalog; // entries of the catalog
        const char* m_szGroup;   // entries of the group
        const char* m_szDefault; // entries of the default configuration
        const char* m_szLevel;
        const char* m_szEvent;
        std::vector<std::string> m_from6 = {};
    } rows[] = {
        {"The value of the key PageLayout must not be of type array.", "/PageLayout [ ]", "/Name (a)", "/Name (d)", "pdfa-2b",
         "The value of the key PageLayout must not be of type array."},
        {"The value of the key PageMode must not be of type integer.", "/PageMode 0", "/Name (a)", "/Name (d)", "pdfa-1b",
         "The value of the key PageMode must not be of type integer."},
        {"The dictionary must not contain the key 'Requirements'.",
         "/Requirements [<< /Type /Requirement /S /EnableJavaScripts >>]", "/Name (a)", "/Name (d)", "pdfa-2b",
         "The dictionary must not contain the key 'Requirements'."},
        {"The dictionary must not contain the key 'Requirements' (of another kind).", "/Requirements /X", "/Name (a)",
         "/Name (d)", "pdfa-3b", "The dictionary must not contain the key 'Requirements'."},
        {"The value of the key Name must not be of type integer (a group's).", "", "/Name 0", "/Name (d)", "pdfa-2b",
         "The value of the key Name must not be of type integer."},
        {"The value of the key Name must not be of type boolean (a group's).", "", "/Name true", "/Name (d)", "pdfa-2u",
         "The value of the key Name must not be of type boolean."},
        {"The value of the key Usage must not be of type integer.", "", "/Name (a) /Usage 5", "/Name (d)", "pdfa-2b",
         "The value of the key Usage must not be of type integer."},
        {"The value of the key Name must not be of type integer (the default configuration's).", "", "/Name (a)",
         "/Name 5", "pdfa-2b", "The value of the key Name must not be of type integer."},
        {"The value of the key Creator must not be of type integer.", "", "/Name (a)", "/Name (d) /Creator 5", "pdfa-2b",
         "The value of the key Creator must not be of type integer."},
        {"The value of the key BaseState must not be of type integer.", "", "/Name (a)", "/Name (d) /BaseState 5", "pdfa-2b",
         "The value of the key BaseState must not be of type integer."},
        {"The value of the key ON must not be of type integer.", "", "/Name (a)", "/Name (d) /ON 5", "pdfa-2b",
         "The value of the key ON must not be of type integer."},
        {"The value of the key OFF must not be of type name.", "", "/Name (a)", "/Name (d) /OFF /X", "pdfa-2b",
         "The value of the key OFF must not be of type name."},
        {"The value of the key Intent must not be of type integer.", "", "/Name (a)", "/Name (d) /Intent 5", "pdfa-2b",
         "The value of the key Intent must not be of type integer."},
        {"The value of the key ListMode must not be of type integer.", "", "/Name (a)", "/Name (d) /ListMode 5", "pdfa-2b",
         "The value of the key ListMode must not be of type integer."},
        {"The value of the key RBGroups must not be of type boolean.", "", "/Name (a)", "/Name (d) /RBGroups true", "pdfa-2b",
         "The value of the key RBGroups must not be of type boolean."},
        {"The value of the key Locked must not be of type integer.", "", "/Name (a)", "/Name (d) /Locked 5", "pdfa-2b",
         "The value of the key Locked must not be of type integer."},
        {"The value of the key Collection must not be of type integer (no portfolio, converted at PDF/A-1).",
         "/Collection 5", "/Name (a)", "/Name (d)", "pdfa-1b", "The value of the key Collection must not be of type integer."},
        // A go-to action stands as its destination: one of another kind goes nowhere, and a
        // named one keeps its action (the open action may be no name or string).
        {"The value of the key OpenAction must not be of type integer (a go-to action's destination).",
         "/OpenAction << /S /GoTo /D 5 >>", "/Name (a)", "/Name (d)", "pdfa-2b", "Remove GoTo action."},
        {"The value of the key OpenAction must not be of type string (a named destination).",
         "/OpenAction << /S /GoTo /D (x) >> /Names << /Dests << /Names [(x) [3 0 R /Fit]] >> >>", "/Name (a)",
         "/Name (d)", "pdfa-2b", nullptr},
        {"The value of the key OpenAction must not be of type name (a named destination).",
         "/OpenAction << /S /GoTo /D /x >> /Dests << /x [3 0 R /Fit] >>", "/Name (a)", "/Name (d)", "pdfa-1b", nullptr},
        // A structure tree the copy leaves out (its element marks no content of the page): the
        // files its elements associate become the document's.
        {"File specification 'a.xml' not associated with an object (a structure element's, the tree left out).",
         "/MarkInfo << /Marked true >> /StructTreeRoot 6 0 R /Names << /EmbeddedFiles << /Names [(a.xml) 8 0 R] >> >>",
         "/Name (a)", "/Name (d)", "pdfa-3b", nullptr,
         {"<< /Type /StructTreeRoot /K [7 0 R] >>", "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K 7 /AF [8 0 R] >>",
          "<< /Type /Filespec /F (a.xml) /UF (a.xml) /AFRelationship /Supplement /EF << /F 9 0 R >> >>",
          StreamBody("/Type /EmbeddedFile /Subtype /text#2Fxml", "<a/>")}},
        {"(none: entries of their kinds)", "/PageLayout /OneColumn /PageMode /UseOC", "/Name (a) /Intent /View",
         "/Name (d) /Creator (c) /BaseState /ON /OFF [5 0 R] /Intent [/View] /ListMode /AllPages /RBGroups [[5 0 R]] "
         "/Locked [5 0 R]",
         "pdfa-2b", nullptr},
    };
    std::vector<SCase> cases;
    for (const auto& row : rows) {
        std::vector<std::string> bodies = {
            std::string("<< /Type /Catalog /Pages 2 0 R ") + row.m_szCatalog + " /OCProperties << /OCGs [5 0 R] /D << " +
                row.m_szDefault + " >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            "/Resources << /Properties << /P0 5 0 R >> >> >>",
            StreamBody("", "/OC /P0 BDC 0 0 m 10 10 l S EMC"), std::string("<< /Type /OCG ") + row.m_szGroup + " >>"};
        bodies.insert(bodies.end(), row.m_from6.begin(), row.m_from6.end());
        cases.push_back({row.m_szCheck, bodies, row.m_szLevel, row.m_szEvent});
    }
    ExpectAcceptedByTheAnalysis(cases);
}

} // namespace interactivechecks
