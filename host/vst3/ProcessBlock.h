/*
 * Declares the host-side objects that a process call receives as its input parameter changes and
 * input events. The host clears them, fills them through the plain C++ methods, and passes them to
 * the plug-in, which reads them back through the VST 3 interfaces. They can be reused from block
 * to block, provided they are cleared before refilling, because adding only appends. Their
 * reference counts are fixed, so the host's own scope decides how long they live.
 */
#pragma once

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <utility>
#include <vector>

namespace host::vst3 {

// The host's parameter points of one block, one queue per parameter, in the
// order the queues were added. Owned by the host; not reference counted.
class ParameterValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    // The id is set once here; ParameterChanges relies on it to recognise the queue when more
    // points arrive.
    explicit ParameterValueQueue(Steinberg::Vst::ParamID id) : id_(id) {}
    virtual ~ParameterValueQueue() = default;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Appends and reports the new point's position through `index`; a point at an offset already
    // present is kept beside the older one, not merged.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset,
                                           Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;
    // A constant answer: release destroys nothing, so the object may sit on the stack or in a
    // unique_ptr.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id_;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points_;
};

// The set of queues for one block. It owns them and lends out raw pointers, both to the plug-in
// and to its own `add`.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    ParameterChanges() = default;
    virtual ~ParameterChanges() = default;

    // A point for `id` (its queue is made on the first point).
    void add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset,
             Steinberg::Vst::ParamValue value);
    // Destroys the queues, so pointers obtained from getParameterData or addParameterData must not
    // be used afterwards.
    void clear() { queues_.clear(); }
    bool empty() const { return queues_.empty(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    // Null when `index` is outside 0 to getParameterCount() - 1.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // Returns the existing queue when `id` has one, so calling it twice with the same id does not
    // raise the count.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Held by pointer so that a queue's address stays the same when the vector grows; a plug-in or
    // caller may still hold it.
    std::vector<std::unique_ptr<ParameterValueQueue>> queues_;
};

// The host's events of one block, in the order added.
class EventList final : public Steinberg::Vst::IEventList {
public:
    EventList() = default;
    virtual ~EventList() = default;

    // Drops the event records; sysex bytes belong to the caller and are not touched.
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    // Convenience makers; velocities and pressures are 0..1.
    void noteOn(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch,
                float velocity);
    void noteOff(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch,
                 float velocity);
    void polyPressure(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch,
                      float pressure);
    // `bytes` must outlive the block.
    void sysex(Steinberg::int32 offset, const std::vector<Steinberg::uint8>& bytes);

    Steinberg::int32 PLUGIN_API getEventCount() override;
    // Copies the event into `event`, or returns kResultFalse and leaves it alone when the index is
    // out of range.
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index,
                                           Steinberg::Vst::Event& event) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& event) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Kept in the order of the calls, with no sorting by sample offset.
    std::vector<Steinberg::Vst::Event> events_;
};

} // namespace host::vst3
