/*
 * Serves canned HTTP answers from one background thread, which the constructor starts once the
 * socket listens. The test sets answers and reads counts while that thread looks them up, so both
 * maps are used under one mutex. The destructor raises a flag, joins the thread and only then
 * closes the listener, so the loop does not poll a closed descriptor.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

LocalHttpServer::LocalHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

int LocalHttpServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    // Looks up with find because the method is const, and asking about an unknown path adds no
    // entry.
    return found == counts_.end() ? 0 : found->second;
}

void LocalHttpServer::serve() {
    while (!stopping_.load()) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit brings an idle loop back to the stop flag, so the destructor does not
        // wait for another client.
        if (poll(&p, 1, 50) <= 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the headers. A client that closes or stays silent
        // for 2 s ends the reading too, and is answered from what has arrived.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd c{connection, POLLIN, 0};
            if (poll(&c, 1, 2000) <= 0) break;
            const ssize_t n = read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string path;
        // "GET /feed HTTP/1.1" gives "/feed", with any query string kept as part of the key.
        // Without two spaces the path stays empty and is counted as such.
        if (const auto space = request.find(' '); space != std::string::npos) {
            const auto end = request.find(' ', space + 1);
            if (end != std::string::npos) path = request.substr(space + 1, end - space - 1);
        }
        Answer a{404, "text/plain", "not found", ""};
        {
            // Counts before answering, so a client holding its answer is already in the count;
            // unknown paths count too. The answer is copied so that the slow write runs without
            // the lock.
            std::lock_guard lock(mutex_);
            ++counts_[path];
            if (auto found = answers_.find(path); found != answers_.end()) a = found->second;
        }
        std::string response = "HTTP/1.1 " + std::to_string(a.status) + " Answer\r\n" +
                               "Content-Type: " + a.contentType + "\r\n" +
                               "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (!a.location.empty()) response += "Location: " + a.location + "\r\n";
        response += "Connection: close\r\n\r\n" + a.body;
        std::size_t sent = 0;
        // One write may take only part of the response.
        while (sent < response.size()) {
            const ssize_t n = write(connection, response.data() + sent, response.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(connection);
    }
}
