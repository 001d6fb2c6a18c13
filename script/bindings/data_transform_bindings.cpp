/*
 * Lets script classes act as data transforms and lets scripts run engine transforms. Calls from
 * the engine enter through the virtual methods of kwScriptedDataTransform, which look up a script
 * method by name and slot count and run it on a temporary thread. Calls from scripts enter through
 * the native functions, which read the object from slot 0 and work on the same fields. Source and
 * destination kinds are stored as meta field pointers but shown outside as names, so both routes
 * share the name conversions.
 */
#include "script/bindings/data_transform_bindings.h"

#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_ref.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// ---- The kind names ----

Core::kwStringRef kindName(const Core::kwMetaField* kind) {
  // A null kind reads as an empty reference, which kindNamed turns back into a null kind, so an
  // unset kind survives a round trip.
  if (kind == nullptr) return Core::kwStringRef();
  const Core::kwMetaObject* meta = kind->getMeta();
  return meta != nullptr ? meta->getName() : Core::kwStringRef();
}

// Finds the prototype field of a kind by its name. A null or empty name clears the kind instead of
// starting a lookup.
Core::kwMetaField* kindNamed(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return Core::kwFindMetaFieldPrototype(name);
}

// Gives null for a null owner as well as for an object of another class, so the accessors below
// need only one test.
const Utils::kwDataTransform* transformOf(const Core::kwObject* owner) {
  return dynamic_cast<const Utils::kwDataTransform*>(owner);
}

// value points at a kwStringRef, which is written in every case, so the reader never sees an old
// name when the owner is no transform.
void getSourceName(const Core::kwObject* owner, void* value) {
  const Utils::kwDataTransform* transform = transformOf(owner);
  *static_cast<Core::kwStringRef*>(value) =
      transform != nullptr ? kindName(transform->_sourceType) : Core::kwStringRef();
}
void setSourceName(Core::kwObject* owner, const void* value) {
  // The owner came in non-const; the cast only takes off the const that transformOf adds.
  if (auto* transform = const_cast<Utils::kwDataTransform*>(transformOf(owner))) {
    transform->_sourceType = kindNamed(static_cast<const Core::kwStringRef*>(value)->get());
  }
}
void getDestinationName(const Core::kwObject* owner, void* value) {
  const Utils::kwDataTransform* transform = transformOf(owner);
  *static_cast<Core::kwStringRef*>(value) =
      transform != nullptr ? kindName(transform->_destinationType) : Core::kwStringRef();
}
void setDestinationName(Core::kwObject* owner, const void* value) {
  if (auto* transform = const_cast<Utils::kwDataTransform*>(transformOf(owner))) {
    transform->_destinationType = kindNamed(static_cast<const Core::kwStringRef*>(value)->get());
  }
}

// Makes the field a computed string property: reads and writes go through the two callbacks, while
// the inner string field tells what type of value they exchange.
void makeNameProperty(Core::kwPropertyFieldMetaField* field, Core::kwPropertyGetFunction get,
                      Core::kwPropertySetFunction set) {
  field->_getCallbackFunction = get;
  field->_setCallbackFunction = set;
  // The string kind's generic field lives as long as the kinds do; the
  // property borrows it (class fields are given back only at shut-down,
  // when the object system no longer releases what they refer to, so a
  // reference taken here would never be dropped).
  field->_innerMetaField = Core::kwStringMetaField::getGenericMetaFieldSafe();
}

// ---- Calls into the script class ----

// A script value of a variant that owns what it holds (the variant's own
// string is only borrowed by the plain conversion).
DotNetData ownedValue(const Utils::kwVariant& variant) {
  DotNetData value(variant);
  // Only a single string that is not owned needs this; setting it again from its own text makes
  // the value independent of the variant.
  if (!value.isArray() && value.getElementType() == kElementTypeString && !value.isOwned()) {
    value.setString(value.getString());
  }
  return value;
}

// The script class's instance method name taking parameterCount slots
// (`this` included), or null.
DotNetMethodDefinition* scriptMethod(const kwScriptedDataTransform* transform, const char* name, int parameterCount) {
  kwDotNetMetaObject* meta = asScriptMeta(transform->_meta);
  if (meta == nullptr) return nullptr;
  // Overloads are chained through _next, and the first instance method with the right slot count
  // wins. Parameter types are not compared, so two overloads of equal length are told apart only
  // by their order.
  for (DotNetMethodDefinition* method = findMethod(meta, name, nullptr); method != nullptr; method = method->_next) {
    if (!method->isStatic() && method->getParameterCount() == parameterCount) return method;
  }
  return nullptr;
}

