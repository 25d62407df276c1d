// Output intents (profile stream, version check by PDF/A part, colour model read back) and
// developer extensions; the output-intent model of every corpus file against the header of its
// first GTS_PDFA1 profile.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "../../common/corpus_files.h"
#include "../../common/qpdf_oracle.h"
#include "../objects/tool_test_util.h"
#include "colour/lcms.h"
#include "document_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

using doctest::SCreated;
using doctest::SOpened;

// Writes the profile to a memory stream and copies it out. Reset() has to come between writing and
// reading, because the position is at the end after Write. A null profile fails the expectation
// and gives an empty string.
std::string ProfileBytes(DOC::ClcmsProfile* p) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    EXPECT_TRUE(p != nullptr && p->Write(pData.Get()));
    std::string s(static_cast<size_t>(pData->GetLength()), '\0');
    pData->Reset();
    pData->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

std::string RGBProfile() {
    // The created profile is owned here and freed on return; the caller keeps only the copied
    // bytes.
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInRGBProfile());
    return ProfileBytes(p.get());
}
std::string GrayProfile() {
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInGrayProfile());
    return ProfileBytes(p.get());
}
std::string CMYKProfile() {
    size_t n = 0;
    // The CMYK profile comes as a ready block of bytes, with its length set in n by the call. It
    // is copied and not freed here, unlike the two created profiles.
    const unsigned char* p = DOC::Clcms::GetBuiltInCMYKProfileData(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}
// The profile with its header version's major byte set.
std::string WithVersion(std::string profile, unsigned char major) {
    // Byte 8 of an ICC header holds the major version. Nothing else changes, so the profile stays
    // the same apart from the version it claims. The string must be longer than 8 bytes.
    profile[8] = static_cast<char>(major);
    return profile;
}

std::string Decoded(PDF::CObject* p) {
    std::string out;
    // A null object or a missing decoded stream fails the expectation and gives an empty string;
    // the IsNull() test keeps ReadAll from running on a null stream.
    BSE::CObjectPtr<PDF::IByteStream> s(p != nullptr ? p->OnGetDecodedStream() : nullptr);
    EXPECT_TRUE(!s.IsNull() && readertest::ReadAll(s.Get(), out));
    return out;
}

TEST(OutputIntent, ProfileStreamAndIntentEntries) {
    SCreated doc(0x1701);
    ASSERT_TRUE(doc.m_bCreated);
    const std::string profile = CMYKProfile();
    PDF::CObjectPtr pStream = doc->CreateOutputIntent(readertest::MemoryOf(profile).Get());
    ASSERT_FALSE(pStream.IsNull());
    // A CMYK profile has four colour components, hence N is 4. The model checked below is also 4,
    // but it is a separate code: RGB has three components and model 2.
    EXPECT_EQ(pStream["N"]->GetIntegerValue(), 4);
    EXPECT_STREQ(pStream["Filter"]->GetName(), "FlateDecode");
    // The stream is Flate-compressed, so it is decoded first and then has to match the input byte
    // for byte.
    EXPECT_EQ(Decoded(pStream), profile);
    EXPECT_EQ(doc->GetOutputIntentModel(), 4);
    // CreateOutputIntent returns the profile stream; the intent dictionary is something it adds to
    // the catalog by itself.
    PDF::CObjectPtr pIntent = doc->GetCatalog()["OutputIntents"][0];
    ASSERT_FALSE(pIntent.IsNull());
    EXPECT_STREQ(pIntent["S"]->GetName(), "GTS_PDFA1");
    EXPECT_STREQ(pIntent["Type"]->GetName(), "OutputIntent");
    // One text entered three times.
    EXPECT_EQ(pIntent["OutputCondition"]->GetStringValue(), pIntent["Info"]->GetStringValue());
    EXPECT_EQ(pIntent["OutputCondition"]->GetStringValue(), pIntent["OutputConditionIdentifier"]->GetStringValue());
    const std::string bytes = doc.Finish();

    SOpened back(bytes);
    ASSERT_TRUE(back.m_bOpened);
    // On the reopened document the model has to come from the file, as nothing is left of the call
    // that created the intent.
    back->GetOutputIntentProfile();
    EXPECT_EQ(back->GetOutputIntentModel(), 4);
}

TEST(OutputIntent, GrayProfileWritesNothing) {
    SCreated doc(0x1701);
    ASSERT_TRUE(doc.m_bCreated);
    // Creates a probe object to learn the next object number. If it gets 7, the probe after the
    // refused call must get 8; a stream left behind by the refusal would have taken 8 and pushed
    // the probe to 9.
    const int nBefore = doc->GetFile()->CreateIndirectObject(0, 0, 3)->GetObjNumber();
    EXPECT_TRUE(doc->CreateOutputIntent(readertest::MemoryOf(GrayProfile()).Get()).IsNull());
    EXPECT_EQ(doc->GetFile()->CreateIndirectObject(0, 0, 3)->GetObjNumber(), nBefore + 1);
    EXPECT_TRUE(doc->GetCatalog()["OutputIntents"].IsNull());
}

TEST(OutputIntent, ProfileVersionByPart) {
    struct SCase {
        int nCompliance;
        unsigned char nMajor;
        bool bAccepted;
    };
    // For 0x1401 major version 2 passes and 4 is refused; for 0x1701 and 0x1711 version 4 passes,
    // and for 0x1701 version 5 is refused. The last two rows show that 0 and 0x1700 accept version
    // 4 as well.
    const SCase cases[] = {{0x1401, 2, true}, {0x1401, 4, false}, {0x1701, 4, true}, {0x1711, 4, true},
                           {0x1701, 5, false}, {0x1401, 5, false}, {0, 4, true}, {0x1700, 4, true}};
    for (const SCase& c : cases) {
        SCreated doc(c.nCompliance);
        ASSERT_TRUE(doc.m_bCreated);
        // The same RGB profile is used in each case with only its version byte changed, so the
        // version alone decides the result.
        const bool bAdded = !doc->CreateOutputIntent(readertest::MemoryOf(WithVersion(RGBProfile(), c.nMajor)).Get()).IsNull();
        // The cast to int prints the version as a number; an unsigned char would be printed as a
        // character.
        EXPECT_EQ(bAdded, c.bAccepted) << std::hex << c.nCompliance << " v" << int(c.nMajor);
        // A refused profile must leave no OutputIntents entry behind.
        EXPECT_EQ(doc->GetCatalog()["OutputIntents"].IsNull(), !c.bAccepted);
    }
}

TEST(OutputIntent, ModelOfFirstPdfaIntent) {
    using readertest::MakePdf;
    const std::string rgb = RGBProfile();
    // Length counts the data only, not the line break before endstream. It is taken from the
    // string's size, so binary data with zero bytes works too.
    auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // Only a GTS_PDFX intent: none usable.
    SOpened pdfx(MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 3 0 R >>] >>",
                          "<< /Type /Pages /Kids [] /Count 0 >>", stream(rgb)}));
    ASSERT_TRUE(pdfx.m_bOpened);
    // 11 is the answer when no usable profile is found. It can't be 0, since 0 is the model of a
    // gray profile, as the third document shows.
    EXPECT_EQ(pdfx->GetOutputIntentModel(), 11);
    // Two PDF/A intents: the first counts.
    SOpened two(MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 4 0 R >> "
                         "<< /S /GTS_PDFA1 /DestOutputProfile 3 0 R >> << /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>] >>",
                         "<< /Type /Pages /Kids [] /Count 0 >>", stream(rgb), stream(CMYKProfile())}));
    ASSERT_TRUE(two.m_bOpened);
    // The array holds PDF/X with CMYK, PDF/A with RGB, then PDF/A with CMYK. Only the middle one
    // gives 2; taking the first entry of the array or the last PDF/A entry would give 4.
    EXPECT_EQ(two->GetOutputIntentModel(), 2);
    SOpened gray(MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 3 0 R >>] >>",
                          "<< /Type /Pages /Kids [] /Count 0 >>", stream(GrayProfile())}));
    ASSERT_TRUE(gray.m_bOpened);
    // Reading accepts a gray profile, although CreateOutputIntent refuses to write one.
    EXPECT_EQ(gray->GetOutputIntentModel(), 0);
    SOpened broken(MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 3 0 R >>] >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>", stream("not a profile")}));
    ASSERT_TRUE(broken.m_bOpened);
    // The intent itself is well formed here, but its profile data can't be parsed, which gives the
    // same answer as having no intent.
    EXPECT_EQ(broken->GetOutputIntentModel(), 11);
}

