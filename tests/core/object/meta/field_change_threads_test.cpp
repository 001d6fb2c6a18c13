/*
 * Stresses running a field's change handler while it is being replaced. Four threads each run the
 * handlers of their own Watched object 2000 times, while the main thread swaps between two
 * handlers for _value. Both handlers add one to the object's counter, so an exact count after the
 * join shows that no run was lost or doubled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/field_change.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

namespace {

#define KW_FIELDS_Watched(F) F(_value, Core::kwIntMetaField)
class Watched : public Core::kwObject {
  KW_CLASS(Watched, Core::kwObject, KW_FIELDS_Watched)
 public:
  int32_t _value = 0;
  std::atomic<int> changes{0};
};

}  // namespace

KW_REGISTER_CLASS(Watched, KW_FIELDS_Watched)

namespace {

void onChanged(Core::kwObject* object, Core::kwMetaField*) { ++static_cast<Watched*>(object)->changes; }
void onChangedToo(Core::kwObject* object, Core::kwMetaField*) { ++static_cast<Watched*>(object)->changes; }

// Loader threads run the handlers of the objects they complete while the
// main thread attaches and replaces handlers: every run sees a handler or
// none, never a torn entry.
TEST(FieldChangeHandlers, RunOnLoaderThreadsWhileHandlersAreAttached) {
  Core::kwMetaObject* meta = Watched::getClassMetaSafe();
  ASSERT_EQ(Core::kwSetFieldChangeHandler(meta, "_value", &onChanged), 0);
  EXPECT_EQ(Core::kwSetFieldChangeHandler(meta, "_none", &onChanged), 1);
  constexpr int kThreads = 4;
  constexpr int kRuns = 2000;
  std::vector<Watched*> objects;
  for (int i = 0; i < kThreads; ++i) objects.push_back(static_cast<Watched*>(meta->createInstance(nullptr)));
  std::vector<std::thread> loaders;
  for (int t = 0; t < kThreads; ++t) {
    loaders.emplace_back([&, t] {
      for (int i = 0; i < kRuns; ++i) Core::kwRunFieldChangeHandlers(objects[t]);
    });
  }
  // Even rounds set onChangedToo and odd ones onChanged. Null is not set while the loaders run,
  // since a run without a handler would leave the count short of kRuns.
  for (int i = 0; i < 200; ++i) {
    Core::kwSetFieldChangeHandler(meta, "_value", (i % 2) != 0 ? &onChanged : &onChangedToo);
  }
  // The loaders reach the objects through raw pointers, so they must all have ended before the
  // counts are read and the objects released.
  for (std::thread& loader : loaders) loader.join();
  for (Watched* object : objects) {
    EXPECT_EQ(object->changes.load(), kRuns);
    Core::kwObjectRelease(object);
  }
  ASSERT_EQ(Core::kwSetFieldChangeHandler(meta, "_value", nullptr), 0);
  EXPECT_EQ(Core::kwGetFieldChangeHandler(meta->getMetaFieldByName("_value")), nullptr);
}

}  // namespace
