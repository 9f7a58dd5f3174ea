// Running a command on Windows: CreateProcessW with a command line quoted for
// the C runtime, no console window, standard input from NUL and both output
// streams on one pipe. The child inherits its own pipe end and nothing else,
// even while another worker is starting a child of its own.
#include <atomic>
#include <optional>

#include "platform/subprocess.h"
#include "platform/win32.h"
#include "readers/windows_command_line.h"

namespace platform {

namespace {

using win32::Handle;

bool has_separator(std::wstring_view name) { return name.find_first_of(L"\\/:") != name.npos; }

bool is_absolute(std::wstring_view dir) {
  return (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) ||
         dir.starts_with(L"\\\\");
}

bool is_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// The program's full path. A bare name is looked up in the absolute folders
// on PATH and nowhere else: CreateProcessW alone would try the current folder
// first, where a dropped folder's own adb.exe might be.
std::optional<std::wstring> find_program(const std::wstring& name) {
  std::wstring file = name;
  std::size_t last_dot = file.rfind(L'.');
  if (last_dot == file.npos || file.find_first_of(L"\\/", last_dot) != file.npos) file += L".exe";
  if (has_separator(name)) {
    if (is_file(file)) return file;
    return std::nullopt;
  }
  std::wstring path = environment_variable(L"PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == path.npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    std::erase(dir, L'"');
    if (!is_absolute(dir)) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
    if (is_file(dir + file)) return dir + file;
  }
  return std::nullopt;
}

class ProcThreadAttributeList {
 public:
  explicit ProcThreadAttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    if (InitializeProcThreadAttributeList(get(), count, 0, &size)) initialised_ = true;
  }
  ProcThreadAttributeList(const ProcThreadAttributeList&) = delete;
  ProcThreadAttributeList& operator=(const ProcThreadAttributeList&) = delete;
  ~ProcThreadAttributeList() {
    if (initialised_) DeleteProcThreadAttributeList(get());
  }
  bool ok() const { return initialised_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// `program` fills the message's %1 ("%1 is not a valid Win32 application.").
CommandResult failure(DWORD error, const std::wstring& program = {}) {
  return {win32::error_message(error, program), 0};
}

// A pipe for the child's output whose read end works overlapped, so that the
// reader can wait for the pipe and the process at once. Anonymous pipes
// cannot do that; a named pipe with a name of its own can.
DWORD create_output_pipe(SECURITY_ATTRIBUTES& inheritable, Handle& read_end, Handle& write_end) {
  static std::atomic<unsigned> serial{0};
  std::wstring name = L"\\\\.\\pipe\\install_apks-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++serial);
  read_end = Handle(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
  if (!read_end) return GetLastError();
  write_end = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!write_end) return GetLastError();
  return 0;
}

// One overlapped read at a time on the pipe's read end.
class PipeReader {
 public:
  explicit PipeReader(HANDLE pipe) : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    if (pending_) {
      CancelIoEx(pipe_, &overlapped_);
      DWORD count = 0;
      GetOverlappedResult(pipe_, &overlapped_, &count, TRUE);
    }
  }

  HANDLE event() const { return event_.get(); }
  bool ok() const { return static_cast<bool>(event_); }

  enum class State { data, pending, ended };

  // Starts a read, or finishes the one under way when `wait` says so.
  State read(const OutputSink& on_output, bool wait) {
    DWORD count = 0;
    BOOL done;
    if (pending_) {
      done = GetOverlappedResult(pipe_, &overlapped_, &count, wait);
    } else {
      ResetEvent(event_.get());
      done = ReadFile(pipe_, buffer_, sizeof buffer_, &count, &overlapped_);
    }
    if (done) {
      pending_ = false;
      on_output(std::string_view(buffer_, count));
      return State::data;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE) {
      pending_ = true;
      return State::pending;
    }
    pending_ = false;
    return State::ended;  // ERROR_BROKEN_PIPE: every writer has closed its end
  }

  // What is in the pipe now, without waiting for more.
  void drain(const OutputSink& on_output) {
    if (pending_) {
      CancelIoEx(pipe_, &overlapped_);
      if (read(on_output, true) != State::data) pending_ = false;
    }
    DWORD available = 0;
    while (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      State state = read(on_output, false);
      if (state == State::pending) state = read(on_output, true);
      if (state != State::data) break;
    }
  }

 private:
  HANDLE pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  char buffer_[65536];
};

// Reads the child's output until the child has ended. The end of the pipe
// alone is not enough: a server that the child leaves running (adb starts
// one on its first call) may inherit the pipe and hold it open for as long as
// it lives.
DWORD collect(HANDLE process, HANDLE pipe, const OutputSink& on_output) {
  PipeReader reader(pipe);
  if (!reader.ok()) return GetLastError();
  for (;;) {
    PipeReader::State state = reader.read(on_output, false);
    if (state == PipeReader::State::ended) return 0;
    if (state == PipeReader::State::data) continue;
    HANDLE waits[] = {reader.event(), process};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) continue;  // the read finishes on the next turn
    if (which != WAIT_OBJECT_0 + 1) return GetLastError();
    reader.drain(on_output);  // what it wrote before it ended
    return 0;
  }
}

class WindowsCommandRunner : public CommandRunner {
 public:
  CommandResult run(const std::vector<std::string>& argv, const OutputSink& on_output) override {
    if (argv.empty()) return failure(ERROR_INVALID_PARAMETER);
    std::optional<std::wstring> program = find_program(win32::to_wide(argv[0]));
    if (!program) return failure(ERROR_FILE_NOT_FOUND);
    std::vector<std::wstring> args{*program};
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(win32::to_wide(argv[i]));
    std::wstring command_line = readers::windows_command_line(args);

    // Inheritable, as the handle list demands; the list keeps them from
    // reaching any other child.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end;
    if (DWORD error = create_output_pipe(inheritable, read_end, write_end)) return failure(error);
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!null_input) return failure(GetLastError());

    ProcThreadAttributeList attributes(1);
    if (!attributes.ok()) return failure(GetLastError());
    HANDLE inherited[] = {null_input.get(), write_end.get()};
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof inherited, nullptr, nullptr))
      return failure(GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = write_end.get();
    startup.StartupInfo.hStdError = write_end.get();
    startup.lpAttributeList = attributes.get();

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
                            CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &info))
      return failure(GetLastError(), *program);
    Handle process(info.hProcess), thread(info.hThread);
    // Ours closed, the pipe ends when the child and whatever inherited from it do.
    write_end.reset();
    null_input.reset();

    if (DWORD error = collect(process.get(), read_end.get(), on_output)) return failure(error);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code)) return failure(GetLastError());
    return {std::nullopt, static_cast<int>(exit_code)};
  }
};

}  // namespace

std::unique_ptr<CommandRunner> make_command_runner() {
  return std::make_unique<WindowsCommandRunner>();
}

}  // namespace platform
