#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 and a port the system picks, for tests:
// each path answers with a fixed status and body; every request is counted.
// One connection at a time, closed after each answer.
class LocalHttpServer {
public:
    struct Answer {
        int status = 200;
        std::string contentType = "application/xml";
        std::string body;
        std::string location; // a Location header, for redirects
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool running() const noexcept { return listener_ >= 0; }
    std::uint16_t port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    void answer(const std::string& path, Answer answer);
    // Requests served for `path` so far.
    int requests(const std::string& path) const;

private:
    void serve();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
    std::thread thread_;
};
