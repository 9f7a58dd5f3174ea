/*
 * Carries the program's byte strings into Tcl's own form of UTF-8 and back without loss, and wraps
 * a Tcl interpreter around that conversion. Obj turns bytes into a string object it holds a
 * reference to; to_utf8, str and split_list read Tcl values back as bytes. Interp creates and
 * initialises the interpreter, with Tk only after init_tk, and evaluates word vectors at global
 * level, throwing Error with Tcl's message when Tcl fails. create_command binds a C++ function to
 * a Tcl command through a trampoline that turns a thrown exception into a Tcl error.
 */
#include "tcl/interp.h"

#include <tk.h>

#include "util/utf8.h"

namespace tcl {

namespace {

// Tcl 8.6 keeps a string in its own form of UTF-8: NUL as C0 80 and, unless
// built with a larger TCL_UTF_MAX, a character outside the BMP as a pair of
// surrogates. A byte that is not part of well-formed UTF-8 is carried as
// the lone surrogate U+DC00 + byte (as Python's "surrogateescape" does), so
// that a file name that is not UTF-8 goes through Tcl and back unchanged.
constexpr char32_t escaped_byte_base = 0xDC00;

// True for the three bytes ED A0..BF 80..BF, the encoding of a unit in U+D800..U+DFFF; all three
// must lie inside `text`. For example, U+DC80 is ED B2 80.
bool is_tcl_surrogate(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xED &&
         static_cast<unsigned char>(text[at + 1]) >= 0xA0 &&
         (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80 &&
         (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80;
}

// Only called after is_tcl_surrogate has checked the three bytes at `at`.
char32_t surrogate_at(std::string_view text, std::size_t at) {
  return util::utf8_code_point(text, at, 3);
}

// Copies each well-formed sequence and rewrites only NUL, characters outside the BMP and stray
// bytes. For example, U+1F600 gives c = 0xF600, then the pair D83D, DE00; a stray 0xFF becomes
// U+DCFF, written as ED B3 BF.
std::string to_tcl_form(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = util::utf8_sequence_length(bytes, i);
    if (length == 0) {
      util::append_utf8(out, escaped_byte_base + static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (bytes[i] == '\0') {
      out += "\xC0\x80";
    } else if (length == 4 && TCL_UTF_MAX <= 3) {
      char32_t c = util::utf8_code_point(bytes, i, 4) - 0x10000;
      util::append_utf8(out, 0xD800 + (c >> 10));
      util::append_utf8(out, 0xDC00 + (c & 0x3FF));
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

// Undoes to_tcl_form: C0 80 becomes NUL, a high surrogate followed by a low one becomes one
// character again, and an escaped byte becomes its byte.
std::string from_tcl_form(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0xC0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out.push_back('\0');
      i += 2;
    } else if (is_tcl_surrogate(text, i)) {
      char32_t unit = surrogate_at(text, i);
      // A high unit without a low one after it falls through and is kept as its three bytes.
      if (unit < 0xDC00 && is_tcl_surrogate(text, i + 3) && surrogate_at(text, i + 3) >= 0xDC00) {
        util::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (surrogate_at(text, i + 3) - 0xDC00));
        i += 6;
        continue;
      }
      // Only units U+DC80..U+DCFF are read back as raw bytes.
      if (unit >= escaped_byte_base + 0x80 && unit <= escaped_byte_base + 0xFF)
        out.push_back(static_cast<char>(unit - escaped_byte_base));
      else
        out.append(text.substr(i, 3));  // a lone surrogate made in Tcl stays as it is
      i += 3;
    } else if (std::size_t length = util::utf8_sequence_length(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Tcl reads a stray byte as the Latin-1 character of that value.
      util::append_utf8(out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace

Obj::Obj(std::string_view bytes) {
  std::string text = to_tcl_form(bytes);
  // A new object has no references: the increment makes this Obj own one.
  obj_ = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
  Tcl_IncrRefCount(obj_);
}

std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj, &length);
  return from_tcl_form(std::string_view(text, static_cast<std::size_t>(length)));
}

// An Obj without an object reads as the empty string.
std::string Obj::str() const { return obj_ ? to_utf8(obj_) : std::string(); }

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const Obj& item : items) objs.push_back(item.get());
  // Tcl_NewListObj takes its own reference to each element, so `items` may go once the list is
  // made.
  return Obj(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

std::vector<std::string> split_list(Tcl_Interp* interp, Tcl_Obj* list) {
  Obj hold(list);  // a shimmer to a list must not free a fresh object
  int count = 0;
  Tcl_Obj** elements = nullptr;
  // `elements` points into the list's internal form, valid only while `hold` keeps the list alive.
  if (Tcl_ListObjGetElements(interp, list, &count, &elements) != TCL_OK)
    throw Error(interp ? Tcl_GetStringResult(interp) : "not a list");
  std::vector<std::string> result;
  result.reserve(count);
  for (int i = 0; i < count; ++i) result.push_back(to_utf8(elements[i]));
  return result;
}

Interp::Interp() : interp_(Tcl_CreateInterp()) {
  if (Tcl_Init(interp_) != TCL_OK) {
    // The result belongs to the interpreter, so it is copied before the interpreter is deleted.
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    throw Error(message);
  }
}

Interp::~Interp() { Tcl_DeleteInterp(interp_); }

void Interp::init_tk() {
  if (Tk_Init(interp_) != TCL_OK) throw Error(Tcl_GetStringResult(interp_));
}

Obj Interp::call(std::initializer_list<Obj> words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Obj& word : words) objs.push_back(word.get());
  return call(objs.data(), objs.size());
}

Obj Interp::call(const std::vector<Obj>& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Obj& word : words) objs.push_back(word.get());
  return call(objs.data(), objs.size());
}

Obj Interp::call(Tcl_Obj* const* words, std::size_t count) {
  if (Tcl_EvalObjv(interp_, static_cast<int>(count), words, TCL_EVAL_GLOBAL) != TCL_OK)
    throw Error(to_utf8(Tcl_GetObjResult(interp_)));
  // Wrapped at once, before a later evaluation replaces the interpreter's result.
  return Obj(Tcl_GetObjResult(interp_));
}

void Interp::create_command(const std::string& name, Command body) {
  // `&stored` becomes the command's client data: this Command must stay at its address for as long
  // as the Tcl command exists.
  Command& stored = commands_.emplace_back(std::move(body));
  auto trampoline = [](ClientData data, Tcl_Interp* interp, int objc,
                       Tcl_Obj* const objv[]) -> int {
    try {
      Obj result = (*static_cast<Command*>(data))(Args(objv, static_cast<std::size_t>(objc)));
      // A result with no object leaves the interpreter's result untouched.
      if (result.get()) Tcl_SetObjResult(interp, result.get());
      return TCL_OK;
    } catch (const std::exception& e) {
      Tcl_SetObjResult(interp, Obj(e.what()).get());
      return TCL_ERROR;
    }
  };
  Tcl_CreateObjCommand(interp_, name.c_str(), trampoline, &stored, nullptr);
}

}  // namespace tcl
