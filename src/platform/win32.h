// What the Windows platform files share: owners for handles and COM objects,
// and text in UTF-16 (every Windows call here takes wide strings).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace tcl {
class Interp;
}

namespace platform::win32 {

// Owns a kernel handle; INVALID_HANDLE_VALUE counts as none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (handle_) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owns one reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference that the caller owns.
  static ComPtr attach(T* object) {
    ComPtr p;
    p.object_ = object;
    return p;
  }
  ComPtr(const ComPtr& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() {
    if (object_) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Windows names are UTF-16 that need not be valid: NTFS takes any sequence
// of 16-bit units, unpaired surrogates included. Inside the program they are
// WTF-8, UTF-8 that also encodes an unpaired surrogate (as the three bytes
// its code point would take), so that every name survives the round trip.
// to_utf8 is exact; to_wide is its exact inverse and turns bytes that are
// neither UTF-8 nor a surrogate's encoding into U+FFFD.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// `path` in the form the file-system calls take beyond MAX_PATH characters:
// an absolute path gets the \\?\ prefix (\\?\UNC\ for a share), with its
// forward slashes turned into backslashes and, where it has any, its "." and
// ".." parts resolved, which the prefix would otherwise pass on as names.
// Other paths are returned as they are.
std::wstring extended_length_path(std::wstring_view path);

// The frame that Windows puts around a Tk toplevel `widget` (Tk's wrapper
// window): the window that takes drops and owns the taskbar button. Maps the
// window first when Tk has not yet.
HWND frame_window(tcl::Interp& interp, const std::string& widget);

// Whether this process has an elevated token ("Run as administrator", or an
// administrator's with UAC off).
bool elevated();

// The system's message for an error code, in UTF-8, without its line end.
// `insert` fills the message's %1 (in most the file it is about); other
// inserts, and %1 without one, stay as the message writes them.
std::string error_message(DWORD error, const std::wstring& insert = {});

}  // namespace platform::win32
