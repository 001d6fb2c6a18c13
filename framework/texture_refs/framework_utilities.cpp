/*
 * Turns a texture's file name into a handle on an image object, and gives scripts the natives that
 * create such a texture and read its image. Setting the name, from code or through reflection,
 * rebuilds the handle; the object behind it is looked up only when the image is asked for. The
 * other functions pass node searches and model changes to the render layer, evaluate a spline or
 * copy fields, and all but the spline accept null arguments.
 */
#include "framework/texture_refs/framework_utilities.h"

#include "core/io/file_path.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_utils.h"
#include "framework/memory/memory_system.h"
#include "core/io/objects/object_directory.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "framework/timers/script_args.h"
#include "core/object/meta/field_change.h"
#include "script/vm/script_meta_object.h"

// ---- Texture ----

Texture* Texture::request(const char* fileName) {
  // The meta object or the new instance may be null; the caller then gets null and no name is set.
  Core::kwMetaObject* meta = getClassMetaSafe();
  auto* texture = meta != nullptr ? static_cast<Texture*>(meta->createInstance(nullptr)) : nullptr;
  if (texture != nullptr) texture->setFileName(fileName);
  return texture;
}

// Null is stored as an empty text. The plain assignment does not run the reflection handler, so
// the handle is rebuilt here.
void Texture::setFileName(const char* fileName) {
  _fileName = Core::kwStringRef(fileName != nullptr ? fileName : "");
  resolveImageHandle();
}

void Texture::resolveImageHandle() {
  Core::kwFilePath* path = Core::kwFilePath::instantiate(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (path == nullptr) return;
  // A path that is refused or has no file part clears the handle, so that the image of an earlier
  // name does not stay behind.
  if (path->set(_fileName.c_str()) == 0 && path->getFile()[0] != '\0') {
    _imageHandle = Core::kwHandle(Core::kwHandleName(Core::kwName(path->getFile()), Core::kwName("image")));
  } else {
    _imageHandle = Core::kwHandle();
  }
  // Shared by both branches; the handle's name is built from the path's text, so the release has
  // to come after it.
  Core::kwObjectRelease(path);
}

Core::kwObject* Texture::getImage() const { return _imageHandle.isNull() ? nullptr : _imageHandle.getObject(); }

// ---- Utilities ----

// The walks belong to the scene graph's library: the render layer runs them.
Sg::kwNode* findNodeByName(Sg::kwNode* node, const char* name) {
  return node != nullptr && name != nullptr ? getRenderLayer().findNodeByName(node, name) : nullptr;
}

Sg::kwNode* findNodeByType(Sg::kwNode* node, const Core::kwMetaObject* meta) {
  return node != nullptr && meta != nullptr ? getRenderLayer().findNodeByType(node, meta) : nullptr;
}

// At t = 0 the sum leaves p1 and at t = 1 it leaves p2; p0 and p3 only shape the bend. Components
// 0, 1, 1, 0 at t = 0.5 give 0.5 * (2 + 0.5 - 0.25 + 0) = 1.125, so the curve can pass beyond its
// end points. t is not clamped.
Math::kwVec3f evaluateCatmullRom(float t, const Math::kwVec3f& p0, const Math::kwVec3f& p1, const Math::kwVec3f& p2,
                                 const Math::kwVec3f& p3) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  auto component = [&](float a, float b, float c, float d) {
    return 0.5f * (2.0f * b + t * (c - a) + t2 * (2.0f * a - 5.0f * b + 4.0f * c - d) + t3 * (3.0f * b - a - 3.0f * c + d));
  };
  return Math::kwVec3f(component(p0.x, p1.x, p2.x, p3.x), component(p0.y, p1.y, p2.y, p3.y),
                       component(p0.z, p1.z, p2.z, p3.z));
}

void setModelNodeFromFile(Render::kwModel* model, const char* path) {
  if (model == nullptr) return;
  Core::kwObjectDirectory* directory = path != nullptr ? findObjectDirectory(path) : nullptr;
  getRenderLayer().setModelNode(model, directory != nullptr ? getRenderLayer().getSceneGraph(directory) : nullptr);
}

void copyFromIfNotNull(Core::kwObject* target, Core::kwObject* source) {
  if (target != nullptr && source != nullptr) target->copyAllFrom(source);
}

// ---- The natives ----

using namespace DotNet;

namespace {

int requestNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // request() hands over one reference, which returnNewObject gives up once the result holds its
  // own; returnObject would leak it.
  return FrameworkNatives::returnNewObject(result, Texture::request(argument(call, 0).getString()));
}

int getImageNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Texture* texture = FrameworkNatives::objectOf<Texture>(call, 0);
  // getImage() adds no reference, so none may be released here.
  return FrameworkNatives::returnObject(result, texture != nullptr ? texture->getImage() : nullptr);
}

// KW_NATIVE_TABLE counts the entries with sizeof, so this must stay a true array.
constexpr NativeEntry kTextureEntries[] = {
    {"request_Internal", &requestNative, "request", "string"},
    {"get_Image_Internal", &getImageNative, "get_Image", ""},
};

}  // namespace

KW_NATIVE_TABLE(kTextureNatives, "Texture", kTextureEntries);

namespace {

// `_fileName` set through reflection, or read from a file, names the image
// again.
void onTextureFileNameChanged(Core::kwObject* object, Core::kwMetaField*) {
  // The field already holds the new text; only the handle has to follow.
  static_cast<Texture*>(object)->resolveImageHandle();
}

void attachTextureHandlers(Core::kwMetaObject* meta) {
  // The field is found by its text name, so renaming the member means changing this string too.
  Core::kwSetFieldChangeHandler(meta, "_fileName", &onTextureFileNameChanged);
}

}  // namespace

KW_REGISTER_CLASS(Texture, KW_FIELDS_Texture, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kTextureNatives>},
                  ::Core::kwClassStep{&attachTextureHandlers})
KW_REGISTER_CLASS(RemoteDataObjectAttribute, KW_FIELDS_RemoteDataAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(RemoteDataFieldAttribute, KW_FIELDS_RemoteDataAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
