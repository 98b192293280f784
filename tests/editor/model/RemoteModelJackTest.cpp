// The connection model end to end: vorn-host plays the instrument live on a
// JACK server of the test's own (the dummy driver), and a remote model in this
// process takes the host's JACK MIDI port as its direct port. Everything the
// model sends goes through the JACK back end to the engine, and the engine's
// SysEx replies come back on the host's MIDI output.
#include "ChildProcess.h"
#include "JackTestServer.h"
#include "JackTurn.h"
#include "PumpMainQueue.h"
#include "WaitUntil.h"

#include "MatrixProtocol.h"
#include "foundation/MainQueue.h"
#include "foundation/UserDefaults.h"
#include "midi/MidiBackend.h"
#include "midi/MidiClient.h"
#include "model/EditorDefaults.h"
#include "model/RemoteModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vorn::testing::waitUntil;
using Bytes = std::vector<std::uint8_t>;

const std::string kHost = VORN_HOST_EXE;
const std::string kInstrument = VORN_AU_LIBRARY;

// Each wait ends as soon as its condition holds; the bounds are for a machine
// that runs the whole suite at once.
constexpr auto kTurnLimit = 5min;
constexpr auto kStepLimit = 30s;
constexpr auto kExitLimit = 60s;
// Until the server has made the model's connections, an inquiry may go
// nowhere: it is asked again this often until the instrument answers.
constexpr auto kInquiryRetry = 5s;

// The program the instrument starts on, and a user slot to store to.
constexpr std::int64_t kStartProgram = 317;
constexpr std::int64_t kStoreSlot = 542;
constexpr std::int64_t kOtherProgram = 5;

bool hasEndpoint(const std::vector<midi::Endpoint>& endpoints, const std::string& name) {
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [&](const midi::Endpoint& e) { return e.name == name; });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

