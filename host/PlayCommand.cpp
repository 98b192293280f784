/*
 * Plays a unit live through a JACK client while the calling thread serves the main queue. Loading
 * and the setup events come first, so bad options fail before a client exists. The loop ends on a
 * signal, when the requested time is over or when the server goes away; the player is then stopped
 * and its losses are reported.
 */
#include "Commands.h"

#include "JackPlayer.h"
#include "UnitLoader.h"
#include "UnitSetup.h"
#include "foundation/MainQueue.h"

#include <csignal>
#include <ostream>

namespace host {
namespace {

constexpr const char* kClientName = "vorn-host";
// The longest wait asked for in one pass, so that signals and a lost server are looked for
// regularly even when no work arrives.
constexpr foundation::Nanoseconds kPollInterval = 20'000'000; // 20 ms

// Set by SIGINT and SIGTERM; the one thing a signal handler may touch.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void installStopHandlers() {
    struct sigaction action {};
    // The structure starts zeroed, so no flags are set and interrupted system calls are not
    // restarted on their own.
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int runPlay(const HostOptions& options, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](const std::string& why) {
        err << "vorn-host: " << why << '\n';
        return 1;
    };

    LoadedUnit loaded;
    std::string error;
    if (!loadUnit(AudioUnitRegistry::shared(), options.unitPath, options.component, loaded, error))
        return fail(error);
    std::vector<HostEvent> setup;
    if (!buildSetupEvents(*loaded.unit, unitSetupFor(options), setup, error)) return fail(error);

    // Installed before the player starts: a Ctrl-C during startup then sets the flag, the loop
    // below is skipped and the player is still stopped in order.
    installStopHandlers();
    JackPlayer player(*loaded.unit);
    if (!player.start(kClientName, setup, {options.connectOutputs, options.midiInPort}, error)) {
        err << error << '\n';
        return 1;
    }
    out << "playing \"" << loaded.component.name << "\" as JACK client \"" << player.clientName()
        << "\" at " << player.sampleRate() << " Hz, " << player.bufferFrames() << " frames a cycle";
    out << (options.seconds ? "" : "; Ctrl-C stops") << '\n';
    if (options.sampleRateGiven && static_cast<double>(player.sampleRate()) != options.sampleRate)
        out << "note: the JACK server sets the rate; --rate " << options.sampleRate
            << " is not used\n";
    if (options.bufferFramesGiven && player.bufferFrames() != options.bufferFrames)
        out << "note: the JACK server sets the period; --buffer " << options.bufferFrames
            << " is not used\n";
    out.flush();

    foundation::MainQueue& mainQueue = foundation::MainQueue::shared();
    const foundation::Nanoseconds start = foundation::monotonicNow();
    // The 0 is a filler and not a limit; the loop consults the length only when a time was given.
    const foundation::Nanoseconds length =
        options.seconds ? foundation::secondsToNanoseconds(*options.seconds) : 0;
    bool serverGone = false;
    while (stopRequested == 0) {
        if (player.serverGone()) {
            serverGone = true;
            break;
        }
        const foundation::Nanoseconds elapsed = foundation::monotonicNow() - start;
        if (options.seconds && elapsed >= length) break;
        // The check above leaves length - elapsed positive. With 2 s requested and 1.995 s gone,
        // the wait is 5 ms instead of 20, so playback does not overrun by a whole interval.
        mainQueue.waitForWork(options.seconds ? std::min(kPollInterval, length - elapsed)
                                              : kPollInterval);
        mainQueue.runDue();
    }
    player.stop();

    // Read after stop() so that the figures take in the end of the run. Losses are warnings and
    // leave the exit status alone.
    const JackPlayer::Counters counters = player.counters();
    if (counters.renderErrors != 0)
        err << "vorn-host: the unit failed " << counters.renderErrors << " render calls\n";
    if (counters.droppedMidiIn != 0)
        err << "vorn-host: " << counters.droppedMidiIn << " incoming MIDI events were dropped\n";
    if (counters.droppedMidiOut != 0)
        err << "vorn-host: " << counters.droppedMidiOut << " outgoing MIDI messages were dropped\n";
    for (const AURenderDropCount& drop : loaded.unit->renderDropCounts())
        if (drop.count != 0)
            err << "vorn-host: the unit dropped " << drop.what << ": " << drop.count << '\n';
    // Reported last, so the counters are printed even when the server ended the session.
    if (serverGone) return fail("the JACK server shut the client down");
    out << "stopped after " << counters.cycles << " cycles\n";
    return 0;
}

} // namespace host
