// The rules Windows sets on file names, as the installer meets them: the
// names an entry may not take, and when two names are one file for Windows.
#pragma once

#include <string>
#include <vector>

// The components of a name between its separators, "\" or "/" (Windows
// takes both), in order; empty ones between two separators are kept, none
// is made after a final separator.
std::vector<std::string> NameComponents(const std::string& name);

// `text` with its ASCII letters in upper case, as Windows compares device
// names and the names of the files that systems add to folders.
std::string AsciiUppercase(std::string text);

// Why an entry name would not stay inside the folder it is extracted to, or
// None. The first fault found, in this order: the name is empty, starts
// with a separator (an absolute path), holds ":" (a drive, or a stream of a
// file), has a ".." component (with the trailing dots and spaces Windows
// drops: ".. " too), or has a component that Windows opens as a device.
enum class TEntryNameFault { None, Empty, Rooted, Colon, ParentReference, Device };
TEntryNameFault EntryNameFault(const std::string& name);

// The Windows device names: a component that is one of these (any case, any
// extension, the trailing dots and spaces dropped) opens the device, in
// whatever folder it is. "COM" and "LPT" take a digit 0-9 or a superscript
// 1, 2 or 3.
extern const char* const kDeviceNames[];     // null-terminated list
extern const char* const kNumberedDevices[];  // "COM", "LPT"; null-terminated

// The device that a name component opens ("CON", "COM1", "LPT\u00b2"), or
// an empty string when it is a plain name.
std::string DeviceOf(const std::string& component);

// The characters that Windows refuses in a file or folder name besides the
// separators: < > : " | ? * and the control characters 1-31.
bool IsForbiddenInWindowsName(char32_t character);

// The name Windows gives a path: each component without its trailing dots
// and spaces, in upper case (the letters of Latin, Greek and Cyrillic that
// have a case), "\" as separator and no trailing one. Two paths with the same
// key are one file, or one folder, for Windows.
std::string WindowsNameKey(const std::string& path);
