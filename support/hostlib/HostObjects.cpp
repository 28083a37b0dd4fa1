/*
 * Implements the host objects declared in the header. Every class answers queryInterface the same
 * way: clear the out pointer, match FUnknown or its own interface ids, and hand back an added
 * reference. Attribute lists keep typed values keyed by id text. The memory stream reads and
 * writes a byte vector at a movable position. Parameter change lists reuse their queues across
 * clear(). The component handler and event list mostly append what they receive to public vectors
 * that callers read afterwards. HostApplication::createInstance is the one factory, making
 * messages and attribute lists on request.
 */
#include "hostlib/HostObjects.h"

#include "hostlib/Strings.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::host {
namespace {

// Adds a reference before the pointer goes out, so the caller owns one reference and must release
// it. Converting this to Face first picks the right base subobject when a class inherits several
// interfaces, as MemoryStream and ComponentHandler do.
template <typename Face> tresult answer(void** obj, Face* face) {
    face->addRef();
    *obj = face;
    return kResultOk;
}

// Compares a raw 16-byte interface id with a FUID's id.
bool same(const TUID a, const FUID& b) {
    return FUnknownPrivate::iidEqual(a, b);
}

} // namespace

// ---- AttributeList ----

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj) {
    // The out pointer is cleared before matching, so a kNoInterface answer leaves the caller
    // holding null rather than stale data.
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IAttributeList::iid)) return answer<IAttributeList>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value) {
    if (id == nullptr) return kInvalidArgument;
    // Assignment replaces whatever the id held before, of any kind, so setInt after setString
    // turns the attribute into an integer.
    values[id] = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value) {
    // A null id is treated as absent and gives kResultFalse, where the setters return
    // kInvalidArgument.
    auto it = id != nullptr ? values.find(id) : values.end();
    // A value stored under the id with another type also gives kResultFalse; no conversion between
    // integer and float is made.
    if (it == values.end() || !std::holds_alternative<int64>(it->second)) return kResultFalse;
    value = std::get<int64>(it->second);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value) {
    if (id == nullptr) return kInvalidArgument;
    values[id] = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value) {
    auto it = id != nullptr ? values.find(id) : values.end();
    if (it == values.end() || !std::holds_alternative<double>(it->second)) return kResultFalse;
    value = std::get<double>(it->second);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string) {
    if (id == nullptr) return kInvalidArgument;
    // Copies up to the first zero unit. A null string is stored as an empty string rather than
    // rejected.
    values[id] =
        string != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(string)) : std::u16string();
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    auto it = id != nullptr ? values.find(id) : values.end();
    if (it == values.end() || !std::holds_alternative<std::u16string>(it->second)) return kResultFalse;
    // The type check runs before this buffer check, so a missing id yields kResultFalse even with
    // a null buffer.
    if (string == nullptr || sizeInBytes < sizeof(TChar)) return kInvalidArgument;
    const std::u16string& text = std::get<std::u16string>(it->second);
    // One unit is kept for the terminator and the text is cut to fit. With sizeInBytes 10 there is
    // room for 5 units, so "hello" comes back as "hell" plus a zero; odd byte counts round down.
    const size_t units = std::min<size_t>(text.size(), sizeInBytes / sizeof(TChar) - 1);
    std::memcpy(string, text.data(), units * sizeof(TChar));
    string[units] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    // A null data pointer is accepted only together with a size of zero, which stores an empty
    // byte vector.
    if (id == nullptr || (data == nullptr && sizeInBytes != 0)) return kInvalidArgument;
    const char* bytes = static_cast<const char*>(data);
    values[id] = std::vector<char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    auto it = id != nullptr ? values.find(id) : values.end();
    if (it == values.end() || !std::holds_alternative<std::vector<char>>(it->second)) return kResultFalse;
    const std::vector<char>& bytes = std::get<std::vector<char>>(it->second);
    // The pointer refers into the stored vector, so it stays valid only until this id is set again
    // or the list is destroyed.
    data = bytes.data();
    sizeInBytes = static_cast<uint32>(bytes.size());
    return kResultOk;
}

// ---- Message ----

Message::Message() : attributes(owned(new AttributeList())) {}

tresult PLUGIN_API Message::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IMessage::iid)) return answer<IMessage>(obj, this);
    return kNoInterface;
}

// ---- HostApplication ----

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IHostApplication::iid))
        return answer<IHostApplication>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(String128 out) {
    if (out == nullptr) return kInvalidArgument;
    toString128(name, out);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    FUnknown* made = nullptr;
    // cid is matched against the interface ids of IMessage and IAttributeList, so those ids double
    // as the class ids this host can make.
    if (same(cid, IMessage::iid))
        made = static_cast<IMessage*>(new Message());
    else if (same(cid, IAttributeList::iid))
        made = static_cast<IAttributeList*>(new AttributeList());
    else
        return kNoInterface;
    // The new object starts with one reference, queryInterface adds a second for the caller, and
    // release drops the first. On success the caller therefore holds the only reference; when iid
    // is not supported, the release deletes the object and the query's failure code is returned.
    const tresult result = made->queryInterface(iid, obj);
    made->release();
    return result;
}

