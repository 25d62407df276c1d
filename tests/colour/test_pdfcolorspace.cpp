// PDF colour spaces: the factory, the reuse keys, sharing of equal definitions, and the PDF
// device spaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/error.h"
#include "colour/defaultcms.h"
#include "colour/pdfcolorspace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

using PDF::CObject;
using PDF::CObjectPtr;

namespace {

// A file that records what is reported to it.
class CTestFile : public PDF::CFile {
public:
    std::vector<uint32_t> m_codes;
    bool LoadObject(PDF::CIndirectObject*) override { return false; }
    bool FlushObject(PDF::CIndirectObject*, bool) override { return true; }
    int64_t GetEntryPosition(int) override { return 0; }
    void SetEntry(int, int, int64_t) override {}
    PDF::IByteStream* GetInputStream() override { return nullptr; }
    PDF::IByteStream* CreateDecryptStream(PDF::IByteStream*, int, int) override { return nullptr; }
    // The handler owns the error it receives, so the code is read before DeleteError ends the
    // object's life.
    void OnReportError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        BSE::DeleteError(pError);
    }
};

// A document as the colour spaces see it: a CMS, the device standard spaces, the list of
// created spaces and (optionally) the reuse map.
class CTestDocument : public PDF::IColorSpaceOwner {
public:
    // With bMap false, GetColorSpaceMap returns null, and equal direct definitions can no longer
    // be found again.
    explicit CTestDocument(bool bMap = true) : m_bMap(bMap) {}
    // The order matters: the spaces hold the CMS pointer they were built with, so they go first
    // and the CMS after them. m_map is a member and is still alive in this body, so spaces can
    // remove their keys from it as they go.
    ~CTestDocument() {
        m_list.RemoveAll();
        delete m_pCms;
    }
    // The CMS is made at the first call and kept, whatever the flag says, so the spaces of one
    // document work with the same CMS.
    DOC::CCMS* GetCMS(bool) override {
        if (!m_pCms)
            m_pCms = new DOC::CDefaultCMS(nullptr);
        return m_pCms;
    }
    // Spaces are built on first request and then returned by the same pointer, which lets the
    // tests compare by address. Kinds outside 0 to 2 give null, so kind 9 (Pattern) has no space
    // here.
    PDF::CColorSpace* GetStandardColorSpace(int nKind) override {
        if (nKind < 0 || nKind > 2)
            return nullptr;
        if (!m_apStandard[nKind]) {
            // The three classes are unrelated pointer types to the conditional operator, so each
            // branch is cast to the common base.
            PDF::CColorSpace* p = nKind == 0   ? static_cast<PDF::CColorSpace*>(new PDF::CDeviceGrayColorSpace(this))
                                  : nKind == 1 ? static_cast<PDF::CColorSpace*>(new PDF::CDeviceRGBColorSpace(this))
                                               : static_cast<PDF::CColorSpace*>(new PDF::CDeviceCMYKColorSpace(this));
            m_apStandard[nKind] = p;
            // The list keeps the space alive; m_apStandard holds just a plain pointer and must not
            // be used once the list has been emptied.
            AddCreatedColorSpace(p);
        }
        return m_apStandard[nKind];
    }
    void AddCreatedColorSpace(PDF::CColorSpace* p) override { m_list.Add(p); }
    PDF::CFile* GetFile() override { return &m_file; }
    BSE::CBasicMap* GetColorSpaceMap() override { return m_bMap ? &m_map : nullptr; }

    CTestFile m_file;
    BSE::CBasicMap m_map;
    BSE::CIObjectArray m_list;

private:
    bool m_bMap;
    DOC::CCMS* m_pCms = nullptr;
    PDF::CColorSpace* m_apStandard[3] = {};
};

