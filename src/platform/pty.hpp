#pragma once

// A pseudo terminal with a shell-like child on its slave side, over the POSIX pseudo
// terminal. Every descriptor opened here is close-on-exec, so a child never inherits the
// descriptors of another terminal.
//
//   auto opened = PtyPair::open({.rows = 24, .cols = 80});
//   auto child = spawn_on_slave(opened->slave, command);   // the slave can be released now
//   auto reader = opened->master.clone_reader();            // for an output thread
//   auto writer = opened->master.take_writer();             // for the input
//   child->wait();                                          // exit code, 128 + signal if killed
//
// Releasing the master (its last holder) closes the pseudo terminal: a reader cloned from it
// sees the end of its stream after what was already buffered, even when a background
// process still holds the slave side open.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace lyrnox::platform {

struct PtySize {
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
    std::uint16_t pixel_width = 0;
    std::uint16_t pixel_height = 0;
};

class PtyCloseSignal;

// Reads the child's output. Lives on its own: it keeps the pseudo terminal's master side
// open only as long as the master itself is held.
class PtyReader {
  public:
    PtyReader(base::UniqueFd fd, std::shared_ptr<PtyCloseSignal> closed);
    PtyReader(PtyReader&&) noexcept;
    PtyReader& operator=(PtyReader&&) noexcept;
    ~PtyReader();

    // Blocks until output arrives; the number of bytes read, 0 at the end of the stream
    // (every slave descriptor closed, or the master released and what was buffered read).
    base::Result<std::size_t> read(std::span<std::uint8_t> buffer);
    // Reads what arrives within `wait` (none: only what is there now); 0 when nothing came in
    // time or the stream has ended (the next read() tells which).
    base::Result<std::size_t> read_arrived(std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds wait);

  private:
    base::UniqueFd fd_;
    std::shared_ptr<PtyCloseSignal> closed_;
    unsigned reads_after_close_ = 0;
};

// Writes the child's input. Releasing it closes this handle on the input. The pseudo
// terminal's master is non-blocking once a writer was taken (reads wait in poll all the same).
class PtyWriter {
  public:
    explicit PtyWriter(base::UniqueFd fd) : fd_(std::move(fd)) {}

    // Writes every byte (waiting while the terminal's input queue is full).
    base::Result<void> write_all(std::span<const std::uint8_t> bytes);
    // Writes what the terminal's input queue takes now, without waiting: the number of bytes
    // written, 0 when the queue is full (poll fd() for room).
    base::Result<std::size_t> write_some(std::span<const std::uint8_t> bytes);
    int fd() const { return fd_.get(); }
    // Nothing is buffered on our side; kept so that callers say what they mean.
    base::Result<void> flush();

  private:
    base::UniqueFd fd_;
};

class PtyMaster {
  public:
    PtyMaster(base::UniqueFd fd, std::shared_ptr<PtyCloseSignal> closed);
    PtyMaster(PtyMaster&&) noexcept;
    PtyMaster& operator=(PtyMaster&&) noexcept;
    // Closes the pseudo terminal: cloned readers reach the end of their stream.
    ~PtyMaster();

    base::Result<PtyReader> clone_reader() const;
    // The input writer; it can be taken once.
    base::Result<PtyWriter> take_writer();
    // Sets the window size; the foreground process group gets SIGWINCH.
    base::Result<void> resize(PtySize size);

    int fd() const { return fd_.get(); }

  private:
    void release();

    base::UniqueFd fd_;
    std::shared_ptr<PtyCloseSignal> closed_;
    bool writer_taken_ = false;
};

class PtySlave {
  public:
    explicit PtySlave(base::UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const { return fd_.get(); }

  private:
    base::UniqueFd fd_;
};

struct PtyPair {
    PtyMaster master;
    PtySlave slave;

    // Opens a pseudo terminal of the given size.
    static base::Result<PtyPair> open(PtySize size);
};

// What to start: the program's path, its arguments (argv[0] is the program's path), the
// working directory, and variables added to (or replacing those of) this process's
// environment.
struct CommandSpec {
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::pair<std::string, std::string>> env;
};

struct ChildState;

// Kills a child from any thread, also while another thread waits for it.
class ChildKiller {
  public:
    explicit ChildKiller(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
    // Sends SIGKILL to the child's process group (the child leads its own session).
    // Does nothing once the child has been reaped.
    void kill() const;

  private:
    std::shared_ptr<ChildState> state_;
};

class ChildProcess {
  public:
    explicit ChildProcess(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    // A child that was never waited for is killed and reaped, so that no zombie is left.
    ~ChildProcess();

    ChildKiller killer() const { return ChildKiller(state_); }
    int pid() const;

    // Blocks until the child ends and reaps it. Its exit status, or 128 + the signal's
    // number when a signal ended it.
    base::Result<std::uint32_t> wait();

  private:
    void reap_now();

    std::shared_ptr<ChildState> state_;
};

// Starts the command as the leader of a new session whose controlling terminal is the
// slave, with the slave as its standard input, output and error. A relative program path
// is taken relative to this process's current directory. The error is the system's error
// (also for a program that cannot be executed).
base::Result<ChildProcess> spawn_on_slave(const PtySlave& slave, const CommandSpec& command);

}  // namespace lyrnox::platform
