// Platform layer: the Windows error codes, file operations, calendar times and
// the fault seam, as the same cases for the POSIX and the Win32 build.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gtest_expectations.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

using Platform::ErrorCode;

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.Write("file.txt", TextBytes("0123456789"));
    ASSERT_EQ(Platform::CreateFolder(temp_.Engine("folder").c_str()), 0u);
  }
  std::string At(const std::string& relative) const { return temp_.Engine(relative); }

  ScopedTestHooks hooks_;
  TempFolder temp_;
};

ErrorCode Create(const std::string& path) {
  Platform::File file;
  return file.CreateWrite(path.c_str());
}

ErrorCode Open(const std::string& path) {
  Platform::File file;
  return file.OpenRead(path.c_str());
}

struct ErrorCase {
  const char* what;
  std::function<ErrorCode(const std::string& base)> call;  // base: the folder, with "\"
  ErrorCode expected;
};

// Windows tells a missing last component (2) from a missing folder above it
// (3); the engine's folder walk depends on that difference.
TEST_F(PlatformTest, FailuresGiveTheWindowsErrorCodes) {
  const ErrorCase cases[] = {
      {"open a missing file", [](auto b) { return Open(b + "missing.txt"); }, 2},
      {"open in a missing folder", [](auto b) { return Open(b + "nowhere\\x.txt"); }, 3},
      {"open a folder", [](auto b) { return Open(b + "folder"); }, 5},
      {"create in a missing folder", [](auto b) { return Create(b + "nowhere\\x.txt"); }, 3},
      {"create over a folder", [](auto b) { return Create(b + "folder"); }, 5},
      {"create an existing folder",
       [](auto b) { return Platform::CreateFolder((b + "folder").c_str()); }, 183},
      {"create a folder over a file",
       [](auto b) { return Platform::CreateFolder((b + "file.txt").c_str()); }, 183},
      {"create a folder in a missing one",
       [](auto b) { return Platform::CreateFolder((b + "nowhere\\sub").c_str()); }, 3},
      {"remove a missing file",
       [](auto b) { return Platform::RemoveFile((b + "missing.txt").c_str()); }, 2},
      {"remove a folder", [](auto b) { return Platform::RemoveFile((b + "folder").c_str()); }, 5},
      {"enter a missing folder",
       [](auto b) { return Platform::SetCurrentFolder((b + "missing").c_str()); }, 2},
      {"enter below a missing folder",
       [](auto b) { return Platform::SetCurrentFolder((b + "nowhere\\sub").c_str()); }, 3},
      {"attributes of a missing file",
       [](auto b) {
         uint32_t attributes = 0;
         return Platform::GetAttributes((b + "missing.txt").c_str(), attributes);
       },
       2},
      {"set attributes of a missing file",
       [](auto b) { return Platform::SetAttributes((b + "missing.txt").c_str(), 0); }, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(At("")), c.expected) << c.what;
}

TEST_F(PlatformTest, CreateWriteTruncatesAnExistingFile) {
  Platform::File file;
  ASSERT_EQ(file.CreateWrite(At("file.txt").c_str()), 0u);
  int64_t size = -1;
  EXPECT_EQ(file.Size(size), 0u);
  EXPECT_EQ(size, 0);
  uint32_t moved = 0;
  EXPECT_EQ(file.Write("abc", 3, moved), 0u);
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(file.Close(), 0u);
  EXPECT_EQ(temp_.Read("file.txt"), TextBytes("abc"));
}

TEST_F(PlatformTest, SeekSizeAndReadsThatMoveFewerBytes) {
  Platform::File file;
  ASSERT_EQ(file.OpenRead(At("file.txt").c_str()), 0u);
  int64_t size = 0;
  EXPECT_EQ(file.Size(size), 0u);
  EXPECT_EQ(size, 10);

  char buffer[16] = {};
  uint32_t moved = 0;
  EXPECT_EQ(file.Seek(7), 0u);
  EXPECT_EQ(file.Read(buffer, 16, moved), 0u);
  EXPECT_EQ(moved, 3u);  // a read at the end is short, not an error
  EXPECT_EQ(std::string(buffer, moved), "789");

  EXPECT_EQ(file.Seek(100), 0u);  // past the end is allowed
  EXPECT_EQ(file.Read(buffer, 16, moved), 0u);
  EXPECT_EQ(moved, 0u);
  EXPECT_NE(file.Seek(-1), 0u);

  EXPECT_EQ(file.Close(), 0u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Read(buffer, 1, moved), Platform::ErrorInvalidHandle);
  EXPECT_EQ(file.Write(buffer, 1, moved), Platform::ErrorInvalidHandle);
  EXPECT_EQ(file.Seek(0), Platform::ErrorInvalidHandle);
}

// Reads come from a read-ahead buffer: every mix of small, large, boundary-
// crossing and final reads, seeks backwards into bytes already buffered and a
// move in the middle of a buffer deliver exactly the file's bytes.
TEST_F(PlatformTest, ReadsThroughTheReadAheadDeliverTheFileAsItIs) {
  std::vector<uint8_t> content(200000);
  uint32_t x = 12345;
  for (uint8_t& b : content) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
  temp_.Write("big.bin", content);

  struct Step {
    int64_t seekTo;  // -1: no seek before the read
    uint32_t count;
  };
  const Step steps[] = {
      {-1, 1},     {-1, 2048}, {-1, 2048}, {-1, 63000}, {-1, 3000},  // across the first buffer end
      {100, 500},  {-1, 30000}, {-1, 20000},                         // back into it; direct reads
      {-1, 7},     {131070, 4}, {-1, 65536}, {199990, 16}, {-1, 8},  // the end: short, then none
      {70000, 10}, {70500, 100}, {70000, 5},  {135536, 4}, {69999, 3},  // seeks inside the
      {135530, 12},                                                   // buffer and at its edges
      {0, 199999}, {-1, 2},
  };
  Platform::File file;
  ASSERT_EQ(file.OpenRead(At("big.bin").c_str()), 0u);
  int64_t position = 0;
  std::vector<uint8_t> buffer(200000);
  for (const Step& step : steps) {
    if (step.seekTo >= 0) {
      ASSERT_EQ(file.Seek(step.seekTo), 0u);
      position = step.seekTo;
    }
    uint32_t moved = 0;
    ASSERT_EQ(file.Read(buffer.data(), step.count, moved), 0u);
    uint32_t expected = uint32_t(std::min<int64_t>(step.count, int64_t(content.size()) - position));
    ASSERT_EQ(moved, expected) << "read of " << step.count << " at " << position;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + moved, content.begin() + position))
        << "read of " << step.count << " at " << position;
    position += moved;
  }

  // A pass that steps back before each block, as an archive held open
  // steps back to the header that the last block of the entry before went
  // past: behind the bytes held whenever a block has just refilled them.
  for (int64_t at = 0; at < int64_t(content.size());) {
    ASSERT_EQ(file.Seek(at), 0u);
    uint32_t moved = 0;
    ASSERT_EQ(file.Read(buffer.data(), 2048, moved), 0u);
    ASSERT_EQ(moved, uint32_t(std::min<int64_t>(2048, int64_t(content.size()) - at)));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + moved, content.begin() + at))
        << "read of 2048 at " << at;
    at += 1500;
  }

  // A move hands over the bytes still buffered.
  ASSERT_EQ(file.Seek(5000), 0u);
  uint32_t moved = 0;
  ASSERT_EQ(file.Read(buffer.data(), 10, moved), 0u);
  Platform::File second = std::move(file);
  ASSERT_EQ(second.Read(buffer.data(), 2048, moved), 0u);
  ASSERT_EQ(moved, 2048u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2048, content.begin() + 5010));
}

