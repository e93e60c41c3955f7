#pragma once

// Files dragged onto the window: the state of a drag over the view, the dropped URI list
// turned into paths, and the events' payloads as the page receives them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::desktop {

// The local paths of a text/uri-list ("file:" URIs, one a line, '#' lines skipped); other
// URIs are left out.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

inline constexpr std::string_view kDragEnterEvent = "lyrnox://drag-enter";
inline constexpr std::string_view kDragOverEvent = "lyrnox://drag-over";
inline constexpr std::string_view kDragDropEvent = "lyrnox://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "lyrnox://drag-leave";

// {"paths":[...],"position":{"x":..,"y":..}} (physical pixels); without "paths" when
// `paths` is null.
std::string drag_payload(const std::vector<std::string>* paths, std::int64_t x, std::int64_t y);

// One drag of files over a web view, fed by the view's drag signals. The page hears "enter"
// once the dragged paths are known, "over" as the pointer moves after that, then "drop" or
// "leave". GTK reports a leave before every drop as well, so the window settles a leave only
// once the main loop is idle, and `leave` is its verdict.
class DragState {
  public:
    enum class Motion {
        AskForPaths,  // the first motion: the enter event waits for the paths
        Over,         // the page hears "over"
        Wait,         // the paths are on their way
    };
    enum class Arrival {
        Enter,   // the page hears "enter" with the paths
        Drop,    // the drop is complete: the page hears "drop" with the paths
        Ignore,  // nobody asked for them
    };

    // The pointer moved over the view, to (x, y) in view coordinates.
    Motion motion(int x, int y);
    // The files were dropped at (x, y); the paths are to be asked for.
    void drop(int x, int y);
    // The paths asked for arrived.
    Arrival paths_arrived();
    // A leave that no drop followed: ends the drag; whether the page heard "enter" and so
    // is to hear "leave".
    bool leave();

    // Where the pointer was last.
    int x() const { return x_; }
    int y() const { return y_; }

  private:
    bool entered_ = false;
    bool requested_ = false;
    bool dropping_ = false;
    int x_ = 0;
    int y_ = 0;
};

}  // namespace lyrnox::desktop
