#pragma once
// The two ways a render can fail. Bad input (a file that cannot be read, an unknown name, a
// number out of range) is found before anything is written and ends with exit status 2; a
// failure of the plug-in or the disk during a render ends with exit status 1.

#include <stdexcept>

namespace tovik::render {

class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RenderFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace tovik::render
