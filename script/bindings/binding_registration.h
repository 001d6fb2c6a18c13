#pragma once

namespace Core {
class kwMetaEnum;
class kwMetaObject;
}  // namespace Core

namespace DotNet {

struct NativeTable;

// The engine bindings: the classes through which scripts reach engine
// objects and handles, object directories, lists, math, splines, sliders,
// statistics, the network database and data transforms, and the attribute
// classes script libraries put on fields and classes. 46 classes in a fixed
// order (parents and field types register first; a class already
// registered is not registered again) and three enums.

// Ensures every binding class is registered, in order; returns the last
// class's meta object.
Core::kwMetaObject* registerBindingTypes();
// The registered names of the binding classes, in registration order.
const char* const* getBindingTypeNames(int* count);

// Creates kwSliderMode, kwResult and kwSliderState, in this order, each
// only when it is not registered yet; returns the last.
Core::kwMetaEnum* registerBindingEnums();
// Each enum, created on first use.
Core::kwMetaEnum* getSliderModeEnum();
Core::kwMetaEnum* getResultEnum();
Core::kwMetaEnum* getSliderStateEnum();

// The native name tables of the binding classes, in registration order
// (classes without natives have none).
const NativeTable* const* getBindingNativeTables(int* count);
// The table of a binding class name, or null.
const NativeTable* findBindingNativeTable(const char* className);

}  // namespace DotNet
