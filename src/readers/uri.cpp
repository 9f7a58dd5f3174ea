#include "readers/uri.h"

#include <cstddef>

namespace readers {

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

// A bridge fills lines with bytes of its own memory: in a comment too.
bool has_control_byte(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The form of a line that came whole: a URI (a scheme, then ':') or an
// absolute path. None for any other line: a bridge that repeats or loses a
// piece of the list starts a line inside another (":///tmp/a.apk",
// "mp/a.apk"), or inside "file://" ("ile:///tmp/a.apk", "//tmp/a.apk").
enum class Form { uri, path };
std::optional<Form> form_of_line(std::string_view line) {
  if (line.front() == '/') return Form::path;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_letter(line.front())) return std::nullopt;
  for (std::size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == ':') {
      std::string_view scheme = line.substr(0, i);
      for (std::string_view tail : {"ile", "le", "e"})
        if (equal_ignoring_case(scheme, tail)) return std::nullopt;
      return Form::uri;
    }
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  return std::nullopt;
}

bool ends_inside_escape(std::string_view line) {
  return line.ends_with('%') ||
         (line.size() >= 2 && line[line.size() - 2] == '%' && hex_value(line.back()) >= 0);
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

std::optional<UriList> items_of_uri_list(std::string_view data, std::string_view this_host,
                                         ListArrival arrival) {
  if (arrival.xwayland && data.size() == cut_list_size) return std::nullopt;
  // Some sources end the data with a NUL.
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  UriList list;
  std::optional<Form> list_form;
  // Chromium, and the programs built on it, end no last line: a missing
  // line end is no sign of a cut by itself.
  std::string_view unended;
  while (!data.empty()) {
    std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    const bool ended = end != std::string_view::npos;
    data.remove_prefix(ended ? end + 1 : data.size());
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    if (has_control_byte(line)) return std::nullopt;
    if (line.empty() || line.front() == '#') continue;
    // Every real source sends paths alone or URIs alone: a repeat that opens
    // inside "file://" at "//" or "/" reads as a path among URIs.
    std::optional<Form> form = form_of_line(line);
    if (!form || (list_form && *form != *list_form)) return std::nullopt;
    list_form = form;
    list.items.push_back(item_of_uri(line, this_host));
    if (!ended) unended = line;
  }
  if (!unended.empty() && list.items.size() > 1) {
    if (ends_inside_escape(unended) || !list.items.back().starts_with('/')) return std::nullopt;
    list.last_must_be_dropped = true;
  }
  list.every_path_must_exist = arrival.in_pieces;
  return list;
}

}  // namespace readers
