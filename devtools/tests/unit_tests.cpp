/*
 * Runs unit tests as part of the smoke tests and measures what entities and components cost. A
 * test counts passes and failures through check, and the two actions read those counts after run
 * and turn them into a result. One action runs a single given test, while the other walks the
 * class registry and looks for a matching test by name. Of the two concrete tests, one checks the
 * project's global data; the other prints timing tables and makes no checks.
 */
#include "devtools/tests/unit_tests.h"

#include <cstdio>
#include <cstring>

#include "components/physics/physics_filters.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/report.h"
#include "framework/app/project.h"
#include "framework/localization/localization.h"
#include "components/component/component.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "framework/systems_level/camera_system.h"
#include "script/bindings/statistic_bindings.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(UnitTest, KW_FIELDS_UnitTest,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(UnitTestSmokeTestAction, KW_FIELDS_UnitTestSmokeTestAction)
KW_REGISTER_CLASS(ApiSmokeTestAction, KW_FIELDS_ApiSmokeTestAction)
KW_REGISTER_CLASS(GlobalDataUnitTest, KW_NO_FIELDS)
KW_REGISTER_CLASS(EntityBenchmarkUnitTest, KW_NO_FIELDS)
KW_REGISTER_CLASS(RemoteDataTestClass, KW_FIELDS_RemoteDataTestClass,
                  ::Core::kwClassAttribute<RemoteDataObjectAttribute>{
                      [](RemoteDataObjectAttribute* a) { a->_value = Core::kwStringRef("true"); }})
KW_REGISTER_CLASS(RemoteDataTestField, KW_FIELDS_RemoteDataTestField)

namespace {

// Both texts must be non-null. The length test keeps the comparison from starting before the text:
// "List" against "ListBindings" is 4 against 12 characters and fails there.
bool endsWith(const char* text, const char* end) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

// The messages of a test appended to a list.
void appendAll(Core::kwStringRefList* to, const Core::kwStringRefList* from) {
  // Without one of the lists the messages are dropped, but the callers' failure counts and results
  // do not depend on them.
  if (to == nullptr || from == nullptr) return;
  for (int i = 0; i < from->getCount(); ++i) to->append((*from)[i]);
}

}  // namespace

// ---- UnitTest ----

void UnitTest::check(const Core::kwStringRef& name, bool passed) {
  // A pass leaves nothing but a higher count; a failure is also put into words for the report.
  if (passed) {
    ++_successes;
    return;
  }
  // Counted before the message is made, so the number is right even when there is no list to hold
  // the text.
  ++_failures;
  char message[256];
  const char* text = name.isEmpty() ? "(null)" : name.c_str();
  // A failed "Global level" reads "[Failed] - Test: Global level." A long name is cut so that the
  // whole message fits 255 characters.
  std::snprintf(message, sizeof(message), "%s - Test: %s.", "[Failed]", text);
  if (_failureStrings != nullptr) _failureStrings->append(Core::kwStringRef(message));
}

// The order is fixed: initialize prepares what runTests needs and deinitialize clears up after it.
// The counters are not reset here, so a second run of the same object adds to the first.
void UnitTest::run() {
  initialize();
  runTests();
  deinitialize();
}

// ---- UnitTestSmokeTestAction ----

void UnitTestSmokeTestAction::onFileLoaded() {
  SmokeTestAction::onFileLoaded();
  // The range test relies on the values being ordered from success through warning to failure.
  if (_testFailureResult < kSmokeTestSuccess || _testFailureResult > kSmokeTestFailure) {
    Core::kwReportWarning("Smoke test: the unit-test action \"%s\" holds the failure result %d, which is none of "
                          "success, warning or failure; failure is used.",
                          _actionName.isEmpty() ? "" : _actionName.c_str(), static_cast<int>(_testFailureResult));
    _testFailureResult = kSmokeTestFailure;
  }
}

int UnitTestSmokeTestAction::update() {
  // An action without a test counts as failed, so that a lost reference does not look like a pass.
  if (_test == nullptr) {
    _result = kSmokeTestFailure;
    return 1;
  }
  _test->run();
  if (_test->_failures != 0) {
    // The action decides how serious a failing test is: with a warning stored in
    // _testFailureResult, failed checks give a warning. When all checks pass, _result stays as it
    // was.
    _result = _testFailureResult;
    appendAll(_failureStrings, _test->_failureStrings);
  }
  return 1;
}

