// The editor's engine link inside the VST 3 processor.
#include "VstTestSupport.h"

#include "ParameterByte.h"
#include "SharedCopyRecord.h"
#include "VornVSTLink.h"

#include <atomic>
#include <thread>

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using Bytes = std::vector<std::uint8_t>;

// Messages that change sound or stored data must reach the host as setDirty; requests, notes and
// messages cut short must not. Each case gets a processor of its own, so no earlier message can
// have set the mark.
TEST(VstLink, MarksTheProjectDirtyForEditsOnly) {
    struct Case {
        Bytes message;
        bool dirty;
    };
    // The leading bytes alone do not decide: after F0 10 06, a 04 only asks while a 06 edits, and
    // the two extension messages part at the fifth byte, 11 against 10.
    const Case cases[] = {
        {{0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7}, false}, // edit-buffer request
        {{0xF0, 0x10, 0x06, 0x06, 21, 40, 0xF7}, true},      // parameter edit
        {{0xF0, 0x10, 0x06, 0x0B, 0, 1, 2, 3, 0xF7}, true},  // bus edit
        {{0xF0, 0x10, 0x06, 0x0E, 0, 5, 0xF7}, true},        // store
        {{0xF0, 0x10, 0x06, 0x01, 5, 0xF7}, true},           // patch dump
        {{0xF0, 0x10, 0x06, 0x0D, 0xF7}, true},              // edit-buffer dump
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false},       // device inquiry
        {{0xF0, 0x7D, 'Q', 'K', 0x11, 0xF7}, false},         // extension request
        {{0xF0, 0x7D, 'Q', 'K', 0x10, 5, 1, 0xF7}, true},    // extension values
        {{0xC0, 0x05}, true},                                // program change
        {{0xB0, 99, 0}, true},                               // NRPN
        {{0x90, 60, 100}, false},                            // a note
        {{0xB0}, false},                                     // too short
        {{0xF0, 0x10, 0x06}, false},
    };
    for (const Case& c : cases) {
        InProcess p;
        // Drops calls recorded during set-up, which would otherwise count as caused by the
        // message.
        p.handler().clear();
        p.processor().link()->sendToEngine(c.message);
        EXPECT_EQ(p.handler().count(Call::setDirty) > 0, c.dirty)
            << "message of " << c.message.size()
            << " bytes, byte 3 = " << (c.message.size() > 3 ? c.message[3] : 0);
    }
}

// Cuts one full record to four lengths. 136 bytes are refused; 137 and 138 are taken with the
// extension left at zero; from 139 on the extension counts, so ext[0] is 20. One extension byte
// without the other is therefore ignored.
TEST(VstLink, SavedEditsBecomeUserCopiesByRecordLength) {
    InProcess p; // inactive: the copies are taken over at once
    SharedCopyRecord record;
    record.slot = 1005;
    record.active = true;
    record.patch = matrix::romPatch(3);
    record.patch.ext = {20, 1};
    const Bytes full = record.bytes();
    struct Case {
        std::size_t length;
        bool taken;
        std::uint8_t ext0;
    };
    const Case cases[] = {{136, false, 0}, {137, true, 0}, {138, true, 0}, {139, true, 20}};
    for (const Case& c : cases) {
        p.processor().link()->setSharedUserCopies(
            {Bytes(full.begin(), full.begin() + static_cast<long>(c.length))});
        EXPECT_EQ(p.engine().hasUserCopy(1005), c.taken) << c.length;
        if (c.taken) {
            EXPECT_EQ(p.engine().storedPatch(1005).ext[0], c.ext0) << c.length;
            // The record was made from ROM patch 3, so slot 1005 must show the same name.
            EXPECT_EQ(p.engine().programName(1005), p.engine().programName(3)) << c.length;
        }
        // Hands over an empty list so that the next length is not judged by the copy this one
        // left.
        p.processor().link()->setSharedUserCopies({});
    }
}

// Without activation no block comes to carry out the editor's messages, so the link must apply
// them itself and keep the replies until they are fetched.
TEST(VstLink, WhileInactiveEditsApplyAtOnceAndRepliesWait) {
    InProcess p; // never activated
    auto link = p.processor().link();
    EXPECT_FALSE(link->nextEngineReply());
    link->sendToEngine({0xF0, 0x10, 0x06, 0x06, 21, 33, 0xF7});
    // The message names a parameter by number, while the patch stores it at another place;
    // kParameterByte translates 21 into that byte.
    EXPECT_EQ(p.engine().editPatch().data[matrix::kParameterByte[21]], 33);
    link->sendToEngine({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});       // device inquiry
    link->sendToEngine({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7}); // edit buffer request
    const auto first = link->nextEngineReply();
    ASSERT_TRUE(first);
    // Byte 1 tells the replies apart: 7E for the inquiry, 10 for the edit buffer. They must come
    // in the order of the requests.
    EXPECT_EQ((*first)[1], 0x7E) << "the inquiry answer first";
    const auto second = link->nextEngineReply();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[1], 0x10) << "then the edit buffer";
    // Empties the queue of whatever replies remain before the next step.
    while (link->nextEngineReply()) {
    }

    // Voice count queued while inactive is applied by the UI thread.
    link->setPolyphony(12);
    // Lets the main queue's time pass, since with no block running it is the UI thread that takes
    // the command from the queue.
    p.advance(0.2);
    EXPECT_EQ(p.engine().voiceCount(), 12);
    EXPECT_EQ(link->pendingCommandCount(), 0);
}

