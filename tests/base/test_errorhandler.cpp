/*
 * Checks how errors and messages travel up a chain of contexts to the handler at its root. Each
 * context on the way may add properties to an error; the handler then notes the code and compares
 * its severity with a threshold. Errors it takes are announced to the listeners and passed to
 * OnHandleError, or to the newest observer in its place if one is set. Ownership travels with the
 * error, which the tests follow by counting destructions. The guards for suppression, nesting
 * level and current context undo their effect when they go out of scope, so they must be nested
 * like the scopes.
 */
#include "base/errorcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"

namespace {

const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

std::u16string Text(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"<null>");
}

// An error that counts its destructions.
struct CCountedError : BSE::CError {
    CCountedError(uint32_t code, int* deaths) : BSE::CError(code), m_pDeaths(deaths) {}
    ~CCountedError() override { ++*m_pDeaths; }
    int* m_pDeaths;
};

// A handler that records what it handles and writes reported messages into a text.
class CTestHandler : public BSE::CErrorHandler {
public:
    // A negative result means that the message could not be formatted; it is then left out of the
    // log.
    void OnReport(uint32_t code, va_list args) override {
        unsigned short buffer[512];
        if (BSE::FormatMessageV(buffer, 512, code, args) >= 0)
            m_log += Text(buffer);
    }
    // The result tells who owns the error afterwards: true means that this handler has kept it,
    // false leaves the deletion to the caller.
    bool OnHandleError(BSE::IError* error) override {
        m_handled.push_back(error->GetCode());
        if (!m_bKeep)
            return false;
        // The unique_ptr will delete the error, so m_bKeep must stay false in tests that report
        // the shared out-of-memory object.
        m_kept.emplace_back(error);
        return true;
    }

    // Codes that passed the threshold and were not diverted to an observer, in order of arrival.
    std::vector<uint32_t> m_handled;
    std::u16string m_log;
    bool m_bKeep = false;
    std::vector<std::unique_ptr<BSE::IError>> m_kept;
};

// A context that places errors by adding its own properties.
class CPlacingContext : public BSE::CBasicErrorContext {
public:
    CPlacingContext(BSE::IErrorContext* parent, const char* name, const char* value)
        : BSE::CBasicErrorContext(parent), m_szName(name), m_szValue(value) {}
    // The count goes up for every error passing through, even one that cannot hold properties. As
    // Add keeps an existing value, the context nearest to the origin wins when two use the same
    // name.
    void OnAddContextInfo(BSE::IError* error) override {
        ++m_nSeen;
        if (auto* e = dynamic_cast<BSE::CContextError*>(error))
            e->Add(m_szName, m_szValue);
    }
    const char* m_szName;
    const char* m_szValue;
    int m_nSeen = 0;
};

class CRecordingObserver : public BSE::IErrorObserver {
public:
    // Installs itself and remembers the observer it displaces, which the destructor puts back.
    // Observers must therefore be destroyed in reverse order of creation, and before the handler.
    explicit CRecordingObserver(BSE::CErrorHandler* handler) : m_pHandler(handler) {
        m_pPrevious = m_pHandler->SetObserver(this);
    }
    ~CRecordingObserver() override { m_pHandler->SetObserver(m_pPrevious); }
    void Notify(BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        // An observer owns the error it is given. Plain delete suits only errors created with new,
        // not the shared out-of-memory object.
        delete error;
    }
    BSE::CErrorHandler* m_pHandler;
    BSE::IErrorObserver* m_pPrevious;
    std::vector<uint32_t> m_codes;
};

class CRecordingListener : public BSE::IErrorListener {
public:
    explicit CRecordingListener(CTestHandler* handler) : m_pHandler(handler) {}
    void OnErrorTaken(const BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        // Noting how many errors were handled so far shows whether the listener is told before or
        // after the handling.
        m_handledBefore.push_back(m_pHandler->m_handled.size());
    }
    CTestHandler* m_pHandler;
    std::vector<uint32_t> m_codes;
    std::vector<size_t> m_handledBefore;
};

