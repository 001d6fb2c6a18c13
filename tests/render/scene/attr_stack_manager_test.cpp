/*
 * Checks how an attribute stack manager numbers its stacks: classes with a static range sit at
 * that range, and the rest are packed behind the highest static end in the order given. Probe
 * classes with known unit counts and ranges make the expected numbers predictable. The fixture
 * builds one manager with its two helper managers, and layOut hands it a chosen class list; the
 * last test works on the shared class list instead. That list and the list of live managers are
 * static state, so the last test needs kwLateProbe to be unregistered until it asks for it.
 */
#include "render/scene/attr_stack_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/registration/class_registration.h"
#include "gfx/device/capability_manager.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "tests/gfx/gfx_fixture.h"

namespace Attrs {

// Attribute classes with chosen unit counts and static ranges.
class kwPackedPairProbe : public kwVisualAttribute {
  KW_CLASS(kwPackedPairProbe, kwVisualAttribute, KW_NO_FIELDS)
  kwPackedPairProbe() = default;
  // Two units take two consecutive stacks: with a first stack of 202, unit 1 is at 203.
  int getUnitCount(Gfx::kwCapabilityManager*) override { return 2; }
};
// Keeps the inherited unit count and handle parameters, which gives it a single stack in the
// packed part.
class kwPackedProbe : public kwVisualAttribute {
  KW_CLASS(kwPackedProbe, kwVisualAttribute, KW_NO_FIELDS)
  kwPackedProbe() = default;
};
class kwStaticProbe : public kwVisualAttribute {
  KW_CLASS(kwStaticProbe, kwVisualAttribute, KW_NO_FIELDS)
  kwStaticProbe() = default;
  // Three units against a static range that holds two (200 and 201), so a layout has to clip the
  // class and report an error.
  int getUnitCount(Gfx::kwCapabilityManager*) override { return 3; }
  // The end is exclusive, so 200 to 202 covers two stacks and packing can begin at 202.
  bool getStaticHandleParameters(int* first, int* end) const override {
    *first = 200;
    *end = 202;
    return true;
  }
};
// Claims stack 201, which lies inside the range of kwStaticProbe; laying out both reports the
// clash as an error.
class kwClashProbe : public kwVisualAttribute {
  KW_CLASS(kwClashProbe, kwVisualAttribute, KW_NO_FIELDS)
  kwClashProbe() = default;
  bool getStaticHandleParameters(int* first, int* end) const override {
    *first = 201;
    *end = 202;
    return true;
  }
};
// Reserved for the last test: the first request for its meta object registers it and lays out the
// live managers again, so a use elsewhere would spoil the counts taken there.
class kwLateProbe : public kwVisualAttribute {
  KW_CLASS(kwLateProbe, kwVisualAttribute, KW_NO_FIELDS)
  kwLateProbe() = default;
};

KW_REGISTER_CLASS(kwPackedPairProbe, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPackedProbe, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStaticProbe, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwClashProbe, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwLateProbe, KW_NO_FIELDS)

}  // namespace Attrs

