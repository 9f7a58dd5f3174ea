#include "batch/drop.h"

#include <thread>

#include "platform/drop_target.h"

namespace batch {

namespace {

constexpr const char* on_drop_command = "::apk::on_drop";
constexpr const char* on_damaged_drop_command = "::apk::on_damaged_drop";

}  // namespace

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          std::function<void(Tcl_Obj*)> on_drop,
                          std::function<void()> on_damaged_drop) {
  interp.create_command(on_drop_command, [on_drop = std::move(on_drop)](tcl::Interp::Args args) {
    if (args.size() != 2) throw tcl::Error("wrong # args: should be \"on_drop data\"");
    on_drop(args[1]);
    return tcl::Obj("copy");  // the action reported back to the drag source
  });
  interp.create_command(on_damaged_drop_command,
                        [on_damaged_drop = std::move(on_damaged_drop)](tcl::Interp::Args args) {
                          if (args.size() != 1)
                            throw tcl::Error("wrong # args: should be \"on_damaged_drop\"");
                          on_damaged_drop();
                          return tcl::Obj();
                        });
  platform::register_drop_target(interp, widgets, on_drop_command, on_damaged_drop_command);
}

std::vector<std::string> dropped_paths(tcl::Interp& interp, Tcl_Obj* data) {
  return tcl::split_list(interp.get(), data);
}

void start_worker(std::function<void()> body) {
  std::thread([body = std::move(body)]() mutable {
    {
      // Its captures go first: the last reference to the window object
      // among them, and Tcl objects.
      std::function<void()> run = std::move(body);
      run();
    }
    // What Tcl keeps for each thread that used it (its thread data, its
    // allocator's cache) would otherwise stay behind, some 16 KB a batch.
    // Only this thread's own goes: a worker that ends while the program
    // does touches nothing of the interpreter's.
    Tcl_FinalizeThread();
  }).detach();
}

}  // namespace batch
