// The error box's words for an extraction that failed. Texts are
// Windows-1252 bytes.
#include "app/extraction_failure.h"

#include "errors/format.h"
#include "errors/system_text.h"
#include "errors/wide_text.h"
#include "platform/platform.h"

namespace {

const char kDiskFull[] = "le disque est plein";
const char kAccessDenied[] =
    "acc\xE8s refus\xE9, le dossier ou le fichier est en lecture seule ou ouvert par un autre "
    "programme";
const char kDamaged[] = "l'archive est endommag\xE9" "e";
const char kUnsupported[] = "m\xE9thode de compression non prise en charge";
const char kUnusableName[] = "ce nom n'est pas utilisable sous Windows";
const char kEncrypted[] = "le fichier est chiffr\xE9";
const char kWriteFailed[] = "\xE9" "criture impossible";

// The system's codes of a write failure, by what the user can do about them.
std::wstring WriteFailureCause(uint32_t code) {
  switch (code) {
    case 39:   // ERROR_HANDLE_DISK_FULL
    case Platform::ErrorDiskFull:
      return FromWindows1252(kDiskFull);
    case Platform::ErrorAccessDenied:  // a read-only file or folder
    case 19:   // ERROR_WRITE_PROTECT: a read-only medium
    case 32:   // ERROR_SHARING_VIOLATION: another program holds the file open
    case 33:   // ERROR_LOCK_VIOLATION
      return FromWindows1252(kAccessDenied);
    case Platform::ErrorInvalidName:
    case 161:  // ERROR_BAD_PATHNAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return FromWindows1252(kUnusableName);
    default: {
      std::wstring text = code != 0 ? SystemErrorText(code) : std::wstring();
      return text.empty() ? FromWindows1252(kWriteFailed) : text;
    }
  }
}

}  // namespace

std::wstring ExtractionFailureCause(int32_t result, uint32_t systemCode, bool usableName) {
  if (!usableName) return FromWindows1252(kUnusableName);
  switch (result) {
    case uzWriteError: return WriteFailureCause(systemCode);
    case uzCrcError:
    case uzReadError:
    case uzArchiveError: return FromWindows1252(kDamaged);
    case uzUnsupported: return FromWindows1252(kUnsupported);
    case uzEncrypted: return FromWindows1252(kEncrypted);
    default: return FromWindows1252("erreur " + DecimalText(int(result)));
  }
}

std::wstring ExtractionFailureMessage(const TExtractSummary& summary,
                                      const std::function<std::wstring(const std::wstring&)>& fitName) {
  // The archive's own failure names the archive, whose name is no entry's.
  const bool archiveFailed = summary.ArchiveResult != uzOk;
  const bool usableName = archiveFailed || IsSafeEntryName(summary.FirstFailedName);
  // No-break spaces inside the quotation marks, as French sets them.
  return FromWindows1252("Impossible d'extraire \xAB\xA0") +
         fitName(FromUtf8(summary.FirstFailedName)) + FromWindows1252("\xA0\xBB : ") +
         ExtractionFailureCause(summary.FirstFailure, summary.FirstFailureCode, usableName);
}
