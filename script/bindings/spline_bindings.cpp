/*
 * Lets scripts use an engine spline as a list of points, read and write a point's properties, and
 * walk the points one by one. Each native takes its target from slot 0 and its arguments from the
 * slots after it, tests them, works directly on the engine object and returns an exit code, with
 * any value going through the result. GetEnumerator links the list to the walk: it makes an
 * enumerator that holds a counted reference to the spline and an index, which MoveNext advances
 * and get_Current reads. The tables pair script names with these functions, and the registrations
 * at the end attach the tables to their classes.
 */
#include "script/bindings/spline_bindings.h"

#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/pool_ids.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"

namespace DotNet {

namespace {

// The spline (any object list) or point in slot 0; null for none (or an
// object of another class).
Core::kwObjectList* splineOf(DotNetMethodCall* call) {
  // The cast accepts a list of any class derived from the object list, so the list natives do not
  // depend on the spline class itself.
  return dynamic_cast<Core::kwObjectList*>(objectArgument(call, 0));
}
Utils::kwSplinePoint* pointOf(DotNetMethodCall* call) {
  return dynamic_cast<Utils::kwSplinePoint*>(objectArgument(call, 0));
}
// The list must not be null, so callers test that first. With 3 points, indices 0 to 2 pass, while
// -1 and 3 fail.
bool isElement(const Core::kwObjectList* list, int32_t index) { return index >= 0 && index < list->getCount(); }

// A new read-only vector holding a copy of vector, as the result.
int returnReadOnlyVector(DotNetData* result, const Math::kwVec3f& vector) {
  // Without a pool or a free vector the copy stays null, and the script receives a null object
  // instead of a vector.
  DotNetPools* pools = Core::kwTSingleton<DotNetPools>::getInstance();
  Vector3Const* copy = pools != nullptr ? pools->allocateVector3Const() : nullptr;
  if (copy != nullptr) copy->_storage = vector;
  // The exit code is kept in a local so that the release can come last. Released before the result
  // takes its own reference, the copy could be gone by the time it is returned.
  const int code = returnObject(result, copy);
  Core::kwObjectRelease(copy);  // the result's reference keeps it
  return code;
}

// ---- The spline as a list of points ----

int splineGetEnumerator(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObjectList* spline = splineOf(call);
  if (spline == nullptr) return returnObject(result, nullptr);
  Core::kwObject* made =
      kwSplineEnumerator::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
  auto* enumerator = dynamic_cast<kwSplineEnumerator*>(made);
  if (enumerator != nullptr) {
    // The field is counted, so the reference to the spline is exchanged along with the pointer
    // stored next. Without it the spline could be destroyed during a walk.
    Core::kwObjectReplaceRef(enumerator->_list, spline);
    enumerator->_list = spline;
  }
  const int code = returnObject(result, enumerator);
  // Releases what was created rather than the cast pointer: if the cast gave null, the new object
  // would otherwise keep its reference.
  Core::kwObjectRelease(made);  // the result's reference keeps it
  return code;
}

int splineGetCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObjectList* spline = splineOf(call);
  return returnInt(result, spline != nullptr ? spline->getCount() : 0);
}

int splineSetCount(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Core::kwObjectList* spline = splineOf(call);
  const int32_t count = intArgument(call, 1);
  // A count of 0 is passed on to the list; a negative one leaves it unchanged.
  if (spline != nullptr && count >= 0) spline->setCount(count);
  return kDotNetExitReturnVoid;
}

int splineAdd(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Core::kwObjectList* spline = splineOf(call)) spline->append(objectArgument(call, 1));
  return kDotNetExitReturnVoid;
}

int splineRemoveAt(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Core::kwObjectList* spline = splineOf(call);
  const int32_t index = intArgument(call, 1);
  if (spline != nullptr && isElement(spline, index)) spline->remove(index);
  return kDotNetExitReturnVoid;
}

int splineInsert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Core::kwObjectList* spline = splineOf(call);
  const int32_t index = intArgument(call, 1);
  // Unlike the other index tests, this one accepts an index equal to the count, which inserts
  // behind the last point. With 3 points, 0 to 3 are valid; in an empty spline only 0 is.
  if (spline == nullptr || index < 0 || index > spline->getCount()) return kDotNetExitReturnVoid;
  Core::kwObject* const point = objectArgument(call, 2);
  // The list inserts from an array of pointers, so the address of the single local serves as an
  // array of one.
  spline->insert(index, 1, &point);
  return kDotNetExitReturnVoid;
}

int splineClear(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Core::kwObjectList* spline = splineOf(call)) spline->removeAll();
  return kDotNetExitReturnVoid;
}

int splineGetItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObjectList* spline = splineOf(call);
  const int32_t index = intArgument(call, 1);
  if (spline == nullptr || !isElement(spline, index)) return returnObject(result, nullptr);
  return returnObject(result, spline->getAt(index));
}

int splineSetItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Core::kwObjectList* spline = splineOf(call);
  const int32_t index = intArgument(call, 1);
  if (spline != nullptr && isElement(spline, index)) spline->setAt(index, objectArgument(call, 2));
  return kDotNetExitReturnVoid;
}

// ---- The enumerator ----

kwSplineEnumerator* enumeratorOf(DotNetMethodCall* call) {
  return dynamic_cast<kwSplineEnumerator*>(objectArgument(call, 0));
}

int enumeratorGetCurrent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSplineEnumerator* enumerator = enumeratorOf(call);
  // A new enumerator has index -1, so Current is null until MoveNext has succeeded once. It is
  // also null if the list has since shrunk to the index or below.
  if (enumerator == nullptr || enumerator->_list == nullptr || !isElement(enumerator->_list, enumerator->_index)) {
    return returnObject(result, nullptr);
  }
  return returnObject(result, enumerator->_list->getAt(enumerator->_index));
}

