// The sound history unit: undo stack, numbered history with favourites, auditioning, the
// variations and the history section of the controller state. Everything the Controller
// declares under "Sound history, auditioning, favourites and variations" is defined here and
// nowhere else.
//
// These are placeholders that keep the plug-in linking: the undo stack and the history stay
// empty, a variation never changes the sound and the state carries no history section.

#include "controller/Controller.h"

namespace tovik {

const char* soundOriginLabel(uint32_t origin) {
    switch (origin) {
    case 1:
        return "MORE RHYTHM";
    case 2:
        return "WIDER";
    case 3:
        return "SOFTER";
    case 4:
        return "WILDER";
    case 5:
        return "CAPTURED EDITS";
    case 6:
        return "PRESET";
    default:
        return "RANDOM";
    }
}

void Controller::pushUndo() {}

void Controller::addToHistory(const Sound&) {}

void Controller::restoreUndo(int) {}

void Controller::undo() {}

void Controller::redo() {}

bool Controller::canUndo() const {
    return undoCount >= 2 && undoIndex >= 1;
}

bool Controller::canRedo() const {
    return undoIndex + 1 < undoCount;
}

bool Controller::auditionSound(uint32_t) {
    return false;
}

bool Controller::toggleFavourite(uint32_t) {
    return false;
}

void Controller::setEvolveAmount(double) {}

bool Controller::evolve(EvolveKind, uint32_t) {
    return false;
}

const HistoryEntry* Controller::historyEntryAt(int position) const {
    if (position < 0 || position >= static_cast<int>(history.size())) return nullptr;
    return &history[static_cast<std::size_t>(position)];
}

bool Controller::readHistorySection(Steinberg::IBStream*) {
    return false;
}

void Controller::writeHistorySection(Steinberg::IBStream*) {}

} // namespace tovik
