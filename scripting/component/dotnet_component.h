#pragma once

#include <string>
#include <vector>

#include "components/component/component.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/method_call.h"

namespace DotNet {
class DotNetMethodDefinition;
}  // namespace DotNet

// A component whose behaviour is a script class.
//
// A script class derives from DotNetComponent; each instance carries its
// most-derived class in `_meta` (getMeta answers it). Every lifecycle and
// update operation of Component is forwarded to the script method of the
// same name (letter case ignored) through the override call
// (framework/callbacks/script_override.h): a method the script does not
// define, or one still bound to its "_Internal" native default, runs
// nothing. onUpdate and onSystemUpdate hand the script a pooled Duration
// holding the frame's seconds, back with its pool alone once the call
// returns. Such a call runs on a temporary thread: a script that suspends
// in it ("waitFrame", "wait", a yield) is reported and ends there.
//
// Messages reach the handlers of the script class ("on" + the message
// class's short name) on threads the runtime keeps, so a handler may wait.
// A component given a method table (a name, the parameter list's length,
// the element type and class of its second entry and a native body that
// may report it suspended) is offered messages through that table instead:
// native code and tests stand in for script classes with it.

class DotNetComponent;

// Element type code of an object parameter.
constexpr int kDotNetElementTypeObject = 28;

struct DotNetMethod {
  Core::kwName name;
  int parameterCount = 2;  // the instance and one argument
  int secondElementType = kDotNetElementTypeObject;
  const Core::kwMetaObject* secondClass = nullptr;  // the argument's exact class
  // Runs the handler on the component with the argument; true when it
  // completed, false when it suspended (the runtime resumes it later).
  bool (*body)(DotNetComponent* self, Core::kwObject* argument) = nullptr;
};

// The methods of one script class.
struct DotNetMethodTable {
  std::vector<DotNetMethod> methods;
  const DotNetMethod* find(const Core::kwName& name) const {
    for (const DotNetMethod& method : methods) {
      if (method.name.sameAs(name)) return &method;
    }
    return nullptr;
  }
};

class Duration;

#define KW_FIELDS_DotNetComponent(F)                                                                     \
  F(_meta, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted(),     \
    Core::kwNotPersistent())

class DotNetComponent : public Component {
  KW_CLASS_MEMBERS(DotNetComponent, Component, Component, KW_FIELDS_DotNetComponent)
 public:
  explicit DotNetComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // The instance's class (a script class for script instances).
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }

  void onCreate() override;
  void onInitialize() override;
  void onPostInitialize() override;
  void onRun() override;
  void onEdit() override;
  void onStart() override;
  void onDeinitialize() override;
  void onDestroy() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float seconds) override;
  void onSystemUpdate(float seconds) override;
  void onComponentAdded(Component* component) override;
  void onComponentRemoved(Component* component) override;
  void onScreenEnter() override;
  void onScreenExit() override;

  // The script's "onUpdate" / "onSystemUpdate" with a Duration.
  void onUpdate(Duration* duration);
  void onSystemUpdate(Duration* duration);

  // Override calls and message handler runs that reached script code since
  // the program started (what the program's summary counts).
  static long getScriptCallCount();
  static void countScriptCall();

  // The script class's handler of a message: the instance method of the
  // name (letter case ignored) taking the component and one object of
  // exactly the message's class (any class for "onAnyMessage"). Null when
  // there is none.
  DotNet::DotNetMethodDefinition* findMessageHandler(const char* name, const Core::kwObject* message, bool any) const;
  // Runs the handler on a thread the runtime keeps: a handler that waits is
  // resumed by the runtime's thread updates; one that finishes goes with its
  // thread. False when the thread could not be made.
  bool runMessageHandler(DotNet::DotNetMethodDefinition* handler, Core::kwObject* message);

  // The message path's method table (not owned; see the note above).
  const DotNetMethodTable* getMethodTable() const { return _methods; }
  void setMethodTable(const DotNetMethodTable* methods) { _methods = methods; }

  // The natives of the script class, in registration order.
  static int waitFrame(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int wait(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int doNothing_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int getComponent_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int getMeta_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int setupDynamic_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  // sendMessage(message): the message to the component's own entity (its
  // components' handlers, this one's among them).

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's class
  const DotNetMethodTable* _methods = nullptr;
};
