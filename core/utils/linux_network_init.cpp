#include "core/utils/linux_network_init.h"

#include <sys/socket.h>

#include <cstring>

#include "core/object/containers/data_list.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/interface_address_source.h"
#include "core/utils/meta_function_call.h"

namespace Utils {

namespace {

void addPlatformFunctions(Core::kwMetaObject* meta) {
  static const char* const names[] = {"activate", "deactivate", "getReady", "getLocalAddresses", nullptr};
  static uintptr_t records[4][4];
  kwSetFunctionRecord(records[0], &kwLinuxNetworkInit::platformActivate);
  kwSetFunctionRecord(records[1], &kwLinuxNetworkInit::platformDeactivate);
  kwSetFunctionRecord(records[2], &kwLinuxNetworkInit::platformGetReady);
  kwSetFunctionRecord(records[3], &kwLinuxNetworkInit::platformGetLocalAddresses);
  meta->addMetaFunctions(records, names);
}

struct Collect {
  Core::kwDataList* list;
  int appended;
  bool failed;
};

void collectAddress(const kwInterfaceAddress& entry, void* user) {
  auto* collect = static_cast<Collect*>(user);
  if (collect->failed || !entry.hasAddress || entry.family != AF_INET) return;
  if (entry.name != nullptr && std::strcmp(entry.name, "lo") == 0) return;
  void* slot = collect->list->insertSpace(collect->list->getCount(), 1, 4);
  if (slot == nullptr) {
    collect->failed = true;
    return;
  }
  std::memcpy(slot, &entry.ipv4, 4);
  ++collect->appended;
}

}  // namespace

int kwLinuxNetworkInit::platformGetLocalAddresses(Core::kwDataList* list) {
  if (list == nullptr) return 1;
  const int elementSize = list->getElementSize();
  if (elementSize != 4 && elementSize != -1) return 1;
  Collect collect{list, 0, false};
  if (kwGetInterfaceAddressSource()->forEachAddress(&collectAddress, &collect) != 0) return 1;
  return collect.appended > 0 ? 0 : 1;
}

KW_REGISTER_CLASS(kwLinuxNetworkInit, KW_NO_FIELDS, Core::kwSaveAs<kwNetworkInit>{}, Core::kwClassStep{&addPlatformFunctions})

}  // namespace Utils
