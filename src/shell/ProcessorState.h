#pragma once
// The processor's saved sound on a host's stream.

#include "processing/SoundProcessor.h"
#include "processing/ThreadCrossings.h"

#include "pluginterfaces/base/ibstream.h"

namespace tovik {

// Writes the sound section and the extra settings at the stream's position. False when the
// stream did not take all of them.
bool writeState(Steinberg::IBStream& stream, const SoundSnapshot& sound);
// Reads a state from the stream's position (see readProcessorState).
bool readState(Steinberg::IBStream& stream, RestoredState& out);

} // namespace tovik
