// The form-field tree: loading, names, classification, hostile trees, values per class, the
// consistency repairs, default appearances and writing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations/annotation.h"
#include "form_test_util.h"
#include "pdf/objects/pdffile.h"

namespace {

using formtest::Ap;
using formtest::FormPdf;
using formtest::SForm;
using formtest::STraces;
using formtest::Widget;

std::string FfTestText(const PDF::CObjectPtr& p);

// Object 4 the widget of text field 5 (under the optional parent 6).
std::string TextFieldPdf(const std::string& field, const std::string& extra = "", const std::string& acro = "") {
    return FormPdf({Widget("5 0 R", {}, "", 0)}, {"<< /FT /Tx /T (name) /Kids [4 0 R] " + field + " >>", extra, Ap()},
                   "5 0 R", acro);
}

TEST(FormFieldTree, NestedNamesAndFind) {
    // 4, 5 widgets; 6 the top-level field a, 7 its child b (terminal, widget 4), 8 child c.
    SForm f(FormPdf({Widget("7 0 R", {}, "", 0), Widget("8 0 R", {}, "", 0)},
                    {"<< /T (a) /Kids [7 0 R 8 0 R] /FT /Tx >>", "<< /T (b) /Parent 6 0 R /Kids [4 0 R] >>",
                     "<< /T (c) /Parent 6 0 R /Kids [5 0 R] /V (cv) >>"},
                    "6 0 R"));
    ASSERT_TRUE(f.m_bOpened);
    ASSERT_NE(f.Root(), nullptr);
    EXPECT_EQ(f.Root()->GetChildCount(), 1);
    PDF::CFormField* b = f.Field(u"a.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetFullName(), u"a.b");
    EXPECT_EQ(b->GetKind(), PDF::eFieldText);
    auto* c = f.As<PDF::CTextField>(u"a.c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetValue(), u"cv");
    EXPECT_EQ(f.Field(u".a"), nullptr);
    EXPECT_EQ(f.Field(u"a.x"), nullptr);
    EXPECT_EQ(f.Field(u"a")->GetKind(), PDF::eFieldSubForm);
    EXPECT_TRUE(f->HasFormFields());
}

TEST(FormFieldTree, FailureTraces) {
    struct SCase {
        const char* szName;
        std::string pdf;
        const char* szTrace;
        int nTopLevel;
    };
    const std::vector<SCase> cases = {
        {"no T", FormPdf({Widget("5 0 R", {}, "", 0)}, {"<< /FT /Tx /Kids [4 0 R] >>"}, "5 0 R"),
         "Failed to load form field 0.", 0},
        {"duplicate names",
         FormPdf({Widget("7 0 R", {}, "", 0), Widget("8 0 R", {}, "", 0)},
                 {"<< /T (p) /FT /Tx /Kids [7 0 R 8 0 R] >>", "<< /T (x) /Parent 6 0 R /Kids [4 0 R] >>",
                  "<< /T (x) /Parent 6 0 R /Kids [5 0 R] >>"},
                 "6 0 R"),
         "Duplicate form field identifier.", 0},
        {"widget on no page",
         FormPdf({}, {"<< /T (t) /FT /Tx /Kids [5 0 R] >>", "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"},
                 "4 0 R"),
         "Dropping form field widget that does not belong to any page.", 0},
        {"no widgets", FormPdf({}, {"<< /T (t) /FT /Tx /Kids [] >>"}, "4 0 R"), "Terminal form field has no widgets.",
         0},
        {"empty Fields", FormPdf({}, {}, ""), "Document has AcroForm but no Fields.", 0},
        {"signature field", FormPdf({Widget("5 0 R", {}, "", 0)}, {"<< /T (s) /FT /Sig /Kids [4 0 R] >>"}, "5 0 R"),
         "Failed to load form field 0.", 0},
    };
    for (const SCase& c : cases) {
        STraces traces;
        SForm f(c.pdf);
        ASSERT_TRUE(f.m_bOpened) << c.szName;
        ASSERT_NE(f.Root(), nullptr) << c.szName;
        EXPECT_EQ(f.Root()->GetChildCount(), c.nTopLevel) << c.szName;
        EXPECT_TRUE(traces.Has(c.szTrace)) << c.szName << "\n" << traces.Text();
    }
}

TEST(FormFieldTree, HostileTreesEnd) {
    // Kids leading back to the field itself and to its parent; a Parent loop between two
    // fields asked for an inherited entry; a chain nested far deeper than the limit.
    {
        SForm f(FormPdf({Widget("6 0 R", {}, "", 0)},
                        {"<< /T (a) /Kids [5 0 R 6 0 R] /FT /Tx >>", "<< /T (b) /Parent 5 0 R /Kids [4 0 R 5 0 R] >>"},
                        "5 0 R"));
        ASSERT_NE(f.Root(), nullptr);
        EXPECT_EQ(f.Root()->GetChildCount(), 0);
    }
    {
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                        {"<< /T (a) /Parent 6 0 R /Kids [4 0 R] >>", "<< /T (b) /Parent 5 0 R >>"}, "5 0 R"));
        ASSERT_NE(f.Root(), nullptr);
        EXPECT_TRUE(PDF::GetInheritedFieldEntry(f.Object(5).Get(), "FT").IsNull());
        EXPECT_EQ(f.Root()->GetChildCount(), 0); // no FT anywhere: not a field kind
    }
    {
        const int nDepth = 300;
        std::vector<std::string> extra;
        // Objects 5 ... 5 + nDepth - 1 nested fields, the last one holding widget 4.
        for (int i = 0; i < nDepth; ++i) {
            const std::string kids = i + 1 < nDepth ? std::to_string(6 + i) + " 0 R" : "4 0 R";
            extra.push_back("<< /T (f" + std::to_string(i) + ") /FT /Tx /Kids [" + kids + "] >>");
        }
        STraces traces;
        SForm f(FormPdf({Widget(std::to_string(4 + nDepth) + " 0 R", {}, "", 0)}, extra, "5 0 R"));
        ASSERT_NE(f.Root(), nullptr);
        EXPECT_EQ(f.Root()->GetChildCount(), 0);
        EXPECT_TRUE(traces.Has("Form field hierarchy nested too deeply."));
    }
}

TEST(FormFieldTree, Classification) {
    struct SCase {
        std::string dict;
        int nKind;
    };
    const std::vector<SCase> cases = {
        {"<< /Fields [] >>", PDF::eFieldNone},
        {"<< /T (t) /FT /Tx >>", PDF::eFieldText},
        {"<< /T (t) /FT /Tx /Ff 16777216 >>", PDF::eFieldCombText},
        {"<< /T (t) /FT /Ch >>", PDF::eFieldListBox},
        {"<< /T (t) /FT /Ch /Ff 131072 >>", PDF::eFieldComboBox},
        {"<< /T (t) /FT /Btn /Ff 65536 >>", PDF::eFieldPushButton},
        {"<< /T (t) /FT /Btn /Ff 32768 >>", PDF::eFieldRadioButton},
        {"<< /T (t) /FT /Btn >>", PDF::eFieldCheckBox},
        {"<< /T (t) /FT /Sig >>", PDF::eFieldOther},
        {"<< /T (t) >>", PDF::eFieldOther},
        {"<< /T (t) /Kids [<< /T (u) >>] >>", PDF::eFieldSubForm},
        // Two kids whose normal appearances begin with different names: a radio group.
        {"<< /T (t) /FT /Btn /Kids [<< /AP << /N << /Off 1 /A 1 >> >> >> << /AP << /N << /B 1 /Off 1 >> >> >>] >>",
         PDF::eFieldRadioButton},
        {"<< /T (t) /FT /Btn /Kids [<< /AP << /N << /Off 1 /A 1 >> >> >> << /AP << /N << /Off 1 /B 1 >> >> >>] >>",
         PDF::eFieldCheckBox},
    };
    for (const SCase& c : cases) {
        SForm f(FormPdf({}, {c.dict}, ""));
        ASSERT_TRUE(f.m_bOpened);
        EXPECT_EQ(PDF::ClassifyField(f.Object(4).Get()), c.nKind) << c.dict;
    }
}

TEST(FormFieldValues, TextValueStoredAsStringOrStream) {
    struct SCase {
        const char* szHeader;
        size_t nLength;
        bool bStream;
    };
    for (const SCase& c : {SCase{"%PDF-1.7\n", 40000, true}, SCase{"%PDF-1.4\n", 40000, false},
                           SCase{"%PDF-1.7\n", 32767, false}}) {
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)}, {"<< /FT /Tx /T (name) /Kids [4 0 R] >>"}, "5 0 R", "",
                        c.szHeader));
        auto* t = f.As<PDF::CTextField>(u"name");
        ASSERT_NE(t, nullptr);
        const std::u16string value(c.nLength, u'x');
        ASSERT_TRUE(t->SetValue(&value));
        ASSERT_NE(t->WriteEntries(), nullptr);
        PDF::CObjectPtr pV = f.Object(5)["V"];
        ASSERT_FALSE(pV.IsNull());
        EXPECT_EQ(pV->IsStream(), c.bStream) << c.szHeader << c.nLength;
        if (c.bStream) {
            PDF::CObjectPtr pFilter = pV["Filter"];
            ASSERT_FALSE(pFilter.IsNull());
            EXPECT_STREQ(pFilter->GetName(), "FlateDecode");
        }
    }
    // A Flate stream value loads back as its text.
    const std::string data = "hello stream";
    SForm f(TextFieldPdf("/V 6 0 R", annottest::StreamBody("", data)));
    auto* t = f.As<PDF::CTextField>(u"name");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetValue(), u"hello stream");
}

