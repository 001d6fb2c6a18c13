#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/random_state.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "math/vec4.h"

// The effect system's runtime objects, made by an effect manager from the
// data when an effect is spawned and recycled through its pools: the
// spawned-effect record, bolts, primitives with their instance lists, spawn
// locations and spawn rates, all reflected so that the debug GUI, the
// live-edit tool and the scripts can inspect running effects. None of them
// is stored in effect files.
//
// Each class publishes the named functions the manager's type registry
// finds through the class chain (vfx_type_registry.h): registerVfxType and
// getDataType on every class, getTypeInfoTable on the family roots and the
// primitive's geometry figures and update; the virtual operations below are
// what the manager, the update batches and the owning primitives call.

namespace Math {
class kwAABox;
}  // namespace Math

namespace Sg {
class kwFxMaterial;
class kwGeometry;
class kwGroup;
class kwNode;
class kwProcGeometryHelperList;
class kwTransform;
struct kwProcGeometryHelper;
}  // namespace Sg

namespace Vfx {

class kwVfxManager;
class kwVfxPrimitiveInfo;
class kwVfxPrimitiveList;
struct kwVfxPlacedPrimitiveInstance;
struct kwVfxPrimitiveInstance;
class kwVfxPrimitiveInstanceList;
struct kwVfxTrailInstance;
class kwVfxSpawnLocation;
class kwVfxSpawnLocationList;
class kwVfxSpawnRate;
class kwVfxSpawnedEffect;

// Base of every runtime effect object; abstract, no fields.
class kwVfxRuntimeObject : public Core::kwObject {
  KW_CLASS(kwVfxRuntimeObject, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit kwVfxRuntimeObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
};

// ---- Bolts ----

#define KW_FIELDS_kwVfxBolt(F)                                                                       \
  F(_matrix, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Vfx::kwVfxIdentity()))                \
  F(_orientation, ::Math::kwQuaternionfMetaField, ::Core::kwDefault(::Math::kwQuaternionf(0, 0, 0, 1))) \
  F(_velocity, ::Math::kwVec3fMetaField)                                                             \
  F(_scale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                       \
  F(_hasUpdated, ::Core::kwBoolMetaField)                                                            \
  F(_isValid, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                      \
  F(_isCulled, ::Core::kwBoolMetaField)                                                              \
  F(_keepScale, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                    \
  F(_keepVisibility, ::Core::kwBoolMetaField, ::Core::kwDefault(true))

Math::kwMatrix44f kwVfxIdentity();

// The placement an effect rides on. A plain bolt stays where it was
// placed; classes that follow something move it in update.
class kwVfxBolt : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxBolt, kwVfxRuntimeObject, KW_FIELDS_kwVfxBolt)
 public:
  explicit kwVfxBolt(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) { _matrix.makeIdentity(); }

  // activateWithEffect without an effect.
  virtual void activate(kwVfxManager* manager);
  // The identity placement, valid, not culled, not yet placed; with an
  // effect its bolt-scale and bolt-visibility settings, without one both
  // kept. The velocity stays as it was.
  virtual void activateWithEffect(kwVfxManager* manager, kwVfxEffect* effect);
  virtual void deactivate(kwVfxManager* /*manager*/) {}
  // Once per frame while the bolt is in use, before the effects update.
  virtual void update(kwVfxManager* /*manager*/) {}

  // The rotation part of the matrix becomes the orientation; with
  // _keepScale the matrix is kept whole and the scale is the cube root of
  // the magnitude of its 3x3 determinant (a mirrored matrix keeps its
  // mirror in the matrix), otherwise the matrix is the rotation with the
  // translation and the scale 1.
  void setMatrix(const Math::kwMatrix44f& matrix);
  // setMatrix, then, from the second placement on, the velocity from the
  // change of translation over *dt seconds (zero for a step of about 0).
  void setMatrixAndVelocity(const Math::kwMatrix44f& matrix, const float* dt);

  Math::kwMatrix44f _matrix;                                // world matrix
  Math::kwQuaternionf _orientation{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec3f _velocity{0.0f, 0.0f, 0.0f};                // units per second
  float _scale = 1.0f;
  bool _hasUpdated = false;
  bool _isValid = true;
  bool _isCulled = false;
  bool _keepScale = true;
  bool _keepVisibility = true;
};

// ---- Primitives ----

#define KW_FIELDS_kwVfxPrimitive(F)                                                                      \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPrimitiveData>())              \
  F(_instances, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxPrimitiveInstanceList))           \
  F(_lastSpawn, ::Math::kwVec3fMetaField)                                                                \
  F(_spawnRate, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnRate>())               \
  F(_updateBatchCounter, ::Core::kwStaticMetaField,                                                      \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{&::Core::kwStaticStorage<                             \
        &::Vfx::kwVfxPrimitive::_updateBatchCounter, &::Vfx::kwVfxPrimitive::_classMeta, ::Core::kwIntMetaField>})

// A primitive runs one primitive data object: its instances, the spawn
// rate that says how many are born per step. Abstract.
//
// Instances are records of the type's instance pool (kwVfxPrimitiveInstance
// and what the kind appends); _instances holds them in birth order. The
// virtual operations are the kind's part of the manager's work: the
// manager activates and deactivates a primitive, calls spawn once a frame
// (which ages the instances and makes new ones) and updateInstance on
// every live instance from the update batches (a job-queue worker or the
// owner thread), which may write only the instance and the geometry
// helper it is given.
class kwVfxPrimitive : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxPrimitive, kwVfxRuntimeObject, KW_FIELDS_kwVfxPrimitive)
 public:
  explicit kwVfxPrimitive(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}

