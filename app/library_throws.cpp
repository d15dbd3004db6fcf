// The C++ runtime's throw helpers, which its strings, vectors and streams
// call on a misuse or an impossible size, replaced by ones that throw plain
// exceptions.
//
// The runtime's own throw std::length_error, std::out_of_range and their
// kin, whose messages are reference-counted strings of their own: linking
// them brings those classes whole, and that string with them (a tenth of the
// program around the payload). Every helper of the runtime's object that
// holds them is defined here, so that the object is never taken from the
// runtime library. The error still reaches the window's error box with the
// runtime's words, as any exception that a handler raises.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

// The runtime's words, kept in the exception itself (no allocation while an
// error is raised).
class TLibraryError : public std::exception {
 public:
  explicit TLibraryError(const char* message) { Append(message); }
  // The runtime's formats hold %s (a function's name), %zu (a position or
  // a size) and %%.
  TLibraryError(const char* format, va_list arguments) {
    for (const char* f = format; *f != '\0'; ++f) {
      if (f[0] == '%' && f[1] == 's') {
        Append(va_arg(arguments, const char*));
        ++f;
      } else if (f[0] == '%' && f[1] == 'z' && f[2] == 'u') {
        AppendDecimal(va_arg(arguments, size_t));
        f += 2;
      } else if (f[0] == '%' && f[1] == '%') {
        Put('%');
        ++f;
      } else {
        Put(*f);
      }
    }
  }
  const char* what() const noexcept override { return message_; }

 private:
  void Put(char c) {
    if (length_ + 1 < sizeof message_) message_[length_++] = c;
    message_[length_] = '\0';
  }
  void Append(const char* text) {
    while (text != nullptr && *text != '\0') Put(*text++);
  }
  void AppendDecimal(size_t value) {
    char digits[24];
    size_t count = 0;
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) Put(digits[--count]);
  }

  char message_[256] = {};
  size_t length_ = 0;
};

}  // namespace

namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_logic_error(const char* message) { throw TLibraryError(message); }
void __throw_domain_error(const char* message) { throw TLibraryError(message); }
void __throw_invalid_argument(const char* message) { throw TLibraryError(message); }
void __throw_length_error(const char* message) { throw TLibraryError(message); }
void __throw_out_of_range(const char* message) { throw TLibraryError(message); }
void __throw_runtime_error(const char* message) { throw TLibraryError(message); }
void __throw_range_error(const char* message) { throw TLibraryError(message); }
void __throw_overflow_error(const char* message) { throw TLibraryError(message); }
void __throw_underflow_error(const char* message) { throw TLibraryError(message); }
void __throw_out_of_range_fmt(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TLibraryError error(format, arguments);
  va_end(arguments);
  throw error;
}
}  // namespace std