// The three codes differ only in the severity bits: neither set, bit 15 set, bit 31 set.
const uint32_t kInfo = 0x0A090001, kWarning = 0x0A098001, kError = 0x8A090001;

TEST(ErrorHandler, InitialState) {
    CTestHandler handler;
    // By default only codes with bit 31 set are taken, which is why tests that need warnings or
    // information lower the threshold first.
    EXPECT_EQ(handler.GetThreshold(), 0x80000000u);
    EXPECT_EQ(handler.GetLastCode(), 0u);
    EXPECT_EQ(handler.GetReportedCodes(), 0u);
    EXPECT_EQ(handler.GetNestingLevel(), 0);
    EXPECT_TRUE(handler.IsAtLineStart());
    EXPECT_EQ(handler.GetObserver(), nullptr);
    EXPECT_EQ(handler.OnGetErrorHandler(), &handler);
    EXPECT_EQ(BSE::GetErrorHandler(&handler), &handler);
}

// The threshold is not compared with the whole code: kInfo, 0x0A090001, is a larger number than
// 0x8000 and is still refused by it. Only bits 31 and 15 count, so kInfo weighs 0, kWarning 0x8000
// and kError 0x80000000. A threshold of 0xF0000000 lies above all three and takes nothing.
TEST(ErrorHandler, ThresholdDecidesWhatIsTaken) {
    struct Case {
        uint32_t threshold;
        std::vector<uint32_t> taken;
    } cases[] = {
        {0, {kInfo, kWarning, kError}},
        {0x8000, {kWarning, kError}},
        {0x80000000, {kError}},
        {0xF0000000, {}},
    };
    for (const Case& c : cases) {
        CTestHandler handler;
        handler.SetThreshold(c.threshold);
        int deaths = 0;
        for (uint32_t code : {kInfo, kWarning, kError}) {
            EXPECT_EQ(handler.Accepts(code),
                      std::find(c.taken.begin(), c.taken.end(), code) != c.taken.end());
            BSE::ReportError(&handler, new CCountedError(code, &deaths));
            // The last code is noted before the threshold has its say, so refused errors appear
            // here too.
            EXPECT_EQ(handler.GetLastCode(), code) << std::hex << c.threshold;
        }
        EXPECT_EQ(handler.m_handled, c.taken) << std::hex << c.threshold;
        EXPECT_EQ(deaths, 3) << "every error is consumed";
        // Reported codes are combined with a bitwise or, here to 0x8A098001. The sum no longer
        // names single errors, but bits 31 and 15 still tell whether any error or warning
        // occurred.
        EXPECT_EQ(handler.GetReportedCodes(), kInfo | kWarning | kError);
        EXPECT_NE(handler.GetReportedCodes() & 0x80000000u, 0u);
        EXPECT_NE(handler.GetReportedCodes() & 0x8000u, 0u);
    }
}

TEST(ErrorHandler, OwnerSetsAndClearsCodes) {
    CTestHandler handler;
    BSE::ReportError(&handler, new BSE::CError(kWarning));
    handler.SetReportedCodes(0);
    handler.SetLastCode(0);
    EXPECT_EQ(handler.GetReportedCodes(), 0u);
    // Adding merges bits into the value, while SetReportedCodes replaces it.
    handler.AddReportedCodes(0x80410601);
    handler.AddReportedCodes(kWarning);
    EXPECT_EQ(handler.GetReportedCodes(), 0x80410601u | kWarning);
    BSE::ReportError(&handler, new BSE::CError(kInfo));
    EXPECT_EQ(handler.GetLastCode(), kInfo);
}