  // The order of the type's primitive list (address order here; kinds
  // that share geometry order by material).
  virtual bool sortsBefore(const kwVfxPrimitive* other) const { return this < other; }
  // Keeps the data, makes the spawn rate of its spawn-rate data and sizes
  // the instance list; 0 on success, 1 when something could not be had
  // (the manager then releases the primitive).
  virtual int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data);
  // Gives back the spawn rate and every instance and drops the data.
  virtual void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info);
  // The common start of an instance's life: its life span drawn from the
  // manager's generator, its age the fraction of this step it has lived,
  // its animated frames started, its generator a copy of the manager's.
  virtual void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction);
  virtual void deactivateInstance(kwVfxManager* /*manager*/, kwVfxPrimitiveInstance* /*instance*/) {}
  // Ages the instances, then (when allowed and t lies in [0, 1)) makes
  // the new ones the spawn rate asks for.
  virtual void spawn(kwVfxManager* manager, float t, bool allowed);
  virtual void drawDebugGeometry(kwVfxManager* /*manager*/) const {}
  virtual void setBolts(kwVfxBolt* /*bolt1*/, kwVfxBolt* /*bolt2*/) {}
  virtual void setSpawnLayers(uint16_t /*layers*/) {}
  // A culled primitive makes no instances this frame.
  virtual bool isCulled() const { return false; }
  // Render attributes of a batch, added to the batch's geometry.
  virtual void addLooseAttrs(Sg::kwGeometry* /*geometry*/, kwVfxPrimitiveInstance* /*instance*/,
                             kwVfxManager* /*manager*/) {}
  // Once a frame after the update batches.
  virtual void postUpdate(kwVfxManager* /*manager*/) {}
  // The common update head: the batch flag cleared, the animated frames
  // moved on. The helper is null when the instance writes no vertices.
  virtual void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                              kwVfxPrimitiveInstance* instance);
  virtual bool hasLiveInstances() const;
  virtual Core::kwHandle getMaterial() { return Core::kwHandle(); }  // the empty material handle
  virtual void extendBounds(Math::kwAABox* /*bounds*/, kwVfxPrimitiveInstance* /*instance*/) {}
  // Where an instance is and how fast it moves (a death effect is spawned
  // there): the identity and no velocity here.
  virtual void getInstanceTransform(kwVfxManager* manager, kwVfxPrimitiveInstance* instance,
                                    Math::kwMatrix44f& matrix, Math::kwVec3f& velocity);
  // May this primitive's instances continue the previous primitive's
  // batch of geometry?
  virtual bool useSamePgh(const kwVfxPrimitive* /*previous*/) const { return false; }
  virtual float getSpawnRateScale() const { return 1.0f; }
  virtual void extendPghBounds(Sg::kwProcGeometryHelper* /*helper*/) {}
  // The first step of spawn: every instance one step older; those past
  // their life span die (spawning the data's death effect where they are)
  // unless the data gives its instances an endless life and aging is
  // allowed.
  virtual void ageInstances(kwVfxManager* manager, bool allowed);

  // The data's class: the key of the type's instance pool.
  Core::kwMetaObject* getDataClass() const;
  // The update of a type that writes no geometry: every instance of the
  // range updated on this thread without a helper.
  static void updateInline(kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                           kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count);

  kwVfxPrimitiveData* _source = nullptr;            // counted: the data this primitive runs
  kwVfxPrimitiveInstanceList* _instances = nullptr; // made with the object: the live instance records
  Math::kwVec3f _lastSpawn{0.0f, 0.0f, 0.0f};
  kwVfxSpawnRate* _spawnRate = nullptr;             // counted
  // The completion counter of every manager's update batches unless a
  // manager is given its own (kwVfxManager::_batchCounter); changed only
  // atomically, by the job queue.
  static inline int32_t _updateBatchCounter = 0;
};

#define KW_FIELDS_kwVfxLine(F)                                                                             \
  F(_startSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())     \
  F(_endSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())

