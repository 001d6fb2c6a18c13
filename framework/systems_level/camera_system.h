#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/named_object.h"
#include "core/runtime/text/string_ref.h"
#include "framework/registration/later_class_ref.h"
#include "framework/app/project.h"
#include "framework/registration/framework_enums.h"
#include "script/vm/method_call.h"
#include "framework/systems_level/game_system.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "render/camera/render_camera.h"

class Entity;

// The kinds of camera shake (the "CameraShakeType" enum).
enum CameraShakeType : int {
  CameraShake_None = 0,
  CameraShake_Normal = 1,
  CameraShake_Directional = 2,
  CameraShake_Random = 3,
};

// The level's render cameras, in the order they were listed.
class kwRenderCameraList : public Core::kwTObjectList<Render::kwRenderCamera> {
  KW_CLASS_VIA(kwRenderCameraList, Core::kwObjectList, Core::kwTObjectList<Render::kwRenderCamera>, KW_NO_FIELDS)
  explicit kwRenderCameraList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<Render::kwRenderCamera>(pool) {}
};

#define KW_CAMERA_STATIC(F, name, kind, ...)                                                     \
  F(name, Core::kwStaticMetaField,                                                               \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                  \
        &Core::kwStaticStorage<&CameraSystem::name, &CameraSystem::_classMeta, kind __VA_OPT__(, ) __VA_ARGS__>})