TEST_F(PlatformTest, AMovedFileKeepsItsHandleAndTheSourceIsEmpty) {
  Platform::File first;
  ASSERT_EQ(first.OpenRead(At("file.txt").c_str()), 0u);
  Platform::File second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  second = Platform::File();
  EXPECT_FALSE(second.IsOpen());
  // Every handle is closed again: the file can be deleted (Windows refuses
  // to delete a file that is still open).
  EXPECT_EQ(Platform::RemoveFile(At("file.txt").c_str()), 0u);
}

TEST_F(PlatformTest, AttributesOfFilesAndFolders) {
  uint32_t attributes = 0;
  ASSERT_EQ(Platform::GetAttributes(At("folder").c_str(), attributes), 0u);
  EXPECT_NE(attributes & Platform::AttributeDirectory, 0u);
  ASSERT_EQ(Platform::GetAttributes(At("file.txt").c_str(), attributes), 0u);
  EXPECT_EQ(attributes & (Platform::AttributeDirectory | 1u), 0u);

  ASSERT_EQ(Platform::SetAttributes(At("file.txt").c_str(), 1), 0u);  // read-only
  ASSERT_EQ(Platform::GetAttributes(At("file.txt").c_str(), attributes), 0u);
  EXPECT_NE(attributes & 1u, 0u);
  ASSERT_EQ(Platform::SetAttributes(At("file.txt").c_str(), 0), 0u);
  ASSERT_EQ(Platform::GetAttributes(At("file.txt").c_str(), attributes), 0u);
  EXPECT_EQ(attributes & 1u, 0u);
}

