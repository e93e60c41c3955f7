#include "desktop/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/dispatcher.hpp"
#include "app/run.hpp"
#include "base/error.hpp"
#include "desktop/automation_commands.hpp"
#include "desktop/context.hpp"
#include "desktop/dialog_plugin.hpp"
#include "desktop/framework.hpp"

namespace lyrnox::desktop {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "app-context";

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

struct ContextThread {
    AssetRecord assets;
    std::optional<AppContext> context;
};

void* context_thread(void* data) {
    auto* thread = static_cast<ContextThread*>(data);
    pthread_setname_np(pthread_self(), kContextThreadName);
    try {
#ifdef LYRNOX_AUTOMATION
        // The test build can be asked to fail here, to test how run reports it.
        if (const char* fail = std::getenv("LYRNOX_E2E_FAIL_CONTEXT"); fail && *fail)
            throw std::runtime_error("building the context failed as the test asked");
#endif
        thread->context.emplace(context_thread_main(std::move(thread->assets)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, error.what());
    } catch (...) {
        std::fprintf(stderr, "thread '%s' failed\n", kContextThreadName);
    }
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(AssetRecord assets) {
    ContextThread data{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    if (error == 0)
        error = pthread_create(&thread, &attributes, &context_thread, &data);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fail("unable to create thread with 8MiB stack: " + base::os_error_text(error));
    pthread_join(thread, nullptr);
    if (!data.context)
        fail("the generated application context failed during its creation");
    return std::move(*data.context);
}

#ifdef LYRNOX_AUTOMATION
void install_commands(app::Dispatcher& dispatcher) {
    app::register_all_commands(dispatcher);
    register_automation_commands(dispatcher);
}
#else
void install_commands(app::Dispatcher& dispatcher) {
    app::register_all_commands(dispatcher);
}
#endif

}  // namespace

void run() {
    Builder builder;
    builder.plugin(make_dialog_plugin());
    app::manage_application_state(builder.state());
    builder.on_window_event(app::close_terminal_on_destroy);
    builder.invoke_handler(install_commands);
    AppContext context = build_context_on_thread(embedded_asset_record());
    if (auto result = builder.run(std::move(context)); !result)
        fail("error while running the application: " + result.error());
}

}  // namespace lyrnox::desktop
