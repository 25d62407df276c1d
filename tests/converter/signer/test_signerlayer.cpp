// The signer layer in process: the handler table, session properties and their callbacks,
// session errors and exceptions, secrets kept out of traces, the security store, number
// trees, and the sign-only path that writes only into a placeholder it has verified.
#include <cstdlib>

#include "base/trace.h"
#include "pdf/document/document.h"
#include "signer_test_util.h"

namespace {

using namespace sigtest;

// Exercises the signer layer through its C-style function tables and through the signing helpers.
// Config() steers the signing double and also records what the double was handed, so ResetDouble
// comes before any Config() setting and again after tests that leave an error or a throw switched
// on. Property tests walk the callback table the way a handler would, passing pContext back on
// each call. W only reinterprets the string's buffer and copies nothing: a temporary such as
// W(u"Proxy") is valid until the end of the full expression, long enough for a call but not for
// keeping the pointer.
const unsigned short* W(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

TEST(SignerLayer, TableIsFilledOnceWithTheRegisteredHandler) {
    CErrorRecorder errors;
    PDF::CSigner first(&errors);
    // Constructing the first signer has filled the global table by now. The pointer is remembered
    // to compare it after another handler is registered.
    const auto pfCreate = SignaturePluginFunctions.pfCreateSession;
    ASSERT_NE(pfCreate, nullptr);
    // Registering later changes nothing: the table is filled once.
    TSignaturePluginFunctions other = SignaturePluginFunctions;
    // A lambda without captures converts to the plain function pointer the table needs. It is a
    // different function from the installed one, so a refilled table would show.
    other.pfCreateSession = [](TPdfSignatureSession*) { return 9; };
    PDF::SetSignatureHandler(&other);
    // Construction is the moment at which the table could be filled again, so a second signer is
    // needed to prove that it is not.
    PDF::CSigner second(&errors);
    EXPECT_EQ(SignaturePluginFunctions.pfCreateSession, pfCreate);
    // The registered table is a local of this test, so its address must not stay registered after
    // the test returns.
    PDF::SetSignatureHandler(nullptr);
}

TEST(SignerLayer, PropertyCallbacksAnswerAsTheMapHolds) {
    CErrorRecorder errors;
    PDF::CSigner signer(&errors);
    TPdfSessionProperties* t = signer.GetPropertyCallbacks();
    // A handler reaches the properties through the session, so the session must point to the very
    // table the signer hands out.
    ASSERT_EQ(signer.GetSession()->pProperties, t);
    // With no properties the first position equals the end, and a handler's loop runs zero times.
    EXPECT_EQ(t->pfFirst(t->pContext), t->pfEnd(t->pContext));
    signer.SetSessionPropertyString(W(u"Proxy"), W(u"http://first"));
    // Setting a name again replaces the value and keeps its place: the end is 3 after four string
    // and byte settings, and Proxy still comes first.
    signer.SetSessionPropertyString(W(u"Proxy"), W(u"http://second"));
    signer.SetSessionPropertyString(W(u"Empty"), nullptr);
    // The zero in the middle shows that the length is taken from the argument; reading up to a
    // terminator would give 2 bytes instead of 4.
    const unsigned char bytes[4] = {1, 2, 0, 4};
    signer.SetSessionPropertyBytes(W(u"Blob"), bytes, 4);
    EXPECT_EQ(t->pfEnd(t->pContext), 3);
    std::vector<std::u16string> names;
    // The handler's way through the list: positions 0, 1 and 2 in order of insertion, compared
    // with pfEnd and advanced by pfNext alone.
    for (int p = t->pfFirst(t->pContext); p != t->pfEnd(t->pContext); p = t->pfNext(t->pContext, p))
        names.emplace_back(reinterpret_cast<const char16_t*>(t->pfName(t->pContext, p)));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Proxy", u"Empty", u"Blob"}));
    // Positions on either side of the valid range 0 to 2 answer null instead of reading outside
    // the list.
    EXPECT_EQ(t->pfName(t->pContext, -1), nullptr);
    EXPECT_EQ(t->pfName(t->pContext, 3), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t->pfString(t->pContext, W(u"Proxy")))), u"http://second");
    // A null value is stored as an empty string of type 0, so the name exists and pfString returns
    // a pointer that can be read.
    EXPECT_EQ(t->pfType(t->pContext, W(u"Empty")), 0);
    EXPECT_EQ(*t->pfString(t->pContext, W(u"Empty")), 0);
    EXPECT_EQ(t->pfType(t->pContext, W(u"Blob")), 1);
    unsigned char buffer[4] = {9, 9, 9, 9};
    // A null buffer asks for the size. A buffer that is too small gets -1 and stays untouched,
    // which the value 9 below proves, so a handler can ask first and then fetch.
    EXPECT_EQ(t->pfBytes(t->pContext, W(u"Blob"), nullptr, 0), 4);
    EXPECT_EQ(t->pfBytes(t->pContext, W(u"Blob"), buffer, 3), -1);
    EXPECT_EQ(buffer[0], 9); // nothing copied
    EXPECT_EQ(t->pfBytes(t->pContext, W(u"Blob"), buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, bytes, 4), 0);
    // The getters do not convert between types: the string getter answers null for bytes, and the
    // byte getter answers -1 for a string.
    EXPECT_EQ(t->pfString(t->pContext, W(u"Blob")), nullptr);
    EXPECT_EQ(t->pfBytes(t->pContext, W(u"Proxy"), nullptr, 0), -1);
}

