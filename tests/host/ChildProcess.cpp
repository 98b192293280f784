/*
 * Starts a program with posix_spawn, sends its output to files and follows it by process id until
 * it is reaped. waitForExit is the one place that reaps the child and fills status_; terminate and
 * the destructor go through it. Once status_ is set, no further signal or wait uses the id, which
 * the system may by then have given to another process. When the spawn fails, pid_ stays -1 and
 * waiting or terminating does nothing.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGKILL (signal 9) gives 128 + 9 =
// 137.
int decodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

int uniqueNumber() {
    static int counter = 0;
    return ++counter;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& outputFolder, const std::string& workingFolder) {
    const std::string stem = outputFolder + "/child" + std::to_string(uniqueNumber());
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";

    std::vector<std::string> argumentStore{program};
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    // The pointers lead into argumentStore, so it must be complete before the first is taken: a
    // later insertion could move the strings. The null entry at the end marks where the list
    // stops.
    std::vector<char*> argv;
    for (std::string& a : argumentStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // An inherited entry gives way to one of the same name in `environment`, so the child does
        // not see both the old and the new value.
        if (environment.count(name) == 0) environmentStore.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        environmentStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environmentStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading stdin gives end of file at once, so the child cannot hang waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: the output files are opened before the folder
    // changes, so a relative outputFolder still counts from the test's own folder.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (started() && !status_) terminate(std::chrono::seconds(5));
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
    if (!started() || status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        rusage usage{};
        const pid_t done = wait4(pid_, &raw, WNOHANG, &usage);
        if (done == pid_) {
            status_ = decodeStatus(raw);
            peakResidentKib_ = usage.ru_maxrss;
            return status_;
        }
        // The clock is read after the poll, so even a limit of 0 checks the child once. An error
        // from wait4 also ends the wait with no status.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::terminate(std::chrono::milliseconds limit) {
    if (!started() || status_) return;
    kill(pid_, SIGTERM);
    if (waitForExit(limit)) return;
    kill(pid_, SIGKILL);
    waitForExit(std::chrono::seconds(5));
}

std::string ChildProcess::standardOutput() const {
    return readWhole(outPath_);
}
std::string ChildProcess::standardError() const {
    return readWhole(errPath_);
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& outputFolder, std::chrono::milliseconds limit,
                         const std::string& workingFolder) {
    ChildProcess child(program, arguments, environment, outputFolder, workingFolder);
    ProcessResult result;
    // On a timeout exitStatus keeps its -1, whatever status terminate collects; the peak memory
    // can still be filled in, as terminate reaps through waitForExit.
    if (const auto status = child.waitForExit(limit))
        result.exitStatus = *status;
    else
        child.terminate(std::chrono::seconds(5));
    result.peakResidentKib = child.peakResidentKib();
    result.out = child.standardOutput();
    result.err = child.standardError();
    return result;
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorn-host-test-XXXXXX";
    // mkdtemp replaces the X's in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}
