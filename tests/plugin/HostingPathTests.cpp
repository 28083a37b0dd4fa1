// The two objects hosted the way the VST 3 SDK's own hosting classes and the hosts built on them
// do it: the interface faces each object hands out, the start-up order with a connection proxy
// between them, and the orders real hosts use before the first setupProcessing, where the
// controller and any saved project must already hold the sound that will play.

#include "Bundle.h"
#include "Playing.h"

#include "model/ParameterCodec.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include "hostlib/HostObjects.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::host::ComponentHandler;
using tovik::host::HostApplication;
using tovik::host::MemoryStream;
using tovik::test::create;
using tovik::test::refCount;

namespace {

// The host-side go-between of the SDK's ConnectionProxy: the plug-in object is connected to the
// proxy, and whatever it sends is passed on to the other object.
class ConnectionProxy final : public IConnectionPoint, public tovik::host::RefCounted {
  public:
    explicit ConnectionProxy(IConnectionPoint* source) : source(source) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid)) {
            *obj = static_cast<IConnectionPoint*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT

    // Host side: link source to destination through this proxy.
    tresult link(IConnectionPoint* destination) {
        target = destination;
        return source->connect(this);
    }
    tresult unlink() {
        const tresult result = source->disconnect(this);
        target = nullptr;
        return result;
    }

    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultFalse; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override {
        if (message == nullptr || target == nullptr) return kResultFalse;
        forwarded.emplace_back(message->getMessageID() != nullptr ? message->getMessageID() : "");
        return target->notify(message);
    }

    IConnectionPoint* source;
    IConnectionPoint* target = nullptr;
    std::vector<std::string> forwarded;
};

std::vector<char> saveState(IComponent* component) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    EXPECT_EQ(component->getState(stream.get()), kResultOk);
    return stream->data;
}

// The chain the controller shows through its slot parameters, in the chain record's form.
tovik::Chain controllerChain(IEditController* controller) {
    tovik::Chain chain{};
    for (int k = 0; k < tovik::kMaxSlots; ++k) {
        const int32_t type =
            tovik::moduleTypeFromValue(controller->getParamNormalized(tovik::slotTypeParamId(k)));
        chain.slots[k].type = type;
        if (type != 0) chain.count = k + 1;
        for (int j = 0; j < tovik::kSlotValues; ++j) {
            const auto id = static_cast<ParamID>(tovik::slotValueParamId(k, j));
            chain.slots[k].values[j] =
                type != 0 ? static_cast<float>(controller->getParamNormalized(id)) : 0.0f;
        }
    }
    return chain;
}

uint32_t controllerSeed(IEditController* controller) {
    return tovik::seedFromValues(controller->getParamNormalized(tovik::kParamSeedHigh),
                                 controller->getParamNormalized(tovik::kParamSeedLow));
}

// Slot by slot: the controller's parameters against a chain the processor saved.
::testing::AssertionResult showsChain(IEditController* controller, const tovik::Chain& expected) {
    const tovik::Chain shown = controllerChain(controller);
    if (shown.count != expected.count)
        return ::testing::AssertionFailure()
               << "controller shows " << shown.count << " slots, processor plays " << expected.count;
    for (int k = 0; k < expected.count; ++k) {
        if (shown.slots[k].type != expected.slots[k].type)
            return ::testing::AssertionFailure() << "slot " << k + 1 << ": module " << shown.slots[k].type
                                                 << " shown, " << expected.slots[k].type << " played";
        for (int j = 0; j < tovik::kSlotValues; ++j)
            if (std::fabs(shown.slots[k].values[j] - expected.slots[k].values[j]) > 1e-6f)
                return ::testing::AssertionFailure()
                       << "slot " << k + 1 << " value " << j + 1 << ": " << shown.slots[k].values[j]
                       << " shown, " << expected.slots[k].values[j] << " played";
    }
    return ::testing::AssertionSuccess();
}

