/*
 * Serves the embedded interface over the lyrnox scheme. register_on registers the scheme with
 * WebKit and routes each request to serve_asset. serve_asset looks the path up in the context's
 * assets, decompresses it and finishes the request through respond. The responder keeps only a
 * reference to the context, and WebKit holds a raw pointer to the responder.
 */
#include "desktop/scheme_responder.hpp"

#include <utility>
#include <vector>

#include "desktop/glib_holders.hpp"

namespace lyrnox::desktop {

namespace {

using Headers = std::vector<std::pair<const char*, std::string>>;

// Finishes the request with the body; the HTTP headers, when given, go with it as they are.
void respond(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
             Owned<GBytes, g_bytes_unref> body, const Headers& headers = {}) {
    // The response's length is the body's byte count, so it matches what the stream yields; the
    // local owners are released on return.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    if (!headers.empty()) {
        SoupMessageHeaders* http = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers)
            soup_message_headers_append(http, name, value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), http);  // takes it
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_with_text(WebKitURISchemeRequest* request, guint status, std::string text) {
    respond(request, status, "text/plain; charset=utf-8", bytes_taking(std::move(text)));
}

}  // namespace

void SchemeResponder::register_on(WebKitWebContext* web_context) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(
        web_context, kScheme,
        [](WebKitURISchemeRequest* request, gpointer self) {
            as<SchemeResponder>(self)->serve_asset(request);
        },
        this, nullptr);
}

void SchemeResponder::serve_asset(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string origin(kOrigin);
    if (!uri.starts_with(origin + "/"))
        return respond_with_text(request, 404, "Not found");
    // The root maps to the interface's entry page.
    if (path.empty() || path == "/")
        path = "/index.html";
    const EmbeddedFile* file = context_.assets.find(path);
    if (!file)
        return respond_with_text(request, 404, "Not found");
    auto content = decompress(*file);
    // A file that cannot be decompressed answers 500 with the error text as the body.
    if (!content)
        return respond_with_text(request, 500, std::move(content.error()));
    const std::string type = std::string(file->content_type) + "; charset=utf-8";
    // The context chooses the content security policy for each path; the content type is set on
    // the response and also sent as a header.
    respond(request, 200, type, bytes_taking(std::move(*content)),
            {{"Content-Security-Policy", context_.page_policy(path)},
             {"Content-Type", type},
             {"Access-Control-Allow-Origin", origin}});
}

}  // namespace lyrnox::desktop
