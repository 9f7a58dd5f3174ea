#include "uri_list_reference.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <vector>

namespace reference {

namespace {

struct GFree {
  void operator()(char* p) const { g_free(p); }
  void operator()(char** p) const { g_strfreev(p); }
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// GLib's reading of one URI: its local path, or none. g_filename_from_uri
// hands the host part to its caller; the local ones are the program's.
std::optional<std::string> glib_path(const std::string& uri, std::string_view this_host) {
  char* host = nullptr;
  std::unique_ptr<char, GFree> path(g_filename_from_uri(uri.c_str(), &host, nullptr));
  std::unique_ptr<char, GFree> host_owner(host);
  if (!path) return std::nullopt;
  if (host && !equal_ignoring_case(host, "localhost") &&
      !(!this_host.empty() && equal_ignoring_case(host, this_host)))
    return std::nullopt;
  return std::string(path.get());
}

// The lines that name items, split as the text/uri-list format says (RFC
// 2483): LF or CRLF, '#' comments; NULs after the data are no part of it.
struct Line {
  std::string_view text;
  bool ended;
};
std::vector<Line> all_lines(std::string_view data) {
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  std::vector<Line> lines;
  while (!data.empty()) {
    std::size_t end = data.find('\n');
    Line line{data.substr(0, end), end != std::string_view::npos};
    data.remove_prefix(line.ended ? end + 1 : data.size());
    if (line.ended && line.text.ends_with('\r')) line.text.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}
std::vector<Line> item_lines(std::string_view data) {
  std::vector<Line> lines;
  for (const Line& line : all_lines(data))
    if (!line.text.empty() && line.text.front() != '#') lines.push_back(line);
  return lines;
}

bool has_control_byte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

enum class Form { file_uri, other_uri, path, none };
// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ':'.
Form form_of(std::string_view line) {
  if (line.front() == '/') return Form::path;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || !g_ascii_isalpha(line.front()))
    return Form::none;
  for (char c : line.substr(0, colon))
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return Form::none;
  return equal_ignoring_case(line.substr(0, colon), "file") ? Form::file_uri : Form::other_uri;
}

bool is_hex(char c) { return g_ascii_isxdigit(c); }

// The URI that GLib reads as the name the program reads from `line`, and
// the rules that lead from one to the other.
std::string as_glib_reads_it(std::string_view line, std::string_view this_host,
                             std::set<std::string_view>& rules) {
  if (line.front() == ' ' || line.back() == ' ') rules.insert(spaces);
  if (form_of(line) != Form::file_uri) return std::string(line);
  std::string out(line.substr(0, 5));
  std::string_view rest = line.substr(5);
  if (rest.starts_with("//")) {
    std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return std::string(line);
    std::string host(rest.substr(2, slash - 2));
    std::unique_ptr<char, GFree> decoded(g_uri_unescape_string(host.c_str(), nullptr));
    if (host.find('%') != std::string::npos && decoded &&
        (equal_ignoring_case(decoded.get(), "localhost") ||
         (!this_host.empty() && equal_ignoring_case(decoded.get(), this_host)))) {
      rules.insert(decoded_host);
      host.clear();
    }
    out += "//" + host;
    rest.remove_prefix(slash);
  } else if (rest.starts_with('/')) {
    // an empty host, so that a '/' decoded at the path's start ("file:/%2F…")
    // cannot turn the path into a host part
    out += "//";
  } else {
    return std::string(line);
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '#') {
      rules.insert(raw_hash);
      out += "%23";
    } else if (c == '%' && i + 2 < rest.size() && is_hex(rest[i + 1]) && is_hex(rest[i + 2])) {
      if (rest[i + 1] == '2' && (rest[i + 2] == 'F' || rest[i + 2] == 'f')) {
        rules.insert(escaped_slash);
        out += '/';
      } else {
        out += rest.substr(i, 3);
      }
      i += 2;
    } else if (c == '%') {
      rules.insert(invalid_escape);
      out += "%25";
    } else {
      out += c;
    }
  }
  return out;
}

// The local path of an item line as GLib reads it once the program's rules
// are applied, or none: what the judgement of a cut asks the file system.
std::optional<std::string> local_path(const Line& line, std::string_view this_host) {
  if (form_of(line.text) == Form::path) return std::string(line.text);
  std::set<std::string_view> ignored;
  return glib_path(as_glib_reads_it(line.text, this_host, ignored), this_host);
}

std::set<std::string_view> damage(std::string_view data, std::string_view this_host,
                                  readers::ListArrival arrival, platform::PathKindOf kind_of) {
  std::set<std::string_view> rules;
  if (arrival.xwayland && data.size() == readers::cut_list_size) rules.insert(pipe_size);
  for (const Line& line : all_lines(data))
    if (has_control_byte(line.text)) rules.insert(control_byte);
  std::vector<Line> lines = item_lines(data);
  std::set<Form> forms;
  for (const Line& line : lines) {
    if (has_control_byte(line.text)) continue;
    Form form = form_of(line.text);
    if (form == Form::none) rules.insert(not_a_line);
    std::string_view scheme = line.text.substr(0, line.text.find(':'));
    if (form == Form::other_uri &&
        (equal_ignoring_case(scheme, "ile") || equal_ignoring_case(scheme, "le") ||
         equal_ignoring_case(scheme, "e")))
      rules.insert(inside_file);
    forms.insert(form);
  }
  if (forms.contains(Form::path) &&
      (forms.contains(Form::file_uri) || forms.contains(Form::other_uri)))
    rules.insert(path_among_uris);
  if (arrival.in_pieces) {
    for (const Line& line : lines) {
      if (has_control_byte(line.text)) continue;
      std::optional<std::string> path = local_path(line, this_host);
      if (path && path->starts_with('/') && kind_of(*path) == platform::PathKind::missing)
        rules.insert(names_nothing);
    }
  }
  if (lines.size() > 1 && !lines.back().ended) {
    std::string_view last = lines.back().text;
    std::size_t percent = last.rfind('%');
    bool cut_escape = percent != std::string_view::npos && percent + 3 > last.size() &&
                      (percent + 1 == last.size() || g_ascii_isxdigit(last.back()));
    std::optional<std::string> path = local_path(lines.back(), this_host);
    bool cut = cut_escape || !path ||
               kind_of(*path) == platform::PathKind::missing;
    if (!cut && kind_of(*path) == platform::PathKind::directory) {
      std::string folder = path->substr(0, path->find_last_not_of('/') + 1) + "/";
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::optional<std::string> other = local_path(lines[i], this_host);
        if (other && other->starts_with(folder)) cut = true;
      }
    }
    if (cut) rules.insert(cut_last_line);
  }
  return rules;
}

std::string quoted(const std::string& text) {
  std::unique_ptr<char, GFree> escaped(g_strescape(text.c_str(), nullptr));
  return "\"" + std::string(escaped.get()) + "\"";
}

}  // namespace