TEST(SignerLayer, PropertiesReachTheNextSessionOnly) {
    ResetDouble();
    CErrorRecorder errors;
    PDF::CSigner signer(&errors);
    signer.SetSessionPropertyString(W(u"Proxy"), W(u"http://proxy:8080"));
    // The length of 3 leaves out the literal's terminator, so the double must receive exactly
    // "KEY".
    signer.SetSessionPropertyBytes(W(u"Key"), reinterpret_cast<const unsigned char*>("KEY"), 3);
    ASSERT_TRUE(signer.CreateSession(W(u"provider")));
    ASSERT_EQ(Config().properties.size(), 2u);
    EXPECT_EQ(Config().properties[0].second, "http://proxy:8080");
    EXPECT_EQ(Config().properties[1].second, "KEY");
    TPdfSessionProperties* t = signer.GetPropertyCallbacks();
    // Creating the session used up the properties; the list is empty again without any call to
    // clear it.
    EXPECT_EQ(t->pfFirst(t->pContext), t->pfEnd(t->pContext));
    // Empties the double's record, so that whatever is in it after the next call must have come
    // from the second session.
    Config().properties.clear();
    ASSERT_TRUE(signer.CreateSession(W(u"provider")));
    EXPECT_TRUE(Config().properties.empty());
    EXPECT_TRUE(signer.TestSession());
}

TEST(SignerLayer, SessionErrorsAreReportedWithTheirCodes) {
    // In these rows the low byte of the handler's error becomes the low byte of the reported code:
    // 3 gives 0x8A130103 and 0x1FF gives 0x8A1301FF, whereas adding it to 0x8A130100 would give
    // 0x8A1302FF. An empty message counts as no message.
    struct SCase {
        int nError;
        const char16_t* szMessage;
        uint32_t nCode;
        bool bMsg;
    } cases[] = {{1, u"No such token", 0x8A130101, true}, {1, u"", 0x8A130101, false},
                 {3, u"Not found", 0x8A130103, true},     {0x1FF, u"x", 0x8A1301FF, true}};
    for (const SCase& c : cases) {
        ResetDouble();
        Config().nSessionError = c.nError;
        Config().sessionMessage = c.szMessage;
        CErrorRecorder errors;
        PDF::CSigner signer(&errors);
        // Set only to see what a failed creation does with it; the check at the end of the loop
        // expects the list to be empty.
        signer.SetSessionPropertyString(W(u"Proxy"), W(u"p"));
        EXPECT_FALSE(signer.CreateSession(nullptr));
        ASSERT_EQ(errors.m_codes.size(), 1u);
        EXPECT_EQ(errors.m_codes[0], c.nCode);
        EXPECT_EQ(errors.m_hasMsg[0], c.bMsg);
        if (c.bMsg) {
            EXPECT_EQ(std::u16string(c.szMessage), U(errors.m_messages[0].c_str()));
        }
        TPdfSessionProperties* t = signer.GetPropertyCallbacks();
        EXPECT_EQ(t->pfFirst(t->pContext), t->pfEnd(t->pContext)); // consumed all the same
    }
    // A refused destruction: 0x85410002 with the code, 0x8A130101 for code 1.
    for (int nCode : {7, 1}) {
        ResetDouble();
        Config().nDestroyError = nCode;
        CErrorRecorder errors;
        PDF::CSigner signer(&errors);
        ASSERT_TRUE(signer.CreateSession(nullptr));
        EXPECT_FALSE(signer.DestroySession());
        ASSERT_EQ(errors.m_codes.size(), 1u);
        EXPECT_EQ(errors.m_codes[0], nCode == 7 ? 0x85410002u : 0x8A130101u);
        // The raw code is passed along in both cases, also where the reported error is 0x85410002
        // and does not contain it.
        EXPECT_EQ(errors.m_integers[0], nCode);
    }
    // Clears the last destroy error, which would otherwise reach sessions of later tests.
    ResetDouble();
}

