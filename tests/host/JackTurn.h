#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// JACK keeps one metadata database per user in /dev/shm, whatever the server's
// name, and a server that exits deletes it: a client opening at that moment, on
// any server or none, fails or prints the database's complaints. So the tests
// that touch JACK take turns, across processes, through this lock.
class JackTurn {
public:
    explicit JackTurn(std::chrono::milliseconds limit) {
        const char* base = std::getenv("TMPDIR");
        const std::string path =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorn-jack-tests.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        held_ = true;
    }
    ~JackTurn() {
        if (fd_ >= 0) close(fd_); // releases the lock
    }
    JackTurn(const JackTurn&) = delete;
    JackTurn& operator=(const JackTurn&) = delete;
    bool held() const noexcept { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
