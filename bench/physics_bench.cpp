// 1,000 boxes dropped on a plane for 300 steps of 1/60 s, and 10,000 closest
// ray probes into them: through the physics system (its world built by the
// physics library, its contact-reporting dispatcher, Bullet's allocations
// in the engine's hooks, results as ProbeResult objects) against Bullet
// driven directly with the same world, configuration, shapes and step
// (allocating through the same process-wide hooks). The boxes carry a rigid
// body component as their user pointer, so the dispatcher classifies every
// pair; the components are not in a level, so no message is sent.

#include <benchmark/benchmark.h>

#include <vector>

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_world.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"

namespace {

// Each side has one pair of benchmarks: one builds a world, fills it through the same Scene and
// times the steps, the other settles the boxes first and times the rays. The engine's side reaches
// its world through a PhysicsSystem and the installed world layer, Bullet's side through
// DirectWorld. Every run calls startOnce before it makes a world, and Scene::clear while that
// world still exists.
constexpr int kBoxes = 1000;
constexpr int kSteps = 300;
constexpr int kRays = 10000;
constexpr float kStep = 1.0f / 60.0f;

// The benchmark functions each call this and may be entered many times, so the flag lets the
// set-up run once. The allocator goes in before any Bullet object exists, so that no block is
// freed through other hooks than it came from.
void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  installBulletAllocator();
  setPhysicsWorldLayer(&getBulletPhysicsWorldLayer());
}

// The boxes and the plane of one world.
struct Scene {
  btBoxShape box{btVector3(0.25f, 0.25f, 0.25f)};
  btStaticPlaneShape plane{btVector3(0, 0, 1), 0};
  std::vector<btDefaultMotionState*> motions;
  std::vector<btRigidBody*> bodies;
  // One component shared by all the bodies, the plane's too.
  RigidBodyComponent* owner = nullptr;

  // Adds kBoxes + 1 bodies, the last being the plane. Call clear before filling again, as owner is
  // overwritten here.
  void fill(btDynamicsWorld* world, short group, short mask) {
    owner = RigidBodyComponent::instantiateFromPool(nullptr);
    btVector3 inertia;
    // All boxes share one shape and mass, so one inertia serves them all.
    box.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i <= kBoxes; ++i) {
      btTransform t;
      t.setIdentity();
      const bool ground = i == kBoxes;
      // Boxes 0.5 wide stand 0.6 apart, leaving gaps of 0.1. Box 33 starts at (-9.0, -9.0, 1.0);
      // with 1,000 boxes i / 1024 stays 0, so there is a single layer.
      if (!ground) t.setOrigin(btVector3(float(i % 32) * 0.6f - 9.6f, float((i / 32) % 32) * 0.6f - 9.6f, 1.0f + float(i / 1024)));
      auto* motion = new btDefaultMotionState(t);
      // Mass 0 makes the plane a static body in Bullet.
      btRigidBody::btRigidBodyConstructionInfo info(ground ? 0.0f : 1.0f, motion, ground ? static_cast<btCollisionShape*>(&plane) : &box,
                                                    ground ? btVector3(0, 0, 0) : inertia);
      auto* body = new btRigidBody(info);
      body->setUserPointer(owner);
      // Group and mask are passed explicitly, since the overload without them gives static bodies
      // a filter of their own. With group 1 and mask -1 every pair passes.
      world->addRigidBody(body, group, mask);
      motions.push_back(motion);
      bodies.push_back(body);
    }
  }
  // The world keeps raw pointers, so a body leaves it before being deleted. Motion states go after
  // the bodies that use them, and the component last, when no user pointer refers to it.
  void clear(btDynamicsWorld* world) {
    for (btRigidBody* b : bodies) {
      world->removeRigidBody(b);
      delete b;
    }
    for (btDefaultMotionState* m : motions) delete m;
    bodies.clear();
    motions.clear();
    Core::kwObjectRelease(owner);
  }
};

// Bullet alone, built as the physics library builds its world.
struct DirectWorld {
  btDefaultCollisionConfiguration* configuration;
  btCollisionDispatcher* dispatcher;
  btAxisSweep3* broadphase;
  btSequentialImpulseConstraintSolver* solver;
  btGhostPairCallback ghosts;
  btSoftRigidDynamicsWorld* world;
  DirectWorld() {
    btDefaultCollisionConstructionInfo info;
    // The 1,000 boxes resting on the plane need far more than 64 manifolds; beyond the pool
    // Bullet's dispatcher turns to its allocator.
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    info.m_useEpaPenetrationAlgorithm = 1;
    configuration = new btDefaultCollisionConfiguration(info);
    dispatcher = new btCollisionDispatcher(configuration);
    // 4096 handles leave room for the 1,001 bodies. The final false keeps the broadphase's ray
    // accelerator, which rayTest uses.
    broadphase = new btAxisSweep3(btVector3(-1000, -1000, -1000), btVector3(1000, 1000, 1000), 4096, nullptr, false);
    // The pair cache keeps only the pointer, so ghosts must outlive the broadphase; as a member it
    // does, being destroyed after the destructor's body.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(&ghosts);
    solver = new btSequentialImpulseConstraintSolver();
    world = new btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, configuration, nullptr);
    world->setGravity(btVector3(0, 0, -9.8f));
  }
  // The world goes first because it still refers to the others, the configuration last because it
  // owns the pools the dispatcher draws from.
  ~DirectWorld() {
    delete world;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
  }
};