// ---- MemoryStream ----

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IBStream::iid)) return answer<IBStream>(obj, this);
    if (same(iid, ISizeableStream::iid)) return answer<ISizeableStream>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // The position may lie past the end after a seek. Available then clamps to zero and the read
    // succeeds with no bytes.
    const int64 available = std::max<int64>(0, static_cast<int64>(data.size()) - position);
    const int32 count = static_cast<int32>(std::min<int64>(numBytes, available));
    if (count > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(count));
    position += count;
    if (numBytesRead != nullptr) *numBytesRead = count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // Writing past the end grows the vector, and resize zero-fills any gap. With 4 bytes stored
    // and position 6, writing 2 bytes resizes to 8 and leaves bytes 4 and 5 zero.
    const size_t end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
    if (end > data.size()) data.resize(end);
    if (numBytes > 0) std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position += numBytes;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    // The mode picks the base the offset counts from; an unknown mode is rejected before the
    // position changes.
    if (mode == kIBSeekCur)
        base = position;
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(data.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // A resulting position before the start is refused and the position is left as it was;
    // positions past the end are allowed.
    if (base + pos < 0) return kInvalidArgument;
    position = base + pos;
    if (result != nullptr) *result = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize(int64& size) {
    size = static_cast<int64>(data.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize(int64 size) {
    if (size < 0) return kInvalidArgument;
    // Truncating or extending does not move the position, and any added bytes are zero.
    data.resize(static_cast<size_t>(size));
    return kResultOk;
}

// ---- ParamValueQueue ----

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IParamValueQueue::iid))
        return answer<IParamValueQueue>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= static_cast<int32>(points.size())) return kInvalidArgument;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Points stay ordered by offset; a point at an existing offset replaces it.
    auto it =
        std::find_if(points.begin(), points.end(), [&](const Point& p) { return p.offset >= sampleOffset; });
    // find_if stops at the first point whose offset is not below the new one. With offsets 0 and
    // 64 stored, adding 32 inserts at index 1 and reports 1; adding 64 afterwards overwrites the
    // value at index 2.
    if (it != points.end() && it->offset == sampleOffset) {
        it->value = value;
    } else {
        it = points.insert(it, Point{sampleOffset, value});
    }
    // Reports where the point now sits; later inserts at smaller offsets shift it.
    index = static_cast<int32>(it - points.begin());
    return kResultOk;
}

// ---- ParameterChanges ----

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IParameterChanges::iid))
        return answer<IParameterChanges>(obj, this);
    return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    // Bounded by used, not queues.size(), so queues kept from before clear() stay hidden.
    if (index < 0 || index >= used) return nullptr;
    return queues[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // Linear search over the active queues keeps one queue per parameter id.
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)]->id == id) {
            index = i;
            return queues[static_cast<size_t>(i)].get();
        }
    }
    // A new queue is allocated only when every kept queue is in use. Otherwise the next kept one
    // is taken and its id and points are reset below, which lets a grown list be refilled without
    // allocating.
    if (used == static_cast<int32>(queues.size())) queues.push_back(owned(new ParamValueQueue(id)));
    ParamValueQueue* queue = queues[static_cast<size_t>(used)].get();
    queue->id = id;
    queue->points.clear();
    index = used++;
    return queue;
}

void ParameterChanges::add(ParamID id, ParamValue value, int32 offset) {
    int32 index = 0;
    // The index from addParameterData is overwritten by addPoint with the point's index; only the
    // queue matters here.
    IParamValueQueue* queue = addParameterData(id, index);
    queue->addPoint(offset, value, index);
}

bool ParameterChanges::lastValue(ParamID id, ParamValue& value) const {
    for (int32 i = 0; i < used; ++i) {
        const ParamValueQueue& queue = *queues[static_cast<size_t>(i)];
        if (queue.id == id && !queue.points.empty()) {
            // Points are ordered by offset, so this is the value at the highest offset, not
            // necessarily the one added last.
            value = queue.points.back().value;
            return true;
        }
    }
    return false;
}

void ParameterChanges::clear() {
    // Points are emptied but the queues and their storage remain for addParameterData to reuse.
    for (int32 i = 0; i < used; ++i)
        queues[static_cast<size_t>(i)]->points.clear();
    used = 0;
}

// ---- ComponentHandler ----

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is answered through the IComponentHandler base, so every FUnknown query on one
    // object yields the same pointer.
    if (same(iid, FUnknown::iid) || same(iid, IComponentHandler::iid))
        return answer<IComponentHandler>(obj, this);
    if (same(iid, IComponentHandler2::iid)) return answer<IComponentHandler2>(obj, this);
    if (same(iid, IUnitHandler::iid)) return answer<IUnitHandler>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    // Edits are appended in call order with no pairing check; a caller can verify begin, perform
    // and end sequencing from the record.
    edits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    edits.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    edits.push_back({'e', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    // Flags are kept exactly as passed, one entry per call.
    restarts.push_back(flags);
    return kResultOk;
}

// Only the count is kept; the state argument is ignored.
tresult PLUGIN_API ComponentHandler::setDirty(TBool) {
    ++dirtyCalls;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) {
    // Every request to open an editor is declined.
    return kResultFalse;
}

// ---- EventList ----

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (same(iid, FUnknown::iid) || same(iid, IEventList::iid)) return answer<IEventList>(obj, this);
    return kNoInterface;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    // The index is checked against the current size, and the event is copied out.
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
    // Appended without sorting by sampleOffset, so events stay in the order they were added.
    events.push_back(e);
    return kResultOk;
}

void EventList::noteOn(int32 frame, int16 pitch, float velocity) {
    // Value-initialising the Event zeroes bus, channel, flags and every field not set below.
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = frame;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // A note id of -1 means no note id is given.
    e.noteOn.noteId = -1;
    events.push_back(e);
}

void EventList::noteOff(int32 frame, int16 pitch) {
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = frame;
    e.noteOff.pitch = pitch;
    e.noteOff.noteId = -1;
    events.push_back(e);
}

} // namespace tovik::host