// A stand-in for the family classes, counting how often it is built.
class CFakeSpace : public PDF::CColorSpace {
public:
    // DOC::CColorSpace is a virtual base, so the most derived class has to initialise it here. It
    // is constructed before PDF::CColorSpace, which is why the CMS is fetched in this place.
    CFakeSpace(PDF::IColorSpaceOwner* pDocument, PDF::CObject* pObject)
        : DOC::CColorSpace(pDocument->GetCMS(false)), PDF::CColorSpace(pDocument, pObject) {
        // Only construction raises the counter. A call that returns an existing space leaves it
        // unchanged, so the tests can tell reuse from a new build.
        ++s_nBuilt;
    }
    int GetComponentCount() override { return 1; }
    // The same family is returned whichever family the fake was registered for, so tests recognise
    // a space by its address and not by this value.
    int GetFamily() override { return DOC::eFamilyICCBased; }
    const char* GetName() override { return "Fake"; }
    const char* GetComponentName(int) override { return nullptr; }
    bool IsGray() override { return true; }
    bool IsColored() override { return false; }
    static int s_nBuilt;
};
int CFakeSpace::s_nBuilt = 0;

// The array is accepted unread, so a build succeeds even when its contents would be no use to a
// real family class.
PDF::CColorSpace* MakeFake(PDF::IColorSpaceOwner* pDocument, CObject* pArray) { return new CFakeSpace(pDocument, pArray); }

// An Indexed stand-in that asks the factory for its base, as the real one does.
PDF::CColorSpace* MakeIndexed(PDF::IColorSpaceOwner* pDocument, CObject* pArray) {
    // This call makes the recursion of nested definitions pass through the factory at each level.
    // A null base at the innermost level therefore travels outwards, and none of the enclosing
    // spaces is built.
    PDF::CColorSpace* pBase = PDF::CreateColorSpace(pDocument, (*pArray)[1].Get());
    return pBase ? new CFakeSpace(pDocument, pArray) : nullptr;
}

// These helpers make a new object on every call, so two equal expressions give distinct objects
// with equal content, as the sharing tests require.
CObjectPtr Name(const char* s) { return new PDF::CNameObject(s); }
CObjectPtr Int(int n) { return new PDF::CIntegerObject(n); }
CObjectPtr Real(double d) { return new PDF::CRealObject(d); }
// The length is passed explicitly because lookup tables contain zero bytes, which would end a C
// string early.
CObjectPtr Str(const void* p, int n) { return new PDF::CStringObject(p, n); }

// Elements keep their order, and an empty pointer may be one of them: the Indexed key test passes
// one as the third element and still expects the lookup at index 3.
CObjectPtr Array(std::initializer_list<CObjectPtr> elements) {
    CObjectPtr a = new PDF::CArrayObject();
    for (const auto& e : elements)
        a->Add(e);
    return a;
}

CObjectPtr Dict(std::initializer_list<std::pair<const char*, CObjectPtr>> entries) {
    CObjectPtr d = new PDF::CDictionaryObject();
    for (const auto& e : entries)
        d->AddEntry(e.first, e.second);
    return d;
}

// An indirect object held in memory, with an optional value.
CObjectPtr Ref(int nNumber, CObjectPtr pValue = CObjectPtr()) {
    CObjectPtr p = new PDF::CIndirectObject(nNumber, 0, nullptr, -1, 3);
    // Without a value the object serves through its number alone: an ICCBased array with Ref(7)
    // has the key "icc_7".
    if (pValue)
        p->SetValueObject(pValue);
    return p;
}

std::string Key(CObject* p) {
    char buffer[PDF::kColorSpaceKeySize];
    return PDF::GetColorSpaceKey(p, buffer, sizeof buffer) ? buffer : "<none>";
}

class PdfColorSpace : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static and would otherwise carry over the builds of the test before.
        CFakeSpace::s_nBuilt = 0;
        for (auto f : {PDF::eCalGraySpace, PDF::eCalRGBSpace, PDF::eLabSpace, PDF::eICCBasedSpace, PDF::ePatternSpace,
                       PDF::eSeparationSpace, PDF::eDeviceNSpace, PDF::eNChannelSpace})
            PDF::SetColorSpaceFamilyFactory(f, &MakeFake);
        PDF::SetColorSpaceFamilyFactory(PDF::eIndexedSpace, &MakeIndexed);
    }
    // The factory table is shared by the whole program, so every slot is emptied again. Tests
    // outside this fixture then do not meet the fakes.
    void TearDown() override {
        for (int f = 0; f < PDF::eColorSpaceFactoryCount; ++f)
            PDF::SetColorSpaceFamilyFactory(static_cast<PDF::EColorSpaceFactory>(f), nullptr);
    }
};

} // namespace

