// The error that ends a running handler of the window and reaches the
// application's error box (what a raised exception is in the event model).
#pragma once

#include <stdexcept>
#include <string>

// The message is 8-bit text in the system's code page (Windows-1252), shown
// as it is, with the error box's full-stop rule applied.
class TInstallError : public std::runtime_error {
 public:
  explicit TInstallError(const std::string& message) : std::runtime_error(message) {}
};