// One processor and one controller, created and joined as the SDK's hosting classes do it.
struct HostedPair {
    explicit HostedPair(bool initializeController = true) {
        host = owned(new HostApplication());
        component = create<IComponent>(0);
        FUnknownPtr<IPluginBase> componentBase(component);
        EXPECT_TRUE(componentBase) << "the SDK's PlugProvider initializes through IPluginBase";
        if (componentBase) componentBase->initialize(static_cast<IHostApplication*>(host.get()));
        processor = FUnknownPtr<IAudioProcessor>(component);

        TUID controllerCid = {};
        EXPECT_EQ(component->getControllerClassId(controllerCid), kResultOk);
        IEditController* made = nullptr;
        EXPECT_EQ(tovik::test::bundle().factory()->createInstance(controllerCid, IEditController::iid,
                                                                  reinterpret_cast<void**>(&made)),
                  kResultOk);
        controller = owned(made);
        FUnknownPtr<IPluginBase> controllerBase(controller);
        EXPECT_TRUE(controllerBase);
        if (controllerBase && initializeController)
            controllerBase->initialize(static_cast<IHostApplication*>(host.get()));

        componentPoint = FUnknownPtr<IConnectionPoint>(component);
        controllerPoint = FUnknownPtr<IConnectionPoint>(controller);
        toController = owned(new ConnectionProxy(componentPoint));
        toComponent = owned(new ConnectionProxy(controllerPoint));
        handler = owned(new ComponentHandler());
        buffers = std::make_unique<tovik::host::ProcessBuffers>(2, 2, 512, kSample32);
    }
    ~HostedPair() {
        if (connected) disconnect();
        controller->setComponentHandler(nullptr);
        FUnknownPtr<IPluginBase>(controller)->terminate();
        FUnknownPtr<IPluginBase>(component)->terminate();
    }

    void connect() {
        EXPECT_EQ(toController->link(controllerPoint), kResultOk);
        EXPECT_EQ(toComponent->link(componentPoint), kResultOk);
        connected = true;
    }
    void disconnect() {
        toController->unlink();
        toComponent->unlink();
        connected = false;
    }
    void handState() {
        IPtr<MemoryStream> stream = owned(new MemoryStream(saveState(component)));
        EXPECT_EQ(controller->setComponentState(stream.get()), kResultOk);
    }
    void start() {
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        component->setActive(true);
        processor->setProcessing(true);
    }
    // One block. Like a host, changes go to both objects, and what the processor reports back
    // reaches the controller.
    void block(const std::map<int32, double>& params = {}) {
        ProcessData& data = buffers->prepare(512);
        for (const auto& [id, value] : params) {
            buffers->inputChanges->add(static_cast<ParamID>(id), value);
            controller->setParamNormalized(static_cast<ParamID>(id), value);
        }
        EXPECT_EQ(processor->process(data), kResultOk);
        for (int32 i = 0; i < buffers->outputChanges->getParameterCount(); ++i) {
            IParamValueQueue* queue = buffers->outputChanges->getParameterData(i);
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPointCount() > 0 &&
                queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
                controller->setParamNormalized(queue->getParameterId(), value);
        }
    }
    void stop() {
        processor->setProcessing(false);
        component->setActive(false);
    }
    tovik::test::StateFields played() { return tovik::test::parseState(saveState(component)); }

    IPtr<HostApplication> host;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentPoint;
    IPtr<IConnectionPoint> controllerPoint;
    IPtr<ConnectionProxy> toController;
    IPtr<ConnectionProxy> toComponent;
    IPtr<ComponentHandler> handler;
    std::unique_ptr<tovik::host::ProcessBuffers> buffers;
    bool connected = false;
};

// The first entry of the controller's history as its state saves it (the section after the
// sound), with the number of entries and the current one.
struct FirstEntry {
    uint32_t entries = 0, current = 0, id = 0, parent = 0, origin = 0, seed = 0;
    float chaos = 0;
    tovik::Chain chain{};
};

