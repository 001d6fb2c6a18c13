// libFuzzer target: any bytes as a CLI assembly, read by the assembly
// importer. An assembly that imports is loaded as a script library with the
// landed loader and used: every type's name and a new instance's fields
// printed, every method's body, signature and chain walked, static values
// printed, field references and strings read; then it is released, which
// withdraws its types again.
//
// The Core starts once (with the runtime's classes registered, as `kwtool
// script call` starts them) and reports are dropped. The seed corpus
// fuzz/corpus/script_import_fuzz/ holds assemblies compiled by mcs from the
// importer's fixtures and the differential corpus.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt: links the importer,
// kwscript and the engine libraries).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "tools/cilimport/cil_import.h"

namespace {

int dropReport(int, const char*) { return 0; }

struct Setup {
  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerRuntimeTypes();
    DotNet::registerRuntimeEnums();
    Core::kwSetReportCallback(&dropReport);
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  }
  DotNet::DotNetRuntime* runtime = nullptr;
};

size_t walk(DotNet::DotNetLibrary* library) {
  size_t sum = 0;
  Core::kwStringRef text;
  for (int i = 0; i < library->_ownedTypes->getCount(); ++i) {
    Core::kwBaseMeta* meta = library->_ownedTypes->getAt(i);
    if (meta == nullptr) continue;
    sum += std::strlen(meta->_name.c_str());
    auto* klass = dynamic_cast<Core::kwMetaObject*>(meta);
    if (klass == nullptr || klass->isAbstract()) continue;
    Core::kwObject* object = klass->createInstance(DotNet::getScriptPool());
    if (object == nullptr) continue;
    for (int f = 0; f < klass->getMetaFieldCount(); ++f) {
      klass->getMetaField(f)->getFieldString(text, object, nullptr);
      sum += std::strlen(text.c_str());
    }
    object->release();
  }
  for (DotNet::DotNetMethodDefinitionList* list : {library->_methodDefs, library->_methodRefs}) {
    for (int i = 0; i < list->getCount(); ++i) {
      DotNet::DotNetMethodDefinition* m = list->getAt(i);
      if (m == nullptr) continue;
      for (int b = 0; b < m->_IL.getCount(); ++b) sum += m->_IL[b];
      for (int p = 0; p < m->getParameterCount(); ++p) {
        DotNet::DotNetData::getTypeName(text, (*m->_parameters)[p]);
        sum += std::strlen(text.c_str());
      }
      for (DotNet::DotNetMethodDefinition* n = m->_next; n != nullptr; n = n->_next) ++sum;
    }
  }
  for (int i = 0; i < library->_staticFields->getCount(); ++i) {
    const DotNet::DotNetFieldDefinition& field = (*library->_staticFields)[i];
    sum += std::strlen(field.Name);
    field.Data.toString(text, nullptr);
    sum += std::strlen(text.c_str());
  }
  for (int i = 0; i < library->_fields->getCount(); ++i) sum += library->_fields->getAt(i) != nullptr ? 1 : 0;
  for (uint32_t offset = 0; offset < static_cast<uint32_t>(library->_stringTable.getCount()); offset += 3) {
    if (const char* s = library->getString(0x70000000u | offset)) sum += std::strlen(s);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  Hgl::Image image;
  std::string error;
  if (!Cil::importAssembly(data, size, &image, &error)) return 0;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "fuzz.hgl", setup.runtime, nullptr,
                                nullptr);
  if (library) {
    volatile size_t used = walk(library.get());
    (void)used;
  }
  return 0;
}