TEST_F(PlatformTest, SetCurrentFolderMakesRelativePathsResolveThere) {
  ASSERT_EQ(Platform::SetCurrentFolder(At("folder").c_str()), 0u);
  EXPECT_EQ(Create("relative.txt"), 0u);
  EXPECT_TRUE(temp_.Exists("folder/relative.txt"));
  EXPECT_EQ(Platform::CreateFolder("sub"), 0u);
  EXPECT_TRUE(temp_.IsFolder("folder/sub"));
}

struct CalendarCase {
  int year, month, day, hour, minute, second;
  bool valid;
};

// Invalid fields must fail and leave the file's time alone: the engine relies
// on that for DOS date 0 and for the DOS seconds 60 and 62.
TEST_F(PlatformTest, SetLocalWriteTimeSetsValidCalendarTimesOnly) {
  const CalendarCase cases[] = {
      {1980, 1, 1, 0, 0, 0, true},    {1996, 2, 29, 23, 59, 58, true},
      {2000, 2, 29, 12, 30, 0, true}, {2037, 12, 31, 23, 59, 59, true},
      {1980, 0, 0, 0, 0, 0, false},   {1981, 2, 29, 0, 0, 0, false},
      {1900, 2, 29, 0, 0, 0, false},  {1980, 13, 1, 0, 0, 0, false},
      {1980, 4, 31, 0, 0, 0, false},  {1980, 1, 1, 24, 0, 0, false},
      {1980, 1, 1, 0, 60, 0, false},  {1980, 1, 1, 0, 0, 60, false},
      {1980, 1, 1, 0, 0, 62, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second);
    Platform::File file;
    ASSERT_EQ(file.CreateWrite(At("dated.txt").c_str()), 0u);
    ErrorCode error = file.SetLocalWriteTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    ASSERT_EQ(file.Close(), 0u);
    std::tm local = {};
    ASSERT_TRUE(temp_.LocalWriteTime("dated.txt", local));
    if (c.valid) {
      EXPECT_EQ(error, 0u);
      ExpectLocalTime(local, c.year, c.month, c.day, c.hour, c.minute, c.second);
    } else {
      EXPECT_NE(error, 0u);
      EXPECT_GT(local.tm_year + 1900, 2000);  // still the time of its creation
    }
  }
}

