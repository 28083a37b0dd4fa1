// The processor component through the loaded bundle: interfaces, lifecycle, buses, setup,
// connection, and the processing call's tolerance for what hosts send.

#include "Bundle.h"

#include "hostlib/ProcessBuffers.h"
#include "shell/ClassIds.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::host::HostApplication;
using tovik::host::ProcessBuffers;
using tovik::test::create;

namespace {

// A six-channel arrangement, used as the refused layout on either side.
constexpr SpeakerArrangement kFivePointOne = SpeakerArr::k51;

// Each test gets a fresh processor object (class index 0), already initialized with its own host
// application; TearDown terminates it unless a test has released it.
class ProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        component = create<IComponent>(0);
        ASSERT_TRUE(component);
        processor = FUnknownPtr<IAudioProcessor>(component);
        ASSERT_TRUE(processor);
        host = owned(new HostApplication());
        // Cast to IHostApplication so that the pointer handed over is that interface of the host
        // object.
        ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    }
    void TearDown() override {
        // component is null after ReleasingTheLastReferenceReleasesPeerAndHost, which drops it on
        // purpose.
        if (component) component->terminate();
    }

    tresult setup(double rate, int32 block, int32 sampleSize = kSample32) {
        // Fields in order: process mode, symbolic sample size, largest block, sample rate.
        ProcessSetup s{kRealtime, sampleSize, block, rate};
        return processor->setupProcessing(s);
    }

    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<HostApplication> host;
};

} // namespace

// SetUp already initialized, so each round terminates first; a null context or an object that is
// not a host is refused with kResultFalse, yet setup still succeeds afterwards.
TEST_F(ProcessorTest, InitializeNeedsAHostApplicationButWorksWithout) {
    IPtr<tovik::host::MemoryStream> notAHost = owned(new tovik::host::MemoryStream());
    for (FUnknown* context :
         {static_cast<FUnknown*>(nullptr), static_cast<FUnknown*>(static_cast<IBStream*>(notAHost.get()))}) {
        EXPECT_EQ(component->terminate(), kResultOk);
        EXPECT_EQ(component->initialize(context), kResultFalse);
        EXPECT_EQ(setup(48000.0, 256), kResultOk) << "still usable";
    }
    // The host reference is kept until terminate.
    EXPECT_EQ(component->terminate(), kResultOk);
    // Counted after terminate, so that the one reference initialize adds and terminate gives back
    // is measured alone.
    const uint32 hostRefs = host->refs();
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    EXPECT_EQ(host->refs(), hostRefs + 1);
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(host->refs(), hostRefs);
    // Left initialized so that TearDown's terminate has a matching initialize.
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
}

TEST_F(ProcessorTest, ReportsTheControllerClass) {
    TUID cid = {};
    ASSERT_EQ(component->getControllerClassId(cid), kResultOk);
    EXPECT_EQ(std::memcmp(cid, tovik::controllerClassId, sizeof(TUID)), 0);
    // A null id buffer is refused rather than written.
    EXPECT_EQ(component->getControllerClassId(nullptr), kInvalidArgument);
    EXPECT_EQ(component->setIoMode(kOffline), kResultOk);
}

// The event input is NoteTriggerTests' subject.
TEST_F(ProcessorTest, OneStereoAudioBusEachWayAndOnlyAnEventInput) {
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo bus;
        // Filled with 0xAB so that any field the component forgets to write fails the checks
        // below.
        std::memset(static_cast<void*>(&bus), 0xAB, sizeof(bus));
        ASSERT_EQ(component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(tovik::test::narrow(bus.name), dir == kInput ? "Input" : "Output");
        // "Input" takes 5 units and "Output" 6; every unit from there to the end of the 128-unit
        // name must be zero.
        for (size_t i = dir == kInput ? 5 : 6; i < 128; ++i)
            ASSERT_EQ(bus.name[i], 0) << "name zero-filled";
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, static_cast<uint32>(BusInfo::kDefaultActive));
        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(processor->getBusArrangement(dir, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    }
    BusInfo bus{};
    // There is no event output bus, and only index 0 exists for audio, so indices 1 and -1 are
    // refused.
    EXPECT_EQ(component->getBusInfo(kEvent, kOutput, 0, bus), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 1, bus), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kAudio, kOutput, -1, bus), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor->getBusArrangement(kOutput, 1, arrangement), kInvalidArgument);

    EXPECT_EQ(component->activateBus(kAudio, kInput, 0, true), kResultOk);
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 0, false), kResultOk);
    // Activating a bus that does not exist is refused in the same way as asking for its info.
    EXPECT_EQ(component->activateBus(kEvent, kOutput, 0, true), kInvalidArgument);
    EXPECT_EQ(component->activateBus(kAudio, kInput, 1, true), kInvalidArgument);
    RoutingInfo in{}, out{};
    EXPECT_EQ(component->getRoutingInfo(in, out), kNotImplemented);
}