// Full names and the abbreviations G, RGB and CMYK lead to the same spaces. Case counts: "RGB" is
// kind 1, while "rgb" gives null.
TEST_F(PdfColorSpace, NamesGiveTheStandardSpaces) {
    CTestDocument doc;
    struct {
        const char* name;
        int kind;
    } cases[] = {{"DeviceGray", 0}, {"G", 0}, {"DeviceRGB", 1}, {"RGB", 1}, {"DeviceCMYK", 2}, {"CMYK", 2},
                 {"Foo", -1},       {"rgb", -1}, {"Pattern", -1 /* the test document has no Pattern space */}};
    for (const auto& c : cases) {
        // The temporary name object lives until the end of this statement, long enough for the
        // call that takes its raw pointer.
        PDF::CColorSpace* p = PDF::CreateColorSpace(&doc, Name(c.name).Get());
        EXPECT_EQ(p, c.kind < 0 ? nullptr : doc.GetStandardColorSpace(c.kind)) << c.name;
        // Lookup by name and the factory must agree for each case, including those that give null.
        EXPECT_EQ(doc.GetColorSpaceByName(c.name), p);
    }
    EXPECT_EQ(doc.GetColorSpaceByName(nullptr), nullptr);
    // An indirect object whose value is a device name gives the standard space and no user data.
    CObjectPtr ref = Ref(4, Name("DeviceCMYK"));
    EXPECT_EQ(PDF::CreateColorSpace(&doc, ref.Get()), doc.GetStandardColorSpace(2));
    EXPECT_EQ(ref->GetUserData(), nullptr);
    // Unknown names are refused without a report, and device names never reach the family
    // factories.
    EXPECT_TRUE(doc.m_file.m_codes.empty());
    EXPECT_EQ(CFakeSpace::s_nBuilt, 0);
}

// Three kinds of leniency: a one-element device array is plain valid input, surplus elements are
// ignored but reported, and CalCMYK becomes DeviceCMYK without a report.
TEST_F(PdfColorSpace, RepairedDefinitions) {
    CTestDocument doc;
    PDF::CColorSpace* rgb = doc.GetStandardColorSpace(1);
    EXPECT_EQ(PDF::CreateColorSpace(&doc, Array({Name("DeviceRGB")}).Get()), rgb);
    EXPECT_TRUE(doc.m_file.m_codes.empty());
    EXPECT_EQ(PDF::CreateColorSpace(&doc, Array({Name("DeviceRGB"), Name("Extra")}).Get()), rgb);
    // The vector must hold exactly this one code. The count stays at 1 after CalCMYK and reaches 2
    // with the bare stream.
    EXPECT_EQ(doc.m_file.m_codes, std::vector<uint32_t>{0x83410617});
    EXPECT_EQ(PDF::CreateColorSpace(&doc, Array({Name("CalCMYK"), Dict({})}).Get()), doc.GetStandardColorSpace(2));
    EXPECT_EQ(doc.m_file.m_codes.size(), 1u);

    // A stream where a colour space is expected counts as [/ICCBased stream] and is reported.
    CObjectPtr stream = Ref(7, Dict({{"N", Int(3)}}));
    // The three bytes are no real profile. That is enough here, since MakeFake never reads them.
    stream->SetStreamObject(new PDF::CStreamObject(new BSE::CMemoryStream("icc", 3)));
    PDF::CColorSpace* fromStream = PDF::CreateColorSpace(&doc, stream.Get());
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(doc.m_file.m_codes.size(), 2u);
    // The written-out array must find the space made from the bare stream, so both forms have to
    // end in the same key. The build count of 1 confirms it.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, Array({Name("ICCBased"), stream}).Get()), fromStream);
    EXPECT_EQ(CFakeSpace::s_nBuilt, 1);
}

