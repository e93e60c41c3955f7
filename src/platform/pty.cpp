#include "platform/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/error.hpp"

extern char** environ;

namespace lyrnox::platform {

namespace {

base::UniqueFd duplicate(int fd) {
    return base::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

}  // namespace

// Raised when the master is released; a cloned reader polls it beside the master.
class PtyCloseSignal {
  public:
    PtyCloseSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    void raise() {
        raised_.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
    }
    bool raised() const { return raised_.load(std::memory_order_acquire); }

  private:
    base::UniqueFd fd_;
    std::atomic<bool> raised_{false};
};

// ---------------------------------------------------------------------------------------
// Reader and writer

PtyReader::PtyReader(base::UniqueFd fd, std::shared_ptr<PtyCloseSignal> closed)
    : fd_(std::move(fd)), closed_(std::move(closed)) {}
PtyReader::PtyReader(PtyReader&&) noexcept = default;
PtyReader& PtyReader::operator=(PtyReader&&) noexcept = default;
PtyReader::~PtyReader() = default;

base::Result<std::size_t> PtyReader::read(std::span<std::uint8_t> buffer) {
    // After the master is released, what the terminal had buffered is still handed out,
    // up to a bound, so that a process that keeps writing cannot hold the stream open.
    constexpr unsigned kReadsAfterClose = 64;
    if (!fd_.valid())
        return std::unexpected(base::Error::from_errno(EBADF));
    for (;;) {
        bool closed = closed_->raised();
        if (closed && ++reads_after_close_ > kReadsAfterClose)
            return 0;
        pollfd polled[2] = {{fd_.get(), POLLIN, 0}, {closed_->fd(), POLLIN, 0}};
        const int ready = ::poll(polled, closed ? 1 : 2, closed ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(base::Error::from_errno(errno));
        }
        if (!closed && (polled[1].revents & POLLIN) != 0) {
            closed = true;
            // Look again without waiting: only what is already buffered is read now.
            continue;
        }
        if (polled[0].revents == 0) {
            if (closed)
                return 0;
            continue;
        }
        const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR || errno == EAGAIN)
            continue;
        // EIO on a master: every slave descriptor is closed, the stream has ended.
        if (errno == EIO)
            return 0;
        return std::unexpected(base::Error::from_errno(errno));
    }
}

base::Result<std::size_t> PtyReader::read_arrived(std::span<std::uint8_t> buffer,
                                                  std::chrono::milliseconds wait) {
    if (!fd_.valid())
        return std::unexpected(base::Error::from_errno(EBADF));
    if (closed_->raised())
        return 0;
    pollfd polled{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR)
        return std::unexpected(base::Error::from_errno(errno));
    if (ready <= 0 || (polled.revents & POLLIN) == 0)
        return 0;
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EIO)
        return 0;
    return std::unexpected(base::Error::from_errno(errno));
}

