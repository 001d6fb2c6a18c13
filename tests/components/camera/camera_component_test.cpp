/*
 * Checks how a camera component turns its entity's position, its projection settings and shake
 * messages into the state of a render camera, and how that camera gets in and out of the camera
 * system's list. The fixture builds a level, places an entity carrying the component and flushes
 * it, so a test starts with an initialised camera. Tests then drive it through level updates,
 * script natives, reflected field callbacks or direct calls, and read the results from public
 * fields or as projected pixels. Back-buffer size, the published view-projection matrix and the
 * shake clock are shared inputs that a test must set before the update that reads them.
 */
#include <cmath>
#include <limits>

#include "components/camera/camera_component.h"
#include "components/camera/camera_component_bindings.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "framework/systems_level/camera_system.h"
#include "game/render_layer/graphics_render_layer.h"
#include "render/context/render_context.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/report_capture.h"
#include "tests/framework/level/game_tree_fixture.h"

// The camera component in a running level with a camera system, over the
// graphics render layer whose render context gives the back-buffer size.

namespace {

constexpr float kTan22_5 = 0.41421356f;  // tan of half of 45 degrees

// Holds borrowed pointers to the level, its camera system and the entity placed last. A second
// call to place() in one test would overwrite holder.
class CameraComponentTest : public GameTreeTest {
 protected:
  // The order matters: the render layer comes before the context is read, and the size is set
  // before a component initialises, because initialisation records it. A failed ASSERT here leaves
  // SetUp, and the test body is then not run.
  void SetUp() override {
    GameTreeTest::SetUp();
    installGraphicsRenderLayer();
    GameSystem::_trace = nullptr;
    CameraSystem::resetPublished();
    context = Render::kwRenderContext::getInstance();
    resize(1024, 768);
    level = game->createLevel("Arena");
    ASSERT_NE(level, nullptr);
    cameras = level->_cameraSystem;
    ASSERT_NE(cameras, nullptr);
  }
  void TearDown() override {
    // The published camera state is static and outlives a test, so it is reset at both ends to
    // keep one test's matrix from reaching the next.
    CameraSystem::resetPublished();
    GameTreeTest::TearDown();
  }
  // Writes the size straight into the context and notifies nobody. A component that is already
  // initialised picks it up at its next update.
  void resize(int width, int height) {
    context->_width = width;
    context->_height = height;
  }
  // A camera entity added to the level (initialised at the next flush).
  CameraComponent* place(const char* name, const Math::kwVec3f& at = Math::kwVec3f(0.0f, 0.0f, 0.0f)) {
    holder = Entity::instantiateFromPool(nullptr);
    holder->_name = Core::kwStringRef(name);
    holder->setPosition(at, TES_WORLD);
    auto* component = CameraComponent::instantiateFromPool(nullptr);
    holder->addComponent(component);
    // Drops the creation reference. The entity now keeps the component alive, so the pointer
    // returned to the test is borrowed and must not be released.
    Core::kwObjectRelease(component);
    EXPECT_EQ(level->getDefaultSubLevel()->addEntity(holder), 0);
    Core::kwObjectRelease(holder);
    // Initialisation runs in this flush, so the component's _camera can be read as soon as place()
    // returns.
    holder->flushPendingComponents();
    return component;
  }
  // The camera's view of a world point in pixels (origin top left).
  static Math::kwVec2f pixel(const CameraComponent* c, const Math::kwVec3f& p) { return c->worldToScreen(p); }
  // Calls a script native by name with the component as its first argument. args is taken by
  // value, so the insertion stays local, and c may be null to exercise the null path.
  NativeAnswer call(CameraComponent* c, const char* name, std::vector<DotNet::DotNetData> args = {}) {
    args.insert(args.begin(), objectSlot(c));
    return callNative(CameraComponentBindings::getClassMetaSafe(), name, args);
  }
  // Returns a message that still carries its creation reference, so the caller releases it after
  // delivery.
  CameraShakeMessage* shake(int type, float duration, float amount, float speed, const Math::kwVec3f& direction) {
    auto* m = CameraShakeMessage::instantiateFromPool(nullptr);
    m->_shakeType = type;
    m->_shakeDuration = duration;
    m->_shakeAmount = amount;
    m->_shakeSpeed = speed;
    m->_shakeDirection = direction;
    return m;
  }