TEST(FormFieldValues, TextLimitsAlignmentAndInheritance) {
    // Field 5 under parent 6 with MaxLen 20 and Q 2.
    SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                    {"<< /T (t) /Parent 6 0 R /Kids [4 0 R] /V (0123456789) /Q 0 >>",
                     "<< /T (p) /FT /Tx /MaxLen 20 /Q 2 /Kids [5 0 R] >>"},
                    "6 0 R"));
    auto* t = f.As<PDF::CTextField>(u"p.t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetMaxLength(), 20);
    EXPECT_EQ(t->GetAlignment(), 0);
    const std::u16string tooLong(21, u'a');
    EXPECT_FALSE(t->SetValue(&tooLong));
    t->SetMaxLength(5);
    EXPECT_EQ(t->GetValue(), u"01234");
    ASSERT_NE(t->WriteEntries(), nullptr);
    EXPECT_EQ(f.Object(5)["MaxLen"]->GetIntegerValue(), 5);
    EXPECT_EQ(f.Object(5)["Q"]->GetIntegerValue(), 0); // an own 0 under an inherited 2
    // Without a limit nothing is cut.
    SForm g(TextFieldPdf("/V (0123456789)"));
    auto* u = g.As<PDF::CTextField>(u"name");
    ASSERT_NE(u, nullptr);
    u->SetMaxLength(5);
    EXPECT_EQ(u->GetValue(), u"0123456789");
}

