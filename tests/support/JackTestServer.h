#pragma once

#include "ChildProcess.h"
#include "WaitUntil.h"

#include <jack/jack.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

// A JACK server of one test's own: jackd with its dummy driver (48 kHz, 256
// frames) under a name no other test process uses, and this process's JACK
// clients pointed at it (the programs a test starts inherit the environment).
// Take the JACK turn (JackTurn.h) before starting one. Stopped with the object.
class JackTestServer {
public:
    // "<prefix>-<pid>-<counter>".
    static std::string uniqueName(const std::string& prefix) {
        static std::atomic<int> counter{0};
        return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    }

    // Starts `jackd` (a path) with its output in `outputFolder`.
    JackTestServer(const std::string& jackd, const std::string& prefix,
                   const std::string& outputFolder)
        : name_(uniqueName(prefix)), environment_(pointAt(name_)),
          process_(jackd,
                   {"--no-realtime", "-S", "-n", name_, "-t", "20000", "-d", "dummy", "-r", "48000",
                    "-p", "256"},
                   environment_, outputFolder) {}
    ~JackTestServer() { process_.terminate(std::chrono::seconds(10)); }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // Polls until a client can join, or the server has died, or `limit` passed.
    bool takesClients(std::chrono::milliseconds limit) {
        bool died = false;
        const bool joined = vorn::testing::waitUntil(
            [&] {
                died = !process_.started() || process_.waitForExit(std::chrono::milliseconds(0));
                if (died) return true; // give up at once
                jack_client_t* probe = jack_client_open("vorn-probe", JackNoStartServer, nullptr);
                if (probe != nullptr) jack_client_close(probe);
                return probe != nullptr;
            },
            limit);
        return joined && !died;
    }

    // Stops the server's process (no cycle runs) and lets it go on again.
    void holdUp() { kill(process_.pid(), SIGSTOP); }
    void goOn() { kill(process_.pid(), SIGCONT); }

    // Asks the server to end and waits for it; kills it after `limit`.
    void stop(std::chrono::milliseconds limit) { process_.terminate(limit); }

    const std::string& name() const noexcept { return name_; }
    // What a program must have in its environment to use the server.
    const std::map<std::string, std::string>& environment() const noexcept { return environment_; }
    std::string standardError() const { return process_.standardError(); }

private:
    static void quiet(const char*) {}

    static std::map<std::string, std::string> pointAt(const std::string& name) {
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        return {{"JACK_DEFAULT_SERVER", name}, {"JACK_NO_AUDIO_RESERVATION", "1"}};
    }

    std::string name_;
    std::map<std::string, std::string> environment_;
    ChildProcess process_;
};
