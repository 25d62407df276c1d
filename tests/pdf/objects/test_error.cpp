// The PDF error and the error recorder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errorcontext.h"
#include "base/text.h"
#include "pdf/objects/error.h"

using PDF::CErrorRecord;
using PDF::CErrorRecorder;

namespace {

// Feeds errors to the recorder, by hand or through a handler it is attached to, and checks which
// records result. Errors with the same code, page, message and file fold into one record that
// counts them; the first description and object number given are kept. Records can be read in key
// order or in order of arrival, and a new error brings key order back, since the fold depends on
// it. The first test checks the PDF error itself: its object number must survive cloning and
// copying.
std::u16string Text(const unsigned short* s) {
    return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(u"<null>");
}

// The text is read up to its terminator, so a message must fit the 1024 units with its zero.
std::u16string Message(const BSE::IError& e) {
    unsigned short buffer[1024];
    e.GetMessage(buffer, 1024);
    return Text(buffer);
}

// A handler that counts what it handles itself.
class CCountingHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    // The count shows which reports reached the handler itself, as opposed to those an attached
    // recorder took.
    bool OnHandleError(BSE::IError*) override {
        ++handled;
        return false;
    }
    int handled = 0;
};

// One error to build; a zero or null member leaves its property out altogether, which differs from
// adding an empty one.
struct SError {
    uint32_t code;
    int page;
    const char* file;        // null: no property
    const char* contextDesc; // null: no property
    int object;              // 0: no property
};

// Returns a heap object that the tests hand to OnError and never delete themselves.
BSE::IError* Make(const SError& e) {
    auto* error = new PDF::CError(e.code, e.object);
    if (e.page)
        error->Add("Page No.", e.page);
    if (e.file)
        error->Add("File", e.file);
    if (e.contextDesc)
        error->Add("ContextDesc", e.contextDesc);
    return error;
}

TEST(PdfError, ObjectNumberProperty) {
    PDF::CError without(0x8041010B, 0);
    // Object number 0 adds no property, so the search gives -1 and not an entry holding 0.
    EXPECT_EQ(without.Find("Object No."), -1);
    PDF::CError with(0x00418309, 12);
    EXPECT_EQ(with.GetIntegerValue("Object No."), 12);
    EXPECT_EQ(Message(with), u"The offset in the xref table is not correct.");
    EXPECT_EQ(with.GetSeverity(), 1); // bit 15: a warning
    std::unique_ptr<BSE::IError, void (*)(BSE::IError*)> clone(with.Clone(), BSE::DeleteError);
    // The cast must succeed here because its result is dereferenced unchecked further down.
    ASSERT_NE(dynamic_cast<BSE::CError*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetCode(), 0x00418309u);
    EXPECT_EQ(Message(*clone), Message(with));
    EXPECT_EQ(dynamic_cast<BSE::CError*>(clone.get())->GetIntegerValue("Object No."), 12);
    PDF::CError copy(with);
    EXPECT_EQ(copy.GetIntegerValue("Object No."), 12);
}

