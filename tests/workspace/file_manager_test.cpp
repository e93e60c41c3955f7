/*
 * Tests reveal_in_file_manager against a file manager that the test itself serves on a private
 * D-Bus session bus. SetUp starts a dbus-daemon child and points DBUS_SESSION_BUS_ADDRESS at it.
 * It connects on its own main context, exports the two FileManager1 methods and claims their
 * well-known name. Incoming calls reach on_call, which records them as text, and next_call serves
 * the context until one is recorded. TearDown undoes these steps and stops the daemon.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "documents/workspace.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

// Each method takes a string array of URIs and a second string, which on_call unpacks with
// "(as&s)".
constexpr char kInterface[] = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// A private session bus with a file manager of ours on it that records what it is asked.
class FileManagerBus : public lyrnox::testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "no dbus-daemon on this machine";
        const std::string address = "unix:path=" + path("bus");
        daemon = fork();
        // The child sends stderr to /dev/null and replaces itself with the daemon. _exit(127) runs
        // only if exec fails and, unlike exit, skips the atexit handlers and stdio buffers the
        // child inherited.
        if (daemon == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                  ("--address=" + address).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // This waits up to 500 × 10 ms = 5 s for the daemon's socket file to appear before
        // connecting.
        for (int i = 0; i < 500 && access(path("bus").c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bus_env.emplace("DBUS_SESSION_BUS_ADDRESS", address);

        context = g_main_context_new();
        // With this context as thread default, GDBus delivers method calls to it, so they run only
        // when next_call or TearDown iterates it.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        service = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(service, nullptr) << (error ? error->message : "");
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // The vtable is static because GDBus keeps the pointer while the object is registered.
        // this is passed as the user data that on_call casts back.
        static const GDBusInterfaceVTable vtable = {&FileManagerBus::on_call, nullptr, nullptr, {}};
        registration =
            g_dbus_connection_register_object(service, "/org/freedesktop/FileManager1",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Claiming org.freedesktop.FileManager1 lets calls sent to that name on the session bus
        // reach this connection.
        GVariant* reply = g_dbus_connection_call_sync(
            service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    // The object is unregistered and the connection closed before release. Pending sources are
    // drained before the context is popped and freed. Then the daemon is stopped and reaped.
    void TearDown() override {
        if (service != nullptr) {
            g_dbus_connection_unregister_object(service, registration);
            g_dbus_connection_close_sync(service, nullptr, nullptr);
            g_object_unref(service);
        }
        if (context != nullptr) {
            while (g_main_context_iteration(context, FALSE)) {
            }
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        }
        // daemon stays -1 when SetUp skipped before forking, so no signal is sent.
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        bus_env.reset();
        TempDirTest::TearDown();
    }

    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
        auto* self = static_cast<FileManagerBus*>(data);
        GVariantIter* uris = nullptr;
        const char* startup = nullptr;
        // "&s" borrows the second string from parameters, while the array iterator is allocated
        // and must be freed.
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        std::string call = method;
        const char* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri))
            call += std::string(" ") + uri;
        g_variant_iter_free(uris);
        // Each call is recorded as the method name followed by each URI, separated by spaces.
        self->calls.push_back(call);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Serves the bus until a call has arrived.
    std::string next_call() {
        // This tries up to 500 rounds of draining the context and sleeping 10 ms, about 5 s. It
        // returns "" on timeout, otherwise the oldest recorded call.
        for (int i = 0; i < 500 && calls.empty(); ++i) {
            while (g_main_context_iteration(context, FALSE)) {
            }
            if (calls.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (calls.empty())
            return "";
        std::string call = calls.front();
        calls.erase(calls.begin());
        return call;
    }

    pid_t daemon = -1;
    std::optional<lyrnox::testing::ScopedEnv> bus_env;
    GMainContext* context = nullptr;
    GDBusConnection* service = nullptr;
    unsigned registration = 0;
    std::vector<std::string> calls;
};

TEST_F(FileManagerBus, FoldersAndFilesAreShownThroughTheFileManager) {
    const std::string file = write("sub/my notes.md");
    ASSERT_TRUE(reveal_in_file_manager(file));
    // A file is revealed with ShowItems, and its URI escapes the space as %20. A folder goes to
    // ShowFolders.
    EXPECT_EQ(next_call(), "ShowItems file://" + path("sub") + "/my%20notes.md");
    ASSERT_TRUE(reveal_in_file_manager(path("sub")));
    EXPECT_EQ(next_call(), "ShowFolders file://" + path("sub"));
}

}  // namespace
}  // namespace lyrnox::documents