// A flat ribbon between two points, each placed by its spawn location on
// one of the effect's two bolts (the start on the first, the end on the
// second) and moving in its bolt's coordinates with its own velocity,
// acceleration and drag. Widths, extent along the segment, roll, colour
// and opacity follow the data's curves over the instance's life; the
// ribbon faces the camera or keeps its roll about the segment. Line data
// without both spawn locations cannot start (activate answers 1). An
// instance writes 12 vertices (10 when it opens its helper): two strip
// pieces of four triangles around the ribbon's middle point.
class kwVfxLine : public kwVfxPrimitive {
  KW_CLASS(kwVfxLine, kwVfxPrimitive, KW_FIELDS_kwVfxLine)
 public:
  explicit kwVfxLine(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}

  // Different materials by their handles' keys, larger first; for one
  // material a primitive whose data keeps its geometry to itself first,
  // then by address.
  bool sortsBefore(const kwVfxPrimitive* other) const override;
  // The base steps, then both spawn locations (1 when either is missing
  // from the data or cannot be made).
  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  // The spawn locations (start, then end), then the base steps.
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  // The common start, the two points' spawn transforms relative to their
  // bolts, then the two velocities.
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  void drawDebugGeometry(kwVfxManager* manager) const override;
  // The start spawn location rides on bolt1, the end one on bolt2 (not
  // counted).
  void setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) override;
  // The start bolt is culled.
  bool isCulled() const override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  Core::kwHandle getMaterial() override;
  // The instance's two points as stored (bolt coordinates).
  void extendBounds(Math::kwAABox* bounds, kwVfxPrimitiveInstance* instance) override;
  // The same material and neither data keeps its geometry to itself.
  bool useSamePgh(const kwVfxPrimitive* previous) const override;
  // With _spawnByDistance the start bolt's speed, otherwise 1.
  float getSpawnRateScale() const override;
  // The two bolts' translations, unless either bolt is culled.
  void extendPghBounds(Sg::kwProcGeometryHelper* helper) override;

  // The bolts of the two points (null without them).
  kwVfxBolt* startBolt() const;
  kwVfxBolt* endBolt() const;

  kwVfxSpawnLocation* _startSpawnLocation = nullptr;  // counted
  kwVfxSpawnLocation* _endSpawnLocation = nullptr;    // counted
};

// A camera-facing ribbon along the cubic Bezier curve from the start point
// to the end point through the instance's two handles (points in their
// bolts' coordinates, scaled by the curve's length with _scaleHandles).
// The end points stay where their spawn transforms put them; the width
// runs linearly from the start width to the end width. 18 samples: 38
// vertices (36 when it opens its helper).
class kwVfxBezier : public kwVfxLine {
  KW_CLASS(kwVfxBezier, kwVfxLine, KW_NO_FIELDS)
 public:
  explicit kwVfxBezier(Core::kwMemoryPool* pool = nullptr) : kwVfxLine(pool) {}
  // The line's start, then the two handles.
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  // The spawn locations, then the handles as boxes and lines.
  void drawDebugGeometry(kwVfxManager* manager) const override;
};

// An open tube (or a part of one) between the two points: rings of 24
// points around both ends joined by one strip, the radii from the widths
// scaled by the bolts, the arc from the two arc quadratics. The end points
// stay where their spawn transforms put them. 50 vertices (48 when it
// opens its helper), also as a placeholder at the origin while it is
// invisible or too thin.
class kwVfxCylinder : public kwVfxLine {
  KW_CLASS(kwVfxCylinder, kwVfxLine, KW_NO_FIELDS)
 public:
  explicit kwVfxCylinder(Core::kwMemoryPool* pool = nullptr) : kwVfxLine(pool) {}
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
};

#define KW_FIELDS_kwVfxDecal(F) \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())

// A texture projected onto the scene inside an oriented box: each instance
// places its box (from its spawn location on the first or the second bolt,
// at birth or, locked to the bolt, every frame), draws the box's twelve
// triangles (14 vertices into a helper of its own) and hands the shader,
// through its own decal matrix attribute, the view-to-box matrix, the
// current frame's texture scale and offset and the box's u axis. Decal
// data without a spawn location cannot start (activate answers 1).
class kwVfxDecal : public kwVfxPrimitive {
  KW_CLASS(kwVfxDecal, kwVfxPrimitive, KW_FIELDS_kwVfxDecal)
 public:
  explicit kwVfxDecal(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}
  // Different materials by their handles' keys, larger first; otherwise by
  // address.
  bool sortsBefore(const kwVfxPrimitive* other) const override;
  // The base steps, then the spawn location of the data's spawn-location
  // data (1 when there is none or it cannot be made).
  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  // The spawn location first, then the base steps.
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  // The common start, the box placed, an attribute from the manager's pool
  // (none when the pool is empty: the instance is never drawn).
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  // The attribute back to its pool.
  void deactivateInstance(kwVfxManager* manager, kwVfxPrimitiveInstance* instance) override;
  // The spawn location rides on bolt2 with _useSecondBolt, else on bolt1.
  void setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) override;
  // The instance's attribute just before the geometry's last attribute.
  void addLooseAttrs(Sg::kwGeometry* geometry, kwVfxPrimitiveInstance* instance, kwVfxManager* manager) override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  Core::kwHandle getMaterial() override;
  bool useSamePgh(const kwVfxPrimitive* /*previous*/) const override { return false; }

  // The sphere the view-cone test takes for a box of those eight world
  // corners (in the corner order of the box): centred on the box, its
  // radius half the box's longest space diagonal, so that it holds all
  // eight corners.
  static void boundingSphere(const Math::kwVec4f corners[8], Math::kwVec3f& centre, float& radius);

  kwVfxSpawnLocation* _spawnLocation = nullptr;  // counted: places the box
};