// ---- ApiSmokeTestAction ----

bool ApiSmokeTestAction::needsUnitTest(Core::kwMetaObject* meta) {
  // Decides whether a class has to have a test. Classes that cannot be instantiated are let off
  // first.
  if (meta == nullptr || !meta->isInstantiable()) return false;
  // Goes by the kind of meta object: script classes and dynamic ones go on, while other native
  // classes need no test here.
  if (dynamic_cast<DotNet::kwDotNetMetaObject*>(meta) == nullptr &&
      dynamic_cast<Core::kwDynamicMetaObject*>(meta) == nullptr) {
    return false;
  }
  // Without this, tests would need tests of their own: a script class "DoorUnitTest" would call
  // for a "DoorUnitTestUnitTest".
  if (meta->isOfType(UnitTest::getClassMetaSafe()) || meta->isOfType(Message::getClassMetaSafe())) return false;
  if (meta == DotNet::kwDotNetStatistic::getClassMetaSafe()) return false;
  return !skipsName(meta->getName().isEmpty() ? "" : meta->getName().c_str());
}

// Suffixes count at the very end and the prefix at the very start: "EntityListBindings" and
// "Scripts.Door" are skipped, "ListBindingsHelper" is not. The 8 is the length of "Scripts." with
// its dot, so "ScriptsDoor" is not skipped either.
bool ApiSmokeTestAction::skipsName(const char* name) {
  return endsWith(name, "ListBindings") || endsWith(name, "ListEnumerator") || std::strncmp(name, "Scripts.", 8) == 0 ||
         endsWith(name, "ComponentBindings");
}

// Returns a new test that the caller has to release, or null when there is no such class, it
// cannot be instantiated or it is not a unit test.
UnitTest* ApiSmokeTestAction::createUnitTest(const char* name) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  Core::kwMetaObject* meta = registry != nullptr ? registry->findMetaObject(name) : nullptr;
  // Also turns away abstract test bases, which are registered under a name but cannot be created.
  if (meta == nullptr || !meta->isInstantiable()) return nullptr;
  Core::kwObject* object = meta->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  if (object == nullptr) return nullptr;
  if (auto* test = dynamic_cast<UnitTest*>(object)) return test;
  // Something of that name that is not a unit test: not used, and not kept.
  Core::kwObjectRelease(object);
  return nullptr;
}

// Does the whole walk in one call and then finishes, so its length grows with the number of
// registered classes and their tests.
int ApiSmokeTestAction::update() {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  // The count is read at every step: a unit test may register classes.
  for (int index = 0; registry != nullptr && index < registry->getMetaObjectCount(); ++index) {
    Core::kwMetaObject* meta = registry->getMetaObject(index);
    if (!needsUnitTest(meta)) continue;
    const char* className = meta->getName().c_str();
    char name[256];
    // For a class "Door" the first name tried is "DoorUnitTest"; if that gives no test,
    // "Scripts.DoorUnitTest" is tried below.
    std::snprintf(name, sizeof(name), "%sUnitTest", className);
    UnitTest* test = createUnitTest(name);
    if (test == nullptr) {
      char scripted[256];
      // Cut to the buffer, as the first name is.
      if (std::snprintf(scripted, sizeof(scripted), "Scripts.%s", name) < 0) scripted[0] = '\0';
      test = createUnitTest(scripted);
    }
    if (test == nullptr) {
      char message[1024];
      std::snprintf(message, sizeof(message), "Missing unit test for %s", className);
      if (_failureStrings != nullptr) _failureStrings->append(Core::kwStringRef(message));
      // A missing test weighs as much as a failed check: one class without a test is enough to
      // fail the action.
      ++_failures;
      continue;
    }
    test->run();
    // Messages and counts are taken over before the release below, which may destroy the test and
    // its list.
    if (test->_failures != 0) appendAll(_failureStrings, test->_failureStrings);
    _failures += static_cast<int>(test->_failures);
    _successes += static_cast<int>(test->_successes);
    Core::kwObjectRelease(test);
  }
  // Without failures _result is left as it was, not set to success.
  if (_failures >= 1) _result = kSmokeTestFailure;
  return 1;
}

