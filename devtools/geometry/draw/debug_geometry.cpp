/*
 * Draws debug shapes for engine code and scripts by handing records to the debug geometry manager
 * of the current render context. Script calls come in through two native tables: one unpacks loose
 * values and goes through the static draw helpers, the other passes retained record objects
 * straight to a manager method. Natives check their arguments first and drop the call when one
 * does not fit. The registration step at the end swaps the opaque `_storage` field of each record
 * class for one that describes its members.
 */
#include "devtools/geometry/draw/debug_geometry.h"

#include <cstdint>

#include "core/object/registration/inherited_field_replacement.h"
#include "core/runtime/memory/memory_pool.h"
#include "devtools/geometry/debug_geometry_values.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/debug/debug_record_kinds.h"
#include "render/debug/debug_records.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/values/script_values.h"
#include "script/values/vector3_const.h"

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;
using DotNet::NativeEntry;

// ---- The helpers ----

Render::kwDebugGeometryManager* DebugGeometry::getManager() {
  // Looked up anew on each call and not kept, so the answer follows the render context that exists
  // now. Callers must test for null.
  Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
  return render != nullptr ? render->getDebugGeometryManager() : nullptr;
}

void DebugGeometry::drawSphere(const Math::kwVec3f& center, float radius, const Math::kwVec4f& color, int frames) {
  Render::kwDebugGeometryManager* manager = getManager();
  if (manager == nullptr) return;
  // The 15 degree step cuts the 180 degrees of elevation into 12 parts and the 360 degrees of
  // azimuth into 24.
  const Render::kwDebugSphere sphere = Render::kwDebugSphere::make(
      center, radius, Math::kwVec2f(-90.0f, 90.0f), Math::kwVec2f(0.0f, 360.0f), 15.0f, Render::kDebugIdentity, color);
  // The shape and its parameters are locals here and in the other helpers, so the manager must be
  // finished with both addresses when the add call returns.
  const Render::kwDebugGeometryParams params{frames, true};
  manager->addSphere(sphere, &params);
}

void DebugGeometry::drawLine(const Math::kwVec3f& start, const Math::kwVec3f& end, const Math::kwVec4f& color, int frames) {
  Render::kwDebugGeometryManager* manager = getManager();
  if (manager == nullptr) return;
  Render::kwDebugLine line;
  line._v0 = start;
  line._v1 = end;
  line._color0 = color;
  line._color1 = color;
  const Render::kwDebugGeometryParams params{frames, true};
  manager->addLine(line, &params);
}

void DebugGeometry::drawAAbox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& matrix,
                              const Math::kwVec4f& color, int frames) {
  Render::kwDebugGeometryManager* manager = getManager();
  if (manager == nullptr) return;
  const Render::kwDebugAABox box(min, max, matrix, color);
  const Render::kwDebugGeometryParams params{frames, true};
  manager->addAABox(box, &params);
}

// ---- The natives ----

namespace {

// The slot's kind is tested before getObject, so a slot holding a number gives null and is not
// read as an object. The index is used as it comes: i must be a slot that the native's signature
// declares.
Core::kwObject* objectIn(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != DotNet::kElementTypeObject) return nullptr;
  return slot.getObject();
}

// Despite its name, kwDebugRecordOf checks any class that has a meta object, so this also serves
// for matrices, the manager, the renderer and the memory pool.
template <class T>
T* argumentOf(DotNetMethodCall* call, int i) {
  return kwDebugRecordOf<T>(objectIn(call, i));
}

// A value argument of either of its two classes; false for anything else.
template <class A, class B, class V>
bool readValue(DotNetMethodCall* call, int i, V& out) {
  // V is deduced from out, so callers name only the two classes. On false, out is left untouched.
  Core::kwObject* object = objectIn(call, i);
  if (const A* a = kwDebugRecordOf<A>(object)) {
    out = a->_storage;
    return true;
  }
  if (const B* b = kwDebugRecordOf<B>(object)) {
    out = b->_storage;
    return true;
  }
  return false;
}
bool readPosition(DotNetMethodCall* call, int i, Math::kwVec3f& out) { return readValue<Vector3, Vector3Const>(call, i, out); }
bool readColor(DotNetMethodCall* call, int i, Math::kwVec4f& out) { return readValue<Vector4, Vector4Const>(call, i, out); }
bool readMatrix(DotNetMethodCall* call, int i, Math::kwMatrix44f& out) {
  const Matrix44* matrix = argumentOf<Matrix44>(call, i);
  if (matrix == nullptr) return false;
  out = matrix->_storage;
  return true;
}

