// Conversion events and their log lines, the conversion description, the size limiter, the
// reporting helpers and the level decisions, in process.
#include "converter/sizelimiter.h"
#include "converter_test_util.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "validator/contextdesc.h"

namespace convevents {

using convtest::CLog;
using convtest::U;

// One row of the log line table: what goes into AddConversionEvent, the converter state it reads,
// and the line and summary bit expected back. The category selects the bit, and the line starts
// with "*" when that bit is also in the mask, otherwise with "-".
struct SEventCase {
    const char* name;
    int32_t category;
    uint32_t code;
    // 0 stands for no current page, so the line gets no page suffix.
    int page;
    // A null context means that no description is pushed before the event.
    const char* context;
    uint32_t mask;
    const char* line;
    // Expected m_occurredEvents. It is 0 for the rows whose event is only informational or whose
    // category is unknown; such a line has no tag and gets "-" whatever the mask holds.
    uint32_t bit;
};

// The default mask 0x10F4 contains bits 4, 16, 32, 64, 128 and 4096. Font substitution (16384)
// therefore gets "-" until the first row adds its bit, while a removed embedded file (64) gets
// "*". A context that already ends in "page" takes just the number, giving "content of page 3"
// instead of "content of page on page 3".
TEST(ConverterEvents, LineCarriesFlagTagTextAndSuffix) {
    const SEventCase cases[] = {
        {"font substitution on a page, bit in mask", 0x40, 1, 2, nullptr, 0x10F4 | 16384,
         "* FontSubst: Text (on page 2)", 16384},
        {"font substitution under the default mask", 0x40, 1, 0, nullptr, 0x10F4, "- FontSubst: Text", 16384},
        {"embedded file removed", 0x8000, 1, 0, nullptr, 0x10F4, "* EmbeddedFile: Text", 64},
        {"colorant with a valid name", 8, 0x04000000, 0, nullptr, 0x10F4, "- Text", 0},
        {"colorants unified", 8, 0x04000001, 0, nullptr, 0x10F4, "- Colorants: Text", 8},
        {"output intent (informational)", 4, 0x03000000, 0, nullptr, 0x10F4, "- Text", 0},
        {"font embedded (informational)", 0x20, 1, 0, nullptr, 0x10F4, "- Text", 0},
        {"embedded file copied (informational)", 0x4000, 0x0F000000, 0, nullptr, 0x10F4, "- Text", 0},
        {"context only", 2, 1, 0, "outlines", 0x10F4, "* Corrupt: Text (outlines)", 4096},
        {"context and page", 1, 1, 3, "outlines", 0x10F4, "* VisualDiff: Text (outlines on page 3)", 4},
        {"context ending in page", 0x80, 1, 3, "content of page", 0x10F4,
         "* Transparency: Text (content of page 3)", 32},
        {"mask 0", 0x10000, 1, 0, nullptr, 0, "- Signature: Text", 512},
        {"unknown category", 0x40000, 1, 0, nullptr, 0xFFFFFFFF, "- Text", 0},
    };
    for (const SEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and converter are new for each row, since the bits accumulate in the converter and
        // exactly one line is expected.
        CLog log;
        PDF::CFileConverter converter(log.Handler());
        converter.m_errorMask = c.mask;
        converter.m_currentPage = c.page;
        std::unique_ptr<PDF::CStaticContextDescription> pContext;
        if (c.context != nullptr)
            pContext =
                std::make_unique<PDF::CStaticContextDescription>(&converter.m_contextDescription, c.context);
        // The context description has to be alive here, because the suffix is built from the
        // converter's state while the event is being added.
        converter.AddConversionEvent(c.category, c.code, U("Text"));
        pContext.reset();
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(converter.m_occurredEvents, c.bit);
    }
}

// An event is identified by its file name, page, code and text. Six calls follow: the second
// repeats the first and the fifth repeats the fourth despite its other category, which leaves four
// events and four lines.
TEST(ConverterEvents, RepeatsAreCountedNotWritten) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.m_currentPage = 1;
    PDF::CConversionEvent* pFirst = converter.AddConversionEvent(0x40, 1, U("Same"));
    PDF::CConversionEvent* pSecond = converter.AddConversionEvent(0x40, 1, U("Same"));
    // A repeat returns the record already stored and raises its count, so callers can go on using
    // the pointer from either call.
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(pFirst->count, 2);
    converter.m_currentPage = 2;
    converter.AddConversionEvent(0x40, 1, U("Same"));
    // Another code with the same text is another event; the category does not tell them apart.
    converter.AddConversionEvent(0x40, 2, U("Same"));
    converter.AddConversionEvent(0x2, 2, U("Same"));
    // The events of another file (an embedded one) are distinct too.
    converter.m_inputName = U("inner.pdf");
    converter.AddConversionEvent(0x40, 2, U("Same"));
    EXPECT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(converter.m_events.GetCount(), 4);
}

