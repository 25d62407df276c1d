// DeviceN: names, the tint transform into the alternate, the colorant map with its spot
// colorant walk, and AddColorant.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "colour/devicen.h"
#include "colour/separation.h"
#include "colourspace_test_util.h"
#include "pdf/objects/indirect.h"

using pdfa_test::CColorTestDocument;

namespace {

// A PostScript calculator function with two inputs and four outputs. Its program only pushes two
// zeros, so the stack ends as tint 0, tint 1, 0, 0.
const char* kTint = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >> stream { 0 0 } endstream";

// Builds a Separation whose tint function is linear in cyan: with N 1, a tint of 0.5 gives 0.5, 0,
// 0, 0.
std::string Sep(const char* name) {
    return std::string("[/Separation /") + name + " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]";
}

// Collects the colorant names in walk order until GetNext gives null. The limit of 10 lets a walk
// that never ends fail the comparison instead of hanging the test.
std::vector<std::string> Walk(PDF::CDeviceNColorSpace* p) {
    std::vector<std::string> names;
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> e = p->GetSpotColorants();
    for (int i = 0; i < 10; ++i) {
        BSE::CObjectPtr<DOC::ISeparationColorSpace> s = e->GetNext();
        if (!s.Get())
            break;
        names.push_back(dynamic_cast<PDF::CSeparationColorSpace*>(s.Get())->GetColorant().GetString());
    }
    return names;
}

TEST(DeviceN, TintTransform) {
    CColorTestDocument doc;
    // The function gives C = tint 0, M = tint 1, then Y = K = 0.
    PDF::CColorSpace* p = doc.Make(std::string("[/DeviceN [/Cyan /Magenta] /DeviceCMYK ") + kTint + "]");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetComponentCount(), 2);
    EXPECT_EQ(p->GetFamily(), 11);
    EXPECT_STREQ(p->GetComponentName(1), "Magenta");
    EXPECT_EQ(p->GetComponentName(2), nullptr);
    const double v[2] = {0.5, 1};
    double cmyk[4];
    ASSERT_TRUE(p->ToCMYK(v, cmyk));
    EXPECT_NEAR(cmyk[0], 0.5, 1.0 / 255);
    EXPECT_NEAR(cmyk[1], 1, 1e-9);
    EXPECT_EQ(cmyk[3], 0);
    // Two pixels of two bytes each: full Cyan alone, then full Magenta alone.
    const unsigned char src[4] = {255, 0, 0, 255};
    unsigned char out[8];
    ASSERT_TRUE(p->ConvertToCMYK(src, out, 2));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), (std::vector<unsigned char>{255, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_TRUE(p->IsColored());

    // Without a tint function the space is still created, but there is no way to the alternate
    // space, so conversions return false.
    PDF::CColorSpace* q = doc.Make("[/DeviceN [/A /B] /DeviceCMYK]");
    double rgb[3];
    EXPECT_FALSE(q->ToRGB(v, rgb));
    EXPECT_FALSE(q->ConvertToCMYK(src, out, 2));
}

TEST(DeviceN, HostileNames) {
    CColorTestDocument doc;
    std::string names = "[";
    for (int i = 0; i < 40; ++i)
        names += "/N" + std::to_string(i) + " ";
    names += "]";
    PDF::CColorSpace* p = doc.Make("[/DeviceN " + names + " /DeviceCMYK " + kTint + "]");
    ASSERT_NE(p, nullptr);
    // A list of 40 names is refused as a whole. The space exists with 0 components, not with a
    // shortened list.
    EXPECT_EQ(p->GetComponentCount(), 0);
}

TEST(DeviceN, SpotColorants) {
    CColorTestDocument doc;
    auto* p = dynamic_cast<PDF::CDeviceNColorSpace*>(
        doc.Make("[/DeviceN [/A /B] /DeviceCMYK " + std::string(kTint) + " << /Colorants << /B " + Sep("B") + " /X 5 /A " +
                 Sep("A") + " >> >>]"));
    ASSERT_NE(p, nullptr);
    // The order is that of the Colorants dictionary, B before A, and not that of the name list.
    // The number under X is no colour space and does not appear.
    EXPECT_EQ(Walk(p), (std::vector<std::string>{"B", "A"}));
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> e = p->GetSpotColorants();
    EXPECT_TRUE(e->GetNext().Get());
    EXPECT_TRUE(e->GetNext().Get());
    EXPECT_FALSE(e->GetNext().Get());
    // The end is stable: further calls keep returning null until Reset starts the walk again.
    EXPECT_FALSE(e->GetNext().Get());
    e->Reset();
    EXPECT_TRUE(e->GetNext().Get());

    // A colorant whose space was dropped (null) is passed over, not taken for the end.
    p->GetColorants().SetAt("B", nullptr);
    EXPECT_EQ(Walk(p), (std::vector<std::string>{"A"}));
    auto* b1 = dynamic_cast<PDF::CSeparationColorSpace*>(doc.Make(Sep("B")));
    // The key B still exists with a null value, so the new space fills that place and B comes
    // first again, not last.
    p->AddColorant(b1);
    // Through the document model's interface: the same walk, and other kinds are ignored.
    auto* pInterface = static_cast<DOC::INChannelColorSpace*>(p);
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>> pModelWalk =
        pInterface->CreateColorantExtractor();
    ASSERT_TRUE(pModelWalk);
    EXPECT_EQ(dynamic_cast<PDF::CSeparationColorSpace*>(pModelWalk->GetNext().Get()), b1);
    // A null colorant is ignored, and the walk below is unchanged by it.
    pInterface->AddColorant(nullptr);
    EXPECT_EQ(Walk(p), (std::vector<std::string>{"B", "A"}));

    auto* c = dynamic_cast<PDF::CSeparationColorSpace*>(doc.Make(Sep("C")));
    auto* b2 = dynamic_cast<PDF::CSeparationColorSpace*>(doc.Make(Sep("B") ));
    p->AddColorant(c);
    // B is already in the map, so the name is not listed twice and keeps its place, while the new
    // name C goes to the end.
    p->AddColorant(b2);
    EXPECT_EQ(Walk(p), (std::vector<std::string>{"B", "A", "C"}));

    // Without an attributes dictionary the extractor is still a valid object, and its walk is
    // empty.
    auto* none = dynamic_cast<PDF::CDeviceNColorSpace*>(doc.Make(std::string("[/DeviceN [/A] /DeviceCMYK ") + kTint + "]"));
    EXPECT_TRUE(Walk(none).empty());
}

TEST(DeviceN, AddColorantMakesAttributes) {
    CColorTestDocument doc;
    auto* p = dynamic_cast<PDF::CDeviceNColorSpace*>(doc.Make(std::string("[/DeviceN [/S] /DeviceCMYK ") + kTint + "]"));
    ASSERT_NE(p, nullptr);
    auto* s = dynamic_cast<PDF::CSeparationColorSpace*>(doc.Make(Sep("S")));
    p->AddColorant(s);
    PDF::CObject* a = p->GetObject();
    // The array had four entries. AddColorant appended the attributes dictionary as the fifth, at
    // index 4.
    ASSERT_EQ(a->GetSize(), 5);
    PDF::CObjectPtr attributes = (*a)[4];
    ASSERT_TRUE(attributes && attributes->IsDictionary());
    EXPECT_TRUE(PDF::IsName(attributes["Subtype"].Get(), "DeviceN"));
    // The dictionary holds the Separation's own object and not a copy of it.
    EXPECT_EQ(attributes["Colorants"]["S"].Get(), s->GetObject());
    EXPECT_EQ(Walk(p), std::vector<std::string>{"S"});
}

TEST(DeviceN, DefinitionsThatReferToThemselvesEnd) {
    CColorTestDocument doc;
    // An indirect DeviceN array with many colorants that are Separations over the array itself:
    // building ends quickly, with every colorant in the map.
    PDF::CObjectPtr self = new PDF::CIndirectObject(3001, 0, nullptr, -1, 3);
    PDF::CObjectPtr array = pdfa_test::ParseObject("[/DeviceN [/A] /DeviceCMYK " + std::string(kTint) +
                                                   " << /Colorants << >> >>]");
    PDF::CObjectPtr colorants = array[4]["Colorants"];
    for (int i = 0; i < 30; ++i) {
        PDF::CObjectPtr sep = pdfa_test::ParseObject(Sep("S"));
        // Index 2 of a Separation array is its alternate space. Pointing it at the DeviceN array
        // means that building each colorant leads back to the start, which would multiply by 30 at
        // every level if nothing stopped it.
        sep->SetAt(2, self);
        colorants->AddEntry(("S" + std::to_string(i)).c_str(), sep);
    }
    colorants->AddEntry("Self", self);
    // This closes the cycle, so it has to come after the colorants are filled in.
    self->SetValueObject(array);
    const auto start = std::chrono::steady_clock::now();
    auto* p = dynamic_cast<PDF::CDeviceNColorSpace*>(doc.Make(self));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_NE(p, nullptr);
    // A second request for the same object returns the space already built.
    EXPECT_EQ(PDF::CreateColorSpace(&doc, self.Get()), p);
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> e = p->GetSpotColorants();
    auto* first = dynamic_cast<PDF::CSeparationColorSpace*>(e->GetNext().Get());
    ASSERT_NE(first, nullptr);
    // The first colorant was taken above, so the count starts at 1. The limit of 100 ends a walk
    // that does not stop by itself.
    int n = 1;
    while (n < 100 && e->GetNext().Get())
        ++n;
    // The 30 Separations are all there. The entry Self is a DeviceN space and is not part of the
    // walk.
    EXPECT_EQ(n, 30);
    // The objects refer to each other: the test breaks the cycle.
    array[4]->DeleteEntry("Colorants");
}

} // namespace
