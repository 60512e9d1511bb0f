#pragma once

#include <functional>

class AppContext;
class QWidget;

// The reads a window starts by itself. Each is asked for once, when the window is built; the
// read then runs after the event that calls for it has been handled in full, once no exchange
// is waiting, and never once the window is unloading.

// Runs read once, when the window is first shown.
void ReadWhenShown(AppContext& context, QWidget* window, std::function<void()> read);

// For a window that refreshes itself on activation: runs read on the window's first
// activation and whenever the technician comes back to it from another window of this
// program (not from another application, where a value just picked must stay as it is).
void ReadOnActivation(AppContext& context, QWidget* window, std::function<void()> read);
