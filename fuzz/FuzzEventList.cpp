// Event lists of Universal MIDI Packets from a host, through the parser into
// the engine. Input: the protocol byte (odd: MIDI 1.0, even: MIDI 2.0), then
// packets: a word count byte and that many big-endian words; a count byte of
// 0xFF ends the list and renders a block. A count above 64 stands in a list's
// last packet, with 64 words behind it, as a broken host could send.
#include "EngineRig.h"
#include "FuzzInput.h"
#include "MidiByteParser.h"
#include "UmpEventList.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kEndOfList = 0xFF;

// A list whose last packet claims more than 64 words; the parser must stop at it.
std::vector<std::uint32_t> withOversizedPacket(const UmpEventListBuilder& builder,
                                               std::uint32_t claimed) {
    std::vector<std::uint32_t> words(builder.byteSize() / 4);
    std::memcpy(words.data(), builder.list(), builder.byteSize());
    std::uint32_t count = 0;
    std::memcpy(&count, &words[1], 4);
    ++count;
    std::memcpy(&words[1], &count, 4);
    words.push_back(0); // time stamp
    words.push_back(0);
    words.push_back(claimed);
    words.resize(words.size() + kMIDIEventPacketMaxWords, 0x20903C40u);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    EngineRig rig;
    MidiByteParser parser;
    parser.engine = &rig.engine();
    const int protocol = (input.byte() & 1) != 0 ? kMIDIProtocol_1_0 : kMIDIProtocol_2_0;
    while (!input.atEnd()) {
        UmpEventListBuilder builder(protocol);
        std::uint32_t oversized = 0;
        while (!input.atEnd()) {
            const std::uint8_t count = input.byte();
            if (count == kEndOfList) break;
            if (count > kMIDIEventPacketMaxWords) {
                oversized = count;
                break;
            }
            std::uint32_t words[kMIDIEventPacketMaxWords];
            for (std::uint32_t i = 0; i < count; ++i)
                words[i] = input.word();
            builder.addPacket(0, words, count);
        }
        if (oversized != 0) {
            const auto words = withOversizedPacket(builder, oversized);
            parser.feedEventList(reinterpret_cast<const MIDIEventList*>(words.data()));
        } else {
            parser.feedEventList(builder.list());
        }
        rig.render();
    }
    return 0;
}
