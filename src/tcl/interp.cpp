#include "tcl/interp.h"

#include <tk.h>

namespace tcl {

namespace {

Tcl_Encoding utf8_encoding() {
  // Loaded once and kept for the life of the process.
  static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

class DString {
 public:
  DString() { Tcl_DStringInit(&ds_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  ~DString() { Tcl_DStringFree(&ds_); }
  Tcl_DString* get() { return &ds_; }

 private:
  Tcl_DString ds_;
};

}  // namespace

Obj::Obj(std::string_view utf8) {
  DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), ds.get());
  obj_ = Tcl_NewStringObj(Tcl_DStringValue(ds.get()), Tcl_DStringLength(ds.get()));
  Tcl_IncrRefCount(obj_);
}

std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj, &length);
  DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), text, length, ds.get());
  return std::string(Tcl_DStringValue(ds.get()), Tcl_DStringLength(ds.get()));
}

std::string Obj::str() const { return obj_ ? to_utf8(obj_) : std::string(); }

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const Obj& item : items) objs.push_back(item.get());
  return Obj(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

std::vector<std::string> split_list(Tcl_Interp* interp, Tcl_Obj* list) {
  Obj hold(list);  // a shimmer to a list must not free a fresh object
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(interp, list, &count, &elements) != TCL_OK)
    throw Error(interp ? Tcl_GetStringResult(interp) : "not a list");
  std::vector<std::string> result;
  result.reserve(count);
  for (int i = 0; i < count; ++i) result.push_back(to_utf8(elements[i]));
  return result;
}

Interp::Interp() : interp_(Tcl_CreateInterp()) {
  if (Tcl_Init(interp_) != TCL_OK) {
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
  return Obj(Tcl_GetObjResult(interp_));
}

void Interp::create_command(const std::string& name, Command body) {
  Command& stored = commands_.emplace_back(std::move(body));
  auto trampoline = [](ClientData data, Tcl_Interp* interp, int objc,
                       Tcl_Obj* const objv[]) -> int {
    try {
      Obj result = (*static_cast<Command*>(data))(Args(objv, static_cast<std::size_t>(objc)));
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
