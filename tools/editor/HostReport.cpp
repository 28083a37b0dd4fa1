#include "HostReport.h"

#include "PluginSession.h"
#include "model/Chain.h"
#include "model/ParameterCodec.h"
#include "session/StateCodec.h"

#include <cstdio>

using namespace Steinberg;

namespace tovik::editorhost {

namespace {
constexpr int32 kBlock = 256;
constexpr double kRate = 48000.0;

std::string summary(const Chain& chain) {
    char text[256];
    chainSummary(chain, text, sizeof text);
    return text;
}
} // namespace

HostReport::HostReport(host::PluginInstance& instanceIn, std::ostream& outIn)
    : instance(instanceIn), out(outIn) {}

bool HostReport::start() {
    if (!instance.start(kRate, kBlock)) return false;
    buffers = std::make_unique<host::ProcessBuffers>(2, 2, kBlock);
    lastControllerChain = controllerChain();
    lastProcessorChain = processorChain();
    lastProcessorMorph = processorMorph();
    out << "controller chain: " << lastControllerChain << "\n"
        << "processor chain: " << lastProcessorChain << "\n"
        << "processor morph: " << lastProcessorMorph << "\n"
        << std::flush;
    return true;
}

void HostReport::step() {
    if (!buffers) return;
    Vst::ProcessData& data = buffers->prepare(kBlock);
    const auto& edits = instance.handler->edits;
    for (; editsSeen < edits.size(); ++editsSeen) {
        const auto& edit = edits[editsSeen];
        out << "edit " << edit.kind << " " << edit.id;
        if (edit.kind == 'p') {
            out << " " << edit.value;
            buffers->inputChanges->add(edit.id, edit.value);
        }
        out << "\n";
    }
    instance.processor->process(data);

    const std::string controller = controllerChain();
    if (controller != lastControllerChain) out << "controller chain: " << controller << "\n";
    lastControllerChain = controller;
    const std::string processor = processorChain();
    if (processor != lastProcessorChain) out << "processor chain: " << processor << "\n";
    lastProcessorChain = processor;
    const std::string morph = processorMorph();
    if (morph != lastProcessorMorph) out << "processor morph: " << morph << "\n";
    lastProcessorMorph = morph;
    out << std::flush;
}

std::string HostReport::controllerChain() const {
    Chain chain{};
    for (int k = 0; k < kMaxSlots; ++k) {
        const double v =
            instance.controller->getParamNormalized(static_cast<Vst::ParamID>(slotTypeParamId(k)));
        chain.slots[k].type = moduleTypeFromValue(v);
        if (chain.slots[k].type != 0) chain.count = k + 1;
    }
    return summary(chain);
}

std::string HostReport::processorChain() const {
    std::vector<char> bytes;
    render::ProcessorState state;
    if (!instance.saveComponentState(bytes) || !render::parseProcessorState(bytes, state)) return "?";
    return summary(state.chain);
}

std::string HostReport::processorMorph() const {
    std::vector<char> bytes;
    ProcessorStateRead state;
    if (!instance.saveComponentState(bytes)) return "?";
    MemorySource source(bytes.data(), bytes.size());
    if (!readProcessorState(source, state)) return "?";
    char text[320];
    const ExtraSettings& extras = state.extras;
    if (extras.target.present)
        std::snprintf(text, sizeof text, "%.3f sound %08X target %08X %s", static_cast<double>(extras.morph),
                      state.seed, extras.target.seed, summary(extras.target.chain).c_str());
    else
        std::snprintf(text, sizeof text, "%.3f sound %08X target none", static_cast<double>(extras.morph),
                      state.seed);
    return text;
}

} // namespace tovik::editorhost
