// The payload check: the walk, the entry-name rules, Windows' name rules and
// a test extraction of every entry, each problem told in one sentence.
#include "archive/payload_check.h"

#include <map>
#include <set>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "archive/made_folders.h"
#include "archive/windows_names.h"
#include "engine/methods.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

constexpr uint16_t kFlagEncrypted = 1;
const char kRemakeAdvice[] = "make the ZIP again with deflate (the default of every ZIP tool)";

struct TWalkedEntry {
  std::string Name;
  uint16_t Method;
  uint16_t Flags;
  int32_t HeaderOffset;  // as the extract-all hands it to the engine
  TDirectoryRecord Sizes;
};

std::string Quoted(const std::string& name) { return "\"" + PrintableName(name) + "\""; }
std::string Entry(const std::string& name) { return "entry " + Quoted(name); }


// A character as a sentence quotes it: '?', '\t', '\x01'.
std::string QuotedCharacter(char32_t character) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "'";
  switch (character) {
    case '\t': text += "\\t"; break;
    case '\n': text += "\\n"; break;
    case '\r': text += "\\r"; break;
    case '\\': text += "\\\\"; break;
    default:
      if (character < 32) {
        text += "\\x";
        text += kHex[character >> 4];
        text += kHex[character & 15];
      } else {
        Platform::AppendUtf8(text, character);
      }
  }
  return text + "'";
}

// The first character of `text` that Windows refuses in a name, or 0.
char32_t ForbiddenCharacterIn(const std::string& text, bool separatorsToo) {
  for (size_t at = 0; at < text.size();) {
    char32_t character;
    const size_t taken = Platform::DecodeUtf8(text.data() + at, text.size() - at, character);
    if (taken == 0) return 0;  // names come decoded: this does not happen
    if (IsForbiddenInWindowsName(character) ||
        (separatorsToo && (character == '/' || character == '\\')))
      return character;
    at += taken;
  }
  return 0;
}

// Why the engine refuses an entry's name, as the end of a sentence.
std::string NameFaultSentence(const std::string& name, TEntryNameFault fault) {
  switch (fault) {
    case TEntryNameFault::Empty: return "has an empty name: give it one, or remove it";
    case TEntryNameFault::Rooted:
      return "is an absolute path (it starts with a separator), which the installer refuses: "
             "make the ZIP from inside the pack's folder";
    case TEntryNameFault::Colon:
      return "holds ':', which Windows takes for a drive or a stream and no file name can "
             "hold: rename it";
    case TEntryNameFault::ParentReference:
      return "leads out of the installation folder (a \"..\" in its path), which the "
             "installer refuses: make the ZIP from inside the pack's folder";
    case TEntryNameFault::Device:
      for (const std::string& component : NameComponents(name)) {
        const std::string device = DeviceOf(component);
        if (!device.empty())
          return "holds " + Quoted(component) + ", which Windows takes for the device " +
                 device + " in every folder: rename it";
      }
      return "names a Windows device: rename it";
    case TEntryNameFault::None: break;
  }
  return std::string();
}

// A file that another system adds to folders, and what makes it: empty for
// content.
std::string SystemFileMaker(const std::string& name) {
  const std::vector<std::string> parts = NameComponents(name);
  if (parts.empty()) return std::string();
  const std::string last = AsciiUppercase(parts.back());
  if (last == ".DS_STORE") return "a file that macOS makes in its folders";
  if (last == "THUMBS.DB") return "a file of picture previews that Windows makes";
  if (last == "DESKTOP.INI") return "a file of folder settings that Windows makes";
  return std::string();
}

// The "__MACOSX\" folder that a name lies in (with what leads to it), or empty.
std::string MacResourceFolder(const std::string& name) {
  const std::vector<std::string> parts = NameComponents(name);
  std::string folder;
  for (const std::string& part : parts) {
    folder += part + "\\";
    if (part == "__MACOSX") return folder;
  }
  return std::string();
}

std::string ExtractionSentence(int32_t result, uint16_t method) {
  switch (result) {
    case uzCrcError:
      return "is damaged: its data does not give its CRC-32; make the ZIP again from the "
             "original files";
    case uzReadError:
      return "cannot be read to its end (the archive is cut short or damaged): make the ZIP "
             "again";
    case uzArchiveError:
      return "has records that the installer refuses (damaged, or sharing its data with "
             "another entry): make the ZIP again";
    case uzUnsupported:
      if (MethodIsDecoded(method))
        return "is too large for the installer (4 GiB or more: ZIP64 sizes): split it into "
               "files under 4 GiB";
      return UndecodedMethodSentence(method);
    case uzEncrypted:
      return "is encrypted, which the installer cannot extract: make the ZIP again without a "
             "password";
    case uzWriteError:
      return "cannot be written under its name, nor under a short one (uzWriteError): see "
             "that the temporary folder has room";
    default:
      return std::string("was not extracted by the check (") + ResultName(result) + ")";
  }
}

