// Opening PDF files: the cross-reference chain, updates, streams of both kinds, loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/limits.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"
#include "streams/filestream.h"

namespace {

using readertest::CCodeRecorder;
using readertest::MakePdf;
using readertest::MemoryOf;

std::string Row(int t, int f2, int f3) {
    return std::string{static_cast<char>(t), static_cast<char>(f2 >> 8), static_cast<char>(f2 & 0xFF),
                       static_cast<char>(f3)};
}

// Object 1 the catalog, 2 an object stream holding 3, 4 the cross-reference stream.
std::string MakeCompressedPdf() {
    std::string s = "%PDF-1.5\n";
    const size_t o1 = s.size();
    s += "1 0 obj\n<< /Type /Catalog /M 3 0 R >>\nendobj\n";
    const size_t o2 = s.size();
    const std::string members = "3 0\n(member)";
    s += "2 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(members.size()) + " >>\nstream\n" +
         members + "\nendstream\nendobj\n";
    const size_t o4 = s.size();
    const std::string rows = Row(0, 0, 255) + Row(1, static_cast<int>(o1), 0) + Row(1, static_cast<int>(o2), 0) +
                             Row(2, 2, 0) + Row(1, static_cast<int>(o4), 0);
    s += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(o4) + "\n%%EOF\n";
    return s;
}

TEST(File, OpensAClassicFile) {
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(MakePdf({"<< /Type /Catalog /Version /1.7 >>", "(two)"}))));
    EXPECT_EQ(file.GetXRefKind(), PDF::CFileImpl::eXRefTable);
    EXPECT_TRUE(file.HasBinaryComment());
    EXPECT_EQ(file.GetVersion(), PDF::CVersion(1, 7));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetRevisionCount(), 1);
    PDF::CObjectPtr p2 = file.GetObject(2, 0);
    ASSERT_FALSE(p2.IsNull());
    EXPECT_EQ(p2->GetStringValue(), PDF::CString("two"));
    EXPECT_TRUE(file.GetObject(3, 0).IsNull());
    EXPECT_EQ(file.GetObjectByPath(nullptr, "/Type")->GetName(), std::string("Catalog"));
    EXPECT_TRUE(file.GetObjectByPath(nullptr, "/Type[x]").IsNull());
}

// A dangling reference of the file (to the number after its last object) names nothing, also
// once an object made in memory got that number and the referring object is read again after
// being unloaded; the made object stays reachable by its number.
TEST(File, DanglingReferenceNeverNamesAnObjectMadeAfterOpening) {
    for (const bool bRecovered : {false, true}) {
        SCOPED_TRACE(bRecovered ? "recovered" : "sound table");
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        std::string pdf = MakePdf({"<< /Type /Catalog /D 2 0 R >>", "<< /F 3 0 R /G 1 0 R >>"});
        if (bRecovered) { // the table's position wrong
            const size_t at = pdf.rfind("startxref\n") + 10;
            pdf.replace(at, pdf.find('\n', at) - at, "7");
        }
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        EXPECT_EQ(file.IsRecovered(), bRecovered);
        PDF::CObjectPtr p2 = file.GetObject(2, 0);
        ASSERT_FALSE(p2.IsNull());
        EXPECT_TRUE((*p2)["F"].IsNull());
        p2->Unload();
        PDF::CObjectPtr pMade = file.CreateIndirectObject(0, 0, 3);
        ASSERT_FALSE(pMade.IsNull());
        EXPECT_EQ(pMade->GetObjNumber(), 3);
        pMade->SetValueObject(PDF::CObjectPtr(new PDF::CNameObject("Made")));
        EXPECT_TRUE((*p2)["F"].IsNull());
        EXPECT_FALSE((*p2)["G"].IsNull());
        EXPECT_EQ(file.GetObject(3, 0).Get(), pMade.Get());
    }
}