bool readFirstEntry(IEditController* controller, FirstEntry& first) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    if (controller->getState(stream.get()) != kResultOk) return false;
    const std::vector<char>& bytes = stream->data;
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const size_t history = 28 + 36 * word(24) + 12;
    if (word(history) != 0x50534E49u) return false; // "INSP"
    first.entries = word(history + 8);
    first.current = word(history + 12);
    if (first.entries == 0) return true;
    const size_t e = history + 24;
    first.id = word(e);
    first.parent = word(e + 4);
    first.origin = word(e + 8);
    first.seed = word(e + 20);
    const uint32_t chaos = word(e + 24);
    std::memcpy(&first.chaos, &chaos, 4);
    for (int k = 0; k < tovik::kMaxSlots; ++k) {
        float type = 0;
        const uint32_t typeBits = word(e + 44 + 36 * k);
        std::memcpy(&type, &typeBits, 4);
        first.chain.slots[k].type = static_cast<int32_t>(type);
        if (type != 0) first.chain.count = k + 1;
        for (int j = 0; j < tovik::kSlotValues; ++j) {
            const uint32_t bits = word(e + 48 + 36 * k + 4 * j);
            std::memcpy(&first.chain.slots[k].values[j], &bits, 4);
        }
    }
    return true;
}

struct Face {
    const char* name;
    const TUID& iid;
};

// From every face an object hands out, every other face is reachable and FUnknown is one pointer.
void checkIdentity(FUnknown* object, const std::vector<Face>& faces, const std::vector<Face>& refused) {
    void* identity = nullptr;
    ASSERT_EQ(object->queryInterface(FUnknown::iid, &identity), kResultOk);
    static_cast<FUnknown*>(identity)->release();
    for (const Face& from : faces) {
        void* start = nullptr;
        ASSERT_EQ(object->queryInterface(from.iid, &start), kResultOk) << from.name;
        auto* face = static_cast<FUnknown*>(start);
        void* same = nullptr;
        ASSERT_EQ(face->queryInterface(FUnknown::iid, &same), kResultOk) << from.name;
        EXPECT_EQ(same, identity) << "FUnknown from " << from.name;
        static_cast<FUnknown*>(same)->release();
        for (const Face& to : faces) {
            void* other = nullptr;
            EXPECT_EQ(face->queryInterface(to.iid, &other), kResultOk) << from.name << " -> " << to.name;
            ASSERT_NE(other, nullptr) << from.name << " -> " << to.name;
            static_cast<FUnknown*>(other)->release();
        }
        for (const Face& to : refused) {
            void* other = reinterpret_cast<void*>(0x1);
            EXPECT_EQ(face->queryInterface(to.iid, &other), kNoInterface) << from.name << " -> " << to.name;
            EXPECT_EQ(other, nullptr) << from.name << " -> " << to.name;
        }
        face->release();
    }
}

} // namespace

TEST(Identity, EveryFaceReachesEveryOtherAndOneIdentity) {
    static const TUID unknownIid = INLINE_UID(0x0BADF00D, 0x12345678, 0x9ABCDEF0, 0x0F1E2D3C);
    IPtr<IComponent> component = create<IComponent>(0);
    IPtr<IEditController> controller = create<IEditController>(1);
    ASSERT_TRUE(component && controller);
    checkIdentity(component.get(),
                  {{"FUnknown", FUnknown::iid},
                   {"IPluginBase", IPluginBase::iid},
                   {"IComponent", IComponent::iid},
                   {"IAudioProcessor", IAudioProcessor::iid},
                   {"IProcessContextRequirements", IProcessContextRequirements::iid},
                   {"IConnectionPoint", IConnectionPoint::iid}},
                  {{"IEditController", IEditController::iid}, {"unknown", unknownIid}});
    checkIdentity(controller.get(),
                  {{"FUnknown", FUnknown::iid},
                   {"IPluginBase", IPluginBase::iid},
                   {"IEditController", IEditController::iid},
                   {"IEditController2", IEditController2::iid},
                   {"IConnectionPoint", IConnectionPoint::iid},
                   {"IUnitInfo", IUnitInfo::iid}},
                  {{"IComponent", IComponent::iid},
                   {"IAudioProcessor", IAudioProcessor::iid},
                   {"unknown", unknownIid}});
}