// Runs method synchronously on a temporary thread bound to the runtime of
// the method's library; the result slot starts void.
void callScript(DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result) {
  // The script stack lives in this native frame, so nested transforms each use up another
  // kDotNetThreadBufferSize bytes of native stack. Nothing may keep the thread or its buffer after
  // the return.
  alignas(16) unsigned char buffer[kDotNetThreadBufferSize];
  DotNetThread temporary;
  temporary._stackBuffer = buffer;
  temporary._stackSize = kDotNetThreadBufferSize;
  temporary._owner = method->_owner;
  temporary._runtime = method->_owner != nullptr ? method->_owner->_runtime : nullptr;
  result->setVoid();
  callMethod(&temporary, method, parameters, result);
}

}  // namespace

void kwScriptedDataTransformSourceName(Core::kwPropertyFieldMetaField* field) {
  makeNameProperty(field, &getSourceName, &setSourceName);
}

void kwScriptedDataTransformDestinationName(Core::kwPropertyFieldMetaField* field) {
  makeNameProperty(field, &getDestinationName, &setDestinationName);
}

// The base class is set up first, so the script method runs on an instantiated transform. A script
// class without a matching method just gets the base behaviour.
void kwScriptedDataTransform::userInstantiate(bool fromFile) {
  Utils::kwDataTransform::userInstantiate(fromFile);
  // Two slots: `this` and the bool.
  DotNetMethodDefinition* method = scriptMethod(this, "userInstantiate", 2);
  if (method == nullptr) return;
  DotNetData parameters[2];
  parameters[0].setObject(this, false);
  parameters[1].setBool(fromFile);
  DotNetData result;
  callScript(method, parameters, &result);
}

// Runs the script's apply and passes on its answer, where zero means success. Without a script
// method it returns 1 and leaves output untouched.
int kwScriptedDataTransform::apply(const Utils::kwVariant& input, Utils::kwVariant& output) {
  DotNetMethodDefinition* method = scriptMethod(this, "apply", 3);
  if (method == nullptr) return 1;
  // Starts from the output's present value, so the script can read it through the reference, and a
  // script that assigns nothing hands the same value back. It has to be an owned copy because
  // output itself is overwritten below.
  DotNetData written = ownedValue(output);
  DotNetData parameters[3];
  parameters[0].setObject(this, false);
  parameters[1] = ownedValue(input);
  // The script writes through this reference straight into the local `written`, which must
  // therefore stay in place for the whole call.
  parameters[2].setReference(&written, written.getType());
  DotNetData result;
  callScript(method, parameters, &result);
  parameters[2].setZero();  // the reference goes before what it points at
  // Done whatever the script returned, so a failing script can still change the output.
  written.toVariant(output);
  return static_cast<int>(result.getWord());
}

namespace {

// ---- Natives of kwScriptedDataTransform ----

kwScriptedDataTransform* scriptedOf(DotNetMethodCall* call) {
  // Null when slot 0 is empty or holds an object of another class; each native below handles that
  // itself.
  return dynamic_cast<kwScriptedDataTransform*>(objectArgument(call, 0));
}

// These two do nothing on purpose of the call chain: the C++ methods of the same names look up
// script methods, so forwarding to them from here could loop.
int scriptedUserInstantiate(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int scriptedApply(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

int scriptedGetSourceTypeName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwScriptedDataTransform* transform = scriptedOf(call);
  return returnString(result, transform != nullptr ? kindName(transform->_sourceType) : Core::kwStringRef(""));
}

int scriptedGetDestinationTypeName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwScriptedDataTransform* transform = scriptedOf(call);
  return returnString(result, transform != nullptr ? kindName(transform->_destinationType) : Core::kwStringRef(""));
}

// The name is in slot 1 because slot 0 holds the transform. As with the property, a null or empty
// name clears the kind.
int scriptedSetSourceTypeName(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwScriptedDataTransform* transform = scriptedOf(call)) {
    transform->_sourceType = kindNamed(stringArgument(call, 1));
  }
  return kDotNetExitReturnVoid;
}