TEST(FormFieldRepairs, CheckBox) {
    struct SCase {
        const char* szName;
        std::vector<std::string> as; // per widget
        std::string v;               // V entry or empty
        bool bChecked;
        const char* szTrace;         // expected trace or null
        const char* szV;             // V after loading (null: none)
        const char* szFirstAS;       // the first widget's AS after loading (null: none)
    };
    const std::vector<SCase> cases = {
        {"consistent", {"Yes", "Yes"}, "/V /Yes", true, nullptr, "Yes", "Yes"},
        {"differing states", {"Yes", "Off"}, "/V /Yes", true,
         "Check box field has multiple widgets with differing appearance states.", "Yes", "Yes"},
        {"unchecked without V", {"Off", "Off"}, "", false, nullptr, nullptr, "Off"},
        // Without AS the state comes from V: checked only when V names the on state.
        {"no AS, V on", {"", ""}, "/V /Yes", true, nullptr, "Yes", "Yes"},
        {"no AS, V Off", {"", ""}, "/V /Off", false, nullptr, "Off", "Off"},
        {"no AS, no V", {"", ""}, "", false, nullptr, nullptr, nullptr},
        {"V disagrees", {"Yes", "Yes"}, "/V /Off", true, "Check box field has inconsistent appearance state.", "Yes",
         "Yes"},
        {"checked without V", {"Yes", "Yes"}, "", true, "Check box field has inconsistent appearance state.", "Yes",
         "Yes"},
    };
    for (const SCase& c : cases) {
        STraces traces;
        SForm f(FormPdf({Widget("6 0 R", {"Off", "Yes"}, c.as[0], 7), Widget("6 0 R", {"Off", "Yes"}, c.as[1], 7)},
                        {"<< /FT /Btn /T (cb) /Kids [4 0 R 5 0 R] " + c.v + " >>", Ap()}, "6 0 R"));
        auto* cb = f.As<PDF::CCheckBoxField>(u"cb");
        ASSERT_NE(cb, nullptr) << c.szName;
        EXPECT_EQ(cb->IsChecked(), c.bChecked) << c.szName;
        EXPECT_EQ(cb->GetOnStateName(), "Yes") << c.szName;
        EXPECT_EQ(cb->GetExportValue(), u"Yes") << c.szName;
        if (c.szTrace != nullptr)
            EXPECT_TRUE(traces.Has(c.szTrace)) << c.szName;
        else
            EXPECT_FALSE(traces.Has("Check box field has")) << c.szName << traces.Text();
        PDF::CObjectPtr pV = f.Object(6)["V"];
        if (c.szV == nullptr)
            EXPECT_TRUE(pV.IsNull()) << c.szName;
        else
            EXPECT_STREQ(pV.IsNull() ? "" : pV->GetName(), c.szV) << c.szName;
        const char* szAS = cb->GetWidget(0)->GetAppearanceState();
        EXPECT_STREQ(szAS != nullptr ? szAS : "(none)", c.szFirstAS != nullptr ? c.szFirstAS : "(none)") << c.szName;
    }
}

TEST(FormFieldValues, CheckBoxOptAndWriting) {
    SForm f(FormPdf({Widget("5 0 R", {"Off", "On"}, "Off", 6)}, {"<< /FT /Btn /T (cb) /Kids [4 0 R] /Opt [(Export)] >>", Ap()},
                    "5 0 R"));
    auto* cb = f.As<PDF::CCheckBoxField>(u"cb");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->GetExportValue(), u"Export");
    EXPECT_TRUE(cb->SetValueText(u"Export"));
    ASSERT_NE(cb->WriteEntries(), nullptr);
    EXPECT_STREQ(f.Object(5)["V"]->GetName(), "On");
    EXPECT_STREQ(f.Object(4)["AS"]->GetName(), "On");
    EXPECT_FALSE(f.Object(5)["Opt"].IsNull());
}

TEST(FormFieldRepairs, RadioGroup) {
    struct SCase {
        const char* szName;
        uint32_t nFlags;
        std::vector<std::string> on; // each widget's on state
        std::vector<std::string> as;
        std::string v;
        int nButtons;
        const char* szSelected; // null: off
        const char* szTrace;
        const char* szV;
    };
    const std::vector<SCase> cases = {
        {"V follows AS", 32768, {"A", "B"}, {"Off", "B"}, "/V /A", 2, "B", "Radio button field has inconsistent appearance state.", "B"},
        {"off", 32768, {"A", "B"}, {"Off", "Off"}, "/V /Off", 2, nullptr, nullptr, "Off"},
        {"unison", 32768 | 0x2000000, {"A", "A"}, {"A", "A"}, "/V /A", 1, "A", nullptr, "A"},
        {"no unison", 32768, {"A", "A"}, {"Off", "Off"}, "", 2, nullptr, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        STraces traces;
        SForm f(FormPdf({Widget("6 0 R", {"Off", c.on[0]}, c.as[0], 7), Widget("6 0 R", {"Off", c.on[1]}, c.as[1], 7)},
                        {"<< /FT /Btn /T (r) /Ff " + std::to_string(c.nFlags) + " /Kids [4 0 R 5 0 R] " + c.v + " >>", Ap()},
                        "6 0 R"));
        auto* r = f.As<PDF::CRadioButtonField>(u"r");
        ASSERT_NE(r, nullptr) << c.szName;
        EXPECT_EQ(r->GetButtonCount(), c.nButtons) << c.szName;
        if (c.szSelected == nullptr)
            EXPECT_EQ(r->GetSelectedButton(), nullptr) << c.szName;
        else
            ASSERT_NE(r->GetSelectedButton(), nullptr) << c.szName;
        if (c.szSelected != nullptr)
            EXPECT_EQ(r->GetSelectedButton()->GetName(), c.szSelected) << c.szName;
        if (c.szTrace != nullptr)
            EXPECT_TRUE(traces.Has(c.szTrace)) << c.szName;
        else
            EXPECT_FALSE(traces.Has("inconsistent")) << c.szName;
        PDF::CObjectPtr pV = f.Object(6)["V"];
        if (c.szV == nullptr)
            EXPECT_TRUE(pV.IsNull()) << c.szName;
        else
            EXPECT_STREQ(pV.IsNull() ? "" : pV->GetName(), c.szV) << c.szName;
    }
    // Selecting writes V and every widget's state; NoToggleToOff refuses the off state.
    SForm f(FormPdf({Widget("6 0 R", {"Off", "A"}, "A", 7), Widget("6 0 R", {"Off", "B"}, "Off", 7)},
                    {"<< /FT /Btn /T (r) /Ff 49152 /Kids [4 0 R 5 0 R] /V /A >>", Ap()}, "6 0 R"));
    auto* r = f.As<PDF::CRadioButtonField>(u"r");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->SetSelectedButton(nullptr));
    EXPECT_TRUE(r->SetValueText(u"B"));
    ASSERT_NE(r->WriteEntries(), nullptr);
    EXPECT_STREQ(f.Object(6)["V"]->GetName(), "B");
    EXPECT_STREQ(f.Object(4)["AS"]->GetName(), "Off");
    EXPECT_STREQ(f.Object(5)["AS"]->GetName(), "B");
    // AddButton makes Opt from the existing buttons and names the new one by its number.
    PDF::CRadioButton* pNew = r->AddButton(u"third");
    EXPECT_EQ(pNew->GetName(), "2");
    EXPECT_EQ(f.Object(6)["Opt"]->GetSize(), 3);
}

