#pragma once

// Files dragged onto the window: the dropped URI list turned into paths, and the events'
// payloads as the page receives them.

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

}  // namespace lyrnox::desktop
