/*
 * Runs the address resolver, the listener, the client stream, the select helper and the buffered
 * input stream against real loopback sockets. Most stream tests build a connected pair, act on one
 * end and check what the other end sees. Failures are checked in up to three ways: the return
 * value, the last error code and the captured trace. So a capture has to exist before the call
 * whose trace is wanted, and the error code has to be read before another call can replace it.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "net/tcpaddress.h"
#include "net/tcpstream.h"

using BSE::CObjectPtr;
using BSE::CTcpAddress;
using BSE::CTcpAddressResolver;
using BSE::CTCPStream;

namespace {

uint32_t LastCode() {
    return BSE::CTLSError::Get()->GetCode();
}

CTcpAddress Loopback(uint16_t port) {
    CTcpAddressResolver resolver("127.0.0.1", port);
    EXPECT_TRUE(resolver.IsValid());
    return resolver.GetAddress();
}

// A listener on 127.0.0.1 with the port the system chose, a client connected to it and the
// accepted side.
struct SPair {
    // The order is fixed: port 0 lets the system choose, so the bound address must be read back
    // before a client can connect to it. One thread is enough, because the kernel completes the
    // connection into the listener's queue before Accept is called. The time-out goes to the
    // client only.
    explicit SPair(int timeout = -1) {
        m_listener = new BSE::CTcpListener(Loopback(0), 5);
        EXPECT_TRUE(m_listener->IsValid());
        EXPECT_TRUE(m_listener->GetLocalAddress(m_bound));
        m_client = new CTCPStream(m_bound, timeout);
        EXPECT_TRUE(m_client->IsValid());
        CTcpAddress peer;
        m_server = m_listener->Accept(peer);
        EXPECT_TRUE(m_server);
    }
    CObjectPtr<BSE::CTcpListener> m_listener;
    CTcpAddress m_bound;
    CObjectPtr<CTCPStream> m_client;
    CObjectPtr<CTCPStream> m_server;
};

// A port on which nothing listens (bound once, then closed).
uint16_t ClosedPort() {
    CObjectPtr<BSE::CTcpListener> listener(new BSE::CTcpListener(Loopback(0), 1));
    CTcpAddress bound;
    EXPECT_TRUE(listener->GetLocalAddress(bound));
    return bound.GetPort();
}

bool WriteText(CTCPStream* stream, const std::string& text) {
    return stream->WriteAll(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

} // namespace

TEST(TcpAddress, ResolveAndPrint) {
    CTcpAddressResolver resolver("localhost", 0, 0);
    ASSERT_TRUE(resolver.IsValid());
    ASSERT_TRUE(resolver.HasAddress());
    EXPECT_EQ(resolver.GetAddress().GetPort(), 0);
    // Counting starts at 1 because a fresh resolver already stands on its first address.
    int count = 1;
    std::string last;
    char text[64];
    while (resolver.Next())
        ++count;
    // Once Next has failed, the resolver stands past the end, yet GetAddress still gives a valid
    // address and First goes back to the start.
    EXPECT_FALSE(resolver.HasAddress());
    EXPECT_FALSE(resolver.Next());
    EXPECT_TRUE(resolver.GetAddress().IsValid());
    EXPECT_TRUE(resolver.First());
    EXPECT_GE(count, 1);

    CTcpAddressResolver v4("127.0.0.1", 8080);
    ASSERT_TRUE(v4.IsValid());
    EXPECT_EQ(v4.GetAddress().GetSize(), 16u);
    EXPECT_EQ(v4.GetAddress().GetPort(), 8080);
    // The result counts the terminating zero: 9 characters give 10 here, and "::1" gives 4 below,
    // where the brackets of the input are gone.
    EXPECT_EQ(v4.GetAddress().ToString(text, sizeof text), 10u);
    EXPECT_STREQ(text, "127.0.0.1");

    CTcpAddressResolver v6("[::1]", 81);
    ASSERT_TRUE(v6.IsValid());
    EXPECT_EQ(v6.GetAddress().GetSize(), 28u);
    EXPECT_EQ(v6.GetAddress().ToString(text, sizeof text), 4u);
    EXPECT_STREQ(text, "::1");

    CTcpAddress empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.ToString(text, sizeof text), 0u);
    EXPECT_EQ(empty.GetPort(), 0);
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(trace.Has("E", "TCP", "Invalid address family, cannot determine size of address."));
    CTcpAddress built(AF_INET6, 443);
    EXPECT_EQ(built.GetPort(), 443);
}

TEST(TcpAddress, UnresolvedHost) {
    pdfa_test::CTraceCapture trace;
    CTcpAddressResolver resolver("", 80);
    EXPECT_FALSE(resolver.IsValid());
    EXPECT_FALSE(resolver.HasAddress());
    // The resolver's codes are negative while GetCode is unsigned, so the cast brings back the
    // sign that the traced text shows.
    const int code = static_cast<int>(LastCode());
    EXPECT_LT(code, 0);
    EXPECT_TRUE(trace.HasPrefix("TCP", "Resolving host '' failed with error " + std::to_string(code) + ": "));
    unsigned short message[256];
    EXPECT_GT(BSE::CTLSError::Get()->GetMessage(message, 256), 1u);
}

TEST(TcpStream, ClosedPortIsRefused) {
    const uint16_t port = ClosedPort();
    pdfa_test::CTraceCapture trace;
    CObjectPtr<CTCPStream> stream(new CTCPStream(Loopback(port), 5));
    EXPECT_FALSE(stream->IsValid());
    // 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(LastCode(), 111u);
    EXPECT_TRUE(trace.HasPrefix("TCP", "[") );
    bool found = false;
    // The message begins with a bracketed value that is not known beforehand, so the text is
    // searched for inside field 6. Field 3 holds the severity.
    for (const auto& f : trace.Lines())
        found = found || (f.size() == 7 && f[3] == "E" &&
                          f[6].find("Connection to [127.0.0.1]:" + std::to_string(port) + " failed with error 111: ") !=
                              std::string::npos);
    EXPECT_TRUE(found);
    unsigned char buffer[4];
    // The two calls report failure differently: ReadEx gives -1, because 0 means end of stream,
    // while Write gives a count of 0.
    EXPECT_EQ(stream->ReadEx(buffer, 4), -1);
    EXPECT_EQ(stream->Write(buffer, 4), 0u);
}

TEST(TcpStream, SilentPeerTimesOut) {
    SPair pair(2);
    pdfa_test::CTraceCapture trace;
    unsigned char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pair.m_client->ReadEx(buffer, sizeof buffer), -1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(LastCode(), 110u);
    // The client waits 2 seconds. The lower bound proves that it really waited, and the upper one
    // leaves room for a slow machine.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 4.0);
    bool found = false;
    for (const auto& f : trace.Lines())
        found = found || (f.size() == 7 && f[5] == "TCP" && f[6].find("] Timeout during read.") != std::string::npos);
    EXPECT_TRUE(found);

    // Time-out 0 fails at once unless data waits.
    pair.m_client->SetTimeout(0);
    EXPECT_EQ(pair.m_client->ReadEx(buffer, sizeof buffer), -1);
    EXPECT_EQ(LastCode(), 110u);
    ASSERT_TRUE(WriteText(pair.m_server, "hi"));
    // Give the bytes a moment to arrive.
    pair.m_client->SetTimeout(2);
    // Reading a single byte waits for "hi" to arrive and leaves the "i" behind. The next read then
    // succeeds with time-out 0 and returns 1, not 16: ReadEx hands over what is there and does not
    // fill the buffer.
    EXPECT_EQ(pair.m_client->ReadEx(buffer, 1), 1);
    pair.m_client->SetTimeout(0);
    EXPECT_EQ(pair.m_client->ReadEx(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'i');
}

TEST(TcpStream, CleanDirtyAndClosedPeer) {
    SPair pair(5);
    EXPECT_TRUE(pair.m_client->IsClean());
    ASSERT_TRUE(WriteText(pair.m_server, "unread"));
    BSE::CTcpSelect select;
    const int index = select.Add(pair.m_client.Get(), BSE::CTcpSelect::eRead);
    EXPECT_EQ(select.Wait(2), 1);
    EXPECT_TRUE(select.IsReady(index, BSE::CTcpSelect::eRead));
    // Only reading was asked for, so writing is not reported even though an idle connection could
    // take data.
    EXPECT_FALSE(select.IsReady(index, BSE::CTcpSelect::eWrite));
    EXPECT_FALSE(pair.m_client->IsClean());
    unsigned char buffer[16];
    EXPECT_EQ(pair.m_client->ReadEx(buffer, sizeof buffer), 6);
    EXPECT_TRUE(pair.m_client->IsClean());

    // The peer closes: end of stream, and the connection is not clean.
    EXPECT_TRUE(pair.m_server->Close());
    EXPECT_EQ(pair.m_client->ReadEx(buffer, sizeof buffer), 0);
    EXPECT_TRUE(pair.m_client->IsEndOfStream());
    EXPECT_FALSE(pair.m_client->IsClean());
    EXPECT_TRUE(pair.m_client->IsPeerClosed());

    // A second close fails with EBADF and is traced.
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(pair.m_server->Close());
    EXPECT_EQ(LastCode(), 9u);
    // The bracketed number is -1 printed as an unsigned 32-bit value: the first Close has already
    // given up the socket.
    EXPECT_TRUE(trace.HasPrefix("TCP", "[4294967295] Closing socket failed with error 9: "));
    EXPECT_EQ(pair.m_server->Write(buffer, 1), 0u);
}

TEST(TcpStream, ResetPeerNeverRaisesSigpipe) {
    // With the default action a SIGPIPE would end the whole test process, so reaching the end is
    // itself part of the proof. The previous action is put back last.
    struct sigaction old {};
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    SPair pair(5);
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    const linger hard{1, 0};
    ASSERT_EQ(setsockopt(pair.m_server->GetSocket(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    pair.m_server->Close();
    std::vector<unsigned char> data(65536, 'x');
    bool failed = false;
    // The first writes may still succeed, as the reset can arrive later or the data just goes into
    // the send buffer, hence the repeated attempts.
    for (int i = 0; i < 100 && !failed; ++i)
        failed = pair.m_client->Write(data.data(), data.size()) == 0;
    EXPECT_TRUE(failed);
    const uint32_t code = LastCode();
    // EPIPE or ECONNRESET, depending on how the system reports the reset to this write.
    EXPECT_TRUE(code == 32u || code == 104u) << code;
    unsigned char buffer[4];
    EXPECT_LE(pair.m_client->ReadEx(buffer, sizeof buffer), 0);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(TcpInputStream, BuffersAtMostOneRead) {
    SPair pair(5);
    // The data is longer than one 4096-byte read, and its running alphabet would show a lost or
    // misplaced piece.
    std::string data(10000, 'a');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteText(pair.m_server, data));
    pair.m_server->Close();
    CObjectPtr<BSE::CTCPInputStream> in(new BSE::CTCPInputStream(pair.m_client.Get()));
    std::vector<unsigned char> buffer(10000);
    const std::ptrdiff_t first = in->ReadEx(buffer.data(), buffer.size());
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 4096);
    // Read goes on until the count is reached or the stream ends. If the first read gave 4096
    // bytes, this one has to give 5904.
    const std::size_t rest = in->Read(buffer.data() + first, buffer.size() - static_cast<std::size_t>(first));
    EXPECT_EQ(static_cast<std::size_t>(first) + rest, data.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), data);
    EXPECT_EQ(in->ReadEx(buffer.data(), 1), 0);
    EXPECT_EQ(in->Tell(), -1);
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(in->Write(buffer.data(), 1), 0u);
    EXPECT_TRUE(trace.Has("E", "TCP Input Stream", "ERROR: Writing to input stream not allowed."));
}