#define KW_FIELDS_kwVfxPlacedPrimitive(F)                                                                  \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())          \
  F(_intervalPrimitive, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPlacedPrimitive>())    \
  F(_motionPath, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwTransform>())

// Instances that are points in space with a position, a velocity and an
// orientation: each is born on the spawn location's bolt, then flies under
// its velocity, acceleration and drag, may orbit an axis, follow a motion
// path, face the camera and spawn a death effect where it dies; an interval
// primitive spawns its own instances along them. It draws nothing itself:
// the model, sprite, sub-effect and trail derive from it.
//
// Data without a spawn location does not start (activate answers 1). The
// batches call updateInstance and computeInstanceMatrix on the workers;
// they write only the instance and its two generators.
class kwVfxPlacedPrimitive : public kwVfxPrimitive {
  KW_CLASS(kwVfxPlacedPrimitive, kwVfxPrimitive, KW_FIELDS_kwVfxPlacedPrimitive)
 public:
  explicit kwVfxPlacedPrimitive(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}

  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  // Ages and makes instances, spawns the interval primitive's along them,
  // then sorts the instances by their distance when the data asks.
  void spawn(kwVfxManager* manager, float t, bool allowed) override;
  void drawDebugGeometry(kwVfxManager* manager) const override;
  void setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) override;
  bool isCulled() const override;
  void postUpdate(kwVfxManager* manager) override;
  // The common update and one motion step.
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  bool hasLiveInstances() const override;
  void extendBounds(Math::kwAABox* bounds, kwVfxPrimitiveInstance* instance) override;
  // The instance matrix and the world velocity (the velocity scale taken
  // from a copy of the instance's generator, so that calls outside the
  // batches leave its draws as they were).
  void getInstanceTransform(kwVfxManager* manager, kwVfxPrimitiveInstance* instance, Math::kwMatrix44f& matrix,
                            Math::kwVec3f& velocity) override;
  float getSpawnRateScale() const override;
  void extendPghBounds(Sg::kwProcGeometryHelper* helper) override;
  void ageInstances(kwVfxManager* manager, bool allowed) override;
  // Run on the interval primitive: its instances for this step along
  // every instance of parent, each parent with its own spawn remainder.
  virtual void spawnIntervalInstances(kwVfxManager* manager, kwVfxPlacedPrimitive* parent, bool allowed);

  // One motion step of dt seconds: acceleration, drag, then the position
  // (and a velocity-relative orientation) moves on.
  void integrateMotion(kwVfxManager* manager, kwVfxPlacedPrimitiveInstance* instance,
                       const kwVfxPlacedPrimitiveData* data, float dt) const;
  // The instance's world matrix at its normalised life t (billboards face
  // the camera); writes _worldPosition, leaves _transformRng as it was.
  void computeInstanceMatrix(Math::kwMatrix44f& out, kwVfxManager* manager, float t,
                             kwVfxPlacedPrimitiveInstance* instance) const;
  // The turn about the rotation axis (and the orbit it makes) and the
  // motion path's offset, applied to the orientation q and position p.
  void applyRotationAndPath(kwVfxManager* manager, float t, kwVfxPlacedPrimitiveInstance* instance,
                            const kwVfxPlacedPrimitiveData* data, const Sg::kwTransform* path,
                            Math::kwQuaternionf& q, Math::kwVec3f& p) const;
  // The path's matrix at the fraction f of s seconds (of the path's own
  // duration unless the data uses its own); false without a path or with
  // the path disabled.
  static bool getMotionPathMatrix(const kwVfxPlacedPrimitiveData* data, const Sg::kwTransform* path,
                                  Math::kwMatrix44f& out, float seconds, float fraction);
  // Resolves the data's motion path from its model and node names.
  static void loadMotionPath(kwVfxPlacedPrimitiveData* data);

  // The data as placed data (null for data of another kind).
  const kwVfxPlacedPrimitiveData* placedData() const {
    return _placed != nullptr && _placed == _source ? _placed : checkedPlacedData();
  }
  const kwVfxPlacedPrimitiveData* checkedPlacedData() const;
  // The bolt the instances are placed on (null without spawn location or
  // bolt).
  kwVfxBolt* spawnBolt() const;

  kwVfxSpawnLocation* _spawnLocation = nullptr;         // counted: holds the bolt the instances are placed on
  kwVfxPlacedPrimitive* _intervalPrimitive = nullptr;   // counted: spawns along this primitive's instances
  Sg::kwTransform* _motionPath = nullptr;               // counted: its animation is the motion path
  // The data as placed data, checked once by activate (placedData answers
  // it while it is still the data held).
  const kwVfxPlacedPrimitiveData* _placed = nullptr;
};

