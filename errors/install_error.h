// The error that ends a running handler of the window and reaches the
// application's error box (what a raised exception is in the event model).
#pragma once

#include <exception>
#include <string>

#include "errors/wide_text.h"

// The message is the system's text, Windows-1252 bytes, or UTF-16 where it
// carries a name from elsewhere (an entry's); the box shows Text() with its
// full-stop rule applied; what() gives the message as bytes (a wide one in
// UTF-8).
class TInstallError : public std::exception {
 public:
  explicit TInstallError(const std::string& message)
      : message_(message), text_(FromWindows1252(message)) {}
  explicit TInstallError(const std::wstring& message)
      : message_(ToUtf8(message)), text_(message) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::wstring& Text() const { return text_; }

 private:
  std::string message_;
  std::wstring text_;
};
