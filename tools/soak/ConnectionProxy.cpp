/*
 * Stands between the processor's and the controller's connection points. notify counts each
 * message, then either forwards it unchanged or, when copyMessages is set, rebuilds it as a host
 * Message carrying only the seed, chaos and chain attributes. connect and disconnect accept any
 * argument and do nothing.
 */
#include "ConnectionProxy.h"

#include "session/ChainMessage.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::soak {

// The reference taken here is given back in the destructor; destination must not be null.
ConnectionProxy::ConnectionProxy(IConnectionPoint* destination) : destination(destination) {
    destination->addRef();
}

ConnectionProxy::~ConnectionProxy() {
    destination->release();
}

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IConnectionPoint*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ConnectionProxy::notify(IMessage* message) {
    if (message == nullptr) return kInvalidArgument;
    // Counted before forwarding, so a message that the destination rejects is still counted.
    ++delivered;
    if (!copyMessages) return destination->notify(message);

    // Any attribute other than these three is not carried into the copy.
    IPtr<host::Message> copy = owned(new host::Message());
    copy->setMessageID(message->getMessageID());
    if (IAttributeList* from = message->getAttributes()) {
        // sizeof text is a size in bytes, which is what getString takes: 256 for 128 UTF-16
        // characters.
        TChar text[128] = {};
        if (from->getString(kChainSeedAttribute, text, sizeof text) == kResultOk)
            copy->getAttributes()->setString(kChainSeedAttribute, text);
        double chaos = 0.0;
        if (from->getFloat(kChainChaosAttribute, chaos) == kResultOk)
            copy->getAttributes()->setFloat(kChainChaosAttribute, chaos);
        const void* data = nullptr;
        uint32 size = 0;
        if (from->getBinary(kChainAttribute, data, size) == kResultOk)
            copy->getAttributes()->setBinary(kChainAttribute, data, size);
    }
    return destination->notify(copy.get());
}

} // namespace tovik::soak
