#include "shell/ProcessorState.h"

#include "vst3/HostStream.h"

using namespace Steinberg;

namespace tovik {

bool writeState(IBStream& stream, const SoundSnapshot& sound) {
    SoundSection section;
    section.seed = sound.seed;
    section.chaos = sound.chaos;
    section.mix = sound.mix;
    section.bypass = sound.bypass != 0;
    section.chain = sound.chain;
    section.character = static_cast<uint32_t>(sound.character);
    section.lockMask = static_cast<uint32_t>(sound.lockMask);
    section.muteMask = static_cast<uint32_t>(sound.muteMask);
    HostStream sink(stream);
    return writeProcessorState(sink, section, sound.extras);
}

bool readState(IBStream& stream, RestoredState& out) {
    HostStream source(stream);
    return readProcessorState(source, out);
}

} // namespace tovik