namespace Sg {
namespace {

class AttrStackManager : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    manager = static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    // Both helper managers are stored with their creation references; the fixture keeps no other
    // pointer to them and TearDown releases the manager alone.
    manager->_defaultManager = static_cast<Attrs::kwAttrDefaultManager*>(
        Attrs::kwGenericAttrDefaultManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_capabilityManager =
        static_cast<Gfx::kwCapabilityManager*>(Gfx::kwCapabilityManager::getClassMetaSafe()->createInstance(nullptr));
  }
  void TearDown() override {
    manager->release();
    GfxTest::TearDown();
  }
  // Passes the classes as a begin and end pointer pair. The order of the vector matters, since
  // packed classes get their stacks in that order.
  void layOut(std::vector<Core::kwMetaObject*> classes) {
    manager->registerAttributes(classes.data(), classes.data() + classes.size());
  }
  // Looks the class up by its meta id; the result is -1 for a class that was skipped.
  int firstStack(Core::kwMetaObject* meta) const { return manager->getFirstStack(meta->_id); }
  kwAttrStackManager* manager = nullptr;
};

TEST_F(AttrStackManager, StaticClassesTakeTheirRangesAndTheOthersArePackedInOrder) {
  std::vector<Core::kwMetaObject*> input = {
      Attrs::kwPackedPairProbe::getClassMetaSafe(), Attrs::kwStaticProbe::getClassMetaSafe(),
      Attrs::kwVisualAttribute::getClassMetaSafe(), Attrs::kwPackedProbe::getClassMetaSafe(),
      Attrs::kwClashProbe::getClassMetaSafe()};
  // The second round lays out over the results of the first and must give the same numbers. The
  // capture is created anew in each round, so two errors are expected both times, not four in the
  // second.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Core::kwReportCapture capture;
    layOut(input);
    EXPECT_EQ(capture.count(Core::kError), 2) << "the clipped class and the clash, once each";
    // The static part ends at 202; behind it come two stacks for the pair (202, 203) and one for
    // kwPackedProbe (204).
    EXPECT_EQ(manager->_numAttrStacks, 202 + 3);
    EXPECT_EQ(firstStack(input[1]), 200);
    EXPECT_EQ(firstStack(input[4]), 201) << "both keep their ranges";
    EXPECT_EQ(firstStack(input[0]), 202);
    EXPECT_EQ(firstStack(input[3]), 204);
    EXPECT_EQ(firstStack(input[2]), -1) << "an abstract class takes no stacks";
    for (int stack : {200, 201, 202, 203, 204}) {
      ASSERT_NE(manager->_attrDefaults[static_cast<size_t>(stack)], nullptr) << stack;
      EXPECT_EQ(manager->_attrDefaults[static_cast<size_t>(stack)],
                manager->_attrDefaultsOriginal[static_cast<size_t>(stack)]);
    }
    // Stack 203 is the second unit of the pair, so a default is filled in for each unit and not
    // only for the first stack of a class. Stacks that no class claims, such as 199, stay null.
    EXPECT_EQ(manager->_attrDefaults[203]->getMeta(), input[0]);
    EXPECT_EQ(manager->_attrDefaults[199], nullptr);
  }
  // The index of an attribute is the first stack of its class plus its cached unit: 202 + 1.
  Attrs::kwAttr* attr = static_cast<Attrs::kwAttr*>(input[0]->createInstance(nullptr));
  attr->_cachedUnitID = 1;
  EXPECT_EQ(manager->getStackIndex(attr), 203);
  attr->release();
}

// A layout made again (a class registered while walks run) keeps the
// defaults live builders already read: the same objects, still alive.
TEST_F(AttrStackManager, LayingOutAgainKeepsTheDefaultsAlreadyHandedOut) {
  std::vector<Core::kwMetaObject*> input = {Attrs::kwPackedPairProbe::getClassMetaSafe(),
                                            Attrs::kwPackedProbe::getClassMetaSafe()};
  layOut(input);
  // A copy, because the next layout changes the manager's own vector.
  const std::vector<Attrs::kwAttr*> first = manager->_attrDefaults;
  // With no static class the packed part starts at stack 1: the pair takes 1 and 2, kwPackedProbe
  // takes 3, and entry 0 makes the size four.
  ASSERT_EQ(first.size(), 4u);
  // The walk's own hold (a builder does not count them; held here so that a
  // freed default cannot come back at the same address).
  for (int stack = 1; stack < 4; ++stack) Core::kwObjectAddRef(first[static_cast<size_t>(stack)]);
  // The static range up to 202 pushes the packed classes from 1 and 3 to 202 and 204, so the
  // defaults have to move with their classes and cannot be kept by index.
  input.push_back(Attrs::kwClashProbe::getClassMetaSafe());
  layOut(input);
  EXPECT_EQ(manager->_attrDefaults[static_cast<size_t>(firstStack(input[0]))], first[1]) << "the same defaults again";
  EXPECT_EQ(manager->_attrDefaults[static_cast<size_t>(firstStack(input[0]) + 1)], first[2]);
  EXPECT_EQ(manager->_attrDefaults[static_cast<size_t>(firstStack(input[1]))], first[3]);
  for (int stack = 1; stack < 4; ++stack) {
    // One reference is the hold taken above; a second one shows that the manager did not let go of
    // the default when it moved.
    EXPECT_GE(first[static_cast<size_t>(stack)]->getRefCount(), 2u) << "the manager still holds it";
    first[static_cast<size_t>(stack)]->release();
  }
}

