#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <algorithm>
#include <vector>

#include "core/object/fields/compound_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "devtools/geometry/debug_geometry_values.h"
#include "devtools/geometry/draw/debug_geometry.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/debug/debug_record_kinds.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/devtools/gui/gui_fixture.h"
#include "tests/framework/bindings/native_call.h"

KW_GUI_FIXTURE_CLASSES

// The scripts' debug geometry: the draw helpers, the retained records with
// their accessors, and the manager's bindings, over the render context's
// debug geometry manager (on the recording fake of OpenGL ES).

namespace {

using DotNet::DotNetData;
using Render::kwDebugPrimitive;

class Geometry : public Gui::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    kwRegisterDebugGeometryClasses();
    manager = render->getDebugGeometryManager();
    ASSERT_NE(manager, nullptr);
    manager->activate(render->_renderer, render);
    ASSERT_TRUE(manager->isActive());
    pools = DotNetPools::getInstance();
    ASSERT_NE(pools, nullptr);
  }
  void TearDown() override {
    for (Core::kwObject* object : made) Core::kwObjectRelease(object);
    made.clear();
    GuiTest::TearDown();
  }
  template <class T>
  T* make() {
    T* object = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    made.push_back(object);
    return object;
  }
  Vector3* vector3(float x, float y, float z) {
    Vector3* v = make<Vector3>();
    v->_storage = Math::kwVec3f(x, y, z);
    return v;
  }
  Vector4* vector4(float x, float y, float z, float w) {
    Vector4* v = make<Vector4>();
    v->_storage = Math::kwVec4f(x, y, z, w);
    return v;
  }
  Vector2* vector2(float x, float y) {
    Vector2* v = make<Vector2>();
    v->_storage = Math::kwVec2f(x, y);
    return v;
  }
  NativeAnswer geometry(const char* name, std::vector<DotNetData> arguments) {
    arguments.insert(arguments.begin(), objectSlot(DebugGeometry::getInstance()));
    return callNative(DebugGeometryBindings::getClassMetaSafe(), name, std::move(arguments));
  }
  NativeAnswer onManager(const char* name, std::vector<DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(manager));
    return callNative(DebugGeometryManagerBindings::getClassMetaSafe(), name, std::move(arguments));
  }
  static NativeAnswer on(Core::kwObject* self, const char* name, std::vector<DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(self));
    return callNative(self->getMeta(), name, std::move(arguments));
  }
  int queued(int list) const { return manager->getPrimitiveList(list)->getCount(); }
  kwDebugPrimitive* last(int list) const {
    Render::kwDebugPrimitiveList* l = manager->getPrimitiveList(list);
    return l->getCount() > 0 ? l->getAt(l->getCount() - 1) : nullptr;
  }
  // How many of the manager's per-frame passes a shape queued now lives
  // through.
  int framesDrawn(int list) {
    int frames = 0;
    while (queued(list) > 0 && frames < 10) {
      manager->update();
      ++frames;
    }
    return frames;
  }

  Render::kwDebugGeometryManager* manager = nullptr;
  DotNetPools* pools = nullptr;
  std::vector<Core::kwObject*> made;
};