TEST(File, RefusesWhatIsNoPdf) {
    for (const std::string& text : {std::string(), std::string("hello"), std::string("%PDF-x.y\n"),
                                    std::string(200000, '[')}) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        EXPECT_FALSE(file.Open(MemoryOf(text))) << text.substr(0, 10);
        EXPECT_FALSE(errors.m_codes.empty());
    }
}

// A header whose version does not read is a warning, not a reason to refuse a sound file: the
// version stays unknown (0.0) and the objects read.
TEST(File, OpensAFileWhoseHeaderVersionDoesNotRead) {
    for (const char* szHeader : {"%PDF-a.4\n%\xE2\xE3\xCF\xD3\n", "%PDF-\n%\xE2\xE3\xCF\xD3\n", "%PDF-1x\n"}) {
        SCOPED_TRACE(szHeader);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(MakePdf({"<< /Type /Catalog >>", "(two)"}, "", szHeader))));
        EXPECT_EQ(file.GetVersion(), PDF::CVersion(0, 0));
        EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("two"));
        EXPECT_FALSE(file.IsRecovered());
        EXPECT_EQ(errors.Count(0x00410106), 1);
        EXPECT_EQ(errors.Count(0x80410104), 0);
    }
}

// A file in which no header is found is read from its first byte like the readers of other
// tools do (reported, and told as a repair), whether its offsets are right or were made for a
// header that is gone; a file with an FDF header is no PDF file.
TEST(File, OpensAFileWithoutHeader) {
    class CRepairCounter : public PDF::CFileEventListener {
    public:
        void OnRepair(PDF::CFileImpl*) override { ++m_nRepairs; }
        int m_nRepairs = 0;
    };
    const std::vector<std::string> bodies = {"<< /Type /Catalog >>", "(two)"};
    std::string cut = MakePdf(bodies);
    cut.erase(0, cut.find('%', 1)); // "%PDF-1.7\n" goes, the offsets stay
    struct SCase {
        const char* m_szName;
        std::string m_pdf;
        bool m_bOpens;
    } cases[] = {
        {"no header, offsets right", MakePdf(bodies, "", ""), true},
        {"header line cut off", cut, true},
        {"FDF header", MakePdf(bodies, "", "%FDF-1.2\n"), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CRepairCounter repairs;
        file.AddListener(&repairs);
        ASSERT_EQ(file.Open(MemoryOf(c.m_pdf)), c.m_bOpens);
        EXPECT_EQ(errors.Count(0x80410104), 1);
        if (!c.m_bOpens)
            continue;
        EXPECT_EQ(file.GetHeaderOffset(), 0);
        EXPECT_EQ(file.GetVersion(), PDF::CVersion(0, 0));
        EXPECT_GE(repairs.m_nRepairs, 1);
        PDF::CObjectPtr p2 = file.GetObject(2, 0);
        ASSERT_FALSE(p2.IsNull());
        EXPECT_EQ(p2->GetStringValue(), PDF::CString("two"));
        EXPECT_EQ(file.GetObjectByPath(nullptr, "/Type")->GetName(), std::string("Catalog"));
    }
}

// A file of a catalog and the string (old), and an update that makes the string (new), whose
// trailer holds the entries given besides Size and Prev.
std::string UpdatedPdf(const std::string& trailerEntries) {
    std::string base = MakePdf({"<< /Type /Catalog >>", "(old)"});
    const size_t xref1 = base.find("xref");
    const size_t o2 = base.size();
    std::string update = "2 0 obj\n(new)\nendobj\n";
    const size_t xref2 = base.size() + update.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", o2);
    update += std::string("xref\n0 1\n0000000000 65535 f\r\n2 1\n") + entry + "trailer\n<< /Size 3" + trailerEntries +
              " /Prev " + std::to_string(xref1) + " >>\nstartxref\n" + std::to_string(xref2) + "\n%%EOF\n";
    return base + update;
}

TEST(File, IncrementalUpdateWinsAndLeadingJunkShiftsOffsets) {
    const std::string junk = "0123456789";
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(junk + UpdatedPdf(" /Root 1 0 R"))));
    EXPECT_EQ(file.GetHeaderOffset(), 10);
    EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("new"));
    EXPECT_EQ(file.GetRevisionCount(), 2);
    EXPECT_FALSE(file.IsRecovered());
}

