#pragma once
// The built bundle, loaded once per test program exactly as a host loads it, and small helpers
// for creating its objects through the factory.

#include "hostlib/HostObjects.h"
#include "hostlib/Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

namespace tovik::test {

const host::Module& bundle();
std::string bundlePath();

// A fresh object of the class (index 0 processor, 1 controller) asked for interface T; null on
// failure. The caller owns the only reference.
template <typename T> Steinberg::IPtr<T> create(int classIndex) {
    const auto classes = bundle().classes();
    T* obj = nullptr;
    if (bundle().factory()->createInstance(classes.at(static_cast<size_t>(classIndex)).info.cid, T::iid,
                                           reinterpret_cast<void**>(&obj)) != Steinberg::kResultOk)
        return nullptr;
    return Steinberg::owned(obj);
}

// The reference count of obj, read by a matched addRef/release pair.
inline Steinberg::uint32 refCount(Steinberg::FUnknown* obj) {
    const Steinberg::uint32 count = obj->addRef();
    obj->release();
    return count - 1;
}

// A connection point that only counts what is done to it; tests that look into the messages
// override notify.
class CountingPoint : public Steinberg::Vst::IConnectionPoint, public host::RefCounted {
  public:
    virtual ~CountingPoint() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT
    Steinberg::tresult PLUGIN_API connect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage*) override {
        ++messages;
        return Steinberg::kResultOk;
    }
    int messages = 0;
};

std::string narrow(const Steinberg::char16* text, size_t units = 128);

} // namespace tovik::test
