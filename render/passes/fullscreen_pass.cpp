/*
 * Draws a pixel-sized grid over a render target with given shaders, and builds a seven-tap blur
 * and an ambient-occlusion pass on top. Activation makes a camera in pixel units, sets depth and
 * cull states and fills the default render state list with shaders, parameters and input textures;
 * onSizeChange then fits the grid and projection to the output. Derived passes set their shaders
 * and size callback before calling the base activate, which reads the shaders. Searches before
 * appending let a pass be activated again without duplicates. Objects are reference counted: a
 * creator drops its own reference once another object holds the new one.
 */
#include "render/passes/fullscreen_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "core/runtime/text/report.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "render/attrs/texture_attrs.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/masked_passes.h"

using namespace Core;

namespace Render {

namespace {

// The full-screen pass describes six of the scene pass's fields with
// descriptors of its own: the same kinds, places and defaults.
void fullScreenFields(kwMetaObject* meta) {
  // One static cell for each replaced field: its address is handed to kwReplaceInheritedField, so
  // it has to outlive this call.
  static kwMetaField* traversalType = nullptr;
  static kwMetaField* cameraName = nullptr;
  static kwMetaField* projection = nullptr;
  static kwMetaField* viewport = nullptr;
  static kwMetaField* modelClasses = nullptr;
  static kwMetaField* modelFlags = nullptr;
  // Fields are matched by name as a string, so renaming one of these members in the scene pass
  // needs the same change here; the compiler will not notice a mismatch.
  kwReplaceInheritedField<kwObjectRefMetaField>(meta, "_traversalType", &traversalType, [](kwObjectRefMetaField* field) {
    kwRefersTo<kwMetaObject>{}.apply(field);
    kwNotCounted{}.apply(field);
  });
  kwReplaceInheritedField<kwStringMetaField>(meta, "_cameraName", &cameraName,
                                             [](kwStringMetaField* field) { field->setDefault("main"); });
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_updateProjectionOnSizeChange", &projection,
                                           [](kwBoolMetaField* field) { field->setDefault(true); });
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_updateViewportOnSizeChange", &viewport,
                                           [](kwBoolMetaField* field) { field->setDefault(true); });
  kwReplaceInheritedField<kwObjectRefMetaField>(meta, "_modelClasses", &modelClasses, [](kwObjectRefMetaField* field) {
    kwRefersTo<kwStringRefList>{}.apply(field);
    kwConstruct{}.apply(field);
    kwReconstruct{}.apply(field);
  });
  kwReplaceInheritedField<kwUnsignedIntMetaField>(meta, "_modelFlags", &modelFlags,
                                                  [](kwUnsignedIntMetaField* field) { field->setDefault(1u); });
}

}  // namespace

KW_REGISTER_CLASS(kwFullScreenRenderPass, KW_FIELDS_kwFullScreenRenderPass, kwClassStep{&fullScreenFields})
KW_REGISTER_CLASS(kwBlur7RenderPass, KW_FIELDS_kwBlur7RenderPass)
KW_REGISTER_CLASS(kwAmbientOcclusionRenderData, KW_FIELDS_kwAmbientOcclusionRenderData)

namespace {

// The ambient-occlusion pass computes reconstruction constants by default.
void ambientOcclusionDefaults(kwMetaObject* meta) {
  static kwMetaField* cell = nullptr;
  kwReplaceInheritedField<kwBoolMetaField>(meta, "_enableReconstructionConstants", &cell,
                                           [](kwBoolMetaField* field) { field->setDefault(true); });
}

// Creates an object through the class's meta object, in the owner's memory pool or with a null
// pool when there is no owner. Callers check the result for null and release it once something
// else holds it.
template <class T>
T* makeIn(kwObject* owner) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(owner != nullptr ? owner->getMemoryPool() : nullptr));
}

// Splits at commas, skipping empty pieces.
std::vector<std::string> splitNames(const char* states) {
  // "a,,b" gives "a" and "b". Blanks are not trimmed, so "a, b" would give a second name that
  // starts with a space; the lists are written without them.
  std::vector<std::string> out;
  if (states == nullptr) return out;
  std::string piece;
  // The loop has no end condition because the terminator must go through the same branch as a
  // comma: that stores the last piece before the break.
  for (const char* c = states;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (*c == '\0') break;
    } else {
      piece.push_back(*c);
    }
  }
  return out;
}