std::string WalkFailureSentence(int32_t result, const TZipSearchRec& record) {
  if (result == kZipNoRoomForDirectory ||
      (record.Directory.EndRecordFound && record.Directory.DeclaredEntries == 0))
    return "the archive holds no entries";
  return "the archive is not a readable ZIP archive (the installer's walk cannot start)";
}

class TPayloadChecker {
 public:
  TPayloadChecker(const std::string& archive, const TPayloadCheck& check)
      : archive_(archive), check_(check) {}

  std::vector<std::string> Run() {
    if (!Walk()) return problems_;
    for (size_t i = 0; i < entries_.size(); ++i) CheckName(i);
    if (check_.WindowsNames) FindClashes();
    TestExtraction();
    return problems_;
  }

 private:
  bool Walk() {
    TZipSearchRec record = {};
    int32_t result = FindFirstInZip(archive_.c_str(), record);
    if (result != kZipEntryFound || !IsZipArchive(archive_.c_str())) {
      CloseZipSearch(record);
      problems_.push_back(WalkFailureSentence(result, record));
      return false;
    }
    for (; result == kZipEntryFound; result = FindNextInZip(record))
      entries_.push_back({record.Name, record.Method, record.Flags,
                          int32_t(uint32_t(record.HeaderOffset)),
                          {record.CompressedSize, record.UncompressedSize, record.Crc32}});
    CloseZipSearch(record);
    if (!WalkCoveredTheDirectory(record)) {
      problems_.push_back(
          "the archive has a directory that ends before the records its end record declares (a damaged "
          "or cut archive): make the ZIP again");
      return false;
    }
    refused_.assign(entries_.size(), false);
    return true;
  }

  void Refuse(size_t index, const std::string& sentence) {
    problems_.push_back(Entry(entries_[index].Name) + " " + sentence);
    refused_[index] = true;
  }

  void CheckName(size_t index) {
    const TWalkedEntry& e = entries_[index];
    const TEntryNameFault fault = EntryNameFault(e.Name);
    if (fault != TEntryNameFault::None) return Refuse(index, NameFaultSentence(e.Name, fault));
    if (check_.WindowsNames) {
      const char32_t forbidden = ForbiddenCharacterIn(e.Name, false);
      if (forbidden != 0)
        Refuse(index, "holds " + QuotedCharacter(forbidden) +
                          ", which Windows does not allow in a file name: rename it");
    }
    const std::string installed = check_.TargetFolder + e.Name;
    const size_t units = Platform::Utf16Length(installed.c_str());
    if (units > Platform::kMaxPathUnits)
      Refuse(index, "would be installed as " + Quoted(installed) + ", " + std::to_string(units) +
                        " characters, and Windows takes at most " +
                        std::to_string(Platform::kMaxPathUnits) +
                        ": shorten its path (or the pack's name)");
    if (!check_.KeepSystemFiles) CheckSystemFile(index);
    if (e.Flags & kFlagEncrypted)
      Refuse(index, ExtractionSentence(uzEncrypted, e.Method));
    else if (!MethodIsDecoded(e.Method))
      Refuse(index, UndecodedMethodSentence(e.Method));
  }

  void CheckSystemFile(size_t index) {
    const std::string& name = entries_[index].Name;
    const std::string macFolder = MacResourceFolder(name);
    if (!macFolder.empty()) {
      // One sentence for the folder, however many entries it holds.
      refused_[index] = true;
      if (!toldMacFolders_.insert(macFolder).second) return;
      problems_.push_back(Entry(name) + " lies in " + Quoted(macFolder) +
                          ", a folder of resources that macOS adds to the ZIPs it makes, "
                          "not content: make the ZIP again without it (or accept it with "
                          "--keep-system-files)");
      return;
    }
    const std::string maker = SystemFileMaker(name);
    if (!maker.empty() && !IsFolderName(name))
      Refuse(index, "is " + maker + ", not content: remove it from the ZIP (or accept it with "
                    "--keep-system-files)");
  }

