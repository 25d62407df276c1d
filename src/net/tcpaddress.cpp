/*
 * Stores an IPv4 or IPv6 socket address and turns host names into lists of such addresses. The
 * family held in the storage decides, in each accessor, which sockaddr layout the bytes are read
 * as. The resolver calls getaddrinfo once, in its constructor, and owns the resulting list until
 * it is destroyed. Moving along the list copies one entry at a time into the resolver's address
 * and puts the wanted port into it.
 */
#include "net/tcpaddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/lasterror.h"
#include "base/string.h"
#include "base/trace.h"

namespace BSE {

namespace {

constexpr const char* kComponent = "TCP";

} // namespace

CTcpAddress::CTcpAddress() {
    // The zeroed family is AF_UNSPEC, so an empty address is invalid and has port 0.
    std::memset(&m_storage, 0, sizeof m_storage);
}

CTcpAddress::CTcpAddress(int family, std::uint16_t port) : CTcpAddress() {
    if (family == AF_INET || family == AF_INET6) {
        // The family goes in before SetPort, which picks the port field by it.
        m_storage.ss_family = static_cast<sa_family_t>(family);
        SetPort(port);
    }
}

bool CTcpAddress::IsValid() const {
    return m_socketsReady && (m_storage.ss_family == AF_INET || m_storage.ss_family == AF_INET6);
}

std::uint16_t CTcpAddress::GetPort() const {
    SetLastError(nullptr);
    if (m_storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_port);
    if (m_storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_port);
    return 0;
}

std::uint16_t CTcpAddress::SetPort(std::uint16_t port) {
    if (m_storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&m_storage)->sin_port = htons(port);
    else if (m_storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&m_storage)->sin6_port = htons(port);
    return m_storage.ss_family;
}

socklen_t CTcpAddress::GetSize() const {
    if (m_storage.ss_family == AF_INET)
        return sizeof(sockaddr_in);
    if (m_storage.ss_family == AF_INET6)
        return sizeof(sockaddr_in6);
    BSE_TRACE("E", kComponent, "Invalid address family, cannot determine size of address.");
    return 0;
}

std::size_t CTcpAddress::ToString(char* buffer, std::size_t size) const {
    SetLastError(nullptr);
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (m_storage.ss_family != AF_INET && m_storage.ss_family != AF_INET6)
        return 0;
    // NI_NUMERICHOST prevents a reverse name lookup. Should getnameinfo fail, inet_ntop formats
    // the bare address bytes, without an IPv6 scope suffix.
    if (getnameinfo(GetSockAddr(), GetCapacity(), buffer, static_cast<socklen_t>(size), nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        const void* host = m_storage.ss_family == AF_INET6
                               ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_addr)
                               : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_addr);
        if (inet_ntop(m_storage.ss_family, host, buffer, static_cast<socklen_t>(size)) == nullptr) {
            buffer[0] = '\0';
            return 0;
        }
    }
    return std::strlen(buffer) + 1;
}

// ---------------------------------------------------------------------------
// CTcpAddressResolver

std::size_t CTcpAddressResolver::CError::GetMessage(unsigned short* buffer, std::size_t size) const {
    // The code is kept unsigned, so -2 is held as 4294967294; the cast brings back the negative
    // number that gai_strerror expects.
    const CBasicString<unsigned short> text(gai_strerror(static_cast<int>(m_uCode)));
    return CopyErrorMessage(buffer, size, text.GetData(), text.GetLength());
}

CTcpAddressResolver::CTcpAddressResolver(const char* host, std::uint16_t port, int family) : m_port(port) {
    std::string name = host != nullptr ? host : "";
    // "[::1]" has five characters and becomes "::1"; a lone "[" is too short and stays as it is.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_flags = 0;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // No service is passed, so the entries carry no port; Take adds it.
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &m_list);
    if (rc == 0) {
        m_current = m_list;
        Take(m_current);
        SetLastError(nullptr);
        return;
    }
    m_list = nullptr;
    // Saved before the allocation and tracing below, which may change errno.
    const int savedErrno = errno;
    IError* error = new CError(rc);
    auto trace = [&](const IError* e) {
        if (!CTracer::IsEnabled())
            return;
        // The first call only measures. The size includes the terminator, hence a string of n - 1
        // characters.
        const std::size_t n = e->GetMessage(nullptr, 0);
        CBasicString<unsigned short> message;
        message.Resize(n > 0 ? n - 1 : 0);
        if (n > 0)
            e->GetMessage(message.GetData(), n);
        const CBasicString<char> text(message.GetData());
        CTracer::Global().Trace("E", kComponent, "Resolving host '%s' failed with error %d: %s", name.c_str(),
                                static_cast<int>(e->GetCode()), text.GetData());
    };
    trace(error);
    // EAI_SYSTEM only says that the reason is in errno, so the errno error takes the resolver
    // error's place and is traced as a second line.
    if (rc == EAI_SYSTEM) {
        DeleteError(error);
        error = new CErrnoError(savedErrno);
        trace(error);
    }
    SetLastError(error);
}

CTcpAddressResolver::~CTcpAddressResolver() {
    if (m_list != nullptr)
        freeaddrinfo(m_list);
}

void CTcpAddressResolver::Take(const addrinfo* entry) {
    // Starting from an empty address keeps bytes of a longer earlier entry, such as IPv6 before
    // IPv4, from staying behind.
    m_address = CTcpAddress();
    std::size_t length = entry->ai_addrlen;
    if (length > CTcpAddress::GetCapacity())
        length = CTcpAddress::GetCapacity();
    std::memcpy(m_address.GetSockAddr(), entry->ai_addr, length);
    m_address.SetPort(m_port);
}

bool CTcpAddressResolver::First() {
    m_current = m_list;
    if (m_current != nullptr)
        Take(m_current);
    return HasAddress();
}

bool CTcpAddressResolver::Next() {
    if (m_current == nullptr)
        return false;
    // Past the last entry m_current is null, so further calls answer false until First starts
    // again.
    m_current = m_current->ai_next;
    if (m_current != nullptr)
        Take(m_current);
    return HasAddress();
}

} // namespace BSE
