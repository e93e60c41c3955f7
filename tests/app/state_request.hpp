#pragma once

// A save-state request with every member set, as the page sends it.

#include <nlohmann/json.hpp>

namespace lyrnox::app {

inline nlohmann::json request_json() {
    return nlohmann::json::parse(
        R"({"currentDir":"/w","selectedFile":"/w/a.md","zoom":115,"readingTheme":"dark",)"
        R"("readingWidth":"wide","readingWrap":true,"documentView":"source",)"
        R"("sidebarCollapsed":true,"sidebarWidth":300,"textEncoding":"gbk",)"
        R"("terminalHeight":200,"terminalShell":"zsh"})");
}

}  // namespace lyrnox::app
