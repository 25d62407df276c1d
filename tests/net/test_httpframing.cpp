/*
 * Feeds HTTP bytes held in memory through the chunked decoder and encoder, the message reader and
 * writer, and the body window filter, then compares bytes, read results and error codes with
 * expected values. Input strings become streams through Reader, bodies are drained with ReadBody,
 * and messages are collected by Written, so no network is involved. A failure has two parts, a
 * false or -1 result and a code in the last error, which must be fetched before another call can
 * change it. Limits are lowered through guard objects that act for the scope they stand in.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "net/chunked.h"
#include "net/httpmessage.h"
#include "base/limits.h"
#include "net/tcpstream.h"
#include "streams/memorystream.h"

using BSE::CObjectPtr;
using Stream = BSE::IBasicStream<unsigned char>;

namespace {

// A successful read is expected to leave 0 here even after an earlier table row has failed, so a
// code left over from that row would show up as a mismatch.
std::uint32_t LastCode() {
    return BSE::CTLSError::Get()->GetCode();
}

// Tests often pass Reader(...).Get() from a temporary, which gives up its reference at the end of
// that statement. The decoder or message built on it has to hold a reference of its own to read
// the body later.
CObjectPtr<BSE::CTCPInputStream> Reader(const std::string& bytes) {
    return CObjectPtr<BSE::CTCPInputStream>(
        new BSE::CTCPInputStream(new BSE::CMemoryStream(bytes.data(), bytes.size())));
}

// A last of 0 is a clean end and a negative one a failure. Bytes that arrived before a failure are
// kept, so a test can check both: a chunk of 5 cut short after "hel" gives "hel" and then -1.
struct SBody {
    std::string bytes;
    std::ptrdiff_t last = 0; // the result of the read that ended it
    std::uint32_t code = 0;  // the last error then
};

// Calls ReadEx until it returns 0 or less. The piece size is the most that is asked for at once; a
// small one makes the ends of reads and the ends of chunks fall at different places.
SBody ReadBody(Stream* body, std::size_t piece = 4096) {
    SBody r;
    std::vector<unsigned char> buffer(piece);
    for (;;) {
        r.last = body->ReadEx(buffer.data(), buffer.size());
        if (r.last <= 0)
            break;
        r.bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(r.last));
    }
    r.code = LastCode();
    return r;
}

// compressBound gives the largest size the result can need. compress then stores the real size in
// the same variable, and the string is cut to it. The result is a zlib stream with header and
// checksum, the form these tests send as "deflate".
std::string Zlib(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// Cuts the data into chunks of at most piece bytes, which must be above zero for the loop to
// advance. "not zlib at all" with piece 5 becomes three chunks, "not z", "lib a" and "t all",
// followed by the zero-size chunk. Empty data gives the zero-size chunk alone.
std::string Chunked(const std::string& data, std::size_t piece) {
    std::string out;
    char size[32];
    for (std::size_t i = 0; i < data.size(); i += piece) {
        const std::string part = data.substr(i, piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A body source whose length is unknown.
class CUnknownLength : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    // The class supplies no length, so a message with such a body has nothing to put into
    // Content-Length and must be sent in chunks.
    explicit CUnknownLength(std::string data) : m_data(std::move(data)) {}
    bool IsValid() const override { return true; }
    bool Reset() override {
        m_pos = 0;
        return true;
    }
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        // m_pos stays at or below the size, so the subtraction cannot wrap. Once the data is used
        // up k is 0, which the caller takes as the end.
        const std::size_t k = std::min(n, m_data.size() - m_pos);
        std::memcpy(buffer, m_data.data() + m_pos, k);
        m_pos += k;
        return k;
    }

private:
    std::string m_data;
    std::size_t m_pos = 0;
};

// Writes the message into a memory stream, goes back to its start and returns the bytes as they
// would go out. The check is an EXPECT because the ASSERT macros can only stand in functions that
// return void.
std::string Written(BSE::CHttpMessage& message, bool withBody = true) {
    CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(0, 8192));
    EXPECT_TRUE(message.Write(out.Get(), withBody));
    out->Reset();
    std::vector<unsigned char> bytes;
    out->ReadToBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ChunkedDecoder, Cases) {
    // With "5;" in front the size line has 128 characters. The cut after 127 leaves one x for the
    // data, so the chunk of five bytes is that x, the line break and "ab".
    const std::string x126(126, 'x');
    // Rows with a malformed or oversized chunk size end in 0x80300044; rows whose input stops too
    // early, in data or in the trailer, end in 0x80300040. Output that was decoded before the
    // failure is still expected.
    struct SCase {
        std::string input;
        std::string output;
        std::ptrdiff_t last;
        std::uint32_t code;
    } cases[] = {
        {"4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", "Wikipedia", 0, 0},
        {"5;name=value\r\nhello\r\n0\r\n\r\n", "hello", 0, 0},
        {"1A\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", std::string(26, 'z'), 0, 0},
        {"0\r\nX-Trailer: 1\r\nX-Other: 2\r\n\r\n", "", 0, 0},
        {"5;" + x126 + "\r\nab\r\n0\r\n\r\n", "x\r\nab", 0, 0}, // a size line is cut after 127 bytes
        {"-5\r\nhello\r\n0\r\n\r\n", "", -1, 0x80300044u},
        {"+5\r\nhello\r\n0\r\n\r\n", "", -1, 0x80300044u},
        {" 5\r\nhello\r\n0\r\n\r\n", "", -1, 0x80300044u},
        {"zz\r\n", "", -1, 0x80300044u},
        {"5x\r\nhello\r\n", "", -1, 0x80300044u},
        {"FFFFFFFFFFFFFFFFFFFFF\r\n", "", -1, 0x80300044u}, // no overflow
        {"5\r\nhel", "hel", -1, 0x80300040u},
        {"5\r\nhello\r\n", "hello", -1, 0x80300040u},
        {"0\r\nX-Trailer: 1", "", -1, 0x80300040u},
    };
    for (const SCase& c : cases) {
        CObjectPtr<BSE::CChunkedDecodeFilter> decoder(new BSE::CChunkedDecodeFilter(Reader(c.input).Get(), nullptr));
        // Reads of three bytes cannot take the chunk of four in one go, so the decoder has to
        // remember how much of a chunk is left between calls.
        const SBody body = ReadBody(decoder.Get(), 3);
        EXPECT_EQ(body.bytes, c.output) << c.input;
        EXPECT_EQ(body.last, c.last) << c.input;
        EXPECT_EQ(body.code, c.code) << c.input;
        unsigned char byte;
        // A further read must repeat the first ending, 0 or -1. Otherwise a caller that reads once
        // more could take a broken body for a complete one, or start on the bytes that follow it.
        EXPECT_EQ(decoder->ReadEx(&byte, 1), c.last) << "the end stays the end: " << c.input;
    }
}

// The size line is hexadecimal, so 1000 is 4096 and equals the limit, while 1001 is 4097 and is
// refused. Neither input carries data, which is why the accepted size still ends in an error, but
// with the code for missing data.
TEST(ChunkedDecoder, ChunkSizesAreBoundedByTheBodyLimit) {
    BSE::CNetLimitGuard limit(BSE::ENetLimit::BodyBytes, 0x1000);
    CObjectPtr<BSE::CChunkedDecodeFilter> small(new BSE::CChunkedDecodeFilter(Reader("1000\r\n").Get(), nullptr));
    unsigned char byte;
    EXPECT_EQ(small->ReadEx(&byte, 1), -1);
    EXPECT_EQ(LastCode(), 0x80300040u) << "a size at the limit is taken; the data is missing";
    CObjectPtr<BSE::CChunkedDecodeFilter> big(new BSE::CChunkedDecodeFilter(Reader("1001\r\n").Get(), nullptr));
    EXPECT_EQ(big->ReadEx(&byte, 1), -1);
    EXPECT_EQ(LastCode(), 0x80300044u);
}

// Trailer lines count against the same limit as header lines. Ten of them with a limit of 3 make
// the read fail, although the chunked data before them is empty and well formed.
TEST(ChunkedDecoder, TrailersAreBounded) {
    BSE::CNetLimitGuard limit(BSE::ENetLimit::HeaderLines, 3);
    std::string input = "0\r\n";
    for (int i = 0; i < 10; ++i)
        input += "X-T: 1\r\n";
    CObjectPtr<BSE::CChunkedDecodeFilter> decoder(new BSE::CChunkedDecodeFilter(Reader(input + "\r\n").Get(), nullptr));
    EXPECT_EQ(ReadBody(decoder.Get()).code, 0x80300022u);
}

// The decoder reports unread data when it is destroyed, so it lives in an inner block that closes
// before the trace is checked. The capture is created first so that it is already active then. Two
// of the four bytes of "Wiki" are read, which leaves "ki" and the final chunk.
TEST(ChunkedDecoder, DataLeftAtDestructionIsTraced) {
    pdfa_test::CTraceCapture trace;
    {
        CObjectPtr<BSE::CChunkedDecodeFilter> decoder(
            new BSE::CChunkedDecodeFilter(Reader("4\r\nWiki\r\n0\r\n\r\n").Get(), nullptr));
        unsigned char two[2];
        ASSERT_EQ(decoder->ReadEx(two, 2), 2);
    }
    EXPECT_TRUE(trace.HasPrefix("HTTP Chunk Decoder", "Data left on stream close."));
}

TEST(ChunkedEncoder, ChunksOfTheBufferSizeThenTheLastChunk) {
    CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(0, 8192));
    const std::string data(20000, 'd');
    {
        CObjectPtr<BSE::CChunkedEncodeFilter> encoder(new BSE::CChunkedEncodeFilter(out.Get(), 8192));
        // Written in odd pieces: the chunks still have the full size.
        for (std::size_t i = 0; i < data.size(); i += 777)
            ASSERT_TRUE(encoder->WriteAll(reinterpret_cast<const unsigned char*>(data.data() + i),
                                          std::min<std::size_t>(777, data.size() - i)));
    }
    out->Reset();
    std::vector<unsigned char> bytes;
    out->ReadToBuffer(bytes);
    const std::string expected = "2000\r\n" + std::string(8192, 'd') + "\r\n2000\r\n" + std::string(8192, 'd') +
                                 "\r\ne20\r\n" + std::string(3616, 'd') + "\r\n0\r\n\r\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // An encoder that was given no data still has to write the zero-size chunk, or the receiver
    // would wait for more.
    CObjectPtr<BSE::CMemoryStream> empty(new BSE::CMemoryStream(0, 8192));
    { CObjectPtr<BSE::CChunkedEncodeFilter> encoder(new BSE::CChunkedEncodeFilter(empty.Get(), 8192)); }
    empty->Reset();
    // The vector still holds the earlier output, so the comparison also depends on ReadToBuffer
    // replacing its content.
    empty->ReadToBuffer(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0\r\n\r\n");
}

TEST(HttpMessageRead, HeadersAndBodies) {
    const std::string deflated = Zlib(std::string(30000, 'q'));
    // A row is checked in two stages: ok and code for the head, then body, last and bodyCode for
    // draining the body. A row with ok false stops after the first stage, so its other values are
    // not compared. With Content-Length 10 and only "abcdef" sent, the head succeeds and the
    // shortage shows up when the body is read.
    struct SCase {
        std::string input;
        bool ok;
        std::uint32_t code;
        std::string body; // read to its end
        std::ptrdiff_t last;
        std::uint32_t bodyCode;
        // HTTP/1.1 keeps the connection unless Connection says close; HTTP/1.0 closes it unless
        // Keep-Alive is given. A body without length or chunks ends with the connection, so there
        // the flag must be true whatever the version.
        bool close;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", true, 0, "hello", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", true, 0,
         "Wikipedia", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" + Chunked(deflated, 1000), true, 0,
         std::string(30000, 'q'), 0, 0, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate\r\n\r\n" + deflated, true, 0, std::string(30000, 'q'), 0, 0,
         true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, chunked\r\n\r\n0\r\n\r\n", true, 0, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, deflate\r\n\r\n0\r\n\r\n", false, 0x80300022u, "", 0, 0,
         false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, 0x80300022u, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdef", true, 0, "abcdef", -1, 0x80300040u, false},
        {"HTTP/1.1 200 OK\r\n\r\nup to the end", true, 0, "up to the end", 0, 0, true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true, 0, "", 0, 0, true},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", true, 0, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 0\r\n\r\n", true, 0, "", 0, 0, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, 0x80300022u, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", false, 0x80300022u, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false, 0x80300022u, "", 0, 0, false},
        {"", false, 0x80300022u, "", 0, 0, false},
        {"\r\n", false, 0x80300022u, "", 0, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Le", false, 0x80300040u, "", 0, 0, false},
        {"HTTP/1.1 200 OK", false, 0x80300040u, "", 0, 0, false},
        {"garbage\r\n\r\n", false, 0x80300022u, "", 0, 0, false},
    };
    for (const SCase& c : cases) {
        CObjectPtr<BSE::CTCPInputStream> reader = Reader(c.input);
        BSE::CHttpResponse response;
        EXPECT_EQ(response.Read(reader.Get(), true), c.ok) << c.input.substr(0, 80);
        EXPECT_EQ(LastCode(), c.code) << c.input.substr(0, 80);
        if (!c.ok)
            continue;
        EXPECT_EQ(response.m_bClose, c.close) << c.input.substr(0, 80);
        // A Content-Length of 0 still gives a body stream, one that ends at once. The check is an
        // ASSERT because the stream is used on the next line.
        ASSERT_TRUE(response.m_pBody) << c.input.substr(0, 80);
        const SBody body = ReadBody(response.m_pBody.Get(), 1000);
        EXPECT_EQ(body.bytes, c.body) << c.input.substr(0, 80);
        EXPECT_EQ(body.last, c.last) << c.input.substr(0, 80);
        EXPECT_EQ(body.code, c.bodyCode) << c.input.substr(0, 80);
    }
}

// A line that starts with a tab or blank continues the field before it and is joined with one
// blank. Repeated fields are joined with a comma, and the blanks around a value are dropped. The
// TE value is matched without regard to case.
TEST(HttpMessageRead, FoldedAndRepeatedFields) {
    BSE::CHttpResponse response;
    ASSERT_TRUE(response.Read(
        Reader("HTTP/1.1 200 OK\r\nX-A: 1\r\n\t2\r\nAccept: a\r\nAccept:  b \r\nTE: Deflate\r\n\r\n").Get(), true));
    EXPECT_STREQ(response.GetField("X-A"), "1 2");
    EXPECT_STREQ(response.GetField("accept"), "a, b");
    EXPECT_TRUE(response.m_bAcceptDeflate);
}

// The second argument of Read says whether a body may follow. With false, the Content-Length of
// 100 is kept from producing a stream that would wait for data. For 204 the status alone decides,
// although the argument is true.
TEST(HttpMessageRead, NoBodyForHeadOr204) {
    BSE::CHttpResponse head;
    ASSERT_TRUE(head.Read(Reader("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n").Get(), false));
    EXPECT_FALSE(head.m_pBody);
    BSE::CHttpResponse empty;
    ASSERT_TRUE(empty.Read(Reader("HTTP/1.1 204 No Content\r\n\r\n").Get(), true));
    EXPECT_FALSE(empty.m_pBody);
}

// The head has 20 fields in 189 bytes, so it breaks the limit of 10 lines and, separately, the
// limit of 100 bytes.
TEST(HttpMessageRead, HeadIsBounded) {
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 20; ++i)
        many += "X-" + std::to_string(i) + ": v\r\n";
    many += "\r\n";
    {
        BSE::CNetLimitGuard lines(BSE::ENetLimit::HeaderLines, 10);
        BSE::CHttpResponse response;
        EXPECT_FALSE(response.Read(Reader(many).Get(), true));
        EXPECT_EQ(LastCode(), 0x80300022u);
    }
    {
        BSE::CNetLimitGuard bytes(BSE::ENetLimit::HeaderBytes, 100);
        BSE::CHttpResponse response;
        EXPECT_FALSE(response.Read(Reader(many).Get(), true));
        EXPECT_EQ(LastCode(), 0x80300022u);
    }
    // Both guards are gone by now, so the same head must be accepted. This shows that the limits
    // were what refused it.
    BSE::CHttpResponse response;
    EXPECT_TRUE(response.Read(Reader(many).Get(), true));
}

// The head is read without trouble, since the body is inflated only as it is read. The bytes are
// counted and not stored. Exactly 1048576 of them may come out, and then the read must return -1
// and not 0, so that a cut body cannot pass for a complete one.
TEST(HttpMessageRead, DeflateBombStopsAtTheLimit) {
    const std::size_t limit = 1 << 20;
    BSE::CNetLimitGuard guard(BSE::ENetLimit::InflatedBytes, static_cast<std::int64_t>(limit));
    const std::string bomb = Zlib(std::string(64u << 20, '\0')); // 64 MiB of zeros in about 64 KiB
    BSE::CHttpResponse response;
    ASSERT_TRUE(response.Read(
        Reader("HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" + Chunked(bomb, 4096)).Get(), true));
    std::vector<unsigned char> buffer(65536);
    std::size_t total = 0;
    std::ptrdiff_t n;
    while ((n = response.m_pBody->ReadEx(buffer.data(), buffer.size())) > 0)
        total += static_cast<std::size_t>(n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(total, limit);
    EXPECT_EQ(LastCode(), 0x80300040u);
}

// The chunks are well formed, so the failure has to come from inflating their content. The test
// asks for a nonzero code and leaves its value open.
TEST(HttpMessageRead, BrokenDeflateDataFails) {
    BSE::CHttpResponse response;
    ASSERT_TRUE(response.Read(
        Reader("HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" + Chunked("not zlib at all", 5)).Get(),
        true));
    const SBody body = ReadBody(response.m_pBody.Get());
    EXPECT_EQ(body.last, -1);
    EXPECT_NE(body.code, 0u);
}

// A body of known length is compressed only above 64 bytes: 64 goes out with Content-Length, 65 as
// deflate in chunks. A body of unknown length goes out in chunks with or without deflate.
TEST(HttpMessageWrite, FramingChoices) {
    struct SCase {
        std::string body;  // "-" for no body stream
        bool known;        // a body of known length
        bool deflate;
        std::string framing;
    } cases[] = {
        {std::string(64, 'a'), true, true, "Content-Length: 64\r\n"},
        {std::string(65, 'a'), true, true, "Transfer-Encoding: deflate, chunked\r\n"},
        {std::string(100, 'a'), true, false, "Content-Length: 100\r\n"},
        {std::string(20000, 'a'), false, false, "Transfer-Encoding: chunked\r\n"},
        {std::string(20000, 'b'), false, true, "Transfer-Encoding: deflate, chunked\r\n"},
    };
    for (const SCase& c : cases) {
        BSE::CHttpRequest request(BSE::CHttpRequest::ePost, BSE::CUriReference("/upload"));
        request.SetField("Content-Type", "application/octet-stream");
        request.m_bDeflate = c.deflate;
        if (c.known)
            request.m_pBody = new BSE::CMemoryStream(c.body.data(), c.body.size());
        else
            request.m_pBody = new CUnknownLength(c.body);
        const std::string wire = Written(request);
        EXPECT_NE(wire.find(c.framing), std::string::npos) << wire.substr(0, 200);
        // rfind with position 0 looks at the very start only, so this is a prefix test. It also
        // fixes the order: start line first, then the field that was set.
        EXPECT_EQ(wire.rfind("POST /upload HTTP/1.1\r\nContent-Type: application/octet-stream\r\n", 0), 0u);
        EXPECT_NE(wire.find("Connection: keep-alive\r\n"), std::string::npos);
        // What was written reads back as the same body.
        BSE::CHttpRequest read;
        ASSERT_TRUE(read.Read(Reader(wire).Get(), true)) << wire.substr(0, 200);
        ASSERT_TRUE(read.m_pBody);
        EXPECT_EQ(ReadBody(read.m_pBody.Get()).bytes, c.body);
        // The flag read back tells whether the body was really compressed, not whether that was
        // asked for, hence the size condition. ReadBody has already returned the inflated bytes.
        EXPECT_EQ(read.m_bDeflate, c.deflate && c.body.size() >= 65);
    }
}

// A response without a body stream states length zero, because without it the peer would read
// until the connection closes. A GET request without a body writes no length field.
TEST(HttpMessageWrite, ResponseWithoutBodyStreamSendsLengthZero) {
    BSE::CHttpResponse response;
    response.SetStatus(200);
    response.m_bClose = true;
    response.m_bAcceptDeflate = true;
    const std::string wire = Written(response);
    EXPECT_EQ(wire, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\nTE: deflate\r\n\r\n");
    BSE::CHttpRequest get(BSE::CHttpRequest::eGet, BSE::CUriReference("/x"));
    EXPECT_EQ(Written(get), "GET /x HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
}

// A line break inside a value would start a new header field on the wire. Write must refuse it
// before the first byte goes out, so the output length stays 0. A bare line feed in the target is
// refused as well.
TEST(HttpMessageWrite, LineBreaksInTheHeadAreRefused) {
    BSE::CHttpRequest request(BSE::CHttpRequest::eGet, BSE::CUriReference("/x"));
    request.SetField("X-Injected", "a\r\nEvil: 1");
    CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(0, 8192));
    EXPECT_FALSE(request.Write(out.Get(), true));
    EXPECT_EQ(LastCode(), 0x80300022u);
    EXPECT_EQ(out->GetLength(), 0);
    BSE::CHttpRequest target(BSE::CHttpRequest::eGet, BSE::CUriReference("/a\nb"));
    EXPECT_FALSE(target.Write(out.Get(), true));
}

// The letters repeat after 26, so a window shifted by a few bytes gives a different string. Start
// 10 and length 20 give K to Z and then A to D, read here as 7 + 7 + 6 bytes.
TEST(HttpBodyFilter, Windows) {
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += static_cast<char>('A' + i % 26);
    CObjectPtr<BSE::CMemoryStream> inner(new BSE::CMemoryStream(data.data(), data.size()));
    CObjectPtr<BSE::CHttpBodyFilter> middle(new BSE::CHttpBodyFilter(inner.Get(), 10, 20));
    EXPECT_EQ(ReadBody(middle.Get(), 7).bytes, data.substr(10, 20));
    // Start -11 with length -1 gives the last ten bytes, from 100 - 11 + 1 = 90 on. Both filters
    // share one inner stream, so this one must find its start wherever the first left the
    // position.
    CObjectPtr<BSE::CHttpBodyFilter> tail(new BSE::CHttpBodyFilter(inner.Get(), -11, -1));
    EXPECT_EQ(ReadBody(tail.Get()).bytes, data.substr(90));
    // A start behind the end of the data makes the filter invalid; it does not act as an empty
    // body.
    CObjectPtr<BSE::CHttpBodyFilter> beyond(new BSE::CHttpBodyFilter(inner.Get(), 200, 5));
    EXPECT_FALSE(beyond->IsValid());
}
