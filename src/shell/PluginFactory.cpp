/*
 * Answers the host's questions about the module's two classes and builds them on request. Every
 * class description starts as the wide record from describeClass. getClassInfo and getClassInfo2
 * copy its narrow fields and squeeze its UTF-16 text back to ASCII, while getClassInfoUnicode
 * returns it unchanged. createInstance matches the class id, makes a processor or controller and
 * hands over the requested interface. acquirePluginFactory makes one factory per module on first
 * use, and a module-level reference keeps it alive until unload.
 */
#include "shell/PluginFactory.h"

#include "controller/Controller.h"
#include "shell/ClassIds.h"
#include "shell/Processor.h"
#include "shell/ProductInfo.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace tovik {
namespace {

// Index 0 is the processor and index 1 the controller; each getClassInfo variant rejects any other
// index.
constexpr int32 kClassCount = 2;

// Copies at most capacity - 1 characters and zero-fills the rest of the field.
void copyNarrow(char8* dest, int capacity, const char* src) {
    std::memset(dest, 0, static_cast<size_t>(capacity));
    for (int i = 0; i < capacity - 1 && src[i] != 0; ++i)
        dest[i] = src[i];
}

// Each byte becomes one UTF-16 unit; the unsigned char cast turns byte 0xE9 into unit 0x00E9
// rather than a sign-extended 0xFFE9.
void widen(char16* dest, int capacity, const char* src) {
    std::memset(dest, 0, sizeof(char16) * static_cast<size_t>(capacity));
    for (int i = 0; i < capacity - 1 && src[i] != 0; ++i)
        dest[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
}

// Units from 128 up become '?', so only ASCII survives the trip back; 0x00E9 turns into '?'.
void narrow(char8* dest, int capacity, const char16* src) {
    std::memset(dest, 0, static_cast<size_t>(capacity));
    for (int i = 0; i < capacity - 1 && src[i] != 0; ++i)
        dest[i] = src[i] < 128 ? static_cast<char8>(src[i]) : '?';
}

// The wide record is the one source of every class description; the narrow ones derive from it.
void describeClass(int32 index, PClassInfoW& info) {
    // Zeroing the whole record first leaves each unset field empty and each text field terminated.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    // Any index other than 0 describes the controller, so callers check the range first.
    std::memcpy(info.cid, index == 0 ? processorClassId : controllerClassId, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    copyNarrow(info.category, PClassInfo::kCategorySize,
               index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass);

    char name[96] = {};
    std::strncat(name, kProductName, sizeof(name) - 1);
    // The append gets only the space left after the product name, so the combined name never
    // exceeds 95 characters before widen trims it to the record's name size.
    if (index == 1) std::strncat(name, kControllerNameSuffix, sizeof(name) - 1 - std::strlen(name));
    widen(info.name, PClassInfo::kNameSize, name);

    info.classFlags = 0;
    copyNarrow(info.subCategories, PClassInfo2::kSubCategoriesSize, kSubCategories);
    widen(info.vendor, PClassInfo2::kVendorSize, kVendor);
    widen(info.version, PClassInfo2::kVersionSize, kVersion);
    widen(info.sdkVersion, PClassInfo2::kVersionSize, kSdkVersion);
}

} // namespace

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // All four factory ids get the same IPluginFactory3 pointer, which serves the older factory
    // interfaces through its bases.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() {
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API PluginFactory::release() {
    // The module holds a reference of its own, so hosts releasing theirs do not destroy the
    // factory before unload.
    const int32 count = --refCount;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    copyNarrow(info->vendor, PFactoryInfo::kNameSize, kVendor);
    copyNarrow(info->url, PFactoryInfo::kURLSize, kVendorUrl);
    copyNarrow(info->email, PFactoryInfo::kEmailSize, kVendorEmail);
    // Declares the class strings Unicode, matching the records getClassInfoUnicode provides.
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() {
    return kClassCount;
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (info == nullptr || index < 0 || index >= kClassCount) return kInvalidArgument;
    PClassInfoW wide;
    describeClass(index, wide);
    // The narrow record is rebuilt from zero; category is already narrow in the wide record and is
    // copied byte for byte, while name needs narrowing.
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    std::memcpy(info->cid, wide.cid, sizeof(TUID));
    info->cardinality = wide.cardinality;
    std::memcpy(info->category, wide.category, sizeof(info->category));
    narrow(info->name, PClassInfo::kNameSize, wide.name);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (info == nullptr || index < 0 || index >= kClassCount) return kInvalidArgument;
    PClassInfoW wide;
    describeClass(index, wide);
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    std::memcpy(info->cid, wide.cid, sizeof(TUID));
    info->cardinality = wide.cardinality;
    std::memcpy(info->category, wide.category, sizeof(info->category));
    narrow(info->name, PClassInfo::kNameSize, wide.name);
    info->classFlags = wide.classFlags;
    // subCategories is narrow in the wide record as well, so it is copied unchanged.
    std::memcpy(info->subCategories, wide.subCategories, sizeof(info->subCategories));
    narrow(info->vendor, PClassInfo2::kVendorSize, wide.vendor);
    narrow(info->version, PClassInfo2::kVersionSize, wide.version);
    narrow(info->sdkVersion, PClassInfo2::kVersionSize, wide.sdkVersion);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (info == nullptr || index < 0 || index >= kClassCount) return kInvalidArgument;
    describeClass(index, *info);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // obj is cleared before this check, so even a rejected call leaves no stale pointer.
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;

    FUnknown* created = nullptr;
    // cid is compared as 16 raw bytes against the two class ids; any other id is refused with
    // kNoInterface.
    if (FUnknownPrivate::iidEqual(cid, processorClassId))
        created = static_cast<Vst::IComponent*>(new Processor());
    else if (FUnknownPrivate::iidEqual(cid, controllerClassId))
        created = static_cast<Vst::IEditController*>(new Controller());
    else
        return kNoInterface;

    // The caller ends up with the only reference; a refused interface destroys the object again.
    const tresult result = created->queryInterface(iid, obj);
    created->release();
    return result;
}

// The host context is neither stored nor queried.
tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) {
    return kResultOk;
}

namespace {

// Holds the module's own reference; released when the module is unloaded.
struct FactoryHolder {
    PluginFactory* factory = nullptr;
    // call_once keeps concurrent first calls from building two factories.
    std::once_flag once;
    // Runs when the module unloads and drops only the module's reference; a host still holding its
    // own keeps the object alive.
    ~FactoryHolder() {
        if (factory != nullptr) factory->release();
    }
};

FactoryHolder factoryHolder;

} // namespace

PluginFactory* acquirePluginFactory() {
    // The first call creates the factory with count 1, which is the module's reference; the addRef
    // below raises it to 2 for the caller, and each later call adds one more.
    std::call_once(factoryHolder.once, [] { factoryHolder.factory = new PluginFactory(); });
    factoryHolder.factory->addRef();
    return factoryHolder.factory;
}

} // namespace tovik
