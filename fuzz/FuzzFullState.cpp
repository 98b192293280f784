// A unit's full state as a host restores it from a project: binary property
// list bytes, decoded and handed to the instrument. Whatever it takes, the
// property list must encode to bytes that decode to the same encoding, and
// the unit's own state afterwards must encode and decode.
// Input: the property list bytes.
#include "FuzzInput.h"
#include "MatrixAudioUnit.h"
#include "foundation/MainQueue.h"
#include "foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using foundation::PropertyList;
    const std::optional<PropertyList> state = PropertyList::decodeBinary({data, size});
    if (!state) return 0;
    const PropertyList::Data encoded = state->encodeBinary();
    const std::optional<PropertyList> decoded = PropertyList::decodeBinary(encoded);
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(decoded->encodeBinary() == encoded);

    MatrixAudioUnit unit;
    unit.setFullState(*state);
    foundation::MainQueue::shared().runDue();
    const PropertyList::Data after = unit.fullState().encodeBinary();
    FUZZ_CHECK(PropertyList::decodeBinary(after).has_value());
    return 0;
}