TEST(SignerLayer, NoExceptionCrossesTheHandlerBoundary) {
    // Throws 1 and 2 happen while the session is created, 3 and 4 while signing. The codes come in
    // the same pair at both places, so the kind of exception decides the code and not the call it
    // came from.
    struct SCase {
        int nThrow;
        uint32_t nCode;
        bool bSigning;
    } cases[] = {{1, 0x85410001, false}, {2, 0x8030FFFF, false}, {3, 0x85410001, true}, {4, 0x8030FFFF, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nThrow);
        ResetDouble();
        Config().nThrow = c.nThrow;
        if (!c.bSigning) {
            CErrorRecorder errors;
            PDF::CSigner signer(&errors);
            EXPECT_FALSE(signer.CreateSession(nullptr));
            EXPECT_EQ(errors.Count(c.nCode), 1);
            continue;
        }
        const std::string in = WriteFile("throw.pdf", MakeDocument({0}));
        CSignatureSettings settings;
        // Declared outside because EXPECT_NO_THROW puts its statement into a block of its own. Had
        // an exception got through, run would still be null and the next ASSERT would end the
        // test.
        std::unique_ptr<SSignRun> run;
        EXPECT_NO_THROW(run = SignFile(in, Folder() + "/throw-signed.pdf", settings));
        ASSERT_TRUE(run);
        EXPECT_FALSE(run->bSigned);
        // Exactly one report: an exception must be neither swallowed silently nor reported a
        // second time on its way out.
        EXPECT_EQ(run->errors.Count(c.nCode), 1);
    }
    ResetDouble();
}

TEST(SignerLayer, SecretsStayOutOfTracesAndReports) {
    const std::string trace = Folder() + "/trace.csv";
    setenv("PDF_TRACE_OUTPUT", trace.c_str(), 1);
    // The tracer takes up the changed environment only through this call, so it has to follow
    // setenv and precede the signing run.
    BSE::CTracer::Reconfigure();
    ResetDouble();
    // Both the size query and the signing are made to fail, because error paths are where
    // parameters tend to end up in a message. The trace check below shows that signing is still
    // reached after the size error.
    Config().nSignError = 6;
    Config().nSizeError = 5;
    Config().sessionMessage = u"ignored";
    const std::string in = WriteFile("secret.pdf", MakeDocument({0}));
    CSignatureSettings settings;
    // Names under .invalid are reserved and never resolve, so no real server can be contacted by
    // accident.
    settings.m_timeStampUrl = U("http://tsa.invalid/");
    settings.m_timeStampCredentials = U("tsuser:TS-PASSWORD-123");
    settings.m_proxyCredentials = U("proxyuser:PROXY-PASSWORD-456");
    auto run = SignFile(in, Folder() + "/secret-signed.pdf", settings, eSign, false, false, [](PDF::CSigningCopier& c) {
        c.SetSessionPropertyString(W(u"Password"), W(u"PROPERTY-PASSWORD-789"));
        // The 16 is the exact length of the text without its terminator.
        c.SetSessionPropertyBytes(W(u"Certificate"), reinterpret_cast<const unsigned char*>("BYTES-SECRET-000"), 16);
    });
    unsetenv("PDF_TRACE_OUTPUT");
    // Tracing is switched off before the file is read, and later tests do not write into it.
    BSE::CTracer::Reconfigure();
    EXPECT_FALSE(run->bSigned);
    EXPECT_GE(run->errors.m_codes.size(), 2u);
    const std::string traced = ReadFile(trace);
    // Proves that tracing was on and reached the handler calls. Without it, an empty trace would
    // pass the searches for secrets below.
    EXPECT_NE(traced.find("pfCreateSignature() returned error 6"), std::string::npos) << traced;
    std::string reports;
    for (size_t i = 0; i < run->errors.m_texts.size(); ++i)
        reports += run->errors.m_texts[i] + run->errors.m_messages[i] + "\n";
    // The four texts cover the ways a secret gets in here: two credential settings, a string
    // property and a byte property. Only the secret part of the credentials is searched for.
    for (const char* szSecret : {"TS-PASSWORD-123", "PROXY-PASSWORD-456", "PROPERTY-PASSWORD-789", "BYTES-SECRET-000"}) {
        EXPECT_EQ(traced.find(szSecret), std::string::npos) << szSecret;
        EXPECT_EQ(reports.find(szSecret), std::string::npos) << szSecret;
    }
}

