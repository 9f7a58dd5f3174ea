// The URI-list reader on any bytes: no crash, no hang, no report of the
// sanitizers, and no difference from GLib's reading that no rule explains.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "uri_list_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  // in one property from an X client, and in pieces through XWayland
  for (readers::ListArrival arrival :
       {readers::ListArrival{}, readers::ListArrival{true, true}}) {
    reference::Comparison c =
        reference::compare_with_glib(list, "buildhost", arrival, reference::corpus_path_kind);
    if (!c.unexplained.empty()) {
      std::fprintf(stderr, "the program and GLib part by no rule (%s): %s\n",
                   arrival.in_pieces ? "in pieces through XWayland" : "in one property",
                   c.unexplained.c_str());
      std::abort();
    }
  }
  return 0;
}
