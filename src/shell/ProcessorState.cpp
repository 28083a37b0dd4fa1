/*
 * Bridges the host's IBStream to the state reader and writer through HostStream. Writing saves the
 * snapshot's sound section and extras; reading fills a RestoredState.
 */
#include "shell/ProcessorState.h"

#include "vst3/HostStream.h"

using namespace Steinberg;

namespace tovik {

bool writeState(IBStream& stream, const SoundSnapshot& sound) {
    HostStream sink(stream);
    return writeProcessorState(sink, soundSection(sound), sound.extras);
}

bool readState(IBStream& stream, RestoredState& out) {
    HostStream source(stream);
    return readProcessorState(source, out);
}

} // namespace tovik
