#include "platform/uri.h"

namespace platform {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_local_host(std::string_view host, std::string_view this_host) {
  return host.empty() || equal_ignoring_case(host, "localhost") ||
         (!this_host.empty() && equal_ignoring_case(host, this_host));
}

// The local path a URI names, or the URI itself when it names none.
std::string item_of_uri(std::string_view uri, std::string_view this_host) {
  std::string as_it_came(uri);
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equal_ignoring_case(uri.substr(0, scheme.size()), scheme))
    return as_it_came;
  std::string_view rest = uri.substr(scheme.size());
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return as_it_came;
    if (!is_local_host(percent_decode(rest.substr(0, slash)), this_host)) return as_it_came;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return as_it_came;
  std::string path = percent_decode(rest);
  // A NUL ends a name for the system: "a.apk%00.txt" must not become "a.apk".
  if (path.find('\0') != std::string::npos) return as_it_came;
  return path;
}

// What a line of a URI list can be when it came whole: a URI (a scheme, then
// ':') or an absolute path, without a control byte. A bridge that repeats or
// loses a piece of the list starts a line inside another ("///tmp/a.apk",
// ":///tmp/a.apk") or fills it with bytes from its own memory.
bool is_whole_line(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  if (line.front() == '/') return true;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_letter(line.front())) return false;
  for (char c : line.substr(1)) {
    if (c == ':') return true;
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::vector<std::string>> items_of_uri_list(std::string_view data,
                                                          std::string_view this_host) {
  // Some sources end the data with a NUL.
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  // A list of more than one line ends with a line end, as every line must;
  // without it the list was cut on its way, and its last line may name a
  // parent folder of what was dropped.
  if (data.find('\n') != std::string_view::npos && !data.ends_with('\n')) return std::nullopt;
  std::vector<std::string> items;
  while (!data.empty()) {
    std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!is_whole_line(line)) return std::nullopt;
    items.push_back(item_of_uri(line, this_host));
  }
  return items;
}

}  // namespace platform
