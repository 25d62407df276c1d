// Writing PDF files: new files, incremental updates, object streams, versions, encryption,
// signature placeholders, closing and the linearized rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "generator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/linearize.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "reader_test_util.h"
#include "streams/filestream.h"
#include "../../base/trace_capture.h"

namespace {

using PDF::CFileImpl;
using PDF::CObjectPtr;
using PDF::CString;
using PDF::CVersion;
using pdfa_test::HaveQpdf;
using pdfa_test::QpdfCheck;
using pdfa_test::RunCommand;
using pdfa_test::StreamBytes;
using pdfa_test::WriteTempFile;
using readertest::CCodeRecorder;
using readertest::MemoryOf;

// Opened in binary, so sizes and offsets in the returned string are those of the file. A file that
// cannot be opened gives an empty string and no error, and the hybrid test relies on that to skip
// when its corpus file is absent.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A null handle becomes a text of its own, so a missing entry shows up as a failed comparison and
// not as a crash inside the test.
std::string StringOf(const CObjectPtr& p) {
    if (p.IsNull())
        return "<null>";
    // Built from the length and not from a terminator, so a string holding zero bytes is compared
    // whole.
    const CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// Reads the data through the stream's filters, so the callers expect the same text whether the
// file was written plain, compressed or encrypted. A failed read gives "<error>", which equals
// none of the expected texts.
std::string DecodedData(const CObjectPtr& p) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(p.Get()));
    std::string s;
    if (!readertest::ReadAll(pData.Get(), s))
        return "<error>";
    return s;
}

// Files in the folder of a path whose names start with the path's name.
std::set<std::string> Siblings(const std::string& path) {
    // The path needs a folder part. With "/tmp/abc" the folder is "/tmp" and the name "abc".
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    std::set<std::string> found;
    // A folder that cannot be opened gives an empty set. The callers expect exactly one entry, so
    // that shows up as a failure too.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // A prefix match, so the set holds the file itself and anything called by its name
            // plus a suffix. Size 1 therefore means that no such neighbour was left.
            if (n.compare(0, name.size(), name) == 0)
                found.insert(n);
        }
        closedir(d);
    }
    return found;
}

// Catalog, page tree, info, a string and a stream, flushed in that order and set as root and
// info. The catalog and the page tree get group 0, the info group 1, the string group 2, the
// stream group 1 (streams never go into object streams).
struct SDocument {
    // The handles let a test ask an object for its number, flags and position after the flush has
    // dropped its value.
    CObjectPtr m_pCatalog, m_pPages, m_pInfo, m_pText, m_pStream;
};

// With bFlush false nothing is flushed here, so a test can add entries to the catalog before its
// first write or choose the order of flushes itself.
SDocument BuildDocument(CFileImpl& file, bool bFlush = true) {
    SDocument d;
    // Number 0 lets the file choose the number; a test that wants a certain one passes it, as with
    // 60 and generation 2 further down. The third argument is the object stream group, or 3 for an
    // object that is to stand on its own.
    d.m_pCatalog = file.CreateIndirectObject(0, 0, 0);
    d.m_pPages = file.CreateIndirectObject(0, 0, 0);
    d.m_pInfo = file.CreateIndirectObject(0, 0, 1);
    d.m_pText = file.CreateIndirectObject(0, 0, 2);
    d.m_pStream = file.CreateIndirectObject(0, 0, 1);
    d.m_pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
    // Page tree, text and stream are hung into the catalog as references, which is what lets a
    // single flush of the catalog reach all of them.
    d.m_pCatalog->AddEntry("Pages", d.m_pPages);
    d.m_pCatalog->AddEntry("Text", d.m_pText);
    d.m_pCatalog->AddEntry("Data", d.m_pStream);
    d.m_pPages->AddEntry("Type", new PDF::CNameObject("Pages"));
    d.m_pPages->AddEntry("Kids", new PDF::CArrayObject());
    d.m_pPages->AddEntry("Count", new PDF::CIntegerObject(0));
    d.m_pInfo->AddEntry("Title", new PDF::CStringObject(CString("A title (with parentheses)")));
    d.m_pText->SetValueObject(new PDF::CStringObject(CString("some text")));
    d.m_pStream->SetValueObject(new PDF::CDictionaryObject());
    // A stream object is a dictionary plus its data, so both are set. The length 11 is that of the
    // text without its terminating zero.
    d.m_pStream->SetStreamObject(new PDF::CStreamObject(new BSE::CMemoryStream("stream data", 11)));
    // Root and info have to be made known to the file, since a reader finds both through the
    // trailer and not by their numbers.
    file.SetRoot(d.m_pCatalog.Get());
    file.SetInfo(d.m_pInfo.Get());
    if (bFlush) {
        // Flushing with true follows references. The info dictionary is not reachable from the
        // catalog, so it needs the second flush.
        EXPECT_TRUE(d.m_pCatalog->Flush(true));
        EXPECT_TRUE(d.m_pInfo->Flush(true));
    }
    return d;
}

// Checks a written document with our reader (and the password when encrypted).
void CheckDocument(const std::string& pdf, const char* szPassword = nullptr) {
    // The recorder collects the codes reported while opening. They are turned into text before the
    // first assertion, so that a file that does not open tells why.
    CCodeRecorder errors;
    CFileImpl file(&errors);
    const bool bOpened = file.Open(MemoryOf(pdf));
    std::string codes;
    for (uint32_t n : errors.m_codes) {
        // A blank, eight hex digits and the terminating zero take 10 bytes, so 16 are enough.
        char a[16];
        std::snprintf(a, sizeof a, " %08X", n);
        codes += a;
    }
    // A failing ASSERT leaves this helper and not the calling test, which goes on with its next
    // statement.
    ASSERT_TRUE(bOpened) << codes;
    // A file that the reader had to recover might still pass the comparisons below, so recovery
    // counts as a failure of the writer.
    EXPECT_FALSE(file.IsRecovered()) << codes;
    // Authentication comes before the first object is asked for, because strings and streams of an
    // encrypted file can be decrypted only with the key. Without a password the step is left out.
    if (szPassword != nullptr) {
        ASSERT_TRUE(file.Authenticate(szPassword));
    }
    CObjectPtr pRoot = file.GetRoot();
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_TRUE(PDF::IsName((*pRoot)["Type"], "Catalog"));
    EXPECT_EQ(StringOf((*pRoot)["Text"]), "some text");
    EXPECT_EQ(DecodedData((*pRoot)["Data"]), "stream data");
    EXPECT_EQ(StringOf((*file.GetInfo())["Title"]), "A title (with parentheses)");
    EXPECT_EQ((*(*pRoot)["Pages"])["Count"]->GetIntegerValue(), 0);
}

// Object streams and cross-reference streams exist from PDF 1.5 on, so asking for compression at
// 1.4 still has to give a classic table, and 1.7 without compression gets one as well. Both
// conditions must hold for the newer form, which the five cases go through.
TEST(FileWrite, NewFilesReadBackWithTheRightKindOfSection) {
    struct SCase {
        CVersion version;
        bool bCompressed;
        int nKind;
        bool bObjectStreams;
    } cases[] = {
        {{1, 4}, false, CFileImpl::eXRefTable, false}, {{1, 4}, true, CFileImpl::eXRefTable, false},
        {{1, 5}, true, CFileImpl::eXRefStream, true},  {{1, 7}, false, CFileImpl::eXRefTable, false},
        {{2, 0}, true, CFileImpl::eXRefStream, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.m_nMajor) + "." + std::to_string(c.version.m_nMinor) +
                     (c.bCompressed ? " compressed" : ""));
        CCodeRecorder errors;
        // Declared outside the inner block, since the bytes are looked at after the file object is
        // gone.
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        std::string pdf;
        {
            CFileImpl file(&errors);
            // The arguments after the target are the identifier, the switch for writing straight
            // into the target, and compression. With the direct switch off, the output is gathered
            // elsewhere and reaches the target in Close.
            ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, c.bCompressed));
            ASSERT_TRUE(file.SetVersion(c.version)); // before the header: goes into the header
            SDocument d = BuildDocument(file);
            // The stream asked for group 1. With compression on, it is turned into a plain object
            // and its flags become 3; without, the 1 stays. The expectation hangs on the
            // compression switch and not on the version, so the compressed 1.4 case expects 3 too.
            EXPECT_EQ(d.m_pStream->GetFlags(), c.bCompressed ? 3 : 1);
            // Written into memory: the target gets nothing before Close.
            EXPECT_EQ(pTarget->GetLength(), 0);
            ASSERT_TRUE(file.Close());
            EXPECT_TRUE(errors.m_codes.empty());
        }
        pdf = StreamBytes(pTarget.Get());
        const std::string header = "%PDF-" + std::to_string(c.version.m_nMajor) + "." + std::to_string(c.version.m_nMinor);
        EXPECT_EQ(pdf.compare(0, header.size(), header), 0);
        // The version was set before the header was written, so it needs no entry in the catalog.
        // SetVersionRules covers the other order.
        EXPECT_EQ(pdf.find("/Version"), std::string::npos);
        // The type name stands in the dictionary of the object stream, which is readable in the
        // raw bytes even if the body is compressed.
        EXPECT_EQ(pdf.find("/ObjStm") != std::string::npos, c.bObjectStreams);
        {
            CFileImpl reader;
            ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
            EXPECT_EQ(reader.GetXRefKind(), c.nKind);
            EXPECT_EQ(reader.GetIDPart(0).GetLength(), 16);
            EXPECT_EQ(reader.GetIDPart(1).GetLength(), 16);
        }
        CheckDocument(pdf);
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }
    }
}

