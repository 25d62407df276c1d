/*
 * Drives the text output stream and the text input stream over in-memory byte streams and compares
 * exact bytes or UTF-16 units. Output cases mostly run through WriteWith, which lets the text
 * stream go before it looks at the memory, because short output stays in the text stream's buffer
 * until then. Input cases run through ReaderOver, which can cut the source's reads down to single
 * bytes, and ReadLines, which gathers lines until the reader answers null. The locale test changes
 * LC_CTYPE, which is state of the whole process, so each change is undone before the test ends.
 */
#include "streams/textstream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "base/object.h"
#include "streams/memorystream.h"
#include "stream_test_util.h"

namespace {

using pdfa_test::Bytes;
using pdfa_test::CTestStream;

using TextOut = BSE::CObjectPtr<BSE::CTextOutputStream>;

Bytes Contents(BSE::CMemoryStream* stream) {
    // The buffer gets its full size first, and the read names offset 0, so the position that the
    // writes left behind plays no part.
    Bytes out(static_cast<std::size_t>(stream->GetLength()));
    stream->ReadAt(0, out.data(), out.size());
    return out;
}

// Writes with the given settings and answers the bytes after the text stream is released.
template <class F> Bytes WriteWith(int encoding, bool mark, int lineEnd, F write) {
    // Held outside the inner block so that the bytes outlive the text stream that writes them.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        // This pointer must go out of scope before Contents runs. Reading the memory inside the
        // block would miss what is still buffered, which for a short text is all of it.
        TextOut text(new BSE::CTextOutputStream(memory, encoding, mark, lineEnd));
        write(text.Get());
    }
    return Contents(memory);
}

// Switches the C library's character type to UTF-8 for a test, when the system has such a locale.
class CUtf8Locale {
public:
    CUtf8Locale() {
        // A null locale name only asks for the current setting. The answer points into storage of
        // the C library that a later setlocale may overwrite, so it is copied into m_old before
        // the switch below.
        const char* old = std::setlocale(LC_CTYPE, nullptr);
        m_old = old ? old : "C";
        // The second name is tried only when the first fails. A failed setlocale leaves the locale
        // as it was, so with neither name present nothing has changed and IsActive tells the test
        // to skip.
        m_bActive = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
                    std::setlocale(LC_CTYPE, "en_US.UTF-8") != nullptr;
    }
    ~CUtf8Locale() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    bool IsActive() const { return m_bActive; }

private:
    std::string m_old;
    bool m_bActive;
};

// Each row sends "a\nb" once as UTF-16 and once as 8-bit text, and both ways must give the same
// bytes. With encoding 3, a mark and line end 2, the result is FF FE, then 61 00, 0A 00 and 62 00,
// low byte first.
TEST(TextOutputStream, EncodingsMarksAndLineEnds) {
    const struct {
        int encoding;
        bool mark;
        // Mode 1 turns each '\n' of the text into CR LF, mode 2 into LF and mode 3 into CR.
        int lineEnd;
        Bytes expected;
    } cases[] = {
        {2, true, 1, {0xEF, 0xBB, 0xBF, 'a', 0x0D, 0x0A, 'b'}},
        {2, false, 2, {'a', 0x0A, 'b'}},
        {2, false, 3, {'a', 0x0D, 'b'}},
        {3, true, 2, {0xFF, 0xFE, 'a', 0, 0x0A, 0, 'b', 0}},
        {3, false, 1, {'a', 0, 0x0D, 0, 0x0A, 0, 'b', 0}},
        {1, true, 2, {'a', 0x0A, 'b'}}, // the locale's encoding writes no mark
        {5, true, 1, {'a', 0x0D, 0x0A, 'b'}},
        {2, false, 7, {'a', 0x0A, 'b'}}, // an unknown line-end mode writes LF
    };
    for (const auto& c : cases) {
        Bytes utf16 = WriteWith(c.encoding, c.mark, c.lineEnd,
                                [](BSE::CTextOutputStream* t) {
                                    EXPECT_TRUE(t->WriteText(reinterpret_cast<const unsigned short*>(u"a\nb")));
                                });
        EXPECT_EQ(utf16, c.expected) << "UTF-16 text, encoding " << c.encoding << " mode " << c.lineEnd;
        Bytes eight = WriteWith(c.encoding, c.mark, c.lineEnd,
                                [](BSE::CTextOutputStream* t) { EXPECT_TRUE(t->Printf("a\nb")); });
        EXPECT_EQ(eight, c.expected) << "8-bit text, encoding " << c.encoding << " mode " << c.lineEnd;
    }
}

