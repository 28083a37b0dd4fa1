#pragma once
// A PNG of what a window shows on the screen, children included.

#include <X11/Xlib.h>

#include <string>

namespace tovik::editorhost {

bool writeWindowPng(Display* display, Window window, int width, int height, const std::string& path);

} // namespace tovik::editorhost
