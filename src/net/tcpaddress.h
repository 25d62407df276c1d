// TCP socket addresses and host-name resolution (getaddrinfo, IPv4 and IPv6).
//
// Every operation leaves the calling thread's last error: an empty error on success, the
// resolver's error or an errno error on failure.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "base/error.h"

struct addrinfo;

namespace BSE {

// The base of every class that needs the socket layer; nothing to start on this platform.
class CNeedSockets {
public:
    CNeedSockets() = default;
    virtual ~CNeedSockets() = default;

protected:
    bool m_socketsReady = true;
};

// One socket address.
class CTcpAddress : public CNeedSockets {
public:
    CTcpAddress();
    // AF_INET or AF_INET6 with the port; any other family leaves the address empty.
    CTcpAddress(int family, std::uint16_t port);

    bool IsValid() const;
    std::uint16_t GetFamily() const { return m_storage.ss_family; }
    // In host byte order; 0 for other families.
    std::uint16_t GetPort() const;
    // Stores the port for AF_INET and AF_INET6; answers the family.
    std::uint16_t SetPort(std::uint16_t port);
    sockaddr* GetSockAddr() { return reinterpret_cast<sockaddr*>(&m_storage); }
    const sockaddr* GetSockAddr() const { return reinterpret_cast<const sockaddr*>(&m_storage); }
    // 16 for IPv4, 28 for IPv6, else 0 (traced).
    socklen_t GetSize() const;
    static socklen_t GetCapacity() { return sizeof(sockaddr_storage); }
    // The numeric host address; answers its length plus one, 0 when nothing was written.
    std::size_t ToString(char* buffer, std::size_t size) const;

private:
    sockaddr_storage m_storage;
};

// The addresses of a host name with a port, in the resolver's order.
class CTcpAddressResolver : public CNeedSockets {
public:
    // The error of a failed getaddrinfo: its (negative) code and gai_strerror's text.
    class CError : public CContextError {
    public:
        explicit CError(int code) : CContextError(static_cast<std::uint32_t>(code)) {}
        std::size_t GetMessage(unsigned short* buffer, std::size_t size) const override;
        int GetSeverity() const override { return 2; }
        IError* Clone() const override { return new CError(*this); }
    };

    // Resolves at once; family 0 means any. A host in square brackets is resolved without
    // them.
    CTcpAddressResolver(const char* host, std::uint16_t port, int family = 0);
    ~CTcpAddressResolver() override;
    CTcpAddressResolver(const CTcpAddressResolver&) = delete;
    CTcpAddressResolver& operator=(const CTcpAddressResolver&) = delete;

    bool IsValid() const { return m_socketsReady && m_list != nullptr; }
    bool HasAddress() const { return m_current != nullptr; }
    const CTcpAddress& GetAddress() const { return m_address; }
    bool First();
    // The next address (the port kept); false past the last, which stays the address.
    bool Next();

private:
    void Take(const addrinfo* entry);

    CTcpAddress m_address;
    std::uint16_t m_port;
    addrinfo* m_list = nullptr;
    addrinfo* m_current = nullptr;
};

} // namespace BSE
