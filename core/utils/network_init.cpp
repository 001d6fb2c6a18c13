/*
 * Forwards network operations from the portable class to a platform class that is found at run
 * time through its meta object. When an operation has to reach the platform, getPlatformMeta()
 * supplies the class and the function is looked up there by name. activate(), deactivate() and
 * reactivate() share _activeCount, and getActive() answers from it alone.
 */
#include "core/utils/network_init.h"

#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/linux_network_init.h"
#include "core/utils/meta_function_call.h"

namespace Utils {

namespace {

using IntFunction = int (*)();
using ListFunction = int (*)(Core::kwDataList*);

// records[i] belongs to names[i], and names ends with a null, so a new function needs an entry at
// the same position in both. Both arrays are static and stay valid after this step returns.
void addPortableFunctions(Core::kwMetaObject* meta) {
  static const char* const names[] = {"activate", "deactivate", "reactivate", "getReady", "getActive", "getLocalAddresses", nullptr};
  static uintptr_t records[6][4];
  kwSetFunctionRecord(records[0], &kwNetworkInit::activate);
  kwSetFunctionRecord(records[1], &kwNetworkInit::deactivate);
  kwSetFunctionRecord(records[2], &kwNetworkInit::reactivate);
  kwSetFunctionRecord(records[3], &kwNetworkInit::getReady);
  kwSetFunctionRecord(records[4], &kwNetworkInit::getActive);
  kwSetFunctionRecord(records[5], &kwNetworkInit::getLocalAddresses);
  meta->addMetaFunctions(records, names);
}

// missing is the answer when the platform class lacks the function: 1 for "deactivate", 0 for
// "getReady".
int platformCall(const char* name, int missing) {
  IntFunction function = kwFindOwnMetaFunction<IntFunction>(kwNetworkInit::getPlatformMeta(), name);
  return function != nullptr ? function() : missing;
}

}  // namespace

Core::kwMetaObject* kwNetworkInit::getPlatformMeta() {
  Core::kwMetaObject* portable = getClassMetaSafe();
  if (portable == nullptr) return nullptr;
  Core::kwMetaGetFunction instantiate = portable->getInstantiateFunction();
  Core::kwMetaObject* platform = instantiate != nullptr ? instantiate() : nullptr;
  // The portable class itself does not count as a platform: a lookup of "activate" there would
  // find kwNetworkInit::activate, which would call itself without end.
  return platform != portable ? platform : nullptr;
}

int kwNetworkInit::activate() {
  if (_activeCount > 0) {
    ++_activeCount;
    return 0;
  }
  Core::kwMetaObject* platform = getPlatformMeta();
  if (platform == nullptr) return 1;
  IntFunction start = kwFindOwnMetaFunction<IntFunction>(platform, "activate");
  const int result = start != nullptr ? start() : 1;
  if (result == 0) {
    _activeCount = 1;
    return 0;
  }
  // A failed start is undone; the undo's result is the answer.
  return platformCall("deactivate", 1);
}

int kwNetworkInit::deactivate() {
  if (_activeCount == 0) return 1;
  // With two activations the first call only lowers the count to 1; the second reaches 0 and stops
  // the platform.
  if (--_activeCount > 0) return 0;
  return platformCall("deactivate", 1);
}

int kwNetworkInit::reactivate() {
  if (_activeCount == 0) return 1;
  const int count = _activeCount;
  // A zero count makes activate() take its first-activation path. With three users the count goes
  // 3, 0, 1 and back to 3.
  _activeCount = 0;
  platformCall("deactivate", 1);
  const int result = activate();
  _activeCount = count;
  return result;
}

int kwNetworkInit::getReady() { return platformCall("getReady", 0); }

bool kwNetworkInit::getActive() { return _activeCount > 0; }

int kwNetworkInit::getLocalAddresses(Core::kwDataList* list) {
  ListFunction function = kwFindOwnMetaFunction<ListFunction>(getPlatformMeta(), "getLocalAddresses");
  return function != nullptr ? function(list) : 1;
}

void (*const kNetworkActiveCountStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwNetworkInit::_activeCount, &kwNetworkInit::_classMeta, Core::kwIntMetaField,
                           Core::kwNotPersistent>;

// The instantiate step set here is what getPlatformMeta() reads to find the platform class.
KW_REGISTER_CLASS(kwNetworkInit, KW_FIELDS_kwNetworkInit, Core::kwInstantiateAs<kwLinuxNetworkInit>{}, Core::kwClassStep{&addPortableFunctions})

}  // namespace Utils