TEST(TextOutputStream, UnsupportedEncodingIsTracedAndWritesUtf16) {
    // The capture is in place before the stream is made, so a message sent at any moment of the
    // stream's life is caught.
    pdfa_test::CTraceCapture trace;
    Bytes bytes = WriteWith(9, true, 2, [](BSE::CTextOutputStream* t) {
        // Code 9 is replaced, not refused: the stream reports 3 and its output carries the UTF-16
        // little-endian mark.
        EXPECT_EQ(t->GetEncoding(), 3);
        EXPECT_TRUE(t->Printf("%S", reinterpret_cast<const unsigned short*>(u"é\n")));
    });
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xFE, 0xE9, 0x00, 0x0A, 0x00}));
    EXPECT_TRUE(trace.Has("E", "Text Output Stream", "Encoding not supported."));
}

TEST(TextOutputStream, PrintfConversions) {
    const auto* y = reinterpret_cast<const unsigned short*>(u"y");
    const auto* wide = reinterpret_cast<const unsigned short*>(u"é€😀");
    const struct {
        const char* name;
        std::string expected;
        // A plain function pointer lets each row pass its own variable arguments. Lambdas that
        // become such pointers cannot capture, so the two UTF-16 texts come in as parameters.
        bool (*write)(BSE::CTextOutputStream*, const unsigned short*, const unsigned short*);
    } cases[] = {
        {"check line", "x|y|5|0.1",
         [](BSE::CTextOutputStream* t, const unsigned short* y, const unsigned short*) {
             return t->Printf("%s|%S|%d|%f", "x", y, 5, 0.1);
         }},
        {"reals", "0.33333333333333|-2.5|100|3.14|12345678901235",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short*) {
             // Plain %f differs from the C library's six decimals: these values come out with up
             // to 14 significant digits and no trailing zeros. 12345678901234.56 therefore rounds
             // to 12345678901235, and 99.999999999999999, which as a double is already 100, prints
             // without a point. An explicit precision, as in %.2f, still counts decimals.
             return t->Printf("%f|%f|%f|%.2f|%f", 1.0 / 3, -2.5, 99.999999999999999, 3.14159,
                              12345678901234.56);
         }},
        {"integers", "  -42|ff|FF|777|18446744073709551615|-9000000000|7   |%",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short*) {
             // The two long long values do not fit in 32 bits, so a conversion that ignored the ll
             // prefix would print something else. 18446744073709551615 is the largest 64-bit
             // unsigned value.
             return t->Printf("%5d|%x|%X|%o|%llu|%lld|%-4u|%%", -42, 255u, 255u, 511u,
                              18446744073709551615ull, -9000000000ll, 7u);
         }},
        {"texts and widths", "[  ab][cd  ][xy][q][ 3.5][003.5][-03.5]",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short*) {
             // Width counts the sign, and zero padding goes after it: -3.5 in width 5 gives -03.5.
             // The precision in %.2s is a limit on length, so "xyz" is cut to "xy".
             return t->Printf("[%4s][%-4S][%.2s][%c][%4f][%05f][%05f]", "ab",
                              reinterpret_cast<const unsigned short*>(u"cd"), "xyz", 'q', 3.5, 3.5,
                              -3.5);
         }},
        {"null texts write nothing", "<><>",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short*) {
             // A null text counts as empty and not as a failure: the brackets around it are
             // written and Printf still answers true.
             return t->Printf("<%s><%S>", static_cast<const char*>(nullptr),
                              static_cast<const unsigned short*>(nullptr));
         }},
        {"utf-16 text in utf-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short* wide) {
             // The last character is two UTF-16 units, D83D DE00, that must be joined into one
             // four-byte UTF-8 sequence, F0 9F 98 80, and not encoded one by one.
             return t->Printf("%S", wide);
         }},
        {"star width", "   7|7   ",
         [](BSE::CTextOutputStream* t, const unsigned short*, const unsigned short*) {
             // A negative width taken from the arguments means left alignment, so -4 pads 7 on the
             // right to four places.
             return t->Printf("%*d|%*d", 4, 7, -4, 7);
         }},
    };
    for (const auto& c : cases) {
        bool ok = false;
        // WriteWith ignores what the callback returns, so the result is carried out through the
        // captured ok.
        Bytes bytes = WriteWith(2, false, 2, [&](BSE::CTextOutputStream* t) { ok = c.write(t, y, wide); });
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.name;
    }
}