// An update whose trailer does not repeat the Root (or names none, as a damaged entry reads)
// keeps the root of the revision before, and its trailer names that root: what reads the
// trailer (the analysis) reads the catalog the file and readers take.
TEST(File, UpdateTrailerWithoutRootNamesTheRootBefore) {
    for (const char* szRoot : {"", " /Root null"}) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(UpdatedPdf(szRoot)))) << szRoot;
        EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("new")) << szRoot;
        ASSERT_FALSE(file.GetRoot().IsNull()) << szRoot;
        EXPECT_EQ(file.GetRoot()->GetObjNumber(), 1) << szRoot;
        PDF::CObjectPtr pNamed = file.GetTrailer()["Root"];
        ASSERT_FALSE(pNamed.IsNull()) << szRoot;
        EXPECT_EQ(pNamed->GetObjNumber(), 1) << szRoot;
    }
}

TEST(File, PrevLoopEnds) {
    std::string pdf = MakePdf({"<< /Type /Catalog >>"});
    const size_t xref = pdf.find("xref");
    pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + std::to_string(xref));
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    EXPECT_FALSE(file.GetRoot().IsNull());
}

TEST(File, CrossReferenceAndObjectStreams) {
    for (PDF::TPDFCompliance nCode : {0, PDF::kCompliancePDFA1b}) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        if (nCode != 0)
            file.SetCompliance(nCode, true);
        ASSERT_TRUE(file.Open(MemoryOf(MakeCompressedPdf())));
        EXPECT_EQ(file.GetXRefKind(), PDF::CFileImpl::eXRefStream);
        EXPECT_TRUE(file.IsCompressed());
        PDF::CObjectPtr pMember = (*file.GetRoot())["M"];
        ASSERT_FALSE(pMember.IsNull());
        EXPECT_EQ(pMember->GetStringValue(), PDF::CString("member"));
        EXPECT_EQ(errors.Count(0x03418533), nCode != 0 ? 1 : 0);
        EXPECT_FALSE(file.IsRecovered());
    }
}

// Members of an object stream whose data do not decode to their end (the data read end at the
// fault, and what the fault made before it was noticed may be in them): a member is read only
// when its place, up to the next member's, lies in the data and holds its value alone. A place
// cut by the end of the data, or whose bytes read as a value followed by more, is no member that
// the file wrote (before, the first gave the value cut short, the others the reference or number
// their bytes began with: a page tree read its root again there).
TEST(File, MembersOfADamagedObjectStreamAreReadWhereTheirPlacesHoldThem) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>";
    const struct {
        const char* m_szName;
        std::string m_five; // the bytes of member 5's place
        int m_nKept;
        size_t m_nInto;
        bool m_bFive, m_bSix; // members 5 and 6 are read
    } cases[] = {
        {"data cut inside member 5", page, 1, 20, false, false},
        {"a reference and more", "02 0 R /Type /Page >>", 3, 0, false, true},
        {"a number and more", "1 574 587 600", 3, 0, false, true},
        {"a dictionary and more", "<< /Type /Page >> /Parent 2 0 R >>", 3, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        for (bool bXRefStream : {true, false}) {
            CCodeRecorder errors;
            PDF::CFileImpl file(&errors);
            ASSERT_TRUE(file.Open(MemoryOf(readertest::CutObjectStreamPdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>"},
                {{4, page}, {5, c.m_five}, {6, page}}, c.m_nKept, bXRefStream, c.m_nInto))));
            PDF::CObjectPtr p4 = file.GetObject(4, 0), p5 = file.GetObject(5, 0), p6 = file.GetObject(6, 0);
            ASSERT_FALSE(p4.IsNull());
            EXPECT_TRUE(p4->IsDictionary()) << bXRefStream;
            EXPECT_EQ(!p5.IsNull() && !p5->GetValueObject().IsNull(), c.m_bFive) << bXRefStream;
            EXPECT_EQ(!p6.IsNull() && !p6->GetValueObject().IsNull(), c.m_bSix) << bXRefStream;
        }
    }
}

