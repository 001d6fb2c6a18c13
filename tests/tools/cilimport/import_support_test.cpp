/*
 * Starts the Core once for the test program and gives the importer tests one shared runtime to
 * load images into. The environment is registered during static initialisation, so gtest runs its
 * SetUp before the first test; testRuntime and loadImported have no runtime to offer until then.
 * Tests usually pass from fixture bytes through the importer to loadImported, and damaged input
 * goes on to walkLibrary.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library_loader.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "tests/tools/cilimport/import_support.h"

namespace kwtest {

namespace {

// The Core started once for the program, with the runtime registered.
class ImportEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    // A failed ASSERT returns from SetUp at once, which leaves runtime null.
    ASSERT_NE(DotNet::registerRuntimeTypes(), nullptr);
    ASSERT_NE(DotNet::registerRuntimeEnums(), nullptr);
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  }
  void TearDown() override {
    // Drops this reference while the Core is still up; left to the member's destructor, the
    // release would come after kwCoreShutdown.
    runtime = nullptr;
    Core::kwCoreShutdown();
  }
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
};

// gtest takes ownership of the environment and deletes it, so this pointer must not be deleted
// here.
ImportEnvironment* const kEnvironment =
    static_cast<ImportEnvironment*>(::testing::AddGlobalTestEnvironment(new ImportEnvironment));

}  // namespace

// Fixed at compile time; it does not look for the files.
bool haveAssemblies() { return KW_HAVE_MCS != 0; }

std::vector<uint8_t> assemblyBytes(const std::string& name) {
  std::ifstream in(std::string(KW_ASSEMBLY_DIR) + "/" + name + ".dll", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DotNet::DotNetRuntime* testRuntime() { return kEnvironment->runtime.get(); }

Core::kwSmartPointer<DotNet::DotNetLibrary> loadImported(const Hgl::Image& image, const char* name) {
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), name, testRuntime(), nullptr, nullptr);
  return library;
}

// The sum mixes text lengths, IL bytes and node counts: it gives the reads a use and measures
// nothing.
size_t walkLibrary(DotNet::DotNetLibrary* library) {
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
    // Gives back the instance held by a raw pointer; an early exit added above would leak it.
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
      // Ends only at a null _next.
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
  return sum;
}

int runCommand(const std::string& command, std::string* output) {
  output->clear();
  // The redirection covers just the last command of a list: "a; b" would capture standard error
  // from b alone.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, n);
  const int status = ::pclose(pipe);
  // An exit status of 2 returns 2; a shell ended by a signal returns -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kwtest
