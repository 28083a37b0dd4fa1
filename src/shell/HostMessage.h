#pragma once
// The message object the processor sends to its controller. It never asks the host for one:
// a fixed-size message with at most eight attributes of up to 1024 bytes each.

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>

namespace tovik {

class HostMessage final : public Steinberg::Vst::IMessage, public Steinberg::Vst::IAttributeList {
  public:
    static constexpr int kAttributeCount = 8;
    static constexpr int kNameSize = 32;
    static constexpr int kValueSize = 1024;
    static constexpr int kIdSize = 64;

    HostMessage() = default;
    HostMessage(const HostMessage&) = delete;
    HostMessage& operator=(const HostMessage&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IMessage
    Steinberg::FIDString PLUGIN_API getMessageID() override { return messageId; }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    // IAttributeList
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

  private:
    ~HostMessage() = default;

    struct Attribute {
        bool used = false;
        char name[kNameSize] = {};
        uint8_t value[kValueSize] = {};
        int32_t length = 0;
    };

    // The entry a setter writes: same name, else the first free one, else the last one.
    Attribute& entryForWrite(AttrID id);
    const Attribute* find(AttrID id) const;
    void setText(AttrID id, const char* text);
    // The stored text of id, or null when there is none or it is empty.
    const char* text(AttrID id) const;

    std::atomic<int32_t> refCount{1};
    Attribute attributeSlots[kAttributeCount];
    char messageId[kIdSize] = {};
};

} // namespace tovik
