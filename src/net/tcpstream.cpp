/*
 * Opens, adopts, connects and accepts TCP sockets, moves bytes through them and buffers input for
 * readers. One base class owns the descriptor for both connections and listeners, and a listener
 * wraps each accepted descriptor in a new stream. A read with a time-out first tries to receive
 * without waiting, then polls, then receives again. The buffered reader takes its bytes from any
 * inner byte stream and refills only through Fill.
 */
#include "net/tcpstream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/lasterror.h"
#include "base/trace.h"

namespace BSE {

namespace {

constexpr const char* kComponent = "TCP";

const char* ErrnoText(int errnum, char* buffer, std::size_t size) {
    // This form of strerror_r returns the text, which may be a static string instead of the
    // buffer, so callers must use the returned pointer.
    return strerror_r(errnum, buffer, size);
}

// Makes an errno error the last error; answers the number for the trace.
int FailWithErrno(int errnum) {
    // The number came in by value, so the allocation cannot change what is recorded. Callers go on
    // with the returned number, not with errno.
    SetLastError(new CErrnoError(errnum));
    return errnum;
}

// The format must take the descriptor (%u), the error number (%d) and its text (%s), in this
// order.
void TraceErrno(const char* component, const char* format, int socket, int errnum) {
    if (!CTracer::IsEnabled())
        return;
    char text[256];
    CTracer::Global().Trace("E", component, format, static_cast<unsigned>(socket), errnum,
                            ErrnoText(errnum, text, sizeof text));
}

// The numeric text of an address, "unknown" when it has none.
struct SAddressText {
    explicit SAddressText(const CTcpAddress& address) {
        if (address.ToString(text, sizeof text) == 0)
            std::strcpy(text, "unknown");
    }
    // The longest plain IPv6 text needs 46 bytes with its terminator; the rest leaves room for a
    // scope suffix.
    char text[64];
};

} // namespace

// ---------------------------------------------------------------------------
// CTcpBase

CTcpBase::CTcpBase(int family) {
    if (!m_socketsReady)
        return;
    // Setting close-on-exec at creation leaves no moment in which another thread's fork and exec
    // could pass the descriptor on.
    m_socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) {
        m_socket = -1;
        FailWithErrno(errno);
    }
}

CTcpBase::~CTcpBase() {
    // A successful Close has already set -1, so the descriptor is not closed twice.
    if (m_socket != -1)
        Close();
}

bool CTcpBase::Close() {
    if (::close(m_socket) != 0) {
        const int e = FailWithErrno(errno);
        if (CTracer::IsEnabled()) {
            char text[256];
            CTracer::Global().Trace("E", kComponent, "[%u] Closing socket failed with error %d: %s",
                                    static_cast<unsigned>(m_socket), e, ErrnoText(e, text, sizeof text));
        }
        return false;
    }
    // Traced before the reset, because the line needs the old number.
    BSE_TRACE("D", kComponent, "[%u] Socket closed.", static_cast<unsigned>(m_socket));
    m_socket = -1;
    SetLastError(nullptr);
    return true;
}

bool CTcpBase::SetBlocking(bool blocking) {
    // FIONBIO takes non-zero to turn non-blocking mode on, the reverse of the parameter.
    int nonBlocking = blocking ? 0 : 1;
    if (::ioctl(m_socket, FIONBIO, &nonBlocking) != 0) {
        FailWithErrno(errno);
        return false;
    }
    SetLastError(nullptr);
    return true;
}