TEST(RemoteModelJack, DetectsSynchronisesEditsSelectsAndStoresThroughVornHost) {
    // The model's MIDI ports are JACK's in this process.
    ASSERT_TRUE(midi::chooseBackend(midi::BackendKind::jack));
    const std::string jackd = findOnPath("jackd");
    if (jackd.empty())
        GTEST_SKIP() << "jackd is not installed, so there is no JACK server to play the "
                        "instrument on";
    const JackTurn turn(kTurnLimit);
    ASSERT_TRUE(turn.held()) << "another test held JACK for " << kTurnLimit.count() << " minutes";

    TemporaryFolder folder;
    // For this process's JACK clients and for the ones it starts.
    JackTestServer jack(jackd, "vorn-e2e", folder.path());
    ASSERT_TRUE(jack.takesClients(kStepLimit))
        << "the JACK server did not start: " << jack.standardError();

    // The instrument, on a program of bank 3, stands as the synthesizer.
    ChildProcess host(
        kHost,
        {"play", "--unit", kInstrument, "--no-connect", "--program", std::to_string(kStartProgram)},
        {}, folder.path());
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitUntil(
        [&] {
            return host.waitForExit(0ms).has_value() ||
                   host.standardOutput().find("playing") != std::string::npos;
        },
        kStepLimit))
        << host.standardError();
    ASSERT_FALSE(host.waitForExit(0ms).has_value()) << host.standardError();

    // Both directions of the host's MIDI port show one name.
    const std::string port = midi::jackDisplayName("vorn-host:midi_in");
    ASSERT_EQ(port, midi::jackDisplayName("vorn-host:midi_out"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return hasEndpoint(midi::destinations(), port) && hasEndpoint(midi::sources(), port);
        },
        kStepLimit))
        << port << " is not among the JACK MIDI ports";

    setEditorDefaults(foundation::UserDefaults::inMemory());
    auto model = RemoteModel::make(true, false, foundation::UserDefaults::inMemory());
    std::vector<std::string> statuses;
    auto watch = model->status.subscribe([&](const std::string& s) { statuses.push_back(s); });
    auto received = [&] {
        return std::count_if(statuses.begin(), statuses.end(),
                             [](const std::string& s) { return s.rfind("Received ", 0) == 0; });
    };
    auto pumpUntil = [](const std::function<bool()>& done) {
        return vorn::testing::pumpMainQueueUntil(done, kStepLimit);
    };

    model->directPort.set(port);
    ASSERT_TRUE(model->hasMidiClient()) << model->status.get();
    EXPECT_EQ(model->selectedDestinationName(), port);
    EXPECT_EQ(model->selectedSourceName(), port);
    const auto offered = model->duplexPortNames();
    EXPECT_NE(std::find(offered.begin(), offered.end(), port), offered.end());
    // The model's own ports are not endpoints.
    for (const auto& e : model->destinations.get())
        EXPECT_NE(e.name.rfind("Tessel", 0), 0u) << e.name;
    for (const auto& e : model->sources.get())
        EXPECT_NE(e.name.rfind("Tessel", 0), 0u) << e.name;

    // Detection, asked again until the connections carry it.
    const std::string detected = "Detected Ostra v1.00";
    auto answered = [&] { return std::count(statuses.begin(), statuses.end(), detected); };
    int inquiries = 1; // the one the port's choice scheduled
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] {
        if (answered() > 0) return true;
        if (std::chrono::steady_clock::now() - asked >= kInquiryRetry) {
            model->startDetect();
            ++inquiries;
            asked = std::chrono::steady_clock::now();
        }
        return false;
    })) << "last status: "
        << model->status.get();
    // An inquiry asked again may still be answered (and synchronise once
    // more): give the answers to every inquiry a while to come before going on.
    if (inquiries > 1)
        vorn::testing::pumpMainQueueUntil([&] { return answered() >= inquiries; }, kInquiryRetry);
    EXPECT_EQ(model->detectedDevice.get(), "Ostra v1.00");
    EXPECT_EQ(model->deviceName.get(), "Ostra");
    EXPECT_EQ(model->mode.get(), SynthMode::quell);
    EXPECT_FALSE(model->firmwareVersion.get().has_value());

    // Synchronisation: the master dump gives the bank, the edit buffer the
    // program and its patch.
    ASSERT_TRUE(pumpUntil([&] { return received() >= 1 && model->waitingCount() == 0; }))
        << "no edit-buffer dump after detection; last status: " << model->status.get();
    EXPECT_TRUE(model->connected.get());
    EXPECT_FALSE(model->detecting.get());
    EXPECT_EQ(model->program.get(), kStartProgram);
    EXPECT_EQ(model->status.get(), "Received " + trimmed(model->name.get()) + " (" +
                                       model->programLabel(kStartProgram) + ")");
    ASSERT_GT(model->patchNames.get().size(), static_cast<std::size_t>(kStoreSlot));
    EXPECT_EQ(model->patchNames.get()[kStartProgram], model->name.get());
    const Bytes synced = model->patch();
    ASSERT_EQ(synced.size(), static_cast<std::size_t>(MatrixProtocol::patchSize()));

    // A request the model did not make: the instrument's edit buffer as it is now.
    auto askEditBuffer = [&] {
        const auto before = received();
        model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0);
        return pumpUntil([&] { return received() > before; });
    };

    // Edits: a plain parameter, a signed one and a modulation amount.
    const MatrixParameterInfo* cutoff = model->parameter(21);
    const MatrixParameterInfo* detune = model->parameter(12);
    const MatrixParameterInfo* amount = model->busParameter(0, 2);
    ASSERT_TRUE(cutoff && detune && amount);
    model->setValue(*cutoff, (model->value(*cutoff) + 40) % 128);
    model->setValue(*detune, model->value(*detune) == -17 ? 9 : -17);
    model->setValue(*amount, model->value(*amount) == 23 ? -23 : 23);
    const Bytes edited = model->patch();
    ASSERT_NE(edited, synced);
    ASSERT_TRUE(askEditBuffer()) << "no answer to an edit-buffer request";
    EXPECT_EQ(model->patch(), edited) << "the instrument's edit buffer is not the edited patch";

    // Store to a slot of another bank, step away, and select it again.
    model->storeToSlot(kStoreSlot);
    const std::string stored =
        "Stored " + trimmed(model->name.get()) + " to " + model->programLabel(kStoreSlot);
    ASSERT_TRUE(pumpUntil([&] { return model->status.get() == stored; }))
        << "last status: " << model->status.get();
    const auto beforeAway = received();
    model->select(kOtherProgram);
    ASSERT_TRUE(pumpUntil([&] { return received() > beforeAway; }))
        << "no dump after selecting " << kOtherProgram;
    EXPECT_EQ(model->program.get(), kOtherProgram);
    EXPECT_NE(model->patch(), edited);
    const auto beforeBack = received();
    model->select(kStoreSlot);
    ASSERT_TRUE(pumpUntil([&] { return received() > beforeBack; }))
        << "no dump after selecting " << kStoreSlot;
    EXPECT_EQ(model->program.get(), kStoreSlot);
    EXPECT_EQ(model->patch(), edited) << "the slot does not hold the stored patch";
    EXPECT_EQ(model->patchNames.get()[kStoreSlot], model->name.get());

    // A last edit-buffer request brings back exactly the model's patch: were
    // it anything else, the model would now hold that instead.
    const Bytes before = model->patch();
    ASSERT_TRUE(askEditBuffer()) << "no answer to the last edit-buffer request";
    EXPECT_EQ(model->patch(), before);
    EXPECT_EQ(model->patch(), edited);

    watch.cancel();
    model.reset();
    foundation::MainQueue::shared().runUntilIdle();
    setEditorDefaults(nullptr);

    host.terminate(kExitLimit); // SIGTERM: the same clean stop as Ctrl-C
    EXPECT_EQ(host.waitForExit(0ms), std::optional<int>(0)) << host.standardError();
    EXPECT_EQ(host.standardError().find("dropped"), std::string::npos) << host.standardError();
    jack.stop(10s);
}

} // namespace