TEST_F(PdfColorSpace, NothingToBuild) {
    CTestDocument doc;
    // The cases cover a null pointer, objects of a wrong type, an empty array, an array that does
    // not begin with a name, and unknown family names. Each gives null, and none is reported.
    CObjectPtr cases[] = {
        CObjectPtr(), Int(3), Str("x", 1), Dict({}), Array({}), Array({Int(1), Name("DeviceRGB")}),
        Array({Name("Foo"), Name("Bar")}), Array({Name("Unknown")}),
    };
    for (const auto& c : cases)
        EXPECT_EQ(PDF::CreateColorSpace(&doc, c.Get()), nullptr);
    // The cast selects the overload that takes a pointer to a CObjectPtr; a bare nullptr would fit
    // both overloads.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, static_cast<const CObjectPtr*>(nullptr)), nullptr);
    EXPECT_TRUE(doc.m_file.m_codes.empty());
    // Without a document nothing is built.
    EXPECT_EQ(PDF::CreateColorSpace(nullptr, Name("DeviceRGB").Get()), nullptr);
    EXPECT_EQ(PDF::CreateColorSpace(nullptr, Array({Name("ICCBased"), Ref(3)}).Get()), nullptr);
    // A family whose class is not there yet gives none.
    PDF::SetColorSpaceFamilyFactory(PDF::eLabSpace, nullptr);
    EXPECT_EQ(PDF::CreateColorSpace(&doc, Array({Name("Lab"), Dict({})}).Get()), nullptr);
}

TEST_F(PdfColorSpace, EqualDefinitionsShareOneSpace) {
    CTestDocument doc;
    CObjectPtr profile = Ref(7);
    // Two separate arrays refer to the same profile object. The key uses its number, so both have
    // "icc_7" and the second call finds the space of the first.
    CObjectPtr direct1 = Array({Name("ICCBased"), profile}), direct2 = Array({Name("ICCBased"), profile});
    PDF::CColorSpace* a = PDF::CreateColorSpace(&doc, direct1.Get());
    ASSERT_TRUE(a);
    EXPECT_EQ(PDF::CreateColorSpace(&doc, direct2.Get()), a);
    // An indirect array holding the same definition shares it too, and keeps it as user data.
    CObjectPtr indirect = Ref(9, Array({Name("ICCBased"), profile}));
    EXPECT_EQ(PDF::CreateColorSpace(&doc, indirect.Get()), a);
    // The cast brings the space to the type in which user data is held, so the comparison is
    // between pointers to the same base.
    EXPECT_EQ(indirect->GetUserData(), static_cast<PDF::CPtrSemanticObject*>(a));
    EXPECT_EQ(PDF::CreateColorSpace(&doc, &indirect), a);
    EXPECT_EQ(CFakeSpace::s_nBuilt, 1);
    // The direct arrays and the value of the indirect one share a single map entry, although
    // object 9 itself would have the key "R_9".
    EXPECT_EQ(doc.m_map.GetCount(), 1);

    // The other way round: the indirect array first.
    CTestDocument doc2;
    CObjectPtr indirect2 = Ref(10, Array({Name("ICCBased"), Ref(8)}));
    PDF::CColorSpace* b = PDF::CreateColorSpace(&doc2, indirect2.Get());
    ASSERT_TRUE(b);
    // Indexing the indirect object reaches into its array, so this array refers to the very same
    // object 8 and gets the key "icc_8".
    CObjectPtr direct3 = Array({Name("ICCBased"), (*indirect2)[1]});
    EXPECT_EQ(PDF::CreateColorSpace(&doc2, direct3.Get()), b);
    // The counter runs across documents: one build for doc and one for doc2, whose map starts
    // empty.
    EXPECT_EQ(CFakeSpace::s_nBuilt, 2);

    // CalGray arrays with the same numbers share one object.
    CObjectPtr g1 = Array({Name("CalGray"), Dict({{"WhitePoint", Array({Real(0.9505), Int(1), Real(1.089)})}})});
    CObjectPtr g2 = Array({Name("CalGray"), Dict({{"WhitePoint", Array({Real(0.9505), Int(1), Real(1.089)})}})});
    // The two dictionaries are different objects, so the match rests on the printed numbers.
    // Together they add one build, which takes the counter from 2 to 3.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, g1.Get()), PDF::CreateColorSpace(&doc, g2.Get()));
    EXPECT_EQ(CFakeSpace::s_nBuilt, 3);

    // Without a key (Lab), or without the map, every direct call builds again.
    CObjectPtr lab = Array({Name("Lab"), Dict({{"WhitePoint", Array({Int(1), Int(1), Int(1)})}})});
    PDF::CColorSpace* l1 = PDF::CreateColorSpace(&doc, lab.Get());
    PDF::CColorSpace* l2 = PDF::CreateColorSpace(&doc, lab.Get());
    EXPECT_NE(l1, l2);
    CTestDocument noMap(false);
    EXPECT_NE(PDF::CreateColorSpace(&noMap, direct1.Get()), PDF::CreateColorSpace(&noMap, direct1.Get()));
    // ...but an indirect definition is found again through its user data.
    CObjectPtr labRef = Ref(11, lab);
    // The order in which the two arguments are evaluated is open, but it does not matter:
    // whichever runs first builds the space, and the other finds it in the user data of object 11.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, labRef.Get()), PDF::CreateColorSpace(&doc, labRef.Get()));
}