// Merging moves the nested converter's events into the parent, leaves the nested list empty and
// ORs the summary bits: 16384 from the parent, 64 and 4096 from the nested run.
TEST(ConverterEvents, NestedEventsAreMergedWithTheirBits) {
    CLog log;
    PDF::CFileConverter parent(log.Handler());
    PDF::CFileConverter nested(log.Handler());
    parent.AddConversionEvent(0x40, 1, U("Parent"));
    nested.m_inputName = U("inner.pdf");
    nested.AddConversionEvent(0x8000, 1, U("Nested"));
    nested.AddConversionEvent(0x2, 1, U("Other"));
    parent.MergeEvents(nested);
    EXPECT_EQ(parent.m_events.GetCount(), 3);
    EXPECT_EQ(nested.m_events.GetCount(), 0);
    EXPECT_EQ(parent.m_occurredEvents, 16384u | 64u | 4096u);
    // Insertion numbers continue after the parent's.
    std::set<int> indices;
    for (int i = 0; i < parent.m_events.GetCount(); ++i)
        indices.insert(parent.m_events.GetAt(i)->index);
    // Both converters number from 0, so the nested events 0 and 1 have to become 1 and 2 behind
    // the parent's 0.
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
    // A merged event met again is found, not written again.
    const size_t nLines = log.Lines().size();
    // The file name is part of an event's identity, so the parent must take the nested name to
    // find the merged event. Its count then goes from 1 to 2 without a new line.
    parent.m_inputName = U("inner.pdf");
    EXPECT_EQ(parent.AddConversionEvent(0x8000, 1, U("Nested"))->count, 2);
    EXPECT_EQ(log.Lines().size(), nLines);
}

// ReportEvent builds the text from a message number and one named property. The first message
// inserts the property's value, 'Spot', while nothing of the second one's value shows in its line.
TEST(ConverterEvents, EventTextsFromMessagesWithProperties) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.ReportEvent(8, 0x04000001, 0x06430501, "name", U("Spot"));
    converter.ReportEvent(0x10000, 1, 0x06431200, "signature", "signature");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "- Colorants: Unify multiple incompatible colorants 'Spot'.");
    EXPECT_EQ(lines[1], "- Signature: Remove signature.");
}

// Without summary bits the description is a single line with no colon or line break. With bits it
// gains a colon and one indented line per bit, here 4 before 16384. The second call reuses the
// filled string, so the text must be replaced, not appended to.
TEST(ConverterEvents, DescriptionNamesTheLevelAndTheSummary) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    std::u16string text;
    converter.DescribeConversion(text);
    EXPECT_EQ(PDF::ToBytes(text), "Converted to PDF/A-2b");
    converter.m_occurredEvents = 16384 | 4;
    converter.DescribeConversion(text);
    EXPECT_EQ(PDF::ToBytes(text),
              "Converted to PDF/A-2b:\n  - Visual differences in output file.\n  - Font substituted.\n");
}

// A null argument is accepted here. The "*" shows that a new converter's mask already includes the
// corruption bit, 4096.
TEST(ConverterEvents, RepairedCrossReferenceIsACorruptionEvent) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.OnRepair(nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "* Corrupt: Recover missing or invalid xref table.");
}

// Finish drops what belongs to one run: events, object flags, the nesting switch and the output
// intent kind, which goes back to -1. The occurred bits stay, so the outcome can still be read
// afterwards, and the level is still PDF/A-2b.
TEST(ConverterEvents, FinishEmptiesTheRunStateButKeepsTheBits) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.AddConversionEvent(0x2, 1, U("x"));
    converter.m_objectFlags.resize(10);
    converter.m_objectFlags.Set(9, 1);
    converter.m_reduceNesting = true;
    converter.m_outputIntentKind = 2;
    converter.Finish();
    EXPECT_EQ(converter.m_events.GetCount(), 0);
    EXPECT_TRUE(converter.m_objectFlags.empty());
    EXPECT_FALSE(converter.m_reduceNesting);
    EXPECT_EQ(converter.m_outputIntentKind, -1);
    EXPECT_EQ(converter.m_occurredEvents, 4096u);
    EXPECT_EQ(converter.m_compliance.GetCode(), PDF::kCompliancePDFA2b);
}

