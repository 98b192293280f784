#pragma once

#include "foundation/MainQueue.h"
#include "foundation/UserDefaults.h"
#include "model/RemoteModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace remotemodeltest {

using Bytes = std::vector<std::uint8_t>;
using foundation::Nanoseconds;

Bytes bytes(std::initializer_list<int> values);
// Seconds after the test's start on the virtual clock, in nanoseconds.
Nanoseconds at(double seconds);

// Every test runs on one virtual main queue of the process, with in-memory
// settings and the stores in a temporary home of the process (emptied before
// each test).
class RemoteModelTest : public ::testing::Test {
public:
    struct Sent {
        Nanoseconds time; // since the test's start
        Bytes bytes;
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // A remote model whose stored "mode" is `storedMode` (none: no key).
    std::shared_ptr<RemoteModel> makeRemote(const char* storedMode = "OG");
    std::shared_ptr<RemoteModel> makeEmbedded();
    // Installs a send function that records each call (and always takes it).
    void record(RemoteModel& model);

    // What `sent` recorded, with the three controllers of each NRPN (which the
    // owner's path passes one call each) joined into one message.
    std::vector<Sent> nrpnsJoined() const;

    // Moves the virtual clock to `seconds` after the test's start, running what is due.
    void runUntil(double seconds);
    // Runs everything due within the next minute.
    void settle();

    Nanoseconds start = 0;
    std::vector<Sent> sent;
    // Whether `record` keeps the device inquiries too.
    bool recordInquiries = false;
    // Whether models made here ask for the synthesizer after construction;
    // tests of other conversations leave detection out of their timelines.
    bool detectOnConstruction = false;
    std::shared_ptr<foundation::UserDefaults> defaults;
    std::shared_ptr<foundation::UserDefaults> editorSettings;
    static foundation::MainQueue& queue();
    static std::filesystem::path sharedFolder();
};

} // namespace remotemodeltest
