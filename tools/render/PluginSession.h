#pragma once
// One render's plug-in instance: created from the loaded bundle's factory, set up for the
// stream, given its sound through host parameter changes, then fed audio block by block.

#include "SoundPlan.h"

#include "hostlib/Module.h"
#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"

#include "model/Chain.h"
#include "session/StateCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tovik::render {

struct StreamSetup {
    double sampleRate = 48000.0;
    int inputChannels = 2;  // 1 or 2
    int outputChannels = 2; // 1 or 2
    int block = 512;
    bool doublePrecision = false;
    // Above 0: a transport playing from position 0 at this tempo. 0: tempo 120, no position.
    double tempo = 0.0;
    bool sync = false;
    bool level = false;
};

// The fields of the processor's saved state that a render reports.
struct ProcessorState {
    uint32_t seed = 0;
    float chaos = 0.0f;
    float mix = 0.0f;
    Chain chain{};
    int32_t character = -1; // -1 when the state ends before it
};
// False for anything that is not a complete processor state ("MARZ", version 1).
bool parseProcessorState(const std::vector<char>& bytes, ProcessorState& state);

class PluginSession {
  public:
    // Throws RenderFailure when the plug-in refuses the objects, the buses or the setup.
    PluginSession(const host::Module& module, const StreamSetup& setup);

    // One process call without audio carrying the flush's parameters, mix, bypass off and the
    // mutes (which the processor handles after a new seed, so they survive it).
    void send(const ParameterFlush& flush, float mix, int32_t muteMask);
    // Hands the processor a MORPH position and target the way a project does: its own state,
    // the sound as it plays now, with the two added. Processing stops; restart() follows.
    void setMorph(float morph, const MorphTarget& target);
    // Stops and sets up processing again: the chain that plays is kept, every module starts
    // from silence and the mix starts at its value, so the render begins without a crossfade.
    void restart();

    // The chain that plays: the processor's own, read from its state, when it saves one;
    // otherwise the chain its parameter rules give, computed here with the model.
    Chain chain() const;
    bool chainFromPlugin() const;
    const Chain& predictedChain() const { return predicted; }
    uint32_t tailFrames() const;

    // Interleaved frames in (inputChannels) and out (outputChannels); frames <= block. A morph
    // of 0..1 goes with the block as a change of MORPH, as host automation sends it.
    void process(const double* input, double* output, int frames, double morph = -1.0);

  private:
    bool readState(ProcessorState& state) const;

    StreamSetup setup;
    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<host::ProcessBuffers> buffers;
    Chain predicted{};
    int64_t position = 0;
};

} // namespace tovik::render
