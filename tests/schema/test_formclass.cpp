// Form fields through the schema: the cast relations of the field and widget classes, the
// classification the forms code gets for written field trees, and hostile Parent chains.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "base/trace.h"
#include "pdf/document/page.h"
#include "resolver_test_util.h"
#include "schema/formclassify.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"

using namespace schematest;
using namespace CTX;

namespace {

struct SCastRow {
    // Doubles as the expected result of GetTypeName, so it must be spelled exactly like the class
    // name.
    const char* what;
    const IContext* pType;
    // The expected outcome of the five casts, in the order in which the test makes them.
    bool bTerminal, bSignature, bWidget, bField, bAnnot;
};

TEST(SchemaFormClasses, CastRelations) {
    // The two merged classes must pass the casts of both their parts, while a merged signature
    // field is not a terminal one. A weak reference to a field still casts to CFormField, so code
    // that asks for a field need not know about the reference.
    const SCastRow rows[] = {
        {"CFormFieldWidgetAnnot", Proto<CFormFieldWidgetAnnot>(), true, false, true, true, true},
        {"CSigFieldWidgetAnnot", Proto<CSigFieldWidgetAnnot>(), false, true, true, true, true},
        {"CTerminalFormField", Proto<CTerminalFormField>(), true, false, false, true, false},
        {"CSignatureFormField", Proto<CSignatureFormField>(), false, true, false, true, false},
        {"CFormField", Proto<CFormField>(), false, false, false, true, false},
        {"CWeakRef<CFormField>", Proto<CWeakRef<CFormField>>(), false, false, false, true, false},
        {"CWidgetAnnot", Proto<CWidgetAnnot>(), false, false, true, false, true},
        {"CTextAnnot", Proto<CTextAnnot>(), false, false, false, false, true},
    };
    for (const SCastRow& r : rows) {
        EXPECT_EQ(dynamic_cast<const CTerminalFormField*>(r.pType) != nullptr, r.bTerminal) << r.what;
        EXPECT_EQ(dynamic_cast<const CSignatureFormField*>(r.pType) != nullptr, r.bSignature) << r.what;
        EXPECT_EQ(dynamic_cast<const CWidgetAnnot*>(r.pType) != nullptr, r.bWidget) << r.what;
        EXPECT_EQ(dynamic_cast<const CFormField*>(r.pType) != nullptr, r.bField) << r.what;
        EXPECT_EQ(dynamic_cast<const CAnnot*>(r.pType) != nullptr, r.bAnnot) << r.what;
        EXPECT_STREQ(GetTypeName(r.pType), r.what);
    }
    // The merged classes hold one dictionary base: a lookup reaches both parts.
    const auto* pMerged = dynamic_cast<const CDict*>(Proto<CFormFieldWidgetAnnot>());
    ASSERT_NE(pMerged, nullptr);
    // Kids and Ff are keys of the field part, MK and Rect of the annotation part. Kids of a
    // terminal field are widgets.
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("Kids", Array().Get())), "CWidgets");
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("MK", Dict().Get())), "CAppearanceCharacteristics");
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("Rect", Array().Get())), "CRectangle");
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("Ff", Int(1).Get())), "CFieldFlags");
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("V", Int(1).Get())), "-");
    EXPECT_STREQ(GetTypeName(pMerged->GetFieldType("TU", Str("a").Get())), "-");
    const auto* pSigMerged = dynamic_cast<const CDict*>(Proto<CSigFieldWidgetAnnot>());
    // Unlike in the merged terminal class, Kids of a signature field are typed as fields, not as
    // widgets.
    EXPECT_STREQ(GetTypeName(pSigMerged->GetFieldType("Kids", Array().Get())), "CFormFields");
    // A null value gets a class of its own under V, whereas Parent keeps its weak reference class
    // even for null. The next check but one shows that the weakness belongs to the Parent entry
    // and not to the merged class.
    EXPECT_STREQ(GetTypeName(pSigMerged->GetFieldType("V", nullptr)), "CNull");
    EXPECT_STREQ(GetTypeName(pSigMerged->GetFieldType("Parent", nullptr)), "CWeakRef<CFormField>");
    EXPECT_FALSE(dynamic_cast<const CObject*>(pSigMerged)->IsWeak());
    // Field and widget arrays type every element, a negative index included, by the resolvers.
    PDF::CObjectPtr pWidget = Dict();
    // Subtype alone, without FT or Parent, makes a plain widget: the field array types it
    // CWidgetAnnot, and an empty dictionary CTerminalFormField. The widget array gives
    // CWidgetAnnot even for a null value.
    pWidget->AddEntry("Subtype", Name("Widget"));
    const auto* pFields = dynamic_cast<const CArray*>(Proto<CFormFields>());
    const auto* pWidgets = dynamic_cast<const CArray*>(Proto<CWidgets>());
    ASSERT_TRUE(pFields && pWidgets);
    for (int nIndex : {0, 7, -1}) {
        EXPECT_STREQ(GetTypeName(pFields->GetFieldType(nIndex, Dict().Get())), "CTerminalFormField") << nIndex;
        EXPECT_STREQ(GetTypeName(pFields->GetFieldType(nIndex, pWidget.Get())), "CWidgetAnnot") << nIndex;
        EXPECT_STREQ(GetTypeName(pWidgets->GetFieldType(nIndex, nullptr)), "CWidgetAnnot") << nIndex;
    }
}

