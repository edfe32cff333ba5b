#include "support/unaccepted_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillfern::test {

UnacceptedPort::UnacceptedPort() : _listening(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The smallest backlog: the kernel takes one or two connections into it, then drops the
    // handshakes of the others without an answer.
    if (_listening < 0 ||
        bind(_listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(_listening, 0) != 0 ||
        getsockname(_listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no listening socket on 127.0.0.1");
    }
    _port = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
        int waiting = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address);
        _waiting.push_back(waiting);
    }
}

UnacceptedPort::~UnacceptedPort() {
    for (int waiting : _waiting) {
        close(waiting);
    }
    close(_listening);
}

std::string UnacceptedPort::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

}  // namespace quillfern::test