// Adds two attributes to the list: a shader that holds the source bytes and the named constants,
// and a bind that points at this shader. The pointer to member tells which field of the bind to
// fill, so one body serves both pixel and vertex shaders.
template <class Shader, class Bind>
void addShaderFromSource(kwObject* owner, Attrs::kwAttrList* list, const char* source, int length, const char* states,
                         Attrs::kwShaderAttr* Bind::*slot) {
  if (list == nullptr || source == nullptr || length <= 0) return;
  auto* bytes = makeIn<kwUnsignedCharList>(owner);
  auto* shader = makeIn<Shader>(owner);
  auto* bind = makeIn<Bind>(owner);
  // All three objects or none: if one could not be made, the others are released and the list
  // stays untouched.
  if (bytes == nullptr || shader == nullptr || bind == nullptr) {
    kwObjectRelease(bytes);
    kwObjectRelease(shader);
    kwObjectRelease(bind);
    return;
  }
  bytes->append(length, reinterpret_cast<const unsigned char*>(source));
  // The count is moved here and the pointer stored on the next line; the two belong together.
  // After the release that follows, the shader is what keeps the bytes alive.
  kwObjectReplaceRef(shader->_binaryDefinition, bytes);
  shader->_binaryDefinition = bytes;
  bytes->release();
  if (shader->_stateList == nullptr) shader->_stateList = makeIn<Gfx::kwGfxShaderConstantList>(owner);
  appendShaderStateConstants(owner, shader->_stateList, states);
  list->append(shader);
  // The slot is a plain pointer, so its reference is taken by hand, and before the creation
  // reference is dropped.
  kwObjectAddRef(shader);
  bind->*slot = shader;  // counted by the bind
  shader->release();
  list->append(bind);
  bind->release();
}

}  // namespace

KW_REGISTER_CLASS(kwAmbientOcclusionRenderPass, KW_FIELDS_kwAmbientOcclusionRenderPass, kwClassStep{&ambientOcclusionDefaults})

void kwSynchronizePassAttr(Attrs::kwAttr* attr) {
  kwRenderContext* context = kwRenderContext::findInstance();
  // Without a render context or its visual context this quietly does nothing, so passes may call
  // it for attributes that are null or before a device exists.
  if (attr == nullptr || context == nullptr || context->getVisualContext() == nullptr) return;
  // Taking and releasing the visual context must stay paired; there is no return between the two
  // calls.
  context->takeVisualContext();
  attr->synchronizeDefault(context->getVisualContext());
  context->releaseVisualContext();
}

void appendShaderStateConstants(kwObject* owner, kwObjectListBase<true>* list, const char* states) {
  if (list == nullptr) return;
  // Each name becomes one constant whose object name and parameter name are the same text. A null
  // or empty string yields no names and leaves the list as it was.
  for (const std::string& name : splitNames(states)) {
    auto* constant = makeIn<Gfx::kwGfxShaderConstant>(owner);
    // Stops at the first constant that cannot be made; those appended before it stay in the list.
    if (constant == nullptr) return;
    constant->setName(name.c_str());
    constant->_parameterName = kwStringRef(name.c_str());
    list->append(constant);
    constant->release();
  }
}

// A null list, a null source or a length of 0 or less adds nothing; the shared template checks
// this for both kinds of shader.
void kwAddPixelShaderFromSource(kwObject* owner, Attrs::kwAttrList* list, const char* source, int length,
                                const char* states) {
  addShaderFromSource<Attrs::kwPixelShaderAttr, Attrs::kwPixelShaderBindAttr>(owner, list, source, length, states,
                                                                             &Attrs::kwPixelShaderBindAttr::_pixelShader);
}

void kwAddVertexShaderFromSource(kwObject* owner, Attrs::kwAttrList* list, const char* source, int length,
                                 const char* states) {
  addShaderFromSource<Attrs::kwVertexShaderAttr, Attrs::kwVertexShaderBindAttr>(
      owner, list, source, length, states, &Attrs::kwVertexShaderBindAttr::_vertexShader);
}

// Covers the output with tiles row by row, six vertices each, in pixels. 640 x 480 with tiles of
// 256 x 256 gives 3 columns and 2 rows, so 36 vertices. Tiles at the right and bottom are cut to
// the output: the last column spans 512 to 640 and the last row 256 to 480. An empty output or
// tile gives an empty grid.
std::vector<kwFullScreenVertex> kwBuildFullScreenGrid(int width, int height, int tileWidth, int tileHeight,
                                                      bool flipUVs, const Math::kwVec2f& texelOffset) {
  std::vector<kwFullScreenVertex> out;
  if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) return out;
  // Rounds up, so a partly filled tile still counts. The sum is done in 64 bits because
  // rebuildGeometry asks for one quad with a tile size of 2147483647: 640 plus that would overflow
  // an int, while here the quotient is 1.
  const int nx = static_cast<int>((static_cast<long long>(width) + tileWidth - 1) / tileWidth);
  const int ny = static_cast<int>((static_cast<long long>(height) + tileHeight - 1) / tileHeight);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  out.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny) * 6);
  for (int j = 0; j < ny; ++j) {
    const long long y0 = static_cast<long long>(j) * tileHeight;
    const long long y1 = std::min<long long>(y0 + tileHeight, height);
    for (int i = 0; i < nx; ++i) {
      const long long x0 = static_cast<long long>(i) * tileWidth;
      const long long x1 = std::min<long long>(x0 + tileWidth, width);
      // The offset is given in texels and turned into texture coordinates by the output size: 0.5
      // at a width of 640 shifts u by 0.00078125.
      const float u0 = static_cast<float>(x0) / w + texelOffset.x / w;
      const float u1 = static_cast<float>(x1) / w + texelOffset.x / w;
      float v0 = static_cast<float>(y0) / h;
      float v1 = static_cast<float>(y1) / h;
      // Pixel y runs down while v runs up by default: at a height of 480, y = 120 gives v = 0.75,
      // or 0.25 with flipUVs.
      if (!flipUVs) {
        v0 = 1.0f - v0;
        v1 = 1.0f - v1;
      }
      // Added after the flip, so a positive offset raises v whichever way the image runs.
      v0 += texelOffset.y / h;
      v1 += texelOffset.y / h;
      const float fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1);
      const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1);
      // Two triangles split along the diagonal from (x0, y0) to (x1, y1), both with the same
      // winding. Neighbouring tiles compute a shared edge from the same integers, which leaves no
      // gap between them.
      out.push_back({fx0, fy0, 0.0f, u0, v0});
      out.push_back({fx1, fy1, 0.0f, u1, v1});
      out.push_back({fx0, fy1, 0.0f, u0, v1});
      out.push_back({fx0, fy0, 0.0f, u0, v0});
      out.push_back({fx1, fy0, 0.0f, u1, v0});
      out.push_back({fx1, fy1, 0.0f, u1, v1});
    }
  }
  return out;
}

