#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"

// Network activation. Users that need the network (the development storage
// devices, sockets) activate it while they run; activations nest, and only
// the first activation and the last deactivation reach the platform.
//
// The portable class kwNetworkInit counts activations; the platform class
// (named by kwNetworkInit's instantiate function, kwLinuxNetworkInit here)
// does the work. Both expose their operations as meta functions, called by
// name; every operation is a plain function (no object).
//
// Results: 0 for success, else failure (the platform's result is passed on,
// nothing is reported). Main thread only: the count is a plain integer.

namespace Core {
class kwDataList;
class kwMetaObject;
class kwStaticMetaField;
}  // namespace Core

namespace Utils {

class kwNetworkInit;
extern void (*const kNetworkActiveCountStorage)(Core::kwStaticMetaField*);

#define KW_FIELDS_kwNetworkInit(F) \
  F(_activeCount, Core::kwStaticMetaField, Core::kwFieldStep<Core::kwStaticMetaField>{kNetworkActiveCountStorage})

class kwNetworkInit : public Core::kwObject {
  KW_CLASS(kwNetworkInit, Core::kwObject, KW_FIELDS_kwNetworkInit)

  // The meta functions "activate", "deactivate", "reactivate", "getReady",
  // "getActive" and "getLocalAddresses".
  static int activate();
  static int deactivate();
  // Deactivates and activates the platform again, keeping the count; 1 when
  // the network is not active.
  static int reactivate();
  static int getReady();
  static bool getActive();
  // Appends the host's IPv4 addresses (4-byte elements, network byte order)
  // to list; 0 when at least one was added.
  static int getLocalAddresses(Core::kwDataList* list);

  // The platform class, or null when there is none.
  static Core::kwMetaObject* getPlatformMeta();

  // Static field: activations not yet undone.
  inline static int _activeCount = 0;
};

}  // namespace Utils