TEST(Extensions, BaseVersionAndLevel) {
    struct SCase {
        const char* szExisting; // entry of the prefix, or null
        const char* szBase;     // expected BaseVersion
        int nLevel;             // expected ExtensionLevel
    };
    // Base version and level are raised separately and never lowered. An existing 1.6 with level 5
    // becomes 1.7 but keeps 5, and 2.0 without a level stays 2.0 and gets 3. A name that is no
    // version counts as absent, so /seven becomes 1.7, and its level 1 rises to 3.
    const SCase cases[] = {{nullptr, "1.7", 3},
                           {"<< /BaseVersion /1.7 /ExtensionLevel 5 >>", "1.7", 5},
                           {"<< /BaseVersion /1.6 /ExtensionLevel 5 >>", "1.7", 5},
                           {"<< /BaseVersion /seven /ExtensionLevel 1 >>", "1.7", 3},
                           {"<< /BaseVersion /2.0 >>", "2.0", 3}};
    for (const SCase& c : cases) {
        SCreated doc;
        ASSERT_TRUE(doc.m_bCreated);
        if (c.szExisting != nullptr) {
            PDF::CObjectPtr pExt(new PDF::CDictionaryObject());
            // The existing entry is parsed from PDF syntax in a small helper document, whose
            // catalog holds it under X. This lets the table carry malformed entries such as /seven
            // as plain text.
            SOpened parsed(readertest::MakePdf({std::string("<< /X ") + c.szExisting + " >>"}));
            pExt->AddEntry("ADBE", parsed->GetCatalog()["X"]);
            // The prepared dictionary has to be in the catalog before AddExtension runs, as that
            // call is to merge with it.
            doc->GetCatalog()->AddEntry("Extensions", pExt);
        }
        doc->AddExtension("ADBE", PDF::CVersion(1, 7), 3);
        PDF::CObjectPtr pEntry = doc->GetCatalog()["Extensions"]["ADBE"];
        ASSERT_FALSE(pEntry.IsNull());
        EXPECT_STREQ(pEntry["BaseVersion"]->GetName(), c.szBase) << (c.szExisting ? c.szExisting : "none");
        EXPECT_EQ(pEntry["ExtensionLevel"]->GetIntegerValue(), c.nLevel);
    }
}