TEST_F(AttrStackManager, OnlySkippedClassesGiveNoStacks) {
  layOut({Attrs::kwAttr::getClassMetaSafe(), Attrs::kwVisualAttribute::getClassMetaSafe()});
  EXPECT_EQ(manager->_numAttrStacks, 0);
  // A layout did take place here, which leaves one entry in the index table even though no stack
  // was given out.
  EXPECT_EQ(manager->_attrStackIndexTable.size(), 1u);
  EXPECT_TRUE(manager->_attrDefaults.empty());
}

TEST_F(AttrStackManager, WithoutManagersNothingIsLaidOut) {
  // Clearing the field along with the release keeps the manager from holding a dangling pointer.
  // One absent helper is enough to stop the layout before the index table gets an entry.
  kwObjectReleaseAndClear(manager->_defaultManager);
  layOut({Attrs::kwPackedProbe::getClassMetaSafe()});
  EXPECT_EQ(manager->_numAttrStacks, 0);
  EXPECT_TRUE(manager->_attrStackIndexTable.empty());
}

TEST_F(AttrStackManager, TheSystemsClassesKeepTheirStaticStacksAndALateClassReLaysEveryManager) {
  for (Core::kwMetaObject* meta :
       {Attrs::kwModelViewMatrixAttr::getClassMetaSafe(), Attrs::kwProjectionMatrixAttr::getClassMetaSafe(),
        Attrs::kwViewMatrixAttr::getClassMetaSafe(), Attrs::kwTextureMatrixAttr::getClassMetaSafe(),
        Attrs::kwPreviousModelViewMatrixAttr::getClassMetaSafe(), Attrs::kwDebugTokenAttr::getClassMetaSafe(),
        Attrs::kwGeometryAttr::getClassMetaSafe(), Attrs::kwPackedProbe::getClassMetaSafe()}) {
    ASSERT_NE(meta, nullptr);
  }
  manager->registerAllAttributes();
  // A reference, not a copy: the class registered further down must show up at its back.
  auto& classes = kwAttrStackManager::attributeClasses();
  ASSERT_FALSE(classes.empty());
  int staticEnd = 0;
  std::vector<Core::kwMetaObject*> packed;
  for (Core::kwMetaObject* meta : classes) {
    // The static range is a virtual method of the attribute, so an instance is needed to ask for
    // it.
    Attrs::kwAttr* attr = static_cast<Attrs::kwAttr*>(meta->createInstance(nullptr));
    int a = 0;
    int b = 0;
    if (attr->getStaticHandleParameters(&a, &b)) {
      EXPECT_EQ(firstStack(meta), a) << meta->getName().c_str();
      staticEnd = std::max(staticEnd, b);
    } else {
      packed.push_back(meta);
    }
    attr->release();
  }
  EXPECT_GE(staticEnd, 119) << "the static part reaches the system's fixed stacks";
  // The packed classes must follow the static part in the order of the class list.
  int next = staticEnd;
  for (Core::kwMetaObject* meta : packed) {
    EXPECT_EQ(firstStack(meta), next) << meta->getName().c_str();
    next = firstStack(meta) + 1;
  }
  const int before = manager->_numAttrStacks;
  // Creation alone enters a manager in the live list. This one gets no helper managers, so the
  // layout triggered below must pass it by.
  kwAttrStackManager* second =
      static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(kwAttrStackManager::liveManagers().size(), 2u);
  EXPECT_EQ(second->_lightAttrHandles.size(), static_cast<size_t>(kDefaultMaxLightStateCount));
  EXPECT_EQ(second->_lightAttrCountPtr, &second->_lightAttrCount);

  Core::kwMetaObject* late = Attrs::kwLateProbe::getClassMetaSafe();
  EXPECT_EQ(classes.back(), late);
  // The new class adds one stack at the old end, for example 130 if there were 130 stacks, and the
  // earlier packed classes stay below it.
  EXPECT_EQ(manager->_numAttrStacks, before + 1);
  EXPECT_EQ(firstStack(late), before) << "the new class lands after the packed ones";
  for (Core::kwMetaObject* meta : packed) EXPECT_LT(firstStack(meta), before);
  EXPECT_EQ(second->_numAttrStacks, 0) << "a manager without its managers stays unlaid";
  second->release();
  EXPECT_EQ(kwAttrStackManager::liveManagers().size(), 1u);
}

}  // namespace
}  // namespace Sg