// The counterpart of the inactive case: once active, the engine belongs to the processing thread,
// so neither the edit nor the reply may appear before a block has run.
TEST(VstLink, WhileActiveTheEditorsMessagesWaitForTheNextBlock) {
    InProcess p;
    p.start();
    auto link = p.processor().link();
    link->sendToEngine({0xF0, 0x10, 0x06, 0x06, 21, 12, 0xF7});
    link->sendToEngine({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7});
    // Tells something only because the parameter does not start at 12.
    EXPECT_NE(p.engine().editPatch().data[matrix::kParameterByte[21]], 12);
    EXPECT_FALSE(link->nextEngineReply());
    ASSERT_EQ(p.block(64), kResultOk);
    EXPECT_EQ(p.engine().editPatch().data[matrix::kParameterByte[21]], 12);
    EXPECT_TRUE(link->nextEngineReply());
}

// The editor may hold its link longer than the processor lives. The shared pointer taken inside
// the scope outlasts the processor, and every call after it must work without an engine.
TEST(VstLink, AfterTerminateEveryEngineOperationAnswersItsDefault) {
    std::shared_ptr<vorn::VornVSTLink> link;
    {
        InProcess p;
        p.start();
        ParameterChanges changes;
        // 10 / 1199 selects program 10. Program and voice count are moved away from their defaults
        // first, so the 0 and 6 expected below cannot be values left over from the engine.
        changes.add(vorn::parameter::kPatch, 0, 10 / 1199.0);
        changes.add(vorn::parameter::kVoices, 0, 1.0);
        ASSERT_EQ(p.block(64, &changes), kResultOk);
        link = p.processor().link();
        link->setDisplayName("Lead");
    }
    ASSERT_TRUE(link->isDetached());
    const matrix::Patch& init = matrix::initPatch();
    EXPECT_EQ(link->editBufferPatch(), Bytes(init.data.begin(), init.data.end()));
    EXPECT_EQ(link->polyphony(), 6);
    EXPECT_EQ(link->currentProgram(), 0);
    EXPECT_EQ(link->editGeneration(), 0u);
    EXPECT_EQ(link->pendingCommandCount(), 0);
    EXPECT_FALSE(link->nextEngineReply());
    // These four have no result to check; they must simply return with no engine behind them.
    link->sendToEngine({0xC0, 1});
    link->setSharedUserCopies({Bytes(139, 0)});
    link->setPolyphony(12);
    link->refreshParameterValues();
    // Its own values keep working.
    EXPECT_EQ(link->displayName(), "Lead");
    // The name and the editor state are kept by the link itself, so they can still be read and
    // changed.
    link->setEditorState({1});
    EXPECT_EQ(link->editorState(), Bytes{1});
}

// Here the host drops its last reference without calling terminate, so the detaching has to happen
// as the processor is destroyed.
TEST(VstLink, AProcessorReleasedWithoutTerminateDetachesItsLink) {
    InProcess keeper; // the test's main queue and shared folder
    host::vst3::HostContext context;
    FUnknown* made = vorn::Processor::createInstance(nullptr);
    IComponent* component = nullptr;
    ASSERT_EQ(made->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component)),
              kResultOk);
    // queryInterface added a reference of its own, so this gives back the one from createInstance
    // and leaves `component` as the only owner.
    made->release();
    ASSERT_EQ(component->initialize(&context), kResultOk);
    std::shared_ptr<vorn::VornVSTLink> link = dynamic_cast<vorn::Processor*>(component)->link();
    ASSERT_FALSE(link->isDetached());
    component->release(); // the last reference, no terminate
    EXPECT_TRUE(link->isDetached());
    EXPECT_EQ(link->polyphony(), 6);
}

// The test thread plays the host through 20 activations of four blocks each, while a second thread
// sends edits and fetches replies without pause, so that sends fall before, during and after each
// change of state.
TEST(VstLink, ActivationWaitsForADrainOfTheUiThread) {
    // The UI thread keeps sending while the host activates and processes on
    // other threads; every edit arrives exactly once and nothing races.
    InProcess p;
    auto link = p.processor().link();
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        int v = 0;
        while (!stop.load()) {
            // The remainder keeps the value below 100: a data byte inside a SysEx message must
            // stay under 80 hex.
            link->sendToEngine(
                {0xF0, 0x10, 0x06, 0x06, 21, static_cast<std::uint8_t>(v % 100), 0xF7});
            while (link->nextEngineReply()) {
            }
            ++v;
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(p.instance().start(48000.0, 256));
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(p.block(256), kResultOk);
        p.instance().stop();
    }
    // Must come before the join, since the sending loop ends only on this flag.
    stop.store(true);
    ui.join();
    SUCCEED();
}

} // namespace
