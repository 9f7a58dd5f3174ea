// A thin C++ layer over the Tcl C API: owned object references, an owned
// interpreter, calls made with object vectors (never with pasted scripts) and
// commands implemented in C++.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tcl {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns one reference to a Tcl_Obj. Objects are not thread-safe: create, use
// and drop them on the thread of the interpreter they are meant for.
class Obj {
 public:
  Obj() = default;
  // Takes a new reference to `obj` (which may be fresh, with a count of 0).
  explicit Obj(Tcl_Obj* obj) : obj_(obj) {
    if (obj_) Tcl_IncrRefCount(obj_);
  }
  // UTF-8 text, converted to Tcl's internal form so that characters outside
  // the BMP survive the round trip. Bytes that are not UTF-8 (a file name on
  // Linux may hold any) are carried through Tcl and given back exactly by
  // to_utf8.
  Obj(std::string_view utf8);
  Obj(const char* utf8) : Obj(std::string_view(utf8)) {}
  Obj(const std::string& utf8) : Obj(std::string_view(utf8)) {}
  Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
  Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

  Obj(const Obj& other) : Obj(other.obj_) {}
  Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  Obj& operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
  }

  Tcl_Obj* get() const { return obj_; }
  // The value as standard UTF-8.
  std::string str() const;

  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<Obj>& items);

 private:
  Tcl_Obj* obj_ = nullptr;
};

// The value of a Tcl object as UTF-8 (Tcl 8.6 keeps characters outside the
// BMP as surrogate pairs internally), with the bytes that an Obj carried for
// text that was not UTF-8 given back as they were.
std::string to_utf8(Tcl_Obj* obj);

// The elements of a value in Tcl's list syntax, as UTF-8 strings.
std::vector<std::string> split_list(Tcl_Interp* interp, Tcl_Obj* list);

class Interp {
 public:
  // The arguments of a C++ command, the command's name first.
  using Args = std::span<Tcl_Obj* const>;
  // A command's body: its return value becomes the interpreter's result; a
  // thrown exception becomes a Tcl error.
  using Command = std::function<Obj(Args)>;

  // A fresh interpreter with Tcl initialised; throws tcl::Error.
  Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;
  ~Interp();

  Tcl_Interp* get() const { return interp_; }

  // Runs one command given as words: each word is passed as it is, without
  // any substitution. Throws tcl::Error with the interpreter's message.
  Obj call(std::initializer_list<Obj> words);
  Obj call(const std::vector<Obj>& words);

  void create_command(const std::string& name, Command body);

  // Loads Tk into the interpreter; throws tcl::Error.
  void init_tk();

 private:
  Obj call(Tcl_Obj* const* words, std::size_t count);

  Tcl_Interp* interp_ = nullptr;
  // Stable addresses: Tcl keeps a pointer to each as client data.
  std::list<Command> commands_;
};

}  // namespace tcl