// ---- Full-screen pass ----

void kwFullScreenRenderPass::setShaders(const char* pixel, const char* pixelStates, const char* vertex,
                                        const char* vertexStates) {
  // Only the pointers are kept, so both texts must stay alive until activation has read them, as
  // static arrays do. They must also end in a zero, since strlen gives their sizes. A null text
  // gets size 0, and addBuiltInShaders then skips that shader.
  _pixelShaderBinary = const_cast<char*>(pixel);
  _pixelShaderBinarySize = pixel != nullptr ? static_cast<int>(std::strlen(pixel)) : 0;
  _pixelShaderStates = kwStringRef(pixelStates != nullptr ? pixelStates : "");
  _vertexShaderBinary = const_cast<char*>(vertex);
  _vertexShaderBinarySize = vertex != nullptr ? static_cast<int>(std::strlen(vertex)) : 0;
  _vertexShaderStates = kwStringRef(vertexStates != nullptr ? vertexStates : "");
}

void kwFullScreenRenderPass::addShaderParameter(Attrs::kwShaderConstantData* constant) {
  // Without a parameter object or its data list the constant is dropped and nothing is reported.
  if (constant == nullptr || _shaderParams == nullptr || _shaderParams->_dataList == nullptr) return;
  if (_shaderParams->_dataList->find(constant) >= 0) return;  // once (a pass activated again)
  _shaderParams->_dataList->append(constant);
}

int kwFullScreenRenderPass::getTexCoordCount() const {
  // An override of 0 counts as a choice and gives no coordinates; a negative one means the count
  // is worked out from the inputs. Three inputs still give one set, as a single set can serve them
  // all.
  if (_texCoordCountOverride >= 0) return _texCoordCountOverride;
  const bool inputs = (_inputRenderTargetData != nullptr && _inputRenderTargetData->getCount() > 0) ||
                      (_inputImageData != nullptr && _inputImageData->getCount() > 0);
  return inputs ? 1 : 0;
}

void kwFullScreenRenderPass::addBuiltInShaders(Attrs::kwAttrList* defaults) {
  if (_pixelShaderBinary != nullptr) {
    kwAddPixelShaderFromSource(this, defaults, static_cast<const char*>(_pixelShaderBinary), _pixelShaderBinarySize,
                               _pixelShaderStates.c_str());
  }
  if (_vertexShaderBinary != nullptr) {
    kwAddVertexShaderFromSource(this, defaults, static_cast<const char*>(_vertexShaderBinary), _vertexShaderBinarySize,
                                _vertexShaderStates.c_str());
  }
}