TEST_F(PdfColorSpace, KeysTooLongAreNoKeys) {
    CTestDocument doc;
    // 1e250 prints with 251 digits: the key does not fit, the space is built on every call.
    CObjectPtr big = Array({Name("CalGray"), Dict({{"WhitePoint", Array({Real(1e250), Int(1), Int(1)})}})});
    EXPECT_EQ(Key(big.Get()), "<none>");
    PDF::CColorSpace* a = PDF::CreateColorSpace(&doc, big.Get());
    PDF::CColorSpace* b = PDF::CreateColorSpace(&doc, big.Get());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // A space without a key is still usable, but it must leave no entry in the map, where a
    // cut-off key could match a different definition.
    EXPECT_EQ(doc.m_map.GetCount(), 0);
    // The size limit: 0 < n < size.
    char small[11];
    // "/DeviceGray" has 11 characters and needs 12 bytes with its terminating zero, so it is
    // refused. "/DeviceRGB" has 10 and fills the 11 bytes exactly.
    EXPECT_FALSE(PDF::GetColorSpaceKey(Name("DeviceGray").Get(), small, sizeof small));
    EXPECT_TRUE(PDF::GetColorSpaceKey(Name("DeviceRGB").Get(), small, sizeof small));
    EXPECT_STREQ(small, "/DeviceRGB");
    EXPECT_FALSE(PDF::GetColorSpaceKey(Name("DeviceRGB").Get(), nullptr, 0));
}

