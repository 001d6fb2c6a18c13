/*
 * Checks the texture references, scene-node searches and small helpers of the framework utilities.
 * A Texture derives an image handle from its file name, and the tests reach that through the
 * script binding, the reflected setters and a file load. The node searches and the model's scene
 * assignment go through the installed render layer, which is global and is therefore reset at the
 * end of its test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/field_change.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "framework/texture_refs/framework_utilities.h"
#include "game/render_layer/graphics_render_layer.h"
#include "framework/timers/script_timers.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

using namespace DotNet;

class FrameworkUtilitiesTest : public MemorySystemTest {};

// Creates the object through its class metadata, as the loader-independent way to get one by type.
// The name is applied just to types derived from kwNamedObject and is ignored for others. The
// caller releases the result.
template <class T>
T* make(const char* name = nullptr) {
  T* object = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  if constexpr (std::is_base_of_v<Core::kwNamedObject, T>) {
    if (name != nullptr) object->setName(name);
  }
  return object;
}

// Calls a static native of Texture as the script side would: the function is found by name in the
// metadata and receives its argument through a call frame. For the getter the single argument is
// the texture itself. An unknown name records a failure and returns an empty value, so no null
// pointer is called.
DotNetData callTexture(const char* name, DotNetData argument) {
  Core::kwMetaFunction* function = Texture::getClassMetaSafe()->getMetaFunction(name);
  EXPECT_NE(function, nullptr) << name;
  DotNetData result;
  if (function == nullptr) return result;
  auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
  DotNetMethodCall frame{};
  // The frame points at this function's own parameter, so it is valid for the duration of the
  // call.
  frame._parameters = &argument;
  native(&frame, nullptr, &result);
  return result;
}

TEST_F(FrameworkUtilitiesTest, TextureNamesTheImageOfItsFileAndResolvesOnceItExists) {
  startCore();
  DotNetData texture = callTexture("request_Internal", DotNetData(Core::kwStringRef("ui:/menus/button.kwz")));
  auto* t = static_cast<Texture*>(texture.getObject());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getRefCount(), 1u);
  ASSERT_FALSE(t->_imageHandle.isNull());
  // The directory and the extension are dropped: "ui:/menus/button.kwz" leaves "button".
  EXPECT_STREQ(t->_imageHandle.getNamespace().getText(), "button");
  EXPECT_EQ(callTexture("get_Image_Internal", texture).getObject(), nullptr) << "not loaded yet";

  Core::kwNamedObject* image = make<Core::kwNamedObject>("image");
  Core::kwHandle bound;
  // Binds an object under the name the texture already refers to. The next call resolves it
  // without a new request, so the lookup happens when the image is asked for.
  Core::kwObjectHandleManager::getInstance()->add(bound, image, Core::kwHandleName("button.image"), false);
  EXPECT_EQ(callTexture("get_Image_Internal", texture).getObject(), image);
  EXPECT_EQ(callTexture("get_Image_Internal", DotNetData()).getObject(), nullptr) << "null this";

  // Another extension and no directory still lead to "button", and so to the same handle.
  Texture* other = Texture::request("button.png");
  EXPECT_EQ(other->_imageHandle.getRawData(), t->_imageHandle.getRawData()) << "the same handle record";
  Core::kwObjectRelease(other);
  // The binding is removed before the object is released, so the manager is not left with a name
  // for a dead object.
  Core::kwObjectHandleManager::getInstance()->removeObject(image);
  bound.release();
  Core::kwObjectRelease(image);
  // The marker attributes default to "true" and carry the runtime marker.
  RemoteDataFieldAttribute* field = make<RemoteDataFieldAttribute>();
  EXPECT_STREQ(field->_value.c_str(), "true");
  Core::kwObjectRelease(field);
}

// `_fileName` set through the reflected setters, or read from a file, runs
// its change handler: the image handle follows the name.
TEST_F(FrameworkUtilitiesTest, TheFileNameChangeHandlerRunsOnReflectedSetsAndLoads) {
  startCore();
  Core::kwMetaObject* meta = Texture::getClassMetaSafe();
  Core::kwMetaField* field = meta->getMetaFieldByName("_fileName");
  ASSERT_NE(field, nullptr);
  EXPECT_NE(Core::kwGetFieldChangeHandler(field), nullptr);
  Texture* t = make<Texture>();
  EXPECT_TRUE(t->_imageHandle.isNull());
  // 20 is the length of the text, all of which was taken.
  EXPECT_EQ(Core::kwSetFieldFromText(t, field, "ui:/menus/button.kwz", nullptr), 20);
  ASSERT_FALSE(t->_imageHandle.isNull());
  EXPECT_STREQ(t->_imageHandle.getNamespace().getText(), "button");
  // The value setter receives the address of a string of the field's own type, not text to be
  // parsed.
  const Core::kwStringRef other("textures:/panel.kwz");
  Core::kwSetFieldValue(t, field, &other);
  EXPECT_STREQ(t->_imageHandle.getNamespace().getText(), "panel");
  Core::kwObjectRelease(t);

  // Static storage keeps the bytes alive beyond this test, since the memory file is registered by
  // pointer and size.
  static std::string text =
      "<kwx>\n<object refname=\"t\" type=\"Texture\" root=\"true\">\n"
      "<var name=\"_fileName\" value=\"ui:/icons/star.kwz\"/>\n</object>\n</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/texture.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  // The load is blocking, so the object can be looked up on the next line.
  ASSERT_EQ(directory->load("ram:/texture.kwx", Core::kBlocking, nullptr), 0);
  auto* loaded = dynamic_cast<Texture*>(directory->getObjectByName("t"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_FALSE(loaded->_imageHandle.isNull());
  // Nobody calls a setter here: the handle shows that reading the field from the file ran the
  // change handler too.
  EXPECT_STREQ(loaded->_imageHandle.getNamespace().getText(), "star");
  EXPECT_STREQ(loaded->_imageHandle.getName().getText(), "image");
  Core::kwObjectRelease(directory);
}

TEST_F(FrameworkUtilitiesTest, NodeSearchIgnoresCaseAndDescendsOnlyIntoGroups) {
  startCore();
  Sg::kwGroup* root = make<Sg::kwGroup>("Root");
  Sg::kwNode* leaf = make<Sg::kwNode>("Leaf");
  Sg::kwGroup* arm = make<Sg::kwGroup>("Arm");
  Sg::kwNode* motion = make<Sg::kwNode>("Motion");
  // Spelled exactly like the later search text but placed after the group, so it would win if the
  // search compared case or looked at the top level first.
  Sg::kwNode* late = make<Sg::kwNode>("motion");
  arm->addChild(motion);
  root->addChild(leaf);
  root->addChild(arm);
  root->addChild(late);
  // The walks are the render layer's: the empty layer finds nothing.
  setRenderLayer(nullptr);
  EXPECT_EQ(findNodeByName(root, "ROOT"), nullptr);
  EXPECT_EQ(findNodeByType(root, Sg::kwGroup::getClassMetaSafe()), nullptr);
  installGraphicsRenderLayer();
  EXPECT_EQ(findNodeByName(root, "motion"), motion) << "pre-order: the one inside the group comes first";
  // The search includes the node it starts from.
  EXPECT_EQ(findNodeByName(root, "ROOT"), root);
  EXPECT_EQ(findNodeByName(leaf, "motion"), nullptr) << "a node that is not a group is not descended into";
  EXPECT_EQ(findNodeByName(root, "none"), nullptr);
  EXPECT_EQ(findNodeByName(nullptr, "x"), nullptr);
  EXPECT_EQ(findNodeByType(root, Sg::kwGroup::getClassMetaSafe()), root);
  EXPECT_EQ(findNodeByType(leaf, Sg::kwGroup::getClassMetaSafe()), nullptr);
  // A group also counts as a node, so the search stops at arm itself and does not go on to motion.
  EXPECT_EQ(findNodeByType(arm, Sg::kwNode::getClassMetaSafe()), arm);

  // A model takes a node only from a file that is already loaded.
  Render::kwModel* model = make<Render::kwModel>();
  // Gives the model a node first, so the null afterwards proves that a file which is not loaded
  // clears it. The same is done before the null path below.
  model->setNode(leaf);
  setModelNodeFromFile(model, "ram:/scenes/not_loaded.kwz");
  EXPECT_EQ(model->getNode(), nullptr) << "cleared, not loaded";
  model->setNode(leaf);
  setModelNodeFromFile(model, nullptr);
  EXPECT_EQ(model->getNode(), nullptr);
  // A loaded file gives the scene graph of its scene info.
  static std::string scene =
      "<kwx>\n<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\">"
      "<var name=\"_sceneGraph\" ref=\"this.top\"/></object>\n"
      "<object refname=\"top\" type=\"kwGroup\"><var name=\"_name\" value=\"Top\"/></object>\n</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/scenes/tree.kwx", scene.data(),
                                                               static_cast<uint32_t>(scene.size()), true),
            0);
  // Called for its effect, as the result is dropped: the class metadata is requested before the
  // file that names this type is loaded.
  Sg::kwSceneInfo::getClassMetaSafe();
  ASSERT_NE(loadObjectDirectory("ram:/scenes/tree.kwx", nullptr, true), nullptr);
  setModelNodeFromFile(model, "ram:/scenes/tree.kwx");
  ASSERT_NE(model->getNode(), nullptr);
  EXPECT_STREQ(model->getNode()->getName().c_str(), "Top");
  // The model lets go of the node before the file that supplied it is unloaded.
  model->setNode(nullptr);
  unloadObjectDirectory("ram:/scenes/tree.kwx");
  Core::kwObjectRelease(model);
  setRenderLayer(nullptr);

  // The casts give the braced list a single element type; without them the mixed pointer types
  // would not compile.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(leaf), static_cast<Core::kwObject*>(arm),
                            static_cast<Core::kwObject*>(motion), static_cast<Core::kwObject*>(late),
                            static_cast<Core::kwObject*>(root)}) {
    Core::kwObjectRelease(o);
  }
}

TEST_F(FrameworkUtilitiesTest, CatmullRomAndTheCopyStep) {
  startCore();
  const Math::kwVec3f p0(0, 0, 0), p1(1, 2, 3), p2(2, 4, 6), p3(3, 6, 9);
  // The four points are evenly spaced on a line, so the middle of the curve is the midpoint of p1
  // and p2: for x, (9 * 1 + 9 * 2 - 0 - 3) / 16 = 1.5.
  const Math::kwVec3f mid = evaluateCatmullRom(0.5f, p0, p1, p2, p3);
  EXPECT_FLOAT_EQ(mid.x, 1.5f);
  EXPECT_FLOAT_EQ(mid.y, 3.0f);
  EXPECT_FLOAT_EQ(mid.z, 4.5f);
  // The curve passes through its second and third points. Here these are p1 and p0, so 0 gives p1
  // with y = 2 and 1 gives p0 with z = 0, whatever the outer points are.
  const Math::kwVec3f start = evaluateCatmullRom(0.0f, p3, p1, p0, p2);
  EXPECT_FLOAT_EQ(start.y, 2.0f);
  const Math::kwVec3f end = evaluateCatmullRom(1.0f, p3, p1, p0, p2);
  EXPECT_FLOAT_EQ(end.z, 0.0f);

  Timer* a = make<Timer>();
  Timer* b = make<Timer>();
  b->setTimer(3.0f);
  // A null source leaves the target as it was, with a duration of 0.
  copyFromIfNotNull(a, nullptr);
  EXPECT_EQ(a->_duration, 0.0f);
  copyFromIfNotNull(a, b);
  EXPECT_EQ(a->_duration, 3.0f);
  // The remaining time is copied along with the duration.
  EXPECT_EQ(a->_timeRemaining, 3.0f);
  Core::kwObjectRelease(a);
  Core::kwObjectRelease(b);
}

}  // namespace
