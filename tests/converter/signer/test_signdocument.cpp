// The stand-alone signing run: incremental updates of signed files, full copies, the removal of
// signature fields, version needs and refusals, checked with pdfsig and qpdf.
#include <functional>

#include "signer_test_util.h"
#include "linearizer/pdldriver.h"
#include "pdf/content/contentextractor.h"
#include "streams/memorystream.h"

namespace {

using namespace sigtest;

// Drives signing runs from an input path to an output path and judges the written PDF from
// outside. Most tests hand RunSign a lambda that sets up the signer between opening the input and
// SignDocument, then look at the output bytes, qpdf's JSON or pdfsig's report. Settings objects
// belong to the test and are passed by address, so they must outlive the RunSign call. The signing
// double, the output folder and the annotation queries are shared state: the double is reset
// before a run that counts its calls, and replaced queries are put back before an assertion can
// leave the test.
const std::string kSigned = PDFA_SHARED_DIR "/corpus/qpdf/qtest/digitally-signed.pdf";
const std::string kPdfA1b = PDFA_SHARED_DIR
    "/corpus/verapdf/PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t03-pass-b.pdf";

// The two flags tell failures apart. With bOpened false the run ended at a stream or at OpenInput;
// with bOpened true and bResult false it was SignDocument that answered false, which is what a
// refusal test wants to see.
struct SDocRun {
    bool bResult = false;
    bool bOpened = false;
    CErrorRecorder errors;
};

// Runs SignDocument over the input into out; configure sets up the signer after the input is open.
std::unique_ptr<SDocRun> RunSign(const std::string& in, const std::string& out,
                                 const std::function<void(PDF::CSigner&)>& configure,
                                 const PDF::CString& user = PDF::CString(), int nPermissions = -1,
                                 const PDF::CString& inputPassword = PDF::CString()) {
    // The signer is given the address of run->errors. The result lives on the heap, so that
    // address stays the same when ownership passes to the caller.
    auto run = std::make_unique<SDocRun>();
    PDF::CSigner signer(&run->errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(out.c_str()));
    // The order matters: OpenInput is tried only when both streams are valid. A failure here
    // returns with both flags false and nothing committed.
    if (!pInput->IsValid() || !pOutput->IsValid() || !signer.OpenInput(pInput.Get(), inputPassword))
        return run;
    // Set before configure runs, so whatever goes wrong from here on counts as a failure after a
    // successful open.
    run->bOpened = true;
    // An empty function is allowed. Tests that pass nullptr run SignDocument with no signature set
    // up at all.
    if (configure)
        configure(signer);
    run->bResult = signer.SignDocument(pOutput.Get(), user, PDF::CString(), nPermissions, 0, nullptr, nullptr);
    // Commit follows success only. The password test depends on this: after a refused run it
    // expects no file at the output path.
    if (run->bResult)
        pOutput->Commit();
    // Reached after both a successful and a failed SignDocument. Locals are destroyed in reverse
    // order, so the stream pointers go before the signer; closing and resetting here ends the
    // signer's work while both streams are still held.
    signer.CloseInput();
    signer.Reset();
    return run;
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". With an empty search text the result is the text length plus one.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Error output is merged into the returned text and the exit code is dropped. A key would also be
// missing from the text of a failed call, so tests that expect a key to be absent run QpdfCheck on
// the same output as well.
std::string QpdfJson(const std::string& file) {
    return tooltest::Shell("qpdf --json " + tooltest::Quoted(file) + " 2>&1").m_out;
}

// Three signature fields (values with stand-in signatures), SigFlags 3, a permission entry of
// the second and a security store.
std::string ThreeSignedFieldsFile() {
    // Object numbers follow the position in this list, starting at 1: catalog, page tree and page
    // are 1 to 3, and the loop below adds 4 to 9. The references in these strings are written out
    // by hand, so inserting a body means renumbering them.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 8 0 R] /SigFlags 3 >> "
        "/Perms << /DocMDP 7 0 R >> /DSS 10 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << >> /Annots [4 0 R 6 0 R 8 0 R] >>"};
    for (int i = 0; i < 3; ++i) {
        // Field i becomes object 4 + 2i and its value object 5 + 2i. For i = 1 that is field 6
        // with /V 7 0 R and /Rect [60 10 100 40], and 7 is also the target of /DocMDP in the
        // catalog.
        bodies.push_back("<< /FT /Sig /T (Signature" + std::to_string(i + 1) + ") /Type /Annot /Subtype /Widget /F 4 /Rect [" +
                         std::to_string(10 + 50 * i) + " 10 " + std::to_string(50 + 50 * i) + " 40] /P 3 0 R /V " +
                         std::to_string(5 + 2 * i) + " 0 R >>");
        bodies.push_back("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
                         "/Contents <3082> >>");
    }
    // This is the tenth body and so the object that /DSS 10 0 R refers to. It must stay behind the
    // loop.
    bodies.push_back("<< /Certs [] >>");
    return readertest::MakePdf(bodies, "", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

TEST(SignDocument, ResigningASignedFileAppendsAnIncrementalUpdate) {
    ResetDouble();
    // Signatures that pdfsig can validate need a signing identity, so the test stops here when
    // there is none.
    ASSERT_FALSE(IdentityFolder().empty());
    const std::string out = Folder() + "/resigned.pdf";
    CSignatureSettings settings;
    const auto run = RunSign(kSigned, out, [&](PDF::CSigner& s) { s.SetSignature(&settings); });
    ASSERT_TRUE(run->bResult) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
    const std::string input = ReadFile(kSigned), output = ReadFile(out);
    // A fatal check, because the prefix comparison that follows only makes sense when the output
    // is longer than the input.
    ASSERT_GT(output.size(), input.size());
    // The existing signature covers bytes of the input, so a single changed byte in front of the
    // update would invalidate it.
    EXPECT_EQ(output.compare(0, input.size(), input), 0) << "the input is not a prefix of the output";
    // The same prefix check on the files themselves, made by cmp and so independent of ReadFile.
    EXPECT_EQ(tooltest::Shell("cmp -n " + std::to_string(input.size()) + " " + tooltest::Quoted(kSigned) + " " +
                              tooltest::Quoted(out))
                  .m_nExit,
              0);
    const std::string sig = Pdfsig(out);
    // One is the signature the input already had, the other is the new one. A count of 1 would
    // mean that the update broke the old signature or that the new one does not validate.
    EXPECT_EQ(CountOf(sig, "Signature Validation: Signature is Valid."), 2) << sig;
    EXPECT_TRUE(QpdfCheck(out));
}

TEST(SignDocument, RemovingAllSignaturesCopiesInFull) {
    ResetDouble();
    const std::string in = WriteFile("three.pdf", ThreeSignedFieldsFile());
    // The hand-written input has to pass qpdf first, otherwise a failed check of the output would
    // say nothing about the removal.
    ASSERT_TRUE(QpdfCheck(in));
    const std::string out = Folder() + "/three-none.pdf";
    const auto run = RunSign(in, out, [](PDF::CSigner& s) { EXPECT_TRUE(s.CollectSignatures(1)); });
    ASSERT_TRUE(run->bResult);
    const std::string input = ReadFile(in), output = ReadFile(out);
    // If the output is the shorter one, compare sees two different lengths and is non-zero anyway;
    // if it is longer, it must differ from the input somewhere within the input's length.
    EXPECT_NE(output.compare(0, std::min(input.size(), output.size()), input), 0) << "not a full copy";
    EXPECT_NE(Pdfsig(out).find("does not contain any signatures"), std::string::npos) << Pdfsig(out);
    const std::string json = QpdfJson(out);
    // The copies of the removed fields stay unreferenced; the form lists none.
    EXPECT_EQ(json.find("\"fullname\""), std::string::npos);
    // With the last signature gone, the entries that only served signatures have to go too:
    // permissions, security store and flags. The page's /Annots held nothing but the three
    // widgets, so that key disappears as well.
    EXPECT_EQ(json.find("\"/Perms\""), std::string::npos);
    EXPECT_EQ(json.find("\"/DSS\""), std::string::npos);
    EXPECT_EQ(json.find("\"/SigFlags\""), std::string::npos);
    EXPECT_EQ(json.find("\"/Annots\""), std::string::npos);
    EXPECT_TRUE(QpdfCheck(out));

    // The same with the corpus file that holds a real signature.
    const std::string out2 = Folder() + "/qpdf-none.pdf";
    const auto run2 = RunSign(kSigned, out2, [](PDF::CSigner& s) { EXPECT_TRUE(s.CollectSignatures(3)); });
    ASSERT_TRUE(run2->bResult);
    EXPECT_NE(Pdfsig(out2).find("does not contain any signatures"), std::string::npos) << Pdfsig(out2);
    EXPECT_TRUE(QpdfCheck(out2));
}

TEST(SignDocument, RemovingOneOfThreeFieldsUpdatesIncrementally) {
    ResetDouble();
    const std::string in = WriteFile("three-b.pdf", ThreeSignedFieldsFile());
    const std::string out = Folder() + "/three-two.pdf";
    // Declared outside the lambda because the mark is acted on in SignDocument, after configure
    // has returned. The settings object has to live until then.
    std::unique_ptr<CSignatureSettings> pSecond;
    const auto run = RunSign(in, out, [&](PDF::CSigner& s) {
        // Field indexes start at 0, so 1 is Signature2, the field whose value /DocMDP points to.
        pSecond.reset(s.GetInputFieldSettings(1));
        // A failed ASSERT leaves the lambda only. RunSign would still go on to SignDocument with
        // nothing marked, and the checks on the output would then fail.
        ASSERT_TRUE(pSecond);
        EXPECT_TRUE(s.MarkSignatureForRemoval(pSecond.get()));
    });
    ASSERT_TRUE(run->bResult);
    const std::string input = ReadFile(in), output = ReadFile(out);
    ASSERT_GT(output.size(), input.size());
    // Two signatures remain, so the removal has to be appended behind the unchanged input and not
    // rewritten as a full copy.
    EXPECT_EQ(output.compare(0, input.size(), input), 0);
    const std::string json = QpdfJson(out);
    EXPECT_NE(json.find("\"fullname\": \"Signature1\""), std::string::npos);
    EXPECT_EQ(json.find("\"fullname\": \"Signature2\""), std::string::npos);
    EXPECT_NE(json.find("\"fullname\": \"Signature3\""), std::string::npos);
    // The permission entry held the removed value; the store stays while signatures remain.
    EXPECT_EQ(json.find("\"/Perms\""), std::string::npos);
    EXPECT_NE(json.find("\"/DSS\""), std::string::npos);
    // The flags go only with the last signature; here two are left and the value 3 from the input
    // must survive.
    EXPECT_NE(json.find("\"/SigFlags\": 3"), std::string::npos);
    EXPECT_TRUE(QpdfCheck(out));
}

TEST(SignDocument, RemovalFailsWhenAnyFieldCannotBeRemoved) {
    ResetDouble();
    // Field 9 is not reachable from the catalog: it is marked (its parent lists it) but has no
    // copy in a full copy. The field after it can be removed.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << >> /Annots [4 0 R] >>",
        "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [10 10 50 40] /P 3 0 R >>",
        "<< /Kids [6 0 R] >>",
        "<< /FT /Sig /T (Lost) /Parent 5 0 R /Rect [0 0 0 0] >>"};
    const std::string in = WriteFile("lost.pdf", readertest::MakePdf(bodies, "", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    const std::string out = Folder() + "/lost-out.pdf";
    std::unique_ptr<CSignatureSettings> pLost, pFound;
    bool bMarked = false;
    const auto run = RunSign(in, out, [&](PDF::CSigner& s) {
        // The form's /Fields lists object 4 only, so GetInputFieldSettings is not the way to this
        // field. It is fetched by object number and the settings are built from it directly.
        PDF::CObjectPtr pField = s.GetInput()->GetFile()->GetObject(6, 0);
        pLost = std::make_unique<CSignatureSettings>(s.GetInput(), pField.Get());
        pFound.reset(s.GetInputFieldSettings(0));
        // The field that cannot be removed is marked first. The later success of the other one
        // must not replace the earlier failure in the overall result.
        bMarked = s.MarkSignatureForRemoval(pLost.get()) && s.MarkSignatureForRemoval(pFound.get());
    });
    // Checked apart from the run's result, so that a false result comes from the removal itself
    // and not from a mark that was turned down.
    EXPECT_TRUE(bMarked);
    EXPECT_FALSE(run->bResult) << "a failed removal was reported as success";
}

TEST(SignDocument, VersionNeedsOfTheSignatureKinds) {
    struct SCase {
        int nType;
        const char* subFilter;
        int nMajor, nMinor, nLevel;
    } const kCases[] = {
        {CSignatureSettings::eSignature, "adbe.pkcs7.detached", 1, 4, 0},
        {CSignatureSettings::eDocMDP, "", 1, 6, 0},
        {CSignatureSettings::eDocTimeStamp, "", 1, 7, 1},
        {CSignatureSettings::eSignature, "ETSI.CAdES.detached", 1, 7, 2},
        {CSignatureSettings::eOther, "ETSI.CAdES.detached", 1, 4, 0},
    };
    for (const SCase& c : kCases) {
        // Fresh settings, version and level for each row, so that a raise made by one row cannot
        // hide a missing one in the next.
        CSignatureSettings s;
        s.m_nType = c.nType;
        s.m_subFilter = c.subFilter;
        // Rows start at 1.4 with level 0. The CAdES row must reach 1.7 and level 2, while the
        // eOther row with the same sub-filter must stay at 1.4 and 0: the sub-filter alone raises
        // nothing.
        PDF::CVersion version(1, 4);
        int nLevel = 0;
        PDF::CSigner::AddSignatureVersionNeeds(version, nLevel, &s);
        EXPECT_EQ(version, PDF::CVersion(c.nMajor, c.nMinor)) << c.nType << " " << c.subFilter;
        EXPECT_EQ(nLevel, c.nLevel) << c.nType << " " << c.subFilter;
    }
    // Needs only raise.
    CSignatureSettings s;
    s.m_nType = CSignatureSettings::eDocMDP;
    // The start lies above what eDocMDP asks for. Plain assignment would lower 2.0 to the 1.6 seen
    // in the table above; taking the higher of the two leaves 2.0 and 3 alone.
    PDF::CVersion version(2, 0);
    int nLevel = 3;
    PDF::CSigner::AddSignatureVersionNeeds(version, nLevel, &s);
    EXPECT_EQ(version, PDF::CVersion(2, 0));
    EXPECT_EQ(nLevel, 3);
}

TEST(SignDocument, OutputsCarryTheVersionAndExtensionTheyNeed) {
    ResetDouble();
    ASSERT_FALSE(IdentityFolder().empty());
    // The input declares 1.4, below each version expected in the table, so the version found in
    // the output must come from the signing run.
    const std::string in = WriteFile("v14.pdf", MakeDocument({0}, "", {}, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // nMode selects the setup call in the lambda below. A null level means that the version alone
    // is enough and no extension entry may appear.
    struct SCase {
        const char* name;
        int nMode;
        const char* version;
        const char* level;
    } const kCases[] = {
        {"certified", 1, "1.6", nullptr},
        {"cades", 2, "1.7", "\"/ExtensionLevel\": 2"},
        {"timestamp", 3, "1.7", "\"/ExtensionLevel\": 1"},
    };
    for (const SCase& c : kCases) {
        const std::string out = Folder() + "/v-" + c.name + ".pdf";
        CSignatureSettings settings;
        const auto run = RunSign(in, out, [&](PDF::CSigner& s) {
            if (c.nMode == 1)
                s.SetCertificationSignature(&settings, 2);
            else if (c.nMode == 3)
                s.SetTimeStampSignature(&settings);
            else {
                s.SetSignature(&settings);
                // Written after SetSignature, through the test's own object. The expected 1.7 and
                // level 2 therefore depend on the signer reading the sub-filter from these
                // settings during SignDocument and not from an earlier copy.
                settings.m_subFilter = "ETSI.CAdES.detached";
            }
        });
        ASSERT_TRUE(run->bResult) << c.name << " " << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
        const std::string json = QpdfJson(out);
        EXPECT_NE(json.find(std::string("\"pdfversion\": \"") + c.version + "\""), std::string::npos) << c.name;
        if (c.level != nullptr) {
            EXPECT_NE(json.find("\"/ESIC\""), std::string::npos) << c.name;
            EXPECT_NE(json.find(c.level), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(json.find("\"/ESIC\""), std::string::npos) << c.name;
        }
        EXPECT_TRUE(QpdfCheck(out)) << c.name;
    }
}

TEST(SignDocument, TimeStampOnPdfA1IsRefusedUnlessComplianceLossIsAllowed) {
    ResetDouble();
    ASSERT_FALSE(IdentityFolder().empty());
    CSignatureSettings settings;
    const std::string out = Folder() + "/a1-ts.pdf";
    const auto refused = RunSign(kPdfA1b, out, [&](PDF::CSigner& s) { s.SetTimeStampSignature(&settings); });
    // Makes sure that the false result below is a refusal by the signing run and not an input that
    // could not be opened.
    ASSERT_TRUE(refused->bOpened);
    EXPECT_FALSE(refused->bResult);
    EXPECT_GE(refused->errors.Index(0x85410006), 0);
    // New settings for the second run, so nothing the refused run may have written into the first
    // object carries over. The output path can be reused because a refused run commits nothing.
    CSignatureSettings again;
    const auto allowed = RunSign(kPdfA1b, out, [&](PDF::CSigner& s) {
        s.SetTimeStampSignature(&again);
        s.SetAllowComplianceLoss(true);
    });
    EXPECT_TRUE(allowed->bResult);
    EXPECT_LT(allowed->errors.Index(0x85410006), 0);
    EXPECT_TRUE(QpdfCheck(out));
}

TEST(SignDocument, PasswordOnAnUnencryptedSignedInputIsRefused) {
    ResetDouble();
    CSignatureSettings settings;
    // The password is RunSign's user argument, so it asks for an encrypted output. A signed input
    // can only be extended, and encrypting it would change bytes the existing signature covers.
    const auto run = RunSign(kSigned, Folder() + "/pw.pdf", [&](PDF::CSigner& s) { s.SetSignature(&settings); },
                             PDF::CString("secret"));
    EXPECT_FALSE(run->bResult);
    EXPECT_GE(run->errors.Index(0x85410005), 0);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/pw.pdf"));
}

// A linearized full copy is signed in its rewrite; a signed input (an incremental update)
// cannot be linearized.
TEST(SignDocument, LinearizedCopyIsSignedInItsRewrite) {
    PDLInstallLinearizedWriter();
    struct SCase {
        std::string in;
        bool bSigned;
    } const cases[] = {{WriteFile("lin-plain.pdf", MakeDocument({0, 0})), true}, {kSigned, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.in);
        // Inside the loop because nSignCalls is compared with exact values per case.
        ResetDouble();
        CSignatureSettings settings;
        const std::string out = Folder() + "/lin-doc.pdf";
        // Both cases share one output path. Removing the file first makes certain that the checks
        // read what this case wrote.
        std::filesystem::remove(out);
        const auto run = RunSign(c.in, out, [&](PDF::CSigner& s) {
            s.SetSignature(&settings);
            s.SetLinearize(true);
        });
        EXPECT_EQ(run->bResult, c.bSigned) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
        if (!c.bSigned) {
            EXPECT_GE(run->errors.Index(0x85410005), 0);
            // The refusal has to come before the handler is asked for a signature; no output is
            // left to inspect, hence the continue.
            EXPECT_EQ(Config().nSignCalls, 0);
            continue;
        }
        // Exactly one call: the signature is made as part of the linearized rewrite, with no
        // second pass over the finished file.
        EXPECT_EQ(Config().nSignCalls, 1);
        EXPECT_NE(CheckLinearization(out).find("no linearization errors"), std::string::npos) << CheckLinearization(out);
        EXPECT_EQ(CheckWholeFileRanges(ReadFile(out)), "");
        EXPECT_NE(Pdfsig(out).find("Signature is Valid"), std::string::npos) << Pdfsig(out);
    }
}

TEST(SignDocument, PermissionsMinusTwoTakeOverTheInputEncryption) {
    ResetDouble();
    const std::string plain = WriteFile("plain.pdf", MakeDocument({0}));
    const std::string encrypted = Folder() + "/encrypted.pdf";
    ASSERT_EQ(tooltest::Shell("qpdf --encrypt user owner 128 --print=none --use-aes=y -- " + tooltest::Quoted(plain) +
                              " " + tooltest::Quoted(encrypted))
                  .m_nExit,
              0);
    const std::string out = Folder() + "/taken-over.pdf";
    // The first "user" is the user password of the output, the last one opens the input. No
    // signature is set up, so this is a plain copy, and -2 is what asks for the input's
    // encryption.
    const auto run = RunSign(encrypted, out, nullptr, PDF::CString("user"), -2, PDF::CString("user"));
    ASSERT_TRUE(run->bResult);
    const std::string show =
        tooltest::Shell("qpdf --password=user --show-encryption " + tooltest::Quoted(out) + " 2>&1").m_out;
    // Both marks come from the qpdf call above: --print=none gives the denied printing and
    // --use-aes=y the AESv2 method. Neither was passed to RunSign, so they can only stem from the
    // input.
    EXPECT_NE(show.find("print low resolution: not allowed"), std::string::npos) << show;
    EXPECT_NE(show.find("AESv2"), std::string::npos) << show;
    EXPECT_TRUE(tooltest::Shell("qpdf --password=user --check " + tooltest::Quoted(out) + " >/dev/null 2>&1").m_nExit == 0);
}

TEST(SignDocument, ToolRunsRemovalAndAnswersWithoutHandler) {
    // The tool runs as its own process, so the double registered in this one has no part in its
    // answers.
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    const std::string out = Folder() + "/tool-removed.pdf";
    const tooltest::SRun removed = tooltest::Shell(tool + " sign-document " + tooltest::Quoted(kSigned) + " " +
                                                   tooltest::Quoted(out) + " --remove all 2>/dev/null");
    EXPECT_EQ(removed.m_nExit, 0) << removed.m_out;
    EXPECT_NE(removed.m_out.find("result 1"), std::string::npos);
    EXPECT_NE(Pdfsig(out).find("does not contain any signatures"), std::string::npos);
    EXPECT_TRUE(QpdfCheck(out));
    // The program has no signature handler: validation answers "not available".
    const tooltest::SRun validated =
        tooltest::Shell(tool + " " + tooltest::Quoted(kSigned) + " --validate Signature2 2>/dev/null");
    // The exit codes keep two outcomes apart: 1 when the handler is missing, though the signer's
    // name is still printed, and 3 further down for a field name the file does not have.
    EXPECT_EQ(validated.m_nExit, 1);
    EXPECT_NE(validated.m_out.find("signer John Doe"), std::string::npos) << validated.m_out;
    EXPECT_NE(validated.m_out.find("Signature handler not available."), std::string::npos) << validated.m_out;
    const tooltest::SRun unknown =
        tooltest::Shell(tool + " " + tooltest::Quoted(kSigned) + " --verified-time NoSuchField 2>/dev/null");
    EXPECT_EQ(unknown.m_nExit, 3);
}

// MakeAppearance is installed as a plain function pointer and cannot capture anything, so its
// counter is global and the test sets it to 0 before the run.
int g_nAppearancesMade = 0;
// Reports success without building an appearance. The signer's decision about /NeedAppearances is
// thus tested on the callback's answer alone.
bool MakeAppearance(PDF::CDocument*, PDF::CObject*, const char*) {
    ++g_nAppearancesMade;
    return true;
}

TEST(SignDocument, NeedAppearancesStaysUntilTheWidgetsHaveAppearances) {
    const std::string in = WriteFile(
        "need-appearances.pdf",
        readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true >> >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << >> /Annots [4 0 R] >>",
                             "<< /FT /Tx /T (Name) /V (Jane) /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P 3 0 R >>"},
                            "", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
    // The queries of the annotation layer as installed, and for the first signing the
    // dictionary readers alone, which make no appearance.
    const PDF::SAnnotationQueries* pInstalled = &PDF::GetAnnotationQueries();
    PDF::SetAnnotationQueries(nullptr);
    const std::string kept = Folder() + "/need-kept.pdf";
    // The result goes into a variable so that the installed queries are restored before the ASSERT
    // below can leave the test.
    const bool bKept = RunSign(in, kept, nullptr)->bResult;
    PDF::SetAnnotationQueries(pInstalled);
    ASSERT_TRUE(bKept);
    EXPECT_NE(QpdfJson(kept).find("\"/NeedAppearances\": true"), std::string::npos);
    EXPECT_TRUE(QpdfCheck(kept));

    // A copy of the installed table with one entry exchanged, so the other queries keep working.
    // The signer layer is given the address of this local, which is why it has to be replaced
    // again before the test ends.
    PDF::SAnnotationQueries queries = PDF::GetAnnotationQueries();
    queries.m_pfnCreateAppearance = &MakeAppearance;
    PDF::SetAnnotationQueries(&queries);
    g_nAppearancesMade = 0;
    const std::string dropped = Folder() + "/need-dropped.pdf";
    const bool bResult = RunSign(in, dropped, nullptr)->bResult;
    PDF::SetAnnotationQueries(pInstalled);
    ASSERT_TRUE(bResult);
    // The form has one widget and it lacks an appearance, so one call is due. Its success is what
    // allows the entry to be dropped.
    EXPECT_EQ(g_nAppearancesMade, 1);
    EXPECT_EQ(QpdfJson(dropped).find("\"/NeedAppearances\""), std::string::npos);
    EXPECT_TRUE(QpdfCheck(dropped));
}

} // namespace
