#pragma once

// The agent context file: "<workspace>/.lyrnox/codex-context.md", replaced whole on every
// write through a temporary file in the same folder.

#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::terminal {

// Stores `content` byte for byte as the context file of the workspace folder, creating
// ".lyrnox" when missing, and answers the file's path (the workspace as given joined with
// ".lyrnox" and "codex-context.md"). Writes of the whole process are serialised.
std::expected<std::string, std::string> write_codex_context(const std::string& workspace,
                                                            std::string_view content);

}  // namespace lyrnox::terminal