TEST(FormFieldRepairs, ChoiceFields) {
    {
        STraces traces;
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                        {"<< /FT /Ch /T (l) /Kids [4 0 R] /Opt [[(a) (Alpha)] (b) (c)] /V [(a) (c) (zz)] /TI 1 >>"},
                        "5 0 R"));
        auto* l = f.As<PDF::CListBoxField>(u"l");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetSelectionCount(), 2);
        EXPECT_EQ(l->GetTopIndex(), 1);
        EXPECT_TRUE(l->IsFlagSet(PDF::eFfMultiSelect));
        EXPECT_TRUE(l->IsModified());
        EXPECT_TRUE(traces.Has("Selected item in choice field not found in Opt array."));
        EXPECT_TRUE(traces.Has("More than one selected item in choice field but MultiSelect field flag is not set."));
        ASSERT_NE(l->WriteEntries(), nullptr);
        PDF::CObjectPtr pI = f.Object(5)["I"];
        ASSERT_FALSE(pI.IsNull());
        ASSERT_EQ(pI->GetSize(), 2);
        EXPECT_EQ(pI[0]->GetIntegerValue(), 0);
        EXPECT_EQ(pI[1]->GetIntegerValue(), 2);
        EXPECT_EQ(f.Object(5)["Ff"]->GetIntegerValue(), PDF::eFfMultiSelect);
    }
    struct SCase {
        std::string v;
        bool bLoaded;
        std::u16string value;
    };
    for (const SCase& c : {SCase{"/V /name", false, u""}, SCase{"/V [(b)]", true, u"b"}, SCase{"/V (free)", true, u"free"}}) {
        STraces traces;
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                        {"<< /FT /Ch /Ff 393216 /T (c) /Kids [4 0 R] /Opt [(a) (b)] " + c.v + " >>"}, "5 0 R"));
        auto* cb = f.As<PDF::CComboBoxField>(u"c");
        EXPECT_EQ(cb != nullptr, c.bLoaded) << c.v;
        if (cb != nullptr)
            EXPECT_EQ(cb->GetValueText(), c.value) << c.v;
        else
            EXPECT_TRUE(traces.Has("Choice field's ComboBox flag is set but V does not contain a text string"));
    }
}

TEST(FormFieldDefaultAppearance, InheritanceAndAcroFormDefault) {
    {
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                        {"<< /T (t) /Parent 6 0 R /Kids [4 0 R] >>", "<< /T (p) /FT /Tx /DA (/Cour 9 Tf 0 0 1 rg) /Kids [5 0 R] >>"},
                        "6 0 R"));
        PDF::CFormField* t = f.Field(u"p.t");
        ASSERT_NE(t, nullptr);
        const PDF::CString da = t->GetDefaultAppearance();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.GetData()), da.GetLength()), "/Cour 9 Tf 0 0 1 rg");
        EXPECT_EQ(t->GetFontSize(), 0); // no own DA
        t->SetDefaultAppearance(PDF::CString("/Cour 9 Tf 0 0 1 rg"));
        EXPECT_FALSE(t->IsModified());
        EXPECT_TRUE(t->SetFontSize(0));
        EXPECT_EQ(t->GetOwnDefaultAppearance(), nullptr);
        EXPECT_FALSE(t->SetFontSize(-1));
    }
    {
        // The text field asks for its DA at load: the AcroForm gets the default DA and DR.
        SForm f(TextFieldPdf(""));
        ASSERT_NE(f.Field(u"name"), nullptr);
        PDF::CObjectPtr pAcro = f.Object(1)["AcroForm"];
        ASSERT_FALSE(pAcro["DA"].IsNull());
        const PDF::CString& da = pAcro["DA"]->GetStringValue();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.GetData()), da.GetLength()), "/Helv 0 Tf 0 g");
        EXPECT_FALSE(pAcro["DR"].IsNull());
        EXPECT_FALSE(pAcro["DR"]["Font"].IsNull());
    }
    {
        SForm f(TextFieldPdf("/DA (0 g)"));
        PDF::CFormField* t = f.Field(u"name");
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->SetFontSize(12));
        EXPECT_EQ(t->GetFontSize(), 12);
        // Rebuilt through the content generator: the colour kept, Helvetica's resource at 12,
        // on one line.
        const PDF::CString da = t->GetOwnDefaultAppearance()->GetText();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.GetData()), da.GetLength()), "0 g /Helv 12 Tf");
    }
}

TEST(FormFieldDefaultAppearance, RebuiltThroughTheGenerator) {
    struct SCase {
        const char* szDA;   // the field's own DA
        double dSize;       // set, or -1: only read
        double dReadSize;   // the size read before
        const char* szText; // the text afterwards
    };
    const std::vector<SCase> cases = {
        {"/Helv 9 Tf 0 0 1 rg", 11, 9, "0 0 1 rg /Helv 11 Tf"},
        {"/Helv 9 Tf 0 0 1 rg", -1, 9, "0 0 1 rg /Helv 9 Tf"},
        {"", 8, 0, "/Helv 8 Tf"},
        {"1 0 0 RG 0.5 g", 10, 0, "1 0 0 RG 0.5 g /Helv 10 Tf"},
        // A font the resources do not hold keeps its name.
        {"/Cour 9 Tf 0 0 1 rg", 11, 9, "/Cour 11 Tf 0 0 1 rg"},
    };
    for (const SCase& c : cases) {
        SForm f(TextFieldPdf(std::string("/DA (") + c.szDA + ")"));
        PDF::CFormField* t = f.Field(u"name");
        ASSERT_NE(t, nullptr) << c.szDA;
        EXPECT_EQ(t->GetFontSize(), c.dReadSize) << c.szDA;
        if (c.dSize >= 0)
            EXPECT_TRUE(t->SetFontSize(c.dSize)) << c.szDA;
        ASSERT_NE(t->WriteEntries(), nullptr) << c.szDA;
        EXPECT_EQ(FfTestText(f.Object(5)["DA"]), c.szText) << c.szDA;
        EXPECT_EQ(t->GetFontSize(), c.dSize >= 0 ? c.dSize : c.dReadSize) << c.szDA;
    }
    // The root's own DA rebuilds without asking the root for its DA again.
    SForm f(TextFieldPdf("", "", "/DA (/Helv 0 Tf 0 g)"));
    PDF::CFormFieldRoot* pRoot = f.Root();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->GetFontSize(), 0);
    const PDF::CString da = pRoot->GetDefaultAppearance();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(da.GetData()), da.GetLength()), "/Helv 0 Tf 0 g");
}

