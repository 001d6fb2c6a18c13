#pragma once

#include <string>
#include <vector>

#include "components/component/component.h"
#include "core/object/handles/name.h"
#include "core/object/registration/class_registration.h"

// A component whose behaviour is a script class: the entity finds its
// message handlers among the methods of that class.
//
// First form: a component's script class is a table of methods (a name,
// the parameter list's length and the element type and class of its second
// entry, and the native body that stands for the script code, which may
// report that it suspended). The script integration part replaces the
// table by the script runtime's method tables and runs handlers on script
// threads (create, push the call, run, destroy unless suspended).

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

class DotNetComponent : public Component {
  KW_CLASS(DotNetComponent, Component, KW_NO_FIELDS)
 public:
  explicit DotNetComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // The method table of the component's script class (not owned).
  const DotNetMethodTable* getMethodTable() const { return _methods; }
  void setMethodTable(const DotNetMethodTable* methods) { _methods = methods; }

  const DotNetMethodTable* _methods = nullptr;
};