// Size limiter ----------------------------------------------------------------------------

TEST(ConverterSizeLimiter, WriteUpToTheLimitPassesOneByteMoreIsRefused) {
    // The limit is 10 bytes: 6 + 4 reaches it exactly and passes, and the next byte would make 11.
    // A refused write returns 0 and leaves the stream at its old length.
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    BSE::CObjectPtr<PDF::CFileSizeLimiter> pLimiter(new PDF::CFileSizeLimiter(pMemory.Get(), 10));
    const unsigned char data[11] = {};
    EXPECT_EQ(pLimiter->Write(data, 6), 6u);
    EXPECT_EQ(pLimiter->Write(data, 4), 4u);
    EXPECT_FALSE(PDF::OutputLost(pLimiter.Get()));
    EXPECT_EQ(pLimiter->Write(data, 1), 0u);
    EXPECT_EQ(pMemory->GetLength(), 10);
    EXPECT_TRUE(PDF::OutputLimitReached(pLimiter.Get()));
    EXPECT_TRUE(PDF::OutputLost(pLimiter.Get()));
    // Lost output has two distinct causes, the limit and a failing stream. Only the first is
    // reported here, although OutputLost is true.
    EXPECT_FALSE(PDF::OutputWriteFailed(pLimiter.Get()));
    // After seeking back the position is known again and a rewrite within the limit passes; the
    // refused byte is still lost.
    EXPECT_TRUE(pLimiter->Seek(5));
    // 5 + 5 is 10 again, so the rewrite fits. The limit flag is sticky and does not clear on a
    // later successful write.
    EXPECT_EQ(pLimiter->Write(data, 5), 5u);
    EXPECT_TRUE(PDF::OutputLimitReached(pLimiter.Get()));
}

TEST(ConverterSizeLimiter, FailedSeekAsksTheStreamAgain) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    const unsigned char data[8] = {};
    // These 8 bytes go in directly, before the limiter exists, so it has not counted them and can
    // learn of them only from the stream.
    pMemory->Write(data, 8);
    BSE::CObjectPtr<PDF::CFileSizeLimiter> pLimiter(new PDF::CFileSizeLimiter(pMemory.Get(), 10));
    // The position starts unknown: the first write asks the stream (at 8), so 3 bytes are too many.
    EXPECT_EQ(pLimiter->Write(data, 3), 0u);
    EXPECT_EQ(pMemory->GetLength(), 8);
    // The failed seek makes the limiter forget its position. The stream is then moved to 2 behind
    // its back, and the next write asks again: 2 + 8 is 10 and passes, whereas a remembered 8
    // would give 16 and a refusal.
    pLimiter->Seek(-100);
    pMemory->Seek(2);
    EXPECT_EQ(pLimiter->Write(data, 8), 8u);
}

TEST(ConverterSizeLimiter, WriteWhileUnwindingReturnsZero) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    BSE::CObjectPtr<PDF::CFileSizeLimiter> pLimiter(new PDF::CFileSizeLimiter(pMemory.Get(), 2));
    // Writes from its destructor, so that the call happens while an exception is in flight. An
    // exception leaving that destructor would end the program through std::terminate.
    struct SWriter {
        PDF::CFileSizeLimiter* p;
        size_t* pResult;
        ~SWriter() {
            const unsigned char data[4] = {};
            *pResult = p->Write(data, 4);
        }
    };
    // Starts at 99 so that the expected 0 can only come from the write itself.
    size_t nResult = 99;
    try {
        SWriter writer{pLimiter.Get(), &nResult};
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(nResult, 0u);
    EXPECT_EQ(pMemory->GetLength(), 0);
}

// Reporting helpers -----------------------------------------------------------------------

TEST(ConverterReporting, ClampNumberTable) {
    // With pdfa1 set the limits are -32767 and 32767, otherwise those of a signed 32-bit integer,
    // so 40000 is clamped in one case and kept in the other. A value over the limit by a tiny
    // amount, 32767.000000005, counts as in range and is left unchanged.
    struct SCase {
        bool pdfa1;
        double in, out;
        bool inRange;
    } cases[] = {
        {true, 40000.0, 32767.0, false},   {true, 32767.000000005, 32767.000000005, true},
        {true, -40000.0, -32767.0, false}, {false, -3e9, -2147483648.0, false},
        {false, 3e9, 2147483647.0, false}, {false, 40000.0, 40000.0, true},
    };
    for (const SCase& c : cases) {
        // ClampNumber changes its argument in place; the copy keeps the input for the failure
        // message.
        double v = c.in;
        EXPECT_EQ(PDF::ClampNumber(c.pdfa1, nullptr, v), c.inRange) << c.in;
        EXPECT_DOUBLE_EQ(v, c.out) << c.in;
    }
}