#define KW_FIELDS_CameraSystem(F)                                                                                  \
  KW_CAMERA_STATIC(F, _syncCameraWithMirabel, Core::kwBoolMetaField)                                               \
  F(_renderCameraList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwRenderCameraList>(), Core::kwConstruct(),     \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                \
  F(_activeCamera, Core::kwObjectRefMetaField, RefersToLater<Render::kwRenderCamera>(), Core::kwNotPersistent()) \
  F(_activeCameraEntity, Core::kwHandleMetaField, Core::kwRefersTo<Entity>(), Core::kwNotPersistent())             \
  F(_activeStyle, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraStyle>(), Core::kwNotPersistent())            \
  KW_CAMERA_STATIC(F, _lastRecentlyUsedCameraSystem, Core::kwObjectRefMetaField, Core::kwNotCounted)               \
  KW_CAMERA_STATIC(F, _currentViewProjMatrix, Math::kwMatrix44fMetaField)                                          \
  KW_CAMERA_STATIC(F, _currentInverseViewProjMatrix, Math::kwMatrix44fMetaField)                                   \
  KW_CAMERA_STATIC(F, _currentViewportSize, Math::kwVec2fMetaField)                                                \
  KW_CAMERA_STATIC(F, _currentScreenMid, Math::kwVec2fMetaField)                                                   \
  KW_CAMERA_STATIC(F, _currentInvScreenMid, Math::kwVec2fMetaField)                                                \
  KW_CAMERA_STATIC(F, _currentIsOrtho, Core::kwBoolMetaField)

// The level's cameras: the list of its render cameras, the active one and
// the entity whose camera component owns it, the chosen camera style, and
// the debug-menu entries that switch between them.
//
// The camera system that most recently made a camera active drives
// rendering: each frame it hands its active camera to the render context as
// "main" and publishes that camera's view, projection and viewport in the
// class-level fields, which every world-to-screen and screen-to-world
// conversion reads. A camera whose matrices do not invert, or whose viewport
// is empty, publishes nothing new (the last published values stay).
//
// Main thread only; the published fields are shared without locking.
class CameraSystem : public GameSystem {
  KW_CLASS(CameraSystem, GameSystem, KW_FIELDS_CameraSystem)
 public:
  explicit CameraSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  void userRelease() override;

  // Clears the last-used record when it is this system.
  void deinitialize() override;
  // The camera menu, the default choice, the style menu and the publication.
  void update(float step, ELiveEditState state) override;

  // Lists the camera unless that very object is listed (null: nothing).
  void addCamera(Render::kwRenderCamera* camera);
  // Unlists the camera's first entry; the active camera is cleared first.
  void removeCamera(Render::kwRenderCamera* camera);
  // The first listed camera of that name (exact, case-sensitive), with a
  // reference for the caller, or null.
  Render::kwRenderCamera* getCamera(const Core::kwStringRef& name) const;
  // Null clears the active camera and its entity. A listed camera becomes
  // active; an unlisted one changes nothing.
  void setActiveCamera(Render::kwRenderCamera* camera);
  // Every listed camera of that name in turn (the last one wins).
  void setActiveCamera(const Core::kwStringRef& name);
  // Points `_activeCameraEntity` at the first entity of the level whose
  // camera component owns the active camera, or empties it.
  void findActiveCameraEntity();
  // A new perspective camera named "Default" over the back buffer, listed
  // and made active.
  void addDefaultCameras();

  // Conversions through the published camera.
  // A world point in pixels, origin at the top left, y growing downwards.
  static Math::kwVec2f worldToScreen(const Math::kwVec3f& p);
  // A screen point in pixels with a normalised depth (-1 near, +1 far).
  static Math::kwVec3f screenToWorld(const Math::kwVec3f& s);
  // A new ray (pool 45) from the near to the far plane under the point,
  // held by one reference for the caller.
  static Math::kwRay* getCameraToWorldRay(const Math::kwVec2f& s);

  // Accessors of the bindings.
  Render::kwRenderCamera* getActiveCamera() const { return _activeCamera; }
  CameraStyle* getActiveStyle() const { return _activeStyle; }
  // Counted: the previous style is released.
  void setActiveStyle(CameraStyle* style);
  Entity* getActiveCameraEntity() const;
  static CameraSystem* getLastRecentlyUsedCameraSystem() { return _lastRecentlyUsedCameraSystem; }
  static bool getSyncCameraWithMirabel() { return _syncCameraWithMirabel; }
  static void setSyncCameraWithMirabel(bool on) { _syncCameraWithMirabel = on; }

  // Back to the values before any publication (tools and tests).
  static void resetPublished();

  static inline bool _syncCameraWithMirabel = false;
  kwRenderCameraList* _renderCameraList = nullptr;   // counted; made with the system
  Render::kwRenderCamera* _activeCamera = nullptr;   // counted
  Core::kwSmartHandle<Entity> _activeCameraEntity;
  CameraStyle* _activeStyle = nullptr;               // counted
  static inline CameraSystem* _lastRecentlyUsedCameraSystem = nullptr;  // not counted
  static Math::kwMatrix44f _currentViewProjMatrix;
  static Math::kwMatrix44f _currentInverseViewProjMatrix;
  static inline Math::kwVec2f _currentViewportSize{0.0f, 0.0f};
  static inline Math::kwVec2f _currentScreenMid{0.0f, 0.0f};
  static inline Math::kwVec2f _currentInvScreenMid{0.0f, 0.0f};
  static inline bool _currentIsOrtho = false;

 private:
  void makeActive(Render::kwRenderCamera* camera);
  void publish(const Render::kwRenderCamera& camera);
};

#define KW_FIELDS_Message(F) \
  F(_messageSender, Core::kwObjectRefMetaField, Core::kwRefersTo<Entity>())

// The base of the messages sent to entities.
class Message : public Core::kwObject {
  KW_CLASS(Message, Core::kwObject, KW_FIELDS_Message)
 public:
  explicit Message(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  Entity* _messageSender = nullptr;  // counted
};

#define KW_FIELDS_CameraShakeMessage(F)                                                                      \
  F(_shakeType, Core::kwEnumMetaField, Core::kwEnumOf{&getCameraShakeTypeMetaEnum},                             \
    Core::kwDefault<int>(CameraShake_None))                                                                  \
  F(_shakeDuration, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                           \
  F(_shakeAmount, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                             \
  F(_shakeSpeed, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                              \
  F(_shakeDirection, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 0.0f, 0.0f)))

// A shake for the receiving entity's camera; script-visible, with one
// getter and one setter per field.
class CameraShakeMessage : public Message {
  KW_CLASS(CameraShakeMessage, Message, KW_FIELDS_CameraShakeMessage)
 public:
  explicit CameraShakeMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}

  static int get_ShakeType_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int set_ShakeType_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int get_ShakeDuration_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int set_ShakeDuration_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int get_ShakeAmount_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int set_ShakeAmount_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int get_ShakeSpeed_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int set_ShakeSpeed_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int get_ShakeDirection_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int set_ShakeDirection_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);

  int _shakeType = CameraShake_None;
  float _shakeDuration = 1.0f;
  float _shakeAmount = 1.0f;
  float _shakeSpeed = 1.0f;
  Math::kwVec3f _shakeDirection{1.0f, 0.0f, 0.0f};
};

#define KW_FIELDS_SaffrelCameraSettings(F)                                                   \
  F(_name, Core::kwStringMetaField, Core::kwDefault(Core::kwStringRef("default")))           \
  F(_isExternallyControlled, Core::kwBoolMetaField)                                          \
  F(_horizontalFov, Core::kwFloatMetaField, Core::kwDefault(45.0f))                          \
  F(_isPerspective, Core::kwBoolMetaField, Core::kwDefault(true))                            \
  F(_position, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(-1.0f, 0.0f, 0.0f)))    \
  F(_right, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 0.0f, 0.0f)))        \
  F(_up, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f)))           \
  F(_at, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 1.0f, 0.0f)))           \
  F(_near, Core::kwFloatMetaField)                                                           \
  F(_far, Core::kwFloatMetaField)