TEST(SignerLayer, SecurityStoreCallbacks) {
    // A document with one certificate in /DSS.
    const std::string in = WriteFile("store.pdf", MakeDocument({0}, "/DSS << /Certs [5 0 R] >>",
                                                               {"<< /Length 4 >>\nstream\nCERT\nendstream"}));
    CErrorRecorder errors;
    PDF::CDocument document(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead));
    ASSERT_TRUE(document.Open(pStream.Get(), PDF::CTextString(), false));
    // The second argument turns adding on; the store made with false further down has null add
    // functions.
    BSE::CObjectPtr<PDF::CDSS> pStore(new PDF::CDSS(&document, true));
    TPdfDocumentSecurityStore* s = pStore.Get();
    EXPECT_EQ(s->pfCertCount(s->pContext), 1);
    EXPECT_EQ(s->pfOCSPCount(s->pContext), 0);
    // A null buffer asks for the size, here the 4 bytes of "CERT". The call with 8 bytes of room
    // also answers 4, the length copied and not the size of the buffer.
    EXPECT_EQ(s->pfCertGet(s->pContext, 0, nullptr, 0), 4);
    unsigned char buffer[8] = {};
    EXPECT_EQ(s->pfCertGet(s->pContext, 0, buffer, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "CERT");
    // Only index 0 exists. One past the end and a negative index both answer 0, which a caller can
    // tell from a length.
    EXPECT_EQ(s->pfCertGet(s->pContext, 1, buffer, 8), 0);
    EXPECT_EQ(s->pfCertGet(s->pContext, -1, buffer, 8), 0);
    // Adding the same bytes twice gives two entries.
    EXPECT_EQ(s->pfCRLAdd(s->pContext, reinterpret_cast<const unsigned char*>("CRL"), 3), 1);
    // The 1 means success and is not a running count, since the second call returns it as well
    // while the count goes to 2.
    EXPECT_EQ(s->pfCRLAdd(s->pContext, reinterpret_cast<const unsigned char*>("CRL"), 3), 1);
    EXPECT_EQ(s->pfCRLCount(s->pContext), 2);
    EXPECT_EQ(pStore->GetView(2).m_newEntries.size(), 2u);
    // Null contexts answer 0.
    EXPECT_EQ(s->pfCertCount(nullptr), 0);
    EXPECT_EQ(s->pfCertGet(nullptr, 0, buffer, 8), 0);
    EXPECT_EQ(s->pfCertAdd(nullptr, buffer, 1), 0);
    // Without adding, the add functions are null; counting and reading still work.
    BSE::CObjectPtr<PDF::CDSS> pReadOnly(new PDF::CDSS(&document, false));
    // A handler has to test these pointers before calling them; null is how it learns that the
    // store cannot be extended.
    EXPECT_EQ(pReadOnly->pfCertAdd, nullptr);
    EXPECT_EQ(pReadOnly->pfOCSPAdd, nullptr);
    EXPECT_EQ(pReadOnly->pfCRLAdd, nullptr);
    EXPECT_EQ(pReadOnly->pfCertCount(pReadOnly->pContext), 1);
    document.Close();
}