TEST(ConverterReporting, ClampNumberWarnsOnlyWhenWarningsAreAdmitted) {
    CLog log;
    // The warning's code, 0x0041831F, lies below this threshold and is not recorded; the lower
    // threshold set later admits it.
    log.Handler()->SetThreshold(0x80000000u);
    double v = 1e6;
    PDF::ClampNumber(true, log.Handler(), v);
    EXPECT_EQ(log.Handler()->GetReportedCodes(), 0u);
    log.Handler()->SetThreshold(0x8000);
    // The value is set again because the first call may have clamped it, and a value already in
    // range would give no warning.
    v = 1e6;
    PDF::ClampNumber(true, log.Handler(), v);
    EXPECT_EQ(log.Handler()->GetLastCode(), 0x0041831Fu);
}

TEST(ConverterReporting, MapCodeByRanges) {
    // Each range holds its first code, its last code and the result for the first; codes inside
    // map by offset. So 19 gives 100 + (19 - 10) = 109, and 45 gives 0 + (45 - 40) = 5. Codes
    // before or between the ranges give 0xFFFFFFFF.
    const PDF::SCodeRange table[] = {{10, 19, 100}, {30, 30, 7}, {40, 50, 0}};
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 9), 0xFFFFFFFFu);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 10), 100u);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 19), 109u);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 25), 0xFFFFFFFFu);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 30), 7u);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 45), 5u);
    // Only the low 16 bits are looked up: 0x1002D becomes 0x2D, which is 45, and gives 5 as above.
    EXPECT_EQ(PDF::MapCodeByRanges(table, 3, 0x1002D), 5u);
    EXPECT_EQ(PDF::MapCodeByRanges(table, 0, 10), 0xFFFFFFFFu);
}

TEST(ConverterReporting, ScopedFileNameKeepsAGivenNameAndRestores) {
    std::u16string name;
    {
        // The fallback text is used only while the name is empty, and the end of the scope makes
        // it empty again. A name that is already set stays as it is, both inside the scope and
        // after it.
        PDF::ScopedFileName scope(name, nullptr, u"input file", nullptr);
        EXPECT_EQ(PDF::ToBytes(name), "input file");
    }
    EXPECT_TRUE(name.empty());
    name = U("embedded.pdf");
    {
        PDF::ScopedFileName scope(name, nullptr, u"input file", nullptr);
        EXPECT_EQ(PDF::ToBytes(name), "embedded.pdf");
    }
    EXPECT_EQ(PDF::ToBytes(name), "embedded.pdf");
}

// pA keeps its own reference, so the pointer comparison after the scope is meaningful even though
// target held pB in between.
TEST(ConverterReporting, ScopedObjectAssignmentRestores) {
    PDF::CObjectPtr pA(new PDF::CIntegerObject(1));
    PDF::CObjectPtr pB(new PDF::CIntegerObject(2));
    PDF::CObjectPtr target = pA;
    {
        PDF::ScopedObjectAssignment<PDF::CObjectPtr> scope(target, pB);
        EXPECT_EQ(target.Get(), pB.Get());
    }
    EXPECT_EQ(target.Get(), pA.Get());
}

// Embedded files ----------------------------------------------------------------------------