// The colour model of the first GTS_PDFA1 profile, read from the header bytes that qpdf decodes.
int HeaderModel(const std::string& path) {
    // The result is -1 when qpdf gives no usable JSON, so that the caller can skip the file; 11
    // when there is no usable PDF/A profile; otherwise 0, 2 or 4 for gray, RGB and CMYK.
    const tooltest::SRun r = tooltest::Shell("timeout 20 qpdf --json=2 --json-key=qpdf " + tooltest::Quoted(path) +
                                             " 2>/dev/null");
    tooltest::SJson root;
    if ((r.m_nExit != 0 && r.m_nExit != 3) || !tooltest::CJsonReader(r.m_out).Read(root))
        return -1;
    const tooltest::SJson* pQpdf = root.Find("qpdf");
    if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
        return -1;
    // In version 2 of qpdf's JSON the "qpdf" array holds a header first and the map of objects
    // second.
    const tooltest::SJson* pObjects = &pQpdf->m_elements[1];
    const tooltest::SJson* pTrailer = pObjects->Find("trailer");
    const tooltest::SJson* pTrailerValue = pTrailer != nullptr ? pTrailer->Find("value") : nullptr;
    const tooltest::SJson* pRootRef = pTrailerValue != nullptr ? pTrailerValue->Find("/Root") : nullptr;
    // Looks up a reference such as "4 0 R" under the key "obj:4 0 R". Plain objects carry a
    // "value"; for a stream its dictionary is returned. An unknown reference gives null.
    auto object = [&](const std::string& ref) -> const tooltest::SJson* {
        const tooltest::SJson* p = pObjects->Find(("obj:" + ref).c_str());
        if (p == nullptr)
            return nullptr;
        const tooltest::SJson* v = p->Find("value");
        if (v != nullptr)
            return v;
        const tooltest::SJson* s = p->Find("stream");
        return s != nullptr ? s->Find("dict") : nullptr;
    };
    // Follows a single reference, recognised as a string that ends in " R". Direct values and null
    // pass through unchanged, so callers can use it on entries that may be either.
    auto resolve = [&](const tooltest::SJson* p) -> const tooltest::SJson* {
        return p != nullptr && p->m_type == tooltest::SJson::eString && p->m_text.size() > 2 &&
                       p->m_text.compare(p->m_text.size() - 2, 2, " R") == 0
                   ? object(p->m_text)
                   : p;
    };
    const tooltest::SJson* pCatalog = pRootRef != nullptr ? object(pRootRef->m_text) : nullptr;
    const tooltest::SJson* pIntents = pCatalog != nullptr ? resolve(pCatalog->Find("/OutputIntents")) : nullptr;
    if (pIntents == nullptr)
        return 11;
    // Only the first GTS_PDFA1 intent decides: each path after the /S test returns, even when its
    // profile is missing or unreadable.
    for (const tooltest::SJson& e : pIntents->m_elements) {
        const tooltest::SJson* pIntent = resolve(&e);
        const tooltest::SJson* pS = pIntent != nullptr ? pIntent->Find("/S") : nullptr;
        if (pS == nullptr || pS->m_text != "/GTS_PDFA1")
            continue;
        const tooltest::SJson* pProfile = pIntent->Find("/DestOutputProfile");
        if (pProfile == nullptr)
            return 11;
        int n = 0, g = 0;
        // The profile has to be an indirect reference with both numbers; anything else counts as
        // unusable. Only the object number is passed on to qpdf.
        if (std::sscanf(pProfile->m_text.c_str(), "%d %d R", &n, &g) != 2)
            return 11;
        // An ICC header is 128 bytes long, so the rest of the profile is cut off. The pipe reports
        // the exit code of head, so success is judged by the length of the output.
        const tooltest::SRun data = tooltest::Shell("timeout 20 qpdf --show-object=" + std::to_string(n) +
                                                    " --filtered-stream-data " + tooltest::Quoted(path) +
                                                    " 2>/dev/null | head -c 128");
        if (data.m_out.size() < 20)
            return 11;
        // The colour space signature fills bytes 16 to 19, which is why at least 20 bytes are
        // needed. Signatures are padded to four characters, hence the space in "RGB ".
        const std::string sig = data.m_out.substr(16, 4);
        return sig == "GRAY" ? 0 : sig == "RGB " ? 2 : sig == "CMYK" ? 4 : 11;
    }
    return 11;
}