namespace {

// What each object asked for an interface answers: a face that counts for the whole object, or
// kNoInterface with the out pointer cleared; no out pointer at all is refused for any interface.
struct Answer {
    const char* name;
    const FUID* iid;
    tresult expected;
};

struct QueryRow {
    const char* name;
    int classIndex; // -1: the module's factory
    std::vector<Answer> answers;
    bool facesAreTheObject; // the factory's interfaces extend one another, so each is its pointer
};

const QueryRow kQueryRows[] = {
    {"factory",
     -1,
     {{"FUnknown", &FUnknown::iid, kResultOk},
      {"IPluginFactory", &IPluginFactory::iid, kResultOk},
      {"IPluginFactory2", &IPluginFactory2::iid, kResultOk},
      {"IPluginFactory3", &IPluginFactory3::iid, kResultOk},
      {"IComponent", &IComponent::iid, kNoInterface}},
     true},
    {"component",
     0,
     {{"FUnknown", &FUnknown::iid, kResultOk},
      {"IComponent", &IComponent::iid, kResultOk},
      {"IAudioProcessor", &IAudioProcessor::iid, kResultOk},
      {"IProcessContextRequirements", &IProcessContextRequirements::iid, kResultOk},
      {"IConnectionPoint", &IConnectionPoint::iid, kResultOk},
      {"IPluginBase", &IPluginBase::iid, kResultOk},
      {"IEditController", &IEditController::iid, kNoInterface},
      {"IPluginFactory", &IPluginFactory::iid, kNoInterface}},
     false},
    {"controller",
     1,
     {{"FUnknown", &FUnknown::iid, kResultOk},
      {"IEditController", &IEditController::iid, kResultOk},
      {"IEditController2", &IEditController2::iid, kResultOk},
      {"IConnectionPoint", &IConnectionPoint::iid, kResultOk},
      {"IComponent", &IComponent::iid, kNoInterface},
      {"IAudioProcessor", &IAudioProcessor::iid, kNoInterface},
      {"IPluginBase", &IPluginBase::iid, kResultOk},
      {"IUnitInfo", &IUnitInfo::iid, kResultOk}},
     false},
};

class QueryInterface : public ::testing::TestWithParam<QueryRow> {};

TEST_P(QueryInterface, AnswersItsOwnFacesOnOneReferenceCount) {
    const QueryRow& row = GetParam();
    // The factory as the module hands it out; the component and controller created and
    // initialized as a host does.
    IPtr<FUnknown> object;
    IPtr<IPluginBase> plugin;
    IPtr<HostApplication> host = owned(new HostApplication());
    if (row.classIndex < 0) {
        object = tovik::test::bundle().factory();
    } else {
        plugin = row.classIndex == 0 ? IPtr<IPluginBase>(create<IComponent>(0))
                                     : IPtr<IPluginBase>(create<IEditController>(1));
        ASSERT_TRUE(plugin);
        ASSERT_EQ(plugin->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
        object = plugin;
    }
    const uint32 count = refCount(object.get());
    for (const Answer& a : row.answers) {
        SCOPED_TRACE(a.name);
        void* obj = reinterpret_cast<void*>(0x1);
        ASSERT_EQ(object->queryInterface(*a.iid, &obj), a.expected);
        EXPECT_EQ(object->queryInterface(*a.iid, nullptr), kInvalidArgument);
        if (a.expected != kResultOk) {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        auto* face = static_cast<FUnknown*>(obj);
        if (row.facesAreTheObject) {
            EXPECT_EQ(obj, static_cast<void*>(object.get()));
        }
        // Any face counts for the whole object.
        EXPECT_EQ(refCount(object.get()), count + 1);
        EXPECT_EQ(refCount(face), count + 1);
        face->release();
    }
    EXPECT_EQ(refCount(object.get()), count);
    if (plugin) plugin->terminate();
}

INSTANTIATE_TEST_SUITE_P(BundleObjects, QueryInterface, ::testing::ValuesIn(kQueryRows),
                         [](const ::testing::TestParamInfo<QueryRow>& info) { return info.param.name; });

} // namespace

// The order of the SDK's PlugProvider and its validator, with the chain message travelling
// through the host's proxy.
TEST(HostingPath, StartsProcessesAndStopsInTheSdkOrder) {
    {
        HostedPair pair;
        pair.connect();
        ASSERT_FALSE(pair.toController->forwarded.empty()) << "the processor speaks on connect";
        EXPECT_EQ(pair.toController->forwarded.front(), "DicewrightChain");
        pair.handState();
        EXPECT_EQ(pair.controller->setComponentHandler(pair.handler.get()), kResultOk);
        pair.start();
        pair.block();
        const tovik::test::StateFields played = pair.played();
        EXPECT_GT(played.chain.count, 0);
        EXPECT_TRUE(showsChain(pair.controller, played.chain));
        EXPECT_EQ(controllerSeed(pair.controller), played.seed);
        pair.stop();
        pair.disconnect();
    }
    // Teardown above released everything; a second pair in the same module starts cleanly.
    HostedPair again;
    again.connect();
    EXPECT_TRUE(showsChain(again.controller, again.played().chain));
}

// Host orders seen in the wild before the first setupProcessing. In each, the controller must
// show the chain the processor will play, right away and after the first block.
TEST(HostOrders, ControllerShowsThePlayingChainFromTheStart) {
    struct Order {
        const char* name;
        std::function<void(HostedPair&)> beforeSetup;
    };
    const Order orders[] = {
        {"connect only", [](HostedPair& p) { p.connect(); }},
        {"connect, then the state",
         [](HostedPair& p) {
             p.connect();
             p.handState();
         }},
        {"the state, then connect",
         [](HostedPair& p) {
             p.handState();
             p.connect();
         }},
        {"the state without a connection", [](HostedPair& p) { p.handState(); }},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        HostedPair pair;
        order.beforeSetup(pair);
        const tovik::test::StateFields before = pair.played();
        ASSERT_GT(before.chain.count, 0) << "a seed is never published without its chain";
        EXPECT_EQ(controllerSeed(pair.controller), before.seed);
        EXPECT_TRUE(showsChain(pair.controller, before.chain)) << "before setup";
        pair.start();
        pair.block();
        const tovik::test::StateFields after = pair.played();
        EXPECT_EQ(after.seed, before.seed) << "setup builds the same sound";
        EXPECT_EQ(std::memcmp(&after.chain, &before.chain, sizeof(tovik::Chain)), 0);
        EXPECT_TRUE(showsChain(pair.controller, after.chain)) << "after the first block";
        pair.stop();
    }
}

// A fresh instance in the orders hosts use: whatever the order, the history's one entry is the
// sound the processor plays, marked as the starting sound and drawn by chance, never the
// controller's own first draw that nobody heard.
TEST(HostOrders, AFreshHistoryHoldsOnlyTheSoundThatPlays) {
    struct Order {
        const char* name;
        bool initializeController;
        std::function<void(HostedPair&)> beforeSetup;
    };
    const Order orders[] = {
        {"connect", true, [](HostedPair& p) { p.connect(); }},
        {"connect, then the state", true,
         [](HostedPair& p) {
             p.connect();
             p.handState();
         }},
        {"the state before the first message", true,
         [](HostedPair& p) {
             p.handState();
             p.connect();
         }},
        {"the state, never connected", true, [](HostedPair& p) { p.handState(); }},
        {"connected before the controller's initialize", false,
         [](HostedPair& p) {
             p.connect();
             FUnknownPtr<IPluginBase>(p.controller)->initialize(static_cast<IHostApplication*>(p.host.get()));
         }},
        {"state and parameter reads before setup", true,
         [](HostedPair& p) {
             for (ParamID id = 0; id < 70; ++id)
                 p.controller->getParamNormalized(id);
             saveState(p.component);
             IPtr<MemoryStream> own = owned(new MemoryStream());
             p.controller->getState(own.get());
             p.connect();
         }},
        // The processor keeps the seed it drew itself; only its reported seed reaches the controller.
        {"never connected, no state", true, [](HostedPair&) {}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        HostedPair pair(order.initializeController);
        order.beforeSetup(pair);
        pair.start();
        pair.block();
        pair.block();
        const tovik::test::StateFields played = pair.played();
        FirstEntry first;
        ASSERT_TRUE(readFirstEntry(pair.controller, first));
        EXPECT_EQ(first.entries, 1u);
        EXPECT_EQ(first.id, 1u);
        EXPECT_EQ(first.current, 1u);
        EXPECT_EQ(first.parent, 0u) << "the starting sound";
        EXPECT_EQ(first.origin, 0u) << "RANDOM, not CAPTURED EDITS";
        EXPECT_EQ(first.seed, played.seed);
        EXPECT_EQ(first.chaos, played.chaos);
        EXPECT_EQ(first.chain.count, played.chain.count);
        for (int k = 0; k < played.chain.count; ++k)
            EXPECT_EQ(std::memcmp(&first.chain.slots[k], &played.chain.slots[k], sizeof(tovik::Slot)), 0)
                << "slot " << k + 1;
        EXPECT_TRUE(showsChain(pair.controller, played.chain));
        pair.stop();
    }
}

// Every character: a processor that played in it and is initialized again (a host reusing the
// object) draws its next seed in that character, and the new chain is there at once.
TEST(HostOrders, InitializeAgainKeepsSeedAndChainTogetherInEveryCharacter) {
    for (int character = 0; character < 5; ++character) {
        SCOPED_TRACE(character);
        HostedPair pair;
        pair.connect();
        pair.start();
        pair.block({{tovik::kParamCharacter, tovik::characterValue(character)}});
        pair.stop();
        EXPECT_EQ(pair.played().character, character);
        EXPECT_TRUE(showsChain(pair.controller, pair.played().chain)) << "after the character change";

        pair.disconnect();
        FUnknownPtr<IPluginBase>(pair.component)->terminate();
        FUnknownPtr<IPluginBase>(pair.component)->initialize(static_cast<IHostApplication*>(pair.host.get()));
        const tovik::test::StateFields fresh = pair.played();
        EXPECT_EQ(fresh.character, character);
        EXPECT_GT(fresh.chain.count, 0);
        pair.connect();
        EXPECT_TRUE(showsChain(pair.controller, fresh.chain)) << "right after connect";
        pair.handState();
        pair.start();
        pair.block();
        EXPECT_TRUE(showsChain(pair.controller, pair.played().chain)) << "after the first block";
        pair.stop();
    }
}

// A project saved before the first setup reloads as the same sound, sample for sample.
TEST(HostOrders, ProjectSavedBeforeSetupReloadsAsTheSameSound) {
    tovik::test::Playing original(48000.0, 512, kSample32, 2, 2, false);
    const std::vector<char> saved = original.saveState();
    ASSERT_GT(tovik::test::parseState(saved).chain.count, 0);
    ASSERT_TRUE(original.start());

    tovik::test::Playing reloaded(48000.0, 512, kSample32, 2, 2, false);
    ASSERT_EQ(reloaded.loadState(saved), kResultOk);
    ASSERT_TRUE(reloaded.start());

    for (int b = 0; b < 40; ++b) {
        original.fillInput(0x9E3779B9u + static_cast<uint32_t>(b));
        reloaded.fillInput(0x9E3779B9u + static_cast<uint32_t>(b));
        ASSERT_EQ(original.run(512), kResultOk);
        ASSERT_EQ(reloaded.run(512), kResultOk);
        for (int32 channel = 0; channel < 2; ++channel)
            ASSERT_EQ(original.output(channel, 512), reloaded.output(channel, 512))
                << "block " << b << " channel " << channel;
    }
    EXPECT_EQ(original.state().seed, reloaded.state().seed);
}

// A host that reads the controller before connecting sees the controller's own first sound. If it
// sends every value it read to the processor, the processor plays that sound: the two still agree.
TEST(HostOrders, ControllerValuesPushedBeforeConnectingPlayAsShown) {
    HostedPair pair;
    std::map<int32, double> values;
    for (int32 id = 1; id < 70; ++id)
        values[id] = pair.controller->getParamNormalized(static_cast<ParamID>(id));
    const tovik::Chain shown = controllerChain(pair.controller);
    pair.start();
    pair.block(values);
    pair.block();
    const tovik::test::StateFields played = pair.played();
    EXPECT_EQ(played.seed, controllerSeed(pair.controller));
    EXPECT_TRUE(showsChain(pair.controller, played.chain));
    EXPECT_EQ(controllerChain(pair.controller).count, shown.count);
    pair.connect();
    EXPECT_TRUE(showsChain(pair.controller, pair.played().chain)) << "after connect";
    pair.stop();
}

// A program picked in the host's preset menu, in the orders hosts use: the controller alone, its
// edits reaching the processor with the next block (the SDK's hosting classes); the program to
// both objects in one go (Ardour); the program to the processor first and to the controller only
// after the block (JUCE hands it to the controller from its message thread). Each time the
// processor plays the preset's sound, its seed, character and slots, and the controller shows it.
TEST(HostingPath, ProgramChangeFromTheHostsMenuPlaysThePreset) {
    tovik::PresetLibrary factory;
    factory.loadText(tovik::factoryPresetText());
    enum Route { ControllerOnly, Both, ProcessorFirst };
    for (const Route route : {ControllerOnly, Both, ProcessorFirst}) {
        for (const int program : {57, 205}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", route " << route);
            HostedPair pair;
            pair.connect();
            pair.handState();
            ASSERT_EQ(pair.controller->setComponentHandler(pair.handler.get()), kResultOk);
            pair.start();
            pair.block();

            FUnknownPtr<IUnitInfo> units(pair.controller);
            ASSERT_TRUE(units);
            ProgramListInfo list{};
            ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
            const double value = static_cast<double>(program) / (list.programCount - 1);
            pair.handler->edits.clear();
            std::map<int32, double> edits;
            const auto takeEdits = [&] {
                edits.clear();
                for (const ComponentHandler::Edit& e : pair.handler->edits)
                    if (e.kind == 'p') edits[static_cast<int32>(e.id)] = e.value;
                pair.handler->edits.clear();
            };
            // Edits go to the processor only: the controller made them itself.
            const auto processEdits = [&] {
                ProcessData& data = pair.buffers->prepare(512);
                for (const auto& [id, v] : edits)
                    pair.buffers->inputChanges->add(static_cast<ParamID>(id), v);
                ASSERT_EQ(pair.processor->process(data), kResultOk);
            };
            if (route == ProcessorFirst) {
                edits = {{tovik::kParamProgram, value}};
                processEdits();
                EXPECT_EQ(pair.played().seed, factory[program].seed)
                    << "the processor plays it from this block on";
                // What the processor reported reaches the controller before the program does.
                for (int32 i = 0; i < pair.buffers->outputChanges->getParameterCount(); ++i) {
                    IParamValueQueue* queue = pair.buffers->outputChanges->getParameterData(i);
                    int32 offset = 0;
                    ParamValue v = 0;
                    if (queue->getPointCount() > 0 &&
                        queue->getPoint(queue->getPointCount() - 1, offset, v) == kResultOk)
                        pair.controller->setParamNormalized(queue->getParameterId(), v);
                }
            }
            ASSERT_EQ(pair.controller->setParamNormalized(tovik::kParamProgram, value), kResultOk);
            takeEdits();
            ASSERT_FALSE(edits.empty()) << "the preset's values are reported as edits";
            if (route == Both) edits[tovik::kParamProgram] = value;
            processEdits();
            pair.block();

            const tovik::Preset& preset = factory[program];
            const tovik::test::StateFields played = pair.played();
            EXPECT_EQ(played.seed, preset.seed);
            EXPECT_EQ(played.character, preset.character);
            EXPECT_FLOAT_EQ(played.chaos, preset.chaos);
            EXPECT_FLOAT_EQ(played.mix, preset.mix);
            int32 count = 0;
            for (int k = 0; k < tovik::kMaxSlots; ++k)
                if (preset.slots[k].type > 0.5f) count = k + 1;
            ASSERT_EQ(played.chain.count, count);
            for (int k = 0; k < count; ++k) {
                EXPECT_EQ(played.chain.slots[k].type, static_cast<int32_t>(std::lround(preset.slots[k].type)))
                    << k;
                for (int j = 0; j < tovik::kSlotValues; ++j)
                    EXPECT_NEAR(played.chain.slots[k].values[j], preset.slots[k].values[j], 1e-6)
                        << k << " " << j;
            }
            EXPECT_TRUE(showsChain(pair.controller, played.chain));
            EXPECT_EQ(controllerSeed(pair.controller), preset.seed);
            pair.stop();
        }
    }
}

// A MIDI pad that picks a character: the processor reports the character and the seed it drew, and
// hosts pass them on in parameter order (Ardour's and JUCE's), the seed before the character. The
// controller still shows the chain that plays, and a pad that keeps the character does too.
TEST(HostingPath, PadDrawsReachTheControllerInParameterOrder) {
    HostedPair pair;
    pair.connect();
    pair.handState();
    ASSERT_EQ(pair.controller->setComponentHandler(pair.handler.get()), kResultOk);
    pair.start();
    pair.block({{tovik::kParamLockedSlots, tovik::lockMaskValue(1)}});
    for (const int16 pitch : {38, 41, 36}) {
        SCOPED_TRACE(pitch);
        IPtr<tovik::host::EventList> notes = owned(new tovik::host::EventList());
        notes->noteOn(100, pitch);
        ProcessData& data = pair.buffers->prepare(512);
        data.inputEvents = notes.get();
        ASSERT_EQ(pair.processor->process(data), kResultOk);
        std::map<ParamID, ParamValue> reported;
        for (int32 i = 0; i < pair.buffers->outputChanges->getParameterCount(); ++i) {
            IParamValueQueue* queue = pair.buffers->outputChanges->getParameterData(i);
            int32 offset = 0;
            ParamValue v = 0;
            if (queue->getPointCount() > 0 &&
                queue->getPoint(queue->getPointCount() - 1, offset, v) == kResultOk)
                reported[queue->getParameterId()] = v;
        }
        for (const auto& [id, v] : reported)
            pair.controller->setParamNormalized(id, v);
        pair.block();
        const tovik::test::StateFields played = pair.played();
        EXPECT_EQ(controllerSeed(pair.controller), played.seed);
        EXPECT_DOUBLE_EQ(pair.controller->getParamNormalized(tovik::kParamCharacter),
                         tovik::characterValue(played.character));
        EXPECT_TRUE(showsChain(pair.controller, played.chain));
    }
    pair.stop();
}