// Follows objects of groups 0, 1 and 2 into three separate object streams, then the kinds of
// object that must stay outside: a stream, an unknown group and a generation other than 0. At the
// end an object already packed is added again, and the file has to read back with all these moves
// in it.
TEST(FileWrite, ObjectStreamGroupsAndPlainObjects) {
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    CFileImpl file;
    ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, true));
    ASSERT_TRUE(file.SetVersion(CVersion(1, 6)));
    // Left unflushed, because the odd object has to be in the catalog before the catalog is
    // written.
    SDocument d = BuildDocument(file, false);
    CObjectPtr pOdd = file.CreateIndirectObject(0, 0, 7); // a group that does not exist
    pOdd->SetValueObject(new PDF::CIntegerObject(42));
    d.m_pCatalog->AddEntry("Odd", pOdd);
    ASSERT_TRUE(d.m_pInfo->Flush(true));
    ASSERT_TRUE(d.m_pCatalog->Flush(true));

    PDF::CObjectStream* p0 = file.GetOpenObjectStream(0);
    PDF::CObjectStream* p1 = file.GetOpenObjectStream(1);
    PDF::CObjectStream* p2 = file.GetOpenObjectStream(2);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p0->GetObjNumber(), p1->GetObjNumber());
    PDF::CXRefTable& table = file.GetMainTable();
    // GetStreamNumber gives the number of the object stream that holds an object, or -1 for an
    // object written on its own. Catalog and page tree share group 0 and so must share a stream.
    EXPECT_EQ(table.GetStreamNumber(d.m_pCatalog->GetObjNumber()), p0->GetObjNumber());
    EXPECT_EQ(table.GetStreamNumber(d.m_pPages->GetObjNumber()), p0->GetObjNumber());
    EXPECT_EQ(table.GetStreamNumber(d.m_pInfo->GetObjNumber()), p1->GetObjNumber());
    EXPECT_EQ(table.GetStreamNumber(d.m_pText->GetObjNumber()), p2->GetObjNumber());
    // The stream object with group 1 is written plainly and gets 3; so is the odd group.
    EXPECT_EQ(d.m_pStream->GetFlags(), 3);
    EXPECT_EQ(table.GetStreamNumber(d.m_pStream->GetObjNumber()), -1);
    // An object written plainly has a position of its own in the output, and the header comes
    // before it, so the position is above 0.
    EXPECT_GT(d.m_pStream->Tell(), 0);
    EXPECT_EQ(pOdd->GetFlags(), 3);
    EXPECT_EQ(table.GetStreamNumber(pOdd->GetObjNumber()), -1);
    // Object streams hold generation 0 only.
    CObjectPtr pOld = file.CreateIndirectObject(60, 2, 0);
    pOld->SetValueObject(new PDF::CIntegerObject(2));
    d.m_pCatalog->AddEntry("Gen2", pOld);
    // Group 0 was asked for, but the generation is 2. The cross-reference entry of a packed object
    // has no field for a generation, so the object must be written plainly and its flags become 3.
    ASSERT_TRUE(pOld->Flush());
    EXPECT_EQ(pOld->GetFlags(), 3);
    EXPECT_EQ(table.GetStreamNumber(60), -1);
    EXPECT_GT(pOld->Tell(), 0);

    // Members are read back from the open stream's body (their values were dropped).
    EXPECT_EQ(StringOf(d.m_pText), "some text");
    EXPECT_EQ(StringOf((*d.m_pInfo)["Title"]), "A title (with parentheses)");
    EXPECT_TRUE(p2->IsWriting());

    // Adding an object again moves it to the last record and renumbers the ones after it.
    const int nPages = d.m_pPages->GetObjNumber();
    const int nCatalog = d.m_pCatalog->GetObjNumber();
    const int iPages = table.GetStreamIndex(nPages);
    const int iCatalog = table.GetStreamIndex(nCatalog);
    // The page tree went in ahead of the catalog that refers to it. The renumbering below can only
    // be seen with this order. With the page tree at 0 and the catalog at 1, the catalog moves to
    // 0 and the page tree to 1.
    ASSERT_LT(iPages, iCatalog);
    // The value is the same as before; setting it still counts as a change, so the flush that
    // follows adds the object once more.
    d.m_pPages->AddEntry("Count", new PDF::CIntegerObject(0));
    ASSERT_TRUE(d.m_pPages->Flush());
    EXPECT_EQ(table.GetStreamIndex(nCatalog), iCatalog - 1);
    EXPECT_EQ(table.GetStreamIndex(nPages), p0->GetCount() - 1);
    EXPECT_EQ(p0->GetLastAdded(), p0->GetCount() - 1);
    // Read after the move, so a table that still pointed to the old record would deliver the wrong
    // object here.
    EXPECT_TRUE(PDF::IsName((*d.m_pPages)["Type"], "Pages"));

    ASSERT_TRUE(file.Close());
    const std::string pdf = StreamBytes(pTarget.Get());
    CheckDocument(pdf);
    if (HaveQpdf()) {
        EXPECT_EQ(QpdfCheck(pdf), 0);
    }
}

// Packing puts the objects of flags 3 into object streams where the file writes them, except
// the encryption dictionary, a signature dictionary (whose placeholders are rewritten in the
// written output, also one held a level down) and streams; without packing, or below 1.5, they
// stay on their own.
TEST(FileWrite, PackingPutsObjectsOfFlagsThreeIntoObjectStreams) {
    struct SCase {
        bool bPack;
        CVersion version;
        bool bPacked; // whether the catalog and the string go into an object stream
    } cases[] = {
        {true, CVersion(1, 7), true},
        {false, CVersion(1, 7), false},
        {true, CVersion(1, 4), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.bPack ? "packing " : "") + std::to_string(c.version.m_nMinor));
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        CCodeRecorder errors;
        CFileImpl file(&errors);
        // Written straight into the target, so that the position of a placeholder is an offset in
        // the target and the bytes there can be replaced while the file is open.
        ASSERT_TRUE(file.Create(pTarget.Get(), CString(), true, true));
        ASSERT_TRUE(file.SetVersion(c.version));
        // Set before the first object is flushed, since where an object goes is decided when it is
        // written.
        file.SetPackObjects(c.bPack);
        // The handler takes the file's first identifier part, so it can be made only after Create
        // has set one.
        auto* pHandler = new PDF::CStandardSecurityHandler(file.GetID()[0], CString(), CString("owner"), -4, 128,
                                                           "AESV2", "AESV2");
        ASSERT_TRUE(pHandler->IsReady());
        // Installed before the flush, so that the strings and the stream data below are written
        // encrypted.
        file.SetSecurityHandler(pHandler);
        CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
        CObjectPtr pText = file.CreateIndirectObject(0, 0, 3);
        CObjectPtr pStream = file.CreateIndirectObject(0, 0, 3);
        CObjectPtr pSignature = file.CreateIndirectObject(0, 0, 3);
        CObjectPtr pHolder = file.CreateIndirectObject(0, 0, 3);
        // Room for 8 bytes. In the file that is 18 characters: an opening bracket, 16 hex digits
        // and a closing bracket.
        auto* pContents = new PDF::CContentsObject(8);
        // This handle keeps the placeholder alive. The flush drops the value of the signature
        // dictionary, and the raw pointer is still used afterwards.
        CObjectPtr pHoldContents(pContents);
        pSignature->AddEntry("Type", new PDF::CNameObject("Sig"));
        // The byte range gets the contents object because it describes the file around that
        // placeholder and has to know where it was written.
        pSignature->AddEntry("ByteRange", new PDF::CByteRangeObject(pContents));
        pSignature->AddEntry("Contents", pContents);
        // A direct dictionary, not an object of its own. Its placeholder is written as part of the
        // holder, so it is the holder that has to stay out of the object streams.
        CObjectPtr pInner = new PDF::CDictionaryObject();
        pInner->AddEntry("Contents", new PDF::CContentsObject(4));
        pHolder->AddEntry("Inner", pInner);
        pText->SetValueObject(new PDF::CStringObject(CString("some text")));
        pStream->SetValueObject(new PDF::CDictionaryObject());
        pStream->SetStreamObject(new PDF::CStreamObject(new BSE::CMemoryStream("stream data", 11)));
        CObjectPtr pPages = file.CreateIndirectObject(0, 0, 3);
        pPages->AddEntry("Type", new PDF::CNameObject("Pages"));
        pPages->AddEntry("Kids", new PDF::CArrayObject());
        pPages->AddEntry("Count", new PDF::CIntegerObject(0));
        pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
        for (const auto& [szKey, pValue] : {std::pair<const char*, CObjectPtr>{"Pages", pPages}, {"Text", pText}, {"Data", pStream},
                                            {"Sig", pSignature}, {"Holder", pHolder}})
            pCatalog->AddEntry(szKey, pValue);
        file.SetRoot(pCatalog.Get());
        ASSERT_TRUE(pCatalog->Flush(true));
        // Writes the cross-reference section while the file stays open, so the signature can be
        // filled in afterwards as a signer would do it.
        ASSERT_TRUE(file.WriteUpdate());

        PDF::CXRefTable& table = file.GetMainTable();
        // A packed object gives the number of its object stream, which is above 0, and a plain one
        // gives -1.
        auto packed = [&](const CObjectPtr& p) { return table.GetStreamNumber(p->GetObjNumber()) > 0; };
        EXPECT_EQ(packed(pCatalog), c.bPacked);
        EXPECT_EQ(packed(pText), c.bPacked);
        EXPECT_FALSE(packed(pStream));
        EXPECT_FALSE(packed(pSignature));
        EXPECT_FALSE(packed(pHolder));
        // A reader needs the encryption dictionary before it can decrypt anything, and so cannot
        // be made to look for it inside an encrypted object stream.
        EXPECT_FALSE(packed(file.GetEncrypt()));
        ASSERT_GT(pContents->GetPosition(), 0);
        // Assigns through the returned reference, so the placeholder object itself gets the new
        // value. The output changes with the next call.
        pContents->GetStringValue() = CString("12345678");
        EXPECT_TRUE(file.UpdateSignatureContents(pContents));
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(errors.m_codes.empty());
        const std::string pdf = StreamBytes(pTarget.Get());
        // The characters 1 to 8 have the codes 31 to 38 in hex. Finding them in clear in an
        // encrypted file also shows that the signature contents are left out of the encryption.
        EXPECT_EQ(pdf.substr(static_cast<size_t>(pContents->GetPosition()), 18), "<3132333435363738>");
        if (HaveQpdf()) {
            const std::string path = WriteTempFile(pdf);
            int status = -1;
            RunCommand("qpdf --check " + path + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            // Rewriting without object streams makes the packed string visible as text, so the
            // search proves that another program can unpack and decrypt it.
            const std::string shown =
                RunCommand("qpdf --qdf --object-streams=disable " + path + " - 2>/dev/null", &status);
            EXPECT_EQ(status, 0);
            EXPECT_NE(shown.find("some text"), std::string::npos);
            EXPECT_NE(shown.find("stream data"), std::string::npos);
            unlink(path.c_str());
        }
    }
}

