// The temporary copy of the payload: written whole in blocks with the window
// served between them, or raised and gone, or cut short by a close and gone.
#include "app/temp_copy.h"

#include <gtest/gtest.h>

#include "errors/install_error.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

// A clock that moves `step` ms at each reading, and a pump that counts its
// drains and says that the window was closed at the drain numbered `quitAt`.
struct TFakeWindow {
  uint32_t now = 0, step = 0;
  int drains = 0, quitAt = -1;
  void Install() {
    Platform::TestHooks().tickCount = [this] { return now += step; };
    Platform::TestHooks().drainMessages = [this] { ++drains; };
    Platform::TestHooks().quitPosted = [this] { return drains == quitAt; };
  }
};

TEST(TempCopy, WritesTheWholePayloadInBlocks) {
  ScopedTestHooks hooks;
  TempFolder folder;
  // Three blocks and a part: every block boundary and the short last one.
  Bytes payload = NoiseBytes(3 * kTempCopyBlockSize + 70000, 5);
  struct Case {
    const char* what;
    uint32_t clockStep;
    int drains;  // between the four writes
  } cases[] = {
      {"a slow disk: a drain between every two blocks", 10, 3},
      {"a fast disk: no drain sooner than 10 ms after the last", 4, 1},
  };
  for (const Case& c : cases) {
    TFakeWindow window;
    window.step = c.clockStep;
    window.Install();
    EXPECT_TRUE(WriteTempCopy(folder.Engine("Zip.dat"), payload.data(), uint32_t(payload.size())))
        << c.what;
    EXPECT_TRUE(folder.Read("Zip.dat") == payload) << c.what;
    EXPECT_EQ(window.drains, c.drains) << c.what;
  }
}

// The window closed between two blocks ends the copy there, without a box,
// and removes what was written.
TEST(TempCopy, CloseDuringTheCopyStopsItAndRemovesThePart) {
  ScopedTestHooks hooks;
  TempFolder folder;
  Bytes payload = NoiseBytes(4 * kTempCopyBlockSize, 7);
  TFakeWindow window;
  window.step = 20;
  window.quitAt = 2;
  window.Install();
  EXPECT_FALSE(WriteTempCopy(folder.Engine("Zip.dat"), payload.data(), uint32_t(payload.size())));
  EXPECT_EQ(window.drains, 2);  // no block and no drain after the close
  EXPECT_FALSE(folder.Exists("Zip.dat"));
}

// A file that cannot be created, a write that fails (a full disk), one that
// moves fewer bytes than asked, and a write and a close that both fail:
// the I/O message is raised (the close's when both fail) and no file is left.
TEST(TempCopy, FailuresRaiseTheirMessageAndLeaveNoFile) {
  ScopedTestHooks hooks;
  TempFolder folder;
  Bytes payload = NoiseBytes(2 * kTempCopyBlockSize + 1000, 6);
  struct Case {
    const char* what;
    int failCreateAfter, failWriteAfter, shortWriteAfter, failCloseAfter;
    const char* message;
  } cases[] = {
      {"create refused", 0, -1, -1, -1, "Acc\xE8s au fichier refus\xE9"},
      {"write fails", -1, 1, -1, -1, "Erreur E/S 112"},
      {"a write moves half of its block", -1, -1, 1, -1, "Disque plein"},
      {"write and close both fail", -1, 0, -1, 0, "Erreur E/S 6"},
      {"close alone fails", -1, -1, -1, 0, "Erreur E/S 6"},
  };
  for (const Case& c : cases) {
    Platform::ResetFaults();
    Platform::Faults().failCreateAfter = c.failCreateAfter;
    Platform::Faults().failWriteAfter = c.failWriteAfter;
    Platform::Faults().shortWriteAfter = c.shortWriteAfter;
    Platform::Faults().failCloseAfter = c.failCloseAfter;
    Platform::Faults().closeError = Platform::ErrorInvalidHandle;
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