// A call that drew and a call that was dropped end with the same code, so a script cannot tell
// them apart by it.
int none() { return DotNet::kDotNetExitReturnVoid; }

// The draw natives: the arguments the form takes after `this`, the rest
// filled in (white, one frame).
template <int Form>
int drawSphere(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Form 0 takes centre and radius from slots 1 and 2, form 1 adds the colour from slot 3, and
  // form 2 the frame count from slot 4. Testing Form first keeps the shorter forms from reading
  // slots their signatures lack. A colour of the wrong class drops the draw; it does not fall back
  // to white.
  Math::kwVec3f center;
  Math::kwVec4f color = Render::kDebugWhite;
  if (!readPosition(call, 1, center) || (Form >= 1 && !readColor(call, 3, color))) return none();
  DebugGeometry::drawSphere(center, DotNet::floatArgument(call, 2), color, Form >= 2 ? DotNet::intArgument(call, 4) : 1);
  return none();
}

template <int Form>
int drawLine(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec3f start;
  Math::kwVec3f end;
  Math::kwVec4f color = Render::kDebugWhite;
  // Nothing is drawn unless both ends can be read, so a half-read line never reaches the helper.
  if (!readPosition(call, 1, start) || !readPosition(call, 2, end) || (Form >= 1 && !readColor(call, 3, color))) {
    return none();
  }
  DebugGeometry::drawLine(start, end, color, Form >= 2 ? DotNet::intArgument(call, 4) : 1);
  return none();
}

template <int Form>
int drawAAbox(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec3f min;
  Math::kwVec3f max;
  Math::kwMatrix44f matrix;
  Math::kwVec4f color = Render::kDebugWhite;
  // The matrix has no default and is required in every form. It takes slot 3, which moves the
  // colour to slot 4 and the frame count to slot 5, one further than in the sphere and line
  // natives.
  if (!readPosition(call, 1, min) || !readPosition(call, 2, max) || !readMatrix(call, 3, matrix) ||
      (Form >= 1 && !readColor(call, 4, color))) {
    return none();
  }
  DebugGeometry::drawAAbox(min, max, matrix, color, Form >= 2 ? DotNet::intArgument(call, 5) : 1);
  return none();
}

int getGeometryInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return DotNet::returnObject(result, DebugGeometry::getInstance());
}

// Overloads share a script name and differ in their parameter list. The Form in each row must
// agree with that list: drawSphere<2> beside "Vector3,float" would read slots 3 and 4, which that
// signature does not declare.
constexpr NativeEntry kGeometryEntries[] = {
    {"get_Instance_Internal", &getGeometryInstance, "get_Instance", ""},
    {"drawSphereWrapped_Internal", &drawSphere<0>, "drawSphere", "Vector3,float"},
    {"drawSphereWrapped1_Internal", &drawSphere<1>, "drawSphere", "Vector3,float,Vector4"},
    {"drawSphereWrapped2_Internal", &drawSphere<2>, "drawSphere", "Vector3,float,Vector4,int"},
    {"drawLineWrapped_Internal", &drawLine<0>, "drawLine", "Vector3,Vector3"},
    {"drawLineWrapped1_Internal", &drawLine<1>, "drawLine", "Vector3,Vector3,Vector4"},
    {"drawLineWrapped2_Internal", &drawLine<2>, "drawLine", "Vector3,Vector3,Vector4,int"},
    {"drawAAboxWrapped_Internal", &drawAAbox<0>, "drawAAbox", "Vector3,Vector3,Matrix44"},
    {"drawAAboxWrapped1_Internal", &drawAAbox<1>, "drawAAbox", "Vector3,Vector3,Matrix44,Vector4"},
    {"drawAAboxWrapped2_Internal", &drawAAbox<2>, "drawAAbox", "Vector3,Vector3,Matrix44,Vector4,int"},
};

// ---- The manager's natives ----

Render::kwDebugGeometryManager* managerOf(DotNetMethodCall* call) {
  return argumentOf<Render::kwDebugGeometryManager>(call, 0);
}