// A PDF 1.5 file that packs objects into object streams, with a list in its catalog that the
// members join (AddMember), and the check of the file written (CheckMembers).
struct SPackedFile {
    // Uses EXPECT throughout, since an ASSERT returns from its function and cannot be used in a
    // constructor. A failed Create therefore shows up as a test failure while the test body still
    // runs.
    SPackedFile() {
        EXPECT_TRUE(m_file.Create(m_pTarget.Get(), CString(), false, true));
        EXPECT_TRUE(m_file.SetVersion(CVersion(1, 5)));
        // The catalog stays unwritten until CheckMembers, when the list is complete. The list is a
        // direct array, so it is written as part of the catalog.
        m_doc = BuildDocument(m_file, false);
        m_doc.m_pCatalog->AddEntry("List", m_pList);
    }
    // A new member holding the text, flushed.
    CObjectPtr AddMember(const std::string& text) {
        // Group 0, so the member goes into the open object stream of that group. The list refers
        // to it and keeps the order in which the members were added.
        CObjectPtr p = m_file.CreateIndirectObject(0, 0, 0);
        p->SetValueObject(new PDF::CStringObject(CString(text.c_str())));
        m_pList->Add(p);
        EXPECT_TRUE(p->Flush());
        return p;
    }
    // Closes the file, reads it back and compares the list with the texts.
    void CheckMembers(const std::vector<std::string>& texts) {
        // The info dictionary is not flushed here or in the constructor, so it is left to Close,
        // which writes what is still changed. CheckDocument would miss the title otherwise.
        ASSERT_TRUE(m_doc.m_pCatalog->Flush(true));
        ASSERT_TRUE(m_file.Close());
        const std::string pdf = StreamBytes(m_pTarget.Get());
        CheckDocument(pdf);
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
        CObjectPtr pRead = (*reader.GetRoot())["List"];
        // An assertion and not an expectation, because the loop indexes the list by the number of
        // texts.
        ASSERT_EQ(pRead->GetSize(), static_cast<int>(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(StringOf((*pRead)[static_cast<int>(i)]), texts[i]);
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }
    }
    // The target is declared before the file and so is destroyed after it. The members are
    // initialised before the constructor's body runs, which already uses all four of them.
    BSE::CObjectPtr<BSE::CMemoryStream> m_pTarget = new BSE::CMemoryStream();
    CFileImpl m_file;
    SDocument m_doc;
    CObjectPtr m_pList = new PDF::CArrayObject();
};

// Counts the objects a file loads.
struct SLoads : PDF::CFileEventListener {
    // Counts loads of any object of the file, so a test compares the count before and after a step
    // and does not look at single objects.
    void OnLoadObject(CFileImpl*, int, int) override { ++m_nLoads; }
    int m_nLoads = 0;
};

// A written object whose value went with the flush tells whether it is a dictionary or an array
// without being read back, plain and in an object stream; one written as a reference, or changed
// since, is read to tell.
TEST(FileWrite, WrittenObjectsTellTheirKindWithoutBeingReadBack) {
    // Flag 0 is group 0 and goes into an object stream. Flag 3 stands on its own, since packing of
    // such objects is not switched on here.
    for (int nFlags : {0, 3}) {
        SCOPED_TRACE(nFlags == 0 ? "in an object stream" : "plain");
        SPackedFile packed;
        CFileImpl& file = packed.m_file;
        SLoads loads;
        file.AddListener(&loads);
        // Makes an object with the given value, puts it into the list and flushes it. The order of
        // the calls fixes the places checked at the end: dictionary, array, reference, changed
        // array.
        auto make = [&](PDF::CObject* pValue) {
            CObjectPtr p = file.CreateIndirectObject(0, 0, nFlags);
            p->SetValueObject(pValue);
            packed.m_pList->Add(p);
            EXPECT_TRUE(p->Flush());
            return p;
        };
        CObjectPtr pDictionary = make(new PDF::CDictionaryObject());
        CObjectPtr pArray = make(new PDF::CArrayObject());
        // The value of this object is itself an indirect object, so what gets written is a
        // reference and not the dictionary's text. Its kind cannot be told from what was written.
        CObjectPtr pReference = make(pDictionary.Get());
        CObjectPtr pChanged = make(new PDF::CArrayObject());
        // The precondition of the test: with a value still in memory, the questions below would be
        // answered from that value and the load count would prove nothing.
        for (PDF::CObject* p : {pDictionary.Get(), pArray.Get(), pReference.Get(), pChanged.Get()})
            ASSERT_FALSE(dynamic_cast<PDF::CIndirectObject*>(p)->IsLoaded());
        EXPECT_TRUE(pDictionary->IsDictionary());
        EXPECT_FALSE(pDictionary->IsArray());
        EXPECT_TRUE(pArray->IsArray());
        EXPECT_FALSE(pArray->IsDictionary());
        // The four questions above were answered without one load, which is the point of
        // remembering the kind at the flush.
        EXPECT_EQ(loads.m_nLoads, 0);
        // A reference is followed by reading it.
        EXPECT_TRUE(pReference->IsDictionary());
        // At least one and not exactly one, because following the reference may load the target as
        // well as the object that holds it.
        EXPECT_GE(loads.m_nLoads, 1);
        // Changed to a dictionary (in memory, not written): the old kind no longer holds.
        pChanged->SetValueObject(new PDF::CDictionaryObject());
        EXPECT_TRUE(pChanged->IsDictionary());
        EXPECT_FALSE(pChanged->IsArray());
        // The second flush replaces the remembered kind. If the first one were kept, the object
        // would answer as an array again.
        EXPECT_TRUE(pChanged->Flush());
        EXPECT_TRUE(pChanged->IsDictionary());
        // A new handle of a released object asks the file as the old one did.
        const int nArray = pArray->GetObjNumber();
        // The test's own handle has to go first, as an object in use is not idle and would not be
        // released.
        pArray = nullptr;
        file.GetMainTable().ReleaseIdleObjects();
        // Taken afresh, because the questions about the reference have already raised the count.
        const int nBefore = loads.m_nLoads;
        EXPECT_TRUE(file.GetObject(nArray, 0)->IsArray());
        EXPECT_EQ(loads.m_nLoads, nBefore);
        // The listener is a local declared after the file, so it is destroyed first. It has to be
        // taken off before that, or the file would keep a pointer to an object that is gone.
        file.RemoveListener(&loads);
        // Read back, each is of the kind it told.
        ASSERT_TRUE(packed.m_doc.m_pCatalog->Flush(true));
        ASSERT_TRUE(file.Close());
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(StreamBytes(packed.m_pTarget.Get()))));
        CObjectPtr pRead = (*reader.GetRoot())["List"];
        ASSERT_EQ(pRead->GetSize(), 4);
        EXPECT_TRUE((*pRead)[0]->IsDictionary());
        EXPECT_TRUE((*pRead)[1]->IsArray());
        EXPECT_TRUE((*pRead)[2]->IsDictionary());
        // This one was written twice, first as an array. The reader has to find the later version.
        EXPECT_TRUE((*pRead)[3]->IsDictionary());
    }
}