TEST(Recorder, FoldsErrorsOfTheSameKey) {
    // Arrivals 1, 2, 5 and 6 share one key and give record A a count of 4. Description and object
    // number are no part of the key, so the fifth fills them in and the sixth changes nothing.
    const SError arriving[] = {
        {0x00418309, 1, nullptr, nullptr, 0},   // record A
        {0x00418309, 1, nullptr, nullptr, 0},   // A again
        {0x00418309, 2, nullptr, nullptr, 0},   // another page: record B
        {0x00418309, 1, "a.pdf", nullptr, 0},   // another file: record C
        {0x00418309, 1, nullptr, "Font F1", 7}, // A: takes the description and object
        {0x00418309, 1, nullptr, "Font F2", 8}, // A: keeps the first description
        {0x8041010B, 1, nullptr, nullptr, 0},   // another code: record D
    };
    CErrorRecorder recorder(nullptr);
    for (const SError& e : arriving)
        recorder.OnError(Make(e));
    ASSERT_EQ(recorder.GetRecordCount(), 4);
    EXPECT_EQ(recorder.GetOrder(), CErrorRecorder::eByKey);
    struct Expected {
        uint32_t code;
        int page;
        // A missing file reads as the text "(null)", which sorts before "a.pdf", while a missing
        // description stays a null pointer.
        std::u16string file;
        int count;
        std::u16string contextDesc;
        int object;
        // Numbers the records in order of creation, not the errors: D comes from the seventh error
        // but has index 3.
        int index;
    } expected[] = {
        // Sorted by code, page, message and file.
        {0x00418309, 1, u"(null)", 4, u"Font F1", 7, 0},
        {0x00418309, 1, u"a.pdf", 1, u"<null>", 0, 2},
        {0x00418309, 2, u"(null)", 1, u"<null>", 0, 1},
        {0x8041010B, 1, u"(null)", 1, u"<null>", 0, 3},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CErrorRecord* r = recorder.GetRecord(i);
        EXPECT_EQ(r->m_nCode, expected[i].code);
        EXPECT_EQ(r->m_nPage, expected[i].page);
        EXPECT_EQ(Text(r->m_szFile), expected[i].file);
        EXPECT_EQ(r->m_nCount, expected[i].count);
        EXPECT_EQ(Text(r->m_szContextDesc), expected[i].contextDesc);
        EXPECT_EQ(r->m_nObject, expected[i].object);
        EXPECT_EQ(r->m_nIndex, expected[i].index);
    }
    EXPECT_EQ(Text(recorder.GetRecord(0)->m_szMessage), u"The offset in the xref table is not correct.");
}

TEST(Recorder, MessagesAreComparedWhole) {
    // Two long messages that differ only at their end stay two records.
    CErrorRecorder recorder(nullptr);
    // Makes the messages differ only after more than 700 equal characters, so a comparison of a
    // shortened text would fold all three errors into one.
    const std::string stem(700, 'x');
    for (const char* tail : {"1", "2", "1"})
        recorder.OnError(new BSE::CError(0x80300052, "argument", (stem + tail).c_str()));
    ASSERT_EQ(recorder.GetRecordCount(), 2);
    // The tail "1" comes twice and "2" once, so the counts are 2 and 1; the sum leaves open which
    // record sorts first.
    EXPECT_EQ(recorder.GetRecord(0)->m_nCount + recorder.GetRecord(1)->m_nCount, 3);
    // 700 characters of stem, 1 of tail and 35 of the message around the argument: 736, nothing
    // cut off.
    EXPECT_EQ(BSE::StrLenU16(recorder.GetRecord(0)->m_szMessage), 700u + 1 + 35);
}

TEST(Recorder, SortByArrivalThenBackByKey) {
    CErrorRecorder recorder(nullptr);
    for (uint32_t code : {0x3u, 0x1u, 0x2u})
        recorder.OnError(Make({0x80410000 | code, 0, nullptr, nullptr, 0}));
    EXPECT_EQ(recorder.GetRecord(0)->m_nCode, 0x80410001u);
    recorder.Sort(CErrorRecorder::eByArrival);
    EXPECT_EQ(recorder.GetOrder(), CErrorRecorder::eByArrival);
    std::vector<uint32_t> codes;
    // The mask keeps the last hex digit, so 0x80410003 gives 3.
    for (int i = 0; i < recorder.GetRecordCount(); ++i)
        codes.push_back(recorder.GetRecord(i)->m_nCode & 0xF);
    EXPECT_EQ(codes, (std::vector<uint32_t>{3, 1, 2}));
    recorder.OnError(Make({0x80410001, 0, nullptr, nullptr, 0})); // sorts by key before searching
    EXPECT_EQ(recorder.GetOrder(), CErrorRecorder::eByKey);
    ASSERT_EQ(recorder.GetRecordCount(), 3);
    EXPECT_EQ(recorder.GetRecord(0)->m_nCode, 0x80410001u);
    // The repeated code 1 was found and counted although the records stood in the order 3, 1, 2
    // just before.
    EXPECT_EQ(recorder.GetRecord(0)->m_nCount, 2);
    // Codes compare as unsigned numbers.
    recorder.OnError(Make({0x00410001, 0, nullptr, nullptr, 0}));
    // As a signed number 0x80410001 would be negative and would still come first.
    EXPECT_EQ(recorder.GetRecord(0)->m_nCode, 0x00410001u);
}