TEST(TextOutputStream, PrintfFailures) {
    // An unknown conversion ends the output.
    Bytes bytes = WriteWith(2, false, 2, [](BSE::CTextOutputStream* t) {
        // The failure does not take back what came before it: 'a' stays in the output, while 'b'
        // after the unknown conversion is never written.
        EXPECT_FALSE(t->Printf("a%kb", 1));
        EXPECT_FALSE(t->Printf(nullptr));
    });
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a");

    // A null text stream and a text stream without a byte stream write nothing.
    EXPECT_FALSE(BSE::CTextOutputStream::Printf(nullptr, "x"));
    // Without a byte stream the object can still be made and called. IsValid tells the state, and
    // writes answer false.
    TextOut none(new BSE::CTextOutputStream(nullptr, 2, false, 2));
    EXPECT_FALSE(none->IsValid());
    EXPECT_FALSE(none->Printf("x"));
    EXPECT_FALSE(BSE::CTextOutputStream::Printf(none, "x"));

    // A byte stream that refuses data: the write that reaches it fails, and so does Flush.
    BSE::CObjectPtr<CTestStream> sink(new CTestStream());
    sink->m_nAcceptBytes = 0;
    TextOut text(new BSE::CTextOutputStream(sink, 2, false, 2));
    // Five bytes fit in the buffer, so this succeeds although the sink takes nothing. A caller
    // learns of the refusal from Flush, or from a later write too long for the buffer, such as the
    // 20000 characters below.
    EXPECT_TRUE(text->Printf("small"));
    EXPECT_FALSE(text->Flush());
    std::string big(20000, 'x');
    EXPECT_FALSE(text->Printf("%s", big.c_str()));
}

TEST(TextOutputStream, BufferedUntilReleasedAndBytesPassUnchanged) {
    BSE::CObjectPtr<CTestStream> sink(new CTestStream());
    {
        TextOut text(new BSE::CTextOutputStream(sink, 2, true, 1));
        EXPECT_TRUE(text->Printf("line\n"));
        const unsigned char raw[] = {'\n', 0xFF};
        // Write skips both the line-end conversion and the encoding: '\n' stays one byte although
        // mode 1 gives CR LF, and 0xFF passes although it can never occur in UTF-8.
        EXPECT_EQ(text->Write(raw, 2), 2u);
        EXPECT_TRUE(sink->m_written.empty());
        // Tell counts bytes that are still buffered: 3 for the mark, 6 for "line" with CR LF and 2
        // raw ones, while the sink has received none.
        EXPECT_EQ(text->Tell(), 3 + 6 + 2);
        // A long text passes the buffer on while it is written.
        std::string big(20000, 'z');
        EXPECT_TRUE(text->WriteText(big.c_str()));
        // Only a lower bound is checked here because the tail of the text may still be in the
        // buffer. The exact bytes are compared once the text stream is gone.
        EXPECT_GT(sink->m_written.size(), 8192u);
    }
    Bytes expected = {0xEF, 0xBB, 0xBF, 'l', 'i', 'n', 'e', '\r', '\n', '\n', 0xFF};
    expected.insert(expected.end(), 20000, 'z');
    EXPECT_EQ(sink->m_written, expected);
}

TEST(TextOutputStream, WriteFormatUsesTheUtf16Formatter) {
    Bytes bytes = WriteWith(3, false, 1, [](BSE::CTextOutputStream* t) {
        // In this formatter the format is UTF-16 and %s takes UTF-16 text, whereas Printf takes
        // 8-bit text for %s and needs %S for UTF-16.
        EXPECT_TRUE(t->WriteFormat(reinterpret_cast<const unsigned short*>(u"%s=%d\n"),
                                   reinterpret_cast<const unsigned short*>(u"k"), 3));
    });
    // The newline of the format also passes through the line-end mode, so it becomes 0D 00 0A 00.
    EXPECT_EQ(bytes, (Bytes{'k', 0, '=', 0, '3', 0, 0x0D, 0, 0x0A, 0}));

    // Output longer than the first formatting buffer.
    std::u16string longText(5000, u'w');
    Bytes longBytes = WriteWith(2, false, 2, [&](BSE::CTextOutputStream* t) {
        EXPECT_TRUE(t->WriteFormat(reinterpret_cast<const unsigned short*>(u"[%s]"),
                                   reinterpret_cast<const unsigned short*>(longText.c_str())));
    });
    EXPECT_EQ(std::string(longBytes.begin(), longBytes.end()), "[" + std::string(5000, 'w') + "]");

    EXPECT_FALSE(BSE::CTextOutputStream::WriteFormatV(nullptr, nullptr, nullptr));
}