#define KW_FIELDS_kwVfxModel(F)                                                   \
  F(_sceneRoot, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGroup))         \
  F(_modelRoot, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwNode>())

// Copies of a model: every instance hangs a chain of its own (override
// set with a colour, a transform on the record's matrix, a time transform)
// over the shared model, under the primitive's group, which sits under the
// type's scene root while the primitive is visible and its bolt not culled.
// The chains are built and emptied on the main thread; the batches write
// only the record's matrix, its colour and its time.
class kwVfxModel : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxModel, kwVfxPlacedPrimitive, KW_FIELDS_kwVfxModel)
 public:
  explicit kwVfxModel(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  void deactivateInstance(kwVfxManager* manager, kwVfxPrimitiveInstance* instance) override;
  void spawn(kwVfxManager* manager, float t, bool allowed) override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  Sg::kwGroup* _sceneRoot = nullptr;  // made with the object: every instance chain hangs under it
  Sg::kwNode* _modelRoot = nullptr;   // counted: the model's scene graph
};

// A textured, coloured quad (or a convex outline cut from the texture) for
// every instance, placed by the instance matrix: at most 10 vertices of a
// triangle strip per instance. Sprites of one material share geometry
// batches unless one asks for its own.
class kwVfxSprite : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxSprite, kwVfxPlacedPrimitive, KW_NO_FIELDS)
 public:
  explicit kwVfxSprite(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  bool sortsBefore(const kwVfxPrimitive* other) const override;
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  Core::kwHandle getMaterial() override;
  bool useSamePgh(const kwVfxPrimitive* previous) const override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  // The data as sprite data, checked once by activate.
  const kwVfxSpriteData* _sprite = nullptr;
};

#define KW_FIELDS_kwVfxSubEffect(F)                                                                        \
  F(_bolt2, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>(), ::Core::kwNotCounted())  \
  F(_pairBolt, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                       \
  F(_lastEffect, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnedEffect>())                \
  F(_chainLength, ::Core::kwIntMetaField)                                                                   \
  F(_maxChainLength, ::Core::kwIntMetaField)                                                                \
  F(_spawnLayers, ::Core::kwUnsignedShortMetaField)

// A whole child effect for every instance, on a bolt of the instance's own
// that follows it while the child lives, alone or chained: in a head chain
// each new child runs between the new instance's bolt and the previous
// one's, in a tail chain the previous child's free end moves onto the new
// instance's bolt; a run of a drawn length ends and a new one begins.
//
// The batches only record each instance's transform; the child bolts are
// placed from it in postUpdate, after the manager's wait for the batches,
// so the children's own batches read their bolts as placed in the frame
// before, whichever worker ran what. Children are taken within the
// budget's spawned-effect capacity, also when the pools may grow: an
// effect that spawns itself stops when that capacity is used.
class kwVfxSubEffect : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxSubEffect, kwVfxPlacedPrimitive, KW_FIELDS_kwVfxSubEffect)
 public:
  explicit kwVfxSubEffect(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  int activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) override;
  void deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) override;
  void setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) override;
  void setSpawnLayers(uint16_t layers) override { _spawnLayers = layers; }
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;
  void deactivateInstance(kwVfxManager* manager, kwVfxPrimitiveInstance* instance) override;
  // Places every live child's bolt where its instance was at the update,
  // then the placed step.
  void postUpdate(kwVfxManager* manager) override;

  // Starts a new chain run.
  void resetChain(kwVfxManager* manager);
  // The child's second bolt by the data's _secondBolt (b itself when a new
  // bolt cannot be had).
  kwVfxBolt* getSecondBolt(kwVfxManager* manager, kwVfxEffect* effect, kwVfxBolt* b, const Math::kwMatrix44f& m);

  kwVfxBolt* _bolt2 = nullptr;     // not counted: the parent effect's second bolt
  kwVfxBolt* _pairBolt = nullptr;  // counted: the bolt of the current run's last child, or null
  Core::kwHandle _lastEffect;      // the child spawned by the last instance, or empty
  int32_t _chainLength = 0;        // instances born in the current run
  int32_t _maxChainLength = 0;     // the current run's maximum number of children
  uint16_t _spawnLayers = 0;       // passed to every child
};

