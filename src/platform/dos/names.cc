#include "platform/dos/names.h"

namespace truvo::platform {
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> SplitAt(std::string_view text, bool (*separator)(char)) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !separator(text[end])) ++end;
    if (end > 0) parts.push_back(text.substr(0, end));
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return parts;
}

std::size_t LastSeparator(std::string_view name) {
  for (std::size_t at = name.size(); at > 0; --at) {
    if (IsSeparator(name[at - 1])) return at - 1;
  }
  return name.npos;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::size_t DirectoryPartLength(std::string_view name) {
  // A ":" ends only a drive ("C:LINUX"); anywhere else it is part of a component, which
  // the host opens by that name.
  const std::size_t separator = LastSeparator(name);
  if (separator != name.npos) return separator + 1;
  return DriveOf(name) != 0 ? 2 : 0;
}

std::string_view FileNamePart(std::string_view name) {
  return name.substr(DirectoryPartLength(name));
}

std::string DriveVariable(char letter) { return std::string("DOSDRIVE_") + letter; }

char DriveOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return AsciiUpper(name[0]);
  }
  return 0;
}

}  // namespace truvo::platform
