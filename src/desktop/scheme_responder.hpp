#pragma once

// The window's two URI schemes: "lyrnox:" serves the embedded interface with its content
// security policy, "lyrnox-ipc:" hands out byte answers that wait under a one-time token.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "desktop/context.hpp"

namespace lyrnox::desktop {

inline constexpr const char* kScheme = "lyrnox";
inline constexpr const char* kIpcScheme = "lyrnox-ipc";
inline constexpr std::string_view kOrigin = "lyrnox://localhost";

class SchemeResponder {
  public:
    explicit SchemeResponder(const AppContext& context) : context_(context) {}
    SchemeResponder(const SchemeResponder&) = delete;
    SchemeResponder& operator=(const SchemeResponder&) = delete;

    // Registers both schemes (secure, CORS-enabled) on the web context; the responder must
    // outlive it.
    void register_on(WebKitWebContext* web_context);

    // Keeps the bytes of an answer until the page fetches them; gives the token they wait
    // under ("lyrnox-ipc://localhost/bytes/<token>").
    std::string park_bytes(std::vector<std::uint8_t> bytes);

  private:
    void serve_asset(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request);

    const AppContext& context_;
    std::map<std::string, std::vector<std::uint8_t>> pending_bytes_;
};

}  // namespace lyrnox::desktop