TEST(ConverterAnalysis, EmbeddedFilesAreRegisteredOnceAndRecognisedAsPdf) {
    // Either sign is enough to mark a file as PDF: the subtype or a name ending in ".pdf", both
    // without regard to case. So "a.pdf" counts despite its text/plain subtype, while
    // "archive.pdf.zip" does not, as the extension must come last.
    struct SCase {
        const char* subtype;
        const char* name;
        bool pdf;
    } cases[] = {
        {"Application/PDF", "data.bin", true},
        {nullptr, "REPORT.PDF", true},
        {nullptr, "report", false},
        {"text/plain", "a.pdf", true},
        {"text/plain", "a.txt", false},
        {nullptr, "archive.pdf.zip", false},
    };
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    PDF::CConverterValidator validator(&converter, &document);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The converter is shared by the rows, so the previous row's file must go before the size
        // is checked to be 1.
        converter.m_embeddedFiles.clear();
        PDF::CObjectPtr pStream(new PDF::CDictionaryObject());
        if (c.subtype != nullptr)
            pStream->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject(c.subtype)));
        // 1 means newly registered. The same stream registered again returns 0 and adds no second
        // entry.
        EXPECT_EQ(validator.RegisterEmbeddedFile(pStream, U(c.name)), 1);
        EXPECT_EQ(validator.RegisterEmbeddedFile(pStream, U(c.name)), 0);
        ASSERT_EQ(converter.m_embeddedFiles.size(), 1u);
        EXPECT_EQ(converter.m_embeddedFiles.begin()->second->isPdf, c.pdf);
    }
}

// Levels ------------------------------------------------------------------------------------

TEST(ConverterLevels, DowngradeAndReachability) {
    // A check result of 2 is a failure; 0 and 1 both let the level stand. Tagging matters only to
    // level a, Unicode to a and u, and neither to b, so 2b stays reachable with both failing. A
    // failing 1a drops straight to 1b, as PDF/A-1 has no level u.
    struct SCase {
        PDF::TPDFCompliance in;
        int tagging, unicode;
        PDF::TPDFCompliance down;
        bool reachable;
    } cases[] = {
        {PDF::kCompliancePDFA2a, 2, 0, PDF::kCompliancePDFA2u, false},
        {PDF::kCompliancePDFA2a, 2, 2, PDF::kCompliancePDFA2b, false},
        // Level a keeps a when only the Unicode check fails; the level then cannot be reached.
        {PDF::kCompliancePDFA2a, 0, 2, PDF::kCompliancePDFA2a, false},
        {PDF::kCompliancePDFA3u, 0, 2, PDF::kCompliancePDFA3b, false},
        {PDF::kCompliancePDFA3u, 2, 1, PDF::kCompliancePDFA3u, true},
        {PDF::kCompliancePDFA1a, 0, 2, PDF::kCompliancePDFA1b, false},
        {PDF::kCompliancePDFA1a, 1, 1, PDF::kCompliancePDFA1a, true},
        {PDF::kCompliancePDFA2b, 2, 2, PDF::kCompliancePDFA2b, true},
    };
    for (const SCase& c : cases) {
        CLog log;
        PDF::CFileConverter converter(log.Handler());
        PDF::STextCheckResult tagging{c.tagging, U("no tags")}, unicode{c.unicode, U("no unicode")};
        converter.SetCompliance(c.in);
        // Must run before DowngradeLevel, which changes the level being checked: 2a with failed
        // tagging is unreachable, but the 2u it drops to would pass.
        BSE::IError* pError = converter.CheckLevelReachable(tagging, unicode);
        EXPECT_EQ(pError == nullptr, c.reachable) << std::hex << c.in;
        if (pError != nullptr) {
            const std::string text = PDF::ToBytes(PDF::ErrorMessage(pError));
            // Comparing only the beginning leaves open which check's text follows, since "no tags"
            // and "no unicode" both start with "no ".
            EXPECT_EQ(text.rfind("File cannot be converted to meet this compliance: no ", 0), 0u) << text;
            // The caller owns the returned error; its message has been copied into a string before
            // this point.
            BSE::DeleteError(pError);
        }
        converter.DowngradeLevel(tagging, unicode);
        EXPECT_EQ(converter.m_compliance.GetCode(), c.down) << std::hex << c.in;
    }
}

// Raising stays within the same PDF/A part. With both checks passing, 2b becomes 2a and 1b becomes
// 1a; with tagging failed but Unicode passing, 3b gets only as far as 3u.
TEST(ConverterLevels, RaiseIsTheOppositeDirection) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA2b);
    converter.RaiseLevel({0, {}}, {0, {}});
    EXPECT_EQ(converter.m_compliance.GetCode(), PDF::kCompliancePDFA2a);
    converter.SetCompliance(PDF::kCompliancePDFA3b);
    converter.RaiseLevel({2, {}}, {0, {}});
    EXPECT_EQ(converter.m_compliance.GetCode(), PDF::kCompliancePDFA3u);
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    converter.RaiseLevel({0, {}}, {0, {}});
    EXPECT_EQ(converter.m_compliance.GetCode(), PDF::kCompliancePDFA1a);
}

} // namespace convevents
