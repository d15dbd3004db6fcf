// The C++ runtime's default terminate handler, replaced by a plain
// std::abort.
//
// The runtime's own first prints the uncaught exception's type, demangled,
// on the standard error, which a window program does not have; it brings the
// demangler, a tenth of the executable. Defined here, it is not taken from
// the runtime library, nor is the demangler.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