TEST(TextOutputStream, LocaleEncoding) {
    const auto* text = reinterpret_cast<const unsigned short*>(u"café 😀");
    {
        // Copied into a string first, since the next setlocale may overwrite the text returned
        // here.
        std::string old = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C");
        Bytes bytes = WriteWith(1, false, 2, [&](BSE::CTextOutputStream* t) { EXPECT_TRUE(t->WriteText(text)); });
        std::setlocale(LC_CTYPE, old.c_str());
        // Each character that the "C" locale cannot express becomes one '?'. The surrogate pair at
        // the end counts as one character, so it gives a single mark and not two.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "caf? ?");
    }
    // Stays alive to the end of the test, because the reader below needs the same locale to decode
    // the bytes.
    CUtf8Locale utf8;
    if (!utf8.IsActive())
        GTEST_SKIP() << "no UTF-8 locale on this system";
    Bytes bytes = WriteWith(1, false, 2, [&](BSE::CTextOutputStream* t) { EXPECT_TRUE(t->WriteText(text)); });
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "caf\xC3\xA9 \xF0\x9F\x98\x80");

    // The locale's decode reader reads the same bytes back.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CTextInputStream> in(new BSE::CTextInputStream(memory, 1));
    BSE::CBasicString<unsigned short> back;
    EXPECT_TRUE(in->ReadAll(back));
    EXPECT_EQ(back, text);
}

BSE::CObjectPtr<BSE::CTextInputStream> ReaderOver(const Bytes& bytes, int encoding = 0,
                                                  std::size_t maxRead = 0) {
    BSE::CObjectPtr<CTestStream> source(new CTestStream(bytes));
    source->m_nMaxRead = maxRead;
    // The reader has to recognise a byte order mark without going back in the source. The local
    // pointer to the source ends with this function, so from then on the reader's own reference
    // keeps it alive.
    source->m_bRewindable = false;
    return BSE::CObjectPtr<BSE::CTextInputStream>(new BSE::CTextInputStream(source, encoding, 0, 0, 8192));
}

std::vector<std::u16string> ReadLines(BSE::CTextInputStream* in) {
    std::vector<std::u16string> lines;
    // An empty line is a non-null pointer to a zero unit, so only the end of the text stops the
    // loop. Each line is copied at once, so nothing depends on how long the returned pointer stays
    // good. The copy ends at the first zero unit.
    while (const unsigned short* line = in->ReadLine())
        lines.emplace_back(reinterpret_cast<const char16_t*>(line));
    return lines;
}

TEST(TextInputStream, ReadLineAfterEachByteOrderMark) {
    // CR LF counts as one line end, while CR CR counts as two and yields the empty line after "c".
    // The last line has no line end and is still delivered, which makes five lines.
    const std::u16string text = u"a\r\nb\nc\r\rd😀";
    const std::vector<std::u16string> expected = {u"a", u"b", u"c", u"", u"d😀"};
    // High byte first: 'a' gives 00 61, and the last character gives D8 3D DE 00.
    auto encodeBE = [](const std::u16string& s) {
        Bytes out = {0xFE, 0xFF};
        for (char16_t u : s) {
            out.push_back(static_cast<unsigned char>(u >> 8));
            out.push_back(static_cast<unsigned char>(u));
        }
        return out;
    };
    auto encodeLE = [](const std::u16string& s) {
        Bytes out = {0xFF, 0xFE};
        for (char16_t u : s) {
            out.push_back(static_cast<unsigned char>(u));
            out.push_back(static_cast<unsigned char>(u >> 8));
        }
        return out;
    };
    const Bytes utf8 = pdfa_test::ToBytes("a\r\nb\nc\r\rd\xF0\x9F\x98\x80");
    Bytes utf8Marked = {0xEF, 0xBB, 0xBF};
    utf8Marked.insert(utf8Marked.end(), utf8.begin(), utf8.end());
    const struct {
        const char* name;
        Bytes bytes;
        int encoding;
        // The value GetEncoding must report after detection. In the last row the mark in the bytes
        // overrides the code 2 passed in.
        int read;
    } cases[] = {
        {"utf-16 be mark", encodeBE(text), 0, 0x203},
        {"utf-16 le mark", encodeLE(text), 0, 0x103},
        {"utf-8 mark", utf8Marked, 0, 2},
        {"no mark", utf8, 0, 2},
        {"utf-8 given", utf8, 2, 2},
        {"mark wins over the code", encodeBE(text), 2, 0x203},
    };
    for (const auto& c : cases) {
        // Reads of one byte split the marks, the CR LF pair and the four-byte UTF-8 sequence
        // between calls, and the lines must come out the same.
        for (std::size_t maxRead : {std::size_t(0), std::size_t(1)}) {
            auto in = ReaderOver(c.bytes, c.encoding, maxRead);
            EXPECT_TRUE(in->IsValid());
            EXPECT_EQ(in->GetEncoding(), c.read) << c.name;
            EXPECT_EQ(ReadLines(in), expected) << c.name << " max read " << maxRead;
            // The end is lasting: a further call after the null that ended ReadLines answers null
            // again.
            EXPECT_EQ(in->ReadLine(), nullptr);
        }
    }
}