TEST(Recorder, AppendMovesRecordsAndRenumbersThem) {
    CErrorRecorder mine(nullptr);
    CErrorRecorder nested(nullptr);
    for (int i = 0; i < 5; ++i)
        mine.OnError(Make({0x80410100u + i, 0, nullptr, nullptr, 0}));
    for (int i = 0; i < 3; ++i)
        nested.OnError(Make({0x80410200u + i, 0, nullptr, nullptr, 0}));
    // Records are moved over without a search for equal keys, so the order counts as unsorted even
    // though these codes happen to ascend.
    mine.Append(nested);
    EXPECT_EQ(nested.GetRecordCount(), 0);
    ASSERT_EQ(mine.GetRecordCount(), 8);
    EXPECT_EQ(mine.GetOrder(), CErrorRecorder::eUnsorted);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(mine.GetRecord(i)->m_nCode, 0x80410200u + (i - 5));
        // The nested indexes 0, 1, 2 become 5, 6, 7, continuing after the five records already
        // there.
        EXPECT_EQ(mine.GetRecord(i)->m_nIndex, i);
    }
    // The lowest code arrives last: it sorts to position 0 but takes index 8, the next in order of
    // arrival.
    mine.OnError(Make({0x80410000, 0, nullptr, nullptr, 0}));
    ASSERT_EQ(mine.GetRecordCount(), 9);
    for (int i = 1; i < 9; ++i)
        EXPECT_LT(mine.GetRecord(i - 1)->m_nCode, mine.GetRecord(i)->m_nCode);
    EXPECT_EQ(mine.GetRecord(0)->m_nIndex, 8);
    mine.Clear();
    EXPECT_EQ(mine.GetRecordCount(), 0);
}

TEST(Recorder, CollectsWhatTheHandlerTakesWhileAttached) {
    CCountingHandler handler;
    handler.SetThreshold(0x8000); // warnings and errors
    {
        // The inner scope ends the recorder's life before the handler's, so the handler can be
        // asked afterwards whether it still points to it.
        CErrorRecorder recorder(&handler);
        EXPECT_FALSE(recorder.IsAttached());
        EXPECT_TRUE(recorder.Attach());
        EXPECT_TRUE(recorder.Attach()); // once
        EXPECT_EQ(handler.GetObserver(), &recorder);
        BSE::ReportError(&handler, new PDF::CError(0x80410101, 3));
        BSE::ReportError(&handler, new PDF::CError(0x00410305, 3)); // information: not taken
        BSE::ReportError(&handler, new PDF::CError(0x80410101, 3));
        // The two errors went to the recorder instead, and the information, below the threshold,
        // reached neither.
        EXPECT_EQ(handler.handled, 0);
        ASSERT_EQ(recorder.GetRecordCount(), 1);
        EXPECT_EQ(recorder.GetRecord(0)->m_nCount, 2);
        EXPECT_EQ(recorder.GetRecord(0)->m_nObject, 3);
        recorder.Detach();
        // One Detach undoes both Attach calls, so the second had added nothing.
        EXPECT_EQ(handler.GetObserver(), nullptr);
        BSE::ReportError(&handler, new PDF::CError(0x80410101, 3));
        EXPECT_EQ(handler.handled, 1);
        // Detaching keeps the records collected so far; the later report goes to the handler
        // alone.
        EXPECT_EQ(recorder.GetRecord(0)->m_nCount, 2);
        // Attached again so that the destructor has something to undo.
        recorder.Attach();
    } // the destructor detaches
    EXPECT_EQ(handler.GetObserver(), nullptr);
    BSE::ReportError(&handler, new PDF::CError(0x80410101, 3));
    EXPECT_EQ(handler.handled, 2);
}

} // namespace