// Each text is a little over 1000 bytes, so about 14 fit below 15000 and 40 members need about
// three streams. The check asks for two, which leaves room for a change in how much a record
// takes.
TEST(FileWrite, ObjectStreamIsWrittenOncePast15000Bytes) {
    SPackedFile packed;
    CFileImpl& file = packed.m_file;
    std::vector<CObjectPtr> members;
    std::vector<std::string> texts;
    const std::string text(1000, 'x');
    std::set<int> streams;
    int nFirstStream = 0;
    for (int i = 0; i < 40; ++i) {
        texts.push_back(text + std::to_string(i));
        CObjectPtr p = packed.AddMember(texts.back());
        // Gives the latest stream of the group, which may already have been written. The length is
        // therefore compared only while IsWriting holds.
        PDF::CObjectStream* pOpen = file.GetOpenObjectStream(0);
        ASSERT_NE(pOpen, nullptr);
        if (nFirstStream == 0)
            nFirstStream = pOpen->GetObjNumber();
        // An open stream never holds more than the limit.
        EXPECT_TRUE(!pOpen->IsWriting() || pOpen->GetBodyLength() <= PDF::CObjectStream::kMaxBodyBytes);
        // A set, so the members of one stream count once and its size is the number of streams
        // used.
        streams.insert(file.GetMainTable().GetStreamNumber(p->GetObjNumber()));
        members.push_back(p);
    }
    // 40 members of about 1000 bytes fill at least two streams; the first one is written.
    EXPECT_GE(streams.size(), 2u);
    CObjectPtr pFirst = file.GetObject(nFirstStream, 0);
    ASSERT_FALSE(pFirst.IsNull());
    EXPECT_GT(pFirst->Tell(), 0);
    // The saving is counted when a stream is written. The same total later decides whether
    // automatic linearization is skipped.
    EXPECT_GT(file.GetSavedBytes(), 0);
    // A member of the written stream is read from the output now.
    EXPECT_EQ(StringOf(members[0]), text + "0");
    packed.CheckMembers(texts);
}

// Written object streams are not held: their objects go once idle, and their members, read
// again after the next stream of the group opened and after the release, come from the output.
TEST(FileWrite, WrittenObjectStreamsAreNotHeld) {
    SPackedFile packed;
    CFileImpl& file = packed.m_file;
    const std::string text(1000, 'y');
    // At about 14 members to a stream, 100 members fill about seven, well above the four that the
    // checks need.
    const int kCount = 100;
    std::vector<int> numbers;
    std::vector<std::string> texts;
    std::vector<int> streams; // in the order they were opened
    bool bReadBack = false;
    for (int i = 0; i < kCount; ++i) {
        texts.push_back(text + std::to_string(i));
        CObjectPtr p = packed.AddMember(texts.back());
        numbers.push_back(p->GetObjNumber());
        const int s = file.GetMainTable().GetStreamNumber(p->GetObjNumber());
        // A number is added only when it differs from the last one, so the vector lists the
        // streams in the order they were opened, without repeats as long as no member goes back to
        // an older stream.
        if (streams.empty() || streams.back() != s)
            streams.push_back(s);
        // A member read back at once, while its written stream is the group's last one: the
        // read caches the stream, which the next member drops.
        PDF::CObjectStream* pLast = file.GetOpenObjectStream(0);
        // True just after the member that caused the stream to be written and before the next
        // member opens a new one. One such read is enough.
        if (!bReadBack && pLast != nullptr && !pLast->IsWriting()) {
            EXPECT_EQ(StringOf(file.GetObject(numbers[0], 0)), text + "0");
            bReadBack = true;
        }
    }
    // Without this check the test would still pass if the moment above never came, and the cached
    // stream would go untested.
    EXPECT_TRUE(bReadBack);
    // The loop below leaves out the last two streams. With four it still looks at two of them,
    // numbers 0 and 1.
    ASSERT_GE(streams.size(), 4u);
    PDF::CXRefTable& table = file.GetMainTable();
    table.ReleaseIdleObjects();
    // The written streams before the group's last one are no longer held.
    for (size_t i = 0; i + 2 < streams.size(); ++i) {
        // A position above 0 shows that the stream was written, and the null below that the table
        // keeps no object for it. Both are needed, since a stream never written could be missing
        // for another reason.
        EXPECT_GT(file.GetEntryPosition(streams[i]), 0);
        EXPECT_EQ(table.GetHeldObject(streams[i]), nullptr) << streams[i];
    }
    // Every seventh member, 0 to 98, so 15 reads spread over all the streams, including those just
    // released.
    for (int i = 0; i < kCount; i += 7)
        EXPECT_EQ(StringOf(file.GetObject(numbers[static_cast<size_t>(i)], 0)), text + std::to_string(i));
    // A member added after the reads goes into the open stream, not into a written one.
    texts.push_back("late");
    CObjectPtr pLate = packed.AddMember(texts.back());
    // Streams opened later have higher numbers. Greater or equal allows both the stream that was
    // open and a new one, should the last have been full.
    EXPECT_GE(table.GetStreamNumber(pLate->GetObjNumber()), streams.back());
    packed.CheckMembers(texts);
}

// Flush(true) follows references, and here they form one chain of 20000 objects. One nested call
// for each link could use up the stack, so the walk must keep its pending objects elsewhere.
TEST(FileWrite, LongChainsOfNewObjectsAreWrittenWithoutDeepRecursion) {
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    CFileImpl file;
    ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
    SDocument d = BuildDocument(file, false);
    const int kCount = 20000;
    CObjectPtr pHead = file.CreateIndirectObject(0, 0, 3);
    CObjectPtr pLast = pHead;
    pHead->AddEntry("I", new PDF::CIntegerObject(0));
    for (int i = 1; i < kCount; ++i) {
        CObjectPtr p = file.CreateIndirectObject(0, 0, 3);
        p->AddEntry("I", new PDF::CIntegerObject(i));
        pLast->AddEntry("Next", p);
        pLast = p;
    }
    pLast = nullptr;
    // The chain hangs on the catalog by its first object alone, so one flush has to walk all of
    // it.
    d.m_pCatalog->AddEntry("Chain", pHead);
    ASSERT_TRUE(d.m_pCatalog->Flush(true));
    ASSERT_TRUE(d.m_pInfo->Flush(true));
    // Starts at 1, because entry 0 of a PDF cross-reference table is the head of the free list and
    // no object. A negative position would mean an object that was given a number and never
    // written.
    for (int n = 1; n < file.GetMainTable().GetSize(); ++n)
        EXPECT_GE(file.GetEntryPosition(n), 0) << n;
    ASSERT_TRUE(file.Close());
    const std::string pdf = StreamBytes(pTarget.Get());
    CheckDocument(pdf);
    if (HaveQpdf()) {
        EXPECT_EQ(QpdfCheck(pdf), 0);
    }
}

// Traces written while the function runs.
std::string Traced(const std::function<void()>& run) {
    // The capture lives for just this function, so traces of earlier steps are not in the text. It
    // is read before the capture ends.
    pdfa_test::CTraceCapture trace;
    run();
    return trace.Text();
}

TEST(FileWrite, SetVersionRules) {
    {
        CFileImpl file;
        // An unknown version is refused and leaves the old one in place, here the 1.4 that a new
        // file object starts with.
        EXPECT_FALSE(file.SetVersion(CVersion(1, 8)));
        EXPECT_FALSE(file.SetVersion(CVersion(3, 0)));
        EXPECT_EQ(file.GetVersion(), CVersion(1, 4));
    }
    struct SCase {
        // The file is written with the first version and then set to the second. bTraced tells
        // whether the upgrade message is expected, and bCatalog whether the catalog must carry a
        // Version entry.
        CVersion from, to;
        bool bTraced;
        bool bCatalog;
    } cases[] = {
        {{1, 4}, {1, 7}, false, true},
        {{1, 3}, {1, 7}, true, true},
        {{1, 7}, {1, 4}, false, false}, // lower: no entry, the version is taken all the same
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.m_nMinor) + "->" + std::to_string(c.to.m_nMinor));
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        CFileImpl file;
        ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
        ASSERT_TRUE(file.SetVersion(c.from));
        SDocument d = BuildDocument(file);
        // The precondition for all three cases: once the header is out, a higher version can only
        // be given in the catalog.
        ASSERT_TRUE(file.IsHeaderWritten());
        const std::string traces = Traced([&] { EXPECT_TRUE(file.SetVersion(c.to)); });
        EXPECT_EQ(traces.find("Upgrading PDF version from 1.3.") != std::string::npos, c.bTraced);
        EXPECT_EQ(file.GetVersion(), c.to);
        ASSERT_TRUE(file.Close());
        const std::string pdf = StreamBytes(pTarget.Get());
        // Seven characters and the minor digit. The header keeps the version it was written with,
        // even though GetVersion already gives the new one.
        EXPECT_EQ(pdf.substr(0, 8), "%PDF-1." + std::to_string(c.from.m_nMinor));
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
        CObjectPtr pVersion = (*reader.GetRoot())["Version"];
        EXPECT_EQ(!pVersion.IsNull(), c.bCatalog);
        if (c.bCatalog) {
            EXPECT_TRUE(PDF::IsName(pVersion, "1.7"));
            // The reader must prefer the entry in the catalog to the lower version in the header.
            EXPECT_EQ(reader.GetVersion(), CVersion(1, 7));
        }
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }
    }
}