// ---- GlobalDataUnitTest ----

void GlobalDataUnitTest::runTests() {
  // Tests every pointer before following it and turns a missing game, project or setting into a
  // failed check, so the remaining checks still run.
  Game* game = Game::findInstance();
  Level* global = game != nullptr ? game->getLevel("Global") : nullptr;
  check(Core::kwStringRef("Global level"), global != nullptr);
  // Checks that need an object are made when it is there, so the total number of checks varies
  // with the project.
  if (global != nullptr && global->_cameraSystem != nullptr) {
    Render::kwRenderCamera* camera = global->_cameraSystem->getCamera(Core::kwStringRef("Default"));  // counted
    check(Core::kwStringRef("Default camera"), camera != nullptr);
    Core::kwObjectRelease(camera);
  }
  Project* project = Project::findInstance();
  ProjectData* data = project != nullptr ? project->_projectData : nullptr;
  const bool hasTags = data != nullptr && data->_entityTagManager != nullptr;
  check(Core::kwStringRef("Project EntityTagManager"), hasTags);
  if (hasTags) {
    // The count covers all instances of the class, so a second manager anywhere fails the check
    // even though the project's own is present.
    check(Core::kwStringRef("Only one EntityTagManager"), EntityTagManager::getClassMetaSafe()->getInstanceCount() == 1);
  }
  PyrewellSettings* settings = data != nullptr ? data->_pyrewellSettings : nullptr;
  check(Core::kwStringRef("Project PyrewellSettings"), settings != nullptr);
  if (settings != nullptr) {
    const Math::kwVec3f& f = settings->_forwardAxis;
    const Math::kwVec3f& u = settings->_upAxis;
    // One differing component is enough: (0, 0, 1) and (0, 1, 0) pass, two equal vectors fail.
    check(Core::kwStringRef("Forward axis != up axis"), f.x != u.x || f.y != u.y || f.z != u.z);
    check(Core::kwStringRef("InputManager specified"),
          !settings->_inputManagerFile.isEmpty() && settings->_inputManagerFile.c_str()[0] != '\0');
  }
  check(Core::kwStringRef("Physics filters"), data != nullptr && data->_physicsFilters != nullptr);
}

// ---- EntityBenchmarkUnitTest ----

namespace {

// Eleven columns of 20 characters, matching the row format below: one count and ten numbers. A
// column added to one format has to be added to the other and to the calls that fill them.
constexpr const char kHeaderFormat[] = "%20s%20s%20s%20s%20s%20s%20s%20s%20s%20s%20s\n";
constexpr const char kRowFormat[] = "%20d%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f\n";
// Names both the level and its sub-level, and is the name benchmarkCanRun wants to be free.
constexpr const char kBenchmarkLevel[] = "Benchmark";

// One timing: a fresh timer from the default pool measuring real time (the
// program's frame clock is virtual), started before the step and read just
// after it into the result.
class BenchmarkTiming {
 public:
  explicit BenchmarkTiming(float* result) {
    _helper._result = result;
    _helper._timer = Core::kwTimer::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    // Without a timer nothing is measured and the caller's variable keeps the 0 it was given.
    if (_helper._timer == nullptr) return;
    // Set before the start, so the whole measurement uses real time.
    _helper._timer->setMeasuresWork(true);
    _helper._timer->start();
  }
  // The result is written when the object goes out of scope, so the braces around a step mark what
  // is timed and the variable may be read only after them.
  ~BenchmarkTiming() {
    if (_helper._timer == nullptr) return;
    *static_cast<float*>(_helper._result) = _helper._timer->getElapsedTime();
    Core::kwObjectRelease(_helper._timer);
  }
  // A copy would write the result and release the timer a second time.
  BenchmarkTiming(const BenchmarkTiming&) = delete;
  BenchmarkTiming& operator=(const BenchmarkTiming&) = delete;

