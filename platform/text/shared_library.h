/*
 * A shared library opened when a run first needs it, not at the program's
 * start: its functions are looked up by name into a table of pointers the
 * caller keeps, and a library (or a function) that is not there is a sentence
 * naming it and the Debian package that has it, never a crash.
 */
#pragma once

#include <dlfcn.h>

#include <string>

namespace platform {

class SharedLibrary {
 public:
  // Opens soname ("libdsk.so.4"), which the Debian package package holds.
  SharedLibrary(const char* soname, const char* package);
  // The library stays loaded: the functions taken from it outlive this.
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Sets function to the library's function name; null (and Problem() says
  // which) when the library or the function is not there.
  template <typename Function>
  void Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(Find(name));
  }

  // "" while every function asked for was found; else what is missing and
  // the Debian package to install: "libdsk.so.4 is not installed: install libdsk4".
  const std::string& Problem() const { return problem_; }

 private:
  void* Find(const char* name);

  void* handle_ = nullptr;
  std::string soname_;
  std::string package_;
  std::string problem_;
};

}  // namespace platform