TEST(FormFieldSave, FailingFieldKeepsTheForm) {
    // A field whose dictionary cannot be flushed (held elsewhere) makes the root's save fail:
    // the document keeps the AcroForm and its Fields as they were.
    PDF::InstallAnnotationServices();
    PDF::InstallFormFieldServices();
    decltype(doctest::SOpened::m_recorder) recorder;
    auto pStream = readertest::MemoryOf(FormPdf({Widget("6 0 R", {}, "", 0), Widget("7 0 R", {}, "", 0)},
                                                {"<< /FT /Tx /T (a) /Kids [4 0 R] >>", "<< /FT /Tx /T (b) /Kids [5 0 R] >>"},
                                                "6 0 R 7 0 R"));
    PDF::CDocument document(&recorder);
    ASSERT_TRUE(document.Open(pStream, PDF::CTextString(), true));
    PDF::CFormFieldRoot* pRoot = document.GetFormFields(false);
    ASSERT_NE(pRoot, nullptr);
    ASSERT_EQ(pRoot->GetChildCount(), 2);
    PDF::CObjectPtr pAcro = document.GetCatalog()["AcroForm"];
    PDF::CObjectPtr pFields = pAcro["Fields"];
    PDF::CObjectPtr pB = document.GetFile()->GetObject(7, 0);
    pB->Lock();
    pB->Lock();
    EXPECT_TRUE(pRoot->WriteFields().IsNull());
    EXPECT_TRUE(document.PrepareSave());
    PDF::CObjectPtr pAfter = document.GetCatalog()["AcroForm"];
    ASSERT_FALSE(pAfter.IsNull());
    EXPECT_EQ(pAfter["Fields"].Get(), pFields.Get());
    EXPECT_EQ(pAfter["Fields"]->GetSize(), 2);
    pB->Unlock();
    pB->Unlock();
    EXPECT_FALSE(pRoot->WriteFields().IsNull());
    EXPECT_NE(document.GetCatalog()["AcroForm"]["Fields"].Get(), pFields.Get());
}

TEST(FormFieldTree, CreateFlagAddsAcroForm) {
    SForm f(annottest::AnnotatedPdf({}));
    ASSERT_TRUE(f.m_bOpened);
    EXPECT_EQ(f->GetFormFields(false), nullptr);
    EXPECT_FALSE(f->HasFormFields());
    PDF::CFormFieldRoot* pRoot = f->GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->GetChildCount(), 0);
    PDF::CObjectPtr pAcro = f.Object(1)["AcroForm"];
    ASSERT_FALSE(pAcro.IsNull());
    EXPECT_EQ(pAcro["Fields"]->GetSize(), 0);
}

} // namespace

namespace {

TEST(FormFieldWidgets, CreatedCheckBoxWidgetAndItsField) {
    SForm f(FormPdf({formtest::Widget("5 0 R", {"Off", "On"}, "On", 6)},
                    {"<< /FT /Btn /T (cb) /Kids [4 0 R] /V /On >>", formtest::Ap()}, "5 0 R"));
    auto* cb = f.As<PDF::CCheckBoxField>(u"cb");
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(cb->IsChecked());
    PDF::CWidgetAnnotation* w = cb->CreateWidget(BSE::CRect(0, 0, 20, 20));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cb->GetWidgetCount(), 2);
    PDF::CObjectPtr d(w->GetObject());
    ASSERT_FALSE(d.IsNull());
    EXPECT_EQ(d["Parent"]->GetObjNumber(), 5);
    EXPECT_STREQ(d["AS"]->GetName(), "On");
    for (const char* szKind : {"N", "D"})
        for (const char* szState : {"Off", "On"})
            EXPECT_FALSE(d["AP"][szKind][szState].IsNull()) << szKind << " " << szState;
    EXPECT_EQ(d["MK"]["BG"][0]->GetRealValue(), 1);
    EXPECT_EQ(d["MK"]["BC"][0]->GetRealValue(), 0);
    EXPECT_EQ(f.Root()->GetFieldOfWidget(w), cb);
    EXPECT_EQ(f.Root()->GetFieldOfWidget(cb->GetWidget(0)), cb);
}

} // namespace