TEST_F(ProcessorTest, BusArrangements) {
    struct Case {
        const char* what;
        std::vector<SpeakerArrangement> ins, outs;
        bool nullArrays;
        tresult expected;
    };
    // Accepted are one bus each way, with a mono, side-pair or stereo input and a mono or stereo
    // output; other bus counts, six channels or null arrays are refused.
    const Case cases[] = {
        {"mono in, stereo out", {SpeakerArr::kMono}, {SpeakerArr::kStereo}, false, kResultOk},
        {"side pair in, mono out", {SpeakerArr::kStereoSurround}, {SpeakerArr::kMono}, false, kResultOk},
        {"stereo both", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, false, kResultOk},
        {"two input buses",
         {SpeakerArr::kStereo, SpeakerArr::kStereo},
         {SpeakerArr::kStereo},
         false,
         kResultFalse},
        {"no buses", {}, {}, false, kResultFalse},
        {"5.1 out", {SpeakerArr::kStereo}, {kFivePointOne}, false, kResultFalse},
        {"5.1 in", {kFivePointOne}, {SpeakerArr::kStereo}, false, kResultFalse},
        {"null arrays", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, true, kResultFalse},
    };
    // Start from an accepted, non-default pair so that a refusal can be seen to change nothing.
    SpeakerArrangement monoIn = SpeakerArr::kMono, stereoOut = SpeakerArr::kStereo;
    for (const Case& c : cases) {
        // Reset before each case so that a refused call can be seen to leave mono in, stereo out
        // in place.
        ASSERT_EQ(processor->setBusArrangements(&monoIn, 1, &stereoOut, 1), kResultOk);
        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        // With nullArrays the counts stay 1 while both pointers are null.
        const tresult result = processor->setBusArrangements(
            c.nullArrays ? nullptr : ins.data(), static_cast<int32>(ins.size()),
            c.nullArrays ? nullptr : outs.data(), static_cast<int32>(outs.size()));
        EXPECT_EQ(result, c.expected) << c.what;
        SpeakerArrangement in = 0, out = 0;
        processor->getBusArrangement(kInput, 0, in);
        processor->getBusArrangement(kOutput, 0, out);
        BusInfo inBus{}, outBus{};
        component->getBusInfo(kAudio, kInput, 0, inBus);
        component->getBusInfo(kAudio, kOutput, 0, outBus);
        // c.ins[0] is read only for accepted cases, which all have one element. Example: "5.1 out"
        // is refused, so the input stays kMono and its bus reports 1 channel.
        const SpeakerArrangement wantIn = c.expected == kResultOk ? c.ins[0] : monoIn;
        const SpeakerArrangement wantOut = c.expected == kResultOk ? c.outs[0] : stereoOut;
        EXPECT_EQ(in, wantIn) << c.what;
        EXPECT_EQ(out, wantOut) << c.what;
        // The bus info's channel count must follow the stored arrangement, for example 2 for the
        // side pair.
        EXPECT_EQ(inBus.channelCount, SpeakerArr::getChannelCount(wantIn)) << c.what;
        EXPECT_EQ(outBus.channelCount, SpeakerArr::getChannelCount(wantOut)) << c.what;
    }
}

TEST_F(ProcessorTest, SampleSizesLatencyAndContextNeeds) {
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultOk);
    // Only the two symbolic sizes are accepted; 2 and -1 are not.
    EXPECT_EQ(processor->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(processor->canProcessSampleSize(-1), kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    FUnknownPtr<IProcessContextRequirements> needs(component);
    ASSERT_TRUE(needs);
    // Tempo, transport state and the musical position.
    EXPECT_EQ(needs->getProcessContextRequirements(), 0x444u);
}

// Rates from 8000 to 768000 Hz inclusive, blocks of at least one sample and sizes 32 or 64 are
// accepted; a bad rate or block gives kInvalidArgument, while an unknown sample size gives
// kResultFalse.
TEST_F(ProcessorTest, SetupRefusalsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        int32 block;
        int32 sampleSize;
        tresult expected;
    };
    const Case cases[] = {
        {7999.0, 512, kSample32, kInvalidArgument},
        {768001.0, 512, kSample32, kInvalidArgument},
        {nan, 512, kSample32, kInvalidArgument},
        {inf, 512, kSample32, kInvalidArgument},
        {-48000.0, 512, kSample32, kInvalidArgument},
        {48000.0, 0, kSample32, kInvalidArgument},
        {48000.0, -64, kSample32, kInvalidArgument},
        {48000.0, 512, 2, kResultFalse},
        {8000.0, 1, kSample32, kResultOk},
        {768000.0, 8192, kSample64, kResultOk},
        {1234.5678 * 10, 64, kSample32, kResultOk},
    };
    // A known starting setup, so the first refusal's tail can be compared against 96000.
    ASSERT_EQ(setup(48000.0, 512), kResultOk);
    for (const Case& c : cases) {
        // The tail length is the visible sign of which sample rate is stored.
        const uint32 tailBefore = processor->getTailSamples();
        EXPECT_EQ(setup(c.rate, c.block, c.sampleSize), c.expected) << c.rate << " Hz, " << c.block;
        const uint32 tailAfter = processor->getTailSamples();
        if (c.expected == kResultOk) {
            // Two seconds, truncated: 12345.678 Hz gives 24691.356, stored as 24691.
            EXPECT_EQ(tailAfter, static_cast<uint32>(2.0 * c.rate));
            // Restores 48000 Hz so that the next refused case starts from a known tail.
            ASSERT_EQ(setup(48000.0, 512), kResultOk);
        } else {
            EXPECT_EQ(tailAfter, tailBefore) << "a refused setup is not stored";
        }
    }
}