TEST_F(PlatformTest, FaultPlanFailsTheChosenOperationOnceThenDisarms) {
  auto& faults = Platform::Faults();
  char buffer[10] = {};
  uint32_t moved = 0;

  faults.failCreateAfter = 1;
  EXPECT_EQ(Create(At("a.txt")), 0u);
  EXPECT_EQ(Create(At("b.txt")), Platform::ErrorAccessDenied);
  EXPECT_FALSE(temp_.Exists("b.txt"));
  EXPECT_EQ(Create(At("b.txt")), 0u);
  EXPECT_EQ(faults.failCreateAfter, -1);

  Platform::File out;
  ASSERT_EQ(out.CreateWrite(At("w.txt").c_str()), 0u);
  faults.failWriteAfter = 1;
  faults.writeError = 39;                    // ERROR_HANDLE_DISK_FULL
  EXPECT_EQ(out.Write("ab", 0, moved), 0u);  // an empty write is not counted
  EXPECT_EQ(out.Write("ab", 2, moved), 0u);
  EXPECT_EQ(out.Write("cd", 2, moved), 39u);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(out.Write("ef", 2, moved), 0u);
  out.Close();
  EXPECT_EQ(temp_.Read("w.txt"), TextBytes("abef"));

  Platform::File in;
  ASSERT_EQ(in.OpenRead(At("file.txt").c_str()), 0u);
  faults.shortReadAfter = 0;
  EXPECT_EQ(in.Read(buffer, 10, moved), 0u);
  EXPECT_EQ(moved, 5u);
  faults.failReadAfter = 1;
  EXPECT_EQ(in.Read(buffer, 2, moved), 0u);
  EXPECT_EQ(moved, 2u);
  EXPECT_NE(in.Read(buffer, 2, moved), 0u);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(in.Read(buffer, 10, moved), 0u);
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(faults.shortReadAfter, -1);
  EXPECT_EQ(faults.failReadAfter, -1);
}

TEST_F(PlatformTest, HooksReplaceClockPumpProgressAndKeyPoll) {
  int drained = 0;
  int16_t sentCode = 0;
  uint16_t sentWindow = 0;
  auto& hooks = Platform::TestHooks();
  hooks.tickCount = [] { return 0xFFFFFFF0u; };
  hooks.drainMessages = [&] { ++drained; };
  hooks.sendProgress = [&](uint16_t window, int16_t code, uint16_t* word) {
    sentWindow = window;
    sentCode = code;
    *word = 0xFFFF;
  };
  hooks.keyIsDown = [](int16_t key) { return key == 27; };

  EXPECT_EQ(Platform::TickCount(), 0xFFFFFFF0u);
  Platform::DrainMessages(0);
  Platform::DrainMessages(7);
  EXPECT_EQ(drained, 2);
  uint16_t word = 50;
  Platform::SendProgress(12, -3, &word);
  EXPECT_EQ(sentWindow, 12);
  EXPECT_EQ(sentCode, -3);
  EXPECT_EQ(word, 0xFFFF);
  EXPECT_TRUE(Platform::KeyIsDown(27));
  EXPECT_FALSE(Platform::KeyIsDown(13));
}

#ifdef _WIN32
#include <windows.h>

// The real drain: messages posted before the thread's quit request are
// dispatched, the request itself stays queued for the message loop, and the
// drain reports it.
int timersFired = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++timersFired; }

TEST(Win32MessageDrain, QuitRequestIsReportedAndLeftForTheMessageLoop) {
  UINT_PTR timer = SetTimer(nullptr, 0, 1, CountTimer);
  Sleep(20);
  EXPECT_FALSE(Platform::DrainMessages(0));
  EXPECT_GE(timersFired, 1);
  KillTimer(nullptr, timer);

  PostQuitMessage(3);
  EXPECT_TRUE(Platform::DrainMessages(0));
  EXPECT_TRUE(Platform::DrainMessages(0));  // met again: it stays until the loop takes it
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));
  EXPECT_EQ(message.wParam, WPARAM(3));
  EXPECT_FALSE(Platform::DrainMessages(0));
}
#endif