// Indirect parts enter a key by object number, and numbers are printed with three decimals and no
// separator: 0.9505, 1 and 1.089 give "0.9511.0001.089". Absent entries count with their defaults,
// so a CalGray without Gamma ends in "1.000". A one-element array has the key of its element.
TEST(ColorSpaceKey, Formats) {
    // Indexed with a highest index of 1 over three components needs (1 + 1) * 3 = 6 bytes. A
    // direct table goes into the key as 32 hex digits, an indirect one as its object number.
    const unsigned char lookup[6] = {0xFF, 0, 0, 0, 0xFF, 0};
    // With the NChannel subtype the same names, alternate and function get another prefix and
    // other hex digits, so the space is not confused with the plain DeviceN one.
    CObjectPtr colorants = Dict({{"A", Ref(11)}});
    struct {
        CObjectPtr object;
        const char* key;
    } cases[] = {
        {Name("DeviceRGB"), "/DeviceRGB"},
        {Ref(12, Name("DeviceRGB")), "R_12"},
        {Array({Name("DeviceCMYK")}), "/DeviceCMYK"},
        {Array({Ref(5)}), "R_5"},
        {Array({Name("ICCBased"), Ref(7)}), "icc_7"},
        {Array({Name("ICCBased"), Dict({})}), "<none>"},
        {Array({Name("CalGray"), Dict({{"WhitePoint", Array({Real(0.9505), Int(1), Real(1.089)})}})}),
         "CG_0.9511.0001.089_0.0000.0000.000_1.000"},
        {Array({Name("CalGray"), Dict({{"WhitePoint", Array({Int(1), Int(1), Int(1)})}, {"Gamma", Real(2.2)}})}),
         "CG_1.0001.0001.000_0.0000.0000.000_2.200"},
        {Array({Name("CalRGB"), Dict({})}),
         "CR_0.0000.0000.000_0.0000.0000.000_1.0001.0001.000_1.0000.0000.0000.0001.0000.0000.0000.0001.000"},
        {Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str(lookup, 6)}),
         "I_/DeviceRGB_1_9c96b213c58780a6d2b5f81b93be341e"},
        {Array({Name("I"), Name("DeviceRGB"), Int(255), Ref(5)}), "I_/DeviceRGB_255_5"},
        {Array({Name("Indexed"), Name("DeviceRGB"), Int(1)}), "<none>"},
        {Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Int(3)}), "<none>"},
        {Array({Name("Indexed"), Array({Name("Lab"), Dict({})}), Int(1), Ref(5)}), "<none>"},
        {Array({Name("Indexed"), Name("DeviceGray"), CObjectPtr(), Ref(6)}), "I_/DeviceGray_0_6"},
        {Array({Name("Separation"), Name("Spot"), Name("DeviceCMYK"), Ref(8)}), "S_Spot_/DeviceCMYK_8"},
        {Array({Name("Separation"), Int(1), Name("DeviceCMYK"), Ref(8)}), "S__/DeviceCMYK_8"},
        {Array({Name("Separation"), Name("Spot"), Name("DeviceCMYK"), Dict({})}), "<none>"},
        {Array({Name("Pattern"), Name("DeviceRGB")}), "P_/DeviceRGB"},
        {Array({Name("Pattern")}), "/Pattern"},
        {Array({Name("DeviceN"), Array({Name("A"), Name("B")}), Name("DeviceCMYK"), Ref(8)}),
         "DN_/DeviceCMYK_8_fc5f0b1f4c623a5427604b8f80992845"},
        {Array({Name("DeviceN"), Array({Name("A"), Name("B")}), Name("DeviceCMYK"), Ref(8),
                Dict({{"Subtype", Name("NChannel")}, {"Colorants", colorants}})}),
         "NC_/DeviceCMYK_8_4d9ffbfee5ac1651f04014819b17ea60"},
        {Array({Name("DeviceN"), Array({Name("A"), Int(2)}), Name("DeviceCMYK"), Ref(8)}), "<none>"},
        {Array({Name("Lab"), Dict({})}), "<none>"},
        {Array({Name("DeviceRGB"), Name("Extra")}), "<none>"},
        {Array({Int(1), Int(2)}), "<none>"},
        {Int(4), "<none>"},
        {CObjectPtr(), "<none>"},
    };
    // One part without a key leaves the whole without one: Indexed over Lab fails because Lab has
    // none, and a direct ICCBased or Separation dictionary fails because it has no object number.
    for (const auto& c : cases)
        EXPECT_EQ(Key(c.object.Get()), c.key);
}

TEST_F(PdfColorSpace, HostileNestingEnds) {
    CTestDocument doc;
    // An indirect Indexed array whose base is itself.
    CObjectPtr self = Ref(5);
    // MakeIndexed asks the factory for element 1, which is this same object. Its user data is not
    // set while it is still being built, so the factory itself has to end the recursion.
    self->SetValueObject(Array({Name("Indexed"), self, Int(1), Str("\0\0\0", 3)}));
    EXPECT_EQ(PDF::CreateColorSpace(&doc, self.Get()), nullptr);
    // Very deep direct nesting.
    CObjectPtr deep = Name("DeviceRGB");
    // Each pass wraps the previous object once more, giving 2000 levels around one device name.
    // Both the key and the factory must cope with this without using up the stack.
    for (int i = 0; i < 2000; ++i)
        deep = Array({Name("Pattern"), deep});
    EXPECT_EQ(Key(deep.Get()), "<none>");
    EXPECT_NE(PDF::CreateColorSpace(&doc, deep.Get()), nullptr); // the Pattern stand-in needs no base
    CObjectPtr deepIndexed = Name("DeviceRGB");
    for (int i = 0; i < 2000; ++i)
        deepIndexed = Array({Name("Indexed"), deepIndexed, Int(1), Ref(3)});
    // Unlike the Pattern fake, each Indexed level needs its base, so a refusal deep inside becomes
    // null for the outermost array.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, deepIndexed.Get()), nullptr);
    // Shallow nesting is fine.
    CObjectPtr indexed = Array({Name("Indexed"), Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Ref(3)}), Int(1), Ref(4)});
    // Two levels must still build, which shows that the nulls above come from the depth or the
    // cycle and not from nesting as such.
    EXPECT_NE(PDF::CreateColorSpace(&doc, indexed.Get()), nullptr);
    self->SetValueObject(CObjectPtr()); // break the cycle
}