TEST(ErrorHandler, HandlingOperationMayKeepTheError) {
    CTestHandler handler;
    handler.m_bKeep = true;
    int deaths = 0;
    BSE::ReportError(&handler, new CCountedError(kError, &deaths));
    // OnHandleError answered true, so the error must survive the report and now belongs to m_kept.
    EXPECT_EQ(deaths, 0);
    ASSERT_EQ(handler.m_kept.size(), 1u);
    handler.m_kept.clear();
    EXPECT_EQ(deaths, 1);
}

TEST(ErrorSuppressor, DropsTakenErrorsWhileItLives) {
    CTestHandler handler;
    handler.SetThreshold(0);
    CPlacingContext child(&handler, "where", "child");
    int deaths = 0;
    {
        // The suppressor is given a context in the middle of the chain and finds the handler
        // through it.
        BSE::CErrorSuppressor suppress(&child);
        EXPECT_NE(handler.GetObserver(), nullptr);
        for (uint32_t code : {kInfo, kWarning, kError}) {
            BSE::ReportError(&child, new CCountedError(code, &deaths));
            EXPECT_EQ(handler.GetLastCode(), code);
        }
        {
            // When the nested suppressor ends, it must restore the outer one and not clear the
            // observer; the report after this block checks that.
            BSE::CErrorSuppressor nested(&handler);
            BSE::ReportError(&child, new CCountedError(kError, &deaths));
        }
        BSE::ReportError(&child, new CCountedError(kError, &deaths));
        EXPECT_TRUE(handler.m_handled.empty());
        // Three reports in the loop, one under the nested suppressor and one after it make five.
        // Suppression acts at the handler, after the contexts have been passed.
        EXPECT_EQ(child.m_nSeen, 5) << "the contexts on the way still see suppressed errors";
    }
    EXPECT_EQ(deaths, 5);
    EXPECT_EQ(handler.GetObserver(), nullptr);
    BSE::ReportError(&child, new CCountedError(kError, &deaths));
    EXPECT_EQ(handler.m_handled, std::vector<uint32_t>{kError});
    EXPECT_EQ(deaths, 6);

    // Without a handler it does nothing.
    BSE::CBasicErrorContext orphan(nullptr);
    BSE::CErrorSuppressor none(&orphan);
    BSE::CErrorSuppressor null(nullptr);
    BSE::ReportError(&orphan, new CCountedError(kError, &deaths));
    EXPECT_EQ(deaths, 7);
}

TEST(ErrorObserver, NewestObserverGetsTheTakenErrorsAndChainUnwinds) {
    CTestHandler handler;
    handler.SetThreshold(0x8000);
    {
        CRecordingObserver outer(&handler);
        BSE::ReportError(&handler, new BSE::CError(kError));
        {
            CRecordingObserver inner(&handler);
            EXPECT_EQ(inner.m_pPrevious, &outer);
            BSE::ReportError(&handler, new BSE::CError(kWarning));
            // The threshold is applied before the observer, so this error is deleted without
            // reaching it.
            BSE::ReportError(&handler, new BSE::CError(kInfo)); // below the threshold
            EXPECT_EQ(inner.m_codes, std::vector<uint32_t>{kWarning});
        }
        EXPECT_EQ(handler.GetObserver(), &outer);
        BSE::ReportError(&handler, new BSE::CError(kError));
        EXPECT_EQ(outer.m_codes, (std::vector<uint32_t>{kError, kError}));
    }
    EXPECT_EQ(handler.GetObserver(), nullptr);
    // An observer replaces the handling operation; nothing reported while one was set arrives
    // there.
    EXPECT_TRUE(handler.m_handled.empty());
}