namespace {

std::string FfTestText(const PDF::CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return "(none)";
    const PDF::CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

TEST(FormFieldMade, NewFieldsPerClass) {
    // Opened for update, so that the root can write the fields out.
    PDF::InstallAnnotationServices();
    PDF::InstallFormFieldServices();
    decltype(doctest::SOpened::m_recorder) recorder;
    auto pStream = readertest::MemoryOf(FormPdf({}, {}, ""));
    PDF::CDocument document(&recorder);
    ASSERT_TRUE(document.Open(pStream, PDF::CTextString(), true));
    PDF::CDocument* d = &document;
    struct SCase {
        const char16_t* szName;
        PDF::CFormField* (*make)(PDF::CDocument*);
        int nKind;
        const char* szFT;
        int64_t nFf;
    };
    const std::vector<SCase> cases = {
        {u"text", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CGeneralTextField(p); }, PDF::eFieldText, "Tx", 0},
        {u"comb", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CCombTextField(p, 8); }, PDF::eFieldCombText, "Tx",
         PDF::eFfComb},
        {u"push", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CPushButtonField(p); }, PDF::eFieldPushButton,
         "Btn", PDF::eFfPushbutton},
        {u"check", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CCheckBoxField(p); }, PDF::eFieldCheckBox, "Btn", 0},
        {u"radio", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CRadioButtonField(p); }, PDF::eFieldRadioButton,
         "Btn", PDF::eFfRadio},
        {u"list", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CListBoxField(p); }, PDF::eFieldListBox, "Ch", 0},
        {u"combo", [](PDF::CDocument* p) -> PDF::CFormField* { return new PDF::CComboBoxField(p); }, PDF::eFieldComboBox, "Ch",
         PDF::eFfCombo},
    };
    PDF::CFormFieldRoot* pRoot = d->GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);
    std::vector<int> numbers;
    for (const SCase& c : cases) {
        const std::string name = formtest::Utf8(c.szName);
        BSE::CObjectPtr<PDF::CFormField> pField(c.make(d));
        PDF::CObjectPtr pDict = pField->GetDictionary();
        ASSERT_FALSE(pDict.IsNull()) << name;
        ASSERT_GT(pDict->GetObjNumber(), 0) << name;
        EXPECT_TRUE(pDict->IsIndirect()) << name;
        EXPECT_TRUE(pDict->IsLocked()) << name;
        EXPECT_EQ(pRoot->FindFieldByObjectNumber(pDict->GetObjNumber()), pField.Get()) << name;
        EXPECT_EQ(pField->GetKind(), c.nKind) << name;
        EXPECT_EQ(pField->GetFlags(), static_cast<uint32_t>(c.nFf)) << name;
        EXPECT_EQ(pField->GetParent(), nullptr) << name;
        EXPECT_TRUE(pField->GetPartialName().empty()) << name;
        PDF::CObjectPtr pFT = pDict["FT"];
        EXPECT_STREQ(pFT.IsNull() ? "" : pFT->GetName(), c.szFT) << name;
        PDF::CObjectPtr pFf = pDict["Ff"];
        EXPECT_EQ(pFf.IsNull() ? 0 : pFf->GetIntegerValue(), c.nFf) << name;
        // What the field wrote classifies as its own class.
        EXPECT_EQ(PDF::ClassifyField(pDict.Get()), c.nKind) << name;
        // Buttons but the push button and choices keep the modified flag only until written.
        const bool bWritesAlways = c.nKind <= PDF::eFieldPushButton;
        EXPECT_EQ(pField->IsModified(), bWritesAlways) << name;
        ASSERT_TRUE(pRoot->AddChild(c.szName, pField.Get())) << name;
        EXPECT_EQ(pRoot->FindField(c.szName), pField.Get()) << name;
        numbers.push_back(pDict->GetObjNumber());
    }
    auto* pComb = dynamic_cast<PDF::CCombTextField*>(pRoot->FindField(u"comb"));
    ASSERT_NE(pComb, nullptr);
    EXPECT_EQ(pComb->GetMaxLength(), 8);
    EXPECT_EQ(pComb->GetDictionary()["MaxLen"]->GetIntegerValue(), 8);
    auto* pCheck = dynamic_cast<PDF::CCheckBoxField*>(pRoot->FindField(u"check"));
    ASSERT_NE(pCheck, nullptr);
    EXPECT_FALSE(pCheck->IsChecked());
    EXPECT_STREQ(pCheck->GetDictionary()["V"]->GetName(), "Off");
    // The root writes the new fields into Fields, named.
    PDF::CObjectPtr pAcro = pRoot->WriteFields();
    ASSERT_FALSE(pAcro.IsNull());
    PDF::CObjectPtr pFields = pAcro["Fields"];
    ASSERT_EQ(pFields->GetSize(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(pFields[static_cast<int>(i)]->GetObjNumber(), numbers[i]);
        EXPECT_EQ(FfTestText(pFields[static_cast<int>(i)]["T"]), formtest::Utf8(cases[i].szName));
    }
    // A made field released outside the tree leaves the map.
    int nLoose = 0;
    {
        BSE::CObjectPtr<PDF::CFormField> pLoose(new PDF::CGeneralTextField(d));
        nLoose = pLoose->GetDictionary()->GetObjNumber();
        EXPECT_EQ(pRoot->FindFieldByObjectNumber(nLoose), pLoose.Get());
    }
    EXPECT_EQ(pRoot->FindFieldByObjectNumber(nLoose), nullptr);
}

// Source: widgets 4-9, fields 10 text, 11 check box, 12 radio group, 13 list box, 14 combo box.
std::string FfCopySourcePdf() {
    return FormPdf({Widget("10 0 R", {}, "", 0), Widget("11 0 R", {"Off", "Yes"}, "Yes", 15),
                    Widget("12 0 R", {"Off", "A"}, "Off", 15), Widget("12 0 R", {"Off", "B"}, "B", 15),
                    Widget("13 0 R", {}, "", 0), Widget("14 0 R", {}, "", 0)},
                   {"<< /FT /Tx /T (t) /TU (alt) /TM (map) /Kids [4 0 R] /V (hello) /MaxLen 10 /Q 1 /DA (/Helv 7 Tf 0 g) >>",
                    "<< /FT /Btn /T (cb) /Kids [5 0 R] /V /Yes /Opt [(Export)] >>",
                    "<< /FT /Btn /Ff 49152 /T (r) /Kids [6 0 R 7 0 R] /V /B >>",
                    "<< /FT /Ch /Ff 2097152 /T (l) /Kids [8 0 R] /Opt [[(a) (Alpha)] (b) (c)] /V [(c) (a)] >>",
                    "<< /FT /Ch /Ff 393216 /T (c) /Kids [9 0 R] /Opt [(x) (y)] /V (y) >>", Ap()},
                   "10 0 R 11 0 R 12 0 R 13 0 R 14 0 R");
}