// Camera settings records of the editor link; registered only.
class SaffrelCameraSettings : public Core::kwObject {
  KW_CLASS(SaffrelCameraSettings, Core::kwObject, KW_FIELDS_SaffrelCameraSettings)
 public:
  explicit SaffrelCameraSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _name{"default"};
  bool _isExternallyControlled = false;
  float _horizontalFov = 45.0f;
  bool _isPerspective = true;
  Math::kwVec3f _position{-1.0f, 0.0f, 0.0f};
  Math::kwVec3f _right{1.0f, 0.0f, 0.0f};
  Math::kwVec3f _up{0.0f, 0.0f, 1.0f};
  Math::kwVec3f _at{0.0f, 1.0f, 0.0f};
  float _near = 0.0f;
  float _far = 0.0f;
};

class SaffrelCameraSettingsList : public Core::kwTObjectList<SaffrelCameraSettings> {
  KW_CLASS_VIA(SaffrelCameraSettingsList, Core::kwObjectList, Core::kwTObjectList<SaffrelCameraSettings>, KW_NO_FIELDS)
  explicit SaffrelCameraSettingsList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<SaffrelCameraSettings>(pool) {}
};

#define KW_FIELDS_SaffrelFieldsAttribute(F) F(_value, Core::kwStringMetaField)

class SaffrelFieldsAttribute : public Core::kwObject {
  KW_CLASS(SaffrelFieldsAttribute, Core::kwObject, KW_FIELDS_SaffrelFieldsAttribute)
 public:
  explicit SaffrelFieldsAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};

#define KW_FIELDS_CameraMetaFunctionProvider(F)                                                          \
  F(_cameraSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<SaffrelCameraSettings>(), Core::kwConstruct(), \
    Core::kwReconstruct())

// Carries the camera meta function "getCameraSettingType" of the editor
// link (it does nothing) and the camera settings record.
class CameraMetaFunctionProvider : public Core::kwTSingleton<CameraMetaFunctionProvider> {
  KW_CLASS_VIA(CameraMetaFunctionProvider, Core::kwSingleton, Core::kwTSingleton<CameraMetaFunctionProvider>,
               KW_FIELDS_CameraMetaFunctionProvider)
 public:
  explicit CameraMetaFunctionProvider(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;
  virtual void initialize() {}
  static void getCameraSettingType() {}

  SaffrelCameraSettings* _cameraSettings = nullptr;  // counted; made with the provider
};