TEST(ErrorListener, ToldOfTakenErrorsBeforeHandling) {
    CTestHandler handler;
    CRecordingListener listener(&handler);
    EXPECT_TRUE(handler.AddListener(&listener));
    // Adding a listener again succeeds but does not register it twice, so each error is announced
    // to it once.
    EXPECT_TRUE(handler.AddListener(&listener));
    EXPECT_EQ(handler.GetListenerCount(), 1);
    EXPECT_FALSE(handler.AddListener(nullptr));
    BSE::ReportError(&handler, new BSE::CError(kWarning));
    BSE::ReportError(&handler, new BSE::CError(kError));
    EXPECT_EQ(listener.m_codes, std::vector<uint32_t>{kError});
    // The 0 means that no error had been handled yet when the listener was told. The warning is
    // missing from both lists because it is below the default threshold.
    EXPECT_EQ(listener.m_handledBefore, std::vector<size_t>{0});
    EXPECT_TRUE(handler.RemoveListener(&listener));
    EXPECT_FALSE(handler.RemoveListener(&listener));
    BSE::ReportError(&handler, new BSE::CError(kError));
    EXPECT_EQ(listener.m_codes.size(), 1u);
    EXPECT_EQ(handler.m_handled.size(), 2u);
}

TEST(ErrorContext, ChainAddsPropertiesAndKeepsEarlierValues) {
    CTestHandler handler;
    CPlacingContext file(&handler, "File", "a.pdf");
    CPlacingContext parser(&file, "Object No.", "12");
    CPlacingContext lexer(&parser, "File", "lexer value");
    handler.m_bKeep = true;
    auto* error = new BSE::CError(0x80410812);
    error->Add("reason", "r");
    // The error passes lexer, parser and file in this order. The lexer sets "File" first, so
    // "a.pdf" from the file context is ignored, although that context has seen the error.
    BSE::ReportError(&lexer, error);
    ASSERT_EQ(handler.m_kept.size(), 1u);
    auto* kept = dynamic_cast<BSE::CError*>(handler.m_kept[0].get());
    // The handler receives the very object that was reported, not a copy.
    ASSERT_EQ(kept, error);
    EXPECT_EQ(Text(kept->GetText("File")), u"lexer value");
    EXPECT_EQ(Text(kept->GetText("Object No.")), u"12");
    EXPECT_EQ(Text(kept->GetText("reason")), u"r");
    EXPECT_EQ(file.m_nSeen, 1);
    EXPECT_EQ(BSE::GetErrorHandler(&lexer), &handler);
}

TEST(ErrorContext, ErrorsWithoutAHandlerAreDeleted) {
    int deaths = 0;
    BSE::CBasicErrorContext orphan(nullptr);
    BSE::CBasicErrorContext child(&orphan);
    BSE::ReportError(&child, new CCountedError(kError, &deaths));
    BSE::ReportError(nullptr, new CCountedError(kError, &deaths));
    // Very small addresses such as 4095 and 16 are treated like null and not dereferenced, both as
    // the starting context and as a parent.
    BSE::ReportError(reinterpret_cast<BSE::IErrorContext*>(4095), new CCountedError(kError, &deaths));
    BSE::CBasicErrorContext smallParent(reinterpret_cast<BSE::IErrorContext*>(16));
    BSE::ReportError(&smallParent, new CCountedError(kError, &deaths));
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(BSE::GetErrorHandler(&child), nullptr);
    EXPECT_EQ(BSE::GetErrorHandler(nullptr), nullptr);
    EXPECT_EQ(BSE::GetErrorHandler(&smallParent), nullptr);
    BSE::ReportError(&child, nullptr); // nothing happens
    child.Report(0x06430001, U(u"x"));   // nowhere to go; traced only
}

TEST(ErrorContext, OutOfMemoryErrorTravelsWithoutBeingDeleted) {
    CTestHandler handler;
    CPlacingContext child(&handler, "where", "child");
    // ReportError takes a pointer to non-const, hence the cast; the object must come through
    // unchanged.
    auto* oom = const_cast<BSE::CError*>(BSE::GetOutOfMemoryError());
    BSE::ReportError(&child, oom);
    BSE::ReportError(nullptr, oom);
    {
        BSE::CErrorSuppressor suppress(&child);
        BSE::ReportError(&child, oom);
    }
    // Of the three reports only the first counts: the second had no context and the third was
    // suppressed.
    EXPECT_EQ(handler.m_handled, (std::vector<uint32_t>{0x80308001u}));
    EXPECT_EQ(BSE::GetOutOfMemoryError()->GetCode(), 0x80308001u);
    EXPECT_EQ(BSE::GetOutOfMemoryError()->GetCount(), 0) << "the shared object takes no properties";
}