// An update that reuses the number of the older cross-reference stream (object 4) with
// generation 1: the reference 4 1 R finds the new object, also after the strict reading made
// the object of the number for the older section.
TEST(File, ReusedNumberTakesTheGenerationOfTheLatestSection) {
    std::string pdf = MakeCompressedPdf();
    const size_t xref1 = pdf.rfind("startxref\n") + 10;
    const std::string prev = pdf.substr(xref1, pdf.find('\n', xref1) - xref1);
    const size_t o1 = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /M 3 0 R /R 4 1 R >>\nendobj\n";
    const size_t o4 = pdf.size();
    pdf += "4 1 obj\n(reused)\nendobj\n";
    const size_t xref2 = pdf.size();
    char rows[64];
    std::snprintf(rows, sizeof rows, "%010zu 00000 n\r\n", o1);
    pdf += std::string("xref\n0 2\n0000000000 65535 f\r\n") + rows;
    std::snprintf(rows, sizeof rows, "%010zu 00001 n\r\n", o4);
    pdf += std::string("4 1\n") + rows + "trailer\n<< /Size 5 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" +
           std::to_string(xref2) + "\n%%EOF\n";
    for (PDF::TPDFCompliance nCode : {0, PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        if (nCode != 0)
            file.SetCompliance(nCode, true);
        ASSERT_TRUE(file.Open(MemoryOf(pdf))) << nCode;
        PDF::CObjectPtr pReused = (*file.GetRoot())["R"];
        ASSERT_FALSE(pReused.IsNull()) << nCode;
        EXPECT_EQ(pReused->GetStringValue(), PDF::CString("reused")) << nCode;
        EXPECT_EQ(file.GetObject(4, 1)->GetGenNumber(), 1) << nCode;
        EXPECT_EQ((*file.GetRoot())["M"]->GetStringValue(), PDF::CString("member")) << nCode;
        EXPECT_EQ(errors.Count(0x80410303), 0) << nCode;
        EXPECT_FALSE(file.IsRecovered()) << nCode;
    }
}

TEST(File, EncryptedFilesOpenAndDecryptAfterAuthentication) {
    {
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(MemoryOf(MakePdf({"<< /Type /Catalog >>"}, "/Encrypt << /Filter /Nonsense >>"))));
        EXPECT_TRUE(file.IsEncrypted());
        EXPECT_FALSE(file.Authenticate(""));
    }
    // A corpus file encrypted with an empty user password (RC4 and AES crypt filters).
    const std::string path = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/V4.pdf";
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!pInput->IsValid())
        GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(file.Open(pInput));
    ASSERT_TRUE(file.IsEncrypted());
    EXPECT_FALSE(file.Authenticate("wrong"));
    EXPECT_EQ(errors.Count(0x80410112), 1);
    ASSERT_TRUE(file.Authenticate(""));
    int nDecoded = 0;
    for (int n = 1; n < file.GetMainTable().GetSize(); ++n) {
        PDF::CObjectPtr p = file.GetObject(n, 0);
        if (p.IsNull() || p->GetStreamObject().IsNull())
            continue;
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(p));
        std::string data;
        EXPECT_TRUE(readertest::ReadAll(pData, data)) << n;
        nDecoded += !data.empty();
    }
    EXPECT_GT(nDecoded, 0);
}

class CLoadCounter : public PDF::CFileEventListener {
public:
    void OnLoadObject(PDF::CFileImpl*, int n, int) override { m_loaded.push_back(n); }
    void OnRepair(PDF::CFileImpl*) override { ++m_nRepairs; }
    std::vector<int> m_loaded;
    int m_nRepairs = 0;
};