// The caller owns the reference and gives it back with kwObjectRelease.
PhysicsSystem* newSystem() {
  return static_cast<PhysicsSystem*>(PhysicsSystem::getClassMetaSafe()->createInstance(nullptr));
}

void BM_SystemBoxesFalling(benchmark::State& state) {
  startOnce();
  for (auto _ : state) {
    state.PauseTiming();
    // A new world for each iteration, so that every one times the same fall and not boxes already
    // at rest.
    PhysicsSystem* system = newSystem();
    Scene scene;
    scene.fill(system->_physicsWorld, 1, -1);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) getPhysicsWorldLayer().stepWorld(*system, kStep);
    state.PauseTiming();
    // Must precede the release below, as the world is reached through the system.
    scene.clear(system->_physicsWorld);
    Core::kwObjectRelease(system);
    state.ResumeTiming();
  }
  state.SetLabel("ours");
}

void BM_BulletBoxesFalling(benchmark::State& state) {
  startOnce();
  for (auto _ : state) {
    state.PauseTiming();
    DirectWorld direct;
    Scene scene;
    scene.fill(direct.world, 1, -1);
    state.ResumeTiming();
    // Adds 1/60 s to Bullet's clock and runs the whole fixed steps that are due, at most 3 a call;
    // 300 calls cover 5 s.
    for (int i = 0; i < kSteps; ++i) direct.world->stepSimulation(kStep, 3, PhysicsSystem::kDefaultFixedTimeStep);
    state.PauseTiming();
    scene.clear(direct.world);
    state.ResumeTiming();
  }
  state.SetLabel("peer: btSoftRigidDynamicsWorld::stepSimulation");
}

// Rays straight down onto the settled boxes' grid (engine units on our
// side, the same segments in physics units on the peer's).
btVector3 rayStart(int i) { return btVector3(float(i % 100) * 0.2f - 10.0f, float((i / 100) % 100) * 0.2f - 10.0f, 5.0f); }

void BM_SystemRayProbes(benchmark::State& state) {
  startOnce();
  PhysicsSystem* system = newSystem();
  Scene scene;
  scene.fill(system->_physicsWorld, 1, -1);
  // 120 steps, or 2 s, let the boxes land before the timing starts.
  for (int i = 0; i < 120; ++i) getPhysicsWorldLayer().stepWorld(*system, kStep);
  // About 39.37, so the start height 5 becomes about 196.85 for the probe.
  const float inverse = 1.0f / 0.0254f;
  long hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const btVector3 a = rayStart(i);
      // The segment ends below the plane at z = 0, so a ray passing between boxes can still meet
      // the ground. Ray 250 starts at (0, -9.6), above where box 16 was dropped.
      ProbeResult* r = system->probeClosest(Math::kwVec3f(a.x() * inverse, a.y() * inverse, a.z() * inverse),
                                            Math::kwVec3f(a.x() * inverse, a.y() * inverse, -1.0f * inverse));
      hits += r->_hasHit ? 1 : 0;
      // Done for every probe, or 10,000 results would pile up per iteration; its cost is part of
      // the time.
      Core::kwObjectRelease(r);
    }
  }
  benchmark::DoNotOptimize(hits);
  scene.clear(system->_physicsWorld);
  Core::kwObjectRelease(system);
  state.SetLabel("ours");
}

void BM_BulletRayProbes(benchmark::State& state) {
  startOnce();
  DirectWorld direct;
  Scene scene;
  scene.fill(direct.world, 1, -1);
  for (int i = 0; i < 120; ++i) direct.world->stepSimulation(kStep, 3, PhysicsSystem::kDefaultFixedTimeStep);
  long hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const btVector3 a = rayStart(i);
      const btVector3 b(a.x(), a.y(), -1.0f);
      // Made anew for each ray, because it keeps the closest fraction found so far and would cut
      // the next ray short.
      btCollisionWorld::ClosestRayResultCallback callback(a, b);
      direct.world->rayTest(a, b, callback);
      hits += callback.hasHit() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  scene.clear(direct.world);
  state.SetLabel("peer: btCollisionWorld::rayTest closest hit");
}

// The count is fixed at 3 since one iteration is already 300 steps; the ray rows leave the count
// to the library.
BENCHMARK(BM_SystemBoxesFalling)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulletBoxesFalling)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SystemRayProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRayProbes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