// A ribbon behind every instance through the points it recorded over the
// last trail length: a ring of 10 points with ages and smoothed tangents
// in the record, drawn as cubic Bezier segments sampled at 61 places, two
// vertices each (124 per instance with the strip joins).
class kwVfxTrail : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxTrail, kwVfxPlacedPrimitive, KW_NO_FIELDS)
 public:
  static constexpr int kSamples = 61;
  explicit kwVfxTrail(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  bool sortsBefore(const kwVfxPrimitive* other) const override;
  void initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) override;
  Core::kwHandle getMaterial() override;
  bool useSamePgh(const kwVfxPrimitive* previous) const override;
  void updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      kwVfxPrimitiveInstance* instance) override;

  // Ages the points, drops the oldest past the trail length, records a new
  // one when the one behind the newest is a segment old, moves the newest.
  static void advancePoints(const Math::kwMatrix44f& m, kwVfxTrailInstance* instance, const kwVfxTrailData* data,
                            float dt);
  // The newest point at the matrix's translation, with the smoothed
  // tangent (kept as it was for a step of 0) and its width direction.
  static void setHeadPoint(const Math::kwMatrix44f& m, float dt, kwVfxTrailInstance* instance,
                           const kwVfxTrailData* data);
  // The 61 sample positions (and width directions when asked) over the
  // drawn span, newest first, and the texture step along the ribbon. The
  // trail has at least two points and a drawable length.
  static void sampleTrail(Math::kwVec3f positions[kSamples], Math::kwVec3f* directions, float& textureStep,
                          const kwVfxTrailInstance* instance, const kwVfxTrailData* data);
};

// ---- Spawn locations ----

#define KW_FIELDS_kwVfxSpawnLocation(F)                                                                    \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocationData>())             \
  F(_bolt, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>(), ::Core::kwNotCounted())

// Where a primitive's instances are born, relative to the bolt the owning
// primitive gives it: a random offset and turn inside the data's ranges;
// the volumetric kinds then pick a point of their shape (and, when asked,
// turn the instance's z axis along the surface normal), the composite kind
// hands over to one of its children. Every draw comes from the generator
// passed in (normally the new instance's).
class kwVfxSpawnLocation : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxSpawnLocation, kwVfxRuntimeObject, KW_FIELDS_kwVfxSpawnLocation)
 public:
  explicit kwVfxSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}

  virtual void activate(kwVfxManager* manager, kwVfxSpawnLocationData* data);
  virtual void deactivate(kwVfxManager* manager);
  // Composes the spawn transform onto matrix (matrix = L x matrix) and adds
  // the nominal offset (the middle of the position range) to point. Six
  // full draws for the offsets, then the kind's own.
  virtual void getSpawnTransform(kwVfxManager* manager, Utils::kwRandomState& random, float t,
                                 Math::kwMatrix44f& matrix, Math::kwVec3f& point);
  // The offsets, the orientation range and the shape at the bolt's matrix,
  // as debug shapes of the manager's debug drawer.
  virtual void drawDebugGeometry(kwVfxManager* manager, const Math::kwMatrix44f& matrix);
  virtual void drawShape(kwVfxManager* /*manager*/, const Math::kwMatrix44f& /*matrix*/,
                         const Math::kwVec4f& /*colour*/) {}

  // The offset step shared by every kind.
  void applyOffsets(Utils::kwRandomState& random, Math::kwMatrix44f& matrix, Math::kwVec3f& point) const;

  kwVfxSpawnLocationData* _source = nullptr;  // counted
  kwVfxBolt* _bolt = nullptr;                 // not counted
};

inline kwVfxBolt* kwVfxPlacedPrimitive::spawnBolt() const {
  return _spawnLocation != nullptr ? _spawnLocation->_bolt : nullptr;
}

// A shape to spawn on; abstract.
class kwVfxVolumetricSpawnLocation : public kwVfxSpawnLocation {
  KW_CLASS(kwVfxVolumetricSpawnLocation, kwVfxSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxVolumetricSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocation(pool) {}
  // The offsets, then a point of the shape: moved to it, or (with
  // _applyNormal) framed by the surface normal there.
  void getSpawnTransform(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwMatrix44f& matrix,
                         Math::kwVec3f& point) override;
  // A point of the shape and the unit normal there, in the spawn frame
  // (here: the origin, normal zero).
  virtual void samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwVec3f& point,
                           Math::kwVec3f& normal);
  const kwVfxVolumetricSpawnLocationData* volumetricData() const;
};

// On the six faces of a box, each face chosen in proportion to its area.
class kwVfxBoxSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxBoxSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxBoxSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
  void samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwVec3f& point,
                   Math::kwVec3f& normal) override;
  void drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix, const Math::kwVec4f& colour) override;
};