// The index never passes the last point: after the end Current stays there.
int enumeratorMoveNext(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSplineEnumerator* enumerator = enumeratorOf(call);
  if (enumerator == nullptr) return returnBool(result, false);
  // The count is read on each call, so points appended during a walk are still reached, even after
  // an earlier call returned false.
  const int64_t count = enumerator->_list != nullptr ? enumerator->_list->getCount() : 0;
  // Computed in 64 bits so that adding 1 cannot overflow, whatever the index field holds. With 3
  // points the index goes from -1 to 0, 1 and 2; the fourth call finds 3 >= 3 and leaves it at 2.
  const int64_t next = static_cast<int64_t>(enumerator->_index) + 1;
  if (next >= count) return returnBool(result, false);
  enumerator->_index = static_cast<int32_t>(next);
  return returnBool(result, true);
}

// ---- The point's properties ----

int pointGetPosition(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwSplinePoint* point = pointOf(call);
  if (point == nullptr) return returnObject(result, nullptr);
  return returnReadOnlyVector(result, point->_position);
}

int pointGetRotation(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwSplinePoint* point = pointOf(call);
  if (point == nullptr) return returnObject(result, nullptr);
  return returnReadOnlyVector(result, point->_rotation);
}

// The field is a template argument, so each measure gets its own function with the plain native
// signature, whose address a table row can hold.
template <float Utils::kwSplinePoint::*Field>
int getMeasure(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwSplinePoint* point = pointOf(call);
  return returnFloat(result, point != nullptr ? point->*Field : 0.0f);
}

template <float Utils::kwSplinePoint::*Field>
int setMeasure(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Utils::kwSplinePoint* point = pointOf(call)) point->*Field = floatArgument(call, 1);
  return kDotNetExitReturnVoid;
}

// The last column lists the script parameters, which fill the slots from 1 on: for
// "int,kwSplinePoint" the index is in slot 1 and the point in slot 2. Changing a parameter list
// means changing the slot numbers in its function too.
constexpr NativeEntry kSplineEntries[] = {
    {"GetEnumerator_Internal", &splineGetEnumerator, "GetEnumerator", ""},
    {"get_Count_Internal", &splineGetCount, "get_Count", ""},
    {"set_Count_Internal", &splineSetCount, "set_Count", "int"},
    {"Add_Internal", &splineAdd, "Add", "kwSplinePoint"},
    {"RemoveAt_Internal", &splineRemoveAt, "RemoveAt", "int"},
    {"Insert_Internal", &splineInsert, "Insert", "int,kwSplinePoint"},
    {"Clear_Internal", &splineClear, "Clear", ""},
    {"get_Item_Internal", &splineGetItem, "get_Item", "int"},
    {"set_Item_Internal", &splineSetItem, "set_Item", "int,kwSplinePoint"},
};

// Position and rotation have getters but no setters here, and the vectors returned are copies, so
// the table gives scripts no way to move a point.
constexpr NativeEntry kSplinePointEntries[] = {
    {"get_Position_Internal", &pointGetPosition, "get_Position", ""},
    {"get_Rotation_Internal", &pointGetRotation, "get_Rotation", ""},
    {"get_RatioAtPoint_Internal", &getMeasure<&Utils::kwSplinePoint::_ratioAtPoint>, "get_RatioAtPoint", ""},
    {"set_RatioAtPoint_Internal", &setMeasure<&Utils::kwSplinePoint::_ratioAtPoint>, "set_RatioAtPoint", "float"},
    {"get_SegmentLength_Internal", &getMeasure<&Utils::kwSplinePoint::_segmentLength>, "get_SegmentLength", ""},
    {"set_SegmentLength_Internal", &setMeasure<&Utils::kwSplinePoint::_segmentLength>, "set_SegmentLength", "float"},
    {"get_DistanceAtPoint_Internal", &getMeasure<&Utils::kwSplinePoint::_distanceAtPoint>, "get_DistanceAtPoint", ""},
    {"set_DistanceAtPoint_Internal", &setMeasure<&Utils::kwSplinePoint::_distanceAtPoint>, "set_DistanceAtPoint",
     "float"},
};

// No entry sets the index back to -1; a second walk starts with a new enumerator.
constexpr NativeEntry kSplineEnumeratorEntries[] = {
    {"get_Current_Internal", &enumeratorGetCurrent, "get_Current", ""},
    {"MoveNext_Internal", &enumeratorMoveNext, "MoveNext", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kkwSplineEnumeratorNatives, "kwSplineEnumerator", kSplineEnumeratorEntries);
KW_BINDING_NATIVE_TABLE(kkwSplineBindingsNatives, "kwSplineBindings", kSplineEntries);
KW_BINDING_NATIVE_TABLE(kkwSplinePointBindingsNatives, "kwSplinePointBindings", kSplinePointEntries);

// The enumerator is created as an object of its own and so registers fields. The two classes after
// it have none, because their natives work on the engine object they are bound to.
KW_REGISTER_CLASS(kwSplineEnumerator, KW_FIELDS_kwSplineEnumerator, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwSplineEnumeratorNatives), KW_BINDING_INTERFACE)
KW_REGISTER_CLASS(kwSplineBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwSplineBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwSpline, kwSplineBindings))
KW_REGISTER_CLASS(kwSplinePointBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwSplinePointBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwSplinePoint, kwSplinePointBindings))

}  // namespace DotNet
