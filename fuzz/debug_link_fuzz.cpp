// libFuzzer target: any bytes as what the development tool sends over the
// debug link. The first byte gives the size of the reads the bytes arrive
// in (1 to 256, so frames split anywhere); the rest go through the live-edit
// communicator's frame reassembly (receiveBytes) to the message handler and
// the debugger's live-edit callback, with a small scene to act on: a list, a
// table and an item bound under "fuzz". Replies are framed and sent to a
// link that drops them; the objects the input made are released with the
// communicator after each input.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "fuzz/fuzz_engine.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/debugger/link/debug_link_context.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"

namespace kwfuzz {

// A connected link that takes every byte and receives nothing.
class kwfuzzSinkLink : public DebugLink::kwDebugTargetContext {
  KW_CLASS(kwfuzzSinkLink, DebugLink::kwDebugTargetContext, KW_NO_FIELDS)
  kwfuzzSinkLink() = default;
  Keel::kwResult open(int, const char*) override { return Keel::kSuccess; }
  int send(const void*, int length) override { return length; }
  int recv(void*, int) override { return 0; }
};
KW_REGISTER_CLASS(kwfuzzSinkLink, KW_NO_FIELDS)

namespace {

void bind(Core::kwObject* object, const char* name) {
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, object,
                                                  Core::kwHandleName(Core::kwName("fuzz"), Core::kwName(name)), false);
  handle.release();
}

struct Scene {
  Scene() {
    startEngine();
    DotNet::registerRuntimeTypes();
    DotNet::registerRuntimeEnums();
    runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    list = Core::kwIntList::instantiateFromPool(nullptr);
    list->append(1);
    table = Core::kwStringIntHashTable::instantiateFromPool(nullptr);
    table->setCapacity(4);
    bind(list, "list");
    bind(table, "table");
  }
  DotNet::DotNetRuntime* runtime = nullptr;
  Core::kwIntList* list = nullptr;
  Core::kwStringIntHashTable* table = nullptr;
};

}  // namespace
}  // namespace kwfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kwfuzz::Scene scene;
  if (size == 0) return 0;
  const size_t chunk = static_cast<size_t>(data[0]) + 1;
  Core::kwSmartPointer<DotNet::kwDotNetCommunicator> comm(DotNet::kwDotNetCommunicator::instantiateFromPool(nullptr));
  if (!comm) return 0;
  comm->release();
  comm->_maxFrameLength = 1 << 16;
  comm->_active = true;
  comm->setRuntime(scene.runtime);
  auto* link = kwfuzz::kwfuzzSinkLink::instantiateFromPool(nullptr);
  link->_connected = true;
  comm->_linkContext = link;
  comm->onConnected();
  for (size_t at = 1; at < size && comm->isConnected(); at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    comm->receiveBytes(data + at, static_cast<int>(n));
    comm->flushOutbox();
  }
  comm->_debugger->restoreAll();
  comm->setRuntime(nullptr);
  return 0;
}
