// The installer's own throw helpers of the C++ runtime: a misuse of a
// string or a vector still ends as an exception that the window's handler
// catches, with the runtime's words for the error box, and a failed
// allocation is still std::bad_alloc.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What a handler of the window sees of the error: its words, or "" when it
// is no std::exception.
template <typename Misuse>
std::string CaughtWords(Misuse misuse) {
  try {
    misuse();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return "";
}

}  // namespace

TEST(LibraryThrowsTest, MisusesReachTheHandlerWithTheRuntimesWords) {
  volatile size_t past = 5;  // beyond the string, unknown to the compiler
  volatile size_t huge = SIZE_MAX / 2;
  EXPECT_EQ(CaughtWords([&] { (void)std::string("abc").substr(past); }),
            "basic_string::substr: __pos (which is 5) > this->size() (which is 3)");
  EXPECT_EQ(CaughtWords([&] { std::vector<uint32_t>().reserve(huge); }), "vector::reserve");
  EXPECT_EQ(CaughtWords([&] { (void)std::string(huge, 'x'); }), "basic_string::_M_create");
  EXPECT_NE(CaughtWords([&] { std::string(static_cast<const char*>(nullptr)); }).find("null"),
            std::string::npos);
}

TEST(LibraryThrowsTest, FailedAllocationsStayBadAlloc) {
  // Beyond what a 32-bit process can hold.
  volatile size_t huge = SIZE_MAX / 2 - 16;
  EXPECT_THROW(delete[] new uint16_t[huge], std::bad_alloc);
}
