// Running a command on POSIX systems: posix_spawnp with an argument vector,
// both output streams on one close-on-exec pipe, every other descriptor
// closed in the child.
#include "platform/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

std::string error_text(int error) { return std::system_category().message(error); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// A started child. Whoever started it waits for it: if the normal path did
// not, the destructor does, so that no zombie is left behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) wait();
  }

  pid_t pid() const { return pid_; }

  // Blocking wait; the exit status, or 128 + signal.
  int wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return decode(status);
  }

  // Non-blocking: has it ended? Reaps it if so.
  std::optional<int> try_wait() {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r != pid_) return std::nullopt;
    pid_ = -1;
    return decode(status);
  }

 private:
  static int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
  }
  pid_t pid_;
};

// Reads what is in the pipe now without blocking; false once it is at its end.
bool drain(int fd, const OutputSink& on_output) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      on_output(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

class PosixCommandRunner : public CommandRunner {
 public:
  CommandResult run(const std::vector<std::string>& argv, const OutputSink& on_output) override {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {error_text(errno), 0};
    Fd read_end(fds[0]), write_end(fds[1]);

    SpawnFileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO);
    // Other threads may be opening descriptors right now; none of them may
    // reach the child (a daemon it starts would keep them open).
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // A child must not inherit our signal mask or ignored signals.
    SpawnAttr attr;
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(attr.get(), &empty);
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], actions.get(), attr.get(), args.data(), environ);
    if (rc != 0) return {error_text(rc), 0};
    Child child(pid);
    write_end.reset();
    return {std::nullopt, collect(child, read_end, on_output)};
  }

 private:
  // Reads the output until the child has ended. End-of-file alone is not
  // enough: a daemon that the child leaves behind may hold the pipe open for
  // as long as it lives, so the child's own end is watched as well.
  static int collect(Child& child, Fd& pipe, const OutputSink& on_output) {
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child.pid(), 0)));
    fcntl(pipe.get(), F_SETFL, fcntl(pipe.get(), F_GETFL) | O_NONBLOCK);
    for (;;) {
      pollfd fds[2] = {{pipe.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
      // Without a pidfd (old kernels), look at the child now and then.
      int ready = poll(fds, pidfd.get() >= 0 ? 2 : 1, pidfd.get() >= 0 ? -1 : 50);
      if (ready < 0 && errno != EINTR) break;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!drain(pipe.get(), on_output)) return child.wait();  // end of file
      }
      if (pidfd.get() < 0 || (fds[1].revents & POLLIN)) {
        if (auto status = child.try_wait()) {
          drain(pipe.get(), on_output);  // what it wrote before it ended
          return *status;
        }
      }
    }
    return child.wait();
  }
};

}  // namespace

std::unique_ptr<CommandRunner> make_command_runner() {
  return std::make_unique<PosixCommandRunner>();
}

}  // namespace platform
