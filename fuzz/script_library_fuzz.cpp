// libFuzzer target: any bytes as a compiled script library (.hgl), read by
// the script library loader from memory. A library that loads is used:
// every type's name and a new instance's fields printed, every method's
// signature and chain walked, static values printed, field references and
// strings read; then it is released, which withdraws its types again.
//
// The Core starts once (with the runtime's classes registered) and reports
// are dropped. The inputs declare the System names they use themselves
// (see the seed corpus, made with the library writer of tools/hglwriter).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "fuzz/script_library_walk.h"
#include "script/values/register_all_types.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"

namespace {

int dropReport(int, const char*) { return 0; }

struct Setup {
  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    Core::kwSetReportCallback(&dropReport);
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  }
  DotNet::DotNetRuntime* runtime = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, data, size, "fuzz.hgl", setup.runtime, nullptr, nullptr);
  if (library) {
    volatile size_t used = walkScriptLibrary(library.get());
    (void)used;
  }
  return 0;
}
