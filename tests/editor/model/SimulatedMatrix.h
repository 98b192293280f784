#pragma once

#include "MatrixEngine.h"
#include "MessageRing.h"
#include "MidiByteParser.h"
#include "foundation/MonotonicTime.h"
#include "foundation/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A Matrix-1000 on the other end of a model's send function: an engine fed
// each message as a render call feeds it (through a MidiByteParser, then a
// short render). It answers the device inquiry as a Matrix-1000 or a Matrix-6
// of a chosen firmware, or leaves the answer to the engine (the Ostra). Every
// message it takes is recorded with the main queue's time; every reply goes to
// `onReply` on the main queue 10 ms later, never inside the send function.
//
// With a ring, the send function pushes into a MessageRing of the editor ring's
// size and answers whether the ring took the message; a timer on the main queue
// then drains the ring into the engine every `renderPeriod`, as render calls
// would.
class SimulatedMatrix {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Identity { matrix1000, matrix6, ostra };

    struct Received {
        foundation::Nanoseconds time;
        Bytes bytes;
    };

    // `revision`: the four revision characters of the identity reply ("0120").
    explicit SimulatedMatrix(Identity identity = Identity::matrix1000,
                             std::string revision = "0120");
    ~SimulatedMatrix();
    SimulatedMatrix(const SimulatedMatrix&) = delete;
    SimulatedMatrix& operator=(const SimulatedMatrix&) = delete;

    // Drains a ring in front of the engine every `renderPeriodSeconds` from now on.
    void useRing(double renderPeriodSeconds);

    // The function to install as the model's `hostSend`. It holds this
    // device: keep the device alive while the model may send.
    std::function<bool(const Bytes&)> sendFunction();

    // Takes one message: answers false when the ring is full.
    bool take(const Bytes& message);
    // Feeds whatever waits in the ring now (tests call it to finish a transfer).
    void renderNow();

    const std::vector<Received>& received() const { return received_; }
    std::vector<Bytes> receivedBytes() const;
    matrix::MatrixEngine& engine() { return *engine_; }
    // The engine's edit buffer and a program's stored patch, 134 bytes each.
    Bytes editBuffer() const;
    Bytes storedPatch(int program) const;

    std::function<void(const Bytes&)> onReply;
    int refusedCount() const { return refused_; }

private:
    static void recordReply(void* self, const std::uint8_t* bytes, int length);
    void feedEngine(const Bytes& message);
    bool answersInquiry(const Bytes& message);
    void postReply(Bytes reply);

    Identity identity_;
    std::string revision_;
    std::unique_ptr<matrix::MatrixEngine> engine_;
    MidiByteParser parser_;
    std::unique_ptr<MessageRing> ring_;
    foundation::Timer renderTimer_;
    std::vector<Received> received_;
    std::vector<Bytes> pendingReplies_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int refused_ = 0;
};