void kwFullScreenRenderPass::activate() {
  kwRenderContext* context = kwRenderContext::findInstance();
  // The pass's own camera, named after the pass.
  auto* camera = makeIn<kwRenderCamera>(this);
  if (camera != nullptr) {
    camera->_pos = Math::kwVec3f(0.0f, 0.0f, -1.0f);
    camera->_lookAtPos = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    camera->_up = Math::kwVec3f(0.0f, 1.0f, 0.0f);
    // The grid lies in the plane z = 0 in pixels (x right, y down). A
    // look-at from (0, 0, -1) mirrors x in this right-handed maths and puts
    // the plane on the far clip plane; the view keeps x and y and moves the
    // plane to half depth instead.
    camera->_viewMatrix.makeTranslation(Math::kwVec3f(0.0f, 0.0f, -0.5f));
    // The 640 x 480 here and below is a starting size; onSizeChange later writes the output's
    // width and height into the right and bottom edges of the projection.
    if (!camera->_fixedViewport) {
      camera->_viewportX = 0;
      camera->_viewportY = 0;
      camera->_viewportWidth = 640;
      camera->_viewportHeight = 480;
    }
    camera->_left = 0.0f;
    camera->_right = 640.0f;
    // Bottom is larger than top, which makes y grow downwards as in the grid's pixel coordinates.
    camera->_bottom = 480.0f;
    camera->_top = 0.0f;
    camera->_near = 0.0f;
    camera->_far = 1.0f;
    camera->_mode = kRenderCameraOrthographic;
    camera->_projectionMatrix.makeOrthographicProjection(camera->_left, camera->_right, camera->_bottom, camera->_top,
                                                         camera->_near, camera->_far);
  }
  // Replaces whatever camera name was set before. onSizeChange finds the camera again by this
  // name, so passes alive together need names of their own.
  _cameraName = kwStringRef(getName().c_str());
  if (context != nullptr && camera != nullptr) context->addCamera(camera, _cameraName.c_str());
  kwObjectRelease(camera);

  // Depth state.
  const bool depthTarget = _outputRenderTargetData != nullptr && (_outputRenderTargetData->_depthTarget != nullptr ||
                                                                  _outputRenderTargetData->_outputToBackbufferDepthSurface);
  auto* depthTest = getAttr<Attrs::kwDepthStateAttr>(0);
  auto* depthWrite = getAttr<Attrs::kwDepthWriteStateAttr>(0);
  // The depth flags count only when the output has a depth surface; otherwise both test and write
  // are turned off.
  if ((_enableDepthTest || _enableDepthWrite) && depthTarget) {
    auto* depthFunction = getAttr<Attrs::kwDepthFunctionAttr>(0);
    // The test goes on even if only writing is wanted, since graphics hardware writes no depth
    // while the test is disabled.
    if (depthTest != nullptr) depthTest->_enabled = true;
    if (depthWrite != nullptr) depthWrite->_enabled = _enableDepthWrite;
    if (depthFunction != nullptr) {
      // When writing, each drawn pixel has to store its depth whatever is there already, hence
      // ALWAYS, even if the test flag is set too. A pass that only tests is hidden by nearer
      // surfaces.
      depthFunction->_func = _enableDepthWrite ? Gfx::KW_GFX_DEPTH_TEST_FUNCTION_ALWAYS : Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL;
    }
  } else {
    if (depthTest != nullptr) depthTest->_enabled = false;
    if (depthWrite != nullptr) depthWrite->_enabled = false;
  }
  if (auto* cull = getAttr<Attrs::kwCullFaceAttr>(0)) cull->_enabled = false;

  // The built-in shaders (the pass has no material of its own).
  Attrs::kwAttrList* defaults = getDefaultRenderStateList();
  // Once in the pass's life: a pass activated again keeps its shaders.
  bool hasShaders = false;
  // One bind of either kind, whoever put it in the list, keeps both built-in shaders out.
  for (int i = 0; defaults != nullptr && i < defaults->getCount(); ++i) {
    Attrs::kwAttr* attr = defaults->getAt(i);
    hasShaders = hasShaders || (attr != nullptr && (attr->isOfType(Attrs::kwPixelShaderBindAttr::getClassMetaSafe()) ||
                                                    attr->isOfType(Attrs::kwVertexShaderBindAttr::getClassMetaSafe())));
  }
  if (!hasShaders) addBuiltInShaders(defaults);
  if (_shaderParams != nullptr && defaults != nullptr && defaults->find(_shaderParams) < 0) {
    // A negative unit means none was chosen, and unit 0 is taken. Unit and cached unit are set
    // only when the parameters are first listed.
    if (_shaderParamsUnitID < 0) _shaderParamsUnitID = 0;
    _shaderParams->_cachedUnitID = _shaderParamsUnitID;
    defaults->append(_shaderParams);
  }
  // The render targets it reads, bound on their units.
  for (int i = 0; _inputRenderTargetData != nullptr && defaults != nullptr && i < _inputRenderTargetData->getCount(); ++i) {
    kwRenderTargetInputData* input = _inputRenderTargetData->getAt(i);
    if (input == nullptr || !input->_autoBind || input->_textureBind == nullptr || input->_texture == nullptr) continue;
    // The cached unit is an int16_t, so a larger number would be cut down to a different unit:
    // 65536 would become 0.
    if (input->_unitID < 0 || input->_unitID > INT16_MAX) continue;  // reported by the target walk
    Attrs::kwTextureBindAttr2* bind = input->_textureBind;
    // An input may have received another texture since the last activation. The bind object stays
    // the same and only its texture changes, so the list still holds it once.
    if (bind->_texture != input->_texture) {
      kwObjectReplaceRef(bind->_texture, input->_texture);
      bind->_texture = input->_texture;
    }
    bind->_cachedUnitID = static_cast<int16_t>(input->_unitID);
    if (defaults->find(bind) < 0) defaults->append(bind);
  }
  // Once: a pass activated again keeps its one quad.
  if (_geometry != nullptr && (_scenes == nullptr || _scenes->_childList == nullptr ||
                               _scenes->_childList->find(_geometry) < 0)) {
    addScene(_geometry);
  }
  // Called last, so the scene pass activates with the camera, states, binds and quad already in
  // place.
  kwSceneRenderPass::activate();
}

Attrs::kwGeometryAttr* kwFullScreenRenderPass::getGridAttr() const {
  // The grid is the geometry's only attribute once rebuildGeometry has run, hence index 0. Until
  // then the result is null.
  if (_geometry == nullptr || _geometry->_attributes == nullptr || _geometry->_attributes->getCount() == 0) return nullptr;
  Attrs::kwAttr* attr = _geometry->_attributes->getAt(0);
  return attr != nullptr && attr->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe())
             ? static_cast<Attrs::kwGeometryAttr*>(attr)
             : nullptr;
}

