/*
 * Runs an effect frame in two halves. update ages the spawned effects, lets their primitives
 * spawn, cuts the instances into batches and calls each type's update function; finishUpdate waits
 * on the job counter, turns the batches into scene nodes and retires what has ended. Between the
 * halves the batches travel in three parallel lists per type, where entry k of the helper,
 * geometry and material lists is the same batch. Scene objects come from pools and stay in use
 * until the next update resets them. setCamera supplies the view values that the culling tests and
 * the view-order sort read, so it belongs before them.
 */
#include <algorithm>
#include <cmath>

#include "core/runtime/threads/job_queue.h"
#include "effects/vfx/vfx_clock.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_manager_support.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_type_registry.h"
#include "gfx/device/vertex_format.h"
#include "math/aa_box.h"
#include "math/aa_box_pool.h"
#include "render/attrs/attr.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/geometry_buffers.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"

// The manager's frame: the camera block, the effect clock and timelines,
// the spawn steps, the cutting of every type's instances into geometry
// batches and update jobs, and the building of the frame's scene objects.

namespace Vfx {

namespace {

// Near-zero tolerance: a loop no longer than this counts as having no length, and an effect whose
// age is below it is not yet retired for being empty.
constexpr float kZero = 5e-7f;
// Call-site text for the out-of-memory reports, which add the class name of the primitive type
// behind it.
constexpr const char* kAllocatePgh =
    "void Vfx::kwVfxManager::allocatePgh(Vfx::kwVfxPrimitiveInfo *, Vfx::kwVfxPrimitive *, "
    "Vfx::kwVfxPrimitiveInstance *, kwInt)";
constexpr const char* kBuildSceneGraph = "void Vfx::kwVfxManager::buildPrimitiveSceneGraph(Vfx::kwVfxPrimitiveInfo *)";
// Loop iterations of one step before the rest of a long overrun is taken
// at once.
constexpr int kLoopSteps = 8;

// Visits the occupied slots and skips null infos. The downcast is unchecked, so the table must
// hold nothing but primitive infos.
template <class F>
void forEachPrimitiveInfo(kwMetaObjectPrimitiveInfoHashTable* table, F&& visit) {
  if (table == nullptr) return;
  const int capacity = table->slotCount();
  for (int i = 0; i < capacity; ++i) {
    if (!table->isValid(i)) continue;
    if (kwVfxRuntimeObjectInfo* info = table->getValues()[i].get()) visit(static_cast<kwVfxPrimitiveInfo*>(info));
  }
}

// Zero has to be special-cased, because doubling it would never grow the list: 0 becomes 1, 64
// becomes 128.
void doubleCapacity(Core::kwDataList* list) {
  if (list == nullptr) return;
  const int capacity = list->getCapacity();
  list->setCapacity(capacity > 0 ? 2 * capacity : 1, list->getElementSize());
}

float lengthSquared(const Math::kwVec3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

// ---- The camera ----

void kwVfxManager::setCamera(const Math::kwMatrix44f& view, const Math::kwMatrix44f& projection) {
  _viewMatrix = view;
  // A view matrix that cannot be inverted leaves the camera at the origin, unrotated, so the
  // values derived below stay defined.
  if (_invViewMatrix.invertAffine(view) != Keel::kSuccess) _invViewMatrix.makeIdentity();
  _inverseViewQuaternion.setMatrix(_invViewMatrix);
  _viewPosition = _invViewMatrix.getTranslationVector();
  // This is the camera's +z axis in world space. The culling tests treat a negative dot product
  // with it as in front, so it points backwards, away from the scene.
  _invViewMatrix.transformVector(Math::kwVec3f(0.0f, 0.0f, 1.0f), _viewDirection);
  _projectionMatrix = projection;
  // A perspective projection takes w from z through this element. When it is about zero, as in an
  // orthographic projection, there is no view cone to test against, so culling is turned off.
  _doSkipCulling = _skipCulling || std::fabs(projection.m[2][3]) <= kZero;
  _viewProjectionMatrix.multiply(view, projection);
  // Half-angles of the view, horizontal and vertical. The cone around both has s as the sine of
  // its half-angle: with m[0][0] = m[1][1] = 2 each squared sine is 0.2, so s is about 0.632 and
  // _viewConeCos2 is 0.6.
  const float h = std::atan2(1.0f, projection.m[0][0]);
  const float v = std::atan2(1.0f, projection.m[1][1]);
  const float s = std::sqrt(std::sin(h) * std::sin(h) + std::sin(v) * std::sin(v));
  // For wide views the two squared sines can add up to more than 1, which asin cannot take. The
  // clamp then gives a cosine of about 0, a cone that opens to the whole half-space in front.
  const float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
  const float c = std::cos(std::asin(clamped));
  _viewConeCos2 = c * c;
  // Offset per unit of sphere radius. Moving the cone's apex back by radius / s pushes its sides
  // outwards by the radius, so a sphere can be tested by its centre alone.
  _viewAdjust = Math::kwVec3f(_viewDirection.x / s, _viewDirection.y / s, _viewDirection.z / s);
}

// Tests the sphere's centre against the cone from setCamera after moving the apex back for the
// radius. With a squared cosine of 0.6, a centre 10 ahead and 9 aside fails at radius 0 (100
// against 108.6) but passes at radius 1 (about 134.1 against 129.1).
bool kwVfxManager::isVisible(const Math::kwVec3f& centre, float radius) const {
  if (_doSkipCulling) return true;
  const Math::kwVec3f apex(_viewPosition.x + radius * _viewAdjust.x, _viewPosition.y + radius * _viewAdjust.y,
                           _viewPosition.z + radius * _viewAdjust.z);
  const Math::kwVec3f d(centre.x - apex.x, centre.y - apex.y, centre.z - apex.z);
  const float k = d.dot(_viewDirection);
  // The sign of k has to be checked separately, since squaring it would also accept the mirrored
  // cone behind the camera. Comparing squares avoids a square root.
  return k <= 0.0f && k * k > _viewConeCos2 * lengthSquared(d);
}

// Stricter than isVisible, and with the opposite sense: true means do not draw. Besides the cone
// test it drops spheres that are too small for their distance or too far away.
bool kwVfxManager::isDebugSphereCulled(const Math::kwVec3f& centre, float radius) const {
  if (_doSkipCulling) return false;
  const Math::kwVec3f toCentre(centre.x - _viewPosition.x, centre.y - _viewPosition.y, centre.z - _viewPosition.z);
  // Culls when the radius is under a hundredth of the distance to the camera: a sphere of radius 1
  // goes once it is more than 100 units away.
  if (radius * radius < lengthSquared(toCentre) * 1e-4f) return true;
  const Math::kwVec3f apex(_viewPosition.x + radius * _viewAdjust.x, _viewPosition.y + radius * _viewAdjust.y,
                           _viewPosition.z + radius * _viewAdjust.z);
  const Math::kwVec3f v(centre.x - apex.x, centre.y - apex.y, centre.z - apex.z);
  const float vv = lengthSquared(v);
  // 9e6 is 3000 squared; the distance is measured from the shifted apex, not from the camera
  // itself.
  if (vv >= 9e6f) return true;
  const float d = _viewDirection.dot(v);
  if (d > 0.0f) return true;
  return d * d <= vv * _viewConeCos2;
}

// Takes two opposite corners in local space and tests the sphere that has the transformed diagonal
// as its diameter.
bool kwVfxManager::isDebugBoxCulled(const Math::kwVec3f& a, const Math::kwVec3f& b,
                                    const Math::kwMatrix44f& matrix) const {
  Math::kwVec3f points[2] = {a, b};
  matrix.transformPoints(points, points, 2);
  const Math::kwVec3f centre((points[0].x + points[1].x) * 0.5f, (points[0].y + points[1].y) * 0.5f,
                             (points[0].z + points[1].z) * 0.5f);
  const Math::kwVec3f span(points[0].x - points[1].x, points[0].y - points[1].y, points[0].z - points[1].z);
  // The tiny addend keeps the square root's argument above zero when both corners coincide.
  const float radius = 0.5f * std::sqrt(lengthSquared(span) + 1.1754944e-38f);
  if (_doSkipCulling) return false;
  return isDebugSphereCulled(centre, radius);
}

// ---- The frame ----

void kwVfxManager::update(float dt) {
  _preUpdateCalled = true;
  ++_frameCount;
  _timeInfo->_delta = dt;
  _timeInfo->_time = kwVfxWrappedAdd(_timeInfo->_time, dt);
  _outOfMemory = false;
  _outOfMemoryCallSite = Core::kwStringRef();
  // Must come before any new batch is made: it takes back the last frame's nodes, geometries and
  // boxes, which the scene has been using until now.
  resetFrameObjects();
  // allocatePgh raises this flag when a helper list is full, and the growth waits until here,
  // where buildPrimitiveSceneGraph has already emptied the lists. The lists of every primitive
  // type grow, not just the one that overflowed. With fixed pools the flag stays set and nothing
  // grows.
  if (_expandPghLists && !_ownedPoolsFixed) {
    _expandPghLists = false;
    forEachPrimitiveInfo(_primitiveInfoTable, [](kwVfxPrimitiveInfo* info) {
      doubleCapacity(info->_pghList);
      doubleCapacity(info->_geometryList);
      doubleCapacity(info->_materialList);
    });
  }
  // Bolts move first: the effects read them.
  if (_boltInfoTable != nullptr) {
    for (int i = 0; i < _boltInfoTable->slotCount(); ++i) {
      if (!_boltInfoTable->isValid(i)) continue;
      kwVfxRuntimeObjectInfo* info = _boltInfoTable->getValues()[i].get();
      if (info == nullptr) continue;
      kwVfxForEachTaken(info->_runtimePool,
                   [this](unsigned char* element) { reinterpret_cast<kwVfxBolt*>(element)->update(this); });
    }
  }
  spawnQueuedEffects();
  // The index moves on only when the effect stays, because a removal can put another effect at i.
  // The count is read again on each pass, as the list can change during the walk.
  for (int i = 0; i < _effects->getCount();) {
    kwVfxSpawnedEffect* spawned = _effects->getAt(i);
    if (spawned->isHardKilled()) {
      _effects->removeUnordered(i);
      releaseSpawnedEffect(spawned);
    } else {
      // Set just for the length of this call, so that it names the effect being updated and is
      // null otherwise.
      _reportingEffect = spawned->_source;
      updateSpawnedEffect(spawned);
      _reportingEffect = nullptr;
      ++i;
    }
    // Effects spawned meanwhile (death effects, sub-effects) get their
    // primitives in this frame.
    if (_queuedForSpawn->getCount() > 0) spawnQueuedEffects();
  }
  forEachPrimitiveInfo(_primitiveInfoTable, [this](kwVfxPrimitiveInfo* info) {
    // Types that state a vertex count per instance are cut into geometry batches. The others get
    // one update call over their whole primitive list, starting at helper 0.
    if (kwVfxIntOf(info->_runtimeType, "getVertsPerInstance", 0) >= 1) {
      submitPrimitiveJobs(info);
      return;
    }
    auto update = kwVfxFindFunction<kwVfxUpdateFunction>(info->_runtimeType, "update");
    if (update != nullptr && info->_primitiveList != nullptr && info->_primitiveList->getCount() > 0) {
      update(this, info->_pghList, info->_primitiveList, 0, 0, info->_primitiveList->getCount());
    }
  });
}

// Settles the age first (loop wrap or jump), then lets each primitive spawn at that age, and
// advances the age last. A loop end above zero is what makes an effect loop.
void kwVfxManager::updateSpawnedEffect(kwVfxSpawnedEffect* spawned) {
  const kwVfxEffect* effect = spawned->_source;
  const float end = effect != nullptr ? kwVfxFiniteTime(effect->_loopEnd) : 0.0f;
  const float start = effect != nullptr ? kwVfxFiniteTime(effect->_loopStart) : 0.0f;
  const bool looping = kwVfxIsLater(end, 0.0f);
  const bool softKilled = spawned->isSoftKilled();
  bool jumped = false;
  bool looped = false;
  // A reference, so the wraps and jumps below change the effect's own age.
  float& age = spawned->_age;
  if (looping) {
    if (softKilled) {
      // A soft-killed loop makes no further pass: its age skips to the loop's end and runs on from
      // there, so what lies after the end can play out.
      if (kwVfxIsLater(end, age)) {
        age = end;
        jumped = true;
      }
    } else {
      // Back to the loop's start by what the age ran past its end, as often
      // as it is still past it; a loop without length steps once, and a
      // long overrun of a short loop is taken at once.
      const float length = kwVfxWrappedDifference(end, start);
      // With a loop from 1 to 3, age 3.5 is 0.5 over and becomes 1.5. With a loop from 0 to 1 and
      // age 10.5, eight steps bring it to 2.5; the ninth takes fmod(1.5, 1) and lands on 0.5.
      for (int steps = 0; kwVfxIsLater(age, end); ++steps) {
        const float over = kwVfxWrappedDifference(age, end);
        looped = true;
        if (steps == kLoopSteps && length > kZero) {
          age = kwVfxWrappedAdd(start, std::fmod(over, length));
          break;
        }
        age = kwVfxWrappedAdd(start, over);
        // Without a positive length a step does not bring the age below the end, so the loop would
        // never finish.
        if (!(length > kZero)) break;
      }
    }
  }
  const float delta = _timeInfo->_delta;
  for (int i = 0; i < spawned->getCount(); ++i) {
    kwVfxPrimitive* primitive = spawned->getAt(i);
    const kwVfxPrimitiveData* data = primitive->_source;
    if (data == nullptr) continue;
    const float spawnTime = kwVfxFiniteTime(data->_spawnTime);
    const float lifeSpan = kwVfxFiniteTime(data->_lifeSpan);
    // Age as a fraction of the primitive's life: spawn time 1, life span 2 and age 2 give 0.5. It
    // is below 0 before the spawn time and above 1 after the end; a primitive without a life span
    // stays at 0.
    const float t = kwVfxIsLater(lifeSpan, 0.0f) ? kwVfxWrappedDifference(age, spawnTime) / lifeSpan : 0.0f;
    // The wrap splits the frame's spawning in two: first the counter runs up to the loop's end,
    // then it restarts at the loop's start. For a loop from 1 to 3 on a primitive with spawn time
    // 0 and life span 4, that is up to 0.75, then from 0.25. The reverse order would lose the tail
    // of the pass.
    if (looped && primitive->_spawnRate != nullptr) {
      primitive->_spawnRate->accumulateTo(kwVfxWrappedDifference(end, spawnTime) / lifeSpan);
      primitive->_spawnRate->resetAt(kwVfxWrappedDifference(start, spawnTime) / lifeSpan);
    }
    // Restarts the counter one frame step before the loop's end, so the stretch the age skipped is
    // not counted as spawning time.
    if (jumped && primitive->_spawnRate != nullptr) {
      primitive->_spawnRate->resetAt(kwVfxWrappedDifference(kwVfxWrappedDifference(end, spawnTime), delta) /
                                     lifeSpan);
    }
    // A soft kill stops spawning, except in a looping effect for primitives whose instances have a
    // finite life. Culling stops it in either case. spawn is called even when not allowed, and is
    // told so.
    const bool allowed =
        (!softKilled || (looping && !data->infiniteInstanceLifeSpan())) && !primitive->isCulled();
    primitive->spawn(this, t, allowed);
  }
  // Advanced after the spawning, so the primitives saw the age at the start of the step, while
  // finishSpawnedEffect judges by the age at its end.
  age = kwVfxWrappedAdd(age, delta);
}

// Walks the primitives in list order, closing a batch when it is full or the next primitive cannot
// share it, and groups runs of primitives into jobs. With a capacity of 4, one primitive of 10
// instances gives batches of 4, 4 and 2, and its fifth and ninth instances carry the advance flag.
void kwVfxManager::submitPrimitiveJobs(kwVfxPrimitiveInfo* info) {
  kwVfxPrimitiveList* primitives = info->_primitiveList;
  if (primitives == nullptr || primitives->getCount() == 0) return;
  const Core::kwMetaObject* type = info->_runtimeType;
  const int vpi = kwVfxIntOf(type, "getVertsPerInstance", 0);
  auto uniqueFunction = kwVfxFindFunction<kwVfxBoolFunction>(type, "instancesGetUniquePgh");
  const bool unique = uniqueFunction != nullptr && uniqueFunction();
  const int bufferSize = kwVfxIntOf(type, "getSpuPghBufferSize", 65536);
  const int perJob = kwVfxIntOf(type, "getInstancesPerJob", 256);
  auto update = kwVfxFindFunction<kwVfxUpdateFunction>(type, "update");
  if (update == nullptr) return;
  const int vertexSize = _pgb != nullptr && _pgb->_vertexFormat != nullptr ? static_cast<int>(_pgb->_vertexFormat->_vertexSize) : 0;
  const int64_t perInstance = static_cast<int64_t>(vpi) * vertexSize;
  // Instances whose vertices fit one buffer: 65536 bytes with 4 vertices of 32 bytes each give
  // 512. With an unknown vertex size, or an instance larger than the buffer, a batch holds one
  // instance.
  int capacity = perInstance > 0 ? static_cast<int>(bufferSize / perInstance) : 1;
  if (capacity < 1) capacity = 1;

  int open = 0;            // instances in the open batch
  int jobInstances = 0;    // instances in the open job
  int jobPrimitives = 0;   // primitives in the open job
  int jobBatches = 0;      // batches closed in the open job
  int firstBatch = 0;      // the open job's first batch
  int firstPrimitive = 0;  // the open job's first primitive
  bool advanceNext = false;
  kwVfxPrimitive* previous = nullptr;
  kwVfxPrimitiveInstance* previousInstance = nullptr;
  // The jobs are submitted once the walk has made every batch of the type:
  // a job's kernel reads the helper list, which the walk appends to.
  _jobRanges.clear();
  auto submit = [&]() {
    _jobRanges.push_back(JobRange{firstBatch, firstPrimitive, jobPrimitives});
    firstBatch += jobBatches;
    firstPrimitive += jobPrimitives;
    jobInstances = 0;
    jobPrimitives = 0;
    jobBatches = 0;
  };
  for (int p = 0; p < primitives->getCount(); ++p) {
    kwVfxPrimitive* primitive = primitives->getAt(p);
    kwVfxPrimitiveInstanceList* instances = primitive->_instances;
    const int count = instances != nullptr ? instances->getCount() : 0;
    if (count == 0) {
      // Empty primitives still count towards the job, because a job is a contiguous range of the
      // primitive list and the next job's first index is summed from these counts.
      ++jobPrimitives;
      continue;
    }
    if (open >= 1) {
      // A primitive joins the open batch only if it fits as a whole. One larger than the capacity
      // starts its own batch and is split in the instance loop below.
      if (primitive->useSamePgh(previous) && static_cast<int64_t>(count) + open <= capacity) {
        // Its instances continue the open batch.
      } else {
        // The batch belongs to the primitives before this one, so it is closed with the last of
        // them and its last instance.
        allocatePgh(info, previous, previousInstance, open * vpi);
        advanceNext = true;
        open = 0;
        ++jobBatches;
        // perJob is a threshold rather than a cap: the job is cut only here, between two
        // primitives, so it can hold more instances than that.
        if (jobInstances > perJob) {
          // A new job begins at its first helper.
          advanceNext = false;
          submit();
        }
      }
    }
    ++jobPrimitives;
    for (int k = 0; k < count; ++k) {
      kwVfxPrimitiveInstance* instance = (*instances)[k];
      // The first instance after a closed batch tells the type's update to move on to the next
      // helper. The flag is written for every instance, which also clears the last frame's value.
      instance->setAdvancePgh(advanceNext);
      advanceNext = false;
      ++open;
      ++jobInstances;
      if (open >= capacity || unique) {
        allocatePgh(info, primitive, instance, open * vpi);
        advanceNext = true;
        open = 0;
        ++jobBatches;
      }
      previousInstance = instance;
    }
    previous = primitive;
  }
  // jobBatches is not raised for this batch, since no later job needs to start after it.
  if (open >= 1) allocatePgh(info, previous, previousInstance, open * vpi);
  // The open job, also when its last batch closed with its last instance.
  if (jobInstances >= 1) submit();
  for (const JobRange& job : _jobRanges) update(this, info->_pghList, primitives, job.firstPgh, job.firstPrimitive, job.count);
}

// Either adds one entry to each of the type's three lists or, when the list or a pool is
// exhausted, adds to none of them, so their indices stay in step.
void kwVfxManager::allocatePgh(kwVfxPrimitiveInfo* info, kwVfxPrimitive* primitive, kwVfxPrimitiveInstance* instance,
                               int vertexCount) {
  Sg::kwProcGeometryHelperList* helpers = info->_pghList;
  const char* className = kwVfxClassNameOf(info->_runtimeType);
  if (helpers == nullptr || helpers->getCount() >= helpers->getCapacity()) {
    _expandPghLists = true;
    recordOutOfMemory("_pghPoolSize", "%s %s", kAllocatePgh, className);
    return;
  }
  // An exhausted pool drops the batch as a full list does (its instances
  // update without a helper).
  Sg::kwGeometry* geometry = _geometryPool != nullptr ? _geometryPool->allocate() : nullptr;
  Sg::kwProcGeometryHelper* helper = geometry != nullptr && _pghPool != nullptr ? _pghPool->allocate() : nullptr;
  if (helper == nullptr) {
    // The geometry goes back at once, as no list would refer to it. The report names the pool that
    // ran out.
    if (geometry != nullptr) _geometryPool->deallocate(geometry);
    recordOutOfMemory(geometry == nullptr ? "_geoAndMaterialPoolSize" : "_pghPoolSize", "%s %s", kAllocatePgh,
                      className);
    return;
  }
  Attrs::kwGeometryAttr* attr = nullptr;
  const bool bound = _pgb != nullptr && _pgb->beginGeometry(vertexCount - 2, &attr, helper) == 0 && attr != nullptr;
  if (bound) {
    geometry->_attributes->append(attr);
    primitive->addLooseAttrs(geometry, instance, this);
    helpers->append(helper);
  } else {
    // The builder had no room for the batch (the frame's dynamic vertex
    // memory): its instances update without a helper. Without a visual
    // context (a run that draws nothing) no batch is built, and nothing
    // ran out.
    if (_pgb != nullptr && !_pgb->buildsNothing())
      recordOutOfMemory("Gfx/@dynamicVertexBufferSize", "%s %s", kAllocatePgh, className);
    // The null holds the batch's place, so that later helpers still line up with their geometries
    // and materials; buildPrimitiveSceneGraph skips it.
    helpers->append(nullptr);
  }
  info->_geometryList->append(geometry);
  info->_materialList->append(primitive->getMaterial());
}

void kwVfxManager::finishUpdate() {
  _preUpdateCalled = false;
  // Must come first: the code below reads helper bounds and releases primitives that running jobs
  // may still be using.
  Core::jqWait(_batchCounter);
  forEachPrimitiveInfo(_primitiveInfoTable, [this](kwVfxPrimitiveInfo* info) { buildPrimitiveSceneGraph(info); });
  // Only now can the helpers go back, after the scene graph has read them and dropped them from
  // the lists.
  if (_pghPool != nullptr) _pghPool->deallocateAll();
  for (int i = 0; i < _effects->getCount();) {
    kwVfxSpawnedEffect* spawned = _effects->getAt(i);
    finishSpawnedEffect(spawned);
    if (spawned->isHardKilled()) {
      _effects->removeUnordered(i);
      releaseSpawnedEffect(spawned);
    } else {
      ++i;
    }
  }
  // Carried out after the walk over the effects, so the list is not emptied while it is being
  // iterated.
  if (_killAllSpawnedEffectsQueued) {
    _killAllSpawnedEffectsQueued = false;
    releaseAllSpawnedEffects();
  }
  drawDebugVisualization();
}

// Closes each batch's geometry, gives it a bounding box, puts it under a material node if it has a
// material and hangs it below the type's root. The three lists are left empty for the next frame.
void kwVfxManager::buildPrimitiveSceneGraph(kwVfxPrimitiveInfo* info) {
  Sg::kwProcGeometryHelperList* helpers = info->_pghList;
  Sg::kwGeometryList* geometries = info->_geometryList;
  Sg::kwFxMaterialHandleList* materials = info->_materialList;
  if (geometries == nullptr || helpers == nullptr || materials == nullptr) return;
  // Tells the next resetFrameObjects that this root has children to drop.
  if (geometries->getCount() > 0) info->_shouldClearSceneRoot = true;
  const float r = _maxProcGeometryRadius;
  const int n = geometries->getCount();
  for (int k = 0; k < n; ++k) {
    Sg::kwGeometry* geometry = geometries->getAt(k);
    Sg::kwProcGeometryHelper* helper = k < helpers->getCount() ? (*helpers)[k] : nullptr;
    if (helper == nullptr) continue;  // the builder refused the batch: nothing to draw
    if (_pgb != nullptr && geometry->_attributes->getCount() > 0) {
      auto* attr = static_cast<Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(geometry->_attributes->getCount() - 1));
      _pgb->endGeometry(attr, helper);
      const float* lo = helper->_boundsMin;
      const float* hi = helper->_boundsMax;
      // Inverted bounds mean that nothing set them; such a geometry gets no box but still joins
      // the scene.
      if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) {
        Math::kwAABox* box = _boundingBoxPool != nullptr ? _boundingBoxPool->allocate() : nullptr;
        if (box == nullptr) {
          recordOutOfMemory("_pghPoolSize", "%s %s", kBuildSceneGraph, kwVfxClassNameOf(info->_runtimeType));
          continue;  // the batch's geometry is not drawn this frame
        }
        // The bounds are widened on every side by the manager's radius: with r = 0.5, a span from
        // 1 to 3 becomes 0.5 to 3.5.
        box->_min = Math::kwVec3f(lo[0] - r, lo[1] - r, lo[2] - r);
        box->_max = Math::kwVec3f(hi[0] + r, hi[1] + r, hi[2] + r);
        Core::kwObjectReplaceRef(geometry->_bound, box);
        geometry->_bound = box;
      }
    }
    Sg::kwNode* node = geometry;
    Core::kwHandle& material = (*materials)[k];
    if (!material.isNull()) {
      Sg::kwFxMaterialNode* materialNode = _materialNodePool != nullptr ? _materialNodePool->allocate() : nullptr;
      if (materialNode == nullptr) {
        recordOutOfMemory("_geoAndMaterialPoolSize", "%s %s", kBuildSceneGraph, kwVfxClassNameOf(info->_runtimeType));
        continue;
      }
      materialNode->_materialInstance = material;
      materialNode->appendChild(geometry);
      node = materialNode;
    }
    info->_sceneRoot->appendChild(node);
  }
  helpers->setCount(0);
  geometries->removeAll();
  materials->setCount(0);
  // Attached anew each frame, since resetFrameObjects empties the manager's scene roots.
  if (Sg::kwGroup* root = getSceneRoot(info->_runtimeType)) root->appendChild(info->_sceneRoot);
}

// Retires the primitives that are done, then marks the effect itself killed if it is empty or has
// lost a bolt. finishUpdate checks the hard-kill flag right after, so such an effect goes in the
// same frame.
void kwVfxManager::finishSpawnedEffect(kwVfxSpawnedEffect* spawned) {
  const kwVfxEffect* effect = spawned->_source;
  const float end = effect != nullptr ? kwVfxFiniteTime(effect->_loopEnd) : 0.0f;
  const bool looping = kwVfxIsLater(end, 0.0f);
  const bool softKilled = spawned->isSoftKilled();
  for (int i = 0; i < spawned->getCount();) {
    kwVfxPrimitive* primitive = spawned->getAt(i);
    primitive->postUpdate(this);
    const kwVfxPrimitiveData* data = primitive->_source;
    const bool over =
        data == nullptr || kwVfxIsLater(spawned->_age, kwVfxWrappedAdd(kwVfxFiniteTime(data->_spawnTime),
                                                                       kwVfxFiniteTime(data->_lifeSpan)));
    // Nothing retires while instances live. Without a loop, either a soft kill or the end of the
    // life span is enough. In a loop both are needed, because until the soft kill the age can
    // return to before the primitive's end.
    const bool retire = !primitive->hasLiveInstances() &&
                        ((!looping && (softKilled || over)) || (looping && softKilled && over));
    if (retire) {
      // This extra reference keeps the primitive alive between its removal from the effect and the
      // end of releasePrimitive.
      Core::kwObjectAddRef(primitive);
      spawned->removeUnordered(i);
      releasePrimitive(primitive);
      Core::kwObjectRelease(primitive);
    } else {
      ++i;
    }
  }
  // The age test spares an effect that is empty but has not aged yet.
  if (spawned->getCount() == 0 && std::fabs(spawned->_age) >= kZero) {
    spawned->_flagStorage = static_cast<int8_t>(spawned->_flagStorage | kVfxHardKilled);
  }
  // One invalid bolt of the two is enough; a bolt that was never set does not count. Anything
  // other than a hard kill here becomes a soft kill, which lets live instances finish.
  if (effect != nullptr && effect->_invalidBoltBehavior != InvalidBoltBehavior::kContinue) {
    const bool invalid = (spawned->_bolt1 != nullptr && !spawned->_bolt1->_isValid) ||
                         (spawned->_bolt2 != nullptr && !spawned->_bolt2->_isValid);
    if (invalid) {
      spawned->_flagStorage = static_cast<int8_t>(
          spawned->_flagStorage |
          (effect->_invalidBoltBehavior == InvalidBoltBehavior::kHardKill ? kVfxHardKilled : kVfxSoftKilled));
    }
  }
}

// Works from the roots down to the boxes, so that parents let go of their children before the
// children's pool slots are freed for reuse.
void kwVfxManager::resetFrameObjects() {
  if (_sceneRoot != nullptr) _sceneRoot->removeAllChildren();
  if (_sceneRootTable != nullptr) {
    for (int i = 0; i < _sceneRootTable->slotCount(); ++i) {
      if (!_sceneRootTable->isValid(i)) continue;
      if (Sg::kwGroup* group = _sceneRootTable->getValues()[i].get()) group->removeAllChildren();
    }
  }
  forEachPrimitiveInfo(_primitiveInfoTable, [](kwVfxPrimitiveInfo* info) {
    if (info->_shouldClearSceneRoot && info->_sceneRoot != nullptr) info->_sceneRoot->removeAllChildren();
  });
  if (_materialNodePool != nullptr) {
    kwVfxForEachTaken(_materialNodePool, [](unsigned char* element) {
      auto* node = reinterpret_cast<Sg::kwFxMaterialNode*>(element);
      // The pool slots are reused, so a taken node has to give up its material and children by
      // hand before the pool takes it back.
      node->_materialInstance.release();
      node->removeAllChildren();
    });
    _materialNodePool->deallocateAll();
  }
  if (_geometryPool != nullptr) {
    kwVfxForEachTaken(_geometryPool, [](unsigned char* element) {
      auto* geometry = reinterpret_cast<Sg::kwGeometry*>(element);
      if (geometry->_attributes != nullptr) geometry->_attributes->removeAll();
      geometry->removeAllChildren();
      // Has to happen before the box pool is reset below, while the box it points to is still in
      // use.
      Core::kwObjectReleaseAndClear(geometry->_bound);
    });
    _geometryPool->deallocateAll();
  }
  if (_boundingBoxPool != nullptr) _boundingBoxPool->deallocateAll();
}

// Runs after the effects have been retired, so it draws only those that remain. At level kNone it
// returns before attaching the debug root, which resetFrameObjects has already detached, so old
// debug geometry disappears.
void kwVfxManager::drawDebugVisualization() {
  if (_debugVisualizationLevel == DebugVisualizationLevel::kNone) return;
  for (Sg::kwDebugGeometryBuffer* buffer : {_debugLineBuffer, _debugTriBuffer}) {
    if (buffer == nullptr) continue;
    buffer->_vertexCapacity = 100000;
    buffer->begin(0);
  }
  Core::kwObject* selectedEffect = _selectedEffect.getObject();
  Core::kwObject* selectedPrimitive = _selectedPrimitive.getObject();
  for (int i = 0; i < _effects->getCount(); ++i) {
    kwVfxSpawnedEffect* spawned = _effects->getAt(i);
    // Below kAll only the selected effect is drawn, and kPrimitive narrows that to its selected
    // primitive.
    if (_debugVisualizationLevel != DebugVisualizationLevel::kAll && spawned->_source != selectedEffect) continue;
    for (int p = 0; p < spawned->getCount(); ++p) {
      kwVfxPrimitive* primitive = spawned->getAt(p);
      const kwVfxPrimitiveData* data = primitive->_source;
      if (data == nullptr || !data->isVisible()) continue;
      if (_debugVisualizationLevel == DebugVisualizationLevel::kPrimitive && data != selectedPrimitive) continue;
      primitive->drawDebugGeometry(this);
    }
  }
  if (_debugSceneRoot == nullptr) return;
  _debugSceneRoot->removeAllChildren();
  for (Sg::kwDebugGeometryBuffer* buffer : {_debugLineBuffer, _debugTriBuffer}) {
    if (buffer == nullptr) continue;
    if (Sg::kwOverrideAttrSet* node = buffer->flush()) {
      _debugSceneRoot->appendChild(node);
      // The parent now holds the node, so the reference that flush returned is given up.
      node->release();
    }
  }
  if (_sceneRoot != nullptr) _sceneRoot->appendChild(_debugSceneRoot);
}

// ---- Placed instances in view order ----

void kwVfxSortPlacedInstances(const kwVfxManager* manager, kwVfxPrimitiveInstanceList* instances, SortMode mode) {
  // Entries must be placed instances, since the casts below are unchecked. Any mode other than
  // none and back to front sorts nearest first.
  if (manager == nullptr || instances == nullptr || mode == kSortNone) return;
  for (kwVfxPrimitiveInstance* instance : *instances) {
    auto* placed = static_cast<kwVfxPlacedPrimitiveInstance*>(instance);
    const Math::kwVec3f d(placed->_worldPosition.x - manager->_viewPosition.x,
                          placed->_worldPosition.y - manager->_viewPosition.y,
                          placed->_worldPosition.z - manager->_viewPosition.z);
    // Squared distance sorts the same way as distance, without a square root. Keys are stored
    // first so that the comparisons only read them; instances with equal keys may end up in either
    // order.
    placed->_sortKey = lengthSquared(d);
  }
  auto key = [](const kwVfxPrimitiveInstance* i) { return static_cast<const kwVfxPlacedPrimitiveInstance*>(i)->_sortKey; };
  if (mode == kSortBackToFront) {
    std::sort(instances->begin(), instances->end(),
              [&key](const kwVfxPrimitiveInstance* a, const kwVfxPrimitiveInstance* b) { return key(a) > key(b); });
  } else {
    std::sort(instances->begin(), instances->end(),
              [&key](const kwVfxPrimitiveInstance* a, const kwVfxPrimitiveInstance* b) { return key(a) < key(b); });
  }
}

}  // namespace Vfx
