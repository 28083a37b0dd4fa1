#pragma once
// The built-in test signals: a two-bar drum loop, a sine and white noise, all stereo and the
// same on every run, so a render needs no file and `make install` has something to play.

#include "AudioFiles.h"
#include "Options.h"

#include <memory>

namespace tovik::render {

std::unique_ptr<AudioSource> makeTestSignal(Signal signal, int sampleRate, double seconds);
const char* signalName(Signal signal);

} // namespace tovik::render
