/*
 * Puts the application together on the framework and runs it, building the application context
 * first on a separate thread with an 8 MiB stack. The main thread fills the builder, then blocks
 * in build_context_on_thread until that thread has either left a context in the shared
 * ContextThread or failed. Any failure ends the process through base::fatal_exit. The optional
 * hook in RunOptions runs on the context thread ahead of the build.
 */
#include "desktop/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "app/run.hpp"
#include "desktop/context.hpp"
#include "desktop/dialog_plugin.hpp"

namespace lyrnox::desktop {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "app-context";

// Shared between the two threads: the assets and hook go in, the built context comes out. It lives
// on the starting thread's stack, which stays alive because that thread joins before reading it.
struct ContextThread {
    AssetRecord assets;
    base::Result<void> (*before)();
    std::optional<AppContext> context;
};

base::Result<AppContext> build_context(ContextThread& thread) {
    // A failure of the hook becomes the build's failure, and the context is not built.
    if (thread.before)
        TRY(thread.before());
    return context_thread_main(std::move(thread.assets));
}

void* context_thread(void* data) {
    auto* thread = static_cast<ContextThread*>(data);
    pthread_setname_np(pthread_self(), kContextThreadName);
    // No exception may leave the thread's start routine; a failure only leaves context empty,
    // which the joining thread reports.
    try {
        if (auto built = build_context(*thread))
            thread->context.emplace(std::move(*built));
        else
            std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName,
                         built.error().message().c_str());
    } catch (const std::exception& error) {
        // Running out of memory, say: the thread fails like any other failure of the build.
        std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, error.what());
    }
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(AssetRecord assets, base::Result<void> (*before)()) {
    ContextThread data{std::move(assets), before, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    if (error == 0)
        error = pthread_create(&thread, &attributes, &context_thread, &data);
    pthread_attr_destroy(&attributes);
    // A failed stack-size setting skips the thread creation and ends the process the same way.
    if (error != 0)
        base::fatal_exit("unable to create thread with 8MiB stack: " + base::os_error_text(error));
    pthread_join(thread, nullptr);
    // An empty context means the thread has already printed its reason.
    if (!data.context)
        base::fatal_exit("the generated application context failed during its creation");
    return std::move(*data.context);
}

}  // namespace

void run(RunOptions options) {
    Builder builder;
    builder.plugin(install_dialog_plugin);
    app::manage_application_objects(builder.state());
    builder.on_window_event(app::close_terminal_on_destroy);
    builder.invoke_handler(app::register_all_commands);
    if (options.extra_commands)
        builder.invoke_handler(options.extra_commands);
    builder.hooks(std::move(options.hooks));
    AppContext context = build_context_on_thread(embedded_asset_record(), options.before_context);
    if (auto result = builder.run(std::move(context)); !result)
        base::fatal_exit("error while running the application: " + result.error());
}

}  // namespace lyrnox::desktop