TEST_F(ProcessorTest, TailIsTwoSeconds) {
    // With no setup, the tail is two seconds at 44100 Hz.
    EXPECT_EQ(processor->getTailSamples(), 88200u) << "before any setup";
    ASSERT_EQ(setup(48000.0, 512), kResultOk);
    EXPECT_EQ(processor->getTailSamples(), 96000u);
    ASSERT_EQ(setup(44100.0 * 2 + 0.75, 512), kResultOk);
    // 2 × 88200.75 = 176401.5, truncated to 176401.
    EXPECT_EQ(processor->getTailSamples(), 176401u);
}

TEST_F(ProcessorTest, ActivationSequencesAllSucceed) {
    // Deactivating what was never active, repeated pairs, and REAPER's processing toggles.
    EXPECT_EQ(component->setActive(false), kResultOk);
    EXPECT_EQ(processor->setProcessing(false), kResultOk);
    ASSERT_EQ(setup(44100.0, 1024), kResultOk);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(component->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(false), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(false), kResultOk);
        EXPECT_EQ(component->setActive(false), kResultOk);
        // Each round ends inactive and sets up at a new rate and block, so setup between
        // activations is covered too.
        EXPECT_EQ(setup(96000.0, 64), kResultOk);
    }
}

TEST_F(ProcessorTest, ProcessNeedsASetupAgainAfterTerminate) {
    ProcessBuffers buffers(2, 2, 64);
    // process refuses with kResultFalse rather than running without a rate and block.
    EXPECT_EQ(processor->process(buffers.prepare(64)), kResultFalse) << "before setupProcessing";
    ASSERT_EQ(setup(48000.0, 64), kResultOk);
    EXPECT_EQ(processor->process(buffers.prepare(64)), kResultOk);
    ASSERT_EQ(component->terminate(), kResultOk);
    ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    EXPECT_EQ(processor->process(buffers.prepare(64)), kResultFalse) << "terminate forgets the setup";
    ASSERT_EQ(setup(48000.0, 64), kResultOk);
    EXPECT_EQ(processor->process(buffers.prepare(64)), kResultOk);
}

TEST_F(ProcessorTest, ConnectionHoldsOneReferenceToItsPeer) {
    FUnknownPtr<IConnectionPoint> point(component);
    ASSERT_TRUE(point);
    IPtr<tovik::test::CountingPoint> peer = owned(new tovik::test::CountingPoint());
    IPtr<tovik::test::CountingPoint> stranger = owned(new tovik::test::CountingPoint());

    EXPECT_EQ(point->connect(peer.get()), kResultOk);
    // The peer starts with the one reference its IPtr holds, so 2 means the component holds
    // exactly one.
    EXPECT_EQ(peer->refs(), 2u);
    EXPECT_EQ(point->connect(peer.get()), kResultOk);
    EXPECT_EQ(peer->refs(), 2u) << "reconnecting the same peer adds no reference";
    // Disconnecting an object that is not the current peer still reports kResultOk.
    EXPECT_EQ(point->disconnect(stranger.get()), kResultOk);
    EXPECT_EQ(peer->refs(), 2u) << "disconnecting another object keeps the peer";
    EXPECT_EQ(point->disconnect(peer.get()), kResultOk);
    EXPECT_EQ(peer->refs(), 1u);

    // Replacing a peer releases the old one; terminate releases the current one.
    point->connect(stranger.get());
    point->connect(peer.get());
    EXPECT_EQ(stranger->refs(), 1u);
    EXPECT_EQ(peer->refs(), 2u);
    // A null argument disconnects whatever peer is current.
    EXPECT_EQ(point->disconnect(nullptr), kResultOk);
    EXPECT_EQ(peer->refs(), 1u);
    point->connect(peer.get());
    // terminate drops the peer without any disconnect call.
    component->terminate();
    EXPECT_EQ(peer->refs(), 1u);
    // Re-initialized so that TearDown's terminate matches.
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);

    IPtr<tovik::host::Message> message = owned(new tovik::host::Message());
    // An empty message, sent with no peer connected, is accepted.
    EXPECT_EQ(point->notify(message.get()), kResultOk);
}

