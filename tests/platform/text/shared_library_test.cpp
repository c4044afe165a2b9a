// Libraries opened when first needed: a missing library or function is a
// sentence naming the package to install, and what is found can be called.
#include "platform/text/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using platform::SharedLibrary;

TEST(SharedLibrary, WhatIsMissingIsNamedWithItsPackage) {
  struct Case {
    const char* soname;
    const char* function;
    const char* problem;
  };
  const Case cases[] = {
      {"libvorn-absent.so.7", "anything", "libvorn-absent.so.7 is not installed: install vorn7"},
      {"libz.so.1", "vorn_absent_function",
       "libz.so.1 has no vorn_absent_function: install the vorn7 VORN was built with"},
  };
  for (const Case& c : cases) {
    SharedLibrary library(c.soname, "vorn7");
    int (*function)() = reinterpret_cast<int (*)()>(1);
    library.Bind(function, c.function);
    EXPECT_EQ(function, nullptr) << c.soname;
    EXPECT_EQ(library.Problem(), c.problem);
  }
}

TEST(SharedLibrary, AFunctionFoundIsTheLibrarysOwn) {
  SharedLibrary library("libz.so.1", "zlib1g");
  decltype(&::zlibVersion) version = nullptr;
  library.Bind(version, "zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(library.Problem(), "");
  EXPECT_EQ(std::string(version()), zlibVersion());
}

}  // namespace
