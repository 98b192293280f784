#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A program the test starts, with its output captured in files, and stops
// again by its process id.
class ChildProcess {
public:
    // Starts `program` with `arguments` and the test's environment plus
    // `environment`, in `workingFolder` (empty: the test's own). stdout and
    // stderr go to files in `outputFolder`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 const std::string& outputFolder, const std::string& workingFolder = {});
    // Kills the child when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const noexcept { return pid_ > 0; }
    pid_t pid() const noexcept { return pid_; }
    // The exit status, or nothing when it has not ended within `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // Asks the child to end (SIGTERM) and waits for it; SIGKILL after `limit`.
    void terminate(std::chrono::milliseconds limit);

    std::string standardOutput() const;
    std::string standardError() const;
    // After it ended: the most memory it held at once (its peak resident set), in KiB.
    long peakResidentKib() const noexcept { return peakResidentKib_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    long peakResidentKib_ = 0;
    std::string outPath_;
    std::string errPath_;
};

// Runs a program to the end (at most `limit`) and returns its exit status,
// or -1 when it did not end in time.
struct ProcessResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
    long peakResidentKib = 0;
};
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& outputFolder,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         const std::string& workingFolder = {});

// Whether an executable of this name is on PATH; its path or empty.
std::string findOnPath(const std::string& name);

// A fresh, empty folder under the temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};