TEST(FormFieldMade, CopiesKeepValuesWithoutWidgets) {
    SForm src(FfCopySourcePdf());
    SForm dst(FormPdf({}, {}, ""));
    ASSERT_TRUE(src.m_bOpened && dst.m_bOpened);
    PDF::CDocument* d = dst.m_pDocument.get();
    PDF::CFormFieldRoot* pRoot = d->GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);

    auto* t = src.As<PDF::CTextField>(u"t");
    ASSERT_NE(t, nullptr);
    BSE::CObjectPtr<PDF::CGeneralTextField> tc(new PDF::CGeneralTextField(d, t));
    EXPECT_EQ(tc->GetValue(), u"hello");
    EXPECT_EQ(tc->GetMaxLength(), 10);
    EXPECT_EQ(tc->GetAlignment(), 1);
    EXPECT_EQ(tc->GetAlternateName(), u"alt");
    EXPECT_EQ(tc->GetMappingName(), u"map");
    EXPECT_TRUE(tc->GetPartialName().empty());
    EXPECT_EQ(tc->GetWidgetCount(), 0);
    EXPECT_EQ(FfTestText(tc->GetDictionary()["V"]), "hello");
    EXPECT_EQ(FfTestText(tc->GetDictionary()["T"]), ""); // no name until it has a parent
    EXPECT_EQ(tc->GetDictionary()["MaxLen"]->GetIntegerValue(), 10);

    auto* cb = src.As<PDF::CCheckBoxField>(u"cb");
    ASSERT_NE(cb, nullptr);
    BSE::CObjectPtr<PDF::CCheckBoxField> cbc(new PDF::CCheckBoxField(d, cb));
    EXPECT_TRUE(cbc->IsChecked());
    EXPECT_EQ(cbc->GetOnStateName(), "Yes");
    EXPECT_EQ(cbc->GetExportValue(), u"Export");
    EXPECT_STREQ(cbc->GetDictionary()["V"]->GetName(), "Yes");
    EXPECT_EQ(FfTestText(cbc->GetDictionary()["Opt"][0]), "Export");

    auto* r = src.As<PDF::CRadioButtonField>(u"r");
    ASSERT_NE(r, nullptr);
    BSE::CObjectPtr<PDF::CRadioButtonField> rc(new PDF::CRadioButtonField(d, r));
    ASSERT_EQ(rc->GetButtonCount(), 2);
    EXPECT_EQ(rc->GetButton(0)->GetName(), "A");
    EXPECT_EQ(rc->GetButton(1)->GetWidgetCount(), 0);
    ASSERT_NE(rc->GetSelectedButton(), nullptr);
    EXPECT_EQ(rc->GetSelectedButton(), rc->GetButton(1));
    EXPECT_EQ(rc->GetSelectedButton()->GetOwner(), rc.Get());
    EXPECT_STREQ(rc->GetDictionary()["V"]->GetName(), "B");
    EXPECT_EQ(rc->GetDictionary()["Ff"]->GetIntegerValue(), 49152);

    auto* l = src.As<PDF::CListBoxField>(u"l");
    ASSERT_NE(l, nullptr);
    BSE::CObjectPtr<PDF::CListBoxField> lc(new PDF::CListBoxField(d, l));
    ASSERT_EQ(lc->GetItemCount(), 3);
    ASSERT_EQ(lc->GetSelectionCount(), 2);
    EXPECT_EQ(lc->GetSelectedItem(0), lc->GetItem(2));
    EXPECT_EQ(lc->GetSelectedItem(1), lc->GetItem(0));
    EXPECT_EQ(lc->GetItem(0)->GetOwner(), lc.Get());
    EXPECT_EQ(lc->GetItem(0)->GetExportValue(), u"a");
    EXPECT_EQ(lc->GetItem(0)->GetDisplayText(), u"Alpha");
    EXPECT_EQ(lc->GetTopIndex(), 0);
    PDF::CObjectPtr pI = lc->GetDictionary()["I"];
    ASSERT_FALSE(pI.IsNull());
    ASSERT_EQ(pI->GetSize(), 2);
    EXPECT_EQ(pI[0]->GetIntegerValue(), 2);
    EXPECT_EQ(pI[1]->GetIntegerValue(), 0);

    auto* c = src.As<PDF::CComboBoxField>(u"c");
    ASSERT_NE(c, nullptr);
    BSE::CObjectPtr<PDF::CComboBoxField> cc(new PDF::CComboBoxField(d, c));
    ASSERT_NE(cc->GetSelectedItem(), nullptr);
    EXPECT_EQ(cc->GetSelectedItem(), cc->GetItem(1));
    EXPECT_EQ(FfTestText(cc->GetDictionary()["V"]), "y");

    // Each copy is the field the target's root knows for the source field.
    EXPECT_EQ(pRoot->GetCopiedField(t), tc.Get());
    EXPECT_EQ(pRoot->GetCopiedField(cb), cbc.Get());
    EXPECT_EQ(pRoot->GetCopiedField(r), rc.Get());
    EXPECT_EQ(pRoot->GetCopiedField(l), lc.Get());
    EXPECT_EQ(pRoot->GetCopiedField(c), cc.Get());
    // Adding the copy to the tree names it.
    ASSERT_TRUE(pRoot->AddChild(u"copied", tc.Get()));
    ASSERT_NE(tc->WriteEntries(), nullptr);
    EXPECT_EQ(FfTestText(tc->GetDictionary()["T"]), "copied");
}

TEST(FormFieldWidgets, RadioButtonWidgetsAndPages) {
    SForm f(FormPdf({Widget("6 0 R", {"Off", "A"}, "A", 7), Widget("6 0 R", {"Off", "B"}, "Off", 7)},
                    {"<< /FT /Btn /T (r) /Ff 32768 /Kids [4 0 R 5 0 R] /V /A >>", Ap()}, "6 0 R"));
    auto* r = f.As<PDF::CRadioButtonField>(u"r");
    ASSERT_NE(r, nullptr);
    PDF::CPage_new* pPage = r->GetWidgetPage(0);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(r->GetButton(0)->GetWidgetPage(0), pPage);
    PDF::CRadioButton* pNew = r->AddButton(u"third");
    ASSERT_NE(pNew, nullptr);
    PDF::CWidgetAnnotation* w = pNew->CreateWidget(BSE::CRect(50, 50, 70, 70));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pNew->GetWidgetCount(), 1);
    EXPECT_EQ(pNew->GetWidget(0), w);
    EXPECT_EQ(r->GetWidgetCount(), 3);
    EXPECT_EQ(r->GetWidget(2), w);
    EXPECT_EQ(r->GetWidgetPage(2), nullptr); // no page until it is given one
    PDF::CObjectPtr d(w->GetObject());
    ASSERT_FALSE(d.IsNull());
    EXPECT_EQ(d["Parent"]->GetObjNumber(), 6);
    EXPECT_STREQ(d["AS"]->GetName(), "Off");
    for (const char* szKind : {"N", "D"})
        for (const char* szState : {"Off", "2"})
            EXPECT_FALSE(d["AP"][szKind][szState].IsNull()) << szKind << " " << szState;
    EXPECT_EQ(d["MK"]["BG"][0]->GetRealValue(), 1);
    EXPECT_EQ(d["MK"]["BC"][0]->GetRealValue(), 0);
    // Below PDF 2.0 the button gets a 1-point inset border.
    ASSERT_FALSE(d["BS"].IsNull());
    EXPECT_TRUE(d["BS"]["W"].IsNull() || d["BS"]["W"]->GetRealValue() == 1);
    EXPECT_STREQ(d["BS"]["S"]->GetName(), "I");
    EXPECT_EQ(f.Root()->GetFieldOfWidget(w), r);

    // The page reaches the field's and the button's lists; the widgets are written.
    r->AppendWidgetPage(w, pPage);
    EXPECT_EQ(r->GetWidgetPage(2), pPage);
    EXPECT_EQ(pNew->GetWidgetPage(0), pPage);
    EXPECT_STREQ(f.Object(4)["AS"]->GetName(), "A");

    ASSERT_TRUE(r->SetSelectedButton(pNew));
    ASSERT_NE(r->WriteEntries(), nullptr);
    EXPECT_STREQ(f.Object(6)["V"]->GetName(), "2");
    EXPECT_STREQ(f.Object(4)["AS"]->GetName(), "Off");
    EXPECT_STREQ(PDF::CObjectPtr(w->GetObject())["AS"]->GetName(), "2");
    EXPECT_EQ(f.Object(6)["Kids"]->GetSize(), 3);
    // A button writes its own widgets.
    ASSERT_TRUE(r->SetSelectedButton(r->GetButton(0)));
    r->GetButton(0)->WriteWidgets();
    pNew->WriteWidgets();
    EXPECT_STREQ(f.Object(4)["AS"]->GetName(), "A");
    EXPECT_STREQ(PDF::CObjectPtr(w->GetObject())["AS"]->GetName(), "Off");
}

