#pragma once

#include "components/component/component.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "framework/entity/entity.h"
#include "script/system/system_object.h"
#include "scripting/component/dotnet_component.h"

// The game's small components and data classes.

// Ties the end of the entity's spline to another entity: at
// post-initialisation it appends two control points to the entity's
// SplineFollowComponent, and every update (and once then) it puts the last
// two points at the end entity's world position with its rotation angles in
// its parent's space. A spline with fewer than two points, an entity
// without a spline follower and an end that does not resolve (an entity
// that left the level) are left as they are.
#define KW_FIELDS_AttachSplineComponent(F) \
  F(_attachEndPoint, ::Core::kwHandleMetaField, ::Core::kwRefersTo<Entity>())

class AttachSplineComponent : public Component {
  KW_CLASS(AttachSplineComponent, Component, KW_FIELDS_AttachSplineComponent)
 public:
  explicit AttachSplineComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onPostInitialize() override;
  void onUpdate(float seconds) override;
  // Moves the last two points to the end entity (see above).
  void attachEnd();

  Core::kwHandle _attachEndPoint;
};

// One shader file to precompile (a KWZ object file the build follows).
#define KW_FIELDS_ShaderDependencyObject(F)                                                    \
  F(_path, ::Core::kwStringMetaField,                                                          \
    ::Core::kwFieldAttribute<::InstalledExtensionAttribute>{                                   \
        [](::InstalledExtensionAttribute* a) { a->_value = ::Core::kwStringRef("kwz"); }},     \
    ::Core::kwFieldAttribute<::FileDependencyAttribute>{})

class ShaderDependencyObject : public Core::kwObject {
  KW_CLASS(ShaderDependencyObject, Core::kwObject, KW_FIELDS_ShaderDependencyObject)
 public:
  explicit ShaderDependencyObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _path;
};

class ShaderDependencyList : public Core::kwTObjectList<ShaderDependencyObject> {
  KW_CLASS_VIA(ShaderDependencyList, Core::kwObjectList, Core::kwTObjectList<ShaderDependencyObject>, KW_NO_FIELDS)
  explicit ShaderDependencyList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<ShaderDependencyObject>(pool) {}
};

// The shader files of a level, listed for precompilation (data for the
// content pipeline).
#define KW_FIELDS_ShaderPrecompileComponent(F) \
  F(_shaderList, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<ShaderDependencyList>())

class ShaderPrecompileComponent : public Component {
  KW_CLASS(ShaderPrecompileComponent, Component, KW_FIELDS_ShaderPrecompileComponent)
 public:
  explicit ShaderPrecompileComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  ShaderDependencyList* _shaderList = nullptr;  // counted
};

// Bases of game script classes whose behaviour lives in the scripts.
class TilePropertiesComponentBase : public DotNetComponent {
  KW_CLASS_MEMBERS(TilePropertiesComponentBase, DotNetComponent, DotNetComponent, KW_NO_FIELDS)
 public:
  explicit TilePropertiesComponentBase(Core::kwMemoryPool* pool = nullptr) : DotNetComponent(pool) {}
};

class HorizontalFieldObject : public DotNet::Object {
  KW_CLASS_MEMBERS(HorizontalFieldObject, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
