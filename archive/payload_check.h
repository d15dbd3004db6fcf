// The check of an archive that an installer is to carry: every entry through
// the installer's own walk, name rules and extraction, with the problems that
// would keep it from being installed whole told in one sentence each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPayloadCheck {
  // The folder the entries are installed under (Windows form, ending in "\"):
  // every installed path must stay within Windows' 259 characters.
  std::string TargetFolder;
  // A folder of this system (engine form, ending in "\") in which each entry
  // is extracted, to test its data, and removed again.
  std::string ScratchFolder;
  // Also the names that Windows refuses or takes for one another: the
  // characters < > " | ? * and controls, and names equal but for case or
  // trailing dots and spaces.
  bool WindowsNames = false;
  // Accept the files that other systems add to folders (__MACOSX\, .DS_Store,
  // Thumbs.db, desktop.ini) as content.
  bool KeepSystemFiles = false;
};

// One sentence per problem (names as PrintableName gives them), in the
// directory's order: empty when every entry would be installed, complete,
// under its own name. A sentence on the archive as a whole starts with "the
// archive", one on entries with "entry" or "entries". `archive` is in
// engine form.
std::vector<std::string> CheckPayload(const std::string& archive, const TPayloadCheck& check);

// What is wrong with `name` as one Windows folder name (characters, trailing
// dot or space, a device), as the end of a sentence that starts with the
// name; empty when Windows takes it.
std::string FolderNameProblem(const std::string& name);

// The end of a sentence on an entry of `method`, which the engine does not
// decode: "uses bzip2 (method 12), which the installer cannot extract: ...".
std::string UndecodedMethodSentence(uint16_t method);

// A name with every control character in caret form (a tab is "^I", a line
// feed "^J", DEL "^?") and "^" itself doubled, so that a printed name holds on
// one line and reads back one way.
std::string PrintableName(const std::string& name);