TEST(FormFieldValues, ListBoxRemoveItem) {
    struct SCase {
        int nPosition;
        bool bRemoved;
        int nTopIndex;                       // after
        std::vector<std::string> items;      // values after
        std::vector<std::string> selection;  // values after
    };
    // Items a b c d, b and d selected, top index 2.
    const std::vector<SCase> cases = {
        {1, true, 1, {"a", "c", "d"}, {"d"}},
        {2, true, 1, {"a", "b", "d"}, {"b", "d"}},
        {3, true, 2, {"a", "b", "c"}, {"b"}},
        {0, true, 1, {"b", "c", "d"}, {"b", "d"}},
        {4, false, 2, {"a", "b", "c", "d"}, {"b", "d"}},
        {-1, false, 2, {"a", "b", "c", "d"}, {"b", "d"}},
    };
    for (const SCase& c : cases) {
        SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                        {"<< /FT /Ch /Ff 2097152 /T (l) /Kids [4 0 R] /Opt [(a) (b) (c) (d)] /V [(b) (d)] /TI 2 >>"},
                        "5 0 R"));
        auto* l = f.As<PDF::CListBoxField>(u"l");
        ASSERT_NE(l, nullptr);
        ASSERT_FALSE(l->IsModified());
        BSE::CObjectPtr<PDF::CChoiceItem> pRemoved(c.bRemoved ? l->GetItem(c.nPosition) : nullptr);
        EXPECT_EQ(l->RemoveItem(c.nPosition), c.bRemoved) << c.nPosition;
        EXPECT_EQ(l->IsModified(), c.bRemoved) << c.nPosition;
        EXPECT_EQ(l->IsAppearanceStale(), c.bRemoved) << c.nPosition;
        EXPECT_EQ(l->GetTopIndex(), c.nTopIndex) << c.nPosition;
        std::vector<std::string> items, selection;
        for (int i = 0; i < l->GetItemCount(); ++i) {
            items.push_back(formtest::Utf8(l->GetItem(i)->GetItemValue()));
            EXPECT_EQ(l->GetItem(i)->GetIndex(), i) << c.nPosition;
        }
        EXPECT_EQ(items, c.items) << c.nPosition;
        std::vector<std::string> expected;
        for (const std::string& s : c.selection)
            expected.push_back(s);
        for (int i = 0; i < l->GetSelectionCount(); ++i)
            selection.push_back(formtest::Utf8(l->GetSelectedItem(i)->GetItemValue()));
        EXPECT_EQ(selection, expected) << c.nPosition;
        if (!pRemoved.IsNull()) {
            EXPECT_EQ(pRemoved->GetOwner(), nullptr);
            EXPECT_EQ(pRemoved->GetIndex(), -1);
        }
        // What is written agrees: Opt, V and I of the remaining list.
        ASSERT_NE(l->WriteEntries(), nullptr);
        PDF::CObjectPtr pOpt = f.Object(5)["Opt"], pI = f.Object(5)["I"];
        ASSERT_EQ(pOpt->GetSize(), static_cast<int>(c.items.size())) << c.nPosition;
        if (c.bRemoved) {
            ASSERT_EQ(pI->GetSize(), static_cast<int>(expected.size())) << c.nPosition;
            for (int i = 0; i < pI->GetSize(); ++i)
                EXPECT_EQ(FfTestText(pOpt[static_cast<int>(pI[i]->GetIntegerValue())]), expected[i]) << c.nPosition;
        }
    }
}

} // namespace

namespace {

TEST(FormFieldValues, ChoiceItemTextsAndIdentity) {
    SForm f(FormPdf({Widget("5 0 R", {}, "", 0)},
                    {"<< /FT /Ch /T (l) /Kids [4 0 R] /Opt [[(a) (Alpha)] (b)] >>"}, "5 0 R"));
    auto* l = f.As<PDF::CListBoxField>(u"l");
    ASSERT_NE(l, nullptr);
    PDF::CChoiceItem* a = l->GetItem(0);
    PDF::CChoiceItem* b = l->GetItem(1);
    const std::u16string same = u"Alpha", beta = u"Beta";
    a->SetDisplayText(&same);
    EXPECT_FALSE(l->IsModified());
    EXPECT_FALSE(l->IsAppearanceStale());
    b->SetDisplayText(&beta);
    EXPECT_TRUE(l->IsModified());
    EXPECT_TRUE(l->IsAppearanceStale());
    a->SetExportValue(nullptr);
    EXPECT_EQ(a->GetItemValue(), u"Alpha");
    ASSERT_NE(l->WriteEntries(), nullptr);
    PDF::CObjectPtr pOpt = f.Object(5)["Opt"];
    ASSERT_EQ(pOpt->GetSize(), 2);
    EXPECT_EQ(FfTestText(pOpt[0]), "Alpha"); // no export value: a plain string
    EXPECT_EQ(FfTestText(pOpt[1]), "Beta");
    EXPECT_TRUE(*a == *a);
    EXPECT_FALSE(*a == *b);
    BSE::CObjectPtr<PDF::CChoiceItem> pLoose(new PDF::CChoiceItem(u"x", u""));
    EXPECT_FALSE(*pLoose == *pLoose); // a detached item is no item of a field
}

} // namespace