void kwFullScreenRenderPass::rebuildGeometry(int width, int height) {
  if (_geometry == nullptr || _geometry->_attributes == nullptr) return;
  // The old grid goes first, so if no new attribute can be made the geometry is left empty instead
  // of drawing at the previous size.
  _geometry->_attributes->removeAll();
  const int sets = std::clamp(getTexCoordCount(), 0, 8);
  int tileWidth = _tileWidth;
  int tileHeight = _tileHeight;
  if (tileWidth > 0 && tileHeight > 0 && width > 0 && height > 0) {
    // Counted in 64 bits before anything is built, since small tiles add up quickly: 8 x 8 tiles
    // on 1920 x 1080 make 240 x 135 = 32400 quads.
    const long long quads = ((static_cast<long long>(width) + tileWidth - 1) / tileWidth) *
                            ((static_cast<long long>(height) + tileHeight - 1) / tileHeight);
    if (quads > kMaxGridQuads) {
      kwReportError("kwFullScreenRenderPass %s: tiles of %d x %d make %lld quads for %d x %d (at most %d); the pass "
                    "draws one quad.",
                    getName().c_str(), tileWidth, tileHeight, quads, width, height, kMaxGridQuads);
      // The largest int as tile size: an output of any int size then fits into a single tile.
      tileWidth = tileHeight = 2147483647;
    }
  } else if (tileWidth <= 0 || tileHeight <= 0) {
    kwReportError("kwFullScreenRenderPass %s: tiles of %d x %d are empty; the pass draws one quad.", getName().c_str(),
                  tileWidth, tileHeight);
    tileWidth = tileHeight = 2147483647;
  }
  const std::vector<kwFullScreenVertex> grid =
      kwBuildFullScreenGrid(width, height, tileWidth, tileHeight, _flipUVs, _texelOffset);
  auto* attr = makeIn<Attrs::kwGeometryAttr>(this);
  if (attr == nullptr) return;
  // An empty output, with valid tiles, reaches this point without a report. The attribute is still
  // added below, only without a vertex buffer.
  if (!grid.empty()) {
    std::vector<Gfx::kwVertexElement> elements;
    Gfx::kwVertexElement position{};
    position._type = Gfx::KW_VERTEX_TYPE_FLOAT3;
    position._usage = Gfx::KW_VERTEX_USAGE_POSITION;
    elements.push_back(position);
    // One two-float element for each coordinate set, told apart by the usage index; none are added
    // when the count is 0.
    for (int k = 0; k < sets; ++k) {
      Gfx::kwVertexElement uv{};
      uv._type = Gfx::KW_VERTEX_TYPE_FLOAT2;
      uv._usage = Gfx::KW_VERTEX_USAGE_TEXCOORD;
      uv._usageIndex = static_cast<uint8_t>(k);
      elements.push_back(uv);
    }
    // setElements receives no count, so a default element closes the list.
    elements.push_back(Gfx::kwVertexElement{});
    auto* format = makeIn<Gfx::kwVertexFormat>(this);
    auto* buffer = makeIn<Gfx::kwVertexBuffer>(this);
    const unsigned count = static_cast<unsigned>(grid.size());
    // Each step depends on the one before: the format must accept the elements before the buffer
    // is configured with it, and the configured layout is what gets allocated. If one fails, the
    // attribute simply stays without a buffer.
    if (format != nullptr && buffer != nullptr && format->setElements(elements.data()) == Keel::kSuccess &&
        buffer->allocateData(buffer->configure(count, format, Gfx::KW_GFX_DRAW_TRIANGLES)) == 0) {
      Gfx::kwVertexLock lock;
      if (buffer->lock(lock, Gfx::kwVertexLock::kLockWrite) == 0) {
        // Offsets and streams are taken from the format the buffer itself holds, so the copy
        // follows the layout that was allocated.
        const Gfx::kwVertexFormat* f = buffer->_format;
        const Gfx::kwVertexElement* e = f->getElements();
        for (unsigned v = 0; v < count; ++v) {
          for (int k = 0; k < f->getElementCount(); ++k) {
            // A vertex is x, y, z, u, v in a row. Position copies three floats (12 bytes) from x;
            // any other element copies two (8 bytes) from u, so all coordinate sets receive the
            // same pair.
            const float* from = e[k]._usage == Gfx::KW_VERTEX_USAGE_POSITION ? &grid[v].x : &grid[v].u;
            std::memcpy(f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]), from,
                        e[k]._usage == Gfx::KW_VERTEX_USAGE_POSITION ? 12 : 8);
          }
        }
        buffer->unlock(lock);
        // The buffer is attached only after it has been filled and unlocked, so the attribute
        // cannot point at unwritten vertices.
        attr->setVertexBuffer(buffer);
      }
    }
    kwObjectRelease(format);
    kwObjectRelease(buffer);
  }
  _geometry->_attributes->append(attr);
  attr->release();
}

