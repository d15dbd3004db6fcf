// Windows' rules on names: the entry-name faults, the device names, the
// refused characters and the key under which Windows compares names.
#include "archive/windows_names.h"

#include "platform/utf8.h"

const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", nullptr};
const char* const kNumberedDevices[] = {"COM", "LPT", nullptr};

namespace {

// Windows drops trailing dots and spaces from a path component, so ".. " and
// "..." lead to the parent folder as surely as "..".
bool IsParentReference(const std::string& component) {
  if (component.find("..") == std::string::npos) return false;
  return component.find_first_not_of(". ") == std::string::npos;
}

std::string WithoutTrailingDotsAndSpaces(const std::string& component) {
  return component.substr(0, component.find_last_not_of(". ") + 1);
}

// The upper case of the letters that have one in Latin-1, Latin Extended-A,
// Greek and Cyrillic; every other character as it is.
char32_t Uppercase(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs, capital first, except the runs 0x139-0x148 and 0x179-0x17E
    // (capital at odd numbers), and the dotless i and long s that have none.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    const bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == (oddCapital ? 0u : 1u)) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

std::vector<std::string> NameComponents(const std::string& name) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    components.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string AsciiUppercase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string DeviceOf(const std::string& component) {
  // Windows drops trailing dots and spaces, then looks at the part before
  // the first dot, itself without trailing spaces: "nul .txt." is NUL.
  std::string base = WithoutTrailingDotsAndSpaces(component);
  base = base.substr(0, base.find('.'));
  base = AsciiUppercase(base.substr(0, base.find_last_not_of(' ') + 1));
  for (const char* const* device = kDeviceNames; *device != nullptr; ++device)
    if (base == *device) return base;
  for (const char* const* prefix = kNumberedDevices; *prefix != nullptr; ++prefix) {
    if (base.compare(0, 3, *prefix) != 0) continue;
    // Digits 0-9, and the superscript 1, 2 and 3 (U+00B9, U+00B2, U+00B3, two
    // bytes in UTF-8, as names are held).
    const std::string number = base.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return base;
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return base;
  }
  return std::string();
}

TEntryNameFault EntryNameFault(const std::string& name) {
  // Windows takes "/" as a separator too, so both split the components.
  if (name.empty()) return TEntryNameFault::Empty;
  if (name[0] == '\\' || name[0] == '/') return TEntryNameFault::Rooted;
  if (name.find(':') != std::string::npos) return TEntryNameFault::Colon;
  for (const std::string& component : NameComponents(name)) {
    if (IsParentReference(component)) return TEntryNameFault::ParentReference;
    if (!DeviceOf(component).empty()) return TEntryNameFault::Device;
  }
  return TEntryNameFault::None;
}

bool IsForbiddenInWindowsName(char32_t character) {
  if (character >= 1 && character < 32) return true;
  switch (character) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
    default: return false;
  }
}

std::string WindowsNameKey(const std::string& path) {
  std::string key;
  for (const std::string& whole : NameComponents(path)) {
    const std::string component = WithoutTrailingDotsAndSpaces(whole);
    if (!key.empty()) key += '\\';
    for (size_t at = 0; at < component.size();) {
      char32_t character;
      const size_t taken = Platform::DecodeUtf8(component.data() + at, component.size() - at,
                                                character);
      Platform::AppendUtf8(key, taken == 0 ? char32_t(0xFFFD) : Uppercase(character));
      at += taken == 0 ? 1 : taken;
    }
  }
  return key;
}
