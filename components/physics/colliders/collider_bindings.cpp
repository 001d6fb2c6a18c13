/*
 * Exposes the collider components to scripts through one table of native functions for each
 * bindable collider class. Each entry finds its component with thisOf and then reads a field,
 * writes a field or calls a method. When no component is found, setters and forwarding calls do
 * nothing, while getters answer with a null object, false, zero or a default string. Registration
 * ties each table to a binding class and that class to its collider, and the install function
 * hands the binding classes to the framework. Some setters only store a value while others also
 * rebuild the collision shape, so check which kind an entry is before changing it.
 */
#include "components/physics/colliders/collider_bindings.h"

#include "components/physics/colliders/collider_components.h"
#include "components/physics/colliders/model_collider_component.h"
#include "framework/bindings/native_arguments.h"
#include "framework/registration/framework_classes.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Takes a pointer rather than a reference so that a getter can pass the address of a field, or
// null when it has no component. Null becomes a null object in the result, which differs from a
// real vector of (0, 0, 0).
int readVector(DotNet::DotNetData* result, const Math::kwVec3f* value) {
  return value != nullptr ? returnVector3Const(result, *value) : returnObject(result, nullptr);
}

// ---- ColliderComponent ----

constexpr NativeEntry kColliderEntries[] = {
    KW_NATIVE("onPostInitializeWrapped", {
      if (auto* c = thisOf<ColliderComponent>(call)) c->onPostInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (auto* c = thisOf<ColliderComponent>(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("getOffsetWrapped", {
      auto* c = thisOf<ColliderComponent>(call);
      return c != nullptr ? returnVector3Const(result, c->getOffset()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("getUpdateOffScreenWrapped", {
      auto* c = thisOf<ColliderComponent>(call);
      return returnBool(result, c != nullptr && c->getUpdateOffScreen());
    }),
    KW_NATIVE("get_AutoOffsetCenter", {
      auto* c = thisOf<ColliderComponent>(call);
      return returnBool(result, c != nullptr && c->_autoOffsetCenter);
    }),
    KW_NATIVE("set_Offset", {
      if (Math::kwVec3f v; thisOf<ColliderComponent>(call) != nullptr && vector3Of(call, 1, v)) {
        // The write happens only when vector3Of has filled v from argument 1, so an unreadable
        // argument leaves the old offset in place. Nothing is validated here: a non-finite offset
        // is stored, and is refused when a shape is next created.
        thisOf<ColliderComponent>(call)->_offset = v;
      }
      return returnNone();
    }),
};
// The table carries the binding class's name as text, and the registration further down takes the
// table by its identifier. Both have to go on naming the same class when one is renamed.
KW_BINDING_NATIVE_TABLE(kColliderNatives, "ColliderComponentBindings", kColliderEntries);

// ---- BoxColliderComponent ----

constexpr NativeEntry kBoxEntries[] = {
    KW_NATIVE("get_Size", {
      auto* c = thisOf<BoxColliderComponent>(call);
      return readVector(result, c != nullptr ? &c->_size : nullptr);
    }),
    KW_NATIVE("set_Size", {
      if (Math::kwVec3f v; thisOf<BoxColliderComponent>(call) != nullptr && vector3Of(call, 1, v)) {
        // Stores the size without calling rebuild, so an existing btBoxShape keeps the extents it
        // was made with. A size with a zero or negative component is accepted here and makes the
        // next createCollisionShape report it and leave the collider without a shape.
        thisOf<BoxColliderComponent>(call)->_size = v;
      }
      return returnNone();
    }),
};
// Unlike the scalar getters, get_Size can tell a script that there was no component, because
// readVector turns the null pointer into a null object.
KW_BINDING_NATIVE_TABLE(kBoxNatives, "BoxColliderComponentBindings", kBoxEntries);

// ---- CylinderColliderComponent ----

constexpr NativeEntry kCylinderEntries[] = {
    KW_NATIVE("getScaledHeightWrapped", {
      auto* c = thisOf<CylinderColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->getScaledHeight() : 0.0f);
    }),
    KW_NATIVE("getScaledRadiusWrapped", {
      auto* c = thisOf<CylinderColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->getScaledRadius() : 0.0f);
    }),
    KW_NATIVE("setRadiusWrapped", {
      if (auto* c = thisOf<CylinderColliderComponent>(call)) c->setRadius(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setHeightWrapped", {
      if (auto* c = thisOf<CylinderColliderComponent>(call)) c->setHeight(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Height", {
      auto* c = thisOf<CylinderColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->_height : 0.0f);
    }),
    KW_NATIVE("get_Radius", {
      auto* c = thisOf<CylinderColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->_radius : 0.0f);
    }),
    KW_NATIVE("get_UpAxis", {
      auto* c = thisOf<CylinderColliderComponent>(call);
      return returnInt(result, c != nullptr ? c->_upAxis : 0);
    }),
};
// Height and radius come in two forms. With _height 4, _radius 2, the up axis CA_Z and a world
// scale of (1, 1, 3), get_Height gives 4 and getScaledHeightWrapped gives 12, while both radius
// getters give 2. The two setters call setHeight and setRadius instead of writing the fields, so a
// changed value also rebuilds the shape.
KW_BINDING_NATIVE_TABLE(kCylinderNatives, "CylinderColliderComponentBindings", kCylinderEntries);

// ---- ModelColliderComponent ----

constexpr NativeEntry kModelColliderEntries[] = {
    KW_NATIVE("onComponentAddedWrapped", {
      if (auto* c = thisOf<ModelColliderComponent>(call)) c->onComponentAdded(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onComponentRemovedWrapped", {
      if (auto* c = thisOf<ModelColliderComponent>(call)) c->onComponentRemoved(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_ModelFilename", {
      auto* c = thisOf<ModelColliderComponent>(call);
      return returnName(result, c != nullptr ? c->_modelFilename : Core::kwStringRef());
    }),
    KW_NATIVE("set_ModelFilename", {
      const char* text = textOf(call, 1);
      if (auto* c = thisOf<ModelColliderComponent>(call)) c->_modelFilename = Core::kwStringRef(text != nullptr ? text : "");
      return returnNone();
    }),
    KW_NATIVE("get_UseModelComponentFilename", {
      auto* c = thisOf<ModelColliderComponent>(call);
      return returnBool(result, c != nullptr && c->_useModelComponentFilename);
    }),
    KW_NATIVE("set_UseModelComponentFilename", {
      if (auto* c = thisOf<ModelColliderComponent>(call)) c->_useModelComponentFilename = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Suffix", {
      auto* c = thisOf<ModelColliderComponent>(call);
      return returnName(result, c != nullptr ? c->_suffix : Core::kwStringRef());
    }),
    KW_NATIVE("set_Suffix", {
      const char* text = textOf(call, 1);
      if (auto* c = thisOf<ModelColliderComponent>(call)) c->_suffix = Core::kwStringRef(text != nullptr ? text : "");
      return returnNone();
    }),
};
// Null text is turned into an empty string before a kwStringRef is built from it, so a script can
// clear the filename or the suffix by passing null. These setters change only the fields; no
// rebuild is requested from here. The component callbacks pass on whatever objectOf yields for
// argument 1.
KW_BINDING_NATIVE_TABLE(kModelColliderNatives, "ModelColliderComponentBindings", kModelColliderEntries);

// ---- SphereColliderComponent ----

constexpr NativeEntry kSphereEntries[] = {
    KW_NATIVE("get_Radius", {
      auto* c = thisOf<SphereColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->_radius : 0.0f);
    }),
    KW_NATIVE("set_Radius", {
      if (auto* c = thisOf<SphereColliderComponent>(call)) c->_radius = floatOf(call, 1);
      return returnNone();
    }),
};
// This set_Radius writes the field directly, in contrast to the cylinder's setRadiusWrapped. A
// sphere that already has a shape keeps its former radius until the shape is created again, for
// example after a scale message.
KW_BINDING_NATIVE_TABLE(kSphereNatives, "SphereColliderComponentBindings", kSphereEntries);

// ---- StaticPlaneColliderComponent ----

constexpr NativeEntry kPlaneEntries[] = {
    KW_NATIVE("get_Normal", {
      auto* c = thisOf<StaticPlaneColliderComponent>(call);
      return readVector(result, c != nullptr ? &c->_normal : nullptr);
    }),
    KW_NATIVE("set_Normal", {
      if (Math::kwVec3f v; thisOf<StaticPlaneColliderComponent>(call) != nullptr && vector3Of(call, 1, v)) {
        // The normal is kept exactly as given, with no normalising. A vector such as (0, 0, 5) is
        // fine, since shape creation reduces it to a unit direction, but (0, 0, 0) is refused
        // there.
        thisOf<StaticPlaneColliderComponent>(call)->_normal = v;
      }
      return returnNone();
    }),
    KW_NATIVE("get_Distance", {
      auto* c = thisOf<StaticPlaneColliderComponent>(call);
      return returnFloat(result, c != nullptr ? c->_distance : 0.0f);
    }),
    KW_NATIVE("set_Distance", {
      if (auto* c = thisOf<StaticPlaneColliderComponent>(call)) c->_distance = floatOf(call, 1);
      return returnNone();
    }),
};
// A distance of 0 is a valid plane and is also the answer when there is no component, so a script
// cannot tell the two apart from get_Distance alone.
KW_BINDING_NATIVE_TABLE(kPlaneNatives, "StaticPlaneColliderComponentBindings", kPlaneEntries);

}  // namespace

// Every registration joins three things: the binding class, its native table and the collider
// class it binds. A new binding needs its own table, a registration here and a line in the install
// function below.
KW_REGISTER_CLASS(ColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kColliderNatives),
                  KW_BINDING_BINDS(ColliderComponent, ColliderComponentBindings))
KW_REGISTER_CLASS(BoxColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kBoxNatives),
                  KW_BINDING_BINDS(BoxColliderComponent, BoxColliderComponentBindings))
KW_REGISTER_CLASS(CylinderColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kCylinderNatives),
                  KW_BINDING_BINDS(CylinderColliderComponent, CylinderColliderComponentBindings))
KW_REGISTER_CLASS(ModelColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kModelColliderNatives),
                  KW_BINDING_BINDS(ModelColliderComponent, ModelColliderComponentBindings))
KW_REGISTER_CLASS(SphereColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSphereNatives),
                  KW_BINDING_BINDS(SphereColliderComponent, SphereColliderComponentBindings))
KW_REGISTER_CLASS(StaticPlaneColliderComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kPlaneNatives),
                  KW_BINDING_BINDS(StaticPlaneColliderComponent, StaticPlaneColliderComponentBindings))

void installColliderBindingClasses() {
  // Passes the address of getClassMetaSafe without calling it, next to the class name as text. The
  // string and the function have to name the same class.
  installFrameworkClass("ColliderComponentBindings", &ColliderComponentBindings::getClassMetaSafe);
  installFrameworkClass("BoxColliderComponentBindings", &BoxColliderComponentBindings::getClassMetaSafe);
  installFrameworkClass("CylinderColliderComponentBindings", &CylinderColliderComponentBindings::getClassMetaSafe);
  installFrameworkClass("ModelColliderComponentBindings", &ModelColliderComponentBindings::getClassMetaSafe);
  installFrameworkClass("SphereColliderComponentBindings", &SphereColliderComponentBindings::getClassMetaSafe);
  installFrameworkClass("StaticPlaneColliderComponentBindings",
                        &StaticPlaneColliderComponentBindings::getClassMetaSafe);
}