// The schema's class and the forms code's decision for each field of a written tree.
struct SFormFieldCase {
    const char* what;
    // Objects are numbered from 2, so index 0 is object 2 and index 12 is object 14.
    size_t nObject;  // index into the texts
    const char* szClass;
    // Expected both from ClassifyFormField and from the lookup on the forms side, which must not
    // differ.
    int nSchemaType;
};

TEST(SchemaFormClasses, WrittenFieldTrees) {
    InstallFormFieldClassification();
    // The numbers in the comments are object numbers, as the references use them; the position in
    // the list is two less.
    CObjects o({
        // 2: a non-terminal field with a nested non-terminal and a text field
        "<< /T (top) /Kids [3 0 R] >>",
        "<< /T (mid) /Parent 2 0 R /Kids [4 0 R] >>",
        "<< /T (leaf) /FT /Tx /Parent 3 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
        // 5: a radio group whose widgets have no T
        "<< /T (radio) /FT /Btn /Ff 32768 /Kids [6 0 R 7 0 R] >>",
        "<< /Subtype /Widget /Parent 5 0 R /AS /Off >>",
        "<< /Subtype /Widget /Parent 5 0 R /AS /On >>",
        // 8: an unsigned signature field and its widget
        "<< /T (sig) /FT /Sig /Kids [9 0 R] >>",
        "<< /Subtype /Widget /Parent 8 0 R >>",
        // 10: a merged signature field and widget, signed
        "<< /T (signed) /FT /Sig /Subtype /Widget /V << /Type /Sig >> >>",
        // 11: a parent with FT Sig and a widget whose own FT Btn overrides it
        "<< /T (mixed) /FT /Sig /Kids [12 0 R] >>",
        "<< /Subtype /Widget /FT /Btn /Parent 11 0 R >>",
        // 13: a field whose Sig is only inherited, not itself a widget
        "<< /T (child) /Parent 8 0 R >>",
        // 14: a widget two levels below a Sig field
        "<< /Subtype /Widget /Parent 13 0 R >>",
    });
    ASSERT_TRUE(o.Opened());
    // Objects 13 and 14 show the rule for an inherited Sig. The widget 14 finds the FT of object 8
    // through 13 and becomes a signature widget, while 13 itself, with the same FT above it but no
    // Subtype Widget, stays a terminal field. In object 12 its own FT Btn wins over the Sig of its
    // parent.
    const SFormFieldCase cases[] = {
        {"nested names: top", 0, "CFormField", PDF::eSchemaNone},
        {"nested names: middle", 1, "CFormField", PDF::eSchemaNone},
        {"nested names: merged leaf", 2, "CFormFieldWidgetAnnot", PDF::eSchemaTerminal},
        {"radio group", 3, "CTerminalFormField", PDF::eSchemaTerminal},
        {"radio widget without T", 4, "CFormFieldWidgetAnnot", PDF::eSchemaTerminal},
        {"unsigned signature field", 6, "CSignatureFormField", PDF::eSchemaSignatureField},
        {"widget of a signature field", 7, "CSigFieldWidgetAnnot", PDF::eSchemaSignatureField},
        {"merged signature", 8, "CSigFieldWidgetAnnot", PDF::eSchemaSignatureField},
        {"own FT Btn overrides inherited Sig", 10, "CFormFieldWidgetAnnot", PDF::eSchemaTerminal},
        {"inherited Sig on a field", 11, "CTerminalFormField", PDF::eSchemaTerminal},
        {"widget with Sig two levels up", 12, "CSigFieldWidgetAnnot", PDF::eSchemaSignatureField},
    };
    // A signature field merged with its widget passes the third test, the signature field's.
    for (const SFormFieldCase& c : cases) {
        PDF::CObjectPtr p = o.Get(c.nObject);
        EXPECT_STREQ(GetTypeName(CFormField::GetType(p.Get())), c.szClass) << c.what;
        EXPECT_EQ(ClassifyFormField(p.Get()), c.nSchemaType) << c.what;
        EXPECT_EQ(PDF::GetSchemaFieldType(p.Get()), c.nSchemaType) << c.what;
    }
    // The forms code takes the radio group as a radio button field and the signature as none.
    EXPECT_EQ(PDF::ClassifyField(o.Get(3).Get()), PDF::eFieldRadioButton);
    // Index 6 is the unsigned signature field, object 8, and index 0 the outermost field, whose
    // kid is itself a named field.
    EXPECT_EQ(PDF::ClassifyField(o.Get(6).Get()), PDF::eFieldOther);
    EXPECT_EQ(PDF::ClassifyField(o.Get(0).Get()), PDF::eFieldSubForm);
}

