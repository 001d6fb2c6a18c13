#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"

// Ends the program at once on a bus error instead of leaving it hanging.
//
// kwExceptionContext is the portable singleton (activate and deactivate
// answer 1, "not supported"); getInstance creates the platform class,
// kwOsxExceptionContext, which installs a SIGBUS handler while no debugger
// is attached (a debugger then sees the fault itself).

namespace Core {

// Answers whether a debugger is attached (kwIsDebuggerAttached by default;
// tests install their own).
using kwDebuggerQuery = bool (*)();

#define KW_FIELDS_kwExceptionContext(F)  \
  F(_checkDivByZero, kwBoolMetaField)    \
  F(_handlingException, kwBoolMetaField) \
  F(_active, kwBoolMetaField)

class kwExceptionContext : public kwTSingleton<kwExceptionContext> {
  KW_CLASS_VIA(kwExceptionContext, kwSingleton, kwTSingleton<kwExceptionContext>, KW_FIELDS_kwExceptionContext)
 public:
  explicit kwExceptionContext(kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  static kwExceptionContext* getInstance();

  virtual int activate() { return 1; }
  virtual int deactivate() { return 1; }

  // Deactivates when active, leaves the live-singleton list, unpublishes.
  void userRelease() override;

  static void setDebuggerQuery(kwDebuggerQuery query);

  bool _checkDivByZero = false;
  // Set while some code handles the fault itself: the handler then returns.
  // (read by the signal handler through the published instance).
  volatile bool _handlingException = false;
  bool _active = false;  // handler installed
};

class kwOsxExceptionContext : public kwExceptionContext {
  KW_CLASS(kwOsxExceptionContext, kwExceptionContext, KW_NO_FIELDS)
 public:
  explicit kwOsxExceptionContext(kwMemoryPool* pool = nullptr) : kwExceptionContext(pool) {}
  // Installs onSignal for SIGBUS unless a debugger is attached or it is
  // installed already; 0 in every case.
  int activate() override;
  // Restores the default SIGBUS action when installed; 0.
  int deactivate() override;
  // Returns while _handlingException is set; otherwise _exit(-1).
  static void onSignal(int signal);
};

}  // namespace Core