base::Result<void> PtyWriter::write_all(std::span<const std::uint8_t> bytes) {
    if (!fd_.valid())
        return std::unexpected(base::Error::from_errno(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd polled{fd_.get(), POLLOUT, 0};
                ::poll(&polled, 1, -1);
                continue;
            }
            return std::unexpected(base::Error::from_errno(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

base::Result<std::size_t> PtyWriter::write_some(std::span<const std::uint8_t> bytes) {
    if (!fd_.valid())
        return std::unexpected(base::Error::from_errno(EBADF));
    if (bytes.empty())
        return 0;
    for (;;) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        return std::unexpected(base::Error::from_errno(errno));
    }
}

base::Result<void> PtyWriter::flush() {
    if (!fd_.valid())
        return std::unexpected(base::Error::from_errno(EBADF));
    return {};
}

// ---------------------------------------------------------------------------------------
// Master and slave

PtyMaster::PtyMaster(base::UniqueFd fd, std::shared_ptr<PtyCloseSignal> closed)
    : fd_(std::move(fd)), closed_(std::move(closed)) {}

PtyMaster::PtyMaster(PtyMaster&& other) noexcept
    : fd_(std::move(other.fd_)),
      closed_(std::move(other.closed_)),
      writer_taken_(other.writer_taken_) {}

PtyMaster& PtyMaster::operator=(PtyMaster&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
        closed_ = std::move(other.closed_);
        writer_taken_ = other.writer_taken_;
    }
    return *this;
}

PtyMaster::~PtyMaster() {
    release();
}

void PtyMaster::release() {
    if (fd_.valid() && closed_)
        closed_->raise();
    fd_.reset();
    closed_.reset();
}

base::Result<PtyReader> PtyMaster::clone_reader() const {
    base::UniqueFd copy = duplicate(fd_.get());
    if (!copy.valid())
        return std::unexpected(base::Error::last_os_error());
    return PtyReader(std::move(copy), closed_);
}

base::Result<PtyWriter> PtyMaster::take_writer() {
    if (writer_taken_)
        return std::unexpected(base::Error("the input writer has already been taken"));
    base::UniqueFd copy = duplicate(fd_.get());
    if (!copy.valid())
        return std::unexpected(base::Error::last_os_error());
    // The flag belongs to the master's open file, shared by every copy: a full input queue
    // answers EAGAIN instead of holding the writer, and the reader's poll makes its reads wait.
    const int flags = ::fcntl(copy.get(), F_GETFL);
    if (flags < 0 || ::fcntl(copy.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::unexpected(base::Error::last_os_error());
    writer_taken_ = true;
    return PtyWriter(std::move(copy));
}

base::Result<void> PtyMaster::resize(PtySize size) {
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    ws.ws_xpixel = size.pixel_width;
    ws.ws_ypixel = size.pixel_height;
    if (::ioctl(fd_.get(), TIOCSWINSZ, &ws) != 0)
        return std::unexpected(base::Error::last_os_error());
    return {};
}

base::Result<PtyPair> PtyPair::open(PtySize size) {
    base::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid())
        return std::unexpected(base::Error::last_os_error());
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return std::unexpected(base::Error::last_os_error());
    // The peer ioctl opens the slave without going through its name.
    base::UniqueFd slave(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) {
        char name[128];
        if (::ptsname_r(master.get(), name, sizeof name) != 0)
            return std::unexpected(base::Error::last_os_error());
        slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave.valid())
            return std::unexpected(base::Error::last_os_error());
    }
    auto closed = std::make_shared<PtyCloseSignal>();
    if (!closed->valid())
        return std::unexpected(base::Error::last_os_error());
    PtyMaster opened(std::move(master), std::move(closed));
    TRY(opened.resize(size));
    return PtyPair{std::move(opened), PtySlave(std::move(slave))};
}

// ---------------------------------------------------------------------------------------
// Child process

struct ChildState {
    pid_t pid = -1;
    std::mutex mutex;  // guards `reaped` against a kill racing the reaping
    bool reaped = false;
};

namespace {

void kill_group(pid_t pid) {
    // The child leads its own session and process group; a kill of the group also ends
    // what it runs in that group. A group that is already gone leaves the process itself.
    if (::kill(-pid, SIGKILL) != 0)
        ::kill(pid, SIGKILL);
}

// Someone else reaped the child (or it cannot be waited for): its id may be reused, so it
// is never signalled again.
base::Error lost_child(ChildState& state, int error) {
    if (error == ECHILD) {
        std::lock_guard lock(state.mutex);
        state.reaped = true;
    }
    return base::Error::from_errno(error);
}

std::uint32_t exit_code_of(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1;
}

}  // namespace

void ChildKiller::kill() const {
    if (!state_)
        return;
    std::lock_guard lock(state_->mutex);
    if (!state_->reaped && state_->pid > 0)
        kill_group(state_->pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        reap_now();
        state_ = std::move(other.state_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    reap_now();
}

int ChildProcess::pid() const {
    return state_ ? state_->pid : -1;
}

void ChildProcess::reap_now() {
    if (!state_)
        return;
    std::lock_guard lock(state_->mutex);
    if (state_->reaped || state_->pid <= 0)
        return;
    kill_group(state_->pid);
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    state_->reaped = true;
}

base::Result<std::uint32_t> ChildProcess::wait() {
    if (!state_ || state_->pid <= 0)
        return std::unexpected(base::Error::from_errno(ECHILD));
    {
        std::lock_guard lock(state_->mutex);
        if (state_->reaped)
            return std::unexpected(base::Error::from_errno(ECHILD));
    }
    // Wait without reaping, so that a killer on another thread never signals a recycled
    // process id: the id stays taken until the reaping below, done under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            return std::unexpected(lost_child(*state_, errno));
    }
    std::lock_guard lock(state_->mutex);
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(state_->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done < 0) {
        const int error = errno;
        if (error == ECHILD)
            state_->reaped = true;
        return std::unexpected(base::Error::from_errno(error));
    }
    state_->reaped = true;
    return exit_code_of(status);
}

namespace {

struct ExecPlan {
    std::string program;
    std::vector<std::string> strings;  // argv then envp texts
    std::vector<char*> argv;
    std::vector<char*> envp;
};

ExecPlan plan_exec(const CommandSpec& command) {
    ExecPlan plan;
    plan.program = command.program;
    if (!plan.program.empty() && plan.program.front() != '/') {
        std::error_code error;
        auto absolute = std::filesystem::absolute(plan.program, error);
        if (!error)
            plan.program = absolute.string();
    }
    std::vector<std::string> texts;
    texts.push_back(command.program);
    for (const auto& arg : command.args)
        texts.push_back(arg);
    const std::size_t argc = texts.size();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : command.env)
            replaced = replaced || name == key;
        if (!replaced)
            texts.emplace_back(text);
    }
    for (const auto& [key, value] : command.env)
        texts.push_back(key + "=" + value);
    plan.strings = std::move(texts);
    for (std::size_t i = 0; i < plan.strings.size(); ++i)
        (i < argc ? plan.argv : plan.envp).push_back(plan.strings[i].data());
    plan.argv.push_back(nullptr);
    plan.envp.push_back(nullptr);
    return plan;
}

// A system call made directly: the forked child of a threaded process must not enter
// library code that takes locks (a sanitizer's interceptors included) before exec.
template <class... Args>
long raw(long number, Args... args) {
    return ::syscall(number, args...);
}

// The kernel's sigaction record, for resetting dispositions with the raw call.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

// In the forked child: raw system calls only, until exec.
[[noreturn]] void exec_child(int slave, int report, const ExecPlan& plan, const char* cwd) {
    const std::uint64_t no_signals = 0;
    raw(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
    const KernelSigaction default_action{SIG_DFL, 0, nullptr, 0};
    for (int sig = 1; sig <= 64; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            raw(SYS_rt_sigaction, sig, &default_action, nullptr, sizeof no_signals);
    }
    int error = 0;
    if (raw(SYS_setsid) < 0 || raw(SYS_ioctl, slave, TIOCSCTTY, 0) != 0) {
        error = errno;
    } else {
        if (slave <= STDERR_FILENO)
            slave = static_cast<int>(raw(SYS_fcntl, slave, F_DUPFD, STDERR_FILENO + 1));
        if (slave < 0 || raw(SYS_dup3, slave, STDIN_FILENO, 0) < 0 ||
            raw(SYS_dup3, slave, STDOUT_FILENO, 0) < 0 ||
            raw(SYS_dup3, slave, STDERR_FILENO, 0) < 0) {
            error = errno;
        } else if (cwd[0] != '\0' && raw(SYS_chdir, cwd) != 0) {
            error = errno;
        } else {
            raw(SYS_close, slave);
            // Descriptors that others opened without close-on-exec stay out of the shell.
            raw(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            raw(SYS_execve, plan.program.c_str(), plan.argv.data(), plan.envp.data());
            error = errno;
        }
    }
    raw(SYS_write, report, &error, sizeof error);
    for (;;)
        raw(SYS_exit_group, 127);
}

}  // namespace

base::Result<ChildProcess> spawn_on_slave(const PtySlave& slave, const CommandSpec& command) {
    const ExecPlan plan = plan_exec(command);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected(base::Error::last_os_error());
    base::UniqueFd report_read(report[0]);
    base::UniqueFd report_write(report[1]);

    const pid_t pid = ::fork();
    if (pid < 0)
        return std::unexpected(base::Error::last_os_error());
    if (pid == 0)
        exec_child(slave.fd(), report_write.get(), plan, command.cwd.c_str());

    auto state = std::make_shared<ChildState>();
    state->pid = pid;
    ChildProcess child(state);
    report_write.reset();
    // The pipe closes at exec (nothing read) or carries the errno of the failed step.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        ChildProcess failed = std::move(child);  // reaped when it goes
        return std::unexpected(base::Error::from_errno(error));
    }
    return child;
}

}  // namespace lyrnox::platform