// On the side of a cylinder or cone standing on the world up axis.
class kwVfxCylindricalSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxCylindricalSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxCylindricalSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
  void samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwVec3f& point,
                   Math::kwVec3f& normal) override;
  void drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix, const Math::kwVec4f& colour) override;
};

// On a sphere (a band of it: the elevation and azimuth ranges).
class kwVfxSphericalSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxSphericalSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxSphericalSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
  void samplePoint(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwVec3f& point,
                   Math::kwVec3f& normal) override;
  void drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix, const Math::kwVec4f& colour) override;
};

#define KW_FIELDS_kwVfxCompositeSpawnLocation(F) \
  F(_children, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnLocationList))

// One of several child locations, picked at random per instance. The
// children are made with the composite and given back with it; a child
// that cannot be made is left out, and so is a child whose data already
// stands on the chain of composites being made (a composite among its own
// children) or lies deeper than kMaxDepth composites (both reported).
class kwVfxCompositeSpawnLocation : public kwVfxSpawnLocation {
  KW_CLASS(kwVfxCompositeSpawnLocation, kwVfxSpawnLocation, KW_FIELDS_kwVfxCompositeSpawnLocation)
 public:
  static constexpr int kMaxDepth = 16;
  explicit kwVfxCompositeSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocation(pool) {}
  void activate(kwVfxManager* manager, kwVfxSpawnLocationData* data) override;
  void deactivate(kwVfxManager* manager) override;
  void getSpawnTransform(kwVfxManager* manager, Utils::kwRandomState& random, float t, Math::kwMatrix44f& matrix,
                         Math::kwVec3f& point) override;
  void drawShape(kwVfxManager* manager, const Math::kwMatrix44f& matrix, const Math::kwVec4f& colour) override;
  kwVfxSpawnLocationList* _children = nullptr;  // made with the object
};

// ---- Spawn rates ----

#define KW_FIELDS_kwVfxSpawnRate(F)                                                                   \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnRateData>())            \
  F(_remainder, ::Core::kwFloatMetaField)                                                             \
  F(_random, ::Utils::kwRandomMetaField)

// How many instances a primitive makes in one step. The curves are
// evaluated on copies of _random, so a spawn rate keeps one random factor
// for its whole life; fractions of an instance carry over in _remainder.
// Abstract.
class kwVfxSpawnRate : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxSpawnRate, kwVfxRuntimeObject, KW_FIELDS_kwVfxSpawnRate)
 public:
  explicit kwVfxSpawnRate(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}

  // Keeps the data, clears the remainder, takes a copy of the manager's
  // generator and moves that generator on by one full draw.
  virtual void activate(kwVfxManager* manager, kwVfxSpawnRateData* data);
  virtual void deactivate(kwVfxManager* manager);
  // The instances to make in this step at the primitive's normalised time
  // t, with its spawn-rate scale and its live count: the rate plus the
  // remainder (a Poisson draw cut at 2 for small sputtering counts), then
  // the data's minimum and maximum live counts. The count never exceeds
  // limit (the instances the primitive's pool can still give): a NaN,
  // infinite or huge rate gives at most that many, a NaN none, and clears
  // the remainder. It may be 0 or negative.
  virtual int computeSpawnCount(kwVfxManager* manager, float t, float scale, int currentCount,
                                int limit = 0x7FFFFFFF);
  // Baseline changes when a looping effect wraps (the count kind's).
  virtual void accumulateTo(float /*t*/) {}
  virtual void resetAt(float /*t*/) {}
  // Instances for this step before scaling.
  virtual float getRate(kwVfxManager* /*manager*/, float /*t*/) { return 0.0f; }

  kwVfxSpawnRateData* _source = nullptr;  // counted
  float _remainder = 0.0f;                // the fraction of an instance carried to the next step
  Utils::kwRandomState _random;           // the rate's own generator
};

