/*
 * Creates render objects through their class metadata and checks the defaults and field
 * descriptions that registration gives them. A second group of tests sets fields to telling
 * values, sends the objects through a saver and a loader, and compares what comes back. The
 * fixture's roundTrip does that trip and keeps only the latest loaded directory alive, so a
 * returned object has to be examined before the next trip. Objects from make belong to the test,
 * which releases them itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "math/ray.h"
#include "render/camera/render_camera.h"
#include "render/camera/render_picker.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"
#include "tests/gfx/gfx_fixture.h"

// The render context's objects as reflected data: cameras, lights, models
// and pickers with their registered defaults, the camera's projection for
// a screen size, and every class through text and binary object files.

namespace Render {
namespace {

class RenderObjects : public Gfx::GfxTest {
 protected:
  void TearDown() override {
    // Still null in tests that never load a file, so the release has to accept null.
    Core::kwObjectRelease(loaded);
    GfxTest::TearDown();
  }
  // Returns a reference that the caller owns and must release or hand on to another object.
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // The object back from a file of the given kind (the directory is kept
  // in `loaded` until the next call or the end of the test).
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/render_objects.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    // Drops only the directory used for writing. Callers go on using the object for the next
    // extension, so they must still hold their own reference.
    Core::kwObjectRelease(out);
    // From here on, pointers returned by the previous call are no longer valid.
    Core::kwObjectRelease(loaded);
    loaded =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    // A load can return 0 and still have dropped objects, so the lost ones are checked separately.
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  // Compares exactly, without a tolerance: defaults and values from files, text included, have to
  // match to the last bit.
  static bool same(const Math::kwVec3f& a, const Math::kwVec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  static bool same(const Math::kwVec4f& a, const Math::kwVec4f& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
  static bool same(const Math::kwVec2f& a, const Math::kwVec2f& b) { return a.x == b.x && a.y == b.y; }
  Core::kwObjectDirectory* loaded = nullptr;
};

TEST_F(RenderObjects, ANewCameraLooksDownZWithItsRegisteredLensAndViewport) {
  auto* camera = make<kwRenderCamera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(same(camera->_up, Math::kwVec3f(0.0f, 1.0f, 0.0f)));
  EXPECT_TRUE(same(camera->_lookAtPos, Math::kwVec3f(0.0f, 0.0f, 1.0f)));
  EXPECT_TRUE(same(camera->_pos, Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  EXPECT_EQ(camera->_fov, 45.0f);
  EXPECT_EQ(camera->_aspect, 1.0f);
  EXPECT_EQ(camera->_viewportWidth, 640);
  EXPECT_EQ(camera->_viewportHeight, 480);
  EXPECT_EQ(camera->_near, 1.0f);
  EXPECT_EQ(camera->_far, 100000.0f);
  EXPECT_EQ(camera->_mode, kRenderCameraPerspective);
  EXPECT_FALSE(camera->_fixedViewport);
  EXPECT_EQ(camera->_viewMatrix.m[2][2], 1.0f);
  // The mode is the enum "CameraMode" and prints by name.
  auto* mode = dynamic_cast<Core::kwEnumMetaField*>(camera->getMeta()->getMetaFieldByName("_mode"));
  ASSERT_NE(mode, nullptr);
  Core::kwMetaEnum* cameraMode = mode->getMetaEnum();
  ASSERT_NE(cameraMode, nullptr);
  // The qualified call gives the name of the enum itself; getName with an index, used below, gives
  // the name of one of its values.
  EXPECT_STREQ(cameraMode->Core::kwBaseMeta::getName().c_str(), "CameraMode");
  ASSERT_EQ(cameraMode->getCount(), 2);
  EXPECT_STREQ(cameraMode->getName(1).c_str(), "kOrthographic");
  EXPECT_EQ(cameraMode->getValue(1), kRenderCameraOrthographic);
  camera->release();
}

// The screen size turns an orthographic camera's extents (the edge at 0
// stays, the other follows the size on its side) and gives a perspective
// camera the size's aspect.
TEST_F(RenderObjects, AProjectionToTheScreenSizeFollowsTheMode) {
  // The extents put into the camera, followed by those expected after fitting it to 1024 by 768.
  struct Case {
    float left, right, bottom, top;
    float wantLeft, wantRight, wantBottom, wantTop;
  };
  // Each axis keeps one edge at 0, and the other takes the screen size with its old sign. In the
  // first row right 640 becomes 1024 and bottom 480 becomes 768; in the third, -640 and -480
  // become -1024 and -768. When neither edge is 0, as with -320 and 320, the right edge moves to 0
  // and the left becomes -1024. The fourth row's left of 4e-7 counts as 0 and comes out as exactly
  // 0.
  const Case cases[] = {
      {0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1024.0f, 768.0f, 0.0f},
      {-320.0f, 320.0f, 480.0f, 0.0f, -1024.0f, 0.0f, 768.0f, 0.0f},
      {0.0f, -640.0f, -480.0f, 0.0f, 0.0f, -1024.0f, -768.0f, 0.0f},
      {4e-7f, 640.0f, 0.0f, 240.0f, 0.0f, 1024.0f, 0.0f, 768.0f},
      {320.0f, 0.0f, 0.0f, -240.0f, 1024.0f, 0.0f, 0.0f, -768.0f},
  };
  auto* camera = make<kwRenderCamera>();
  camera->_mode = kRenderCameraOrthographic;
  // One camera serves all rows, so the four extents are set anew each time; the call overwrites
  // them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    camera->_left = c.left;
    camera->_right = c.right;
    camera->_bottom = c.bottom;
    camera->_top = c.top;
    camera->setProjectionToScreenSize(1024, 768);
    EXPECT_EQ(camera->_left, c.wantLeft);
    EXPECT_EQ(camera->_right, c.wantRight);
    EXPECT_EQ(camera->_bottom, c.wantBottom);
    EXPECT_EQ(camera->_top, c.wantTop);
    Math::kwMatrix44f want;
    // Near and far are the camera's defaults, which the call must leave alone. The wanted matrix
    // is built from the wanted extents, so an exact comparison shows that the projection was
    // rebuilt after they changed.
    want.makeOrthographicProjection(c.wantLeft, c.wantRight, c.wantBottom, c.wantTop, 1.0f, 100000.0f);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(camera->_projectionMatrix.m[r][k], want.m[r][k]) << r << k;
    }
    EXPECT_EQ(camera->_mode, kRenderCameraOrthographic);
    EXPECT_EQ(camera->_aspect, 1.0f) << "orthographic cameras keep their aspect";
  }

  camera->_mode = kRenderCameraPerspective;
  camera->setProjectionToScreenSize(1024, 768);
  EXPECT_NEAR(camera->_aspect, 1.3333333f, 1e-6f);
  // Horizontal 45 degrees: 1 / tan(22.5 degrees) across, the vertical
  // angle derived from the aspect.
  const float across = 1.0f / std::tan(22.5f * 0.017453292f);
  EXPECT_NEAR(camera->_projectionMatrix.m[0][0], across, 1e-4f);
  EXPECT_NEAR(camera->_projectionMatrix.m[1][1], across * 1024.0f / 768.0f, 1e-4f);
  // This element makes w depend on depth and so causes the perspective divide; an orthographic
  // matrix has 0 here.
  EXPECT_EQ(camera->_projectionMatrix.m[2][3], -1.0f);
  EXPECT_EQ(camera->_mode, kRenderCameraPerspective);
  // A window without height keeps the aspect (no infinite projection).
  camera->setProjectionToScreenSize(1024, 0);
  EXPECT_NEAR(camera->_aspect, 1.3333333f, 1e-6f);
  EXPECT_TRUE(std::isfinite(camera->_projectionMatrix.m[1][1]));
  camera->release();
}

TEST_F(RenderObjects, LightsStartOnWithTheirKindsDefaults) {
  // The base class cannot be created, so its defaults are checked through the four concrete kinds,
  // cast to the base.
  EXPECT_TRUE(kwRenderLight::getClassMetaSafe()->isAbstract());
  auto* point = make<kwRenderPointLight>();
  auto* spot = make<kwRenderSpotLight>();
  auto* sun = make<kwRenderDirectionalLight>();
  auto* environment = make<kwRenderEnvironmentLight>();
  ASSERT_NE(point, nullptr);
  ASSERT_NE(spot, nullptr);
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(environment, nullptr);
  for (kwRenderLight* light : {static_cast<kwRenderLight*>(point), static_cast<kwRenderLight*>(spot),
                               static_cast<kwRenderLight*>(sun), static_cast<kwRenderLight*>(environment)}) {
    SCOPED_TRACE(light->getMeta()->getName().c_str());
    EXPECT_TRUE(same(light->_color, Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(light->_intensity, 1.0f);
    // The value 1 alone means on and without shadows. Casting shadows adds 2, as the list test
    // further down shows with its 3.
    EXPECT_EQ(light->_flags, 1u);
    EXPECT_TRUE(light->isOn());
    EXPECT_FALSE(light->getCastsShadows());
  }
  EXPECT_TRUE(same(point->_attenuation, Math::kwVec2f(0.0f, 200.0f)));
  EXPECT_TRUE(same(point->_linearAttenuation, Math::kwVec4f(1.0f, 10000.0f, 0.0f, 1.0f)));
  EXPECT_EQ(point->_radius, 200.0f);
  EXPECT_TRUE(same(spot->_direction, Math::kwVec4f(1.0f, 0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(same(spot->_falloff, Math::kwVec2f(0.0f, 45.0f)));
  EXPECT_TRUE(same(spot->_angularAttenuation, Math::kwVec4f(1.0f, 0.92388f, 13.1199f, 1.0f)));
  EXPECT_EQ(spot->_radius, 200.0f);
  // Unlike the spot, a new directional light has a zero direction, so it must be given one before
  // it can be normalised.
  EXPECT_TRUE(same(sun->_direction, Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f)));
  // Fields of a kind follow those of the light, in order.
  Core::kwMetaObject* spotMeta = kwRenderSpotLight::getClassMetaSafe();
  // Counting starts after the light's last field instead of at a fixed index, so new fields placed
  // before _flags do not disturb the check. A field registered between _flags and _direction would
  // shift all six names and fail it.
  const int first = spotMeta->getFieldIndex(spotMeta->getMetaFieldByName("_flags")) + 1;
  const char* spotFields[] = {"_direction", "_attenuation", "_falloff", "_linearAttenuation", "_angularAttenuation",
                              "_radius"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(spotMeta->getMetaField(first + i)->_fieldName.c_str(), spotFields[i]);
  // The environment light describes its position with a field of its own:
  // the same kind, place and default as the light's, another object.
  Core::kwMetaField* own = environment->getMeta()->getMetaFieldByName("_position");
  Core::kwMetaField* inherited = kwRenderLight::getClassMetaSafe()->getMetaFieldByName("_position");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(inherited, nullptr);
  EXPECT_NE(own, inherited);
  EXPECT_EQ(own->getMeta(), inherited->getMeta());
  EXPECT_EQ(own->_offset, inherited->_offset);
  EXPECT_EQ(kwRenderPointLight::getClassMetaSafe()->getMetaFieldByName("_position"), inherited);
  for (kwRenderLight* light : {static_cast<kwRenderLight*>(point), static_cast<kwRenderLight*>(spot),
                               static_cast<kwRenderLight*>(sun), static_cast<kwRenderLight*>(environment)}) {
    light->release();
  }
}

TEST_F(RenderObjects, ANewModelIsAMainModelWithFlagsB) {
  auto* model = make<kwModel>();
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->_class.c_str(), "main");
  // 0xB is 8 + 2 + 1, and the next line shows that the static flag is none of these bits.
  EXPECT_EQ(model->_flags, 0xBu);
  EXPECT_EQ(model->_flags & kwModel::kStaticFlag, 0u);
  // The list of techniques is absent until someone sets it, while the transform is there from the
  // start, so code using a new model has to check only the former for null.
  EXPECT_EQ(model->_techniques, nullptr);
  EXPECT_FALSE(model->_hasNonMaterialGeometry);
  ASSERT_NE(model->_transform, nullptr);
  auto* techniques = dynamic_cast<Core::kwObjectRefMetaField*>(model->getMeta()->getMetaFieldByName("_techniques"));
  ASSERT_NE(techniques, nullptr);
  // The declared type can be read from the field's description even though the pointer in a new
  // model is null.
  EXPECT_EQ(techniques->_metaObject, Core::kwStringRefList::getClassMetaSafe());
  auto* list = make<kwModelList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getElementType(), kwModel::getClassMetaSafe());
  list->release();
  model->release();
}

TEST_F(RenderObjects, APickerNamesWhatItPicksPickedAndHoldsItsHelpers) {
  auto* picker = make<kwRenderPicker>();
  ASSERT_NE(picker, nullptr);
  EXPECT_STREQ(picker->_prefix.c_str(), "Picked");
  EXPECT_TRUE(same(picker->_mousePos, Math::kwVec2f(0.0f, 0.0f)));
  ASSERT_NE(picker->_helpers, nullptr) << "made with the picker";
  EXPECT_EQ(picker->_helpers->getElementType(), kwRenderPickerHelper::getClassMetaSafe());
  EXPECT_EQ(picker->_ray, nullptr);
  EXPECT_TRUE(kwRenderPickerHelper::getClassMetaSafe()->isAbstract());
  auto* ray = dynamic_cast<Core::kwObjectRefMetaField*>(picker->getMeta()->getMetaFieldByName("_ray"));
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->_metaObject, Math::kwRay::getClassMetaSafe());

  // Differs from the registered "Picked", so a loader that skipped the field would leave the
  // default and be noticed.
  picker->_prefix = Core::kwStringRef("Hit");
  picker->_mousePos = Math::kwVec2f(12.0f, 34.0f);
  // The reference from make passes to the picker, which is why the test does not release the ray
  // itself.
  picker->_ray = make<Math::kwRay>();
  picker->_ray->_len = 9.0f;
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<kwRenderPicker>(picker, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->_prefix.c_str(), "Hit");
    EXPECT_TRUE(same(back->_mousePos, Math::kwVec2f(12.0f, 34.0f)));
    // A new picker already has this list, so the check says only that loading does not leave it
    // null.
    ASSERT_NE(back->_helpers, nullptr);
    ASSERT_NE(back->_ray, nullptr);
    EXPECT_EQ(back->_ray->_len, 9.0f);
  }
  picker->release();
}

TEST_F(RenderObjects, CamerasLightsAndModelsComeBackFromTextAndBinaryFiles) {
  auto* camera = make<kwRenderCamera>();
  camera->setName("main");
  camera->_pos = Math::kwVec3f(1.0f, 2.0f, 3.0f);
  camera->_mode = kRenderCameraOrthographic;
  // Only the width is changed. The height must come back as its default 480, which shows that the
  // two fields are not mixed up.
  camera->_viewportWidth = 1024;
  camera->_far = 500.0f;
  // A value planted in the matrix, not one worked out from the lens. Getting 0.5 back shows that
  // the matrix itself is stored and that loading does not rebuild it from the other camera fields.
  camera->_projectionMatrix.m[3][1] = 0.5f;
  camera->_fixedViewport = true;
  auto* spot = make<kwRenderSpotLight>();
  spot->_flags = 3;
  spot->_falloff = Math::kwVec2f(5.0f, 30.0f);
  spot->_angularAttenuation = Math::kwVec4f(2.0f, 3.0f, 4.0f, 5.0f);
  auto* environment = make<kwRenderEnvironmentLight>();
  environment->_position = Math::kwVec3f(7.0f, 8.0f, 9.0f);
  auto* model = make<kwModel>();
  model->_class = Core::kwStringRef("hud");
  model->_flags = 0x21;
  model->_techniques = make<Core::kwStringRefList>();
  model->_techniques->append(Core::kwStringRef("Shadow"));
  int drawnThrough = 0;
  // The address of a local int serves as a non-null pointer. It is no real queue, so nothing may
  // follow it, and it only has to be something other than the null expected after loading.
  model->_attrQueue = reinterpret_cast<Attrs::kwAttrQueue*>(&drawnThrough);  // never in a file
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* c = roundTrip<kwRenderCamera>(camera, extension);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getName().c_str(), "main");
    EXPECT_TRUE(same(c->_pos, Math::kwVec3f(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(c->_mode, kRenderCameraOrthographic);
    EXPECT_EQ(c->_viewportWidth, 1024);
    EXPECT_EQ(c->_viewportHeight, 480);
    EXPECT_EQ(c->_far, 500.0f);
    EXPECT_EQ(c->_projectionMatrix.m[3][1], 0.5f);
    EXPECT_TRUE(c->_fixedViewport);

    // This trip releases the directory that held the camera, so c must not be used from here on;
    // the same goes for s, e and m after the trip that follows them.
    auto* s = roundTrip<kwRenderSpotLight>(spot, extension);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->_flags, 3u);
    EXPECT_TRUE(same(s->_falloff, Math::kwVec2f(5.0f, 30.0f)));
    EXPECT_TRUE(same(s->_angularAttenuation, Math::kwVec4f(2.0f, 3.0f, 4.0f, 5.0f)));
    // Never set by this test, so the default has to come through the file trip unchanged beside
    // the edited fields.
    EXPECT_TRUE(same(s->_linearAttenuation, Math::kwVec4f(1.0f, 10000.0f, 0.0f, 1.0f)));

    // Covers the position that the class describes with a second field object of its own; it must
    // still be written and read back as one value.
    auto* e = roundTrip<kwRenderEnvironmentLight>(environment, extension);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(same(e->_position, Math::kwVec3f(7.0f, 8.0f, 9.0f)));

    auto* m = roundTrip<kwModel>(model, extension);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->_class.c_str(), "hud");
    EXPECT_EQ(m->_flags, 0x21u);
    ASSERT_NE(m->_techniques, nullptr);
    ASSERT_EQ(m->_techniques->getCount(), 1);
    EXPECT_STREQ((*m->_techniques)[0].c_str(), "Shadow");
    EXPECT_EQ(m->_attrQueue, nullptr) << "the queue it was drawn through is not read from files";
    ASSERT_NE(m->_transform, nullptr);
  }
  // Taken out before the release, so that the model's destruction does not meet the false pointer.
  model->_attrQueue = nullptr;
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(camera), static_cast<Core::kwObject*>(spot),
                            static_cast<Core::kwObject*>(environment), static_cast<Core::kwObject*>(model)}) {
    o->release();
  }
}

// The remaining kinds and the lists: what was set comes back.
TEST_F(RenderObjects, PointAndDirectionalLightsAndTheListsComeBackFromFiles) {
  auto* point = make<kwRenderPointLight>();
  point->_radius = 12.0f;
  point->_attenuation = Math::kwVec2f(1.0f, 9.0f);
  auto* sun = make<kwRenderDirectionalLight>();
  sun->_direction = Math::kwVec4f(0.0f, -1.0f, 0.0f, 0.0f);
  // Adds the shadow bit to the default flags, 1 + 2 = 3, which is the value expected after
  // loading. The light stays on.
  sun->setCastsShadows(true);
  auto* lights = make<kwRenderLightList>();
  lights->append(point);
  lights->append(sun);
  auto* points = make<kwRenderPointLightList>();
  // The same light is in two lists. They are saved in separate trips, so each file must carry the
  // light with its full data.
  points->append(point);
  auto* models = make<kwModelList>();
  auto* model = make<kwModel>();
  model->_flags = 0x20;
  models->append(model);
  // The element type is abstract, so there is nothing to append here; the case covered is an empty
  // list, which must come back as a list with count 0, not as null.
  auto* helpers = make<kwRenderPickerHelperList>();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* l = roundTrip<kwRenderLightList>(lights, extension);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getCount(), 2);
    // The list is typed by the base light, so the cast shows that the file restored the concrete
    // class of the element, and the index shows that the order was kept.
    auto* p = dynamic_cast<kwRenderPointLight*>(l->getAt(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_radius, 12.0f);
    EXPECT_TRUE(same(p->_attenuation, Math::kwVec2f(1.0f, 9.0f)));
    auto* d = dynamic_cast<kwRenderDirectionalLight*>(l->getAt(1));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(same(d->_direction, Math::kwVec4f(0.0f, -1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(d->_flags, 3u);

    auto* pl = roundTrip<kwRenderPointLightList>(points, extension);
    ASSERT_NE(pl, nullptr);
    ASSERT_EQ(pl->getCount(), 1);
    EXPECT_EQ(pl->getAt(0)->_radius, 12.0f);

    auto* ml = roundTrip<kwModelList>(models, extension);
    ASSERT_NE(ml, nullptr);
    ASSERT_EQ(ml->getCount(), 1);
    EXPECT_EQ(ml->getAt(0)->_flags, 0x20u);
    // Only the flags were set on this model, so its class name has to be the default again after
    // the trip.
    EXPECT_STREQ(ml->getAt(0)->_class.c_str(), "main");

    auto* hl = roundTrip<kwRenderPickerHelperList>(helpers, extension);
    ASSERT_NE(hl, nullptr);
    EXPECT_EQ(hl->getCount(), 0);
  }
  // Appending did not use up the test's own references, so the elements are released here as well
  // as the lists that contain them.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(helpers), static_cast<Core::kwObject*>(models),
                            static_cast<Core::kwObject*>(model), static_cast<Core::kwObject*>(points),
                            static_cast<Core::kwObject*>(lights), static_cast<Core::kwObject*>(sun),
                            static_cast<Core::kwObject*>(point)}) {
    o->release();
  }
}

}  // namespace
}  // namespace Render
