// TCP connections as byte streams, a buffered reader over them, poll-based readiness and
// the listening side.
//
// Every operation leaves the thread's last error: an errno error on failure, an empty error
// on success. Trace lines start with the socket descriptor in brackets. Writes never raise
// SIGPIPE: a peer that has gone makes them fail with the system's error.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/object.h"
#include "net/tcpaddress.h"
#include "streams/filter.h"
#include "streams/stream.h"

namespace BSE {

// The owner of one socket descriptor.
class CTcpBase : public CNeedSockets, public CObject {
public:
    // A new stream socket of the family (close-on-exec); -1 and the errno error on failure.
    explicit CTcpBase(int family);
    // Takes over a descriptor.
    struct SAdopt {};
    CTcpBase(SAdopt, int socket) : m_socket(socket) {}
    ~CTcpBase() override;

    bool IsValid() const override { return m_socketsReady && m_socket != -1; }
    // Closes the descriptor; false (descriptor kept) when close fails.
    bool Close();
    bool SetBlocking(bool blocking);
    bool GetLocalAddress(CTcpAddress& address) const;

protected:
    int m_socket = -1;
};

// The byte-stream interface of TCP and TLS connections.
class INetworkStream : public IBasicStream<unsigned char> {
public:
    // Read time-out in whole seconds; negative: no limit.
    virtual void SetTimeout(int seconds) = 0;
    virtual int GetSocket() = 0;
    // True when nothing waits to be read (no pending bytes, no closed peer).
    virtual bool IsClean() = 0;
    virtual bool Close() = 0;
    // True once a receive has met the end of the connection.
    virtual bool IsEndOfStream() = 0;

protected:
    ~INetworkStream() override = default;
};

// One TCP connection.
class CTCPStream : public CTcpBase, public INetworkStream {
public:
    // Connects to the address (the system's connect time-out applies); IsValid tells whether
    // the connection stands, the last error why not. The time-out governs reads.
    CTCPStream(const CTcpAddress& address, int timeoutSeconds);
    // Wraps a connected descriptor.
    CTCPStream(int socket, int timeoutSeconds);

    bool IsValid() const override { return m_connected && CTcpBase::IsValid(); }
    void SetTimeout(int seconds) override { m_timeout = seconds; }
    int GetSocket() override { return m_socket; }
    bool IsClean() override;
    bool Close() override { return CTcpBase::Close(); }
    bool IsEndOfStream() override { return m_endOfStream; }

    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override { return false; }
    bool Reset() override { return false; }
    bool Skip(std::int64_t) override { return false; }
    std::int64_t Tell() override { return -1; }
    bool Seek(std::int64_t) override { return false; }
    std::size_t GetBlockSize() override { return 8192; }
    // ReadEx with -1 turned into 0.
    std::size_t Read(unsigned char* buffer, std::size_t size) override;
    // Waits up to the time-out (error 110 when it passes), then one receive: the count
    // (possibly short), 0 at the end of the connection, -1 on an error.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t size) override;
    // One send; the count sent (possibly short), 0 on an error or for a closed stream.
    std::size_t Write(const unsigned char* data, std::size_t size) override;
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }

    // True when the peer has closed (or the peek fails).
    bool IsPeerClosed();
    bool GetPeerAddress(CTcpAddress& address) const;

protected:
    ~CTCPStream() override = default;

private:
    // The result of a receive: the last error and the end flag set.
    std::ptrdiff_t Received(ssize_t n);

    bool m_connected = false;
    bool m_endOfStream = false;
    int m_timeout = -1;
};

// A read-only buffered stream over a connection; the HTTP readers take lines straight from
// the buffer and call Fill when it is used up.
class CTCPInputStream : public CDelegateFilter {
public:
    static constexpr std::size_t kBufferSize = 4096;

    explicit CTCPInputStream(IBasicStream<unsigned char>* inner);

    // One read of up to kBufferSize bytes into the buffer; false on an error (count 0),
    // true otherwise (count 0 at the end).
    virtual bool Fill();
    // From the buffer, with at most one inner read: -1 on an error, 0 at the end.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t size) override;
    // Repeats ReadEx until size bytes or the end; 0 on an error.
    std::size_t Read(unsigned char* buffer, std::size_t size) override;
    std::int64_t Tell() override;
    // Refused (traced).
    std::size_t Write(const unsigned char* data, std::size_t size) override;

    unsigned char m_buffer[kBufferSize];
    std::size_t m_position = 0;
    std::size_t m_count = 0;

protected:
    ~CTCPInputStream() override = default;
};

// Readiness of several connections (poll).
class CTcpSelect : public CNeedSockets {
public:
    enum { eRead = 1, eWrite = 2 };

    // Answers the index of the new entry.
    int Add(INetworkStream* stream, int mode) { return Add(stream != nullptr ? stream->GetSocket() : -1, mode); }
    int Add(int socket, int mode);
    // The number of ready entries, 0 on time-out, -1 on an error. Negative seconds: no limit.
    int Wait(int seconds);
    bool IsReady(int index, int mode) const;
    void Clear() { m_entries.clear(); }

private:
    std::vector<pollfd> m_entries;
};

// A listening socket.
class CTcpListener : public CTcpBase {
public:
    // Binds to the address (an IPv6 one serves IPv4 too) and listens.
    CTcpListener(const CTcpAddress& address, int backlog);

    bool IsValid() const override { return m_listening; }
    // The next connection (time-out -1), its peer address into peer; null on failure.
    CTCPStream* Accept(CTcpAddress& peer);

protected:
    ~CTcpListener() override = default;

private:
    bool m_listening = false;
};

} // namespace BSE
