// The error that ends a running handler of the window and reaches the
// application's error box (what a raised exception is in the event model).
#pragma once

#include <stdexcept>
#include <string>

#include "errors/wide_text.h"

// The message is the system's text, Windows-1252 bytes, or UTF-16 where it
// carries a name from elsewhere (an entry's); the box shows Text() with its
// full-stop rule applied.
class TInstallError : public std::runtime_error {
 public:
  explicit TInstallError(const std::string& message)
      : std::runtime_error(message), text_(FromWindows1252(message)) {}
  explicit TInstallError(const std::wstring& message)
      : std::runtime_error(ToUtf8(message)), text_(message) {}

  const std::wstring& Text() const { return text_; }

 private:
  std::wstring text_;
};
