#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "math/vec3.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet
namespace Render {
class kwModel;
}  // namespace Render
namespace Sg {
class kwNode;
}  // namespace Sg

// Small framework pieces: the scripts' texture reference, the marker
// attributes of remote data, and utilities of the components and bindings.

// An image inside an object file, named by the file and resolved lazily:
// `_imageHandle` names the object "image" in the namespace of the file's
// name without folder and extension ("ui/button.kwz" gives "button.image").
#define KW_FIELDS_Texture(F)                 \
  F(_fileName, ::Core::kwStringMetaField)    \
  F(_imageHandle, ::Core::kwHandleMetaField)

class Texture : public DotNet::Object {
  KW_CLASS(Texture, DotNet::Object, KW_FIELDS_Texture)
 public:
  // A new texture of the file (one reference for the caller).
  static Texture* request(const char* fileName);
  void setFileName(const char* fileName);
  void resolveImageHandle();
  // The object the handle names, or null until its file is loaded (no
  // reference added).
  Core::kwObject* getImage() const;

  Core::kwStringRef _fileName;
  Core::kwHandle _imageHandle;
};

#define KW_FIELDS_RemoteDataAttribute(F) F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("true"))

class RemoteDataFieldAttribute : public Core::kwObject {
  KW_CLASS(RemoteDataFieldAttribute, Core::kwObject, KW_FIELDS_RemoteDataAttribute)
  RemoteDataFieldAttribute() = default;
  Core::kwStringRef _value{"true"};
};

class RemoteDataObjectAttribute : public Core::kwObject {
  KW_CLASS(RemoteDataObjectAttribute, Core::kwObject, KW_FIELDS_RemoteDataAttribute)
  RemoteDataObjectAttribute() = default;
  Core::kwStringRef _value{"true"};
};

// The first node of the subtree (pre-order, depth first) whose name equals
// the text ignoring case; only groups are descended into. Null when none.
Sg::kwNode* findNodeByName(Sg::kwNode* node, const char* name);
// The same walk for the first node of the class or one derived from it.
Sg::kwNode* findNodeByType(Sg::kwNode* node, const Core::kwMetaObject* meta);

// The point at t of the uniform Catmull-Rom segment from p1 to p2.
Math::kwVec3f evaluateCatmullRom(float t, const Math::kwVec3f& p0, const Math::kwVec3f& p1, const Math::kwVec3f& p2,
                                 const Math::kwVec3f& p3);

// Sets the model's node to the scene graph of the first scene info of an
// object file that is already loaded (never loading it); a null path, a
// file not loaded or one without a scene info clears the node.
void setModelNodeFromFile(Render::kwModel* model, const char* path);

// Copies every reflected field of the source into the target when the
// source is not null.
void copyFromIfNotNull(Core::kwObject* target, Core::kwObject* source);

extern const DotNet::NativeTable kTextureNatives;
