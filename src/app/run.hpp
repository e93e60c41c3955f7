#pragma once

// Window events as the desktop framework reports them to the application, without any GUI
// type: the application's listeners live here, beside the commands, and the framework calls
// them on the main thread for every event of every window.

#include <string_view>

#include "app/managed_objects.hpp"

namespace lyrnox::app {

enum class WindowEventKind {
    Resized,
    Moved,
    CloseRequested,
    Destroyed,
    Focused,
    Unfocused,
    ScaleFactorChanged,
    ThemeChanged,
    DragDrop,
};

struct WindowEvent {
    WindowEventKind kind;
};

// The window an event belongs to.
struct WindowRef {
    std::string_view label;
};

using WindowEventListener = void (*)(const WindowRef& window, const WindowEvent& event,
                                     const ManagedObjects& objects);

// Stops the live terminal session once the main window is destroyed; every other event is
// ignored (a close request included: only the destruction that follows it counts).
void close_terminal_on_destroy(const WindowRef& window, const WindowEvent& event,
                               const ManagedObjects& objects);

}  // namespace lyrnox::app