int scriptedSetDestinationTypeName(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwScriptedDataTransform* transform = scriptedOf(call)) {
    transform->_destinationType = kindNamed(stringArgument(call, 1));
  }
  return kDotNetExitReturnVoid;
}

// The meta is that of the object's actual class, so a script subclass gets its own; a missing
// transform gives a null object.
int scriptedGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwScriptedDataTransform* transform = scriptedOf(call);
  return returnObject(result, transform != nullptr ? transform->getMeta() : nullptr);
}

// Sets one bit and keeps the others, so running it both after registration and from setupDynamic
// does no harm. The null test covers a call before the class has a meta.
void markTransformAbstract() {
  if (kwScriptedDataTransform::_classMeta != nullptr) {
    kwScriptedDataTransform::_classMeta->_properties |= Core::kwMetaAbstract;
  }
}

// Ignores its arguments: the class marked is kwScriptedDataTransform itself, not the class of the
// calling object.
int scriptedSetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  markTransformAbstract();
  return kDotNetExitReturnVoid;
}

// ---- Native of kwDataTransformBindings ----

// apply(transform, input, ref output): 1 when the transform failed, else 0;
// the output is written back either way. A null transform fails and writes
// nothing.
int bindingsApply(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* transform = dynamic_cast<Utils::kwDataTransform*>(objectArgument(call, 0));
  if (transform == nullptr) return returnInt(result, 1);
  Utils::kwVariant input;
  argument(call, 1).toVariant(input);
  Utils::kwVariant output;
  // The present value of the referenced output is read in first, so the transform can use it as
  // input too.
  argument(call, 2).toVariant(output);
  // Any nonzero answer becomes 1, so a transform returning 5 is reported to the script as 1.
  const int failed = transform->apply(input, output) != 0 ? 1 : 0;
  // The value must own its string, since the local variant it came from is destroyed on return.
  argument(call, 2).storeIndirect(ownedValue(output));
  return returnInt(result, failed);
}

// The last text of each entry lists the parameter types without `this`: apply names two types
// here, while scriptMethod searches for it with three slots.
constexpr NativeEntry kScriptedEntries[] = {
    {"userInstantiate_Internal", &scriptedUserInstantiate, "userInstantiate", "bool"},
    {"apply_Internal", &scriptedApply, "apply", "kwVariant,kwVariant&"},
    {"getSourceTypeName_Internal", &scriptedGetSourceTypeName, "getSourceTypeName", ""},
    {"getDestinationTypeName_Internal", &scriptedGetDestinationTypeName, "getDestinationTypeName", ""},
    {"setSourceTypeName_Internal", &scriptedSetSourceTypeName, "setSourceTypeName", "string"},
    {"setDestinationTypeName_Internal", &scriptedSetDestinationTypeName, "setDestinationTypeName", "string"},
    {"getMeta_Internal", &scriptedGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &scriptedSetupDynamic, "setupDynamic", ""},
};

// The transform in slot 0 is likewise left out of the list, so input is argument 1 and output
// argument 2.
constexpr NativeEntry kBindingsEntries[] = {
    {"apply_Internal", &bindingsApply, "apply", "object,object&"},
};

}  // namespace

// The class name text is the key that findBindingNativeTable compares, so it must stay equal to
// the registered class name.
KW_BINDING_NATIVE_TABLE(kkwScriptedDataTransformNatives, "kwScriptedDataTransform", kScriptedEntries);
KW_BINDING_NATIVE_TABLE(kkwDataTransformBindingsNatives, "kwDataTransformBindings", kBindingsEntries);

// This class carries the natives of the engine's kwDataTransform and is bound to it after
// registration. kwScriptedDataTransform has natives of its own and needs no such binding, but is
// marked abstract at that point.
KW_REGISTER_CLASS(kwDataTransformBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwDataTransformBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwDataTransform, kwDataTransformBindings))
KW_REGISTER_CLASS(kwScriptedDataTransform, KW_FIELDS_kwScriptedDataTransform, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markTransformAbstract}, KW_BINDING_NATIVES(kkwScriptedDataTransformNatives))

}  // namespace DotNet
