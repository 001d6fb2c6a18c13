// bodies_check FRAMES PROGRAM ARGS...: runs the game program on the sample
// level for FRAMES frames with --bodies-out and compares the places of its
// rigid bodies at the end with those of a Bullet world of our own that
// holds the same bodies, built here from the sample level's numbers
// (data/sample/levels/test/test.kwx) and stepped as the level's physics
// system steps: one frame of 1/30 s at a time, in steps of 1/240 s (the
// level's Sample.PhysicsSteps), at most 10 a frame. It fails when the run
// fails, a body is missing or extra, or a crate's place differs by more
// than 1e-3 engine units or its sleep differs.
//
// The world is built as the program's physics system builds its own: the
// default collision configuration with pools of 64 manifolds and 64
// algorithms, an axis sweep over -1000..1000 with 4096 handles, the
// sequential-impulse solver, a soft-rigid world with gravity (0, 0, -9.8).
// Engine units are physics units divided by 0.0254.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

namespace {

constexpr float kScale = 0.0254f;  // physics units per engine unit
constexpr double kTolerance = 1e-3;

struct Place {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::string sleep;
  std::string type;
};

// A crate of the sample level: a cube of edge `_size` 1 at scale 0.5, its
// box collider centred on the entity (`_autoOffsetCenter` false), mass 2,
// restitution 0, the body's other fields at their defaults.
struct Crate {
  const char* name;
  float x, y, z;      // the transform's _position
  float turnDegrees;  // _rotationAngles z
};
constexpr Crate kCrates[] = {{"crate", 4.0f, 2.0f, 6.0f, 30.0f}, {"crate2", -3.0f, 1.0f, 6.0f, 0.0f}};
constexpr float kCrateEdge = 1.0f * 0.5f;
constexpr float kCrateMass = 2.0f;
constexpr float kCrateRestitution = 0.0f;
// RigidBodyComponent's defaults.
constexpr float kFriction = 1.1f;
constexpr float kRestitution = 0.5f;
constexpr float kSleepingThreshold = 1.0f;
// The level's physics steps.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kFixedStep = 1.0f / 240.0f;
constexpr int kMaxSubSteps = 10;

class ReferenceWorld {
 public:
  ReferenceWorld() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    _configuration = new btDefaultCollisionConfiguration(info);
    _dispatcher = new btCollisionDispatcher(_configuration);
    _broadphase = new btAxisSweep3(btVector3(-1000, -1000, -1000), btVector3(1000, 1000, 1000), 4096);
    _solver = new btSequentialImpulseConstraintSolver();
    _world = new btSoftRigidDynamicsWorld(_dispatcher, _broadphase, _solver, _configuration);
    _world->setGravity(btVector3(0, 0, -9.8f));
    for (const Crate& crate : kCrates) {
      const float half = 0.5f * kScale * kCrateEdge;
      auto* shape = new btBoxShape(btVector3(half, half, half));
      btVector3 inertia(0, 0, 0);
      shape->calculateLocalInertia(kCrateMass, inertia);
      btTransform start;
      start.setIdentity();
      start.setOrigin(btVector3(crate.x * kScale, crate.y * kScale, crate.z * kScale));
      start.setRotation(btQuaternion(btVector3(0, 0, 1), crate.turnDegrees * static_cast<float>(M_PI) / 180.0f));
      add(crate.name, shape, kCrateMass, inertia, start, kCrateRestitution);
    }
    // The ground: a static plane through the origin facing +z.
    btTransform origin;
    origin.setIdentity();
    add("ground", new btStaticPlaneShape(btVector3(0, 0, 1), 0.0f), 0.0f, btVector3(0, 0, 0), origin, kRestitution);
  }
  ~ReferenceWorld() {
    for (btRigidBody* body : _bodies) {
      _world->removeRigidBody(body);
      delete body->getCollisionShape();
      delete body;
    }
    delete _world;
    delete _solver;
    delete _broadphase;
    delete _dispatcher;
    delete _configuration;
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) _world->stepSimulation(kFrame, kMaxSubSteps, kFixedStep);
  }

  std::map<std::string, Place> places() const {
    std::map<std::string, Place> out;
    for (size_t i = 0; i < _bodies.size(); ++i) {
      const btRigidBody* body = _bodies[i];
      const btVector3 at = body->getWorldTransform().getOrigin() / kScale;
      Place place;
      place.x = at.x();
      place.y = at.y();
      place.z = at.z();
      place.sleep = body->getActivationState() == ISLAND_SLEEPING ? "asleep" : "awake";
      place.type = body->isStaticObject() ? "static" : "dynamic";
      out[_names[i]] = place;
    }
    return out;
  }

 private:
  void add(const char* name, btCollisionShape* shape, float mass, const btVector3& inertia, const btTransform& at,
           float restitution) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    auto* body = new btRigidBody(info);
    body->setWorldTransform(at);
    body->setInterpolationWorldTransform(at);
    if (mass == 0.0f) body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    body->setFriction(kFriction);
    body->setRestitution(restitution);
    body->setSleepingThresholds(kSleepingThreshold, kSleepingThreshold);
    _world->addRigidBody(body, 1, -1);
    _bodies.push_back(body);
    _names.emplace_back(name);
  }

  btDefaultCollisionConfiguration* _configuration = nullptr;
  btCollisionDispatcher* _dispatcher = nullptr;
  btAxisSweep3* _broadphase = nullptr;
  btSequentialImpulseConstraintSolver* _solver = nullptr;
  btSoftRigidDynamicsWorld* _world = nullptr;
  std::vector<btRigidBody*> _bodies;
  std::vector<std::string> _names;
};