// Instances per second over the primitive's life.
class kwVfxRangedCurveSpawnRate : public kwVfxSpawnRate {
  KW_CLASS(kwVfxRangedCurveSpawnRate, kwVfxSpawnRate, KW_NO_FIELDS)
 public:
  explicit kwVfxRangedCurveSpawnRate(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRate(pool) {}
  float getRate(kwVfxManager* manager, float t) override;
};

#define KW_FIELDS_kwVfxRangedCurveSpawnCount(F) F(_previousCount, ::Core::kwFloatMetaField)

// The number of instances reached at each point of the life: a step makes
// what the curve rose above its highest value so far.
class kwVfxRangedCurveSpawnCount : public kwVfxSpawnRate {
  KW_CLASS(kwVfxRangedCurveSpawnCount, kwVfxSpawnRate, KW_FIELDS_kwVfxRangedCurveSpawnCount)
 public:
  explicit kwVfxRangedCurveSpawnCount(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRate(pool) {}
  void activate(kwVfxManager* manager, kwVfxSpawnRateData* data) override;
  void accumulateTo(float t) override;
  void resetAt(float t) override;
  float getRate(kwVfxManager* manager, float t) override;
  float _previousCount = 0.0f;
};

// ---- Lists ----

class kwVfxPrimitiveList : public Core::kwTObjectList<kwVfxPrimitive> {
  KW_CLASS_VIA(kwVfxPrimitiveList, Core::kwObjectList, Core::kwTObjectList<kwVfxPrimitive>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwVfxPrimitive>(pool) {}
};

class kwVfxSpawnLocationList : public Core::kwTObjectList<kwVfxSpawnLocation> {
  KW_CLASS_VIA(kwVfxSpawnLocationList, Core::kwObjectList, Core::kwTObjectList<kwVfxSpawnLocation>, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnLocationList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxSpawnLocation>(pool) {}
};

class kwVfxSpawnedEffectHandleList : public Core::kwSmartHandleList {
  KW_CLASS(kwVfxSpawnedEffectHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnedEffectHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

// Pointers to a primitive's instance records (plain memory from the
// instance pools, never counted).
class kwVfxPrimitiveInstanceList : public Core::kwTDataList<kwVfxPrimitiveInstance*> {
  KW_CLASS_VIA(kwVfxPrimitiveInstanceList, Core::kwDataList, Core::kwTDataList<kwVfxPrimitiveInstance*>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveInstanceList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTDataList<kwVfxPrimitiveInstance*>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

// ---- Spawned effects ----

// _flagStorage: [7..2 - | 1 _isHardKilled | 0 _isSoftKilled].
#define KW_VFX_BITS_kwVfxSpawnedEffect(F, M)                    \
  M(F, _isSoftKilled, _flagStorage, 0, 1, 0, nullptr)            \
  M(F, _isHardKilled, _flagStorage, 1, 1, 0, nullptr)

#define KW_FIELDS_kwVfxSpawnedEffect(F)                                                                      \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxEffect>(),                          \
    ::Core::kwConstructKindIs{::Core::kwConstructKindReset})                                                  \
  F(_age, ::Core::kwFloatMetaField)                                                                           \
  F(_bolt1, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                             \
  F(_bolt2, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                             \
  F(_spawnLayers, ::Core::kwUnsignedShortMetaField)                                                           \
  F(_flagStorage, ::Core::kwCharMetaField)                                                                    \
  KW_VFX_BITS_kwVfxSpawnedEffect(F, KW_VFX_BIT_FIELD)

// Bits of kwVfxSpawnedEffect::_flagStorage.
enum kwVfxSpawnedEffectFlags : uint8_t { kVfxSoftKilled = 1, kVfxHardKilled = 2 };

// One playing effect; its list holds the effect's runtime primitives. A
// reconstructed record drops _source (back to null) without touching the
// effect.
class kwVfxSpawnedEffect : public kwVfxPrimitiveList {
  KW_CLASS(kwVfxSpawnedEffect, kwVfxPrimitiveList, KW_FIELDS_kwVfxSpawnedEffect)
 public:
  explicit kwVfxSpawnedEffect(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveList(pool) {}
  bool isSoftKilled() const { return (_flagStorage & kVfxSoftKilled) != 0; }
  bool isHardKilled() const { return (_flagStorage & kVfxHardKilled) != 0; }

  kwVfxEffect* _source = nullptr;  // counted
  float _age = 0.0f;               // seconds since the spawn
  kwVfxBolt* _bolt1 = nullptr;     // counted
  kwVfxBolt* _bolt2 = nullptr;     // counted
  uint16_t _spawnLayers = 0;
  int8_t _flagStorage = 0;
  KW_VFX_BITS_kwVfxSpawnedEffect(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxSpawnedEffect)

class kwVfxSpawnedEffectList : public Core::kwTObjectList<kwVfxSpawnedEffect> {
  KW_CLASS_VIA(kwVfxSpawnedEffectList, Core::kwObjectList, Core::kwTObjectList<kwVfxSpawnedEffect>, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnedEffectList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxSpawnedEffect>(pool) {}
};

#define KW_FIELDS_kwVfxTimeInfo(F)            \
  F(_delta, ::Core::kwFloatMetaField)         \
  F(_time, ::Core::kwFloatMetaField)

// The manager's step and running time.
class kwVfxTimeInfo : public Core::kwObject {
  KW_CLASS(kwVfxTimeInfo, Core::kwObject, KW_FIELDS_kwVfxTimeInfo)
 public:
  explicit kwVfxTimeInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  float _delta = 0.0f;  // seconds of this step
  float _time = 0.0f;   // seconds, wrapping with the engine's clock
};

}  // namespace Vfx
