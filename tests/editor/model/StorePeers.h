/*
 * Starts a store peer as a child process and lets a test talk to it in lines of text over two
 * pipes. Commands go out through send; waitFor reads the answers, splits them into lines and moves
 * each line it passes into the seen list. Tests use settle to bring that list to a known state,
 * then ask seenWith what was or was not reported. Destruction asks the peer to quit and kills it
 * if it stays.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorn::testing {

// A store peer process (tests/editor/model/StorePeer.cpp) on a home folder,
// driven through its stdin and read line by line from its stdout. Every wait
// is bounded.
class StorePeer {
public:
    explicit StorePeer(const std::filesystem::path& home) {
        int in[2], out[2];
        // Close-on-exec keeps these descriptors out of peers spawned later, which could otherwise
        // hold this peer's pipes open. The dup2 actions below give the child copies as 0 and 1
        // without that flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string program = VORN_STORE_PEER;
        const std::string homeText = home.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(homeText.c_str()),
                        nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("spawn " + program);
        // Closing the child's ends here leaves no writer of the output pipe in this process, so
        // read can report the end once the peer has gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
        // The peer prints this after it has subscribed to its stores, so a test's first command
        // cannot come before the subscriptions.
        EXPECT_TRUE(waitFor("ready"));
    }
    ~StorePeer() {
        send("quit");
        waitFor("bye", std::chrono::seconds(10));
        ::close(toPeer_);
        ::close(fromPeer_);
        int status = 0;
        // With WNOHANG, 0 means the child still runs. It gets ten more seconds to exit before
        // SIGKILL, and the last waitpid reaps it.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, &status, WNOHANG) == 0 &&
                   std::chrono::steady_clock::now() < deadline)
                ::usleep(10'000);
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    StorePeer(const StorePeer&) = delete;
    StorePeer& operator=(const StorePeer&) = delete;

    void send(const std::string& command) {
        const std::string line = command + "\n";
        [[maybe_unused]] const ssize_t n = ::write(toPeer_, line.data(), line.size());
    }

    // The next line (consumed) that starts with `prefix`; the lines before it
    // are kept in `seen`. None after the timeout.
    std::optional<std::string>
    waitFor(const std::string& prefix,
            std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        // Fixed once, so a stream of other lines cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Lines left over from an earlier read come first, and those behind the match stay
            // queued for the next call.
            while (!lines_.empty()) {
                std::string line = std::move(lines_.front());
                lines_.pop_front();
                seen.push_back(line);
                // A test for the start of the line: "edits 1 " matches "edits 1 2" but not "edits
                // 12 1".
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{fromPeer_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check above.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fromPeer_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            partial_.append(buffer, static_cast<std::size_t>(n));
            // A read can end in the middle of a line: "po" waits in partial_ until "ng\n"
            // completes it.
            for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
                lines_.push_back(partial_.substr(0, end));
                partial_.erase(0, end + 1);
            }
        }
    }

    // Sends a command and waits for its answer.
    std::optional<std::string> ask(const std::string& command, const std::string& answer) {
        // An unconsumed earlier line with the same start would be taken for the answer.
        send(command);
        return waitFor(answer);
    }

    // Everything the peer did so far: a ping's answer comes after all work queued before it.
    void settle() {
        // Cleared before the ping, so lines that arrive ahead of the pong stay visible to
        // seenWith.
        seen.clear();
        EXPECT_TRUE(ask("ping", "pong"));
    }

    // Lines seen (and consumed) since the last `settle`, starting with `prefix`.
    std::vector<std::string> seenWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& line : seen)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    std::vector<std::string> seen;

private:
    pid_t pid_ = -1;
    int toPeer_ = -1, fromPeer_ = -1;
    std::string partial_;
    std::deque<std::string> lines_;
};

} // namespace vorn::testing