// The original has a classic table; qpdf rewrites it with object streams and a
// cross-reference stream (renumbering the objects, so they are found from the catalog).
TEST(FileWrite, IncrementalUpdatesAppendToTheOriginal) {
    // The objects are numbered from 1 in the order given. Object 3 is replaced by the update and
    // object 4 is left alone, so both ways of finding an object are tested.
    const std::string classic = readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /Old 3 0 R /Other 4 0 R >>",
                                                     "<< /Type /Pages /Kids [] /Count 0 >>", "(old)", "<< /A 1 >>"});
    std::vector<std::pair<std::string, std::string>> originals = {{"classic", classic}};
    if (HaveQpdf()) {
        const std::string in = WriteTempFile(classic);
        const std::string out = in + ".out";
        int status = -1;
        RunCommand("qpdf --object-streams=generate " + in + " " + out + " 2>&1", &status);
        // The second original is used only if qpdf could write it. The classic one is tested in
        // any case.
        if (status == 0)
            originals.push_back({"xref stream", ReadFile(out)});
        unlink(in.c_str());
        unlink(out.c_str());
    }
    for (const auto& [name, original] : originals) {
        SCOPED_TRACE(name);
        // The same memory stream is original and target, opened for writing. It is declared
        // outside the block because its bytes are compared after the file is gone.
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(original);
        int64_t nOldStart = 0;
        int nKind = 0;
        {
            CCodeRecorder errors;
            CFileImpl file(&errors);
            ASSERT_TRUE(file.Open(pStream.Get(), true));
            // Kept from before the update, since the new section has to point back to this very
            // position.
            nOldStart = file.GetStartPosition();
            nKind = file.GetXRefKind();
            CObjectPtr pOld = (*file.GetRoot())["Old"];
            ASSERT_EQ(StringOf(pOld), "old");
            // The changed string is not flushed by the test, so Close has to find and write it.
            // The added one is flushed by hand to show that it can be read back before Close.
            pOld->SetValueObject(new PDF::CStringObject(CString("new")));
            CObjectPtr pAdded = file.CreateIndirectObject(0, 0, 3);
            pAdded->SetValueObject(new PDF::CStringObject(CString("added")));
            file.GetRoot()->AddEntry("Added", pAdded);
            ASSERT_TRUE(pAdded->Flush());
            // Before Close the original bytes are untouched and the new object reads back.
            EXPECT_EQ(StreamBytes(pStream.Get()).compare(0, original.size(), original), 0);
            EXPECT_EQ(StringOf(file.GetObject(pAdded->GetObjNumber(), 0)), "added");
            ASSERT_TRUE(file.Close());
            EXPECT_TRUE(errors.m_codes.empty());
        }
        const std::string pdf = StreamBytes(pStream.Get());
        ASSERT_GT(pdf.size(), original.size());
        EXPECT_EQ(pdf.compare(0, original.size(), original), 0);
        // A line end goes in front of the update, so that its first object starts on a line of its
        // own however the original ended.
        EXPECT_EQ(pdf[original.size()], '\n');
        // The search starts behind the original, so a Prev entry already in there cannot satisfy
        // it.
        EXPECT_NE(pdf.find("/Prev " + std::to_string(nOldStart), original.size()), std::string::npos);
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
        EXPECT_FALSE(reader.IsRecovered());
        EXPECT_EQ(reader.GetXRefKind(), nKind); // an update keeps the kind of section
        EXPECT_EQ(reader.GetRevisionCount(), 2);
        EXPECT_EQ(StringOf((*reader.GetRoot())["Old"]), "new");
        EXPECT_EQ(StringOf((*reader.GetRoot())["Added"]), "added");
        // This object is not in the update. The reader reaches it only by following the new
        // section back to the old one.
        EXPECT_EQ((*(*reader.GetRoot())["Other"])["A"]->GetIntegerValue(), 1);
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }
    }
}

// Linearization is asked for while no writer is installed, which would report an error if the
// rewrite were tried. No code and unchanged bytes together show that Close stopped before that
// step.
TEST(FileWrite, CloseOfAnUnwrittenFileDoesNotLinearizeOrChangeIt) {
    const std::string original = pdfa_test::BuildPdf({"(old)"});
    BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(original);
    CCodeRecorder errors;
    CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(pStream.Get(), true));
    file.SetLinearize(true, false);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(errors.m_codes.empty());
    EXPECT_EQ(StreamBytes(pStream.Get()), original);
    EXPECT_FALSE(file.Close()); // nothing open any more
}

// A linearized writer standing in for the real one: copies its input and appends a comment.
class CFakeLinearizer : public PDF::ILinearizedWriter {
public:
    // Set by the tests to choose the outcome. The call count tells a rewrite that was skipped from
    // one that failed.
    bool m_bSucceed = true;
    int m_nCalls = 0;
    std::string m_output;
    // The output is written before the failure is returned, so a failing rewrite leaves a partial
    // file behind. The caller has to remove it, which the test checks through m_output.
    bool RewriteFile(const char* szIn, const char* szOut, const CString&, const PDF::SLinearizeOptions&,
                     BSE::IErrorContext*, int*) override {
        ++m_nCalls;
        m_output = szOut;
        std::ofstream out(szOut, std::ios::binary);
        out << ReadFile(szIn);
        if (!m_bSucceed)
            return false;
        out << "%linearized\n";
        return true;
    }
    // A failure returns before the target is touched. On success the text is complete before the
    // target is reset and written; it is the input plus the marker, and so covers the old bytes.
    bool RewriteMemory(BSE::CMemoryStream* pIn, PDF::IByteStream* pTarget, const CString&,
                       const PDF::SLinearizeOptions&, BSE::IErrorContext*) override {
        ++m_nCalls;
        if (!m_bSucceed)
            return false;
        const std::string s = StreamBytes(pIn) + "%linearized\n";
        pTarget->Reset();
        return pTarget->WriteAll(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

// The writer is a global setting, so it is taken back when the test ends, also after a failed
// assertion. It has to be declared after the writer it installs, so that it is destroyed first.
// The test without a writer depends on none being left from another test.
struct SInstalled {
    explicit SInstalled(PDF::ILinearizedWriter* p) { PDF::SetLinearizedWriter(p); }
    ~SInstalled() { PDF::SetLinearizedWriter(nullptr); }
};

// Asking for linearization without a writer makes Close return false and report once, but the
// ordinary file has been finished by then and must be complete and readable.
TEST(FileWrite, LinearizeWithoutWriterReportsAndKeepsTheCompleteFile) {
    // Into a file on disk, and into memory.
    for (bool bOnDisk : {true, false}) {
        SCOPED_TRACE(bOnDisk ? "file" : "memory");
        // Creates the file in both rounds, so the count of names with this prefix is 1 for the
        // memory round as well.
        const std::string path = WriteTempFile("");
        CCodeRecorder errors;
        std::string pdf;
        {
            // Lives in the inner block, so the disk stream is closed before the file is read by
            // its path. The memory stream goes with it and is therefore copied inside the block.
            BSE::CObjectPtr<PDF::IByteStream> pStream;
            if (bOnDisk)
                pStream = new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite);
            else
                pStream = new BSE::CMemoryStream();
            CFileImpl file(&errors);
            ASSERT_TRUE(file.Create(pStream.Get(), CString(), false, false));
            BuildDocument(file);
            file.SetLinearize(true, false);
            EXPECT_FALSE(file.Close());
            if (!bOnDisk)
                pdf = StreamBytes(static_cast<BSE::CMemoryStream*>(pStream.Get()));
        }
        if (bOnDisk)
            pdf = ReadFile(path);
        EXPECT_EQ(errors.Count(0x83410544), 1);
        CheckDocument(pdf);
        if (HaveQpdf()) {
            EXPECT_EQ(QpdfCheck(pdf), 0);
        }
        // No temporary file is left behind.
        EXPECT_EQ(Siblings(path).size(), 1u);
        unlink(path.c_str());
    }
}

// Runs both kinds of target with a writer that succeeds and one that fails. On success the output
// ends with the marker. On failure it is the ordinary file, the error is reported, and Close
// returns false.
TEST(FileWrite, LinearizedRewriteReplacesTheOutputOnlyOnSuccess) {
    CFakeLinearizer linearizer;
    SInstalled installed(&linearizer);
    struct SCase {
        bool bOnDisk, bSucceed;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.bOnDisk ? "file" : "memory") + (c.bSucceed ? " ok" : " failing"));
        linearizer.m_bSucceed = c.bSucceed;
        linearizer.m_nCalls = 0;
        const std::string path = WriteTempFile("");
        CCodeRecorder errors;
        std::string pdf;
        {
            BSE::CObjectPtr<PDF::IByteStream> pStream;
            if (c.bOnDisk)
                pStream = new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite);
            else
                pStream = new BSE::CMemoryStream();
            CFileImpl file(&errors);
            ASSERT_TRUE(file.Create(pStream.Get(), CString(), false, false));
            BuildDocument(file);
            file.SetLinearize(true, false);
            EXPECT_EQ(file.Close(), c.bSucceed);
            if (!c.bOnDisk)
                pdf = StreamBytes(static_cast<BSE::CMemoryStream*>(pStream.Get()));
        }
        if (c.bOnDisk) {
            pdf = ReadFile(path);
            // The rewrite went to a file of its own next to the output, which is gone now.
            EXPECT_NE(linearizer.m_output, path);
            EXPECT_EQ(linearizer.m_output.substr(0, linearizer.m_output.rfind('/')), path.substr(0, path.rfind('/')));
            // Checked after failure as well as success, so a half-written rewrite must have been
            // removed too.
            EXPECT_NE(access(linearizer.m_output.c_str(), F_OK), 0);
        }
        EXPECT_EQ(linearizer.m_nCalls, 1);
        EXPECT_EQ(errors.Count(0x83410544), c.bSucceed ? 0 : 1);
        const std::string marker = "%linearized\n";
        // The size is compared first, because the subtraction that follows is unsigned and would
        // wrap around for a shorter text.
        const bool bMarked = pdf.size() > marker.size() && pdf.compare(pdf.size() - marker.size(), marker.size(), marker) == 0;
        EXPECT_EQ(bMarked, c.bSucceed);
        CheckDocument(pdf);
        EXPECT_EQ(Siblings(path).size(), 1u);
        unlink(path.c_str());
    }

    // A file that nothing was written to is not rewritten.
    {
        linearizer.m_nCalls = 0;
        const std::string original = pdfa_test::BuildPdf({"(old)"});
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(original);
        CFileImpl file;
        ASSERT_TRUE(file.Open(pStream.Get(), true));
        file.SetLinearize(true, false);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(linearizer.m_nCalls, 0);
        EXPECT_EQ(StreamBytes(pStream.Get()), original);
    }

    // Automatic linearization is skipped for 2.0 files and when object streams saved more than
    // 0.4 of the output; without the automatic flag it is done.
    struct SAutomatic {
        // bAutomatic is the second argument of SetLinearize, and nCalls tells whether the rewrite
        // is expected. A saving of 1 << 30 bytes, about 10^9, is far above 0.4 of these small
        // files.
        CVersion version;
        int64_t nSaved;
        bool bAutomatic;
        int nCalls;
    } automatic[] = {
        {{2, 0}, 0, true, 0},       {{2, 0}, 0, false, 1},       {{1, 7}, 0, true, 1},
        {{1, 7}, 1 << 30, true, 0}, {{1, 7}, 1 << 30, false, 1},
    };
    for (const SAutomatic& c : automatic) {
        SCOPED_TRACE(std::to_string(c.version.m_nMajor) + " " + std::to_string(c.nSaved) + (c.bAutomatic ? " auto" : ""));
        linearizer.m_bSucceed = true;
        linearizer.m_nCalls = 0;
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        CFileImpl file;
        ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
        ASSERT_TRUE(file.SetVersion(c.version));
        BuildDocument(file);
        // Adds to the total directly, so no object streams have to be written to reach the limit.
        file.AddSavedBytes(c.nSaved);
        file.SetLinearize(true, c.bAutomatic);
        // A rewrite that is skipped on purpose is no failure, so Close returns true in all five
        // cases.
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(linearizer.m_nCalls, c.nCalls);
        CheckDocument(StreamBytes(pTarget.Get()));
    }
}