TEST_F(PdfColorSpace, DestructionClearsTheCaches) {
    // Declared outside the block so that it outlives the document and its user data can be
    // examined afterwards.
    CObjectPtr indirect = Ref(9, Array({Name("ICCBased"), Ref(7)}));
    {
        CTestDocument doc;
        CObjectPtr direct = Array({Name("ICCBased"), Ref(8)});
        ASSERT_TRUE(PDF::CreateColorSpace(&doc, direct.Get()));
        ASSERT_TRUE(PDF::CreateColorSpace(&doc, indirect.Get()));
        // The direct array is entered as "icc_8" and the value of the indirect one as "icc_7",
        // hence two entries.
        EXPECT_EQ(doc.m_map.GetCount(), 2);
        EXPECT_NE(indirect->GetUserData(), nullptr);
        // Emptying the list destroys the spaces while the map still exists, so each can take its
        // key out. The RemoveAll in the document's destructor then finds an empty list.
        doc.m_list.RemoveAll(); // the document closes
        EXPECT_EQ(doc.m_map.GetCount(), 0) << "both keys are gone, also the one of the indirect array's value";
    }
    // The object holds no space any more. A pointer left here would be taken for a finished space
    // at the next lookup, after that space is gone.
    EXPECT_EQ(indirect->GetUserData(), nullptr);
}

TEST_F(PdfColorSpace, DeviceSpaces) {
    CTestDocument doc;
    // The kind passed to GetStandardColorSpace is also the family number, so one loop variable
    // serves for both checks.
    for (int kind = 0; kind < 3; ++kind) {
        PDF::CColorSpace* p = doc.GetStandardColorSpace(kind);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->GetObject());
        EXPECT_TRUE(p->GetObject()->IsName());
        EXPECT_STREQ(p->GetObject()->GetName(), p->GetName());
        EXPECT_EQ(p->GetFamily(), kind);
        EXPECT_EQ(p->GetAlternate(), nullptr);
        EXPECT_EQ(p->GetBase(), nullptr);
        EXPECT_EQ(p->GetAlternateColorSpace(), nullptr);
        EXPECT_EQ(p->GetBaseColorSpace(), nullptr);
        EXPECT_EQ(p->GetDocument(), &doc);
        EXPECT_EQ(p->GetCMS(), doc.GetCMS(false));
        EXPECT_NE(p->GetProfile(), nullptr);
        EXPECT_FALSE(p->IsChecked());
        p->SetChecked(true);
        EXPECT_TRUE(p->IsChecked());
        p->Flush(); // a direct name: nothing to write
        EXPECT_EQ(p->GetComponentCount(), kind == 0 ? 1 : kind == 1 ? 3 : 4);
    }
    // Conversions of the DOC side work through the PDF classes.
    unsigned char g = 200, cmyk[4];
    // One pixel is converted: one gray byte in, four CMYK bytes out. Black is the complement of
    // gray, 255 - 200 = 55.
    ASSERT_TRUE(doc.GetStandardColorSpace(0)->ConvertToCMYK(&g, cmyk, 1));
    EXPECT_EQ(cmyk[3], 55);
}

TEST(EncodeHex, Digits) {
    const unsigned char bytes[3] = {0x00, 0xAB, 0x7F};
    char out[7];
    // Three bytes give six digits plus the terminating zero, exactly the 7 bytes of the buffer.
    ASSERT_TRUE(PDF::EncodeHex(bytes, 3, out, sizeof out));
    EXPECT_STREQ(out, "00ab7f");
    // Six bytes hold the digits but not the terminating zero. The size has to be checked before
    // anything is written, so the old content stays whole.
    char small[6] = "xxxxx";
    EXPECT_FALSE(PDF::EncodeHex(bytes, 3, small, sizeof small));
    EXPECT_STREQ(small, "xxxxx");
}
