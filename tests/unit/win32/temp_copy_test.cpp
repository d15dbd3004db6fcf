// The temporary copy of the payload: written whole, or raised and gone.
#include "app/temp_copy.h"

#include <gtest/gtest.h>

#include "errors/install_error.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

TEST(TempCopy, WritesTheWholePayload) {
  TempFolder folder;
  Bytes payload = NoiseBytes(70000, 5);
  WriteTempCopy(folder.Engine("Zip.dat"), payload.data(), uint32_t(payload.size()));
  EXPECT_TRUE(folder.Read("Zip.dat") == payload);
}

// A file that cannot be created, and one whose write fails (a full disk):
// the I/O message is raised and no file is left behind.
TEST(TempCopy, FailuresRaiseTheirMessageAndLeaveNoFile) {
  ScopedTestHooks hooks;
  TempFolder folder;
  Bytes payload = NoiseBytes(1000, 6);
  struct Case {
    const char* what;
    int failCreateAfter;
    int failWriteAfter;
    const char* message;
  } cases[] = {
      {"create refused", 0, -1, "Acc\xE8s au fichier refus\xE9"},
      {"write fails", -1, 0, "Erreur E/S 112"},
  };
  for (const Case& c : cases) {
    Platform::ResetFaults();
    Platform::Faults().failCreateAfter = c.failCreateAfter;
    Platform::Faults().failWriteAfter = c.failWriteAfter;
    try {
      WriteTempCopy(folder.Engine("Zip.dat"), payload.data(), uint32_t(payload.size()));
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const TInstallError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.what;
    }
    EXPECT_FALSE(folder.Exists("Zip.dat")) << c.what;
  }
}

}  // namespace