// With the third argument true the target receives the bytes as objects are flushed, and not first
// in Close as in the tests that pass false.
TEST(FileWrite, DirectWritingGoesToTheStreamAtOnce) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream = new BSE::CMemoryStream();
    CFileImpl file;
    // An identifier of 16 bytes is taken as it is for the first part. The comparison on the next
    // line reads exactly that many.
    ASSERT_TRUE(file.Create(pStream.Get(), CString("0123456789abcdef"), true, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetIDPart(0).GetData()), 16), "0123456789abcdef");
    BuildDocument(file);
    EXPECT_GT(pStream->GetLength(), 0);
    // Eight characters of header and the line end. 1.4 is the version of a file that was not given
    // another.
    EXPECT_EQ(StreamBytes(pStream.Get()).substr(0, 9), "%PDF-1.4\n");
    ASSERT_TRUE(file.Close());
    CheckDocument(StreamBytes(pStream.Get()));
}

// Counts how often the file asks the length of the data it reads from (a file being written
// asks the system each time): the reading side is the stream's clone.
class CLengthCountingStream : public BSE::CMemoryStream {
public:
    class CReader : public BSE::CMemoryInputStream {
    public:
        CReader(CLengthCountingStream* pSource) : BSE::CMemoryInputStream(pSource), m_pSource(pSource) {}
        // Only questions to the reading side are counted. The file may ask the written stream
        // itself for its length without changing the result.
        std::int64_t GetLength() override {
            ++m_pSource->m_nAsked;
            return BSE::CMemoryInputStream::GetLength();
        }
        // A plain pointer, so the source has to outlive its readers. The test declares the stream
        // before the file for that reason.
        CLengthCountingStream* m_pSource;
    };
    BSE::IStreamBase<unsigned char>* Clone() override { return new CReader(this); }
    int m_nAsked = 0;
};

// Objects flushed one after the other while an object read back from the output holds the
// parser's window do not each ask the length of the data; what was read before and what is
// read after reads as it was written.
TEST(FileWrite, FlushesAskTheLengthOfTheDataOnlyForAWindowPastIt) {
    BSE::CObjectPtr<CLengthCountingStream> pStream = new CLengthCountingStream();
    CFileImpl file;
    ASSERT_TRUE(file.Create(pStream.Get(), CString(), true, false));
    BuildDocument(file);
    auto flushText = [&](const std::string& text) {
        CObjectPtr p = file.CreateIndirectObject(0, 0, 3);
        p->SetValueObject(new PDF::CStringObject(CString(text.c_str())));
        EXPECT_TRUE(p->Flush());
        return p->GetObjNumber();
    };
    const int nFirst = flushText("first");
    // The flush has dropped the value, and this lets go of the object, so the next line has to go
    // through the parser and leaves its window on the data.
    file.GetMainTable().ReleaseIdleObjects();
    EXPECT_EQ(StringOf(file.GetObject(nFirst, 0)), "first"); // read through the parser's window
    // The baseline comes after that read, since opening and reading may ask for the length as
    // well.
    const int nBefore = pStream->m_nAsked;
    constexpr int kFlushes = 200;
    std::vector<int> numbers;
    for (int i = 0; i < kFlushes; ++i)
        numbers.push_back(flushText("text " + std::to_string(i)));
    // 200 flushes may ask at most 10 times. If each flush asked once, the count would be at least
    // 200.
    EXPECT_LE(pStream->m_nAsked - nBefore, kFlushes / 20);
    file.GetMainTable().ReleaseIdleObjects();
    EXPECT_EQ(StringOf(file.GetObject(nFirst, 0)), "first");
    // Takes the texts 0, 37, 74, 111, 148 and 185. The last one, 199, lies nearest the end of the
    // data and is read separately below.
    for (int i = 0; i < kFlushes; i += 37)
        EXPECT_EQ(StringOf(file.GetObject(numbers[static_cast<size_t>(i)], 0)), "text " + std::to_string(i));
    EXPECT_EQ(StringOf(file.GetObject(numbers.back(), 0)), "text " + std::to_string(kFlushes - 1));
    ASSERT_TRUE(file.Close());
    CheckDocument(StreamBytes(pStream.Get()));
}

// A null target is refused with its own code, and the same file object can still open another
// file. Opened without write access, it lets objects be made and changed in memory, but a flush
// fails.
TEST(FileWrite, CreateRefusesStreamsThatCannotBeWritten) {
    CCodeRecorder errors;
    CFileImpl file(&errors);
    EXPECT_FALSE(file.Create(nullptr, CString(), false, false));
    EXPECT_EQ(errors.Count(0x80410102), 1);
    // A file opened read-only cannot be written.
    ASSERT_TRUE(file.Open(MemoryOf(pdfa_test::BuildPdf({"(x)"}))));
    CObjectPtr p = file.CreateIndirectObject(0, 0, 3);
    p->SetValueObject(new PDF::CIntegerObject(1));
    EXPECT_FALSE(p->Flush());
    // The object must stay marked as changed after the failed flush, or the loss would go
    // unnoticed.
    EXPECT_TRUE(p->IsDirty());
}

// A memory stream that takes at most a given number of bytes.
class CLimitedStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CLimitedStream(size_t nLimit) : m_pData(new BSE::CMemoryStream()), m_nLimit(nLimit) {}
    // Lets a test tighten the limit in the middle, once the part that is meant to succeed has been
    // written.
    void SetLimit(size_t nLimit) { m_nLimit = nLimit; }
    bool IsValid() const override { return true; }
    int64_t GetLength() override { return m_pData->GetLength(); }
    bool IsReReadable() override { return true; }
    bool Reset() override { return m_pData->Reset(); }
    int64_t Tell() override { return m_pData->Tell(); }
    bool Seek(int64_t n) override { return m_pData->Seek(n); }
    size_t Read(unsigned char* p, size_t n) override { return m_pData->Read(p, n); }
    size_t Write(const unsigned char* p, size_t n) override {
        // Counts from the position and not from the length, so bytes already there may be
        // replaced. With limit 100 and position 90, ten bytes still fit, while twenty are refused
        // whole and nothing of them is written.
        if (static_cast<size_t>(m_pData->Tell()) + n > m_nLimit)
            return 0;
        return m_pData->Write(p, n);
    }
    // The clone belongs to the inner stream, so reading back goes on without the limit.
    BSE::IStreamBase<unsigned char>* Clone() override { return m_pData->Clone(); }

private:
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
    size_t m_nLimit;
};

