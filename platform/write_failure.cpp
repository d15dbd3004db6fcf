// The code of the latest failure to create, write or name a file, which the
// installer's words for an extraction failure read.
#include "platform/test_seams_internal.h"

namespace Platform {

namespace {
ErrorCode& LastWriteFailureCode() {
  static ErrorCode code = 0;  // the program runs on one thread
  return code;
}
}  // namespace

ErrorCode NoteWriteFailure(ErrorCode code) {
  if (code != 0) LastWriteFailureCode() = code;
  return code;
}

ErrorCode LastWriteFailure() { return LastWriteFailureCode(); }
void ClearLastWriteFailure() { LastWriteFailureCode() = 0; }

}  // namespace Platform