  // Names that Windows takes for one file or folder: case, and the trailing
  // dots and spaces that it drops. A folder named twice is one folder, which
  // loses nothing; a file that meets another file or a folder is lost.
  void FindClashes() {
    struct TSeen {
      std::string Name;
      bool Folder;
    };
    std::map<std::string, TSeen> seen;
    std::set<std::pair<std::string, std::string>> told;
    auto meet = [&](const std::string& path, bool folder) {
      const std::string key = WindowsNameKey(path);
      auto found = seen.find(key);
      if (found == seen.end()) {
        seen.emplace(key, TSeen{path, folder});
        return;
      }
      if (folder && found->second.Folder) return;
      if (!told.insert({found->second.Name, path}).second) return;
      problems_.push_back(
          (found->second.Name == path
               ? Entry(path) + " appears twice in the archive"
               : "entries " + Quoted(found->second.Name) + " and " + Quoted(path) +
                     " are one name for Windows, which ignores case and the dots and spaces "
                     "that end a name") +
          ": only one would be installed; rename or remove one of them");
    };
    for (const TWalkedEntry& e : entries_) {
      // Every folder on the way is a folder, whether or not it has an entry.
      for (size_t cut = e.Name.find('\\'); cut != std::string::npos && cut + 1 < e.Name.size();
           cut = e.Name.find('\\', cut + 1))
        meet(e.Name.substr(0, cut + 1), true);
      meet(e.Name, IsFolderName(e.Name));
    }
  }

  // Each entry extracted by the installer's own extract-all into the scratch
  // folder and removed again; a result other than uzOk is the entry's problem
  // (once: an entry already refused is not told again).
  void TestExtraction() {
    size_t index = 0;
    TMadeFolders folders;
    const TExtractSummary summary = ExtractAllFromZip(
        archive_, check_.ScratchFolder, [&](const std::string& name, int32_t result) {
          const size_t i = index++;
          folders.Note(name);
          if (result == uzOk) {
            if (!IsFolderName(name)) Platform::RemoveFile((check_.ScratchFolder + name).c_str());
            return;
          }
          if (i >= refused_.size() || refused_[i]) return;
          if (result == uzWriteError) result = TestUnderAShortName(i);
          if (result != uzOk) Refuse(i, ExtractionSentence(result, entries_[i].Method));
        });
    if (summary.ArchiveResult != uzOk && problems_.empty())
      problems_.push_back("the archive cannot be read whole by the installer: make the ZIP again");
    folders.RemoveUnder(check_.ScratchFolder);
  }

  // An entry that could not be written under its own name in the scratch
  // folder (a path longer there than under the target folder, a name this
  // system refuses) is tested again under a short one: its data is what
  // counts here, its name has had its own rules.
  int32_t TestUnderAShortName(size_t index) {
    const TWalkedEntry& e = entries_[index];
    const std::string path = check_.ScratchFolder + "~entry.tmp";
    const int32_t result =
        UnzipEntry(archive_.c_str(), path.c_str(), 0, e.HeaderOffset, 0, 0, &e.Sizes);
    if (result == uzOk) Platform::RemoveFile(path.c_str());
    return result;
  }

  const std::string archive_;
  const TPayloadCheck& check_;
  std::vector<TWalkedEntry> entries_;
  std::vector<bool> refused_;
  std::set<std::string> toldMacFolders_;
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> CheckPayload(const std::string& archive, const TPayloadCheck& check) {
  return TPayloadChecker(archive, check).Run();
}

std::string FolderNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  const char32_t forbidden = ForbiddenCharacterIn(name, true);
  if (forbidden != 0)
    return "holds " + QuotedCharacter(forbidden) +
           ", which a Windows folder name cannot hold (nor any of <>:\"/\\|?*)";
  if (name.back() == '.' || name.back() == ' ')
    return "ends with " + QuotedCharacter(char32_t(name.back())) +
           ", which Windows drops from folder names";
  const std::string device = DeviceOf(name);
  if (!device.empty()) return "is taken by the Windows device " + device;
  return std::string();
}

std::string UndecodedMethodSentence(uint16_t method) {
  const TMethod* row = FindMethod(method);
  const std::string number = std::to_string(method);
  const std::string what = row != nullptr
                               ? std::string(row->Name) + " (method " + number + ")"
                               : "an unknown compression method (" + number + ")";
  return "uses " + what + ", which the installer cannot extract: " + kRemakeAdvice;
}

std::string PrintableName(const std::string& name) {
  std::string text;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      text += '^';
      text += char(byte ^ 0x40);
    } else {
      if (c == '^') text += '^';
      text += c;
    }
  }
  return text;
}