void kwFullScreenRenderPass::onSizeChange() {
  kwRenderContext* context = kwRenderContext::findInstance();
  int width = 0;
  int height = 0;
  getOutputSize(context, width, height);
  // Runs before the geometry is rebuilt, and also when the size is 0, so a callback has to cope
  // with that. The pointer is stored untyped and cast back here, which is valid only for a
  // function of exactly this type.
  if (_sizeChangeCallback != nullptr) {
    reinterpret_cast<kwSizeChangeCallback>(_sizeChangeCallback)(width, height, _sizeChangeCallbackArg);
  }
  rebuildGeometry(width, height);
  // The orthographic camera covers the output in pixels.
  if (kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
      camera != nullptr && _updateProjectionOnSizeChange && width > 0 && height > 0) {
    // Left and top keep the 0 from activation. An output of size 0 never gets here, because an
    // orthographic projection without width or height would divide by zero; the last projection
    // stays.
    camera->_right = static_cast<float>(width);
    camera->_bottom = static_cast<float>(height);
    camera->_projectionMatrix.makeOrthographicProjection(camera->_left, camera->_right, camera->_bottom, camera->_top,
                                                         camera->_near, camera->_far);
  }
  kwSceneRenderPass::onSizeChange();
}

// ---- Seven-tap blur ----

namespace {

// The centre weighs 0.25 and the six other samples 0.125 each: 0.25 + 6 * 0.125 = 1, so the
// weights neither brighten nor darken the image.
const char kBlur7Pixel[] =
    "uniform sampler2D kw_texture_bind;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "varying mediump vec4 xlv_TEXCOORD1;\n"
    "varying mediump vec4 xlv_TEXCOORD2;\n"
    "varying mediump vec4 xlv_TEXCOORD3;\n"
    "void main() {\n"
    "  lowp vec4 sum = texture2D(kw_texture_bind, xlv_TEXCOORD1.xy) + texture2D(kw_texture_bind, xlv_TEXCOORD1.zw)\n"
    "      + texture2D(kw_texture_bind, xlv_TEXCOORD2.xy) + texture2D(kw_texture_bind, xlv_TEXCOORD2.zw)\n"
    "      + texture2D(kw_texture_bind, xlv_TEXCOORD3.xy) + texture2D(kw_texture_bind, xlv_TEXCOORD3.zw);\n"
    "  gl_FragData[0] = texture2D(kw_texture_bind, xlv_TEXCOORD0) * 0.25 + sum * 0.125;\n"
    "}\n";

// Each offset vector carries two sample shifts, one in xy and one in zw, which is why the
// coordinate is repeated as xyxy. Three vectors thus place six samples, and the pixel shader reads
// at interpolated positions without arithmetic of its own.
const char kBlur7Vertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "uniform mediump vec4 blur7_texcoord_offset[3];\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "varying mediump vec4 xlv_TEXCOORD1;\n"
    "varying mediump vec4 xlv_TEXCOORD2;\n"
    "varying mediump vec4 xlv_TEXCOORD3;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_TEXCOORD0 = kw_vertex_texcoord0;\n"
    "  xlv_TEXCOORD1 = kw_vertex_texcoord0.xyxy + blur7_texcoord_offset[0];\n"
    "  xlv_TEXCOORD2 = kw_vertex_texcoord0.xyxy + blur7_texcoord_offset[1];\n"
    "  xlv_TEXCOORD3 = kw_vertex_texcoord0.xyxy + blur7_texcoord_offset[2];\n"
    "}\n";

// The argument must be the vector list that activate registers with this callback; setOffsets
// accepts null.
void blurSizeChange(int width, int height, void* argument) {
  kwBlur7RenderPass::setOffsets(static_cast<Math::kwVec4fList*>(argument), width, height);
}

}  // namespace

void kwBlur7RenderPass::setOffsets(Math::kwVec4fList* list, int width, int height) {
  if (list == nullptr) return;
  // Emptied first, so the list holds three vectors after each size change, as many as the shader's
  // array.
  list->setCount(0);
  // A width or height of 0 or less is treated as 1 to keep the divisions finite.
  const float w = width > 0 ? static_cast<float>(width) : 1.0f;
  const float h = height > 0 ? static_cast<float>(height) : 1.0f;
  // In texels the samples lie at (0, 1.5), (0, -1.5), (1.5, 0.5), (1.5, -0.5), (-1.5, 0.5) and
  // (-1.5, -0.5), a ring around the centre. At 100 x 50 that makes 0.015 for 1.5 across, 0.03 for
  // 1.5 down and 0.01 for 0.5 down. The size is the output's, as onSizeChange passes it on.
  const Math::kwVec4f offsets[3] = {Math::kwVec4f(0.0f, 1.5f / h, 0.0f, -1.5f / h),
                                    Math::kwVec4f(1.5f / w, 0.5f / h, 1.5f / w, -0.5f / h),
                                    Math::kwVec4f(-1.5f / w, 0.5f / h, -1.5f / w, -0.5f / h)};
  list->append(3, offsets);
}

