// Shared libraries opened when first needed.
#include "platform/text/shared_library.h"

namespace platform {

SharedLibrary::SharedLibrary(const char* soname, const char* package)
    : soname_(soname), package_(package) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    problem_ = soname_ + " is not installed: install " + package_;
}

void* SharedLibrary::Find(const char* name) {
  if (handle_ == nullptr)
    return nullptr;
  void* function = dlsym(handle_, name);
  if (function == nullptr && problem_.empty())
    problem_ = soname_ + " has no " + name + ": install the " + package_ + " VORN was built with";
  return function;
}

}  // namespace platform
