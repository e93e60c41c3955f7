/*
 * Starts programs detached from this process and shows paths in the desktop's file manager.
 * show_in_file_manager first turns the path into a URI and sends a one-way D-Bus message, but only
 * when a session bus is reachable without starting one and the file manager's name is owned or
 * activatable. Otherwise it runs xdg-open on the folder. start_detached spawns the program with
 * its standard streams on /dev/null, no other inherited descriptors, a new session and default
 * signals, and a detached thread reaps it.
 */
#include "platform/launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gio/gio.h>

#include "base/error.hpp"

// Passed to posix_spawnp so the program gets this process's environment.
extern char** environ;

namespace lyrnox::platform {

namespace {

constexpr char kFileManagerName[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
// Bounds each call to the bus daemon at 2 s, so a stuck bus does not hang the caller.
constexpr int kBusTimeoutMs = 2000;

// Pairs init with destroy; copying is deleted so destroy runs once.
struct SpawnAttributes {
    posix_spawnattr_t value;
    SpawnAttributes() { posix_spawnattr_init(&value); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct SpawnActions {
    posix_spawn_file_actions_t value;
    SpawnActions() { posix_spawn_file_actions_init(&value); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

template <class T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GString = std::unique_ptr<char, GFree>;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Whether a session bus can be reached without starting one: its address is in the
// environment, or the per-user bus socket exists. (Otherwise GIO would try to launch a bus.)
bool session_bus_available() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    // Only a socket counts; any other file at that path does not.
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A call to the bus daemon answering one boolean or a list of names.
VariantPtr call_bus_daemon(GDBusConnection* bus, const char* method, GVariant* parameters,
                           const char* reply_type) {
    // With a reply type, GDBus rejects a reply of the wrong shape. Errors are dropped, so any
    // failure yields an empty pointer and the caller treats it as no answer.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
        nullptr);
    return VariantPtr(reply);
}

bool file_manager_offered(GDBusConnection* bus) {
    if (auto owner =
            call_bus_daemon(bus, "NameHasOwner", g_variant_new("(s)", kFileManagerName), "(b)")) {
        gboolean has_owner = FALSE;
        g_variant_get(owner.get(), "(b)", &has_owner);
        if (has_owner)
            return true;
    }
    auto names = call_bus_daemon(bus, "ListActivatableNames", nullptr, "(as)");
    if (!names)
        return false;
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    bool found = false;
    const char* name = nullptr;
    // "&s" borrows each name from the variant, so nothing needs freeing apart from the iterator.
    while (g_variant_iter_next(iter, "&s", &name)) {
        if (g_strcmp0(name, kFileManagerName) == 0)
            found = true;
    }
    g_variant_iter_free(iter);
    return found;
}

// Asks the file manager to show the URI, without waiting for its answer. False when the
// message could not be sent.
bool send_to_file_manager(const std::string& uri, bool is_folder) {
    if (!session_bus_available())
        return false;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus || !file_manager_offered(bus.get()))
        return false;
    GObjectPtr<GDBusMessage> message(
        g_dbus_message_new_method_call(kFileManagerName, kFileManagerPath, kFileManagerName,
                                       is_folder ? "ShowFolders" : "ShowItems"));
    const char* uris[] = {uri.c_str(), nullptr};
    // The URI goes in as a one-element string array built from the null-ended C array; the second
    // argument is left empty.
    g_dbus_message_set_body(message.get(), g_variant_new("(^ass)", uris, ""));
    // No reply is expected, so the caller never waits on the file manager.
    g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    if (!g_dbus_connection_send_message(bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                        nullptr, nullptr)) {
        return false;
    }
    // Flushing makes sure the message has left before the connection reference is dropped.
    return g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr) != FALSE;
}

// A path as xdg-open's argument: one that starts with '-' would be taken for an option.
std::string as_operand(const std::string& path) {
    // "-x.txt" becomes "./-x.txt", while absolute paths are unchanged.
    return path.starts_with('-') ? "./" + path : path;
}

}  // namespace

base::Result<void> start_detached(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    // Descriptors 0 to 2 are reopened on /dev/null so the program never writes to our terminal or
    // reads from it.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions.value, fd, "/dev/null",
                                         fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nothing of ours (terminal masters, sockets) leaks into the program.
    posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);

    SpawnAttributes attributes;
    sigset_t signals;
    sigemptyset(&signals);
    // An empty mask keeps the program from inheriting blocked signals. Every signal is reset to
    // its default, and a new session detaches it from our terminal.
    posix_spawnattr_setsigmask(&attributes.value, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes.value, &signals);
    posix_spawnattr_setflags(&attributes.value,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error as a value rather than in errno.
    const int error = posix_spawnp(&pid, program.c_str(), &actions.value, &attributes.value,
                                   argv.data(), environ);
    if (error != 0)
        return std::unexpected(base::Error::from_errno(error));
    // Waiting on a detached thread keeps the exited child from lingering as a zombie without
    // blocking the caller; EINTR is retried.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

base::Result<void> show_in_file_manager(const std::string& path, bool is_folder) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GString uri(g_file_get_uri(file.get()));
    if (send_to_file_manager(uri.get(), is_folder))
        return {};
    // Without a file manager on the bus: open the folder itself, or the file's folder.
    std::string folder;
    if (is_folder) {
        GString absolute(g_file_get_path(file.get()));
        // When GIO gives no local path, the path is used as given.
        folder = absolute ? absolute.get() : path;
    } else {
        GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
        GString absolute(parent ? g_file_get_path(parent.get()) : nullptr);
        // A path without a parent, such as "/", falls back to ".".
        folder = absolute ? absolute.get() : ".";
    }
    return start_detached("xdg-open", {as_operand(folder)});
}

base::Result<void> open_with_default_application(const std::string& path) {
    return start_detached("xdg-open", {as_operand(path)});
}

}  // namespace lyrnox::platform
