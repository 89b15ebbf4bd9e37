/*
 * Opens a TCP listener on the loopback interface and hands out its connections as owned
 * descriptors.
 */
#include "Support/LoopbackListener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace lyrelle::test {

LoopbackListener::LoopbackListener(std::optional<int> receiveBuffer)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Set before listening, since accepted connections inherit the size from this socket.
    if (receiveBuffer) {
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &*receiveBuffer, sizeof *receiveBuffer);
    }
    // The port stays 0, so the kernel picks a free one at bind; getsockname then writes it back
    // into this address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_.get(), 1) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback listener: cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

FileDescriptor LoopbackListener::accept() const {
    return FileDescriptor(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

void LoopbackListener::shutdown() const {
    ::shutdown(socket_.get(), SHUT_RDWR);
}

} // namespace lyrelle::test