// The record classes: each member of `_storage` is a reflected field of
// the instance at its offset there (the record 16-byte aligned after the
// script object's header); an instance starts all zero.
TEST_F(Geometry, TheRecordsMembersAreFieldsOfTheInstanceAndStartAtZero) {
  Core::kwMetaField* storage = DebugSphere::getClassMetaSafe()->getMetaFieldByName("_storage");
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->getMeta(), Render::kwDebugSphereMetaField::getClassMetaSafe());
  const size_t at = offsetof(DebugSphere, _storage);
  EXPECT_EQ(at % 16, 0u);
  EXPECT_EQ(storage->_offset, at);
  auto* compound = static_cast<Core::kwCompoundMetaField*>(storage);
  std::vector<std::string> members;
  for (int i = 0; i < compound->getMemberCount(); ++i) {
    members.emplace_back(compound->getMember(i)->_fieldName.c_str());
  }
  EXPECT_EQ(members, (std::vector<std::string>{"_center", "_radius", "_elevationRangeDegrees", "_elevationSegments",
                                               "_azimuthRangeDegrees", "_azimuthSegments", "_color", "_matrix"}));
  EXPECT_EQ(compound->getMember(7)->_offset, at + offsetof(Render::kwDebugSphere, _matrix));
  kwRegisterDebugGeometryClasses();  // again: nothing changes
  EXPECT_EQ(DebugSphere::getClassMetaSafe()->getMetaFieldByName("_storage"), storage);

  DebugSphere* sphere = make<DebugSphere>();
  EXPECT_EQ(sphere->_storage._radius, 0.0f);
  EXPECT_EQ(sphere->_storage._azimuthSegments, 0);
  EXPECT_EQ(sphere->_storage._color.w, 0.0f);
  EXPECT_EQ(sphere->_storage._matrix.m[0][0], 0.0f) << "not identity";
  DebugGeometryParams* params = pools->_debugGeometryParamsPool->allocate();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->_storage._numFrames, 0);
  EXPECT_FALSE(params->_storage._zTest);
}