#ifndef _WIN32
// POSIX only: engine paths keep their Windows form and a drive maps to a root.
// An unreadable sector fails exactly the reads that reach it, as plain block
// reads would: the 64 KB read-ahead that runs into it falls back to the
// bytes asked for, and reads beyond the sector work again.
TEST_F(PlatformTest, AReadErrorPastTheRequestedBytesDoesNotFailTheRequest) {
  std::vector<uint8_t> content(200000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + i / 251);
  temp_.Write("big.bin", content);
  constexpr int64_t kBadSector = 40000;
  struct Step {
    int64_t seekTo;  // -1: no seek before the read
    uint32_t count;
  };
  const Step steps[] = {
      {-1, 2048}, {-1, 2048},  {-1, 30000}, {-1, 2048}, {-1, 2048}, {-1, 100},  // up to it
      {39990, 10}, {-1, 1},   {39000, 2048}, {39999, 1},                      // at it
      {40001, 2048}, {-1, 2048}, {0, 39000}, {-1, 1000}, {-1, 1},             // past it, back
  };
  Platform::Faults().unreadableAt = kBadSector;
  Platform::File file;
  ASSERT_EQ(file.OpenRead(At("big.bin").c_str()), 0u);
  int64_t position = 0;
  std::vector<uint8_t> buffer(200000);
  for (const Step& step : steps) {
    if (step.seekTo >= 0) {
      ASSERT_EQ(file.Seek(step.seekTo), 0u);
      position = step.seekTo;
    }
    SCOPED_TRACE(testing::Message() << "read of " << step.count << " at " << position);
    const bool reachesIt = position <= kBadSector && position + step.count > kBadSector;
    uint32_t moved = 0;
    ErrorCode error = file.Read(buffer.data(), step.count, moved);
    if (reachesIt) {
      EXPECT_NE(error, 0u);
      ASSERT_EQ(file.Seek(position), 0u);  // where a failed read leaves the file is unknown
      continue;
    }
    ASSERT_EQ(error, 0u);
    ASSERT_EQ(moved, step.count);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + moved, content.begin() + position));
    position += moved;
  }
}

// The two operations behind scratch output: a create that never touches an
// existing file, and a rename that replaces the target in one step, but
// never a read-only file or a folder.
TEST_F(PlatformTest, CreateNewAndRenameReplacingLeaveWhatTheyMayNotTouch) {
  Platform::File file;
  EXPECT_EQ(file.CreateNew(At("file.txt").c_str()), Platform::ErrorAlreadyExists);
  EXPECT_EQ(temp_.Read("file.txt"), TextBytes("0123456789"));
  ASSERT_EQ(file.CreateNew(At("new.txt").c_str()), 0u);
  uint32_t moved = 0;
  ASSERT_EQ(file.Write("fresh", 5, moved), 0u);
  ASSERT_EQ(file.Close(), 0u);

  EXPECT_NE(Platform::RenameReplacing(At("new.txt").c_str(), At("folder").c_str()), 0u);
  ASSERT_EQ(Platform::SetAttributes(At("file.txt").c_str(), 1), 0u);
  EXPECT_EQ(Platform::RenameReplacing(At("new.txt").c_str(), At("file.txt").c_str()),
            Platform::ErrorAccessDenied);
  ASSERT_EQ(Platform::SetAttributes(At("file.txt").c_str(), 0), 0u);
  EXPECT_EQ(temp_.Read("file.txt"), TextBytes("0123456789"));
  EXPECT_EQ(Platform::RenameReplacing(At("new.txt").c_str(), At("file.txt").c_str()), 0u);
  EXPECT_EQ(temp_.Read("file.txt"), TextBytes("fresh"));
  EXPECT_FALSE(temp_.Exists("new.txt"));
  EXPECT_NE(Platform::RenameReplacing(At("missing.txt").c_str(), At("file.txt").c_str()), 0u);
  EXPECT_EQ(Platform::RenameReplacing(At("file.txt").c_str(), At("moved.txt").c_str()), 0u);
  EXPECT_EQ(temp_.Read("moved.txt"), TextBytes("fresh"));
}

