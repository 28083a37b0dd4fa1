#pragma once
// Presets saved and deleted while the plug-in runs: a controller of our own (the same model the
// editor drives; a host cannot reach it) saves and deletes user presets in the soak's preset
// folder, and each time the file must read back to the controller's list. New plug-in
// instances read that file when they are initialised.

#include "Random.h"

#include <memory>
#include <string>

namespace tovik {
class Controller;
}

namespace tovik::soak {

class PresetChurn {
  public:
    PresetChurn();
    ~PresetChurn();
    // One save or delete. Empty when the file agrees with the list, else what differs.
    std::string step(Random& random);
    int saved = 0, deleted = 0;

  private:
    Controller* controller;
};

} // namespace tovik::soak
