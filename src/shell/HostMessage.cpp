/*
 * Implements a message that needs nothing from the host: one object is both the IMessage and its
 * own attribute list, and its fixed slots mean no setter allocates. Every setter goes through
 * entryForWrite, which reuses the slot with the same name or claims another, then stores numbers
 * as printed text and strings as ASCII. Getters look the slot up with find and parse that text
 * back. setBinary adds no terminator, so a full 1024-byte value may hold no zero byte, and text()
 * checks for one before treating a value as text.
 */
#include "shell/HostMessage.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

// Names compare on their first 31 characters, as that is all that is kept.
bool sameName(const char* stored, const char* id) {
    // kNameSize - 1 is 31, the most copyText keeps of a name, so two ids that differ only after
    // character 31 share one slot.
    return std::strncmp(stored, id, HostMessage::kNameSize - 1) == 0;
}

// Copies at most capacity - 1 bytes and always terminates, so capacity must be at least 1; a
// 40-character source in a 32-byte name keeps 31.
void copyText(char* dest, size_t capacity, const char* src) {
    size_t n = 0;
    while (n + 1 < capacity && src[n] != 0) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = 0;
}

} // namespace

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is answered with the IMessage base, so every request for the base identity yields
    // the same pointer.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IMessage::iid))
        *obj = static_cast<IMessage*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
        *obj = static_cast<IAttributeList*>(this);
    else
        return kNoInterface;
    // The returned pointer carries its own reference, which the caller must release.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API HostMessage::addRef() {
    return static_cast<uint32>(refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32 PLUGIN_API HostMessage::release() {
    const int32_t count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

void PLUGIN_API HostMessage::setMessageID(FIDString id) {
    copyText(messageId, sizeof(messageId), id != nullptr ? id : "");
}

HostMessage::Attribute& HostMessage::entryForWrite(AttrID id) {
    const char* name = id != nullptr ? id : "";
    for (Attribute& a : attributeSlots)
        if (a.used && sameName(a.name, name)) return a;
    // When all eight slots are taken, a new name evicts whatever the last slot held.
    Attribute* entry = &attributeSlots[kAttributeCount - 1];
    for (Attribute& a : attributeSlots) {
        if (!a.used) {
            entry = &a;
            break;
        }
    }
    entry->used = true;
    copyText(entry->name, sizeof(entry->name), name);
    // The old value is cleared, so a shorter text or binary value leaves no stale bytes behind it.
    std::memset(entry->value, 0, sizeof(entry->value));
    entry->length = 0;
    return *entry;
}

const HostMessage::Attribute* HostMessage::find(AttrID id) const {
    if (id == nullptr) return nullptr;
    for (const Attribute& a : attributeSlots)
        if (a.used && sameName(a.name, id)) return &a;
    return nullptr;
}

void HostMessage::setText(AttrID id, const char* text) {
    Attribute& a = entryForWrite(id);
    copyText(reinterpret_cast<char*>(a.value), sizeof(a.value), text);
    // The length counts the terminator: "42" gives 3, and an empty text gives 1.
    a.length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(a.value))) + 1;
}

const char* HostMessage::text(AttrID id) const {
    const Attribute* a = find(id);
    if (a == nullptr) return nullptr;
    // Binary values are not terminated; read at most the stored bytes.
    const char* value = reinterpret_cast<const char*>(a->value);
    // The value[0] == 0 test makes an empty text count as absent, so getInt and getFloat return
    // kResultFalse for it.
    if (a->length <= 0 || value[0] == 0 || std::memchr(value, 0, kValueSize) == nullptr) return nullptr;
    return value;
}

tresult PLUGIN_API HostMessage::setInt(AttrID id, int64 value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    setText(id, text);
    return kResultOk;
}

tresult PLUGIN_API HostMessage::getInt(AttrID id, int64& value) {
    const char* t = text(id);
    if (t == nullptr) return kResultFalse;
    value = static_cast<int64>(std::strtoll(t, nullptr, 10));
    return kResultOk;
}

tresult PLUGIN_API HostMessage::setFloat(AttrID id, double value) {
    char text[40];
    // Nine significant digits: 0.1234567891 is stored as 0.123456789, so getFloat can differ from
    // the value set in the later digits.
    std::snprintf(text, sizeof(text), "%.9g", value);
    setText(id, text);
    return kResultOk;
}

tresult PLUGIN_API HostMessage::getFloat(AttrID id, double& value) {
    const char* t = text(id);
    if (t == nullptr) return kResultFalse;
    value = std::strtod(t, nullptr);
    return kResultOk;
}

tresult PLUGIN_API HostMessage::setString(AttrID id, const TChar* string) {
    char text[kValueSize] = {};
    if (string != nullptr) {
        for (int i = 0; i < kValueSize - 1 && string[i] != 0; ++i) {
            const TChar unit = string[i];
            // Units outside 1..127 become '?', so each character takes exactly one byte.
            text[i] = unit >= 1 && unit <= 127 ? static_cast<char>(unit) : '?';
        }
    }
    setText(id, text);
    return kResultOk;
}

tresult PLUGIN_API HostMessage::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    if (string == nullptr || sizeInBytes < 2) return kInvalidArgument;
    const Attribute* a = find(id);
    const char* value = a != nullptr ? reinterpret_cast<const char*>(a->value) : "";
    // This is the room in TChars minus the terminator: 10 bytes hold 5 units, so at most 4
    // characters plus the zero. An unknown id gives an empty string with kResultOk.
    const uint32 capacity = sizeInBytes / 2 - 1;
    uint32 n = 0;
    // The kValueSize bound stops the read at the slot's end when a binary value has no zero byte.
    for (; n < capacity && n < static_cast<uint32>(kValueSize) && value[n] != 0; ++n)
        string[n] = static_cast<TChar>(static_cast<unsigned char>(value[n]));
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostMessage::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    Attribute& a = entryForWrite(id);
    // Oversized data is cut to kValueSize: of 1500 bytes, the first 1024 are stored.
    const uint32 size = sizeInBytes < static_cast<uint32>(kValueSize) ? sizeInBytes : kValueSize;
    if (data != nullptr && size != 0) std::memcpy(a.value, data, size);
    a.length = static_cast<int32_t>(size);
    return kResultOk;
}

tresult PLUGIN_API HostMessage::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const Attribute* a = find(id);
    if (a == nullptr) {
        data = nullptr;
        sizeInBytes = 0;
        return kResultFalse;
    }
    // The pointer is into the slot itself and stays valid only while the message lives and that
    // slot is not rewritten.
    data = a->value;
    sizeInBytes = static_cast<uint32>(a->length);
    return kResultOk;
}

} // namespace tovik