TEST(File, LoadsLazilyAndTellsListeners) {
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    CLoadCounter listener;
    file.AddListener(&listener);
    ASSERT_TRUE(file.Open(MemoryOf(MakePdf({"<< /Type /Catalog >>", "(a)", "(b)", "(c)"}))));
    const size_t nAfterOpen = listener.m_loaded.size();
    EXPECT_LE(nAfterOpen, 1u); // the catalog at most
    {
        PDF::CObjectPtr p3 = file.GetObject(3, 0);
        EXPECT_EQ(p3->GetStringValue(), PDF::CString("b"));
    }
    // Released by everyone but the table, the value is dropped and read again on the next use.
    PDF::CObjectPtr p3 = file.GetObject(3, 0);
    EXPECT_EQ(p3->GetStringValue(), PDF::CString("b"));
    EXPECT_EQ(listener.m_loaded.size(), nAfterOpen + 2);
    EXPECT_EQ(listener.m_loaded.back(), 3);
    EXPECT_EQ(listener.m_nRepairs, 0);
}

// nStreams object streams of one member each, the member's data padded to nPadding bytes:
// object 1 the catalog, 2 .. nStreams + 1 the streams, then the members in the same order, then
// the cross-reference stream.
std::string MakeStreamsPdf(int nStreams, size_t nPadding) {
    auto row = [](int t, int64_t f2, int f3) {
        std::string r(1, static_cast<char>(t));
        for (int shift = 24; shift >= 0; shift -= 8)
            r += static_cast<char>((f2 >> shift) & 0xFF);
        return r + static_cast<char>(f3);
    };
    std::string s = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    offsets.push_back(s.size());
    s += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    for (int i = 0; i < nStreams; ++i) {
        offsets.push_back(s.size());
        const std::string header = std::to_string(2 + nStreams + i) + " 0\n";
        const std::string data = header + "(member " + std::to_string(i) + ")" + std::string(nPadding, ' ');
        s += std::to_string(2 + i) + " 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
             " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    }
    const int nXRef = 2 + 2 * nStreams;
    const size_t nXRefOffset = s.size();
    std::string rows = row(0, 0, 255);
    for (size_t o : offsets)
        rows += row(1, static_cast<int64_t>(o), 0);
    for (int i = 0; i < nStreams; ++i)
        rows += row(2, 2 + i, 0);
    rows += row(1, static_cast<int64_t>(nXRefOffset), 0);
    s += std::to_string(nXRef) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(nXRef + 1) +
         " /W [1 4 1] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(nXRefOffset) + "\n%%EOF\n";
    return s;
}

// Walks over the members of many object streams, as the analyses and the copy make them, find
// the streams decoded as long as the memory they hold stays within the bound of the decoded
// streams a file keeps; beyond it the least recently used go, the one in use stays.
TEST(File, DecodedObjectStreamsStayWithinTheirBound) {
    const struct {
        const char* m_szName;
        int m_nStreams;
        size_t m_nPadding;
        bool m_bFirstKept; // the first stream is still decoded after the walk
    } cases[] = {
        {"many small streams", 40, 100, true},
        {"more data than the bound", static_cast<int>(PDF::kObjectStreamCacheBytes >> 20) + 2, size_t(1) << 20, false},
        // Each decoded stream holds at least a block of 8 KiB, however short its data: so many
        // that their blocks pass the bound are not all kept (their data alone stay far below it).
        {"small streams whose memory passes the bound", static_cast<int>(PDF::kObjectStreamCacheBytes / 8192) + 8, 100,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        CLoadCounter listener;
        file.AddListener(&listener);
        ASSERT_TRUE(file.Open(MemoryOf(MakeStreamsPdf(c.m_nStreams, c.m_nPadding))));
        auto walk = [&](int nFrom, int nTo) {
            for (int i = nFrom; i < nTo; ++i) {
                PDF::CObjectPtr p = file.GetObject(2 + c.m_nStreams + i, 0);
                ASSERT_FALSE(p.IsNull());
                EXPECT_EQ(p->GetStringValue(), PDF::CString(("member " + std::to_string(i)).c_str()));
            }
        };
        auto streamLoads = [&](int i) {
            return std::count(listener.m_loaded.begin(), listener.m_loaded.end(), 2 + i);
        };
        walk(0, c.m_nStreams);
        for (int i = 0; i < c.m_nStreams; ++i)
            EXPECT_EQ(streamLoads(i), 1) << "stream " << i;
        // The last stream, the one in use, is decoded still.
        walk(c.m_nStreams - 1, c.m_nStreams);
        EXPECT_EQ(streamLoads(c.m_nStreams - 1), 1);
        walk(0, 1);
        EXPECT_EQ(streamLoads(0), c.m_bFirstKept ? 1 : 2);
        EXPECT_TRUE(errors.m_codes.empty());
    }
}

// A file made here reads back objects it wrote into object streams (the copy's font objects for
// later pages): the streams read back stay decoded only within the small bound of such a file,
// so that what it keeps does not grow with the streams written; one read a little before stays.
TEST(File, ObjectStreamsReadBackByTheirWriterStayWithinTheSmallBound) {
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Create(pTarget.Get(), PDF::CString(), true, true));
    ASSERT_TRUE(file.SetVersion(PDF::CVersion(1, 7)));
    file.SetPackObjects(true);
    CLoadCounter listener;
    file.AddListener(&listener);
    // Strings of 2,000 bytes: a few to a stream, the streams together far beyond the bound.
    const std::string padding(2000, 'x');
    const int nObjects = static_cast<int>(4 * PDF::kWrittenObjectStreamCacheBytes / 2000);
    std::vector<int> numbers;
    for (int i = 0; i < nObjects; ++i) {
        PDF::CObjectPtr p = file.CreateIndirectObject(0, 0, 3);
        ASSERT_FALSE(p.IsNull());
        p->SetValueObject(new PDF::CStringObject(PDF::CString((std::to_string(i) + padding).c_str())));
        ASSERT_TRUE(p->Flush(false));
        numbers.push_back(p->GetObjNumber());
    }
    PDF::CXRefTable& table = file.GetMainTable();
    const int nFirstStream = table.GetStreamNumber(numbers.front());
    ASSERT_GT(nFirstStream, 0);
    // The objects of the streams that are written (not the last, still open).
    const int nOpenStream = table.GetStreamNumber(numbers.back());
    std::vector<int> written;
    for (int n : numbers)
        if (table.GetStreamNumber(n) != nOpenStream)
            written.push_back(n);
    ASSERT_GT(written.size(), numbers.size() / 2);
    auto read = [&](int n) {
        PDF::CObjectPtr p = file.GetObject(n, 0);
        ASSERT_FALSE(p.IsNull());
        const auto i = static_cast<size_t>(std::find(numbers.begin(), numbers.end(), n) - numbers.begin());
        EXPECT_EQ(p->GetStringValue(), PDF::CString((std::to_string(i) + padding).c_str()));
    };
    auto loads = [&](int nStream) { return std::count(listener.m_loaded.begin(), listener.m_loaded.end(), nStream); };
    read(written.front());
    EXPECT_EQ(loads(nFirstStream), 1);
    // Read again a little later: still decoded.
    read(written[1]);
    read(written.front());
    EXPECT_EQ(loads(nFirstStream), 1);
    // After all the others it went: read again, decoded again.
    for (int n : written)
        read(n);
    read(written.front());
    EXPECT_EQ(loads(nFirstStream), 2);
    EXPECT_TRUE(errors.m_codes.empty());
}

} // namespace

namespace {

TEST(File, IndirectStreamsDeliverTheirDecodedData) {
    // Consumers of stream data (profiles, functions, CMaps) ask the indirect object itself.
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(MemoryOf(MakePdf(
        {"<< /Type /Catalog >>", "<< /Length 7 /Filter /ASCIIHexDecode >>\nstream\n616263>\nendstream"}))));
    PDF::CObjectPtr stream = file.GetObject(2, 0);
    ASSERT_FALSE(stream.IsNull());
    BSE::CObjectPtr<PDF::IByteStream> data(stream->OnGetDecodedStream());
    ASSERT_FALSE(data.IsNull());
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(data->ReadToBuffer(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
}

} // namespace