platform::PathKind corpus_path_kind(const std::string& path) {
  std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  if (name.starts_with("new-") || name.starts_with("old-")) {
    const char letter = name[0] == 'n' ? 'n' : 'o';
    bool whole = name.size() >= 14 && name.substr(8, 1) == "-" && name.ends_with(".apk");
    for (std::size_t i = 4; whole && i < 8; ++i) whole = g_ascii_isdigit(name[i]);
    for (std::size_t i = 9; whole && i + 4 < name.size(); ++i) whole = name[i] == letter;
    return whole ? platform::PathKind::regular_file : platform::PathKind::missing;
  }
  if (path.ends_with(".apk")) return platform::PathKind::regular_file;
  if (path.ends_with("/") || path.ends_with("/drop")) return platform::PathKind::directory;
  return platform::PathKind::missing;
}

std::optional<std::vector<std::string>> program_items(std::string_view data,
                                                      std::string_view this_host,
                                                      readers::ListArrival arrival,
                                                      platform::PathKindOf kind_of) {
  std::optional<readers::UriList> list = readers::items_of_uri_list(data, this_host, arrival);
  if (!list || !platform::list_names_what_was_dropped(*list, kind_of)) return std::nullopt;
  return std::move(list->items);
}

Comparison compare_with_glib(std::string_view data, std::string_view this_host,
                             readers::ListArrival arrival, platform::PathKindOf kind_of) {
  Comparison result;
  std::optional<std::vector<std::string>> ours = program_items(data, this_host, arrival, kind_of);
  std::set<std::string_view> damaged = damage(data, this_host, arrival, kind_of);
  result.refused = !ours;
  if (!ours) {
    if (damaged.empty()) result.unexplained = "refused whole by no rule";
    result.rules = damaged;
    return result;
  }
  if (!damaged.empty()) {
    result.unexplained = "taken in spite of: " + std::string(*damaged.begin());
    return result;
  }
  std::vector<Line> lines = item_lines(data);
  if (lines.size() != ours->size()) {
    result.unexplained = "read " + std::to_string(ours->size()) + " items from " +
                         std::to_string(lines.size()) + " lines";
    return result;
  }
  if (!lines.empty() && form_of(lines.front().text) == Form::path) {
    // GLib reads URIs only; the program gives each path as it came.
    result.rules.insert(paths);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if ((*ours)[i] != lines[i].text)
        result.unexplained = "path " + quoted((*ours)[i]) + " changed";
    return result;
  }
  // GLib reads a comment that follows an empty line as a URI: one that names
  // no file, as g_filename_from_uri refuses it.
  std::vector<std::string> uris;
  std::unique_ptr<char*, GFree> extracted(g_uri_list_extract_uris(std::string(data).c_str()));
  for (char** uri = extracted.get(); *uri; ++uri)
    if (**uri != '#') uris.emplace_back(*uri);
  if (uris.size() != ours->size()) {
    result.unexplained = "GLib read " + std::to_string(uris.size()) + " URIs, the program " +
                         std::to_string(ours->size());
    return result;
  }
  auto agree = [&](std::size_t i, const std::optional<std::string>& glib) {
    // a line that names no local file is kept as it came
    return glib ? (*ours)[i] == *glib : (*ours)[i] == lines[i].text;
  };
  for (std::size_t i = 0; i < uris.size(); ++i) {
    if (agree(i, glib_path(uris[i], this_host))) continue;
    std::set<std::string_view> rules;
    std::optional<std::string> glib =
        glib_path(as_glib_reads_it(lines[i].text, this_host, rules), this_host);
    if (rules.empty() || !agree(i, glib)) {
      result.unexplained = "item " + std::to_string(i + 1) + ": the program read " +
                           quoted((*ours)[i]) + ", GLib " + (glib ? quoted(*glib) : "no file");
      return result;
    }
    result.rules.insert(rules.begin(), rules.end());
  }
  return result;
}

}  // namespace reference