  Render::kwRenderContext* context = nullptr;
  Level* level = nullptr;
  CameraSystem* cameras = nullptr;
  Entity* holder = nullptr;
};

TEST_F(CameraComponentTest, ANewCameraLooksAtTheOriginFromMinusFiveUntilItsFirstUpdate) {
  CameraComponent* c = place("viewer", Math::kwVec3f(3.0f, 4.0f, 5.0f));
  Render::kwRenderCamera* camera = c->_camera;
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->_pos, Math::kwVec3f(0.0f, -5.0f, 0.0f));
  EXPECT_EQ(camera->_lookAtPos, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(camera->_up, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  EXPECT_STREQ(camera->getName().c_str(), "viewer");
  EXPECT_EQ(camera->_viewportWidth, 1024);
  EXPECT_EQ(camera->_viewportHeight, 768);
  // find() gives an index, or -1 for a camera that is not listed, so zero or more means listed.
  EXPECT_GE(cameras->_renderCameraList->find(camera), 0);
  // The origin is in the middle of the screen.
  const Math::kwVec2f mid = pixel(c, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(mid.x, 512.0f, 1e-3f);
  EXPECT_NEAR(mid.y, 384.0f, 1e-3f);

  // The first update moves the eye from its starting place to the entity's position.
  level->onUpdate(0.1f, LES_Run);
  EXPECT_EQ(camera->_pos, Math::kwVec3f(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(camera->_lookAtPos, Math::kwVec3f(3.0f, 5.0f, 5.0f)) << "one unit along +Y";
  EXPECT_EQ(cameras->getActiveCamera(), camera) << "the only listed camera";
  // The look-at point is the centre of the viewport; no camera gives (0, 0).
  const Math::kwVec2f centre = pixel(c, camera->_lookAtPos);
  EXPECT_NEAR(centre.x, 512.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 384.0f, 1e-3f);
  // The point lies 6 ahead of the eye and 1 above it. The vertical half extent there is 6 x 0.4142
  // x 0.75 = 1.864, so it lands near row 384 x (1 - 1 / 1.864) = 178.
  const Math::kwVec2f up = pixel(c, Math::kwVec3f(3.0f, 10.0f, 6.0f));
  EXPECT_LT(up.y, 384.0f) << "rows grow downwards";
  CameraComponent bare;
  EXPECT_EQ(bare.worldToScreen(Math::kwVec3f(1.0f, 2.0f, 3.0f)), Math::kwVec2f(0.0f, 0.0f));
}

TEST_F(CameraComponentTest, TheDefaultsGiveAHorizontalFieldOfView45AndTheOrthographicSetterAWindow) {
  CameraComponent* c = place("viewer");
  Render::kwRenderCamera* camera = c->_camera;
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->_aspect, 1.3333333f);
  EXPECT_FLOAT_EQ(camera->_fov, 45.0f);
  EXPECT_EQ(camera->_mode, Render::kRenderCameraPerspective);
  EXPECT_EQ(c->_screenWidth, 1024);
  EXPECT_EQ(c->_screenHeight, 768);
  // From (0, -5, 0): the horizontal half angle reaches the side edges, the
  // vertical one (derived from the aspect) the top.
  const Math::kwVec2f right = pixel(c, Math::kwVec3f(5.0f * kTan22_5, 0.0f, 0.0f));
  // At distance 5 the half width is 5 x 0.4142 = 2.071, which must fall exactly on column 1024.
  // The vertical half extent is that times 768 / 1024, or 1.553, and reaches row 0.
  EXPECT_NEAR(right.x, 1024.0f, 0.05f);
  EXPECT_NEAR(right.y, 384.0f, 0.05f);
  const Math::kwVec2f top = pixel(c, Math::kwVec3f(0.0f, 0.0f, 5.0f * kTan22_5 * 0.75f));
  EXPECT_NEAR(top.y, 0.0f, 0.05f);

  EXPECT_EQ(call(c, "set_CameraMode_Internal", {intSlot(CFM_Orthographic)}).code, DotNet::kDotNetExitReturnVoid);
  EXPECT_EQ(call(c, "get_CameraMode_Internal").result.getInt(), CFM_Orthographic);
  EXPECT_EQ(camera->_mode, Render::kRenderCameraOrthographic);
  // The window is 200 wide, so it spans -100 to 100. Its height is 200 / 1.3333 = 150, giving -75
  // to 75.
  EXPECT_FLOAT_EQ(camera->_left, -100.0f);
  EXPECT_FLOAT_EQ(camera->_right, 100.0f);
  EXPECT_FLOAT_EQ(camera->_bottom, -75.0f);
  EXPECT_FLOAT_EQ(camera->_top, 75.0f);
  EXPECT_NEAR(pixel(c, Math::kwVec3f(100.0f, 0.0f, 75.0f)).x, 1024.0f, 1e-2f);
  EXPECT_NEAR(pixel(c, Math::kwVec3f(100.0f, 0.0f, 75.0f)).y, 0.0f, 1e-2f);

  // The reflected fields' change callback rebuilds too.
  for (const char* name : {"_fieldOfView", "_orthographicWidth", "_cameraMode"}) {
    Core::kwMetaField* field = CameraComponent::getClassMetaSafe()->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_NE(field->getInvFunction(), nullptr) << name;
  }
  // The field is written directly and its callback is then run by hand with the component. A width
  // of 400 gives a half width of 200 and a half height of 400 / 1.3333 / 2 = 150.
  c->_orthographicWidth = 400.0f;
  CameraComponent::getClassMetaSafe()->getMetaFieldByName("_orthographicWidth")->getInvFunction()(c);
  EXPECT_FLOAT_EQ(camera->_right, 200.0f);
  EXPECT_FLOAT_EQ(camera->_top, 150.0f);
}

TEST_F(CameraComponentTest, NearAndFarPlanesWaitForTheNextRebuild) {
  CameraComponent* c = place("viewer");
  Render::kwRenderCamera* camera = c->_camera;
  ASSERT_NE(camera, nullptr);
  // These two setters only store their values. The getter answers 5 at once, while the render
  // camera keeps its old planes.
  call(c, "set_NearPlane_Internal", {floatSlot(5.0f)});
  call(c, "set_FarPlane_Internal", {floatSlot(50.0f)});
  EXPECT_FLOAT_EQ(call(c, "get_NearPlane_Internal").result.getFloat(), 5.0f);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_FLOAT_EQ(camera->_near, 1.0f) << "same back buffer, no rebuild";
  EXPECT_FLOAT_EQ(camera->_far, 10000.0f);
  // A resize rebuilds (the viewport keeps its size).
  resize(640, 480);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_FLOAT_EQ(camera->_near, 5.0f);
  EXPECT_FLOAT_EQ(camera->_far, 50.0f);
  EXPECT_EQ(c->_screenWidth, 640);
  // The viewport was fixed when the camera was made, so after a resize it differs from the
  // recorded screen size.
  EXPECT_EQ(camera->_viewportWidth, 1024);
  // And so does a new field of view.
  call(c, "set_NearPlane_Internal", {floatSlot(2.0f)});
  call(c, "set_FieldOfView_Internal", {floatSlot(60.0f)});
  EXPECT_FLOAT_EQ(camera->_near, 2.0f);
  EXPECT_FLOAT_EQ(camera->_fov, 60.0f);
  // A back buffer without height builds with aspect 1.
  resize(640, 0);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_FLOAT_EQ(camera->_aspect, 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(camera->_projectionMatrix.m[i / 4][i % 4])) << i;
}

TEST_F(CameraComponentTest, ADirectionalShakeRaisesTheLookAtPointBy0_7056AtHalfTime) {
  CameraComponent* c = place("viewer");
  // A zero-length step puts the eye at the entity's position without using up any time.
  level->onUpdate(0.0f, LES_Run);
  CameraShakeMessage* m = shake(CameraShake_Directional, 2.0f, 10.0f, 3.0f, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(holder->handleMessage(m), 0) << "the meta function takes it";
  // The component holds its own copy of the settings, so the message can go before the shake has
  // run.
  Core::kwObjectRelease(m);
  EXPECT_FLOAT_EQ(c->_cameraShakeRemaining, 2.0f);
  EXPECT_NE(c->_cameraShake, m) << "the fields are copied";
  EXPECT_EQ(c->_cameraShake->_shakeType, CameraShake_Directional);
  // r = 2: k = 1, no offset; r = 1: 10 x 0.5 x sin(3).
  level->onUpdate(1.0f, LES_Run);
  // The offset is taken from the time remaining before the step is subtracted. This step of 1
  // second therefore uses r = 2 and leaves r = 1 for the next, where 10 x 0.5 x 0.14112 = 0.7056.
  EXPECT_NEAR(c->_camera->_lookAtPos.z, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(c->_cameraShakeRemaining, 1.0f);
  level->onUpdate(0.5f, LES_Run);
  EXPECT_NEAR(c->_camera->_lookAtPos.z, 0.7056f, 1e-4f);
  EXPECT_EQ(c->_camera->_pos, Math::kwVec3f(0.0f, 0.0f, 0.0f)) << "the eye never moves";
  EXPECT_FLOAT_EQ(c->_cameraShakeRemaining, 0.5f);
  // Once run out, the shake stays off.
  level->onUpdate(0.5f, LES_Run);
  // Two updates are needed: the first still shakes with r = 0.5 and uses it up, and the second
  // finds no time left and puts the look-at point back.
  level->onUpdate(0.5f, LES_Run);
  EXPECT_NEAR(c->_camera->_lookAtPos.z, 0.0f, 1e-6f);
  const float left = c->_cameraShakeRemaining;
  level->onUpdate(0.5f, LES_Run);
  EXPECT_FLOAT_EQ(c->_cameraShakeRemaining, left) << "an inactive shake is not counted down";
}

TEST_F(CameraComponentTest, ShakesWithoutOffsetStillCountDownAndZeroDurationsGiveNone) {
  CameraComponent* c = place("viewer");
  CameraShakeMessage* none = shake(CameraShake_None, 1.0f, 10.0f, 1.0f, Math::kwVec3f(1.0f, 0.0f, 0.0f));
  c->onCameraShakeMessage(none);
  Core::kwObjectRelease(none);
  EXPECT_EQ(c->computeShakeOffset(0.25f), Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(c->_cameraShakeRemaining, 0.75f);
  // A running shake whose duration is 0 (set after it started) offsets nothing.
  for (int type : {CameraShake_Normal, CameraShake_Directional, CameraShake_Random}) {
    c->_cameraShake->_shakeType = type;
    // A fade measured against a duration of 0 has no finite value, so the offset must be the zero
    // vector while the countdown still runs from 0.5 to 0.4.
    c->_cameraShake->_shakeDuration = 0.0f;
    c->_cameraShakeRemaining = 0.5f;
    EXPECT_EQ(c->computeShakeOffset(0.1f), Math::kwVec3f(0.0f, 0.0f, 0.0f)) << type;
    EXPECT_NEAR(c->_cameraShakeRemaining, 0.4f, 1e-6f) << type;
  }
}

// The random pattern: a point of the unit sphere from the clock, scaled by
// the fading amount; any clock (huge, negative, not a number) gives one.
TEST_F(CameraComponentTest, TheRandomShakeIsAPointOnASphereOfTheFadingAmount) {
  CameraComponent* c = place("viewer");
  CameraShakeMessage* m = shake(CameraShake_Random, 2.0f, 4.0f, 1.0f, Math::kwVec3f(1.0f, 0.0f, 0.0f));
  c->onCameraShakeMessage(m);
  Core::kwObjectRelease(m);
  // NaN must not stand next to 0, because both give the same point and the comparison with the
  // previous offset would fail.
  const float times[] = {0.0f, 0.001f, 1.5f, 123.456f, 1e12f, -7.0f, std::numeric_limits<float>::quiet_NaN()};
  Math::kwVec3f previous(0.0f, 0.0f, 0.0f);
  for (float t : times) {
    c->_time = t;
    // The remaining time is put back for each clock value, and a step of 0 is used, so the
    // expected radius stays at 2 throughout.
    c->_cameraShakeRemaining = 1.0f;
    const Math::kwVec3f o = c->computeShakeOffset(0.0f);
    EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), 2.0f, 1e-4f) << t;  // 4 x 1 / 2
    EXPECT_NE(o, previous) << t;
    previous = o;
  }
  // Clock 0 (and NaN, which converts to 0) gives the south pole.
  c->_time = 0.0f;
  c->_cameraShakeRemaining = 1.0f;
  const Math::kwVec3f south = c->computeShakeOffset(0.0f);
  EXPECT_NEAR(south.z, -2.0f, 1e-6f);
}

TEST_F(CameraComponentTest, TheShakeClockWrapsAtTheTimerPeriod) {
  CameraComponent* c = place("viewer");
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  // Starting 0.125 before the period, a step of 0.25 ends 0.125 past it. The tolerance is loose
  // because floats near the period are coarser than near zero.
  c->_time = period - 0.125f;
  level->onUpdate(0.25f, LES_Run);
  EXPECT_NEAR(c->_time, 0.125f, 2e-3f);
  level->onUpdate(0.25f, LES_Run);
  EXPECT_NEAR(c->_time, 0.375f, 2e-3f);
}

TEST_F(CameraComponentTest, TheCameraLeavesTheSystemWhenDisabledAndAnotherInitialisationReplacesIt) {
  CameraComponent* c = place("viewer");
  Render::kwRenderCamera* first = c->_camera;
  ASSERT_NE(first, nullptr);
  c->onDisabled();
  EXPECT_EQ(cameras->_renderCameraList->find(first), -1);
  c->onEnabled();
  c->onEnabled();
  EXPECT_EQ(cameras->_renderCameraList->getCount(), 1) << "listed once";
  // The extra reference keeps the first camera alive while it is replaced. Without it, the new
  // camera could reuse the same address and the pointer comparisons would mean nothing.
  Core::kwObjectAddRef(first);
  c->onInitialize();
  EXPECT_NE(c->_camera, first);
  EXPECT_EQ(cameras->_renderCameraList->find(first), -1);
  EXPECT_GE(cameras->_renderCameraList->find(c->_camera), 0);
  Core::kwObjectRelease(first);
  // The script setter replaces the reference without listing it; a wrong
  // class is refused.
  auto* other = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  call(c, "set_Camera_Internal", {objectSlot(other)});
  EXPECT_EQ(c->_camera, other);
  EXPECT_EQ(cameras->_renderCameraList->find(other), -1);
  // A camera system is not a render camera, so the setter must leave the earlier reference in
  // place, as the getter then shows.
  call(c, "set_Camera_Internal", {objectSlot(cameras)});
  EXPECT_EQ(call(c, "get_Camera_Internal").object(), other);
  Core::kwObjectRelease(other);
  // Natives on a null component answer the empty values.
  EXPECT_FLOAT_EQ(call(nullptr, "get_FieldOfView_Internal").result.getFloat(), 0.0f);
  // There is no result to compare; the call only has to return.
  call(nullptr, "onUpdateWrapped_Internal");
}

// Settings from a level file or a script that make no projection (no
// angle, no width, planes that meet, not a number) are reported and keep
// the last projection, so the camera system's published conversion stays
// usable.
TEST_F(CameraComponentTest, DegenerateSettingsNeverReachThePublishedConversion) {
  CameraComponent* c = place("viewer", Math::kwVec3f(0.0f, -10.0f, 0.0f));
  level->onUpdate(0.1f, LES_Run);
  ASSERT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), cameras);
  // A copy by value, since the static matrix is written again by later updates.
  const Math::kwMatrix44f good = CameraSystem::_currentViewProjMatrix;
  const Math::kwVec2f centre = CameraSystem::worldToScreen(Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(centre.x, 512.0f, 1e-2f);
  struct Case {
    const char* what;
    float fov, width, nearPlane, farPlane;
    int mode;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{"no angle", 0.0f, 200.0f, 1.0f, 100.0f, CFM_Perspective},
                        {"planes meet", 45.0f, 200.0f, 5.0f, 5.0f, CFM_Perspective},
                        {"not a number", nan, 200.0f, 1.0f, 100.0f, CFM_Perspective},
                        {"no width", 45.0f, 0.0f, 1.0f, 100.0f, CFM_Orthographic},
                        {"width not a number", 45.0f, nan, 1.0f, 100.0f, CFM_Orthographic}};
  Core::kwReportCapture capture;
  for (const Case& k : cases) {
    capture.clear();
    c->_nearPlane = k.nearPlane;
    c->_farPlane = k.farPlane;
    c->_orthographicWidth = k.width;
    c->_fieldOfView = k.fov;
    // The mode setter comes last because it triggers the rebuild. The plain field writes above do
    // not, so the whole case is judged at once and not half applied.
    call(c, "set_CameraMode_Internal", {intSlot(k.mode)});
    // The update publishes the camera again, which is where a bad projection would replace the
    // good matrix.
    level->onUpdate(0.1f, LES_Run);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(CameraSystem::_currentViewProjMatrix.m[i / 4][i % 4], good.m[i / 4][i % 4]) << k.what << " " << i;
    }
    EXPECT_GE(capture.count(Core::kWarning), 1) << k.what;
    const Math::kwVec2f again = c->worldToScreen(Math::kwVec3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(again.x, 512.0f, 1e-2f) << k.what;
  }
  // Usable settings build again.
  c->_nearPlane = 1.0f;
  c->_farPlane = 100.0f;
  c->_orthographicWidth = 200.0f;
  call(c, "set_CameraMode_Internal", {intSlot(CFM_Orthographic)});
  EXPECT_FLOAT_EQ(c->_camera->_right, 100.0f);
}

TEST_F(CameraComponentTest, AComponentOutsideALevelMakesNoCamera) {
  // This component has no entity or level, so there is no camera system to list a camera in.
  // Initialisation and update must both cope with _camera staying null.
  CameraComponent c;
  c.onInitialize();
  c.onUpdate(0.1f);
  EXPECT_EQ(c._camera, nullptr);
  EXPECT_EQ(c._screenWidth, 1024) << "the size is still recorded";
}

// Needs no level, so it runs without the fixture. The constructor's field of view of 45 becomes 0
// on initialisation, while the running timer keeps its 3 seconds.
TEST(CameraExtentsTracker, InitialisationResetsTheRecordButNotTheTimer) {
  CameraExtentsTrackerComponent t;
  EXPECT_FLOAT_EQ(t._fov, 45.0f);
  t._reportTimer = 3.0f;
  t._minYaw = 7.0f;
  t.onInitialize();
  EXPECT_FLOAT_EQ(t._fov, 0.0f);
  EXPECT_FLOAT_EQ(t._minYaw, 0.0f);
  EXPECT_FLOAT_EQ(t._reportTimer, 3.0f);
  EXPECT_FLOAT_EQ(CameraExtentsTrackerComponent::_reportInterval, 5.0f);
}

}  // namespace
