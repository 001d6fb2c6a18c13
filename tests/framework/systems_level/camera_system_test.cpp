/*
 * Checks how CameraSystem picks its active camera and publishes that camera's matrices and
 * viewport in static members, which worldToScreen, screenToWorld and getCameraToWorldRay then use.
 * Tests list cameras, run update and read the results from the system, the render context's "main"
 * camera and the published values. Listing alone does not publish: an update has to come first.
 * Because the published values are shared by all systems, the fixture resets them before and after
 * each test. Other tests cover the menu entries, a camera made by a component, and the default
 * values of styles and shake messages.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "components/camera/camera_component.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/systems_level/camera_system.h"
#include "game/render_layer/graphics_render_layer.h"
#include "render/context/render_context.h"
#include "tests/framework/level/game_tree_fixture.h"

namespace {

// Provides a level named "Arena" with its camera system, and helpers that make cameras. The system
// is borrowed from the level, whereas the cameras in made carry one reference each that belongs to
// the fixture.
class CameraSystemTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    installGraphicsRenderLayer();
    GameSystem::_trace = nullptr;
    // The published values are static and would otherwise carry over from an earlier test, for
    // example the one that expects no last-used system at its start.
    CameraSystem::resetPublished();
    level = game->createLevel("Arena");
    ASSERT_NE(level, nullptr);
    cameras = level->_cameraSystem;
    ASSERT_NE(cameras, nullptr);
  }
  void TearDown() override {
    // These are the references from createInstance; the fixture's references go before the game
    // tree is torn down.
    for (Render::kwRenderCamera* c : made) Core::kwObjectRelease(c);
    CameraSystem::resetPublished();
    GameTreeTest::TearDown();
  }
  // A listed camera looking from -z at the origin over a 1024 x 768 view.
  Render::kwRenderCamera* camera(const char* name, bool orthographic = false) {
    auto* c = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
    c->setName(name);
    c->_viewportWidth = 1024;
    c->_viewportHeight = 768;
    // The eye is at z = 100 and looks down the z axis at the origin. With planes at 1 and 1000,
    // the near plane lies at z = 99 and the far one at z = -900.
    c->_pos = Math::kwVec3f(0.0f, 0.0f, 100.0f);
    c->_viewMatrix.makeLookAt(c->_pos, Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f));
    if (orthographic) {
      c->_mode = Render::kRenderCameraOrthographic;
      // The view is 1024 by 768 units wide, the same as the viewport, so one world unit is one
      // pixel.
      c->_projectionMatrix.makeOrthographicProjection(-512.0f, 512.0f, -384.0f, 384.0f, 1.0f, 1000.0f);
    } else {
      // 0.785398 is 45 degrees in radians.
      c->_projectionMatrix.makePerspectiveProjection(0.785398f, -1.0f, 1024.0f / 768.0f, 1.0f, 1000.0f);
    }
    made.push_back(c);
    cameras->addCamera(c);
    return c;
  }
  // The path contains the level's name, so it only fits cameras of the "Arena" level made in
  // SetUp.
  std::string radioPath(const char* name) { return std::string("Pyrewell/Camera/Arena/") + name; }

  Level* level = nullptr;
  CameraSystem* cameras = nullptr;
  std::vector<Render::kwRenderCamera*> made;
};

TEST_F(CameraSystemTest, TheFirstListedCameraBecomesActiveAndDrivesRendering) {
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), nullptr);
  Render::kwRenderCamera* first = camera("first");
  camera("second");
  // Adding a camera twice must not create a second entry, hence the count of 2 below.
  cameras->addCamera(first);  // already listed
  EXPECT_EQ(cameras->_renderCameraList->getCount(), 2);
  EXPECT_EQ(CameraSystem::worldToScreen(Math::kwVec3f(5.0f, 5.0f, 5.0f)), Math::kwVec2f(0.0f, 0.0f));  // nothing published

  cameras->update(0.1f, LES_Run);
  EXPECT_EQ(cameras->getActiveCamera(), first);
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), cameras);
  EXPECT_EQ(Render::kwRenderContext::getInstance()->getCamera("main"), first);
  EXPECT_EQ(CameraSystem::_currentViewportSize, Math::kwVec2f(1024.0f, 768.0f));
  // The middle is half the viewport: 1024 / 2 = 512 and 768 / 2 = 384.
  EXPECT_EQ(CameraSystem::_currentScreenMid, Math::kwVec2f(512.0f, 384.0f));
  EXPECT_FALSE(CameraSystem::_currentIsOrtho);

  // The centre of the screen lies on the view axis at every depth, and maps back.
  for (float depth : {-1.0f, 0.0f, 0.5f}) {
    // The third component is the depth between the clip planes, with -1 on the near plane. Going
    // to the world and back must return the same pixel at each depth tried.
    const Math::kwVec3f world = CameraSystem::screenToWorld(Math::kwVec3f(512.0f, 384.0f, depth));
    EXPECT_NEAR(world.x, 0.0f, 1e-3f);
    EXPECT_NEAR(world.y, 0.0f, 1e-3f);
    const Math::kwVec2f screen = CameraSystem::worldToScreen(world);
    EXPECT_NEAR(screen.x, 512.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 384.0f, 1e-2f);
  }
  // The eye's z of 100 minus the near distance of 1 gives 99.
  EXPECT_NEAR(CameraSystem::screenToWorld(Math::kwVec3f(512.0f, 384.0f, -1.0f)).z, 99.0f, 1e-2f);  // the near plane
  // Screen y grows downwards.
  EXPECT_LT(CameraSystem::worldToScreen(Math::kwVec3f(0.0f, 10.0f, 0.0f)).y, 384.0f);

  Math::kwRay* ray = CameraSystem::getCameraToWorldRay(Math::kwVec2f(512.0f, 384.0f));
  ASSERT_NE(ray, nullptr);
  EXPECT_NEAR(ray->_dir.z, -1.0f, 1e-4f);
  // The ray runs from the near plane to the far plane, so through the centre its length is 1000 -
  // 1 = 999.
  EXPECT_NEAR(ray->_len, 999.0f, 0.5f);
  EXPECT_EQ(ray->getMemoryPool(), Core::kwGetMemoryPool(45));
  // The caller owns the returned ray and has to release it.
  Core::kwObjectRelease(ray);
}

TEST_F(CameraSystemTest, AnOrthographicCameraSkipsTheDivide) {
  camera("flat", true);
  cameras->update(0.1f, LES_Run);
  EXPECT_TRUE(CameraSystem::_currentIsOrtho);
  // The top right pixel maps to half the width to the right and half the height up, (512, 384),
  // whatever the depth.
  const Math::kwVec3f world = CameraSystem::screenToWorld(Math::kwVec3f(1024.0f, 0.0f, 0.0f));
  EXPECT_NEAR(world.x, 512.0f, 1e-2f);
  EXPECT_NEAR(world.y, 384.0f, 1e-2f);
  // The opposite corner: x is -512 + 512 = 0, and y is 384 + 384 = 768 because rows are counted
  // from the top.
  EXPECT_EQ(CameraSystem::worldToScreen(Math::kwVec3f(-512.0f, -384.0f, 0.0f)), Math::kwVec2f(0.0f, 768.0f));
}

TEST_F(CameraSystemTest, ClickingARadioEntrySwitchesCameraAndEntity) {
  Render::kwRenderCamera* first = camera("first");
  Render::kwRenderCamera* second = camera("second");
  Entity* holder = live(level->getDefaultSubLevel(), "holder");
  CameraComponent* component = CameraComponent::instantiateFromPool(nullptr);
  holder->addComponent(component);
  Core::kwObjectRelease(component);
  // The component's camera exists only after this update, so the exchange below cannot be done
  // earlier.
  level->onUpdate(0.1f, LES_Run);  // flushes the entity; the first camera becomes active
  // The component's own camera leaves the system; it holds the second one
  // instead (as the script setter does, listing nothing).
  cameras->removeCamera(component->_camera);
  // This call deals with the references of the old and the new camera; the pointer is stored
  // separately on the next line. Its first argument must therefore still be the old camera.
  Core::kwObjectReplaceRef(component->_camera, second);
  component->_camera = second;
  EXPECT_EQ(cameras->getActiveCamera(), first);
  // No component holds the first camera, so there is no entity to report for it.
  EXPECT_EQ(cameras->getActiveCameraEntity(), nullptr);

  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  // Asking for the path again has to give the very entry the system looks at, or the click set
  // below would have no effect.
  auto* entry = dynamic_cast<Gui::kwGuiMenuRadioWidget*>(
      gui->addMenuWidget(radioPath("second").c_str(), Gui::kwGuiMenuRadioWidget::getClassMetaSafe()));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->_initialState) << "asked for unselected";
  // Setting the flag stands in for a mouse click; the next update of the system reacts to it.
  entry->_clicked = true;  // chosen in the GUI's update
  cameras->update(0.1f, LES_Run);
  EXPECT_EQ(cameras->getActiveCamera(), second);
  // The entity is found through the component that now holds the second camera.
  EXPECT_EQ(cameras->getActiveCameraEntity(), holder);
  cameras->update(0.1f, LES_Run);
  EXPECT_TRUE(entry->_initialState);

  // Removing the active camera clears it, its entity and the last-used record.
  cameras->removeCamera(second);
  EXPECT_EQ(cameras->getActiveCamera(), nullptr);
  EXPECT_EQ(cameras->getActiveCameraEntity(), nullptr);
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), nullptr);
  EXPECT_EQ(cameras->_renderCameraList->getCount(), 1);
  // With nothing active, the update falls back on the first camera still listed, and the system
  // takes the last-used record again.
  cameras->update(0.1f, LES_Run);
  EXPECT_EQ(cameras->getActiveCamera(), first);
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), cameras);
}

// A camera component makes a camera and lists it; the level's camera
// system makes it active (the only one listed). It is placed at its entity
// (looking along +Y, up +Z) and follows it; deinitialised, it takes the
// camera off the system.
TEST_F(CameraSystemTest, ACameraComponentMakesPlacesAndListsItsCamera) {
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  // The component takes its viewport and aspect from the render context, so the size has to be set
  // before the level update that creates the camera.
  context->_width = 64;
  context->_height = 48;
  Entity* holder = entity("viewer");
  holder->setPosition(Math::kwVec3f(0.0f, -12.0f, 6.0f), TES_WORLD);
  holder->setRotationAngles(-25.0f, 0.0f, 0.0f, TES_WORLD);
  CameraComponent* component = CameraComponent::instantiateFromPool(nullptr);
  // The horizontal angle of a vertical one of 45 degrees at aspect 4:3.
  component->_fieldOfView = 57.8224f;
  component->_nearPlane = 0.1f;
  holder->addComponent(component);
  Core::kwObjectRelease(component);
  ASSERT_EQ(level->getDefaultSubLevel()->addEntity(holder), 0);
  // The sub-level keeps the entity alive from here on; holder is still used below as a borrowed
  // pointer.
  Core::kwObjectRelease(holder);
  level->onUpdate(0.1f, LES_Run);
  Render::kwRenderCamera* made = component->_camera;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(cameras->getActiveCamera(), made);
  EXPECT_EQ(cameras->getActiveCameraEntity(), holder);
  EXPECT_EQ(context->getCamera("main"), made);
  EXPECT_EQ(made->_viewportWidth, 64);
  EXPECT_FLOAT_EQ(made->_aspect, 64.0f / 48.0f);
  EXPECT_NEAR(made->_pos.y, -12.0f, 1e-4f);
  EXPECT_NEAR(made->_pos.z, 6.0f, 1e-4f);
  // Points projected by hand: the crates of the sample level land where the
  // program's capture test looks for them (a vertical field of view of 45
  // degrees, rows from the top).
  struct Case {
    Math::kwVec3f world;
    float column, row;
  };
  // For the first point, the offset from the eye is (4, 14, -5.5). Pitched down by 25 degrees,
  // that is 15.013 ahead and 0.932 up. The column is (4 / (15.013 * 0.55228) + 1) * 32 = 47.44 and
  // the row is (1 - 0.932 / (15.013 * 0.41421)) * 24 = 20.40.
  const Case cases[] = {{{4.0f, 2.0f, 0.5f}, 47.44f, 20.40f}, {{-3.0f, 1.0f, 0.5f}, 19.68f, 21.91f}};
  for (const Case& c : cases) {
    Math::kwVec4f eye;
    made->_viewMatrix.transformPoint(c.world, eye);
    Math::kwVec4f clip;
    made->_projectionMatrix.transformPoint(eye, clip);
    // After the divide by w, x runs from -1 to 1 and is stretched over 64 columns. The row formula
    // flips y because rows are counted downwards.
    const float column = (clip.x / clip.w + 1.0f) * 0.5f * 64.0f;
    const float row = (1.0f - clip.y / clip.w) * 0.5f * 48.0f;
    EXPECT_NEAR(column, c.column, 0.05f) << c.world.x;
    EXPECT_NEAR(row, c.row, 0.05f) << c.world.x;
  }
  // It follows the entity.
  holder->setPosition(Math::kwVec3f(1.0f, -12.0f, 6.0f), TES_WORLD);
  level->onUpdate(0.1f, LES_Run);
  EXPECT_NEAR(made->_pos.x, 1.0f, 1e-4f);
  // An extra reference keeps the camera alive after the component has let go of it, so the pointer
  // can still be searched for in the list.
  Core::kwObjectAddRef(made);
  component->onDeinitialize();
  // find answers -1 for a camera that is not listed.
  EXPECT_EQ(cameras->_renderCameraList->find(made), -1);
  EXPECT_EQ(cameras->getActiveCamera(), nullptr);
  Core::kwObjectRelease(made);
}

TEST_F(CameraSystemTest, NamesFindTheFirstAndActivateTheLast) {
  // Two cameras share one name and a third differs only in case, which separates first match, last
  // match and exact comparison.
  Render::kwRenderCamera* a = camera("twin");
  Render::kwRenderCamera* b = camera("twin");
  camera("Twin");
  Render::kwRenderCamera* found = cameras->getCamera(Core::kwStringRef("twin"));
  EXPECT_EQ(found, a);
  // getCamera hands out a reference of its own, which the caller must release.
  Core::kwObjectRelease(found);
  EXPECT_EQ(cameras->getCamera(Core::kwStringRef("TWIN")), nullptr);  // exact comparison
  cameras->setActiveCamera(Core::kwStringRef("twin"));
  // Activation by name ends at the last match, unlike the lookup above, so the two calls pick
  // different cameras for the same name.
  EXPECT_EQ(cameras->getActiveCamera(), b);

  // A camera that is not listed changes nothing; null clears the camera only.
  auto* stranger = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  cameras->setActiveCamera(stranger);
  EXPECT_EQ(cameras->getActiveCamera(), b);
  // The cast selects the overload that takes a camera, as there is another one that takes a name.
  cameras->setActiveCamera(static_cast<Render::kwRenderCamera*>(nullptr));
  EXPECT_EQ(cameras->getActiveCamera(), nullptr);
  // Setting null keeps this system as the last used one, whereas removing the active camera or
  // deinitializing the system clears that record.
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), cameras);
  cameras->deinitialize();
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), nullptr);
  Core::kwObjectRelease(stranger);
}

TEST_F(CameraSystemTest, ACameraThatCannotBePublishedKeepsTheLastValues) {
  Render::kwRenderCamera* good = camera("good");
  cameras->update(0.1f, LES_Run);
  // Copies of the good camera's results, against which the values are compared after each unusable
  // camera.
  const Math::kwMatrix44f published = CameraSystem::_currentViewProjMatrix;
  const Math::kwVec2f centre = CameraSystem::worldToScreen(Math::kwVec3f(0.0f, 0.0f, 0.0f));

  Render::kwRenderCamera* singular = camera("singular");
  // A matrix of zeros has no inverse, so the screen-to-world direction cannot be computed from it.
  singular->_projectionMatrix = Math::kwMatrix44f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  Render::kwRenderCamera* empty = camera("empty");
  // Half of a zero width is zero, and its reciprocal would be infinite; the check for a finite
  // inverse below covers this.
  empty->_viewportWidth = 0;
  for (Render::kwRenderCamera* bad : {singular, empty}) {
    cameras->setActiveCamera(bad);
    cameras->update(0.1f, LES_Run);
    // The unusable camera still becomes the "main" camera of the render context; only the
    // published values stay as they were.
    EXPECT_EQ(Render::kwRenderContext::getInstance()->getCamera("main"), bad);
    // A bytewise comparison demands exactly the old matrix, not merely a close one.
    EXPECT_EQ(std::memcmp(&CameraSystem::_currentViewProjMatrix, &published, sizeof published), 0);
    EXPECT_EQ(CameraSystem::_currentViewportSize, Math::kwVec2f(1024.0f, 768.0f));
    EXPECT_TRUE(std::isfinite(CameraSystem::_currentInvScreenMid.x));
    EXPECT_EQ(CameraSystem::worldToScreen(Math::kwVec3f(0.0f, 0.0f, 0.0f)), centre);
  }
  (void)good;
}

TEST_F(CameraSystemTest, OnlyTheLastSystemToActivateACameraPublishes) {
  camera("arena");
  cameras->update(0.1f, LES_Run);
  Level* other = game->createLevel("Other");
  auto* elsewhere = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  // The camera helper would list the camera in the "Arena" system, so this one is made by hand and
  // only its release is left to the fixture.
  made.push_back(elsewhere);
  elsewhere->_viewportWidth = 640;
  elsewhere->_viewportHeight = 480;
  other->_cameraSystem->addCamera(elsewhere);
  cameras->update(0.1f, LES_Run);
  // The order of these updates matters: the other system picks its first camera here and so takes
  // over the record from "Arena".
  other->_cameraSystem->update(0.1f, LES_Run);  // made active: now the last used
  EXPECT_EQ(CameraSystem::getLastRecentlyUsedCameraSystem(), other->_cameraSystem);
  cameras->update(0.1f, LES_Run);  // does not publish any more
  // 640 by 480 belongs to the other level's camera; 1024 by 768 would mean that "Arena" had
  // published again.
  EXPECT_EQ(CameraSystem::_currentViewportSize, Math::kwVec2f(640.0f, 480.0f));
}

TEST_F(CameraSystemTest, DefaultCamerasAndStylesFollowTheirTables) {
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  // The default cameras take their viewport and aspect from the context, so its size is set before
  // they are added.
  context->_width = 1024;
  context->_height = 768;
  cameras->addDefaultCameras();
  // After two calls the list holds two cameras, and the later one is active without an update.
  cameras->addDefaultCameras();
  ASSERT_EQ(cameras->_renderCameraList->getCount(), 2);
  Render::kwRenderCamera* second = cameras->_renderCameraList->getAt(1);
  EXPECT_EQ(cameras->getActiveCamera(), second);
  EXPECT_STREQ(second->getName().c_str(), "Default");
  EXPECT_EQ(second->_viewportWidth, 1024);
  EXPECT_FLOAT_EQ(second->_aspect, 1024.0f / 768.0f);
  EXPECT_EQ(second->_pos, Math::kwVec3f(-1000.0f, -1000.0f, 500.0f));
  cameras->update(0.1f, LES_Run);
  const Math::kwVec2f origin = CameraSystem::worldToScreen(Math::kwVec3f(0.0f, 0.0f, 0.0f));
  // The camera stands at (-1000, -1000, 500), and the origin appearing at the middle of the screen
  // shows that it looks there.
  EXPECT_NEAR(origin.x, 512.0f, 1e-2f);
  EXPECT_NEAR(origin.y, 384.0f, 1e-2f);

  CameraStyle* style = static_cast<CameraStyle*>(CameraStyle::getClassMetaSafe()->createInstance(nullptr));
  // A new style must start with these values; the native getters answer the same pitch of -40 for
  // a null style.
  EXPECT_FLOAT_EQ(style->_horizontalFov, 45.0f);
  EXPECT_FLOAT_EQ(style->_pitch, -40.0f);
  EXPECT_EQ(style->_heightRange, Math::kwVec2f(600.0f, 1800.0f));
  EXPECT_TRUE(style->_canZoom);
  Core::kwObjectRelease(style);
  Core::kwMetaObject* meta = CameraStyle::getClassMetaSafe();
  EXPECT_EQ(meta->getParent(), Core::kwNamedObject::getClassMetaSafe());
  const char* fields[] = {"_horizontalFov", "_pitch",         "_yaw",          "_roll",    "_screenBorderX",
                          "_screenBorderY", "_nearPlane",     "_farPlane",     "_heightRange", "_minPitchAngle",
                          "_maxPitchAngle", "_canZoom",       "_orthographic", "_orthographicWidth"};
  // Printing the name tells which field is not registered when the check fails.
  for (const char* name : fields) EXPECT_NE(meta->getMetaFieldByName(name), nullptr) << name;
  CameraShakeMessage* shake = CameraShakeMessage::instantiateFromPool(nullptr);
  // A new shake message has no shake type, yet its duration and direction already have usable
  // starting values.
  EXPECT_EQ(shake->_shakeType, CameraShake_None);
  EXPECT_FLOAT_EQ(shake->_shakeDuration, 1.0f);
  EXPECT_EQ(shake->_shakeDirection, Math::kwVec3f(1.0f, 0.0f, 0.0f));
  Core::kwObjectRelease(shake);
}

}  // namespace
