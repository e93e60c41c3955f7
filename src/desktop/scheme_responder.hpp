#pragma once

// The window's URI scheme: "lyrnox:" serves the embedded interface with its content security
// policy.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "desktop/context.hpp"

namespace lyrnox::desktop {

inline constexpr const char* kScheme = "lyrnox";
inline constexpr std::string_view kOrigin = "lyrnox://localhost";

class SchemeResponder {
  public:
    explicit SchemeResponder(const AppContext& context) : context_(context) {}
    SchemeResponder(const SchemeResponder&) = delete;
    SchemeResponder& operator=(const SchemeResponder&) = delete;

    // Registers the scheme (secure, CORS-enabled) on the web context; the responder must
    // outlive it.
    void register_on(WebKitWebContext* web_context);

  private:
    void serve_asset(WebKitURISchemeRequest* request);

    const AppContext& context_;
};

}  // namespace lyrnox::desktop
