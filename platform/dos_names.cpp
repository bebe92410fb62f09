#include "platform/dos_names.h"

#include <algorithm>
#include <map>
#include <set>

namespace platform {
namespace {

// ASCII characters DOS accepts inside a name or an extension (the dot,
// colon and backslash separate, so they are not among them).
bool is_name_character(char c) {
  auto code = static_cast<unsigned char>(c);
  return code == 33 || (code >= 35 && code <= 41) || code == 45 || (code >= 48 && code <= 57) ||
         (code >= 64 && code <= 90) || (code >= 95 && code <= 123) || code == 125 || code == 126;
}

bool all_name_characters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_name_character);
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A part of a long name as it may stand in an alias: blanks and dots
// dropped, characters DOS refuses (a whole UTF-8 character counting as
// one) replaced by "_", upper case.
std::string alias_part(std::string_view text) {
  std::string part;
  for (char c : text) {
    if (c == ' ' || c == '.' || is_utf8_continuation(c)) continue;
    part.push_back(is_name_character(c) ? c : '_');
  }
  return dos_upper(part);
}

struct AliasBasis {
  std::string base;
  std::string extension;
};

AliasBasis alias_basis(std::string_view host_name) {
  std::string_view name =
      host_name.substr(std::min(host_name.find_first_not_of('.'), host_name.size()));
  size_t dot = name.rfind('.');
  AliasBasis basis;
  if (dot == std::string_view::npos) {
    basis.base = alias_part(name);
  } else {
    basis.base = alias_part(name.substr(0, dot));
    basis.extension = alias_part(name.substr(dot + 1)).substr(0, 3);
  }
  if (basis.base.empty()) basis.base.push_back('_');
  return basis;
}

std::string alias_with_number(const AliasBasis& basis, int number) {
  std::string tail = std::to_string(number);
  std::string alias = basis.base.substr(0, 7 - tail.size());
  alias += '~';
  alias += tail;
  if (!basis.extension.empty()) {
    alias += '.';
    alias += basis.extension;
  }
  return alias;
}

// An 8.3 field of a DOS name or mask, blank-padded to `width`; "*" fills
// the rest of the field with "?".
std::string fcb_field(std::string_view text, size_t width) {
  std::string field;
  for (char c : text) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field.push_back(c);
  }
  field.append(width - field.size(), ' ');
  return dos_upper(field);
}

// The 11-character form DOS compares: name field, extension field.
std::string fcb_form(std::string_view name) {
  if (name == "." || name == "..") return fcb_field(name, 8) + fcb_field("", 3);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return fcb_field(name, 8) + fcb_field("", 3);
  return fcb_field(name.substr(0, dot), 8) + fcb_field(name.substr(dot + 1), 3);
}

}  // namespace

std::string dos_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool is_short_name(std::string_view host_name) {
  size_t dot = host_name.find('.');
  std::string_view base = host_name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !all_name_characters(base)) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view extension = host_name.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 && all_name_characters(extension);
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
  return dos_names_of(std::vector<std::string_view>(host_names.begin(), host_names.end()));
}

std::vector<std::string> dos_names_of(const std::vector<std::string_view>& host_names) {
  std::map<std::string, int> short_count;
  for (std::string_view name : host_names)
    if (is_short_name(name)) ++short_count[dos_upper(name)];

  std::vector<std::string> dos_names(host_names.size());
  std::set<std::string> taken;
  std::vector<size_t> needing_alias;
  for (size_t i = 0; i < host_names.size(); ++i) {
    std::string upper = dos_upper(host_names[i]);
    if (is_short_name(host_names[i]) && short_count[upper] == 1) {
      dos_names[i] = upper;
      taken.insert(upper);
    } else {
      needing_alias.push_back(i);
    }
  }
  // Aliases are numbered in the order of the host names, whatever order
  // the directory gave them in.
  std::sort(needing_alias.begin(), needing_alias.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
  // Names whose aliases share a stem continue from the stem's last number,
  // so a directory of thousands of similar long names is named in one pass.
  std::map<std::string, int> next_number;
  for (size_t i : needing_alias) {
    AliasBasis basis = alias_basis(host_names[i]);
    int& number =
        next_number.try_emplace(basis.base.substr(0, 6) + "." + basis.extension, 1).first->second;
    while (taken.count(alias_with_number(basis, number)) != 0) ++number;
    dos_names[i] = alias_with_number(basis, number);
    taken.insert(dos_names[i]);
  }
  return dos_names;
}

bool matches_mask(std::string_view dos_name, std::string_view mask) {
  std::string name_form = fcb_form(dos_name);
  std::string mask_form = fcb_form(mask);
  for (size_t i = 0; i < name_form.size(); ++i)
    if (mask_form[i] != '?' && mask_form[i] != name_form[i]) return false;
  return true;
}

std::vector<std::string> dos_path_components(std::string_view full_path) {
  std::vector<std::string> components;
  std::string_view rest = full_path.size() >= 3 ? full_path.substr(3) : std::string_view();
  while (!rest.empty()) {
    size_t slash = rest.find('\\');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) components.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

std::string expand_dos_path(std::string_view name, char current_drive,
                            const std::function<std::string(char)>& current_directory_of) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  char drive = current_drive;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = dos_upper(rest.substr(0, 1))[0];
    rest.remove_prefix(2);
  }
  std::vector<std::string> components;
  if (rest.empty() || rest[0] != '\\')
    components = dos_path_components(current_directory_of(drive));

  std::string_view last = rest.substr(std::min(rest.rfind('\\') + 1, rest.size()));
  bool names_directory = last.empty() || last == "." || last == "..";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = std::min(rest.find('\\', start), rest.size());
    std::string_view part = rest.substr(start, slash - start);
    // As in DOS, a dot with nothing after it only says "no extension":
    // README. is README.
    if (part.size() > 1 && part.back() == '.' && part.find_first_not_of('.') != part.npos)
      part.remove_suffix(1);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.push_back(dos_upper(part));
    }
    start = slash + 1;
  }

  std::string path = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += '\\';
    path += components[i];
  }
  if (names_directory && !components.empty()) path += '\\';
  return path;
}

}  // namespace platform