TEST(SignerLayer, NumberTreeKeys) {
    auto parse = [](const std::string& text) {
        PDF::CObjectPtr pNode(new PDF::CDictionaryObject());
        (void)text;
        return pNode;
    };
    (void)parse;
    // Nums [0 a 5 b 3 c]: the largest key is 5; kids: the last kid whose lower limit is not
    // below the largest found.
    PDF::CObjectPtr pLeaf1(new PDF::CDictionaryObject()), pLeaf2(new PDF::CDictionaryObject());
    PDF::CObjectPtr pNums1(new PDF::CArrayObject()), pNums2(new PDF::CArrayObject());
    // The keys are deliberately out of order. The largest, 5, stands in the middle, so taking the
    // last key would give 3.
    for (int k : {0, 5, 3}) {
        pNums1->Add(PDF::CObjectPtr(new PDF::CIntegerObject(k)));
        pNums1->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    }
    for (int k : {10, 12}) {
        pNums2->Add(PDF::CObjectPtr(new PDF::CIntegerObject(k)));
        pNums2->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    }
    pLeaf1->AddEntry("Nums", pNums1);
    pLeaf2->AddEntry("Nums", pNums2);
    // Only the second leaf has /Limits. The first is found without them, so the search has to cope
    // with kids that lack the entry.
    PDF::CObjectPtr pLimits(new PDF::CArrayObject());
    pLimits->Add(PDF::CObjectPtr(new PDF::CIntegerObject(10)));
    pLimits->Add(PDF::CObjectPtr(new PDF::CIntegerObject(12)));
    pLeaf2->AddEntry("Limits", pLimits);
    EXPECT_EQ(PDF::CSigner::GetNumberTreeMaxKey(pLeaf1.Get()), 5);
    PDF::CObjectPtr pRoot(new PDF::CDictionaryObject());
    PDF::CObjectPtr pKids(new PDF::CArrayObject());
    pKids->Add(pLeaf1);
    pKids->Add(pLeaf2);
    pRoot->AddEntry("Kids", pKids);
    EXPECT_EQ(PDF::CSigner::GetNumberTreeMaxKey(pRoot.Get()), 12);
    PDF::CObjectPtr pStruct(new PDF::CDictionaryObject());
    pStruct->AddEntry("ParentTree", pRoot);
    // One more than the largest key in the tree: 12 + 1 = 13.
    EXPECT_EQ(PDF::CSigner::GetNextStructParent(pStruct.Get()), 13);
    EXPECT_TRUE(PDF::CSigner::AppendToNumberTree(13, PDF::CObjectPtr(new PDF::CIntegerObject(7)), pRoot.Get()));
    // The leaf's array grows from 4 to 6 elements, one for the key and one for the value. The test
    // sees this through its own pointer, so the tree was changed in place.
    EXPECT_EQ(pNums2->GetSize(), 6);
    // The upper limit has to move from 12 to 13 together with the new key; readers use the limits
    // to pick a kid and would not find 13 otherwise.
    EXPECT_EQ(pLimits[1]->GetIntegerValue(), 13);
    PDF::CObjectPtr pEmpty(new PDF::CDictionaryObject());
    // No key at all gives -1, which no valid key uses, so an empty tree differs from one whose
    // largest key is 0.
    EXPECT_EQ(PDF::CSigner::GetNumberTreeMaxKey(pEmpty.Get()), -1);
    // A node with neither /Nums nor /Kids offers no place for the pair, so the call answers false.
    EXPECT_FALSE(PDF::CSigner::AppendToNumberTree(1, pEmpty, pEmpty.Get()));
}

