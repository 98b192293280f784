/*
 * Implements the containers that carry one block's parameter points and events to a plug-in. The
 * parameter side nests: a ParameterChanges finds or makes the queue of an id, and the queue
 * appends points to it. EventList keeps flat copies of its events, built by the maker functions or
 * handed in through addEvent. Reads by index are range-checked, and one shared helper answers the
 * interface queries of the three classes.
 */
#include "ProcessBlock.h"

namespace host::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Hands out `self` without calling addRef, since these objects do not count references. A match on
// FUnknown gives the same pointer as a match on the interface itself; for other ids `*object` is
// set to null so that the caller holds no stale pointer.
template <typename Interface>
tresult answer(Interface* self, const TUID interfaceId, void** object) {
    if (FUnknownPrivate::iidEqual(interfaceId, Interface::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid)) {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace

int32 PLUGIN_API ParameterValueQueue::getPointCount() {
    return static_cast<int32>(points_.size());
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset,
                                                 ParamValue& value) {
    // On a bad index both output arguments keep their old values, so the caller must look at the
    // result before using them.
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    sampleOffset = points_[static_cast<std::size_t>(index)].first;
    value = points_[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value,
                                                 int32& index) {
    // The index is taken before the append: with two points stored, the new one gets index 2.
    // Points stay in the order of the calls and are not sorted by offset, so callers add them in
    // time order.
    index = getPointCount();
    points_.emplace_back(sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID interfaceId, void** object) {
    return answer<IParamValueQueue>(this, interfaceId, object);
}

// The queue needs no null check, because addParameterData returns either an existing queue or a
// new one.
void ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    int32 point = 0;
    queue->addPoint(sampleOffset, value, point);
}

int32 PLUGIN_API ParameterChanges::getParameterCount() {
    return static_cast<int32>(queues_.size());
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // A linear search keeps one queue per id: a second point for the same parameter joins the
    // first one's queue, and `index` names that queue.
    for (std::size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<int32>(i);
            return queues_[i].get();
        }
    index = getParameterCount();
    queues_.push_back(std::make_unique<ParameterValueQueue>(id));
    return queues_.back().get();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID interfaceId, void** object) {
    return answer<IParameterChanges>(this, interfaceId, object);
}

void EventList::noteOn(int32 offset, int16 channel, int16 pitch, float velocity) {
    // Value initialisation zeroes the fields not set below, such as the bus index and the flags.
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // -1 means that the note carries no id, so a note-off is matched to it by channel and pitch.
    e.noteOn.noteId = -1;
    events_.push_back(e);
}

void EventList::noteOff(int32 offset, int16 channel, int16 pitch, float velocity) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    events_.push_back(e);
}

void EventList::polyPressure(int32 offset, int16 channel, int16 pitch, float pressure) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kPolyPressureEvent;
    e.polyPressure.channel = channel;
    e.polyPressure.pitch = pitch;
    e.polyPressure.pressure = pressure;
    e.polyPressure.noteId = -1;
    events_.push_back(e);
}

void EventList::sysex(int32 offset, const std::vector<uint8>& bytes) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kDataEvent;
    e.data.type = DataEvent::kMidiSysEx;
    e.data.size = static_cast<uint32>(bytes.size());
    // Stores the address, not the contents, so the vector may be neither changed nor destroyed
    // while this event can still be read.
    e.data.bytes = bytes.data();
    events_.push_back(e);
}

int32 PLUGIN_API EventList::getEventCount() {
    return static_cast<int32>(events_.size());
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& event) {
    if (index < 0 || index >= getEventCount()) return kResultFalse;
    event = events_[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& event) {
    // Copies the event structure, but a data event's byte pointer still refers to the sender's
    // memory.
    events_.push_back(event);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID interfaceId, void** object) {
    return answer<IEventList>(this, interfaceId, object);
}

} // namespace host::vst3
