/*
 * Declares the host-side objects and the reference counting they share. Each class derives from
 * one or more SDK interfaces plus RefCounted, and gains addRef and release from one macro. State
 * is kept in public members, such as the attribute map, the stream's bytes and position, and the
 * recorded edits and events. Callers can therefore fill or inspect objects directly as well as
 * through the interfaces. Objects must be created with new, since release deletes them, and
 * owned() takes over their starting reference.
 */
#pragma once
// Host-side objects a plug-in expects to be given: the host application (which also makes
// messages), messages with attribute lists, a memory stream, parameter change lists and a
// component handler that records edits. Enough of a host for tests and command-line tools.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tovik::host {

// Reference count shared by every host object; the object starts with one reference.
class RefCounted {
  public:
    // A snapshot of the count; another thread may change it right after.
    Steinberg::uint32 refs() const { return refCount.load(); }

  protected:
    // Atomic, so addRef and release from different threads keep the count exact.
    std::atomic<Steinberg::uint32> refCount{1};
};

// Expands to addRef and release inside each class. Release deletes the object when the count
// reaches zero, so every host object must be heap-allocated with new, and no pointer to it may be
// used after the last release.
#define TOVIK_HOST_REFCOUNT                                                                                  \
    Steinberg::uint32 PLUGIN_API addRef() override {                                                         \
        return ++refCount;                                                                                   \
    }                                                                                                        \
    Steinberg::uint32 PLUGIN_API release() override {                                                        \
        const Steinberg::uint32 count = --refCount;                                                          \
        if (count == 0) delete this;                                                                         \
        return count;                                                                                        \
    }

// Stores attributes of four kinds under string ids; a getter succeeds only when the stored value
// has the requested kind.
class AttributeList final : public Steinberg::Vst::IAttributeList, public RefCounted {
  public:
    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<char>>;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data,
                                            Steinberg::uint32& sizeInBytes) override;

    // Keys are copies of the id text, so the caller's id strings need not outlive the list.
    std::map<std::string, Value> values;
};

// A message that owns its id text and its attribute list.
class Message final : public Steinberg::Vst::IMessage, public RefCounted {
  public:
    Message();
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id becomes the empty string; otherwise the text is copied.
    void PLUGIN_API setMessageID(Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
    // Returned without an added reference; the list lives as long as the message holds it.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes.get(); }

    std::string id;
    // Set in the constructor, so a freshly built message always has a list.
    Steinberg::IPtr<AttributeList> attributes;
};

// Reports a fixed name to the plug-in and makes messages and attribute lists for it.
class HostApplication final : public Steinberg::Vst::IHostApplication, public RefCounted {
  public:
    explicit HostApplication(std::string name = "Dicewright test host") : name(std::move(name)) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 out) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                                 void** obj) override;

    // Converted to the 128-unit UTF-16 string by getName.
    std::string name;
};

// A growable byte stream, read and written at its current position.
class MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream, public RefCounted {
  public:
    MemoryStream() = default;
    // Starts at position 0 over the given bytes, so they can be read back from the start.
    explicit MemoryStream(std::vector<char> bytes) : data(std::move(bytes)) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;

    // Public so callers can inspect what a plug-in wrote or preload what it will read.
    std::vector<char> data;
    // Not clamped to data.size(); seek may move it past the end.
    Steinberg::int64 position = 0;
};

// The points of one parameter within a block, kept sorted by sample offset.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue, public RefCounted {
  public:
    explicit ParamValueQueue(Steinberg::Vst::ParamID id) : id(id) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override {
        return static_cast<Steinberg::int32>(points.size());
    }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    // Public, and rewritten by ParameterChanges when a kept queue is reused for another parameter.
    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
};

// Input or output parameter changes of one process call. Queues are kept after clear() so that
// an output list can be reused on the audio thread without allocating once it has grown.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges, public RefCounted {
  public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    // One point for id at offset (adds the queue if needed).
    void add(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 offset = 0);
    // The last value of id's queue, if there is one.
    bool lastValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value) const;
    void clear();

    // Kept queues, of which only the first used are active; entries past used keep stale ids until
    // reused.
    std::vector<Steinberg::IPtr<ParamValueQueue>> queues;
    // Number of active queues, which getParameterCount reports.
    Steinberg::int32 used = 0;
};

// Records the edits a controller reports to the host.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler,
                               public Steinberg::Vst::IComponentHandler2,
                               public Steinberg::Vst::IUnitHandler,
                               public RefCounted {
  public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    // Group edits are accepted and otherwise ignored.
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override {
        return Steinberg::kResultOk;
    }
    // Each program list change is recorded by list id; the program index is ignored.
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId,
                                                          Steinberg::int32) override {
        programListChanges.push_back(listId);
        return Steinberg::kResultOk;
    }

    // One recorded call; value is 0.0 for begin and end.
    struct Edit {
        char kind; // 'b' begin, 'p' perform, 'e' end
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };
    // In call order, across all parameters.
    std::vector<Edit> edits;
    std::vector<Steinberg::int32> restarts;
    std::vector<Steinberg::Vst::ProgramListID> programListChanges;
    // Counts setDirty calls, whatever state was passed.
    int dirtyCalls = 0;
};

// The events of one block, in the order they were added.
class EventList final : public Steinberg::Vst::IEventList, public RefCounted {
  public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT
    Steinberg::int32 PLUGIN_API getEventCount() override {
        return static_cast<Steinberg::int32>(events.size());
    }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    // Copies the event as given, with no checks on its type or offset.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    // A note-on of bus 0, channel 0.
    void noteOn(Steinberg::int32 frame, Steinberg::int16 pitch, float velocity = 0.8f);
    void noteOff(Steinberg::int32 frame, Steinberg::int16 pitch);

    // Public so a caller can build or read the block directly.
    std::vector<Steinberg::Vst::Event> events;
};

} // namespace tovik::host