// Signs the prepared file's placeholder in place; the file's bytes afterwards.
struct SSignOnly {
    bool bResult = false;
    CErrorRecorder errors;
};
// Opens the file for reading and writing, takes the first field that looks like a placeholder and
// signs into it. The result stays false when the file cannot be opened or when no such field is
// found.
std::unique_ptr<SSignOnly> SignInPlace(const std::string& file) {
    auto r = std::make_unique<SSignOnly>();
    PDF::CSigner signer(&r->errors);
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(file.c_str(), BSE::CFileStream::eReadWrite));
    if (!signer.OpenInPlace(pFile.Get(), PDF::CString()))
        return r;
    std::unique_ptr<CSignatureSettings> pField;
    for (int i = 0; i < signer.GetInputFieldCount() && !pField; ++i) {
        pField.reset(signer.GetInputFieldSettings(i));
        // Only a field with a complete /ByteRange of four numbers qualifies. Others are released
        // at once, so the loop's !pField condition lets the search go on.
        if (pField && pField->m_byteRange.size() != 4)
            pField.reset();
    }
    if (pField) {
        // This call comes first and its own outcome is not looked at; the result of the run is
        // what CreateSignature returns.
        signer.SignPreparedSignature(pField.get());
        r->bResult = signer.CreateSignature(pField.get(), false, false, true, true);
    }
    // Runs whether or not a field was found, and before the file pointer is released at the end of
    // the function.
    signer.CloseInPlace();
    return r;
}