TEST(TextInputStream, CharactersAndWholeText) {
    auto in = ReaderOver(pdfa_test::ToBytes("x\xF0\x9F\x98\x80"));
    EXPECT_EQ(in->ReadChar(), 'x');
    // ReadChar gives UTF-16 units, so a character outside the basic plane takes two calls. The
    // result is wider than a unit, which keeps -1 for the end apart from each value up to 0xFFFF.
    EXPECT_EQ(in->ReadChar(), 0xD83D);
    EXPECT_EQ(in->ReadChar(), 0xDE00);
    EXPECT_EQ(in->ReadChar(), -1);
    EXPECT_EQ(in->ReadChar(), -1);

    Bytes big;
    // 15000 bytes that decode to 10000 units. If the source is read in blocks of 8192 bytes, 2730
    // groups fill 8190 of them and the block ends between C3 and A9, so the decoder has to carry
    // half a character over.
    for (int i = 0; i < 5000; ++i)
        big.insert(big.end(), {'a', 0xC3, 0xA9});
    auto whole = ReaderOver(big);
    EXPECT_EQ(whole->ReadChar(), 'a');
    BSE::CBasicString<unsigned short> rest;
    EXPECT_TRUE(whole->ReadAll(rest));
    // ReadAll goes on from the current position: one unit was taken by ReadChar, so 9999 remain
    // and the first is the 0xE9 after that 'a'.
    ASSERT_EQ(rest.GetLength(), 9999u);
    EXPECT_EQ(rest[0], 0xE9);
    EXPECT_EQ(rest[9998], 0xE9);

    auto capped = ReaderOver(big);
    BSE::CBasicString<unsigned short> part;
    // False means that the limit cut the text, yet the ten units read up to then are handed over.
    EXPECT_FALSE(capped->ReadAll(part, 10));
    EXPECT_EQ(part.GetLength(), 10u);

    auto empty = ReaderOver({});
    EXPECT_EQ(empty->ReadLine(), nullptr);
    BSE::CObjectPtr<BSE::CTextInputStream> none(new BSE::CTextInputStream(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->ReadChar(), -1);
    EXPECT_EQ(none->ReadLine(), nullptr);
}

TEST(TextInputStream, OverlongLineIsCutAndTheNextLineRead) {
    // The ten units beyond the limit are dropped together with the line end. If they came back as
    // a line of their own, the next read would give ten 'q' and not "z".
    Bytes bytes(BSE::CTextInputStream::kMaxLineLength + 10, 'q');
    bytes.push_back('\n');
    bytes.push_back('z');
    auto in = ReaderOver(bytes);
    std::size_t length = 0;
    ASSERT_NE(in->ReadLine(&length), nullptr);
    EXPECT_EQ(length, BSE::CTextInputStream::kMaxLineLength);
    EXPECT_TRUE(in->IsLineCut());
    const unsigned short* next = in->ReadLine(&length);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(next[0], 'z');
    // The flag speaks of the latest line only, so reading a line that fits clears it.
    EXPECT_FALSE(in->IsLineCut());
}

} // namespace
