#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "tools/hglwriter/hgl_writer.h"

// Shared pieces of the importer tests. The program runs with the Core
// started once and the runtime's classes and enums registered, as
// `kwtool script call` starts them (the System class Object, no prefix).
// The fixtures are C# sources in cs/, compiled with mcs at build time into
// KW_ASSEMBLY_DIR.

namespace kwtest {

// The bytes of a built fixture assembly ("Library" reads Library.dll);
// empty when the file is missing.
std::vector<uint8_t> assemblyBytes(const std::string& name);
// True when the build had mcs (the fixtures exist).
bool haveAssemblies();

// The runtime the libraries load into.
DotNet::DotNetRuntime* testRuntime();

// Loads an imported image with the landed loader; null when it refuses.
Core::kwSmartPointer<DotNet::DotNetLibrary> loadImported(const Hgl::Image& image, const char* name);

// Every type, method and static of a loaded library used once (names
// read, instances made and their fields read, bodies and chains walked):
// the walk of a library made from damaged input.
size_t walkLibrary(DotNet::DotNetLibrary* library);

// Runs a command line through the shell; its exit status and what it
// wrote to standard output and standard error (together).
int runCommand(const std::string& command, std::string* output);

#define KW_REQUIRE_ASSEMBLIES()                                                                  \
  do {                                                                                           \
    if (!::kwtest::haveAssemblies()) GTEST_SKIP() << "mcs was not installed when this was built"; \
  } while (0)

}  // namespace kwtest
