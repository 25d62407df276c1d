// The small bases of the document level: typed objects, semantic objects, the page rotation
// matrix, and the XMP environment with its error context.
#include <gtest/gtest.h>

#include "base/error.h"
#include "document_test_util.h"
#include "pdf/document/semantic.h"
#include "pdf/document/xmpenvironment.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/semanticobject.h"
#include "pdf/objects/values.h"

namespace {

// A type or subtype counts when its entry is a name object. A string with the same characters
// neither matches nor comes back from the getter, which gives null.
TEST(TypedObject, TypeAndSubtypeAreNamesOnly) {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Image"))));
    PDF::CTypedObject typed(pDict);
    EXPECT_FALSE(typed.IsSubtype("Image")) << "a string is no name";
    EXPECT_EQ(typed.GetSubtypeName(), nullptr);
    // The setter replaces the string entry with a name, so the query that failed above now
    // succeeds on the same dictionary.
    typed.SetSubtype("Image");
    EXPECT_TRUE(typed.IsSubtype("Image"));
    EXPECT_STREQ(typed.GetSubtypeName(), "Image");
    EXPECT_FALSE(typed.IsType("Image"));
    typed.SetType("XObject");
    EXPECT_TRUE(typed.IsType("XObject"));
    // A null query matches nothing, even while a type is set.
    EXPECT_FALSE(typed.IsType(nullptr));
    PDF::CTypedObject empty;
    empty.SetType("Page"); // does nothing
    EXPECT_FALSE(empty.IsType("Page"));
    EXPECT_EQ(empty.GetTypeName(), nullptr);
    // A copy holds the same object.
    PDF::CTypedObject copy(typed);
    EXPECT_EQ(copy.GetObject(), typed.GetObject());
}

TEST(SemanticObject, LoadAndSave) {
    BSE::CObjectPtr<PDF::CSemanticObject> p(new PDF::CSemanticObject());
    EXPECT_FALSE(p->IsModified());
    // Loading null succeeds and still marks the object as modified; there is simply no object
    // behind it.
    EXPECT_TRUE(p->Load(nullptr, nullptr));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->GetObject(), nullptr);
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    p->Load(pDict, nullptr);
    // One reference is pDict here and the other is held by p, so Load shares the dictionary and
    // does not copy it.
    EXPECT_EQ(pDict->GetRefCount(), 2);
    // Without a target, Save gives back null, yet it clears the modified flag that Load set.
    EXPECT_EQ(p->Save(nullptr), nullptr);
    EXPECT_FALSE(p->IsModified());
    EXPECT_TRUE(PDF::GetDictValueAt(PDF::CObjectPtr(), 0).IsNull());
}

// Angles are taken modulo 360, so -90 gives the matrix of 270 and 450 that of 90. An angle that is
// no multiple of 90, such as 45, gives the identity.
TEST(Geometry, RotationMatrix) {
    const BSE::CRect box(0, 0, 612, 792);
    struct SCase {
        int m_nAngle;
        double a, b, c, d, e, f;
    } cases[] = {{0, 1, 0, 0, 1, 0, 0},       {90, 0, -1, 1, 0, 0, 612},   {180, -1, 0, 0, -1, 612, 792},
                 {270, 0, 1, -1, 0, 792, 0},  {-90, 0, 1, -1, 0, 792, 0},  {450, 0, -1, 1, 0, 0, 612},
                 {45, 1, 0, 0, 1, 0, 0},      {-720, 1, 0, 0, 1, 0, 0}};
    for (const SCase& c : cases) {
        // The nines make any component that the call leaves unwritten show up as a mismatch.
        BSE::CTransformMatrix m(9, 9, 9, 9, 9, 9);
        PDF::MakeRotationMatrix(m, c.m_nAngle, box);
        EXPECT_EQ(m.a, c.a) << c.m_nAngle;
        EXPECT_EQ(m.b, c.b) << c.m_nAngle;
        EXPECT_EQ(m.c, c.c) << c.m_nAngle;
        EXPECT_EQ(m.d, c.d) << c.m_nAngle;
        EXPECT_EQ(m.e, c.e) << c.m_nAngle;
        EXPECT_EQ(m.f, c.f) << c.m_nAngle;
    }
    BSE::CTransformMatrix m;
    PDF::MakeRotationMatrix(m, 90, box);
    BSE::CPoint p(10, 20);
    m.TransformPoint(p);
    // With the matrix 0 -1 1 0 0 612 the point (10, 20) gets x = 20 and y = -10 + 612 = 602.
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 602);
}

