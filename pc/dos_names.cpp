#include "pc/dos_names.h"

#include <algorithm>
#include <unordered_map>

namespace pc {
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

DosName dos_name(std::string_view text) {
  DosName name;
  name.size = static_cast<uint8_t>(std::min(text.size(), sizeof name.text));
  std::copy_n(text.begin(), name.size, name.text);
  return name;
}

// The DOS names given out in a folder so far: an open-addressed table of
// names held in place, a fraction of the memory of a set of strings.
class NameSet {
 public:
  explicit NameSet(size_t expected) : slots_(expected + expected / 2 + 16) {}
  bool contains(const DosName& name) const { return slots_[find(name)].size != 0; }
  void insert(const DosName& name) { slots_[find(name)] = name; }

 private:
  // The slot holding `name`, or the empty slot where it belongs. The table
  // is at most two thirds full, so an empty slot is always found.
  size_t find(const DosName& name) const {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name.view()) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    for (size_t at = hash % slots_.size();; at = (at + 1) % slots_.size())
      if (slots_[at].size == 0 || slots_[at].view() == name.view()) return at;
  }
  std::vector<DosName> slots_;
};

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
  std::vector<DosName> names;
  dos_names_into(
      host_names.size(), [&](size_t i) -> std::string_view { return host_names[i]; }, names);
  std::vector<std::string> dos_names;
  dos_names.reserve(names.size());
  for (const DosName& name : names) dos_names.emplace_back(name.view());
  return dos_names;
}

void dos_names_into(size_t count, const std::function<std::string_view(size_t)>& host_name,
                    std::vector<DosName>& names) {
  names.assign(count, DosName{});
  dos_names_kept_into(count, host_name, names, {});
}

void dos_names_kept_into(size_t count, const std::function<std::string_view(size_t)>& host_name,
                         std::vector<DosName>& names, const std::vector<DosName>& retired) {
  std::vector<bool> short_name(count);
  std::unordered_map<std::string, int> short_count;
  for (size_t i = 0; i < count; ++i) {
    short_name[i] = is_short_name(host_name(i));
    if (short_name[i]) ++short_count[dos_upper(host_name(i))];
  }

  NameSet taken(count + retired.size());
  // Names kept come first: no other entry may take them, nor an alias of
  // an entry gone, even as its own name. Should two hold the same, the
  // later is named afresh.
  std::vector<bool> kept(count);
  for (size_t i = 0; i < count; ++i) {
    if (names[i].size == 0 || taken.contains(names[i])) continue;
    kept[i] = true;
    taken.insert(names[i]);
  }
  for (const DosName& name : retired) taken.insert(name);
  std::vector<uint32_t> needing_alias;
  for (size_t i = 0; i < count; ++i) {
    if (kept[i]) continue;
    if (short_name[i]) {
      std::string upper = dos_upper(host_name(i));
      if (short_count[upper] == 1 && !taken.contains(dos_name(upper))) {
        names[i] = dos_name(upper);
        taken.insert(names[i]);
        continue;
      }
    }
    needing_alias.push_back(static_cast<uint32_t>(i));
  }
  // Aliases are numbered in the order of the host names, whatever order
  // the directory gave them in.
  auto by_host_name = [&](uint32_t a, uint32_t b) { return host_name(a) < host_name(b); };
  if (!std::is_sorted(needing_alias.begin(), needing_alias.end(), by_host_name))
    std::sort(needing_alias.begin(), needing_alias.end(), by_host_name);
  // Names whose aliases share a stem continue from the stem's last number,
  // so a directory of thousands of similar long names is named in one pass.
  // Every number below it is taken, so each alias is the lowest free one.
  std::unordered_map<std::string, int> next_number;
  for (uint32_t i : needing_alias) {
    AliasBasis basis = alias_basis(host_name(i));
    int& number =
        next_number.try_emplace(basis.base.substr(0, 6) + "." + basis.extension, 1).first->second;
    DosName alias = dos_name(alias_with_number(basis, number));
    while (taken.contains(alias)) alias = dos_name(alias_with_number(basis, ++number));
    taken.insert(alias);
    names[i] = alias;
  }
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

}  // namespace pc