// An add native: the record argument of class C read as its record; the
// form with parameters takes them from slot 2 (null: none; an object of
// another class: the call does nothing).
template <class C, class R, void (Render::kwDebugGeometryManager::*Add)(const R&, const Render::kwDebugGeometryParams*),
          bool WithParams>
int addShape(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Render::kwDebugGeometryManager* manager = managerOf(call);
  const C* shape = argumentOf<C>(call, 1);
  if (manager == nullptr || shape == nullptr) return none();
  const Render::kwDebugGeometryParams* params = nullptr;
  if constexpr (WithParams) {
    // The object is kept apart from its typed pointer to tell two cases of a null p: a null
    // argument goes on with null parameters, while an object of another class ends the call.
    Core::kwObject* given = objectIn(call, 2);
    const DebugGeometryParams* p = kwDebugRecordOf<DebugGeometryParams>(given);
    if (given != nullptr && p == nullptr) return none();
    params = p != nullptr ? &p->_storage : nullptr;
  }
  (manager->*Add)(shape->_storage, params);
  return none();
}

int getManagerInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Without a render context the script receives a null object.
  return DotNet::returnObject(result, DebugGeometry::getManager());
}

int activate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Render::kwDebugGeometryManager* manager = managerOf(call);
  auto* renderer = argumentOf<Render::kwRenderer>(call, 1);
  // The renderer is the script's choice, but the context is always the current one.
  if (manager != nullptr && renderer != nullptr) manager->activate(renderer, Render::kwRenderContext::findInstance());
  return none();
}

int userRelease(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Render::kwDebugGeometryManager* manager = managerOf(call)) manager->userRelease();
  return none();
}

int update(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Render::kwDebugGeometryManager* manager = managerOf(call)) manager->update();
  return none();
}

int setRuntimeAllocationPool(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Render::kwDebugGeometryManager* manager = managerOf(call);
  auto* pool = argumentOf<Core::kwMemoryPool>(call, 1);
  // A null argument leaves the present pool in place, so a script cannot clear the pool through
  // this setter.
  if (manager != nullptr && pool != nullptr) manager->_runtimeAllocationPool = pool;
  return none();
}

int getInitialPrimitivePoolSize(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Render::kwDebugGeometryManager* manager = managerOf(call);
  // A result of 0 can mean either a size of 0 or a `this` that is not the manager.
  return DotNet::returnUInt(result, manager != nullptr ? manager->_initialPrimitivePoolSize : 0u);
}

int setInitialPrimitivePoolSize(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Render::kwDebugGeometryManager* manager = managerOf(call)) {
    // A manager was found in slot 0, so call and its slot array are non-null and slot 1 can be
    // read directly.
    manager->_initialPrimitivePoolSize = call->_parameters[1].getWord();
  }
  return none();
}

using Manager = Render::kwDebugGeometryManager;

