// Terminal benchmarks, run with build/bench/terminal_bench:
//  - OutputThroughput: a shell prints the Base64 text of 100 MiB of zeros (about 135 MiB)
//    through the pseudo terminal, the output thread and "output" channel messages, with flow
//    control on: a page thread of the sink takes each message up a little later, as the
//    window's main loop does, and the output thread waits while its window is full. The
//    counter ratio_vs_cat compares it with `cat` of the same file into /dev/null, timed in
//    the same run, and raw_pty_MiB_per_s / ratio_vs_raw_pty with the pseudo terminal read
//    alone (the machine's limit for this path). Goals: at least 200 MiB/s, and
//    ratio_vs_raw_pty at least 0.9.
//  - KeystrokeRoundTrip: one byte written with terminal_write until its echo arrives as an
//    "output" message, in bash; the counter median_ms is the goal's measure (under 2 ms).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "platform/pty.hpp"
#include "terminal/base64.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kEndMark =
    "\x01"
    "END-OF-BENCH"
    "\x01";

// Counts the output bytes of the messages and watches their last bytes for the end mark. A
// page thread takes paced messages up in batches, as the window's main loop answers them.
class CountingSink : public lyrnox::app::ChannelSink {
  public:
    CountingSink() : page_([this] { take_up(); }) {}
    ~CountingSink() override {
        {
            std::lock_guard lock(page_mutex_);
            stopping_ = true;
        }
        page_wake_.notify_all();
        page_.join();
    }

    void send_paced(std::uint32_t channel, std::string message,
                    std::function<void()> taken_up) override {
        send(channel, std::move(message));
        {
            std::lock_guard lock(page_mutex_);
            untaken_.push_back(std::move(taken_up));
        }
        page_wake_.notify_all();
    }

    void send(std::uint32_t, std::string message) override {
        // {"type":"output","session_id":N,"data":"..."}: only the data's length and its last
        // quads are looked at, to keep the output thread's cost the channel's own.
        constexpr std::string_view data_key = R"("data":")";
        const auto at = message.find(data_key);
        std::lock_guard lock(mutex_);
        ++messages_;
        if (at == std::string::npos) {
            changed_.notify_all();
            return;
        }
        const std::size_t start = at + data_key.size();
        const std::size_t length = message.size() - 2 - start;
        bytes_ += length / 4 * 3;
        const std::size_t tail = std::min<std::size_t>(length, 24);
        auto decoded = lyrnox::terminal::base64_decode_strict(
            std::string_view(message).substr(start + length - tail, tail));
        if (decoded) {
            tail_.append(decoded->begin(), decoded->end());
            if (tail_.size() > 64)
                tail_.erase(0, tail_.size() - 64);
            ended_ = ended_ || tail_.find(kEndMark) != std::string::npos;
        }
        changed_.notify_all();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        bytes_ = 0;
        messages_ = 0;
        ended_ = false;
        tail_.clear();
    }
    bool wait_end(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_; });
    }
    std::size_t messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    bool wait_messages_above(std::size_t count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return messages_ > count; });
    }
    std::size_t bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  private:
    void take_up() {
        std::unique_lock lock(page_mutex_);
        for (;;) {
            page_wake_.wait(lock, [&] { return stopping_ || !untaken_.empty(); });
            if (stopping_)
                return;
            std::vector<std::function<void()>> batch;
            batch.swap(untaken_);
            lock.unlock();
            for (auto& taken_up : batch)
                if (taken_up)
                    taken_up();
            lock.lock();
        }
    }

    std::mutex page_mutex_;
    std::condition_variable page_wake_;
    std::vector<std::function<void()>> untaken_;
    bool stopping_ = false;
    std::thread page_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t bytes_ = 0;
    std::size_t messages_ = 0;
    bool ended_ = false;
    std::string tail_;
};

struct Fixture {
    std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
    lyrnox::app::Dispatcher dispatcher{sink};
    Fixture() {
        lyrnox::app::manage_terminal_objects(dispatcher.managed());
        lyrnox::app::register_terminal_commands(dispatcher);
    }
    bool invoke(std::string_view name, const std::string& args) {
        return dispatcher.invoke({name, std::string_view(args)}).ok();
    }
    bool type(std::string_view text) {
        const std::string data = lyrnox::terminal::base64_encode(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return invoke("terminal_write", R"({"sessionId":1,"data":")" + data + "\"}");
    }
};

