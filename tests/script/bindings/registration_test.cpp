/*
 * Checks what registering the script bindings leaves in the engine's type registry: the class
 * order, the enums with their values, and the links between classes. Expected names are looked up
 * with the find functions, and descriptions are compared by pointer, so one name must lead to one
 * shared description. Nothing is registered here except in the test that does so again; the others
 * expect the classes and enums to be in place already.
 */
#include <string>
#include <vector>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "script/bindings/binding_registration.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/bindings/bindings_support.h"
#include "tests/script/bindings/binding_checks.h"

namespace kwtest {
namespace {

TEST(BindingRegistration, ClassesRegisterInTheirOrder) {
  // The literals join into one space-separated text, so each line but the last needs its trailing
  // space or two names would fuse.
  const std::vector<std::string> expected = split(
      "kwSplineEnumerator kwSplineBindings kwSplinePointBindings kwSliderUpdater kwSliderHandleList kwSlider "
      "kwDataTransformBindings kwScriptedDataTransform kwPropertyInlineAttribute kwStringRefListEnumerator "
      "kwStringRefListBindings kwUnsignedIntListEnumerator kwUnsignedIntListBindings kwFloatListEnumerator "
      "kwFloatListBindings kwBoolListEnumerator kwBoolListBindings kwIntListEnumerator kwIntListBindings "
      "kwHandleListEnumerator kwHandleListBindings kwObjectListEnumerator kwObjectListBindings "
      "kwObjectDirectoryBindings NetDatabase kwDotNetStatistic kwDotNetSlider KilnworksMath kwDotNetHandleHelper "
      "kwDotNetHandle Debug Kilnworks kwDebuggerDisplayAttribute kwCallbackSlider kwToolShallowCopyResetAttribute "
      "kwToolShallowCopyValueAttribute kwToolShallowCopyReferenceAttribute kwToolDeepCopyResetAttribute "
      "kwToolDeepCopyValueAttribute kwToolDeepCopyReferenceAttribute kwShallowCopyResetAttribute "
      "kwShallowCopyValueAttribute kwShallowCopyReferenceAttribute kwDeepCopyResetAttribute kwDeepCopyValueAttribute "
      "kwDeepCopyReferenceAttribute");
  // Fatal, like the count check below, because the loop reads both lists at the same index.
  ASSERT_EQ(expected.size(), 46u);
  int count = 0;
  const char* const* names = DotNet::getBindingTypeNames(&count);
  ASSERT_EQ(count, 46);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(names[i], expected[static_cast<size_t>(i)]) << i;
    EXPECT_NE(Core::kwFindMetaObject(names[i]), nullptr) << names[i] << " is registered under its name";
  }
}

TEST(BindingRegistration, RegisteringTwiceMakesNothingNew) {
  const Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  ASSERT_NE(registry, nullptr);
  // Counts taken before the repeated calls; a second description added for an old name would raise
  // them.
  const int classes = registry->getMetaObjectCount();
  const int enums = registry->getMetaEnumCount();
  Core::kwMetaObject* last = DotNet::registerBindingTypes();
  Core::kwMetaEnum* state = DotNet::registerBindingEnums();
  // The return value is the last class registered, the forty-sixth name in the order test.
  EXPECT_EQ(last, Core::kwFindMetaObject("kwDeepCopyReferenceAttribute"));
  EXPECT_EQ(state, Core::kwFindMetaEnum("kwSliderState"));
  EXPECT_EQ(DotNet::registerBindingTypes(), last);
  EXPECT_EQ(DotNet::registerBindingEnums(), state);
  EXPECT_EQ(registry->getMetaObjectCount(), classes);
  EXPECT_EQ(registry->getMetaEnumCount(), enums);
}

TEST(BindingRegistration, EnumsCarryTheirValues) {
  struct Case {
    const char* enumName;
    const char* name;
    int32_t value;
  };
  const Case cases[] = {
      {"kwSliderMode", "kSliderModePlayOnce", 0}, {"kwSliderMode", "kSliderModeLoop", 1},
      {"kwSliderMode", "kSliderModePingPong", 2}, {"kwResult", "kSuccess", 0},
      {"kwResult", "kFailure", 1},                {"kwSliderState", "kSliderStateStandby", 0},
      {"kwSliderState", "kSliderStateEaseIn", 1}, {"kwSliderState", "kSliderStateSustain", 2},
      {"kwSliderState", "kSliderStateEaseOut", 3}, {"kwSliderState", "kSliderStateDone", 4},
  };
  for (const Case& c : cases) {
    Core::kwMetaEnum* e = Core::kwFindMetaEnum(c.enumName);
    ASSERT_NE(e, nullptr) << c.enumName;
    // No expected value is negative, so -1 still here means the lookup stored nothing.
    int32_t value = -1;
    EXPECT_EQ(e->getValueForName(c.name, &value), 0) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  // The getters must give the very descriptions found by name, not equal copies.
  EXPECT_EQ(DotNet::getSliderModeEnum(), Core::kwFindMetaEnum("kwSliderMode"));
  EXPECT_EQ(DotNet::getResultEnum(), Core::kwFindMetaEnum("kwResult"));
  EXPECT_EQ(DotNet::getSliderStateEnum(), Core::kwFindMetaEnum("kwSliderState"));
}

// The kinds of the family: meta class, parent, interface flag and the
// engine class a bindings class carries.
TEST(BindingRegistration, ClassesHaveTheirKinds) {
  struct Case {
    const char* name;
    const char* parent;
    // True for classes with a script class description; the rest, such as kwDotNetHandle, have a
    // plain one, and the next two fields are not checked for them.
    bool scriptMeta;
    bool isInterface;
    const char* bound;  // engine class bound to it, or null
  };
  const Case cases[] = {
      {"Kilnworks", "Object", true, false, nullptr},
      {"KilnworksMath", "Object", true, false, nullptr},
      {"NetDatabase", "Object", true, false, nullptr},
      {"kwObjectDirectoryBindings", "Object", true, false, "kwObjectDirectory"},
      {"kwDataTransformBindings", "Object", true, false, "kwDataTransform"},
      {"kwObjectListBindings", "Object", true, false, "kwObjectList"},
      {"kwHandleListBindings", "Object", true, false, "kwHandleList"},
      {"kwStringRefListBindings", "Object", true, false, "kwStringRefList"},
      {"kwBoolListBindings", "Object", true, false, "kwBoolList"},
      {"kwSplineBindings", "Object", true, false, "kwSpline"},
      {"kwSplinePointBindings", "Object", true, false, "kwSplinePoint"},
      {"kwIntListEnumerator", "IEnumerator", true, true, nullptr},
      {"kwSplineEnumerator", "IEnumerator", true, true, nullptr},
      {"kwSlider", "Object", true, false, nullptr},
      {"kwDotNetSlider", "kwSlider", true, false, nullptr},
      {"kwCallbackSlider", "kwSlider", true, false, nullptr},
      {"kwScriptedDataTransform", "kwDataTransform", true, false, nullptr},
      {"kwDotNetHandle", "kwObject", false, false, nullptr},
      {"kwSliderUpdater", "kwObject", false, false, nullptr},
      {"kwSliderHandleList", "kwSmartHandleList", false, false, nullptr},
      {"kwDebuggerDisplayAttribute", "kwObject", false, false, nullptr},
      {"kwDeepCopyValueAttribute", "kwObject", false, false, nullptr},
  };
  for (const Case& c : cases) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(c.name);
    ASSERT_NE(meta, nullptr) << c.name;
    // The parent's name is read on the next line, so a class without one has to stop the test
    // here.
    ASSERT_NE(meta->_parent, nullptr) << c.name;
    EXPECT_STREQ(meta->_parent->getName().c_str(), c.parent) << c.name;
    // Gives null for a plain description, and that answer is itself under test.
    DotNet::kwDotNetMetaObject* script = DotNet::asScriptMeta(meta);
    EXPECT_EQ(script != nullptr, c.scriptMeta) << c.name;
    // The fields checked below belong to the script description, so a plain class is finished
    // here.
    if (script == nullptr) continue;
    EXPECT_EQ(script->_isInterface, c.isInterface) << c.name;
    // A class that stands for no engine type must say so with a null link.
    if (c.bound == nullptr) {
      EXPECT_EQ(script->_boundMeta, nullptr) << c.name;
      continue;
    }
    Core::kwMetaObject* engine = Core::kwFindMetaObject(c.bound);
    ASSERT_NE(engine, nullptr) << c.bound;
    // The pairing is followed in three ways: from kwSplineBindings to kwSpline, back from kwSpline
    // to kwSplineBindings, and from the type name "kwSpline", which has to resolve to the bindings
    // class and not to the engine's own.
    EXPECT_EQ(script->_boundMeta, engine) << c.name;
    EXPECT_EQ(DotNet::getScriptMeta(engine), meta) << c.bound << " values carry the bindings class";
    EXPECT_EQ(DotNet::findTypeName(c.bound), meta) << c.bound << " names the bindings class";
  }
}

// Instances of the classes scripts derive from answer their own class; the
// abstract transform class is not instantiated.
TEST(BindingRegistration, ScriptBaseClassesAnswerTheirInstancesClass) {
  Core::kwMetaObject* slider = Core::kwFindMetaObject("kwDotNetSlider");
  ASSERT_NE(slider, nullptr);
  Core::kwObject* made = slider->createInstance(nullptr);
  ASSERT_NE(made, nullptr);
  // kwDotNetSlider derives from kwSlider, so an instance that answered its parent's class would be
  // caught here.
  EXPECT_EQ(made->getMeta(), slider);
  made->release();
  // Creation is refused with null, so there is no object to release.
  EXPECT_EQ(Core::kwFindMetaObject("kwScriptedDataTransform")->createInstance(nullptr), nullptr);
}

}  // namespace
}  // namespace kwtest