void kwBlur7RenderPass::activate() {
  // A missing input is only reported; activation carries on, and beginTraverse and endTraverse
  // skip the drawing for as long as the input is absent.
  if (findInputRenderTargetData(0) == nullptr) {
    kwReportError("kwBlur7RenderPass %s: the pass has no input render target on unit 0; it draws nothing.",
                  getName().c_str());
  }
  // The names must match the uniforms in the shader texts, and the call has to come before the
  // base activation, which turns the texts into attributes.
  setShaders(kBlur7Pixel, "kw_texture_bind", kBlur7Vertex, "kw_matrix_mvp,blur7_texcoord_offset");
  if (_offsets == nullptr) {
    _offsets = makeIn<Attrs::kwShaderConstantVectorList>(this);
    if (_offsets != nullptr) {
      // The name ties this constant to the vertex shader's uniform array. It is made once and
      // kept, so a later activation reuses it.
      _offsets->setName("blur7_texcoord_offset");
      if (_offsets->_data != nullptr) _offsets->_data->setCapacity(3);
      addShaderParameter(_offsets);
    }
  }
  setSizeChangeCallback(&blurSizeChange, _offsets != nullptr ? _offsets->_data : nullptr);
  kwFullScreenRenderPass::activate();
}

void kwBlur7RenderPass::beginTraverse(kwRenderContext* context) {
  // The same test stands in endTraverse, so the base's begin and end are either both run or both
  // skipped. Change them together.
  if (findInputRenderTargetData(0) == nullptr) return;
  kwFullScreenRenderPass::beginTraverse(context);
}

void kwBlur7RenderPass::endTraverse(kwRenderContext* context) {
  if (findInputRenderTargetData(0) == nullptr) return;
  kwFullScreenRenderPass::endTraverse(context);
}

// ---- Ambient occlusion ----

