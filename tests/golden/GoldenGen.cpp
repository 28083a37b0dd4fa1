// dicewright-golden-gen <bundle> <output folder>: writes the golden files with this version of
// the plug-in. Run it only when a change of saved data or of the sound is intended and the old
// projects are meant to sound different; tests/golden/README.md has the steps.
//
// The processor state is made through the bundle, by the host parameter changes a session
// would send. The controller state and the preset file are made by the controller's own model
// operations (what the editor calls), linked here directly, since a host cannot reach them.

#include "Fingerprint.h"
#include "GoldenRender.h"
#include "HistoryEntries.h"

#include "controller/Controller.h"
#include "hostlib/HostObjects.h"
#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"
#include "model/Chain.h"
#include "presets/PresetLocation.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "dicewright-golden-gen: %s\n", what.c_str());
    std::exit(1);
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path);
}

// A destroy chain of at least three slots, one value edited by the host, two slots locked, one
// muted and the mix below 1: everything the processor state holds.
std::vector<char> makeProcessorState(const tovik::host::Module& module) {
    for (uint32_t seed = 0x5EED0001u; seed < 0x5EED0001u + 200; ++seed) {
        std::string error;
        auto plugin = tovik::host::PluginInstance::create(module, error);
        if (!plugin || !plugin->start(tovik::golden::kSampleRate, tovik::golden::kBlock)) fail(error);
        tovik::host::ProcessBuffers buffers(2, 2, tovik::golden::kBlock);
        auto send = [&](std::initializer_list<std::pair<ParamID, double>> changes, int32 frames) {
            ProcessData& data = buffers.prepare(frames);
            for (const auto& [id, value] : changes)
                buffers.inputChanges->add(id, value);
            if (plugin->processor->process(data) != kResultOk) fail("process refused a block");
        };
        send({{tovik::kParamChaos, 0.95},
              {tovik::kParamCharacter, 0.5},
              {tovik::kParamSeedHigh, tovik::seedHighValue(seed)},
              {tovik::kParamSeedLow, tovik::seedLowValue(seed)}},
             0);
        for (int i = 0; i < 16; ++i)
            send({}, tovik::golden::kBlock);
        send({{static_cast<ParamID>(tovik::slotValueParamId(1, 1)), 0.33},
              {tovik::kParamLockedSlots, tovik::lockMaskValue(5)},
              {tovik::muteParamId(2), 1.0},
              {tovik::kParamMix, 0.8}},
             tovik::golden::kBlock);
        std::vector<char> state;
        if (!plugin->saveComponentState(state)) fail("getState refused");
        int32_t count = 0;
        std::memcpy(&count, state.data() + 24, 4);
        if (count >= 3) return state;
    }
    fail("no seed near 5EED0001 gives a destroy chain of three slots");
}

// 48 history entries with favourites, presets saved and one deleted, a few undo steps taken.
std::vector<char> makeControllerState(const std::string& folder) {
    setenv("TOVIK_PRESET_DIR", folder.c_str(), 1);
    std::remove(tovik::presetFilePath().c_str());
    auto host = owned(new tovik::host::HostApplication());
    auto c = owned(new tovik::Controller());
    c->initialize(static_cast<IHostApplication*>(host.get()));
    int favourites = 0;
    for (int i = 0; c->history.size() < static_cast<size_t>(tovik::kHistoryLimit) || i < 70; ++i) {
        switch (i % 6) {
        case 0:
            c->rerollSound();
            break;
        case 1:
            c->evolve(static_cast<tovik::EvolveKind>((i / 6) % 4), static_cast<uint32_t>(1000 + i));
            break;
        case 2:
            c->editParameter(tovik::slotValueParamId(i % 3, 0), 0.1 + 0.01 * i);
            c->editParameter(tovik::kParamMix, 0.6 + 0.005 * i);
            c->rerollSound();
            break;
        case 3:
            c->applyPreset(c->factoryPresets[(i * 7) % c->factoryPresets.size()]);
            break;
        case 4:
            c->newRandomSound(i % 5);
            break;
        case 5:
            c->toggleSlotLock(i % 6);
            c->editParameter(tovik::muteParamId(i % 6), 1.0);
            c->rerollSound();
            break;
        }
        if (i % 5 == 4 && favourites < 10 && c->toggleFavourite(c->currentSoundId)) ++favourites;
        if (i % 9 == 8) c->saveUserPreset("Golden " + std::to_string(i));
    }
    c->saveUserPreset("A name with = signs that runs on far past the forty kept characters");
    c->deleteUserPreset(1);
    tovik::Preset labelled = c->makePresetFromCurrent("Labelled");
    labelled.instrument = "GUITAR";
    c->userPresets.upsert(labelled);
    if (!c->userPresets.saveFile(tovik::presetFilePath())) fail("cannot write the preset file");
    c->setEvolveAmount(0.62);
    c->undo();
    c->undo();

    auto stream = owned(new tovik::host::MemoryStream());
    c->getState(stream.get());
    c->terminate();
    return stream->data;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dicewright-golden-gen <bundle> <output folder>\n");
        return 2;
    }
    const std::string folder = argv[2];
    std::string error;
    auto module = tovik::host::Module::load(argv[1], error);
    if (!module) fail(error);

    const std::vector<char> processorState = makeProcessorState(*module);
    writeBytes(folder + "/processor-state.bin", processorState);
    const std::vector<char> controllerState = makeControllerState(folder);
    writeBytes(folder + "/controller-state.bin", controllerState);

    tovik::golden::FingerprintSet renders;
    auto keep = [&](const std::string& name, const tovik::golden::Stereo& out) {
        if (out.left.empty()) fail(name + ": " + error);
        renders[name] = tovik::golden::fingerprintOf(out.left, out.right);
    };
    keep("processor-state", tovik::golden::renderState(*module, processorState, error));
    tovik::golden::HistoryFile history;
    if (!tovik::golden::readHistory(controllerState, history)) fail("the controller state has no history");
    for (const tovik::golden::HistorySound& s : tovik::golden::soundsToRender(history))
        keep(s.label, tovik::golden::renderPreset(*module, s.preset, s.muteMask, error));
    tovik::PresetLibrary presets;
    if (!presets.loadFile(folder + "/presets.txt")) fail("cannot read back the preset file");
    for (const tovik::Preset& p : presets.all())
        keep("preset " + p.name, tovik::golden::renderPreset(*module, p, 0, error));
    if (!tovik::golden::writeFingerprints(folder + "/renders.txt", renders)) fail("cannot write renders.txt");
    std::printf("wrote %zu renders, %zu history entries, %d presets to %s\n", renders.size(),
                history.entries.size(), presets.size(), folder.c_str());
    return 0;
}
