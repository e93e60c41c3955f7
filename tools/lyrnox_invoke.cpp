// lyrnox-invoke NAME JSON: runs one command and prints its JSON answer (exit 0) or the
// rejection text (exit 1). Without arguments it reads "NAME JSON" and "wait <ms>" lines
// from standard input and runs them in order in one process.
#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatcher.hpp"

namespace {

// Prints channel messages as "channel ID JSON" lines. Its mutex is shared with main so that a
// channel line and an answer line never interleave.
class PrintingSink : public lyrnox::app::ChannelSink {
  public:
    void send(std::uint32_t channel_id, std::string json_message) override {
        std::lock_guard lock(mutex_);
        // std::endl flushes, so each line shows at once when the output is piped.
        std::cout << "channel " << channel_id << ' ' << json_message << std::endl;
    }
    std::mutex& mutex() { return mutex_; }

  private:
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    auto sink = std::make_shared<PrintingSink>();
    lyrnox::app::Dispatcher dispatcher(sink);
    lyrnox::app::manage_application_objects(dispatcher.managed());
    lyrnox::app::register_all_commands(dispatcher);

    if (argc >= 2) {
        // With no JSON argument the command gets an empty object.
        const std::string args = argc >= 3 ? argv[2] : "{}";
        auto answer = dispatcher.invoke({argv[1], std::string_view(args)});
        std::lock_guard lock(sink->mutex());
        if (answer.ok()) {
            std::cout << answer.json() << std::endl;
            return 0;
        }
        std::cout << answer.text << std::endl;
        // In single-command mode the exit code, not a prefix, tells success from rejection.
        return 1;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        const auto space = line.find(' ');
        const std::string name = line.substr(0, space);
        // Splits at the first space. A line with no space is a bare command name with "{}" as its
        // arguments.
        const std::string rest = space == std::string::npos ? "{}" : line.substr(space + 1);
        if (name == "wait") {
            long long milliseconds = 0;
            const auto [end, ec] =
                std::from_chars(rest.data(), rest.data() + rest.size(), milliseconds);
            // The whole rest must be a non-negative integer: "wait 250" sleeps 250 ms, while "wait
            // 2x" or "wait -1" prints an error and the loop moves on.
            if (ec != std::errc() || end != rest.data() + rest.size() || milliseconds < 0) {
                std::lock_guard lock(sink->mutex());
                std::cout << "error invalid wait time " << rest << std::endl;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            continue;
        }
        auto answer = dispatcher.invoke({name, std::string_view(rest)});
        std::lock_guard lock(sink->mutex());
        if (answer.ok()) {
            // "ok" and "error" prefixes tell the answers apart in the stream, which the exit code
            // cannot do per line.
            std::cout << "ok " << answer.json() << std::endl;
        } else {
            std::cout << "error " << answer.text << std::endl;
        }
    }
    return 0;
}