TEST(SignerLayer, SignOnlyWritesIntoAVerifiedPlaceholder) {
    ResetDouble();
    const std::string in = WriteFile("prep.pdf", MakeDocument({0}));
    const std::string prepared = Folder() + "/prep-placeholder.pdf";
    CSignatureSettings settings;
    auto prep = SignFile(in, prepared, settings, ePrepareOnly);
    ASSERT_TRUE(prep->bSigned);
    // Preparing writes the placeholder without asking the handler for a signature, so the calls
    // counted later belong to signing in place.
    EXPECT_EQ(Config().nSignCalls, 0);
    const std::string original = ReadFile(prepared);
    const std::vector<int64_t> r = ByteRange(original);
    ASSERT_EQ(r.size(), 4u);

    // Doctored byte ranges are refused and the file stays byte for byte.
    const std::string range = "[0 " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " + std::to_string(r[3]) + "]";
    const size_t at = original.find(range);
    ASSERT_NE(at, std::string::npos);
    // The gap runs from r[1] to r[2]. The first row moves it 20 bytes forward in the file order
    // towards the start, with r[3] + 20 keeping the end of the range at the end of the file, so
    // only the position is wrong. The second makes the gap 2 bytes wider, and the third reaches
    // 1000 bytes past the end.
    struct SCase {
        const char* szName;
        int64_t a, b, c;
    } cases[] = {{"gap moved into the dictionary", r[1] - 20, r[2] - 20, r[3] + 20},
                 {"gap wider than the string", r[1] - 2, r[2], r[3]},
                 {"range past the end of the file", r[1], r[2], r[3] + 1000}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string doctored = "[0 " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c) + "]";
        ASSERT_LE(doctored.size(), range.size() + 6);
        std::string bytes = original;
        // The writer leaves spaces after the array: keep the file length.
        const size_t nEnd = bytes.find('/', at + range.size());
        bytes.replace(at, nEnd - at, doctored + std::string(nEnd - at - doctored.size(), ' '));
        // An unchanged length keeps the cross-reference offsets valid, so a refusal is due to the
        // byte range and not to a damaged file.
        ASSERT_EQ(bytes.size(), original.size());
        const std::string file = WriteFile("doctored.pdf", bytes);
        ResetDouble();
        auto run = SignInPlace(file);
        EXPECT_FALSE(run->bResult);
        // The check has to come before the handler is involved; a signature made over wrong ranges
        // must not even be requested.
        EXPECT_EQ(Config().nSignCalls, 0);
        EXPECT_EQ(ReadFile(file), bytes);
        EXPECT_EQ(tooltest::Shell("cmp -s " + tooltest::Quoted(file) + " " + tooltest::Quoted(WriteFile("doctored-copy.pdf", bytes))).m_nExit, 0);
    }

    // A first cross-reference table split into two subsections: signed, reported, false.
    {
        ResetDouble();
        // A 1.4 file has a cross-reference table in plain text, which the split below needs;
        // cross-reference streams came with 1.5.
        const std::string in14 = WriteFile("prep14.pdf", MakeDocument({0}, "", {}, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
        const std::string prepared14 = Folder() + "/prep14-placeholder.pdf";
        CSignatureSettings settings14;
        ASSERT_TRUE(SignFile(in14, prepared14, settings14, ePrepareOnly)->bSigned);
        const std::string original14 = ReadFile(prepared14);
        const std::vector<int64_t> r = ByteRange(original14);
        ASSERT_EQ(r.size(), 4u);
        const std::string range = "[0 " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " + std::to_string(r[3]) + "]";
        const size_t at = original14.find(range);
        ASSERT_NE(at, std::string::npos);
        std::string bytes = original14;
        // The search takes the last table. The leading line break keeps startxref from matching,
        // and the match is 6 characters long, so nXref + 6 is the start of the subsection header.
        const size_t nXref = bytes.rfind("\nxref\n");
        ASSERT_NE(nXref, std::string::npos) << bytes.substr(bytes.size() - 300);
        const size_t nLine = nXref + 6, nLineEnd = bytes.find('\n', nLine);
        std::istringstream header(bytes.substr(nLine, nLineEnd - nLine));
        int nFirst = -1, nCount = 0;
        header >> nFirst >> nCount;
        ASSERT_EQ(nFirst, 0);
        // A table entry is 20 bytes long. With a header of "0 8" the result is "0 1", the entry of
        // object 0, then "1 7" followed by the remaining entries: the same content in two
        // subsections.
        const std::string split = "0 1\n" + bytes.substr(nLineEnd + 1, 20) + "1 " + std::to_string(nCount - 1) + "\n";
        bytes.replace(nLine, nLineEnd + 1 + 20 - nLine, split);
        // The second header makes the file longer, by 4 bytes in the "0 8" example. The last
        // number of the byte range must grow by the same amount or the range would end before the
        // end of the file.
        const int64_t nDelta = static_cast<int64_t>(bytes.size()) - static_cast<int64_t>(original14.size());
        const size_t nEnd = bytes.find('/', at + range.size());
        const std::string fixed = "[0 " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
                                  std::to_string(r[3] + nDelta) + "]";
        // Padded to the old length, because any shift here would move the gap and the offsets
        // behind it. The earlier position of the array still holds, as the table lies behind it.
        bytes.replace(at, nEnd - at, fixed + std::string(nEnd - at - fixed.size(), ' '));
        const std::string file = WriteFile("split.pdf", bytes);
        ResetDouble();
        auto run = SignInPlace(file);
        EXPECT_FALSE(run->bResult);
        EXPECT_EQ(run->errors.Count(0x0341860C), 1);
        // The handler was called and the signature written, so false does not mean here that the
        // file was left alone, unlike in the doctored cases above.
        EXPECT_EQ(Config().nSignCalls, 1);
        EXPECT_TRUE(OpensslVerifies(file)); // the signature stays
    }

    // The placeholder as prepared: signed, and the peers agree.
    const std::string file = WriteFile("inplace.pdf", original);
    ResetDouble();
    auto run = SignInPlace(file);
    EXPECT_TRUE(run->bResult) << (run->errors.m_texts.empty() ? "" : run->errors.m_texts.back());
    // The signature has to fit into the reserved gap; signing in place must not make the file
    // longer or shorter.
    EXPECT_EQ(ReadFile(file).size(), original.size());
    std::string data, der;
    ASSERT_TRUE(SplitSigned(ReadFile(file), data, der));
    EXPECT_EQ(data.size(), Config().signedBytes.size());
    // The bytes the ranges cover in the finished file must be the ones the handler was given to
    // sign. Comparing inside EXPECT_TRUE keeps a failure from printing the whole document.
    EXPECT_TRUE(data == Config().signedBytes);
    EXPECT_FALSE(der.empty());
    EXPECT_NE(Pdfsig(file).find("Signature is Valid"), std::string::npos) << Pdfsig(file);
    // A second verifier beside pdfsig, so that acceptance does not rest on one tool's reading of
    // the file.
    EXPECT_TRUE(OpensslVerifies(file));
}

} // namespace