TEST(FileWrite, WriteFailuresAreNeverReportedAsSuccess) {
    // Fails while an object is written, and while the section is written.
    for (bool bInObject : {true, false}) {
        SCOPED_TRACE(bInObject ? "object" : "section");
        // 100 bytes hold the header but not the string of 500 characters, so the flush must fail.
        // 100000 lets both objects through and is cut down later.
        BSE::CObjectPtr<CLimitedStream> pStream = new CLimitedStream(bInObject ? 100 : 100000);
        CFileImpl file;
        ASSERT_TRUE(file.Create(pStream.Get(), CString(), true, false));
        CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
        pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
        file.SetRoot(pCatalog.Get());
        CObjectPtr pBig = file.CreateIndirectObject(0, 0, 3);
        pBig->SetValueObject(new PDF::CStringObject(CString(std::string(500, 'y').c_str())));
        pCatalog->AddEntry("Big", pBig);
        const bool bFlushed = pCatalog->Flush(true);
        // Holds in both cases: objects that were flushed without an error are still not finished
        // until the section is written.
        EXPECT_TRUE(file.IsDirty());
        if (bInObject) {
            EXPECT_FALSE(bFlushed);
        } else {
            ASSERT_TRUE(bFlushed);
            // 40 more bytes cannot hold the section. An entry of a classic table takes 20 bytes,
            // and entry 0, the catalog and the string alone make 60.
            pStream->SetLimit(static_cast<size_t>(pStream->GetLength()) + 40);
            EXPECT_FALSE(file.WriteUpdate());
            EXPECT_TRUE(file.IsDirty());
        }
        // Close has to write what is still open, meets the same limit, and must not hide the
        // failure that was returned before.
        EXPECT_FALSE(file.Close());
    }
}

TEST(FileWrite, SignaturePlaceholdersThatDoNotFitFail) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream = new BSE::CMemoryStream();
    CCodeRecorder errors;
    CFileImpl file(&errors);
    ASSERT_TRUE(file.Create(pStream.Get(), CString(), true, false));
    SDocument d = BuildDocument(file, false);
    CObjectPtr pSignature = file.CreateIndirectObject(0, 0, 3);
    auto* pContents = new PDF::CContentsObject(8);
    CObjectPtr pHoldContents(pContents);
    auto* pRange = new PDF::CByteRangeObject(pContents);
    // Like the handle of the contents, this keeps the range usable after the flush has dropped the
    // dictionary's value. Both raw pointers are needed up to the end of the test.
    CObjectPtr pHoldRange(pRange);
    pSignature->AddEntry("ByteRange", pRange);
    pSignature->AddEntry("Contents", pContents);
    d.m_pCatalog->AddEntry("Sig", pSignature);
    ASSERT_TRUE(d.m_pCatalog->Flush(true));
    ASSERT_TRUE(d.m_pInfo->Flush(true));
    // The section has to be out before the range is filled in, because the range covers the file
    // up to its end and the length is known only now.
    ASSERT_TRUE(file.WriteUpdate());
    ASSERT_GT(pContents->GetPosition(), 0);

    EXPECT_TRUE(file.UpdateByteRange(pRange));
    pContents->GetStringValue() = CString("12345678"); // fits: 8 bytes reserved
    EXPECT_TRUE(file.UpdateSignatureContents(pContents));
    EXPECT_TRUE(errors.m_codes.empty());
    std::string pdf = StreamBytes(pStream.Get());
    EXPECT_EQ(pdf.substr(static_cast<size_t>(pContents->GetPosition()), 18), "<3132333435363738>");

    // Nine bytes need 18 hex digits where 16 were reserved. Writing them would run over what
    // follows, so the call has to fail before it writes.
    pContents->GetStringValue() = CString("123456789");
    EXPECT_FALSE(file.UpdateSignatureContents(pContents));
    EXPECT_EQ(errors.Count(0x8A410001), 1);
    // Makes the object believe that it was written in 5 characters. An array of four numbers needs
    // at least 9: two brackets, four digits and three blanks.
    pRange->SetWrittenLength(5);
    EXPECT_FALSE(file.UpdateByteRange(pRange));
    EXPECT_EQ(errors.Count(0x8A410001), 2);
    // What was written before stays.
    EXPECT_EQ(StreamBytes(pStream.Get()), pdf);
    EXPECT_TRUE(file.Close());
}

TEST(FileWrite, EncryptedFilesOpenWithThePassword) {
    struct SCase {
        // Key length and cipher decide the revision of the handler, which is checked before
        // writing. A null cipher stands for the older revisions 2 and 3, which name none.
        int nBits;
        const char* szCipher;
        int nRevision;
        bool bCompressed;
    } cases[] = {
        {40, nullptr, 2, false},  {128, nullptr, 3, false}, {128, "AESV2", 4, false},
        {256, "AESV3", 6, false}, {128, "AESV2", 4, true},  {256, "AESV3", 6, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("R" + std::to_string(c.nRevision) + (c.bCompressed ? " compressed" : ""));
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        {
            CCodeRecorder errors;
            CFileImpl file(&errors);
            ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, c.bCompressed));
            ASSERT_TRUE(file.SetVersion(CVersion(1, 7)));
            auto* pHandler = new PDF::CStandardSecurityHandler(file.GetID()[0], CString("user"), CString("owner"), -4,
                                                               c.nBits, c.szCipher, c.szCipher);
            ASSERT_TRUE(pHandler->IsReady());
            EXPECT_EQ(pHandler->GetR(), c.nRevision);
            file.SetSecurityHandler(pHandler);
            // Setting the handler creates and writes the encryption dictionary without waiting for
            // a flush, so it is in the file before the first encrypted object.
            ASSERT_FALSE(file.GetEncrypt().IsNull());
            EXPECT_GT(file.GetEncrypt()->Tell(), 0); // written at once
            BuildDocument(file);
            // Changed again, it is written again at Close, unencrypted as before.
            file.GetEncrypt()->AddEntry("Changed", new PDF::CBooleanObject(true));
            // If the changed dictionary were encrypted at this second writing, no reader could
            // open the file, and the checks with both passwords below would fail.
            ASSERT_TRUE(file.Close());
            EXPECT_TRUE(errors.m_codes.empty());
        }
        const std::string pdf = StreamBytes(pTarget.Get());
        // The search in the raw bytes says most in the uncompressed cases, as compression may hide
        // the texts too.
        EXPECT_EQ(pdf.find("some text"), std::string::npos);
        EXPECT_EQ(pdf.find("stream data"), std::string::npos);
        // Both passwords have to lead to the same file key, so each is tried on a reader of its
        // own.
        CheckDocument(pdf, "user");
        CheckDocument(pdf, "owner");
        if (HaveQpdf()) {
            const std::string path = WriteTempFile(pdf);
            int status = -1;
            RunCommand("qpdf --check --password=user " + path + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            const std::string shown = RunCommand("qpdf --password=owner --qdf --object-streams=disable " + path + " - 2>/dev/null", &status);
            EXPECT_EQ(status, 0);
            EXPECT_NE(shown.find("some text"), std::string::npos);
            EXPECT_NE(shown.find("stream data"), std::string::npos);
            unlink(path.c_str());
        }
    }
}

// Fifty files written in a row with AES never share an IV, and with AES-256 never a key, salt
// or Perms value: all of them come from the cryptographic random source.
TEST(FileWrite, FiftyEncryptedFilesNeverRepeatIVsSaltsOrKeys) {
    for (const int nBits : {128, 256}) {
        SCOPED_TRACE(nBits);
        const char* szCipher = nBits == 128 ? "AESV2" : "AESV3";
        // Equal values fall together in a set, so its size equals the number of insertions only if
        // nothing repeated.
        std::set<std::string> ivs, values, keys;
        const int kFiles = 50;
        for (int i = 0; i < kFiles; ++i) {
            BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
            std::string key;
            {
                CFileImpl file;
                ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
                ASSERT_TRUE(file.SetVersion(CVersion(1, 7)));
                auto* pHandler = new PDF::CStandardSecurityHandler(file.GetID()[0], CString("user"), CString("owner"),
                                                                   -4, nBits, szCipher, szCipher);
                ASSERT_TRUE(pHandler->IsReady());
                // Copied here, because the bytes belong to the handler and are compared after the
                // file is gone.
                key.assign(reinterpret_cast<const char*>(pHandler->GetFileKey()),
                           static_cast<size_t>(pHandler->GetKeyLength()));
                if (nBits == 256) {
                    // Five values from each file, 250 for the round of 256 bits. One shared set
                    // also catches a value that turns up again in a different field.
                    for (const CString* p : {&pHandler->GetU(), &pHandler->GetO(), &pHandler->GetUE(),
                                             &pHandler->GetOE(), &pHandler->GetPerms()})
                        values.insert(std::string(reinterpret_cast<const char*>(p->GetData()),
                                                  static_cast<size_t>(p->GetLength())));
                }
                file.SetSecurityHandler(pHandler);
                BuildDocument(file);
                ASSERT_TRUE(file.Close());
            }
            keys.insert(key);
            // The one stream of the file: its data start with the IV.
            const std::string pdf = StreamBytes(pTarget.Get());
            const size_t at = pdf.find("stream\n");
            ASSERT_NE(at, std::string::npos);
            // The word and its line end take 7 bytes. With AES in PDF the 16 bytes that follow are
            // the initialisation vector, stored in clear in front of the encrypted data.
            ivs.insert(pdf.substr(at + 7, 16));
            CheckDocument(pdf, "user");
        }
        EXPECT_EQ(ivs.size(), static_cast<size_t>(kFiles));
        // At 128 bits the key is computed from the password, the identifier and other entries and
        // is not random itself, so only the vectors are compared there.
        if (nBits == 256) {
            EXPECT_EQ(keys.size(), static_cast<size_t>(kFiles));
            EXPECT_EQ(values.size(), static_cast<size_t>(5 * kFiles));
        }
    }
}