// "ENTITY X Y Z asleep|awake TYPE" lines; false for a line that does not read.
bool readPlaces(const std::string& path, std::map<std::string, Place>& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    Place place;
    std::string rest;
    if (!(fields >> name >> place.x >> place.y >> place.z >> place.sleep >> place.type) || (fields >> rest)) {
      std::fprintf(stderr, "bodies_check: the line \"%s\" does not read\n", line.c_str());
      return false;
    }
    out[name] = place;
  }
  return true;
}

int runProgram(std::vector<std::string> arguments) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bodies_check FRAMES PROGRAM ARGS...\n");
    return 2;
  }
  const int frames = std::atoi(argv[1]);
  char path[] = "/tmp/bodies_check_XXXXXX";
  const int file = mkstemp(path);
  if (frames <= 0 || file < 0) return 2;
  close(file);
  std::vector<std::string> arguments(argv + 2, argv + argc);
  arguments.insert(arguments.end(), {"--frames", std::to_string(frames), "--bodies-out", path});
  const int status = runProgram(arguments);
  std::map<std::string, Place> program;
  const bool read = readPlaces(path, program);
  unlink(path);
  if (status != 0 || !read) {
    std::fprintf(stderr, "bodies_check: the program exited with %d%s\n", status, read ? "" : ", its bodies unread");
    return 1;
  }

  ReferenceWorld reference;
  reference.run(frames);
  const std::map<std::string, Place> expected = reference.places();
  bool same = program.size() == expected.size();
  if (!same) std::fprintf(stderr, "bodies_check: %zu bodies, expected %zu\n", program.size(), expected.size());
  for (const auto& [name, want] : expected) {
    const auto found = program.find(name);
    if (found == program.end()) {
      std::fprintf(stderr, "bodies_check: no body of %s\n", name.c_str());
      same = false;
      continue;
    }
    const Place& got = found->second;
    const double distance = std::sqrt((got.x - want.x) * (got.x - want.x) + (got.y - want.y) * (got.y - want.y) +
                                      (got.z - want.z) * (got.z - want.z));
    const bool match = distance <= kTolerance && got.sleep == want.sleep && got.type == want.type;
    std::printf("%s: program %.6f %.6f %.6f %s %s, Bullet %.6f %.6f %.6f %s %s, apart %.2g%s\n", name.c_str(), got.x,
                got.y, got.z, got.sleep.c_str(), got.type.c_str(), want.x, want.y, want.z, want.sleep.c_str(),
                want.type.c_str(), distance, match ? "" : "  DIFFERS");
    same = same && match;
  }
  return same ? 0 : 1;
}