TEST_F(ProcessorTest, ReleasingTheLastReferenceReleasesPeerAndHost) {
    IPtr<tovik::test::CountingPoint> peer = owned(new tovik::test::CountingPoint());
    FUnknownPtr<IConnectionPoint>(component)->connect(peer.get());
    // Includes the reference the component took in SetUp, which the final release must give back.
    const uint32 hostRefs = host->refs();
    // Both pointers refer to the same object, so both are cleared to release its last reference;
    // TearDown then sees a null component and skips terminate.
    processor = nullptr;
    component = nullptr;
    EXPECT_EQ(peer->refs(), 1u);
    EXPECT_EQ(host->refs(), hostRefs - 1);
}

// ---- The processing call ----

namespace {

// What hosts have been seen to send: flushes without buffers, zero-channel buses, null channel
// arrays, null lists and context.
struct OddCall {
    const char* what;
    // Copied into numSamples as it is, negatives included.
    int32 frames;
    int32 numInputs, numOutputs;
    // Sets data.inputs and data.outputs to null, whatever the bus counts are.
    bool nullBusArrays;
    // Channel counts given to ProcessBuffers; 4 exceeds the stereo buses the component reports.
    int32 inChannels, outChannels;
    // Clears the 32- and 64-bit channel pointer arrays of both buses.
    bool nullChannelArrays;
    // Clears both parameter lists, both event lists and the context.
    bool nullLists;
};

const OddCall kOddCalls[] = {
    {"flush, no buses, null arrays", 0, 0, 0, true, 2, 2, false, false},
    {"flush, no buses, arrays present", 0, 0, 0, false, 2, 2, false, false},
    {"flush with buses", 0, 1, 1, false, 2, 2, false, false},
    {"frames but no buses", 64, 0, 0, true, 2, 2, false, false},
    {"zero-channel buses", 64, 1, 1, false, 0, 0, false, false},
    {"null channel arrays", 64, 1, 1, false, 2, 2, true, false},
    {"output only", 64, 0, 1, false, 2, 2, false, false},
    {"null parameter lists and context", 64, 1, 1, false, 2, 2, false, true},
    {"more channels than the bus has", 64, 1, 1, false, 4, 4, false, false},
    {"negative frame count", -5, 1, 1, false, 2, 2, false, false},
};

} // namespace

TEST_F(ProcessorTest, ProcessSurvivesWhatHostsSend) {
    for (int32 sampleSize : {kSample32, kSample64}) {
        // Set up, activated and processing, as a host would have it, before the odd calls, once
        // per sample size.
        ASSERT_EQ(setup(48000.0, 64, sampleSize), kResultOk);
        component->setActive(true);
        processor->setProcessing(true);
        for (const OddCall& c : kOddCalls) {
            SCOPED_TRACE(c.what);
            // Fresh buffers for each case, so one case's nulled pointers never carry over to the
            // next.
            ProcessBuffers buffers(c.inChannels, c.outChannels, 64, sampleSize);
            // Buffers are prepared for zero frames when the count is negative, then the raw count
            // (-5) is written so that process sees it.
            ProcessData& data = buffers.prepare(c.frames < 0 ? 0 : c.frames);
            data.numSamples = c.frames;
            data.numInputs = c.numInputs;
            data.numOutputs = c.numOutputs;
            if (c.nullBusArrays) data.inputs = data.outputs = nullptr;
            if (c.nullChannelArrays) {
                buffers.inputBus.channelBuffers32 = nullptr;
                buffers.inputBus.channelBuffers64 = nullptr;
                buffers.outputBus.channelBuffers32 = nullptr;
                buffers.outputBus.channelBuffers64 = nullptr;
            }
            if (c.nullLists) {
                data.inputParameterChanges = nullptr;
                data.outputParameterChanges = nullptr;
                data.processContext = nullptr;
                data.inputEvents = nullptr;
                data.outputEvents = nullptr;
            }
            // process must report success for every one of these calls, not refuse it.
            EXPECT_EQ(processor->process(data), kResultOk);
        }
        // Stopped and deactivated so that the next sample size is set up while inactive.
        processor->setProcessing(false);
        component->setActive(false);
    }
}