// Keeps the codes it is handed.
class CCollectingContext : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The context owns the error it is handed, so the code and the properties must be read before
    // DeleteError destroys it.
    void OnReportError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        auto* pContextError = dynamic_cast<BSE::CContextError*>(pError);
        // Find gives an index, negative when the key is absent. The flag describes the last error
        // reported.
        m_bHasAttr = pContextError != nullptr && pContextError->GetProperties().Find("attr") >= 0;
        BSE::DeleteError(pError);
    }
    void OnReport(uint32_t, va_list) override {}
    void OnAddContextInfo(BSE::IError*) override {}
    std::vector<uint32_t> m_codes;
    bool m_bHasAttr = false;
};

TEST(XMPEnvironment, SchemaSetsAreBuiltOnceWithTheirParents) {
    BSE::CObjectPtr<PDF::CXMPEnvironment> pEnvironment(new PDF::CXMPEnvironment(nullptr, nullptr));
    XMP::CSchemaDescriptionPool* p3 = pEnvironment->GetSchemaDescription(3);
    ASSERT_NE(p3, nullptr);
    // The second request returns the same pointer: the set is kept after its first use. Indices 0
    // to 11 have a set, while -1 and 12 give null.
    EXPECT_EQ(pEnvironment->GetSchemaDescription(3), p3);
    EXPECT_NE(pEnvironment->GetSchemaDescription(1), nullptr);
    EXPECT_EQ(pEnvironment->GetSchemaDescription(12), nullptr);
    EXPECT_EQ(pEnvironment->GetSchemaDescription(-1), nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(pEnvironment->GetSchemaDescription(i), nullptr) << i;
    EXPECT_NE(pEnvironment->GetUriPool(), nullptr);
    EXPECT_TRUE(pEnvironment->CreatePacket());
}

TEST(XMPEnvironment, StrictContextTurnsDeprecatedIntoForbidden) {
    for (bool bStrict : {false, true}) {
        CCollectingContext parent;
        PDF::CXMPErrorContext context(&parent, bStrict);
        auto* pError = new BSE::CError(0x0A094009);
        pError->Add("packet", "p");
        pError->Add("attr", "bytes");
        // This hands pError over, and the parent deletes it, so the test looks at the parent's
        // records from here on.
        BSE::ReportError(&context, pError);
        ASSERT_EQ(parent.m_codes.size(), 1u);
        // Strict mode sets bit 0x8000 of the code, turning 0x4009 in the low half into 0xC009, and
        // marks the context invalid.
        EXPECT_EQ(parent.m_codes[0], bStrict ? 0x0A09C009u : 0x0A094009u);
        EXPECT_EQ(context.m_bValid, !bStrict);
        EXPECT_TRUE(parent.m_bHasAttr) << "the properties go on with the error";
    }
    // Without a parent the error is traced and destroyed (the sanitizers check).
    PDF::CXMPErrorContext orphan(nullptr, false);
    BSE::ReportError(&orphan, new BSE::CError(0x80410403));
    // This code invalidates the context even though strict mode is off, unlike the deprecated one
    // above.
    EXPECT_FALSE(orphan.m_bValid);
}

TEST(Document, ColourManagementCanBeTakenOver) {
    doctest::SCreated doc;
    DOC::CCMS* pFirst = doc->GetCMS(true);
    DOC::CCMS* pSecond = doc->GetCMS(true);
    // Two null results would be equal, so the pointers are compared when there is an object. They
    // must differ because the caller owns both and deletes each one below.
    if (pFirst != nullptr) {
        EXPECT_NE(pFirst, pSecond);
    }
    delete pFirst;
    delete pSecond;
}

} // namespace
