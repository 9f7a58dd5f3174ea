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
#include <variant>

#include "platform/fd.h"

extern char** environ;

namespace platform {

namespace {

std::string error_text(int error) { return std::system_category().message(error); }

CommandResult failure(int error) { return {error_text(error), 0}; }

// The spawn objects report a failed set-up through error(), an error number,
// 0 when they are ready; only a ready one is destroyed.
class SpawnFileActions {
 public:
  SpawnFileActions() : error_(posix_spawn_file_actions_init(&actions_)) {}
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (error_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  int error() const { return error_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
};

class SpawnAttr {
 public:
  SpawnAttr() : error_(posix_spawnattr_init(&attr_)) {}
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() {
    if (error_ == 0) posix_spawnattr_destroy(&attr_);
  }
  int error() const { return error_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int error_;
};

// The descriptor actions: both output streams to `output`, every descriptor
// above standard error closed. Returns an error number, 0 on success.
int set_up_descriptors(SpawnFileActions& actions, int output) {
  if (actions.error()) return actions.error();
  if (int e = posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO)) return e;
  if (int e = posix_spawn_file_actions_adddup2(actions.get(), output, STDERR_FILENO)) return e;
  // Other threads may be opening descriptors right now; none of them may
  // reach the child (a daemon it starts would keep them open).
  return posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
}

// A child must not inherit our signal mask or ignored signals. Returns an
// error number, 0 on success.
int set_up_signals(SpawnAttr& attr) {
  if (attr.error()) return attr.error();
  sigset_t empty, defaults;
  if (sigemptyset(&empty) != 0 || sigemptyset(&defaults) != 0 || sigaddset(&defaults, SIGPIPE) != 0)
    return errno;
  if (int e = posix_spawnattr_setsigmask(attr.get(), &empty)) return e;
  if (int e = posix_spawnattr_setsigdefault(attr.get(), &defaults)) return e;
  return posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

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

  // Blocking wait: the exit status, or 128 + signal; or the error of waitpid.
  CommandResult wait() {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended(r < 0 ? errno : 0, status);
  }

  // Non-blocking: its result once it has ended (reaping it), or once waitpid
  // fails; nothing while it runs.
  std::optional<CommandResult> try_wait() {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return std::nullopt;
    return ended(r < 0 ? errno : 0, status);
  }

 private:
  // A failed waitpid leaves nothing to wait for: with SIGCHLD ignored the
  // kernel has reaped the child and its status is gone (ECHILD). That is an
  // error, never the untouched status 0.
  CommandResult ended(int error, int status) {
    pid_ = -1;
    if (error) return failure(error);
    return {std::nullopt, decode(status)};
  }
  static int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
  }
  pid_t pid_;
};

enum class Drained { open, at_end };

// Reads what is in the pipe now without blocking: whether it is still open,
// or the error of read.
std::variant<Drained, int> drain(int fd, const OutputSink& on_output) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      on_output(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return Drained::at_end;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Drained::open;
    return errno;
  }
}

class PosixCommandRunner : public CommandRunner {
 public:
  CommandResult run(const std::vector<std::string>& argv, const OutputSink& on_output) override {
    // Every set-up call is checked before the child starts: a failure is the
    // command's error, never a child started with the wrong descriptors.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return failure(errno);
    Fd read_end(fds[0]), write_end(fds[1]);
    // Only our end: the child's stays blocking.
    int flags = fcntl(read_end.get(), F_GETFL);
    if (flags < 0 || fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) return failure(errno);

    SpawnFileActions actions;
    if (int e = set_up_descriptors(actions, write_end.get())) return failure(e);
    SpawnAttr attr;
    if (int e = set_up_signals(attr)) return failure(e);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], actions.get(), attr.get(), args.data(), environ);
    if (rc != 0) return failure(rc);
    Child child(pid);
    // Without a pidfd (a kernel older than 5.3, a sandbox that refuses the
    // call, no descriptor left) the child is looked at now and then instead;
    // its result is the same.
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    write_end.reset();
    return collect(child, pidfd, read_end, on_output);
  }

 private:
  // Reads the output until the child has ended. End-of-file alone is not
  // enough: a daemon that the child leaves behind may hold the pipe open for
  // as long as it lives, so the child's own end is watched as well.
  static CommandResult collect(Child& child, const Fd& pidfd, Fd& pipe,
                               const OutputSink& on_output) {
    for (;;) {
      pollfd fds[2] = {{pipe.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
      int ready = poll(fds, pidfd.get() >= 0 ? 2 : 1, pidfd.get() >= 0 ? -1 : 50);
      if (ready < 0 && errno != EINTR) return abandon(child, pipe, errno);
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        std::variant<Drained, int> drained = drain(pipe.get(), on_output);
        if (const int* error = std::get_if<int>(&drained)) return abandon(child, pipe, *error);
        if (std::get<Drained>(drained) == Drained::at_end) return child.wait();
      }
      if (pidfd.get() < 0 || (fds[1].revents & (POLLIN | POLLHUP))) {
        if (std::optional<CommandResult> result = child.try_wait()) {
          drain(pipe.get(), on_output);  // what it wrote before it ended
          return *result;
        }
      }
    }
  }

  // The pipe can no longer be read: close it, so that the child cannot block
  // on it, and wait for the child's end before reporting `error`.
  static CommandResult abandon(Child& child, Fd& pipe, int error) {
    pipe.reset();
    child.wait();
    return failure(error);
  }
};

}  // namespace

std::unique_ptr<CommandRunner> make_command_runner() {
  return std::make_unique<PosixCommandRunner>();
}

}  // namespace platform