// Traces written while it lives.
struct SSchemaTraces {
    std::string m_path;
    // The old file is removed first, so that Text returns only what this object's lifetime
    // produced. The variable must be set before Reconfigure, which is what makes the tracer take
    // it up.
    SSchemaTraces() : m_path(testing::TempDir() + "schema_traces_" + std::to_string(::getpid()) + ".csv") {
        std::remove(m_path.c_str());
        setenv("PDF_TRACE_OUTPUT", m_path.c_str(), 1);
        BSE::CTracer::Reconfigure();
    }
    // Undoes the constructor in the same order: variable, tracer, file. Since the file is deleted
    // here, its text has to be fetched before the object goes out of scope.
    ~SSchemaTraces() {
        unsetenv("PDF_TRACE_OUTPUT");
        BSE::CTracer::Reconfigure();
        std::remove(m_path.c_str());
    }
    // Gives an empty string when the file does not exist, so a search in the result then simply
    // finds nothing.
    std::string Text() const {
        std::ifstream in(m_path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST(SchemaFormClasses, LoopingParentChainEndsTheSearch) {
    // Objects 2 to 5: the widget 2 leads into the loop 3 to 4 to 3, which never comes back to the
    // widget itself. The widget 5 is its own parent, the shortest loop there is.
    CObjects o({
        "<< /Subtype /Widget /Parent 3 0 R >>",
        "<< /T (a) /Parent 4 0 R >>",
        "<< /T (b) /Parent 3 0 R >>",
        "<< /Subtype /Widget /Parent 5 0 R >>",
    });
    ASSERT_TRUE(o.Opened());
    std::string text;
    {
        SSchemaTraces traces;
        // No FT anywhere: the loop ends the search and step 2 finds the Parent dictionary.
        EXPECT_STREQ(GetTypeName(CWidgetAnnot::GetType(o.Get(0).Get())), "CFormFieldWidgetAnnot");
        EXPECT_STREQ(GetTypeName(CWidgetAnnot::GetType(o.Get(3).Get())), "CFormFieldWidgetAnnot");
        // Copied out inside the block, because the file is gone once the block ends.
        text = traces.Text();
    }
    // The loop must not only end the search but also be reported; the whole trace is printed when
    // an expected part is not found.
    EXPECT_NE(text.find("Loop in form field hierarchy detected."), std::string::npos) << text;
    EXPECT_NE(text.find("PDF Annotation"), std::string::npos) << text;
    EXPECT_NE(text.find(",E,"), std::string::npos) << text;
}

TEST(SchemaFormClasses, LongParentChainEndsInLinearTime) {
    // A widget under a chain of fields, the top one a signature field; then the same chain
    // closed into a loop with no FT at all.
    const int nChain = tooltest::kSanitized ? 20000 : 100000;
    // The first pass must find the FT at the far end of the chain, the second must notice a loop
    // that closes only after all the fields have been visited.
    for (const bool bLoop : {false, true}) {
        std::vector<std::string> texts;
        texts.push_back("<< /Subtype /Widget /Parent 3 0 R >>");
        for (int i = 0; i < nChain; ++i) {
            // Chain element i is object i + 3, after the widget as object 2, so its parent is
            // object i + 4. The last element has no next one: it either points back to object 3 or
            // carries the FT.
            const int nParent = i + 4;
            if (i + 1 < nChain)
                texts.push_back("<< /Parent " + std::to_string(nParent) + " 0 R >>");
            else
                texts.push_back(bLoop ? "<< /Parent 3 0 R >>" : "<< /FT /Sig >>");
        }
        CObjects o(texts);
        ASSERT_TRUE(o.Opened());
        // Only the lookup is timed, not the building and opening of the objects.
        const auto start = std::chrono::steady_clock::now();
        const IContext* pType = CFormField::GetType(o.Get(0).Get());
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_STREQ(GetTypeName(pType), bLoop ? "CFormFieldWidgetAnnot" : "CSigFieldWidgetAnnot");
        // The bound is wide enough for a slow machine but not for quadratic work: comparing each
        // of 100000 fields with all those before it would take about five billion steps.
        EXPECT_LT(dSeconds, tooltest::kSanitized ? 20.0 : 5.0);
    }
}

TEST(SchemaFormClasses, FieldListOfTheTool) {
    InstallFormFieldClassification();
    // Fields names object 3 twice, and object 6 has itself as its kid. Each object must still be
    // listed only once.
    CObjects o({
        "<< /Fields [3 0 R 6 0 R 3 0 R] >>",
        "<< /T (top) /Kids [4 0 R] >>",
        "<< /T (leaf) /FT /Tx /Parent 3 0 R /Kids [5 0 R] >>",
        "<< /Subtype /Widget /Parent 4 0 R >>",
        "<< /T (sig) /FT /Sig /Subtype /Widget /Kids [6 0 R] >>",
    });
    ASSERT_TRUE(o.Opened());
    PDF::CObjectPtr pCatalog(new PDF::CDictionaryObject());
    // The catalog is built in memory around object 2, as the listing only needs a dictionary with
    // an AcroForm entry.
    pCatalog->AddEntry("AcroForm", o.Get(0));
    std::ostringstream out;
    EXPECT_EQ(pdfschema::ListFields(pCatalog.Get(), out), 4);
    // The expected order goes level by level: first the entries of Fields, 3 and 6, then the kid 4
    // and last its widget 5. The returned count equals the number of lines.
    EXPECT_EQ(out.str(),
              "3 CFormField non-terminal\n"
              "6 CSigFieldWidgetAnnot signature\n"
              "4 CTerminalFormField terminal\n"
              "5 CFormFieldWidgetAnnot terminal\n");
}

}  // namespace

namespace {

TEST(SchemaFormClasses, ToolWalksFromTheCatalogAndListsFields) {
    // Object 4 is reached both as a form field and as an annotation of the page, and must get the
    // merged signature class either way.
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /P 3 0 R /Rect [0 0 1 1] >>",
    });
    const std::string path = testing::TempDir() + "schema_tool_" + std::to_string(::getpid()) + ".pdf";
    {
        // The block closes the stream, so the data is on disk before the tool opens the file.
        std::ofstream out(path, std::ios::binary);
        out << pdf;
    }
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfschema"));
    const tooltest::SRun fields = tooltest::Shell(tool + " fields " + tooltest::Quoted(path));
    EXPECT_EQ(fields.m_nExit, 0);
    EXPECT_EQ(fields.m_out, "4 CSigFieldWidgetAnnot signature\n");
    const tooltest::SRun walk = tooltest::Shell(tool + " walk " + tooltest::Quoted(path));
    EXPECT_EQ(walk.m_nExit, 0);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // walk begins with the catalog.
    EXPECT_EQ(walk.m_out.rfind("1 1 CCatalog\n", 0), 0u) << walk.m_out;
    // Parent and P point back up the tree. They are listed with a weak class and the word weak,
    // unlike the references that lead downwards.
    for (const char* szLine : {"1/Pages 2 CPages\n", "2/Kids[0] 3 CPage\n", "3/Parent 2 CWeakRef<CPages> weak\n",
                               "3/Annots[0] 4 CSigFieldWidgetAnnot\n", "4/P 3 CWeakRef<CPage> weak\n"})
        EXPECT_NE(walk.m_out.find(szLine), std::string::npos) << szLine << walk.m_out;
    // The exit codes are part of the tool's interface: 2 for a class name it does not know, 1 for
    // a file it cannot open.
    EXPECT_EQ(tooltest::Shell(tool + " walk " + tooltest::Quoted(path) + " --from 3 CNoSuchClass 2>/dev/null").m_nExit, 2);
    EXPECT_EQ(tooltest::Shell(tool + " fields /nonexistent.pdf 2>/dev/null").m_nExit, 1);
    std::remove(path.c_str());
}

}  // namespace