const std::string& payload_file() {
    static const std::string path = [] {
        const std::string file = std::filesystem::temp_directory_path() / "lyrnox-bench-100m.b64";
        if (!std::filesystem::exists(file))
            std::system(("head -c 100M /dev/zero | base64 > " + file).c_str());
        return file;
    }();
    return path;
}

// The pseudo terminal alone: `cat` of the file on a pseudo terminal of our layer, read in
// 16 KiB reads with nothing done with the bytes; the machine's own limit for the output path.
double seconds_of_raw_pty(const std::string& file) {
    auto pair = lyrnox::platform::PtyPair::open({.rows = 50, .cols = 200});
    if (!pair)
        return 0;
    lyrnox::platform::CommandSpec command;
    command.program = "/bin/cat";
    command.args = {file};
    const auto start = Clock::now();
    auto child = lyrnox::platform::spawn_on_slave(pair->slave, command);
    auto reader = pair->master.clone_reader();
    if (!child || !reader)
        return 0;
    { lyrnox::platform::PtySlave released = std::move(pair->slave); }
    std::vector<std::uint8_t> buffer(16384);
    std::thread waiter([&] {
        child->wait();
        lyrnox::platform::PtyMaster closed = std::move(pair->master);
    });
    while (true) {
        auto n = reader->read(buffer);
        if (!n || *n == 0)
            break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    waiter.join();
    return seconds;
}

double seconds_of_cat(const std::string& file) {
    const auto start = Clock::now();
    std::system(("cat " + file + " > /dev/null").c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void OutputThroughput(benchmark::State& state) {
    const std::string& file = payload_file();
    const double file_bytes = static_cast<double>(std::filesystem::file_size(file));
    Fixture fixture;
    if (!fixture.invoke(
            "terminal_create",
            R"({"shellId":"sh","cwd":"","cols":200,"rows":50,"onEvent":"__CHANNEL__:1"})")) {
        state.SkipWithError("terminal_create failed");
        return;
    }
    fixture.type("stty -echo\r");
    std::this_thread::sleep_for(300ms);
    double ours = 0;
    double received = 0;
    for (auto _ : state) {
        fixture.sink->reset();
        const auto start = Clock::now();
        fixture.type("cat " + file + "; printf '\\001END-OF-BENCH\\001'\r");
        if (!fixture.sink->wait_end(120s)) {
            state.SkipWithError("the end mark never arrived");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        received += static_cast<double>(fixture.sink->bytes());
    }
    const double cat_seconds = seconds_of_cat(file);
    const double raw_seconds = seconds_of_raw_pty(file);
    const double ours_per_second = received / ours;
    state.counters["raw_pty_MiB_per_s"] = file_bytes / raw_seconds / (1 << 20);
    state.counters["ratio_vs_raw_pty"] = ours_per_second / (file_bytes / raw_seconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(received));
    state.counters["MiB_per_s"] = ours_per_second / (1 << 20);
    state.counters["cat_MiB_per_s"] = file_bytes / cat_seconds / (1 << 20);
    state.counters["ratio_vs_cat"] = ours_per_second / (file_bytes / cat_seconds);
}
BENCHMARK(OutputThroughput)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void KeystrokeRoundTrip(benchmark::State& state) {
    Fixture fixture;
    if (!fixture.invoke(
            "terminal_create",
            R"({"shellId":"bash","cwd":"","cols":120,"rows":40,"onEvent":"__CHANNEL__:1"})")) {
        state.SkipWithError("terminal_create failed");
        return;
    }
    // Let the shell start and print its prompt.
    fixture.sink->wait_messages_above(0, 30s);
    std::this_thread::sleep_for(2s);
    std::vector<double> samples;
    bool backspace = false;
    for (auto _ : state) {
        const std::size_t before = fixture.sink->messages();
        const auto start = Clock::now();
        fixture.type(backspace ? "\x7f" : "a");
        if (!fixture.sink->wait_messages_above(before, 10s)) {
            state.SkipWithError("no echo");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        backspace = !backspace;
        // Let the echo finish (a backspace's echo may come in more than one read).
        std::this_thread::sleep_for(2ms);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1000;
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10] * 1000;
}
BENCHMARK(KeystrokeRoundTrip)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