// For addLine this gives addLineWrapped_Internal taking "DebugLine" and addLineWrapped1_Internal
// taking "DebugLine,DebugGeometryParams". The longer list is made by joining adjacent literals, so
// Parameter must be a string literal and not a variable.
#define KW_ADD_NATIVES(Name, Class, Record, Parameter)                                                            \
  {#Name "Wrapped_Internal", &addShape<Class, Record, &Manager::Name, false>, #Name, Parameter},                  \
      {#Name "Wrapped1_Internal", &addShape<Class, Record, &Manager::Name, true>, #Name, Parameter ",DebugGeometryParams"}

// The plain, wireframe and solid sphere rows share one record class and differ only in the manager
// method they call; cylinders and boxes do the same with their plain and solid rows.
constexpr NativeEntry kManagerEntries[] = {
    {"get_Instance_Internal", &getManagerInstance, "get_Instance", ""},
    {"activateWrapped_Internal", &activate, "activate", "kwRenderer"},
    {"userReleaseWrapped_Internal", &userRelease, "userRelease", ""},
    KW_ADD_NATIVES(addLine, DebugLine, Render::kwDebugLine, "DebugLine"),
    KW_ADD_NATIVES(addCircle, DebugCircle, Render::kwDebugCircle, "DebugCircle"),
    KW_ADD_NATIVES(addSphere, DebugSphere, Render::kwDebugSphere, "DebugSphere"),
    KW_ADD_NATIVES(addWireframeSphere, DebugSphere, Render::kwDebugSphere, "DebugSphere"),
    KW_ADD_NATIVES(addSolidSphere, DebugSphere, Render::kwDebugSphere, "DebugSphere"),
    KW_ADD_NATIVES(addTriangle, DebugTriangle, Render::kwDebugTriangle, "DebugTriangle"),
    KW_ADD_NATIVES(addCylinder, DebugCylinder, Render::kwDebugCylinder, "DebugCylinder"),
    KW_ADD_NATIVES(addSolidCylinder, DebugCylinder, Render::kwDebugCylinder, "DebugCylinder"),
    KW_ADD_NATIVES(addAABox, DebugAABox, Render::kwDebugAABox, "DebugAABox"),
    KW_ADD_NATIVES(addSolidAABox, DebugAABox, Render::kwDebugAABox, "DebugAABox"),
    KW_ADD_NATIVES(addFrustum, DebugFrustum, Render::kwDebugFrustum, "DebugFrustum"),
    KW_ADD_NATIVES(addStar, DebugStar, Render::kwDebugStar, "DebugStar"),
    KW_ADD_NATIVES(addOrientation, DebugOrientation, Render::kwDebugOrientation, "DebugOrientation"),
    {"updateWrapped_Internal", &update, "update", ""},
    {"set_RuntimeAllocationPool_Internal", &setRuntimeAllocationPool, "set_RuntimeAllocationPool", "kwMemoryPool"},
    {"get_InitialPrimitivePoolSize_Internal", &getInitialPrimitivePoolSize, "get_InitialPrimitivePoolSize", ""},
    {"set_InitialPrimitivePoolSize_Internal", &setInitialPrimitivePoolSize, "set_InitialPrimitivePoolSize", "uint"},
};

#undef KW_ADD_NATIVES

}  // namespace

KW_BINDING_NATIVE_TABLE(kDebugGeometryBindingsNatives, "DebugGeometryBindings", kGeometryEntries);
KW_BINDING_NATIVE_TABLE(kDebugGeometryManagerBindingsNatives, "DebugGeometryManagerBindings", kManagerEntries);

// DebugGeometry itself carries no natives. Each binding class holds a table and names the engine
// class it binds, which lets the manager be scripted without any script code in the renderer's
// class.
KW_REGISTER_CLASS(DebugGeometry, KW_NO_FIELDS, ::Core::kwInstancePool{"PyrewellDebug"})
KW_REGISTER_CLASS(DebugGeometryBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kDebugGeometryBindingsNatives),
                  KW_BINDING_BINDS(DebugGeometry, DebugGeometryBindings))
KW_REGISTER_CLASS(DebugGeometryManagerBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kDebugGeometryManagerBindingsNatives),
                  KW_BINDING_BINDS(Render::kwDebugGeometryManager, DebugGeometryManagerBindings))

// ---- Registration ----

namespace {

// The record field of a class described by the record's kind (once).
template <class Class, class Kind>
void describeRecord() {
  Core::kwMetaObject* meta = Class::getClassMetaSafe();
  Core::kwMetaField* storage = meta != nullptr ? meta->getMetaFieldByName("_storage") : nullptr;
  // A field that already has the wanted kind is left alone, which is what makes a second run
  // harmless.
  if (storage == nullptr || storage->getMeta() == Kind::getClassMetaSafe()) return;
  // The callback receives the new field and does nothing, as no further settings are applied here.
  Core::kwReplaceInheritedField<Kind>(meta, "_storage", &Class::_storageMetaField, [](Kind*) {});
}

}  // namespace

void kwRegisterDebugGeometryClasses() {
// The paste joins only the last token of the record name, so ::Render::kwDebugLine becomes
// ::Render::kwDebugLineMetaField. Each record in the list therefore needs a field kind of that
// name in the same namespace.
#define KW_DESCRIBE_RECORD(Class, Record) describeRecord<Class, Record##MetaField>();
  KW_DEBUG_GEOMETRY_VALUES(KW_DESCRIBE_RECORD)
#undef KW_DESCRIBE_RECORD
  DebugGeometry::getClassMetaSafe();
  // Called for the effect of creating the class's meta object; the returned pointer is not needed.
  DebugGeometryBindings::getClassMetaSafe();
  DebugGeometryManagerBindings::getClassMetaSafe();
}
