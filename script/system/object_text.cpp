/*
 * Turns script values into text and finds the names of objects and types. valueToText chooses by
 * element type; an object goes to objectText, which runs the class's script ToString and passes
 * its result through valueToText again, or falls back to objectName. objectName reads the object's
 * handle and registers a generated name when there is none, so merely asking for a text can change
 * the handle manager and the counter of generated names.
 */
#include "script/system/object_text.h"

#include <cstdio>

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_buf.h"
#include "script/system/number_text.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/interpreter.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// The program's counter of generated object names (main thread only).
unsigned gGeneratedNames = 0;

// The script ToString of the object's class: an instance method named
// "ToString" without parameters of its own that gives a value.
DotNetMethodDefinition* scriptToString(Core::kwObject* object) {
  kwDotNetMetaObject* meta = asScriptMeta(object->getMeta());
  if (meta == nullptr) return nullptr;
  for (DotNetMethodDefinition* method = findMethod(meta, "ToString", nullptr); method != nullptr;
       method = method->_next) {
    // The receiver is counted, so a count of 1 means no declared parameters. An overload such as
    // ToString(string) counts 2 and is passed over, and the walk goes on along the chain.
    if (!method->isStatic() && method->getParameterCount() == 1 && !method->returnsVoid()) return method;
  }
  return nullptr;
}

Core::kwStringRef objectText(DotNetThread* thread, const DotNetData& value) {
  Core::kwObject* object = value.getObject();
  if (object == nullptr) return Core::kwStringRef("(null)");
  DotNetMethodDefinition* method = scriptToString(object);
  if (method == nullptr) return objectName(object);
  // The method runs synchronously on a thread of its own: a native's own
  // frame has no room for it, and a method that suspends could not be
  // resumed inside this call. callMethod ends (and reports) one that does
  // not finish.
  DotNetThread temporary;
  temporary._runtime = thread != nullptr ? thread->_runtime : nullptr;
  // The owner is taken from the method that runs, not from the calling thread.
  temporary._owner = method->_owner;
  DotNetData parameters[1];
  // The object itself is the only argument, in the receiver's slot.
  parameters[0] = value;
  DotNetData result;
  const int code = callMethod(&temporary, method, parameters, &result);
  if (code != kDotNetExitReturnValue) return objectName(object);
  // The result may be of any kind: a ToString that returns the integer 7 gives "7".
  return valueToText(thread, result);
}

}  // namespace

Core::kwStringRef objectName(Core::kwObject* object) {
  if (object == nullptr) return Core::kwStringRef("(null)");
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  if (manager == nullptr) return Core::kwStringRef("(null)");
  Core::kwHandleName name;
  manager->getHandleName(name, object);
  // Only a handle with both parts empty counts as unnamed; one with just a namespace or just a
  // name is used as it is.
  if (name._namespace.isEmpty() && name._name.isEmpty()) {
    char number[32];
    std::snprintf(number, sizeof(number), "object%u", gGeneratedNames);
    // Advanced before the name is registered, so a number is not used twice even if add gives no
    // handle. The first two objects become "temp.object0" and "temp.object1".
    ++gGeneratedNames;
    name = Core::kwHandleName(Core::kwName("temp"), Core::kwName(number));
    Core::kwHandle handle;
    manager->add(handle, object, name, false);
    // The bit marks an object that has a handle, so it is set only when add really produced one.
    if (!handle.isNull()) object->setCountBits(Core::kwObjectHasHandleBit);
  }
  Core::kwStackStringBuf<256> text;
  text.append(name._namespace.getText());
  text.append(".");
  text.append(name._name.getText());
  return Core::kwStringRef(text.c_str());
}

Core::kwStringRef valueToText(DotNetThread* thread, const DotNetData& value) {
  switch (value.getElementType()) {
    case kElementTypeBoolean:
      return booleanToString(value.getBool());
    // Characters share the unsigned branch, so 'A' gives "65" and not the letter.
    case kElementTypeChar:
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeU:
      return unsignedToString(value.getUInt());
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
    case kElementTypeI:
      return integerToString(value.getInt());
    case kElementTypeR4:
      return singleToString(value.getFloat());
    case kElementTypeString:
      return Core::kwStringRef(value.getString());
    case kElementTypeObject:
      return objectText(thread, value);
    default:
      return Core::kwStringRef("(unknown)");
  }
}

Core::kwStringRef memberName(const DotNetData& value) {
  switch (value.getElementType()) {
    case kElementTypeSystemType: {
      Core::kwStringRef name;
      // The payload is the class record itself. It is wrapped as an object type so that
      // getTypeName can name it.
      DotNetData::getTypeName(name, DotNetType(reinterpret_cast<Core::kwBaseMeta*>(value.getPayload()),
                                               kElementTypeObject));
      return name;
    }
    case kElementTypeObject: {
      Core::kwObject* object = value.getObject();
      if (object == nullptr) return Core::kwStringRef("(null)");
      // Must come before the field lookup: a class or enum record is an object too, but it can
      // give its name directly.
      if (auto* meta = dynamic_cast<Core::kwBaseMeta*>(object)) return meta->getName();
      Core::kwMetaObject* klass = object->getMeta();
      if (klass == nullptr || klass->getMetaFieldCount() == 0) return Core::kwStringRef("Unknown");
      DotNetData field;
      // Only the first field is read, so a class whose instances are to be named this way must
      // have its name there.
      DotNetData::readField(field, object, klass->getMetaField(0), false);
      return Core::kwStringRef(field.getString());
    }
    default:
      return Core::kwStringRef("Unknown");
  }
}

unsigned getGeneratedNameCount() { return gGeneratedNames; }

}  // namespace DotNet