TEST(FileWrite, UpdatesOfEncryptedFilesAreEncryptedAsTheFileIs) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream = new BSE::CMemoryStream();
    {
        CFileImpl file;
        ASSERT_TRUE(file.Create(pStream.Get(), CString(), false, false));
        file.SetSecurityHandler(new PDF::CStandardSecurityHandler(file.GetID()[0], CString("user"), CString("owner"),
                                                                  -4, 128, "AESV2", "AESV2"));
        BuildDocument(file);
        ASSERT_TRUE(file.Close());
    }
    const std::string original = StreamBytes(pStream.Get());
    {
        CCodeRecorder errors;
        CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(pStream.Get(), true));
        // Without the key the update could not be encrypted like the rest of the file. The new
        // string is not flushed by the test, so it is Close that encrypts and writes it.
        ASSERT_TRUE(file.Authenticate("user"));
        CObjectPtr pAdded = file.CreateIndirectObject(0, 0, 3);
        pAdded->SetValueObject(new PDF::CStringObject(CString("secret addition")));
        file.GetRoot()->AddEntry("Added", pAdded);
        ASSERT_TRUE(file.Close());
        EXPECT_TRUE(errors.m_codes.empty());
    }
    const std::string pdf = StreamBytes(pStream.Get());
    // The old part must be the same byte for byte. An update adds to an encrypted file and never
    // encrypts it anew.
    EXPECT_EQ(pdf.compare(0, original.size(), original), 0);
    EXPECT_EQ(pdf.find("secret addition"), std::string::npos);
    CheckDocument(pdf, "user");
    CFileImpl reader;
    ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
    ASSERT_TRUE(reader.Authenticate("user"));
    EXPECT_EQ(StringOf((*reader.GetRoot())["Added"]), "secret addition");
    if (HaveQpdf()) {
        const std::string path = WriteTempFile(pdf);
        int status = -1;
        RunCommand("qpdf --check --password=user " + path + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        unlink(path.c_str());
    }
}

// Every readable file of the qpdf test corpus takes an incremental update that our reader
// reads back; damaged or encrypted files are only required not to crash.
TEST(FileWrite, CorpusFilesTakeAnUpdate) {
    const std::filesystem::path dir = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest";
    std::error_code ec;
    std::vector<std::string> files;
    // With the error code, a folder that does not exist gives no entries instead of an exception,
    // and the test is skipped below.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // The order of a directory listing is not fixed, so sorting makes the runs comparable.
    std::sort(files.begin(), files.end());
    int nChecked = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string original = ReadFile(path);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(original);
        bool bCheck = false;
        {
            CCodeRecorder errors;
            CFileImpl file(&errors);
            if (!file.Open(pStream.Get(), true))
                continue;
            CObjectPtr pRoot = file.GetRoot();
            // The mark is added only where an ordinary update is possible. The catalog has to be
            // an indirect object, since an update replaces whole objects, and a dictionary, to
            // take the entry.
            bCheck = !file.IsEncrypted() && !file.IsRecovered() && !pRoot.IsNull() && pRoot->IsIndirect() &&
                     pRoot->IsDictionary();
            if (bCheck)
                pRoot->AddEntry("PdfaTestMark", new PDF::CIntegerObject(7));
            // Called for the other files as well, where its result is ignored: closing them must
            // merely not crash.
            const bool bClosed = file.Close();
            if (bCheck) {
                EXPECT_TRUE(bClosed);
            }
        }
        if (!bCheck)
            continue;
        const std::string pdf = StreamBytes(pStream.Get());
        EXPECT_EQ(pdf.compare(0, original.size(), original), 0);
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
        CObjectPtr pMark = (*reader.GetRoot())["PdfaTestMark"];
        ASSERT_FALSE(pMark.IsNull());
        EXPECT_EQ(pMark->GetIntegerValue(), 7);
        ++nChecked;
    }
    // Files that do not qualify are passed over silently, so this bound catches a reader that
    // suddenly refuses most of the corpus.
    EXPECT_GT(nChecked, 100);
}

// A hybrid file has a classic table whose trailer also points to a cross-reference stream. Its
// update is expected to be a plain classic section that carries no such pointer.
TEST(FileWrite, HybridFilesAreUpdatedWithAClassicSection) {
    const std::string original = ReadFile(std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/good17.pdf");
    if (original.empty())
        GTEST_SKIP() << "no corpus";
    BSE::CObjectPtr<BSE::CMemoryStream> pStream = MemoryOf(original);
    {
        CFileImpl file;
        ASSERT_TRUE(file.Open(pStream.Get(), true));
        ASSERT_EQ(file.GetXRefKind(), CFileImpl::eXRefHybrid);
        file.GetRoot()->AddEntry("PdfaTestMark", new PDF::CIntegerObject(3));
        ASSERT_TRUE(file.Close());
    }
    const std::string pdf = StreamBytes(pStream.Get());
    // Only the appended bytes are searched, because the original contains the entries that must
    // not appear in the update.
    const std::string update = pdf.substr(original.size());
    EXPECT_NE(update.find("\nxref\n"), std::string::npos);
    EXPECT_EQ(update.find("/XRefStm"), std::string::npos);
    EXPECT_EQ(update.find("/XRef"), std::string::npos);
    CFileImpl reader;
    ASSERT_TRUE(reader.Open(MemoryOf(pdf)));
    EXPECT_FALSE(reader.IsRecovered());
    EXPECT_EQ((*reader.GetRoot())["PdfaTestMark"]->GetIntegerValue(), 3);
    if (HaveQpdf()) {
        EXPECT_EQ(QpdfCheck(pdf), 0);
    }
}

// Positions from 10^10 on: the header offset stands for a file that large.
TEST(FileWrite, HugeFilesGetACrossReferenceStreamAndAreNotLinearized) {
    CFakeLinearizer linearizer;
    SInstalled installed(&linearizer);
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    CCodeRecorder errors;
    CFileImpl file(&errors);
    ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
    // Positions count from the header, so an offset of minus 12 * 10^9 makes the first byte number
    // 12000000000. That has 11 digits, while an entry of a classic table has room for 10. It is
    // set before anything is written, so all positions are affected.
    file.SetHeaderOffset(-12000000000LL);
    BuildDocument(file);
    file.SetLinearize(true, false);
    // Close succeeds although linearization was asked for and dropped. The code below is reported
    // once, and the writer is never called.
    const std::string traces = Traced([&] { EXPECT_TRUE(file.Close()); });
    EXPECT_NE(traces.find("Forced to use cross-reference stream because of file size."), std::string::npos);
    EXPECT_NE(traces.find("Disable linearization for huge file."), std::string::npos);
    EXPECT_EQ(errors.Count(0x03418544), 1);
    EXPECT_EQ(linearizer.m_nCalls, 0);
    const std::string pdf = StreamBytes(pTarget.Get());
    // The file is 1.4 and was created without compression, which would otherwise give a classic
    // table. The size overrides both.
    EXPECT_NE(pdf.find("/Type /XRef"), std::string::npos);
    EXPECT_EQ(pdf.find("\nxref\n"), std::string::npos);
}

TEST(FileWrite, IdentifiersAndTheirHash) {
    // Parts shorter than 16 bytes are both replaced; 16-byte parts stay.
    struct SCase {
        std::string a, b;
        bool bReplaced;
    } cases[] = {{"12345678", "abcdefgh", true}, {"0123456789abcdef", "fedcba9876543210", false},
                 {"0123456789abcdef", "short", true}};
    for (const SCase& c : cases) {
        const std::string pdf = readertest::MakePdf({"<< /Type /Catalog >>"}, "/ID [(" + c.a + ") (" + c.b + ")]");
        CFileImpl file;
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        const CString* pID = file.GetID();
        EXPECT_EQ(pID[0].GetLength(), 16);
        EXPECT_EQ(pID[1].GetLength(), 16);
        const std::string a(reinterpret_cast<const char*>(pID[0].GetData()), 16);
        // The first part survives exactly when nothing was replaced. In the third case it has the
        // full 16 bytes itself and is still replaced, because the other part is short.
        EXPECT_EQ(a == c.a, !c.bReplaced);
    }
    // p = a0 ^ a1 and q = b0 ^ b1: equal parts give p, others p ^ q.
    {
        const std::string pdf =
            readertest::MakePdf({"<< /Type /Catalog >>"}, "/ID [(AAAAAAAABBBBBBBB) (AAAAAAAABBBBBBBB)]");
        CFileImpl file;
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        uint64_t a = 0, b = 0;
        std::memcpy(&a, "AAAAAAAA", 8);
        std::memcpy(&b, "BBBBBBBB", 8);
        // Each byte is 0x41 ^ 0x42 = 0x03. With equal parts p ^ q would be 0 for any file, which
        // is why p alone is the hash here.
        EXPECT_EQ(file.GetIDHash(), a ^ b);
    }
    {
        const std::string pdf =
            readertest::MakePdf({"<< /Type /Catalog >>"}, "/ID [(AAAAAAAABBBBBBBB) (CCCCCCCCCCCCCCCC)]");
        CFileImpl file;
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        uint64_t a = 0, b = 0;
        std::memcpy(&a, "AAAAAAAA", 8);
        std::memcpy(&b, "BBBBBBBB", 8);
        // Both halves of the second part are the same, so they cancel out, and p ^ 0 leaves p.
        EXPECT_EQ(file.GetIDHash(), a ^ b); // q is 0
    }
    // New files get two different 16-byte parts.
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    CFileImpl file;
    ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, false));
    EXPECT_EQ(file.GetIDPart(0).GetLength(), 16);
    EXPECT_FALSE(file.GetIDPart(0) == file.GetIDPart(1));
}

} // namespace