TEST(OutputIntent, CorpusModelsAgreeWithProfileHeaders) {
    if (!qpdftest::HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true);
    // Every second file (every eighth under the sanitizers, all with the full corpus).
    files = corpustest::EveryNth(files, tooltest::CorpusStride(2, 8));
    // Guards the list and both counters below, which all workers share.
    std::mutex mutex;
    std::vector<std::string> mismatches;
    int nWithIntent = 0, nUnreadable = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A cheap search of the raw bytes avoids starting qpdf for most files. Files whose intent
        // sits only in compressed objects don't match and are left out. Each return here ends the
        // work on one file, not the test.
        if (bytes.find("GTS_PDFA1") == std::string::npos)
            return;
        const int nExpected = HeaderModel(path);
        if (nExpected < 0)
            return;
        SOpened doc(bytes);
        if (!doc.m_bOpened)
            return;
        const int nModel = doc->GetOutputIntentModel();
        // Taken only after both models are known, so the slow qpdf runs and the parsing stay
        // parallel.
        std::lock_guard<std::mutex> lock(mutex);
        if (nExpected != 11 && nModel == 11) {
            // The header names a model, but the profile does not open as an ICC profile.
            ++nUnreadable;
            return;
        }
        // Differences are collected and reported once after all the workers are done, not asserted
        // inside them.
        if (nModel != nExpected)
            mismatches.push_back(path + ": " + std::to_string(nModel) + " for " + std::to_string(nExpected));
        // Adds 1 when the header names a model. Files where both sides say 11 agree but don't
        // count, and the unreadable ones have already returned.
        nWithIntent += nExpected != 11;
    });
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " first " << (mismatches.empty() ? "" : mismatches[0]);
    // Allows some profiles that name a model but don't open, up to a quarter of the compared
    // files: with 40 compared, 10 pass and 11 fail. With fewer than 4 compared, none is allowed.
    EXPECT_LT(nUnreadable, nWithIntent / 4 + 1);
    EXPECT_GT(nWithIntent, 0);
}

} // namespace
