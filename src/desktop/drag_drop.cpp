/*
 * Turns a dropped URI list into local paths, follows one drag over the view with three flags, and
 * writes the JSON payload of the drag events. The first motion of a drag asks for the paths. Their
 * arrival becomes an enter or a drop, and leave decides whether the page hears "leave".
 */
#include "desktop/drag_drop.hpp"

#include <glib.h>

#include "app/json_writer.hpp"

namespace lyrnox::desktop {

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos)
            end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (!line.empty() && line.front() != '#') {
            std::string uri(line);
            if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
                // Names that are not UTF-8 reach the page with replacement characters.
                gchar* text = g_utf8_make_valid(path, -1);
                paths.emplace_back(text);
                g_free(text);
                g_free(path);
            }
        }
        // After the last line, end equals the size, so start passes it and the loop ends; the `<=`
        // test still reads a last line with no newline.
        start = end + 1;
    }
    return paths;
}

// The position is stored on every motion. Only the first motion asks for the paths; later ones
// wait until they arrive, then report Over.
DragState::Motion DragState::motion(int x, int y) {
    x_ = x;
    y_ = y;
    if (entered_)
        return Motion::Over;
    if (requested_)
        return Motion::Wait;
    requested_ = true;
    return Motion::AskForPaths;
}

void DragState::drop(int x, int y) {
    dropping_ = true;
    x_ = x;
    y_ = y;
}

// A pending drop wins and resets all three flags for the next drag; paths that nobody requested
// are ignored.
DragState::Arrival DragState::paths_arrived() {
    if (dropping_) {
        dropping_ = entered_ = requested_ = false;
        return Arrival::Drop;
    }
    if (!requested_)
        return Arrival::Ignore;
    entered_ = true;
    return Arrival::Enter;
}

// While a drop is pending, the leave GTK reports is not the end of the drag, so the flags are
// kept.
bool DragState::leave() {
    if (dropping_)
        return false;
    const bool entered = entered_;
    entered_ = false;
    requested_ = false;
    return entered;
}

// Coordinates are written as signed numbers so that positions left of or above the view stay
// negative.
std::string drag_payload(const std::vector<std::string>* paths, std::int64_t x, std::int64_t y) {
    std::string text;
    app::JsonWriter out(text);
    out.begin_object();
    if (paths) {
        out.key("paths");
        out.begin_array();
        for (const std::string& path : *paths)
            out.string(path);
        out.end_array();
    }
    out.key("position");
    out.begin_object();
    out.key("x");
    out.signed_number(x);
    out.key("y");
    out.signed_number(y);
    out.end_object();
    out.end_object();
    return text;
}

}  // namespace lyrnox::desktop