// The code of the latest failed create, write, rename or folder creation
// stays until the next failure or a clearing; what is no failure (a name
// taken for scratch output, a folder that exists) leaves it alone.
TEST_F(PlatformTest, LastWriteFailureKeepsTheLatestFailuresCode) {
  Platform::ClearLastWriteFailure();
  Platform::File file;
  ASSERT_EQ(file.CreateWrite(At("out.bin").c_str()), 0u);
  uint32_t moved = 0;
  ASSERT_EQ(file.Write("abc", 3, moved), 0u);
  EXPECT_EQ(Platform::LastWriteFailure(), 0u);
  Platform::Faults().failWriteAfter = 0;
  EXPECT_EQ(file.Write("abc", 3, moved), Platform::ErrorDiskFull);
  EXPECT_EQ(Platform::LastWriteFailure(), Platform::ErrorDiskFull);
  EXPECT_EQ(file.Write("abc", 3, moved), 0u);  // a success does not clear it
  EXPECT_EQ(Platform::LastWriteFailure(), Platform::ErrorDiskFull);
  EXPECT_EQ(file.CreateNew(At("file.txt").c_str()), Platform::ErrorAlreadyExists);
  EXPECT_EQ(Platform::CreateFolder(At("folder").c_str()), Platform::ErrorAlreadyExists);
  EXPECT_EQ(Platform::LastWriteFailure(), Platform::ErrorDiskFull);
  EXPECT_EQ(file.CreateWrite(At("nowhere\\x.txt").c_str()), Platform::ErrorPathNotFound);
  EXPECT_EQ(Platform::LastWriteFailure(), Platform::ErrorPathNotFound);
  ASSERT_EQ(Platform::SetAttributes(At("file.txt").c_str(), 1), 0u);
  ASSERT_EQ(file.CreateNew(At("new.txt").c_str()), 0u);
  file.Close();
  EXPECT_EQ(Platform::RenameReplacing(At("new.txt").c_str(), At("file.txt").c_str()),
            Platform::ErrorAccessDenied);
  EXPECT_EQ(Platform::LastWriteFailure(), Platform::ErrorAccessDenied);
  Platform::SetAttributes(At("file.txt").c_str(), 0);
  Platform::ClearLastWriteFailure();
  EXPECT_EQ(Platform::LastWriteFailure(), 0u);
}

// A write may be planned short (it moves half of its bytes, without error),
// a close to fail (the file is closed all the same).
TEST_F(PlatformTest, ShortWritesAndFailingClosesCanBePlanned) {
  Platform::File file;
  ASSERT_EQ(file.CreateWrite(At("out.bin").c_str()), 0u);
  Platform::Faults().shortWriteAfter = 1;
  uint32_t moved = 0;
  EXPECT_EQ(file.Write("abcd", 4, moved), 0u);
  EXPECT_EQ(moved, 4u);
  EXPECT_EQ(file.Write("efgh", 4, moved), 0u);
  EXPECT_EQ(moved, 2u);
  Platform::Faults().failCloseAfter = 0;
  Platform::Faults().closeError = Platform::ErrorInvalidHandle;
  EXPECT_EQ(file.Close(), Platform::ErrorInvalidHandle);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(temp_.Read("out.bin"), TextBytes("abcdef"));
}

TEST(PosixDriveMapping, WindowsFormPathsMapOntoDriveRoots) {
  Platform::SetDriveRoot('c', "/tmp/root");
  Platform::SetDriveRoot('D', "/data/");
  struct {
    const char* engine;
    const char* native;
  } const cases[] = {
      {"C:\\a\\b.txt", "/tmp/root/a/b.txt"},
      {"c:\\", "/tmp/root/"},
      {"C:", "/tmp/root/"},
      {"C:x", "/tmp/root/x"},
      {"d:\\x\\", "/data/x/"},
      {"E:\\y", "/y"},
      {"\\top\\f", "/tmp/root/top/f"},
      {"a\\b", "a/b"},
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::NativePath(c.engine), c.native) << c.engine;
  EXPECT_EQ(Platform::EnginePath("/tmp/root/a/b.txt"), "C:\\a\\b.txt");
  EXPECT_EQ(Platform::EnginePath("/data/x"), "D:\\x");
  EXPECT_EQ(Platform::EnginePath("rel/x"), "rel\\x");
  Platform::SetDriveRoot('C', "/");
  Platform::SetDriveRoot('D', "/");
  EXPECT_EQ(Platform::EnginePath("/usr/x"), "C:\\usr\\x");
}
#endif

}  // namespace
