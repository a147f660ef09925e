// The runtime's handler for std::terminate, in place of the one libstdc++
// links by default. That one prints the type of the exception in flight to
// the standard error stream, which a GUI program does not have, and pulls in
// the C++ demangler to do it (about a twentieth of the executable). This one
// writes the type's mangled name to the debugger output and aborts, as that
// one does after printing. Defining the symbol here keeps the library's
// version out of the link.
#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "platform/debug_trace.h"

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  DebugTrace(std::string("terminate called with an exception of type ") + (type ? type->name() : "(none)"));
  std::abort();
}

}  // namespace __gnu_cxx