// drawSphere: three circles of 48 vertices each, depth-tested; frames 0,
// 1 and -5 draw in one frame, 3 in three.
TEST_F(Geometry, TheHelpersQueueDepthTestedShapesForTheirFrames) {
  DebugGeometry::drawSphere(Math::kwVec3f(1, 2, 3), 2.0f, Math::kwVec4f(1, 0, 0, 1), 1);
  ASSERT_EQ(queued(1), 3);
  EXPECT_EQ(queued(0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(manager->getPrimitiveList(1)->getAt(i)->_positions.getCount(), 48);
  EXPECT_EQ(framesDrawn(1), 1);
  const struct {
    int frames;
    int drawn;
  } cases[] = {{0, 1}, {1, 1}, {-5, 1}, {3, 3}};
  for (const auto& c : cases) {
    DebugGeometry::drawLine(Math::kwVec3f(0, 0, 0), Math::kwVec3f(1, 0, 0), Math::kwVec4f(0, 1, 0, 1), c.frames);
    ASSERT_EQ(queued(1), 1) << c.frames;
    EXPECT_EQ(framesDrawn(1), c.drawn) << c.frames;
  }
  DebugGeometry::drawAAbox(Math::kwVec3f(0, 0, 0), Math::kwVec3f(1, 1, 1), Render::kDebugIdentity,
                           Math::kwVec4f(0, 0, 1, 1), 2);
  ASSERT_EQ(queued(1), 1);
  EXPECT_EQ(last(1)->_positions.getCount(), 24);
  EXPECT_EQ(framesDrawn(1), 2);
  EXPECT_EQ(manager->_vertexCount, 0);
}

// The draw natives: what each form fills in (white, one frame), and an
// argument of another class, or none, drawing nothing.
TEST_F(Geometry, TheDrawNativesFillInWhiteAndOneFrameAndRefuseForeignArguments) {
  EXPECT_EQ(geometry("get_Instance_Internal", {}).object(), DebugGeometry::getInstance());
  Vector3* a = vector3(0, 0, 0);
  Vector3* b = vector3(0, 0, 2);
  EXPECT_EQ(geometry("drawLineWrapped_Internal", {objectSlot(a), objectSlot(b)}).code, 3);
  ASSERT_EQ(queued(1), 1);
  EXPECT_EQ(last(1)->_colors[0], 0xFFFFFFFFu) << "white";
  EXPECT_EQ(framesDrawn(1), 1);
  Vector4* red = vector4(1, 0, 0, 1);
  geometry("drawLineWrapped2_Internal", {objectSlot(a), objectSlot(b), objectSlot(red), intSlot(0)});
  ASSERT_EQ(queued(1), 1);
  EXPECT_EQ(last(1)->_colors[1], 0xFF0000FFu);
  EXPECT_EQ(framesDrawn(1), 1);
  geometry("drawSphereWrapped1_Internal", {objectSlot(a), floatSlot(1.0f), objectSlot(red)});
  EXPECT_EQ(queued(1), 3);
  EXPECT_EQ(framesDrawn(1), 1);
  Matrix44* identity = make<Matrix44>();
  identity->_storage = Render::kDebugIdentity;
  geometry("drawAAboxWrapped2_Internal", {objectSlot(a), objectSlot(b), objectSlot(identity), objectSlot(red), intSlot(2)});
  EXPECT_EQ(framesDrawn(1), 2);
  // A read-only vector serves as well; another class (a colour where a
  // position is read, a line where a colour is), or none, does nothing.
  Vector3Const* c = make<Vector3Const>();
  geometry("drawLineWrapped_Internal", {objectSlot(c), objectSlot(b)});
  EXPECT_EQ(queued(1), 1);
  EXPECT_EQ(framesDrawn(1), 1);
  DebugLine* line = make<DebugLine>();
  geometry("drawLineWrapped_Internal", {objectSlot(red), objectSlot(b)});
  geometry("drawLineWrapped1_Internal", {objectSlot(a), objectSlot(b), objectSlot(line)});
  geometry("drawSphereWrapped_Internal", {objectSlot(nullptr), floatSlot(1.0f)});
  geometry("drawAAboxWrapped_Internal", {objectSlot(a), objectSlot(b), objectSlot(red)});
  geometry("drawLineWrapped_Internal", {intSlot(7), objectSlot(b)});
  EXPECT_EQ(queued(1), 0);
  EXPECT_EQ(queued(0), 0);
}

// The retained records: an add copies the record (a change after it or a
// second add queues its own copy); the parameters' frames and depth test;
// an unset sphere takes the patch path and draws nothing; unset params
// draw once without depth test.
TEST_F(Geometry, TheAddNativesCopyTheRecordWithItsParameters) {
  DebugStar* star = make<DebugStar>();
  on(star, "set_Center_Internal", {objectSlot(vector3(1, 2, 3))});
  on(star, "set_Radius_Internal", {floatSlot(0.5f)});
  on(star, "set_Color_Internal", {objectSlot(vector4(0, 1, 0, 1))});
  EXPECT_EQ(onManager("addStarWrapped_Internal", {objectSlot(star)}).code, 3);
  ASSERT_EQ(queued(1), 1);
  // The first line along X: centre minus and plus the radius.
  const auto xLine = [&] {
    const float a = last(1)->_positions[0].x;
    const float b = last(1)->_positions[1].x;
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  EXPECT_EQ(xLine(), std::make_pair(0.5f, 1.5f));
  on(star, "set_Radius_Internal", {floatSlot(4.0f)});
  EXPECT_EQ(xLine(), std::make_pair(0.5f, 1.5f)) << "queued as it was";
  EXPECT_EQ(framesDrawn(1), 1);
  DebugGeometryParams* params = make<DebugGeometryParams>();
  on(params, "set_NumFrames_Internal", {intSlot(4)});
  on(params, "set_ZTest_Internal", {boolSlot(false)});
  onManager("addStarWrapped1_Internal", {objectSlot(star), objectSlot(params)});
  onManager("addStarWrapped1_Internal", {objectSlot(star), objectSlot(params)});
  EXPECT_EQ(queued(0), 2) << "two copies, without depth test";
  EXPECT_EQ(framesDrawn(0), 4);
  DebugGeometryParams* unset = make<DebugGeometryParams>();
  onManager("addStarWrapped1_Internal", {objectSlot(star), objectSlot(unset)});
  EXPECT_EQ(queued(0), 1);
  EXPECT_EQ(framesDrawn(0), 1);
  DebugSphere* sphere = make<DebugSphere>();
  onManager("addSphereWrapped_Internal", {objectSlot(sphere)});
  ASSERT_EQ(queued(1), 1) << "zero ranges: the patch path";
  EXPECT_EQ(last(1)->_positions.getCount(), 0) << "zero segments: no vertex drawn";
  EXPECT_EQ(manager->_vertexCount, 0);
  manager->update();
  // The mended arguments: a primitive of another class than the native
  // reads, or parameters of another class, add nothing.
  onManager("addStarWrapped_Internal", {objectSlot(sphere)});
  onManager("addSphereWrapped_Internal", {objectSlot(star)});
  onManager("addStarWrapped1_Internal", {objectSlot(star), objectSlot(sphere)});
  onManager("addLineWrapped_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(queued(0) + queued(1), 0);
  // Every add native, each with a record of its class.
  const struct {
    const char* native;
    Core::kwObject* record;
  } adds[] = {{"addLineWrapped_Internal", make<DebugLine>()},        {"addCircleWrapped_Internal", make<DebugCircle>()},
              {"addTriangleWrapped_Internal", make<DebugTriangle>()}, {"addAABoxWrapped_Internal", make<DebugAABox>()},
              {"addSolidAABoxWrapped_Internal", make<DebugAABox>()},  {"addFrustumWrapped_Internal", make<DebugFrustum>()},
              {"addOrientationWrapped_Internal", make<DebugOrientation>()}};
  for (const auto& add : adds) {
    const int before = queued(1);
    EXPECT_EQ(onManager(add.native, {objectSlot(add.record)}).code, 3);
    EXPECT_EQ(queued(1), before + 1) << add.native;
  }
}

// The accessors: getters give fresh read-only copies (a writable Matrix44
// for a matrix), setters copy in; a range keeps its order, and (90, -90)
// then draws as the patch wire frame over the reversed range.
TEST_F(Geometry, TheAccessorsCopyValuesInAndOut) {
  DebugLine* line = make<DebugLine>();
  on(line, "set_Color0_Internal", {objectSlot(vector4(0.25f, 0.5f, 0.75f, 1.0f))});
  NativeAnswer first = on(line, "get_Color0_Internal");
  NativeAnswer second = on(line, "get_Color0_Internal");
  EXPECT_EQ(first.code, 2);
  auto* one = dynamic_cast<Vector4Const*>(first.object());
  auto* two = dynamic_cast<Vector4Const*>(second.object());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one, two);
  EXPECT_EQ(one->_storage, two->_storage);
  on(line, "set_Color0_Internal", {objectSlot(vector4(1, 1, 1, 1))});
  EXPECT_EQ(one->_storage, Math::kwVec4f(0.25f, 0.5f, 0.75f, 1.0f)) << "a copy";
  EXPECT_NE(dynamic_cast<Vector3Const*>(on(line, "get_V0_Internal").object()), nullptr);

  DebugSphere* sphere = make<DebugSphere>();
  Math::kwMatrix44f placed = Render::kDebugIdentity;
  placed.m[3][0] = 5.0f;
  Matrix44* given = make<Matrix44>();
  given->_storage = placed;
  on(sphere, "set_Matrix_Internal", {objectSlot(given)});
  auto* copy = dynamic_cast<Matrix44*>(on(sphere, "get_Matrix_Internal").object());
  ASSERT_NE(copy, nullptr);
  copy->_storage.m[3][0] = 9.0f;
  EXPECT_EQ(sphere->_storage._matrix.m[3][0], 5.0f) << "writable, but a copy";
  on(sphere, "set_Matrix_Internal", {objectSlot(copy)});
  EXPECT_EQ(sphere->_storage._matrix.m[3][0], 9.0f);

  on(sphere, "set_Radius_Internal", {floatSlot(1.0f)});
  on(sphere, "set_ElevationRangeDegrees_Internal", {objectSlot(vector2(90.0f, -90.0f))});
  on(sphere, "set_AzimuthRangeDegrees_Internal", {objectSlot(vector2(0.0f, 360.0f))});
  on(sphere, "set_ElevationSegments_Internal", {intSlot(2)});
  on(sphere, "set_AzimuthSegments_Internal", {intSlot(3)});
  auto* range = dynamic_cast<Vector2Const*>(on(sphere, "get_ElevationRangeDegrees_Internal").object());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->_storage, Math::kwVec2f(90.0f, -90.0f)) << "kept as given";
  EXPECT_EQ(on(sphere, "get_AzimuthSegments_Internal").typeWord(), 0x40000008u);
  EXPECT_EQ(on(sphere, "get_Radius_Internal").typeWord(), 0x4000000Cu);
  onManager("addSphereWrapped_Internal", {objectSlot(sphere)});
  ASSERT_EQ(queued(1), 1) << "not the full sphere: one patch wire frame";
  EXPECT_EQ(last(1)->_positions.getCount(), 2 * 3 * 8);
  EXPECT_EQ(last(1)->_primType, Gfx::KW_GFX_DRAW_LINES);
  EXPECT_NEAR(last(1)->_positions[0].x, 9.0f, 1e-5f) << "placed by the matrix (the first corner at elevation 90)";
  manager->update();

  // The ZTest byte: any non-zero argument stores 1; read back as its
  // lowest bit.
  DebugGeometryParams* params = make<DebugGeometryParams>();
  on(params, "set_ZTest_Internal", {intSlot(6)});
  uint8_t byte = 0;
  std::memcpy(&byte, &params->_storage._zTest, 1);
  EXPECT_EQ(byte, 1);
  NativeAnswer z = on(params, "get_ZTest_Internal");
  EXPECT_EQ(z.typeWord(), 0x40000002u);
  EXPECT_TRUE(z.result.getBool());
  // A `this` of another class: a null object, zero or false; a setter does
  // nothing. An argument of another class is not read.
  EXPECT_EQ(callNative(DebugLine::getClassMetaSafe(), "get_V0_Internal", {objectSlot(sphere)}).object(), nullptr);
  EXPECT_EQ(callNative(DebugLine::getClassMetaSafe(), "get_V0_Internal", {objectSlot(nullptr)}).object(), nullptr);
  EXPECT_FALSE(callNative(DebugGeometryParams::getClassMetaSafe(), "get_ZTest_Internal", {objectSlot(line)}).result.getBool());
  EXPECT_EQ(callNative(DebugSphere::getClassMetaSafe(), "get_Radius_Internal", {objectSlot(line)}).result.getFloat(), 0.0f);
  on(line, "set_V0_Internal", {objectSlot(vector4(7, 7, 7, 7))});
  on(line, "set_V0_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(line->_storage._v0, Math::kwVec3f(0, 0, 0));
  on(sphere, "set_Matrix_Internal", {objectSlot(vector4(1, 1, 1, 1))});
  EXPECT_EQ(sphere->_storage._matrix.m[3][0], 9.0f);
}

// The manager's bindings: the per-frame pass from a script ages every
// shape by one more frame; the pool settings take effect at the next
// activation, and the runtime pool takes only a memory pool.
TEST_F(Geometry, TheManagersBindingsAgeShapesAndSetThePoolForTheNextActivation) {
  EXPECT_EQ(onManager("get_Instance_Internal").object(), manager);
  DebugGeometry::drawLine(Math::kwVec3f(0, 0, 0), Math::kwVec3f(1, 0, 0), Render::kDebugWhite, 2);
  EXPECT_EQ(onManager("updateWrapped_Internal").code, 3);
  EXPECT_EQ(queued(1), 1);
  EXPECT_EQ(onManager("updateWrapped_Internal").code, 3);
  EXPECT_EQ(queued(1), 0) << "freed before the render context's own pass could draw it";

  NativeAnswer size = onManager("get_InitialPrimitivePoolSize_Internal");
  EXPECT_EQ(size.typeWord(), 0x40000009u);
  EXPECT_EQ(size.result.getUInt(), 256u);
  const unsigned capacity = manager->_primPool->_capacity;
  onManager("set_InitialPrimitivePoolSize_Internal", {intSlot(8)});
  EXPECT_EQ(manager->_initialPrimitivePoolSize, 8u);
  EXPECT_EQ(manager->_primPool->_capacity, capacity) << "active already: the pool stays";
  Core::kwMemoryPool* geometryPool = manager->_runtimeAllocationPool;
  onManager("set_RuntimeAllocationPool_Internal", {objectSlot(manager)});
  onManager("set_RuntimeAllocationPool_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(manager->_runtimeAllocationPool, geometryPool) << "only a memory pool";

  // A manager of its own, activated after the settings: its pool is made
  // with them.
  auto* fresh = static_cast<Render::kwDebugGeometryManager*>(
      Render::kwDebugGeometryManager::getClassMetaSafe()->createInstance(nullptr));
  made.push_back(fresh);
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  auto* bindings = DebugGeometryManagerBindings::getClassMetaSafe();
  callNative(bindings, "set_InitialPrimitivePoolSize_Internal", {objectSlot(fresh), intSlot(8)});
  callNative(bindings, "set_RuntimeAllocationPool_Internal", {objectSlot(fresh), objectSlot(pool)});
  EXPECT_EQ(fresh->_runtimeAllocationPool, pool);
  callNative(bindings, "activateWrapped_Internal", {objectSlot(fresh), objectSlot(pool)});
  EXPECT_FALSE(fresh->isActive()) << "a renderer of another class";
  callNative(bindings, "activateWrapped_Internal", {objectSlot(fresh), objectSlot(render->_renderer)});
  ASSERT_TRUE(fresh->isActive());
  EXPECT_EQ(fresh->_primPool->_capacity, 8u);
  // The release hook from a script: its shapes go, and so does their part
  // of the vertex budget.
  Render::kwDebugLine line;
  fresh->addLine(line);
  EXPECT_EQ(fresh->_vertexCount, 2);
  callNative(bindings, "userReleaseWrapped_Internal", {objectSlot(fresh)});
  EXPECT_EQ(fresh->getPrimitiveList(1)->getCount(), 0);
  EXPECT_EQ(fresh->_vertexCount, 0);
}

// A shape beyond the vertex budget (a huge segment count) is refused by the
// manager; nothing else happens.
TEST_F(Geometry, HugeSegmentCountsAreRefusedByTheBudget) {
  DebugCylinder* cylinder = make<DebugCylinder>();
  on(cylinder, "set_Segments_Internal", {intSlot(0x7FFFFFFF)});
  on(cylinder, "set_RangeDegrees_Internal", {objectSlot(vector2(0.0f, 360.0f))});
  onManager("addCylinderWrapped_Internal", {objectSlot(cylinder)});
  onManager("addSolidCylinderWrapped_Internal", {objectSlot(cylinder)});
  DebugSphere* sphere = make<DebugSphere>();
  on(sphere, "set_ElevationRangeDegrees_Internal", {objectSlot(vector2(-10.0f, 10.0f))});
  on(sphere, "set_AzimuthRangeDegrees_Internal", {objectSlot(vector2(0.0f, 10.0f))});
  on(sphere, "set_ElevationSegments_Internal", {intSlot(1 << 20)});
  on(sphere, "set_AzimuthSegments_Internal", {intSlot(1 << 20)});
  onManager("addWireframeSphereWrapped_Internal", {objectSlot(sphere)});
  onManager("addSolidSphereWrapped_Internal", {objectSlot(sphere)});
  EXPECT_EQ(queued(0) + queued(1), 0);
  EXPECT_EQ(manager->_vertexCount, 0);
}

}  // namespace
