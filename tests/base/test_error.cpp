/*
 * Checks errors made of a 32-bit code and named properties, and the message text built from the
 * two. Most tests fill a CError, read its text back through the Message helper and compare it with
 * a literal, so the two-call size protocol is exercised along the way. Others cover cloning,
 * moving properties between errors, the errno error, the shared out-of-memory object and the last
 * error held per thread. Ownership is verified by counting destructor calls. The last-error tests
 * work on one slot per thread and empty it with SetLastError(nullptr) before they end.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "base/lasterror.h"

namespace {

// The error interface takes UTF-16 text as unsigned short, a type distinct from char16_t, so u""
// literals need a cast. Nothing is copied; the result lives as long as the argument.
const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// The first call, with a null buffer, only asks for the size, which includes the terminating zero;
// the second fills a buffer of exactly that size. "Feature 'x' is not implemented." has 31
// characters, so needed is 32 and the result is cut back to 31.
std::u16string Message(const BSE::IError& error) {
    size_t needed = error.GetMessage(nullptr, 0);
    std::u16string text(needed, u'\0');
    size_t written = error.GetMessage(reinterpret_cast<unsigned short*>(text.data()), needed);
    EXPECT_EQ(written, needed);
    // Without the test for zero, needed - 1 would wrap to the largest size_t and resize would
    // throw.
    text.resize(needed ? needed - 1 : 0);
    return text;
}

// Null becomes a visible marker, so a missing property and an empty one compare differently, and
// no string is built from a null pointer.
std::u16string Text(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"<null>");
}

// An error that counts its destructions.
struct CCountedError : BSE::CError {
    CCountedError(uint32_t code, int* deaths) : BSE::CError(code), m_pDeaths(deaths) {}
    // The counter lies outside the object so that it can be read after the deletion; it must
    // outlive the error.
    ~CCountedError() override { ++*m_pDeaths; }
    int* m_pDeaths;
};

// Bit 31 decides first: if set, the severity is 2 whatever bit 15 says. Otherwise bit 15 gives 1,
// and neither gives 0. So 0x7FFFFFFF is 1, while 0x7FFF7FFF, with both bits clear, is 0.
TEST(ErrorCode, SeverityFollowsBits31And15) {
    struct Case {
        uint32_t code;
        int severity;
    } cases[] = {
        {0x00000000, 0}, {0x0A090001, 0}, {0x0A098001, 1}, {0x00008000, 1},
        {0x8A090001, 2}, {0x8A098001, 2}, {0x80000000, 2}, {0xFFFFFFFF, 2},
        {0x7FFF7FFF, 0}, {0x7FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BSE::GetSeverityOfCode(c.code), c.severity) << std::hex << c.code;
        EXPECT_EQ(BSE::CError(c.code).GetSeverity(), c.severity) << std::hex << c.code;
    }
}

// The code selects a template, and each %name% in it is replaced by the text of the property with
// that name. The last case sets a property its template does not name, which leaves the text
// unchanged.
TEST(Error, FillsPlaceholdersFromProperties) {
    struct Case {
        uint32_t code;
        std::vector<std::pair<const char*, const char*>> properties;
        std::u16string expected;
    } cases[] = {
        {0x80300050, {{"feature", "x"}}, u"Feature 'x' is not implemented."},
        {0x00418607, {{"key", "Type"}, {"v1", "/A"}, {"v2", "/B"}},
         u"The value of the key Type is /A but must be /B."},
        // A placeholder without a property stays as it is.
        {0x00418607, {{"key", "Type"}}, u"The value of the key Type is %v1% but must be %v2%."},
        // Adjacent placeholders, and a name with a blank in it.
        {0x8030001F, {{"verb", "GET"}, {"host", "h"}, {"resource", "/r"}},
         u"Failed to send HTTP GET request to http://h/r."},
        {0x83510210, {{"Page No.", "3"}}, u"The page no. 3 must not contain colored objects."},
        // A value holding percent signs is not scanned again.
        {0x8A0F0000, {{"msg", "%msg% 100%"}}, u"%msg% 100%"},
        {0x8030FFFF, {{"unused", "u"}}, u"Unknown fatal error."},
    };
    for (const Case& c : cases) {
        BSE::CError error(c.code);
        for (const auto& p : c.properties)
            error.Add(p.first, p.second);
        EXPECT_EQ(Message(error), c.expected) << std::hex << c.code;
    }
}

TEST(Error, TypedPropertiesShowTheirValues) {
    BSE::CError error(0x00418607);
    error.Add("key", -42);
    // The largest 64-bit value is shown in full as text, but GetIntegerValue answers a signed
    // number and caps it at INT64_MAX instead of wrapping to -1.
    error.Add("v1", static_cast<size_t>(18446744073709551615ull));
    error.Add("v2", U(u"\u00e9\u4e2d"));
    EXPECT_EQ(Message(error), u"The value of the key -42 is 18446744073709551615 but must be \u00e9\u4e2d.");
    EXPECT_EQ(error.Lookup("key")->GetType(), BSE::CErrorProperty::eInteger);
    EXPECT_EQ(error.GetIntegerValue("key"), -42);
    EXPECT_EQ(error.GetIntegerValue("v1"), INT64_MAX);
    // The second argument is the answer for a property that is not set.
    EXPECT_EQ(error.GetIntegerValue("missing", 7), 7);

    BSE::CError typed(0);
    typed.Add("t", true);
    typed.Add("f", false);
    typed.Add("r", 2.5);
    int here = 0;
    typed.AddPointer("p", &here);
    // The cast selects the 16-bit text overload. A null text is stored as an empty one, so the
    // property exists and GetText answers "", whereas a name never added answers null.
    typed.Add("n", static_cast<const unsigned short*>(nullptr));
    typed.Add("c", "caf\xc3\xa9");
    EXPECT_EQ(Text(typed.GetText("t")), u"true");
    EXPECT_EQ(Text(typed.GetText("f")), u"false");
    EXPECT_EQ(Text(typed.GetText("r")), u"2.5");
    EXPECT_EQ(typed.GetIntegerValue("t"), 1);
    // 2.5 becomes 2; the half is not rounded up.
    EXPECT_EQ(typed.GetIntegerValue("r"), 2);
    EXPECT_EQ(typed.GetPointer("p"), &here);
    // Asking for a pointer from a property of another type gives null, not its value
    // reinterpreted.
    EXPECT_EQ(typed.GetPointer("t"), nullptr);
    EXPECT_EQ(Text(typed.GetText("n")), u"");
    EXPECT_EQ(Text(typed.GetText("c")), u"caf\u00e9");
    EXPECT_EQ(typed.GetText("missing"), nullptr);
}

// In UTF-8 the byte E9 must be followed by continuation bytes, and 't' is not one; a lone C3 is a
// cut-off sequence. In both cases the text is taken byte by byte instead, so E9 74 E9 becomes the
// three units U+00E9, U+0074, U+00E9.
TEST(Error, EightBitTextThatIsNotUtf8IsReadAsLatin1) {
    BSE::CError error(0);
    error.Add("a", "\xe9t\xe9");
    error.Add("b", "\xc3");
    EXPECT_EQ(Text(error.GetText("a")), u"\u00e9t\u00e9");
    EXPECT_EQ(Text(error.GetText("b")), u"\u00c3");
}

// A code without a template still yields a message, with the code padded to eight hex digits. Code
// 0 is no exception.
TEST(Error, UnknownCodeGivesNotFoundMessage) {
    BSE::CError error(0x8030ABCD);
    EXPECT_EQ(Message(error), u"Message 0x8030ABCD not found.");
    BSE::CError zero(0);
    EXPECT_EQ(Message(zero), u"Message 0x00000000 not found.");
}

TEST(Error, GetMessageNeverWritesPastTheBuffer) {
    BSE::CError error(0x80300050);
    error.Add("feature", "x");
    const std::u16string full = u"Feature 'x' is not implemented.";
    const size_t needed = full.size() + 1;
    EXPECT_EQ(error.GetMessage(nullptr, 0), needed);
    // A null buffer makes the call a size query, whatever size is passed along.
    EXPECT_EQ(error.GetMessage(nullptr, 5), needed);

    // The sizes surround the limit: needed - 1 has room for the 31 characters but not for the
    // terminating zero, so it must be refused like the smaller ones.
    for (size_t size : {size_t(0), size_t(1), size_t(10), needed - 1, needed, needed + 5}) {
        // Even the largest size tried, needed + 5, leaves three filled units behind it to reveal
        // an overrun.
        std::vector<unsigned short> buffer(needed + 8, 0xBEEF);
        size_t written = error.GetMessage(buffer.data(), size);
        if (size >= needed) {
            EXPECT_EQ(written, needed);
            EXPECT_EQ(Text(buffer.data()), full);
        } else {
            EXPECT_EQ(written, 0u) << size;
            // On failure a buffer with any room at all gets an empty string, so a caller that
            // ignores the result still reads terminated text.
            if (size > 0) {
                EXPECT_EQ(buffer[0], 0) << size;
            }
        }
        for (size_t i = size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xBEEF) << "written past size " << size << " at " << i;
    }
}

// Add answers the position of the property, counted from 0. If the name exists, it answers the old
// position and leaves the old value alone, even when the new value has another type. A null name
// gives -1 and adds nothing.
TEST(ErrorProperties, AddKeepsTheFirstValueAndAnswersTheIndex) {
    BSE::CError error(0x80300050);
    EXPECT_EQ(error.Add("feature", "first"), 0);
    EXPECT_EQ(error.Add("other", 5), 1);
    EXPECT_EQ(error.Add("feature", "second"), 0);
    EXPECT_EQ(error.Add("feature", 7), 0);
    EXPECT_EQ(error.Add("feature", U(u"third")), 0);
    EXPECT_EQ(error.Add("other", true), 1);
    EXPECT_EQ(error.Add(nullptr, "x"), -1);
    EXPECT_EQ(error.GetCount(), 2);
    EXPECT_EQ(Message(error), u"Feature 'first' is not implemented.");
    EXPECT_EQ(error.GetIntegerValue("other"), 5);
    EXPECT_EQ(error.GetAt(2), nullptr);
    EXPECT_EQ(error.GetAt(-1), nullptr);
    EXPECT_STREQ(error.GetAt(1)->GetName(), "other");
}

TEST(ErrorProperties, PropertyMovesFromOneErrorToAnother) {
    BSE::CError from(0x0A094009);
    from.Add("packet", "begin");
    from.Add("attr", "bytes");
    BSE::CError to(0x0A09C009);
    for (const char* name : {"packet", "attr", "absent"}) {
        // Remove detaches the property and passes ownership to the caller, who must delete it or
        // give it to another error. An unknown name gives null.
        BSE::CErrorProperty* property = from.Remove(name);
        if (std::strcmp(name, "absent") == 0) {
            EXPECT_EQ(property, nullptr);
            continue;
        }
        ASSERT_NE(property, nullptr);
        to.Add(property);
    }
    EXPECT_EQ(from.GetCount(), 0);
    EXPECT_EQ(Message(to), u"XMP packet begin attribute 'bytes' is forbidden.");

    // A moved property whose name is set already is dropped; the first value stays.
    BSE::CError again(0x0A09C009);
    again.Add("attr", "kept");
    BSE::CErrorProperty* extra = to.Remove("attr");
    // The answer is the position of the property that was already there. The call consumes extra
    // in this case too, so it must not be used afterwards.
    EXPECT_EQ(again.Add(extra), 0);
    EXPECT_EQ(Text(again.GetText("attr")), u"kept");
}

TEST(Error, CloneCopiesCodeAndProperties) {
    BSE::CError original(0x80300050);
    original.Add("feature", "x");
    BSE::IError* copy = original.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<BSE::CError*>(copy), nullptr);
    EXPECT_EQ(copy->GetCode(), 0x80300050u);
    EXPECT_EQ(Message(*copy), u"Feature 'x' is not implemented.");
    // The copy's properties are its own.
    delete static_cast<BSE::CError*>(copy)->Remove("feature");
    EXPECT_EQ(Message(*copy), u"Feature '%feature%' is not implemented.");
    EXPECT_EQ(Message(original), u"Feature 'x' is not implemented.");
    BSE::DeleteError(copy);

    BSE::CError oneProperty(0x8041080E, "name", "Fm1");
    EXPECT_EQ(Message(oneProperty), u"The form xobject Fm1 contains itself.");
    BSE::CFileError file(0x06431102, "a.pdf");
    EXPECT_EQ(Message(file), u"Remove embedded file 'a.pdf'.");
    // The copy must keep its class, not only its code and text, so Clone has to be overridden in
    // derived errors.
    std::unique_ptr<BSE::IError> fileCopy(file.Clone());
    EXPECT_NE(dynamic_cast<BSE::CFileError*>(fileCopy.get()), nullptr);
    EXPECT_EQ(Message(*fileCopy), u"Remove embedded file 'a.pdf'.");
}

// Two conditions must hold: the template of the code names the property, and the property is set.
// A code without a template uses none.
TEST(Error, KnowsWhichPropertiesItsMessageUses) {
    BSE::CError error(0x00418607);
    error.Add("key", "K");
    error.Add("v1", "1");
    error.Add("Object No.", 12);
    EXPECT_TRUE(error.IsPropertyInMessage("key"));
    EXPECT_TRUE(error.IsPropertyInMessage("v1"));
    EXPECT_FALSE(error.IsPropertyInMessage("Object No."));
    EXPECT_FALSE(error.IsPropertyInMessage("v2")); // named by the template but not set
    EXPECT_FALSE(error.IsPropertyInMessage(nullptr));
    BSE::CError unknown(0x8030ABCD);
    unknown.Add("key", "K");
    EXPECT_FALSE(unknown.IsPropertyInMessage("key"));
}

TEST(ErrnoError, MessageIsTheSystemTextAndSeverityIsError) {
    BSE::CErrnoError error(ENOENT);
    EXPECT_EQ(error.GetCode(), static_cast<uint32_t>(ENOENT));
    // ENOENT is a small number with bits 31 and 15 clear, so its code alone would mean severity 0;
    // the class answers 2 regardless.
    EXPECT_EQ(error.GetSeverity(), 2);
    std::string expected = std::strerror(ENOENT);
    std::u16string message = Message(error);
    // Widening byte by byte is right only while the system text is plain ASCII.
    EXPECT_EQ(message, std::u16string(expected.begin(), expected.end()));
    std::unique_ptr<BSE::IError> copy(error.Clone());
    EXPECT_EQ(copy->GetSeverity(), 2);
    EXPECT_EQ(Message(*copy), message);
    EXPECT_NE(dynamic_cast<BSE::CContextError*>(copy.get()), nullptr);
}

TEST(OutOfMemoryError, IsOneStaticObjectThatIsNeverDeleted) {
    const BSE::CError* error = BSE::GetOutOfMemoryError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error, BSE::GetOutOfMemoryError());
    EXPECT_EQ(error->GetCode(), 0x80308001u);
    EXPECT_EQ(Message(*error), u"Memory allocation error.");
    BSE::DeleteError(const_cast<BSE::CError*>(error)); // must be a no-op
    EXPECT_EQ(BSE::GetOutOfMemoryError()->GetCode(), 0x80308001u);
    try {
        // The thrown value is a pointer to the existing object, so no new error has to be
        // allocated. It is a pointer to const, so a handler for a non-const IError* would not
        // catch it.
        throw BSE::GetOutOfMemoryError();
    } catch (const BSE::IError* caught) {
        EXPECT_EQ(caught->GetCode(), 0x80308001u);
    }
}

TEST(LastError, SetGetAndTake) {
    BSE::SetLastError(nullptr);
    BSE::IError* current = BSE::CTLSError::Get();
    // Get does not answer null for an empty slot, but an error with code 0.
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetCode(), 0u);
    EXPECT_NE(dynamic_cast<BSE::CError*>(current), nullptr);

    int deaths = 0;
    BSE::SetLastError(new CCountedError(0x80410812, &deaths));
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0x80410812u);
    EXPECT_EQ(BSE::CTLSError::Get(), BSE::CTLSError::Get());
    BSE::SetLastError(new CCountedError(0x80410813, &deaths));
    EXPECT_EQ(deaths, 1); // the previous one was deleted

    // Take hands the object to the caller without deleting it, so the count stays at 1. A second
    // Take gives a different object with code 0, which the caller must delete as well.
    BSE::IError* taken = BSE::CTLSError::Take();
    EXPECT_EQ(taken->GetCode(), 0x80410813u);
    EXPECT_EQ(deaths, 1);
    BSE::IError* empty = BSE::CTLSError::Take();
    EXPECT_EQ(empty->GetCode(), 0u);
    EXPECT_NE(empty, taken);
    delete taken;
    delete empty;
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0u);

    // Setting the current object again keeps it.
    BSE::IError* same = new CCountedError(1, &deaths);
    BSE::SetLastError(same);
    // Deleting the old object before storing the new one would leave a dangling pointer here, as
    // both are the same.
    BSE::SetLastError(same);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(BSE::CTLSError::Get(), same);
    BSE::SetLastError(nullptr);
    EXPECT_EQ(deaths, 3);
}

TEST(LastError, IsPerThreadAndFreedAtThreadEnd) {
    BSE::SetLastError(new BSE::CError(0x80300052));
    int deaths = 0;
    // Starting at 1 makes the expected 0 prove that the thread ran and saw its own empty slot
    // rather than this thread's error.
    uint32_t seenInThread = 1;
    std::thread worker([&] {
        seenInThread = BSE::CTLSError::Get()->GetCode();
        BSE::SetLastError(new CCountedError(0x8030FFFF, &deaths));
    });
    // The worker writes to locals of this function, and its last error is destroyed as the thread
    // ends; both results may be read only after the join.
    worker.join();
    EXPECT_EQ(seenInThread, 0u);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0x80300052u);
    BSE::SetLastError(nullptr);
}

// Three characters need four units with the terminating zero. A null buffer answers 4, room for 0
// or 3 answers 0, and room for 4 succeeds.
TEST(CopyErrorMessage, FollowsTheGetMessageContract) {
    const unsigned short* text = U(u"abc");
    unsigned short buffer[8];
    EXPECT_EQ(BSE::CopyErrorMessage(nullptr, 0, text, 3), 4u);
    EXPECT_EQ(BSE::CopyErrorMessage(buffer, 0, text, 3), 0u);
    std::fill(std::begin(buffer), std::end(buffer), 0xBEEF);
    EXPECT_EQ(BSE::CopyErrorMessage(buffer, 3, text, 3), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 0xBEEF);
    EXPECT_EQ(BSE::CopyErrorMessage(buffer, 4, text, 3), 4u);
    EXPECT_EQ(Text(buffer), u"abc");
}

} // namespace
