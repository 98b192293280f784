/*
 * Stands in for a synthesizer at the far end of a connection, with a real engine behind it.
 * Messages enter through sendFunction(); an identity inquiry may be answered here, and the rest go
 * through the parser to the engine. Replies gather in pendingReplies_ and reach onReply later,
 * through the main queue. Without a ring a message is handled inside the send call; after
 * useRing() it waits for the next timed render.
 */
#include "SimulatedMatrix.h"

#include "foundation/MainQueue.h"

#include <array>

namespace {

constexpr int kRenderFrames = 64;
constexpr double kReplyDelay = 0.010;
constexpr double kSampleRate = 44100.0;

} // namespace

SimulatedMatrix::SimulatedMatrix(Identity identity, std::string revision)
    : identity_(identity), revision_(std::move(revision)),
      engine_(std::make_unique<matrix::MatrixEngine>()) {
    // The identity reply carries exactly four revision characters, so a shorter text is filled
    // with spaces and a longer one cut.
    revision_.resize(4, ' ');
    engine_->prepare(kSampleRate);
    // The engine keeps a pointer to this object, as the send function does, so the object must
    // stay where it is while they are in use.
    engine_->setSysexOutput(&SimulatedMatrix::recordReply, this);
    parser_.engine = engine_.get();
}

SimulatedMatrix::~SimulatedMatrix() {
    *alive_ = false;
    renderTimer_.cancel();
}

void SimulatedMatrix::useRing(double renderPeriodSeconds) {
    ring_ = std::make_unique<MessageRing>();
    renderTimer_ = foundation::Timer(foundation::MainQueue::shared(), renderPeriodSeconds,
                                     renderPeriodSeconds, 0, [this] { renderNow(); });
}

std::function<bool(const SimulatedMatrix::Bytes&)> SimulatedMatrix::sendFunction() {
    return [this](const Bytes& message) { return take(message); };
}

bool SimulatedMatrix::take(const Bytes& message) {
    if (ring_) {
        // A message the ring does not take is counted in refused_ and left out of received_, and
        // the sender gets false.
        if (!ring_->push(message.data(), message.size())) {
            ++refused_;
            return false;
        }
        received_.push_back({foundation::MainQueue::shared().now(), message});
        return true;
    }
    received_.push_back({foundation::MainQueue::shared().now(), message});
    feedEngine(message);
    return true;
}

void SimulatedMatrix::renderNow() {
    if (!ring_) return;
    // As large as the ring's capacity, so a message that fitted in the ring also fits here.
    std::array<std::uint8_t, MessageRing::kCapacity> buffer{};
    while (const std::size_t length = ring_->pop(buffer.data(), buffer.size())) {
        if (!answersInquiry(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length))))
            parser_.feed(buffer.data(), static_cast<int>(length));
    }
    // The sound is thrown away. Rendering comes before the replies are posted, so those the engine
    // gives during it leave in the same round.
    std::array<float, kRenderFrames> left{}, right{};
    engine_->renderStereo(left.data(), right.data(), kRenderFrames);
    for (auto& reply : pendingReplies_)
        postReply(std::move(reply));
    pendingReplies_.clear();
}

void SimulatedMatrix::feedEngine(const Bytes& message) {
    // An inquiry answered here never reaches the engine, which would otherwise add a second reply
    // of its own.
    if (!answersInquiry(message)) {
        parser_.feed(message.data(), static_cast<int>(message.size()));
        std::array<float, kRenderFrames> left{}, right{};
        engine_->renderStereo(left.data(), right.data(), kRenderFrames);
    }
    for (auto& reply : pendingReplies_)
        postReply(std::move(reply));
    pendingReplies_.clear();
}

// F0 7E <device> 06 01 F7. A hardware unit answers with its family and
// revision; the engine answers as the Ostra by itself.
bool SimulatedMatrix::answersInquiry(const Bytes& message) {
    if (identity_ == Identity::ostra) return false;
    if (message.size() != 6 || message[0] != 0xF0 || message[1] != 0x7E || message[3] != 0x06 ||
        message[4] != 0x01 || message[5] != 0xF7)
        return false;
    const std::uint8_t family = identity_ == Identity::matrix1000 ? 0x02 : 0x03;
    // For a matrix1000 with revision "0120" and device 0 the reply is F0 7E 00 06 02 10 06 00 02
    // 00 30 31 32 30 F7. Only the low four bits of the device are kept, so 7F comes back as 0F.
    Bytes reply = {
        0xF0,   0x7E, static_cast<std::uint8_t>(message[2] & 0x0F), 0x06, 0x02, 0x10, 0x06, 0x00,
        family, 0x00};
    for (char c : revision_)
        reply.push_back(static_cast<std::uint8_t>(c & 0x7F));
    reply.push_back(0xF7);
    pendingReplies_.push_back(std::move(reply));
    return true;
}

void SimulatedMatrix::recordReply(void* self, const std::uint8_t* bytes, int length) {
    // The bytes are copied, since the pointer belongs to the engine and the reply is sent only
    // later.
    static_cast<SimulatedMatrix*>(self)->pendingReplies_.emplace_back(bytes, bytes + length);
}

void SimulatedMatrix::postReply(Bytes reply) {
    // A reply may still be waiting when this object is destroyed. The weak pointer lets the
    // callback find that out before it touches any member.
    std::weak_ptr<bool> alive = alive_;
    foundation::MainQueue::shared().asyncAfter(kReplyDelay,
                                               [this, alive, reply = std::move(reply)] {
                                                   const auto living = alive.lock();
                                                   if (living && *living && onReply) onReply(reply);
                                               });
}

std::vector<SimulatedMatrix::Bytes> SimulatedMatrix::receivedBytes() const {
    std::vector<Bytes> out;
    out.reserve(received_.size());
    for (const auto& r : received_)
        out.push_back(r.bytes);
    return out;
}

SimulatedMatrix::Bytes SimulatedMatrix::editBuffer() const {
    const auto patch = engine_->editPatch();
    return Bytes(patch.data.begin(), patch.data.end());
}

SimulatedMatrix::Bytes SimulatedMatrix::storedPatch(int program) const {
    const auto patch = engine_->storedPatch(program);
    return Bytes(patch.data.begin(), patch.data.end());
}
