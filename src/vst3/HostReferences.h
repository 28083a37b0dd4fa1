#pragma once
// The references a plug-in object keeps on host objects (the host application, the component
// handler, the connected peer): one reference for every pointer held, taken when the pointer is
// stored and given back when it is replaced or dropped.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace tovik {

// Holds next in place of what held pointed to; nothing happens when it is the same object.
template <typename Interface> void holdReference(Interface*& held, Interface* next) {
    if (next == held) return;
    if (next != nullptr) next->addRef();
    if (held != nullptr) held->release();
    held = next;
}

// Gives back the reference of held and forgets it.
template <typename Interface> void dropReference(Interface*& held) {
    if (held != nullptr) held->release();
    held = nullptr;
}

// Holds what object answers for Interface (the answer's own reference), or nothing when it has
// no such interface; the reference held before is given back either way.
template <typename Interface> void holdQueried(Interface*& held, Steinberg::FUnknown* object) {
    Interface* answer = nullptr;
    if (object != nullptr &&
        object->queryInterface(Interface::iid, reinterpret_cast<void**>(&answer)) != Steinberg::kResultOk)
        answer = nullptr;
    if (held != nullptr) held->release();
    held = answer;
}

// IConnectionPoint::disconnect: null or the connected peer ends the connection, any other
// object is not ours to disconnect.
inline void disconnectPeer(Steinberg::Vst::IConnectionPoint*& peer, Steinberg::Vst::IConnectionPoint* other) {
    if (other != nullptr && other != peer) return;
    dropReference(peer);
}

} // namespace tovik