TEST(ErrorContext, ReportedMessagesReachTheHandlerFormatted) {
    CTestHandler handler;
    CPlacingContext file(&handler, "File", "a.pdf");
    BSE::CBasicErrorContext node(&file);
    node.Report(0x06430001, U(u"in.pdf"));
    node.Report(0x06430009, "pdfa-2u");
    // The arguments travel as a va_list, so their number and types must match the template of the
    // code; a mismatch would be undefined behaviour. This template puts texts in quotes and shows
    // the fourth value in hex.
    node.Report(0x06420001, U(u"n"), 1, 2, 0x83410612u, U(u"m"), -3);
    EXPECT_EQ(handler.m_log, u"- Opening file in.pdf.\n"
                             u"- Conformance level has been downgraded to level pdfa-2u.\n"
                             u"\"n\", 1, 2, 0x83410612, \"m\", -3\n");
    EXPECT_EQ(file.m_nSeen, 0) << "messages are not errors";
}

TEST(ErrorContext, ParentCanBeReplaced) {
    CTestHandler first, second;
    BSE::CBasicErrorContext context(&first);
    EXPECT_EQ(context.GetParent(), &first);
    // SetParent answers the parent it replaces. Later reports follow the new link only, and with
    // no parent left no handler is found.
    EXPECT_EQ(context.SetParent(&second), &first);
    BSE::ReportError(&context, new BSE::CError(kError));
    EXPECT_TRUE(first.m_handled.empty());
    EXPECT_EQ(second.m_handled, std::vector<uint32_t>{kError});
    EXPECT_EQ(context.SetParent(nullptr), &second);
    EXPECT_EQ(BSE::GetErrorHandler(&context), nullptr);
}

TEST(ErrorIndentGuard, RaisesTheNestingLevelWhileItLives) {
    CTestHandler handler;
    {
        BSE::CErrorIndentGuard one(&handler);
        EXPECT_EQ(handler.GetNestingLevel(), 1);
        {
            BSE::CErrorIndentGuard two(&handler);
            // A guard without a handler changes nothing, so the level is 2 and not 3.
            BSE::CErrorIndentGuard none(nullptr);
            EXPECT_EQ(handler.GetNestingLevel(), 2);
        }
        EXPECT_EQ(handler.GetNestingLevel(), 1);
    }
    EXPECT_EQ(handler.GetNestingLevel(), 0);
}

TEST(DynamicContextGuard, NestsAndIsPerThread) {
    CTestHandler a, b;
    EXPECT_EQ(BSE::CDynamicContextGuard::GetCurrent(), nullptr);
    {
        BSE::CDynamicContextGuard outer(&a);
        EXPECT_EQ(BSE::CDynamicContextGuard::GetCurrent(), &a);
        {
            BSE::CDynamicContextGuard inner(&b);
            EXPECT_EQ(BSE::CDynamicContextGuard::GetCurrent(), &b);
            // Starting with a non-null value makes the null seen afterwards prove that the other
            // thread ran and has no context of its own.
            BSE::IErrorContext* seen = &a;
            std::thread other([&] { seen = BSE::CDynamicContextGuard::GetCurrent(); });
            other.join();
            EXPECT_EQ(seen, nullptr);
        }
        EXPECT_EQ(BSE::CDynamicContextGuard::GetCurrent(), &a);
    }
    EXPECT_EQ(BSE::CDynamicContextGuard::GetCurrent(), nullptr);
}

} // namespace
