#pragma once

#include <cstdint>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "effects/framework/vfx_budget.h"
#include "framework/systems_level/game_system.h"
#include "math/matrix44.h"
#include "math/vec3.h"

namespace Core {
class kwObjectDirectory;
}
namespace Vfx {
class kwVfxManager;
class kwVfxBolt;
}
namespace Render {
class kwModel;
}
class Entity;
class VfxSpawnedEffectDotNetHandle;

// ---- The system ----

#define KW_FIELDS_VfxSystem(F)                                                                                      \
  F(_manager, Core::kwObjectRefMetaField, Core::kwRefersTo<Vfx::kwVfxManager>(), Core::kwNotCounted(),              \
    Core::kwNotPersistent())                                                                                        \
  F(_name, Core::kwStringMetaField)                                                                                 \
  F(_renderClass, Core::kwStringMetaField, Core::kwDefault(Core::kwStringRef("vfx")))                              \
  F(_vfxSystemStat, Core::kwStatHandleMetaField, Core::kwNotPersistent())                                          \
  F(_outOfMemoryLastFrame, Core::kwBoolMetaField, Core::kwNotPersistent())                                         \
  F(_spawnFlags, Core::kwUnsignedShortMetaField, Core::kwNotPersistent())                                          \
  F(_vfxModel, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwModel>(), Core::kwNotCounted(),               \
    Core::kwNotPersistent())                                                                                        \
  F(_addedToRenderer, Core::kwBoolMetaField, Core::kwNotPersistent())

// A level's world ("vfx") or screen ("hud") effect system: one effect
// manager, drawn through a render-context model of the render class and
// following the camera of that name (else "main"); every spawn, kill and
// query of the framework, the components and the scripts goes through it.
class VfxSystem : public GameSystem {
  KW_CLASS(VfxSystem, GameSystem, KW_FIELDS_VfxSystem)
 public:
  explicit VfxSystem(Core::kwMemoryPool* pool = nullptr);

  void deinitialize() override;
  // The camera handed to the manager, then the manager's update (a zero
  // step in edit mode).
  void update(float step, ELiveEditState state) override;
  // A new manager sized by the budget (a default VfxBudget made in the
  // temporary pool and stored through the reference when it is null), the
  // model of the render class, the script handle pool, the name, the
  // device's spawn mask, and the manager switched on.
  virtual void initializeWithBudget(VfxBudget*& budget);
  void userRelease() override;

  // The manager's end of frame (the batches waited for, the geometry hung).
  void finishUpdate();
  // Puts the system's model into the render context or takes it out.
  void setEnabled(bool enabled);
  void setWind(const Math::kwVec3f& wind);
  Math::kwVec3f getWind() const;

  // The effect on a bolt that follows the entity (offset in its frame, with
  // its mean scale when asked), and on a second one that follows the second
  // entity when there is one. Empty without the effect, the entity or a bolt.
  Core::kwHandle spawnAttached(const Core::kwHandle& effect, Entity* entity, const Math::kwMatrix44f& offset,
                               bool useEntityScale, Entity* secondEntity, const Math::kwMatrix44f& secondOffset,
                               bool secondUseEntityScale);
  // The effect at a place given by position, angles (radians) and scale.
  Core::kwHandle spawnAt(const Core::kwHandle& effect, const Math::kwVec3f& position, const Math::kwVec3f& angles,
                         float scale);
  Core::kwHandle spawnBetween(const Core::kwHandle& effect, const Math::kwVec3f& position, const Math::kwVec3f& angles,
                              float scale, const Math::kwVec3f& secondPosition, const Math::kwVec3f& secondAngles,
                              float secondScale);
  // The effect on a bolt at the matrix and a second one at the manager's
  // debug bolt offset from it, with the given spawn mask.
  Core::kwHandle spawnAtMatrix(const Core::kwHandle& effect, const Math::kwMatrix44f& matrix, uint16_t mask);
  // Soft (it fades and ends when played out) or hard (it ends at the
  // manager's next update). Nothing for an empty or dead handle.
  void killEffect(const Core::kwHandle& handle, bool hard);
  // Removes and releases at once every spawned effect of every effect of
  // the directory (null: nothing).
  void releaseEffectsOfDirectory(Core::kwObjectDirectory* directory);
  void reportPoolSizes();
  void selectEffect(const char* effectName, const char* primitiveName);
  void setVisualizeDebugSetting(const char* text);
  void setDebugBoltOffset(const char* text);
  // The object registered under the name ("ns.name", or a bare name used
  // as both), counted (the caller releases it), or null.
  static Core::kwObject* findEffectByName(const char* name);

  // Spawned effects that have not ended.
  int getSpawnedCount() const;
  // The handle refers to a spawned effect that has not ended.
  static bool isLive(const Core::kwHandle& handle);
  Vfx::kwVfxManager* getManager() const { return _manager; }
  // The script handles: at most 64 exist; a handle that no script holds
  // any more is taken back. Null when all 64 are held (reported once a
  // system). Not counted for the caller.
  static constexpr int kScriptHandles = 64;
  VfxSpawnedEffectDotNetHandle* takeScriptHandle();
  // The spawn mask of a device kind.
  static uint16_t spawnFlagsForDevice(int deviceKind);
  // Effect batches run on the thread of the update (the managers made
  // from now on have their job queue off), for runs that compare frames.
  static void setInlineBatches(bool inlineBatches);
  static bool getInlineBatches();
  // Effects the managers of every system have spawned in this process.
  static long long getEffectsSpawned();

  Vfx::kwVfxManager* _manager = nullptr;                       // counted
  Core::kwStringRef _name;
  Core::kwStringRef _renderClass{"vfx"};
  int _vfxSystemStat = 0;
  bool _outOfMemoryLastFrame = false;
  uint16_t _spawnFlags = 0;
  Render::kwModel* _vfxModel = nullptr;  // counted
  bool _addedToRenderer = false;

 private:
  // Out of the render context; the handle pool, the model and the manager
  // released, in that order.
  void releaseAll();
  Vfx::kwVfxBolt* entityBolt(Entity* entity, const Math::kwMatrix44f& offset, bool useEntityScale);
  // Adds what the manager spawned since the last call to the process's count.
  void countSpawned();
  bool _reportedNoCamera = false;
  bool _tookVisualContext = false;  // from the update to its end (no draw thread)
  bool _outOfMemoryBeforeUpdate = false;  // a refusal between the last frame and this one's update
  bool _reportedHandlesHeld = false;
  std::vector<VfxSpawnedEffectDotNetHandle*> _scriptHandles;  // counted
  long long _spawnsCounted = 0;  // of the manager's spawned effects, those added to the process's count
};