namespace {

// The built-in ambient occlusion: the depth target on unit 0 holds each
// pixel's view depth over the far plane in red and green (red + green /
// 255), "kw_depth_encoding_params" turns it back into units. Four
// neighbours on the inner radius and four on the outer one (in pixels)
// that lie nearer the camera, by less than their ring's largest obscurance
// distance, obscure the pixel in proportion to how much nearer they are.
// The visibility (1 - half the mean obscurance, 0.5 to 1) is scaled and
// biased by "kw_ao_tuning_data": 1 where nothing obscures.
const char kAmbientOcclusionPixel[] =
    "uniform sampler2D kw_texture_bind;\n"
    "uniform mediump vec4 kw_texture_dimensions;\n"
    "uniform highp vec4 kw_ao_parameters;\n"
    "uniform highp vec4 kw_ao_tuning_data;\n"
    "uniform highp vec4 kw_depth_encoding_params;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "highp float depthAt(highp vec2 uv) {\n"
    "  lowp vec4 t = texture2D(kw_texture_bind, uv);\n"
    "  return t.r * kw_depth_encoding_params.x + t.g * kw_depth_encoding_params.y;\n"
    "}\n"
    "highp float obscurance(highp float depth, highp vec2 offset, highp float most) {\n"
    "  highp float nearer = depth - depthAt(xlv_TEXCOORD0 + offset * kw_texture_dimensions.zw);\n"
    "  return nearer > 0.0 && nearer < most ? nearer / most : 0.0;\n"
    "}\n"
    "void main() {\n"
    "  highp float depth = depthAt(xlv_TEXCOORD0);\n"
    "  highp float inner = kw_ao_parameters.x;\n"
    "  highp float outer = kw_ao_parameters.y * 0.70710678;\n"
    "  highp float o = obscurance(depth, vec2(inner, 0.0), kw_ao_parameters.z)\n"
    "      + obscurance(depth, vec2(-inner, 0.0), kw_ao_parameters.z)\n"
    "      + obscurance(depth, vec2(0.0, inner), kw_ao_parameters.z)\n"
    "      + obscurance(depth, vec2(0.0, -inner), kw_ao_parameters.z)\n"
    "      + obscurance(depth, vec2(outer, outer), kw_ao_parameters.w)\n"
    "      + obscurance(depth, vec2(-outer, outer), kw_ao_parameters.w)\n"
    "      + obscurance(depth, vec2(outer, -outer), kw_ao_parameters.w)\n"
    "      + obscurance(depth, vec2(-outer, -outer), kw_ao_parameters.w);\n"
    "  highp float visibility = 1.0 - o * 0.0625;\n"
    "  gl_FragData[0] = vec4(clamp(visibility * kw_ao_tuning_data.x - kw_ao_tuning_data.y, 0.0, 1.0));\n"
    "}\n";

const char kAmbientOcclusionVertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_TEXCOORD0 = kw_vertex_texcoord0;\n"
    "}\n";

}  // namespace

// The descriptor's default, set in ambientOcclusionDefaults, and the member's starting value are
// separate; both have to say true.
kwAmbientOcclusionRenderPass::kwAmbientOcclusionRenderPass() { _enableReconstructionConstants = true; }

void kwAmbientOcclusionRenderPass::userRelease() {
  // This pass's own reference goes first, then the base releases what it holds.
  kwObjectReleaseAndClear(_rotationTexture);
  kwFullScreenRenderPass::userRelease();
}

void kwAmbientOcclusionRenderPass::activate() {
  kwReportError("%s: kwAmbientOcclusionRenderPass is not supported on this platform yet.",
                "virtual void Render::kwAmbientOcclusionRenderPass::activate()");
  // Shaders set beforehand take precedence, and a single one of them is enough to keep both
  // built-in texts out.
  if (_pixelShaderBinary == nullptr && _vertexShaderBinary == nullptr) {
    setShaders(kAmbientOcclusionPixel,
               "kw_texture_bind,kw_texture_dimensions,kw_ao_parameters,kw_ao_tuning_data,kw_depth_encoding_params",
               kAmbientOcclusionVertex, "kw_matrix_mvp");
  }
  kwSynchronizePassAttr(_shaderParameters);
  kwSynchronizePassAttr(_depthEncodingAttr);
  kwFullScreenRenderPass::activate();
}

void kwAmbientOcclusionRenderPass::fillParameters(kwAmbientOcclusionShaderParametersAttr* attr,
                                                  const kwAmbientOcclusionRenderData& data) {
  if (attr == nullptr) return;
  attr->_radiusInner = data._radiusInner;
  attr->_radiusOuter = data._radiusOuter;
  attr->_maxObscuranceDistanceInner = data._maxObscuranceDistanceInner;
  attr->_maxObscuranceDistanceOuter = data._maxObscuranceDistanceOuter;
  // NaN compares false: a NaN cutoff counts as the largest one.
  const float c = data._cutoff < 0.4999995f ? data._cutoff : 0.4999995f;
  // Capping the cutoff keeps this divisor above zero. With scale 1 and cutoff 0.25 the factor is 1
  // / 0.25 = 4 and the bias 0.75 * 4 = 3: a visibility of 1 gives 4 - 3 = 1, and 0.75 gives 0. So
  // everything at or below cutoff + 0.5 turns black, and full visibility yields the data's scale.
  attr->_scale = data._scale / (0.5f - c);
  attr->_bias = (c + 0.5f) * attr->_scale;
}

void kwAmbientOcclusionRenderPass::beginTraverse(kwRenderContext* context) {
  // The depth was stored relative to the scene camera's far plane, not that of this pass's own
  // orthographic camera, so the scene camera is looked up by its separate name. If the name is
  // empty or unknown, the encoding keeps its previous values.
  if (context != nullptr && !_sceneCameraName.isEmpty() && _depthEncodingAttr != nullptr) {
    if (kwRenderCamera* camera = context->getCamera(_sceneCameraName.c_str())) {
      const float far = camera->_far;
      _depthEncodingAttr->_farPlane = far;
      // Green holds the finer part of the depth, worth 1/255 of red: with a far plane of 1000, red
      // counts 1000 units and green about 3.92.
      _depthEncodingAttr->_farDiv255 = far / 255.0f;
      _depthEncodingAttr->_oneDivFarPlane = 1.0f / far;
    }
  }
  kwObject* data = _parameters.getObject();
  // Read anew on each traversal, so edited data takes effect on the next one. Without data the
  // attribute keeps what it had.
  if (data != nullptr && data->isOfType(kwAmbientOcclusionRenderData::getClassMetaSafe())) {
    fillParameters(_shaderParameters, *static_cast<kwAmbientOcclusionRenderData*>(data));
  }
  kwFullScreenRenderPass::beginTraverse(context);
}

void kwAmbientOcclusionRenderPass::endTraverse(kwRenderContext* context) {
  // Both attributes are handed to the context before the base ends the traversal, and after
  // beginTraverse has refreshed their values.
  if (context != nullptr && _depthEncodingAttr != nullptr) context->submitAttr(_depthEncodingAttr);
  if (context != nullptr && _shaderParameters != nullptr) context->submitAttr(_shaderParameters);
  kwFullScreenRenderPass::endTraverse(context);
}

void kwRegisterDerivedPassClasses() {
  // The returned meta objects are not used; the calls are made for their effect of bringing each
  // class's meta object into being. A class left out here depends on some other code asking for
  // its meta object first.
  kwFullScreenRenderPass::getClassMetaSafe();
  kwBlur7RenderPass::getClassMetaSafe();
  kwAmbientOcclusionRenderPass::getClassMetaSafe();
  kwAmbientOcclusionRenderData::getClassMetaSafe();
  kwCascadeShadowRenderPass::getClassMetaSafe();
  kwCascadeShadowRenderData::getClassMetaSafe();
  kwParallaxRenderPass::getClassMetaSafe();
  kwParallaxRenderData::getClassMetaSafe();
  kwForwardLitRenderPass::getClassMetaSafe();
  kwForwardLitRenderPassData::getClassMetaSafe();
  kwMaskedFullScreenRenderPass::getClassMetaSafe();
  kwScreenSpaceCascadeShadowRenderPass::getClassMetaSafe();
  AmbientOcclusionRenderPass::getClassMetaSafe();
  AmbientOcclusionRenderData::getClassMetaSafe();
  kwDeferredLightAttr::getClassMetaSafe();
  kwDeferredLight::getClassMetaSafe();
  kwDeferredLightList::getClassMetaSafe();
  kwDeferredLightPool::getClassMetaSafe();
  PostEffectHelpers::getClassMetaSafe();
  kwDeferredShadingRenderPass::getClassMetaSafe();
  kwDeferredAmbientRenderPass::getClassMetaSafe();
}

}  // namespace Render