 private:
  EntityBenchmarkTimerHelper _helper;
};

// The level "Benchmark" with its empty sub-level of the same name, or null
// (reported) when a level of that name is loaded already.
SubLevel* createBenchmarkSubLevel(Game* game) {
  Level* level = game->createLevel(kBenchmarkLevel);
  return level != nullptr ? level->getSubLevel(kBenchmarkLevel) : nullptr;
}

// Whether the table can run; prints the line saying why not.
bool benchmarkCanRun(Game* game, const char* table, bool needsComponentClass) {
  // Holds the first obstacle found; null at the end means that the table can run.
  const char* reason = nullptr;
  if (game == nullptr) {
    reason = "there is no game";
  } else if (game->getLevel(kBenchmarkLevel) != nullptr) {
    reason = "a level \"Benchmark\" is loaded";
  } else if (needsComponentClass) {
    // Settles the component class in advance: runEntityTest relies on this when it uses the
    // registry and the meta object without testing them and casts new instances to Component.
    Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
    Core::kwMetaObject* meta =
        registry != nullptr ? registry->findMetaObject(EntityBenchmarkUnitTest::kComponentClass) : nullptr;
    if (meta == nullptr || !meta->isOfType(Component::getClassMetaSafe()) || !meta->isInstantiable()) {
      reason = "there is no component class \"Scripts.TestEntityManagementComponent\"";
    }
  }
  if (reason == nullptr) return true;
  Core::kwOutput("-- %s TEST SKIPPED: %s --\n\n", table, reason);
  return false;
}

}  // namespace

// Turns seconds into milliseconds for the totals and microseconds per item: 0.5 s for 250 items
// prints 500.00 and 500 * 1000 / 250 = 2000.00. A count of 0 prints 0 per item and avoids a
// division by zero.
void EntityBenchmarkUnitTest::printRow(int count, const float (&seconds)[5]) {
  float totals[5];
  float perItem[5];
  for (int i = 0; i < 5; ++i) {
    totals[i] = seconds[i] * 1000.0f;
    perItem[i] = count != 0 ? totals[i] * 1000.0f / static_cast<float>(count) : 0.0f;
  }
  Core::kwOutput(kRowFormat, count, totals[0], totals[1], totals[2], totals[3], totals[4], perItem[0], perItem[1],
                 perItem[2], perItem[3], perItem[4]);
}

// Both tables go from 0 to 10000 in steps of 250, which makes 41 rows. The row for 0 shows what
// the steps cost with nothing to work on.
void EntityBenchmarkUnitTest::runTests() {
  runSubLevelTest(0, 10000, 250);
  runEntityTest(0, 10000, 250);
}

// Fills a new sub-level with n entities for each row and times five steps on it. Building and
// unloading the level fall outside the timings.
void EntityBenchmarkUnitTest::runSubLevelTest(int first, int last, int step) {
  Game* game = Game::findInstance();
  if (!benchmarkCanRun(game, "SUBLEVEL", false)) return;
  Core::kwOutput("-- BEGIN SUBLEVEL TEST --\n");
  Core::kwOutput(kHeaderFormat, "Entities", "Total Add (ms)", "Total Remove (ms)", "Total Get (ms)", "Total Flush (ms)",
                 "Total Update (ms)", "Add/Entity (us)", "Remove/Entity (us)", "Get/Entity (us)", "Flush/Entity (us)",
                 "Update/Entity (us)");
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  // The test for a positive step prevents a loop that would never reach its end.
  for (int n = first; step > 0 && n <= last; n += step) {
    SubLevel* subLevel = createBenchmarkSubLevel(game);
    if (subLevel == nullptr) break;
    float add = 0.0f, remove = 0.0f, get = 0.0f, flush = 0.0f, update = 0.0f;
    {
      // Covers creating the entities as well as adding them, so the Add column holds both costs.
      BenchmarkTiming timing(&add);
      for (int i = 0; i < n; ++i) {
        Entity* entity = Entity::instantiateFromPool(pool);
        if (entity == nullptr) continue;
        subLevel->addEntity(entity);
        Core::kwObjectRelease(entity);  // the sub-level holds it
      }
    }
    EntityList* entities = nullptr;
    {
      BenchmarkTiming timing(&get);
      entities = subLevel->getAllEntities();
    }
    // Read once, outside the timed blocks, and used for both loops below. A missing list gives 0
    // and both loops do nothing.
    const int count = entities != nullptr ? entities->getCount() : 0;
    {
      // Comes ahead of the update, so that flushing has a column of its own and is not left for
      // the update to pay.
      BenchmarkTiming timing(&flush);
      for (int i = 0; i < count; ++i) {
        if (Entity* entity = entities->getAt(i)) entity->flushPendingComponents();
      }
    }
    {
      BenchmarkTiming timing(&update);
      // Advances the game by 0 seconds in run state. The call goes to the game and not to the
      // sub-level, so the column includes whatever else the game updates.
      game->update(0.0f, LES_Run);
    }
    {
      BenchmarkTiming timing(&remove);
      for (int i = 0; i < count; ++i) {
        if (Entity* entity = entities->getAt(i)) subLevel->removeEntity(entity);
      }
    }
    // The values go in column order, which differs from the order of measurement. The per-entity
    // figures divide by n, the number asked for.
    printRow(n, {add, remove, get, flush, update});
    Core::kwObjectRelease(entities);
    // Frees the name for the next row, as createBenchmarkSubLevel gets no level while one called
    // "Benchmark" is loaded.
    game->unloadLevel(kBenchmarkLevel);
  }
  Core::kwOutput("-- END SUBLEVEL TEST --\n\n");
}