bool CTcpBase::GetLocalAddress(CTcpAddress& address) const {
    // Passes in the room available and comes back as the length used. The capacity fits either
    // family, and the stored family tells the layout afterwards.
    socklen_t length = CTcpAddress::GetCapacity();
    if (::getsockname(m_socket, address.GetSockAddr(), &length) != 0) {
        FailWithErrno(errno);
        return false;
    }
    SetLastError(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// CTCPStream

CTCPStream::CTCPStream(const CTcpAddress& address, int timeoutSeconds)
    : CTcpBase(address.GetFamily()), m_timeout(timeoutSeconds) {
    const SAddressText text(address);
    const unsigned port = address.GetPort();
    int e = 0;
    if (m_socket == -1) {
        e = static_cast<int>(CTLSError::Get()->GetCode());
        if (e == 0)
            e = EAFNOSUPPORT;
    } else {
        int rc;
        do {
            rc = ::connect(m_socket, address.GetSockAddr(), address.GetSize());
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            BSE_TRACE("D", kComponent, "[%u] Connection to [%s]:%d established.", static_cast<unsigned>(m_socket),
                      text.text, static_cast<int>(port));
            m_connected = true;
            SetLastError(nullptr);
            return;
        }
        // Kept at once, since creating the error and tracing may change errno.
        e = errno;
    }
    // m_connected stays false, so IsValid answers false, while an opened descriptor remains owned
    // and is closed by the destructor.
    FailWithErrno(e);
    if (CTracer::IsEnabled()) {
        char message[256];
        CTracer::Global().Trace("E", kComponent, "[%u] Connection to [%s]:%d failed with error %d: %s",
                                static_cast<unsigned>(m_socket), text.text, static_cast<int>(port), e,
                                ErrnoText(e, message, sizeof message));
    }
}

CTCPStream::CTCPStream(int socket, int timeoutSeconds)
    : CTcpBase(SAdopt{}, socket), m_connected(socket != -1), m_timeout(timeoutSeconds) {}

// A 0 can mean the end or an error; callers that must tell them apart use ReadEx or IsEndOfStream.
std::size_t CTCPStream::Read(unsigned char* buffer, std::size_t size) {
    const std::ptrdiff_t n = ReadEx(buffer, size);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::ptrdiff_t CTCPStream::ReadEx(unsigned char* buffer, std::size_t size) {
    if (!IsValid()) {
        SetLastError(nullptr);
        return -1;
    }
    // A larger request is cut, not refused: 3000000000 bytes become 2147483647, and the caller
    // sees a short count.
    const int request = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    ssize_t n = -1;
    if (m_timeout >= 0) {
        // Bytes that are there already need no wait.
        do {
            n = ::recv(m_socket, buffer, static_cast<std::size_t>(request), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        // Only "would block" leads on to the wait; data, the end of the connection and real errors
        // are final here.
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return Received(n);
        CTcpSelect select;
        select.Add(m_socket, CTcpSelect::eRead);
        const int ready = select.Wait(m_timeout);
        // Wait has already set the last error, so this branch only traces.
        if (ready < 0) {
            BSE_TRACE("E", "TCP Module", "[%u] Select for read failed with error %d.", static_cast<unsigned>(m_socket),
                      static_cast<int>(CTLSError::Get()->GetCode()));
            return -1;
        }
        if (ready == 0) {
            BSE_TRACE("E", kComponent, "[%u] Timeout during read.", static_cast<unsigned>(m_socket));
            // poll reports a time-out as 0 without an errno, so the error is supplied here. The
            // stream's state is unchanged and a later read may try again.
            FailWithErrno(ETIMEDOUT);
            return -1;
        }
    }
    // Reached after a successful poll, or directly with a negative time-out, where a blocking
    // socket waits here without limit.
    do {
        n = ::recv(m_socket, buffer, static_cast<std::size_t>(request), 0);
    } while (n < 0 && errno == EINTR);
    return Received(n);
}

std::ptrdiff_t CTCPStream::Received(ssize_t n) {
    if (n < 0) {
        const int e = FailWithErrno(errno);
        // EAGAIN is the normal answer of a non-blocking socket with nothing to read, so it is
        // recorded but not traced.
        if (e != EAGAIN)
            TraceErrno(kComponent, "[%u] Receive failed with error %d: %s", m_socket, e);
        return -1;
    }
    SetLastError(nullptr);
    if (n == 0)
        m_endOfStream = true;
    return n;
}

// The read time-out is not applied here, so a blocking socket may wait in send until there is
// room. Callers must send the remainder themselves after a short count.
std::size_t CTCPStream::Write(const unsigned char* data, std::size_t size) {
    if (!IsValid()) {
        SetLastError(nullptr);
        return 0;
    }
    const int request = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    ssize_t n;
    do {
        n = ::send(m_socket, data, static_cast<std::size_t>(request), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int e = FailWithErrno(errno);
        TraceErrno(kComponent, "[%u] Send failed with error %d: %s", m_socket, e);
        return 0;
    }
    SetLastError(nullptr);
    return static_cast<std::size_t>(n);
}

bool CTCPStream::IsClean() {
    if (!IsValid())
        return false;
    // An idle connection is writable, so this answers at once; a connection that is not
    // even writable counts as busy.
    CTcpSelect select;
    select.Add(m_socket, CTcpSelect::eRead | CTcpSelect::eWrite);
    if (select.Wait(0) <= 0)
        return false;
    // Pending bytes and a closed peer both show as readable, so either one makes the connection
    // not clean.
    return !select.IsReady(0, CTcpSelect::eRead);
}

bool CTCPStream::IsPeerClosed() {
    unsigned char byte;
    ssize_t n;
    do {
        // MSG_PEEK leaves the byte queued for the next read. Unread bytes therefore hide a close
        // behind them: the peek gives 1 and the answer is false until they are consumed.
        n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int e = errno;
        // Nothing queued and no close seen: the connection is idle, which is not an error.
        if (e == EAGAIN || e == EWOULDBLOCK) {
            SetLastError(nullptr);
            return false;
        }
        FailWithErrno(e);
        return true;
    }
    SetLastError(nullptr);
    return n == 0;
}

bool CTCPStream::GetPeerAddress(CTcpAddress& address) const {
    socklen_t length = CTcpAddress::GetCapacity();
    if (::getpeername(m_socket, address.GetSockAddr(), &length) != 0) {
        FailWithErrno(errno);
        return false;
    }
    SetLastError(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// CTCPInputStream

CTCPInputStream::CTCPInputStream(IBasicStream<unsigned char>* inner) : CDelegateFilter(inner, nullptr) {}

bool CTCPInputStream::Fill() {
    IBasicStream<unsigned char>* inner = GetInnerStream();
    const std::ptrdiff_t n = inner != nullptr ? inner->ReadEx(m_buffer, kBufferSize) : -1;
    // Whatever was still unread is dropped, so callers refill only once m_position has reached
    // m_count.
    m_position = 0;
    if (n < 0) {
        m_count = 0;
        return false;
    }
    m_count = static_cast<std::size_t>(n);
    return true;
}

std::ptrdiff_t CTCPInputStream::ReadEx(unsigned char* buffer, std::size_t size) {
    if (size == 0)
        return 0;
    if (m_position >= m_count) {
        if (!Fill())
            return -1;
        // A successful fill with no bytes is the end of the inner stream, unlike the failure
        // above.
        if (m_count == 0)
            return 0;
    }
    // With 4096 bytes buffered, position 4000 and size 200, this hands out the remaining 96; the
    // inner stream is not read again until the next call.
    std::size_t n = m_count - m_position;
    if (n > size)
        n = size;
    std::memcpy(buffer, m_buffer + m_position, n);
    m_position += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::size_t CTCPInputStream::Read(unsigned char* buffer, std::size_t size) {
    return ReadAll(buffer, size);
}

std::int64_t CTCPInputStream::Tell() {
    IBasicStream<unsigned char>* inner = GetInnerStream();
    const std::int64_t position = inner != nullptr ? inner->Tell() : -1;
    if (position < 0)
        return -1;
    // The inner stream is ahead by the bytes still buffered: at 4096 with 100 of 4096 consumed,
    // the answer is 4096 - 3996 = 100. An inner stream without a position, such as CTCPStream,
    // gives -1.
    return position - static_cast<std::int64_t>(m_count - m_position);
}

std::size_t CTCPInputStream::Write(const unsigned char*, std::size_t) {
    BSE_TRACE("E", "TCP Input Stream", "ERROR: Writing to input stream not allowed.");
    return 0;
}

// ---------------------------------------------------------------------------
// CTcpSelect

int CTcpSelect::Add(int socket, int mode) {
    // revents starts at zero, so nothing counts as ready before Wait. poll skips a negative
    // descriptor, so the entry of a null stream keeps its index but never becomes ready.
    pollfd entry{};
    entry.fd = socket;
    if (mode & eRead)
        entry.events |= POLLRDNORM;
    if (mode & eWrite)
        entry.events |= POLLWRNORM;
    m_entries.push_back(entry);
    return static_cast<int>(m_entries.size()) - 1;
}

int CTcpSelect::Wait(int seconds) {
    // Negative means no limit for poll. 5 seconds become 5000; above 2147483 seconds the product
    // would overflow int, so INT_MAX milliseconds are used.
    const int ms = seconds < 0 ? -1 : seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
    int rc;
    do {
        rc = ::poll(m_entries.data(), m_entries.size(), ms);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        FailWithErrno(errno);
        return -1;
    }
    SetLastError(nullptr);
    // Counts entries, not events: one that is both readable and writable adds 1.
    return rc;
}

// With both modes asked for, the entry must be readable and writable. An index that Add did not
// hand out answers false.
bool CTcpSelect::IsReady(int index, int mode) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return false;
    const short returned = m_entries[static_cast<std::size_t>(index)].revents;
    if (mode & eRead) {
        // A closed or failed peer reads as readable.
        if ((returned & (POLLRDNORM | POLLHUP | POLLERR)) == 0)
            return false;
    }
    if (mode & eWrite)
        return (returned & POLLWRNORM) != 0;
    return true;
}

// ---------------------------------------------------------------------------
// CTcpListener

CTcpListener::CTcpListener(const CTcpAddress& address, int backlog) : CTcpBase(address.GetFamily()) {
    const SAddressText text(address);
    const int port = address.GetPort();
    if (m_socket == -1)
        return;
    if (address.GetFamily() == AF_INET6) {
        // Has to be switched off before bind to take effect. A failure is only traced, and the
        // listener goes on with what the system allows.
        int off = 0;
        if (::setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 && errno != EAGAIN)
            TraceErrno(kComponent, "[%u] Setting dual stack socket failed with error %d: %s", m_socket, errno);
    }
    // listen runs only after a successful bind, so errno belongs to whichever call failed.
    if (::bind(m_socket, address.GetSockAddr(), address.GetSize()) != 0 || ::listen(m_socket, backlog) != 0) {
        const int e = FailWithErrno(errno);
        if (e != EAGAIN && CTracer::IsEnabled()) {
            char message[256];
            CTracer::Global().Trace("E", kComponent, "[%u] Listening on [%s]:%d failed with error %d: %s",
                                    static_cast<unsigned>(m_socket), text.text, port, e,
                                    ErrnoText(e, message, sizeof message));
        }
        // m_listening stays false, which makes the listener invalid; the base still closes the
        // descriptor at destruction.
        return;
    }
    BSE_TRACE("D", kComponent, "[%u] Listening on [%s]:%d...", static_cast<unsigned>(m_socket), text.text, port);
    m_listening = true;
    SetLastError(nullptr);
}

CTCPStream* CTcpListener::Accept(CTcpAddress& peer) {
    socklen_t length = CTcpAddress::GetCapacity();
    int socket;
    do {
        // The accepted descriptor does not inherit close-on-exec from the listener, so it is asked
        // for here.
        socket = ::accept4(m_socket, peer.GetSockAddr(), &length, SOCK_CLOEXEC);
    } while (socket < 0 && errno == EINTR);
    if (socket < 0) {
        const int e = FailWithErrno(errno);
        // On a non-blocking listener EAGAIN only means that no connection is waiting: null is
        // answered without a trace line.
        if (e != EAGAIN)
            TraceErrno(kComponent, "[%u] Accepting connection failed with error %d: %s", m_socket, e);
        return nullptr;
    }
    const SAddressText text(peer);
    BSE_TRACE("D", kComponent, "[%u] Accepted connection from [%s]:%d.", static_cast<unsigned>(m_socket), text.text,
              static_cast<int>(peer.GetPort()));
    // The line above carries the listener's descriptor, this one the new connection's, so that its
    // later lines can be matched.
    BSE_TRACE("D", kComponent, "[%u] Connection from [%s]:%d established.", static_cast<unsigned>(socket), text.text,
              static_cast<int>(peer.GetPort()));
    SetLastError(nullptr);
    // The new stream owns the descriptor. Its reads have no time limit until SetTimeout is called.
    return new CTCPStream(socket, -1);
}

} // namespace BSE