// The counterpart for components: one entity receives n of them, so the first column and the
// per-item figures count components.
void EntityBenchmarkUnitTest::runEntityTest(int first, int last, int step) {
  Game* game = Game::findInstance();
  if (!benchmarkCanRun(game, "ENTITY", true)) return;
  Core::kwMetaObject* componentMeta = Core::kwMetaRegistry::get()->findMetaObject(kComponentClass);
  Core::kwOutput("-- BEGIN ENTITY TEST --\n");
  Core::kwOutput(kHeaderFormat, "Components", "Total Add (ms)", "Total Remove (ms)", "Total Get (ms)",
                 "Total Flush (ms)", "Total Update (ms)", "Add/Comp (us)", "Remove/Comp (us)", "Get/Comp (us)",
                 "Flush/Comp (us)", "Update/Comp (us)");
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  for (int n = first; step > 0 && n <= last; n += step) {
    SubLevel* subLevel = createBenchmarkSubLevel(game);
    if (subLevel == nullptr) break;
    Entity* entity = Entity::instantiateFromPool(pool);
    if (entity == nullptr) {
      // Unloads the level before leaving, since one left behind would make benchmarkCanRun skip
      // later tables.
      game->unloadLevel(kBenchmarkLevel);
      break;
    }
    subLevel->addEntity(entity);
    float add = 0.0f, remove = 0.0f, get = 0.0f, flush = 0.0f, update = 0.0f;
    {
      BenchmarkTiming timing(&add);
      for (int i = 0; i < n; ++i) {
        // The cast needs no test of its own because benchmarkCanRun has made sure that the class
        // is a Component.
        auto* component = static_cast<Component*>(componentMeta->createInstance(pool));
        if (component == nullptr) continue;
        entity->addComponent(component);
        Core::kwObjectRelease(component);  // the entity holds it
      }
    }
    {
      BenchmarkTiming timing(&flush);
      // Done before the components are fetched and before the update, which keeps the cost of
      // pending components out of both columns.
      entity->flushPendingComponents();
    }
    ComponentHashTable* components = nullptr;
    {
      BenchmarkTiming timing(&get);
      components = entity->safeGetComponents();
    }
    {
      BenchmarkTiming timing(&update);
      game->update(0.0f, LES_Run);
    }
    {
      BenchmarkTiming timing(&remove);
      // Walks the table by slot, not by component. Empty slots answer null and are passed over,
      // though stepping through them is part of the measured time.
      for (int slot = 0; components != nullptr && slot < components->getCapacity(); ++slot) {
        if (Component* component = components->componentAt(slot)) {
          entity->removeComponent(Core::kwSmartPointer<Component>(component));
        }
      }
    }
    printRow(n, {add, remove, get, flush, update});
    Core::kwObjectRelease(components);
    // Gives back the reference from the entity's creation, which was kept through the row because
    // every step works on this one entity.
    Core::kwObjectRelease(entity);
    game->unloadLevel(kBenchmarkLevel);
  }
  Core::kwOutput("-- END ENTITY TEST --\n\n");
}
