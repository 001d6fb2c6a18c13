// The draw-call path: one frame of 1,000 geometry nodes under 20 materials
// (five textures, four programs, blending on every fourth material, depth
// writes off on every fifth) walked by a render traversal, sorted into one
// display list with the sorter's change-only flatten and drawn through the
// device's state cache on headless Mesa (Ours/Mesa), beside the peer that
// draws the same geometry in the same order issuing every package's full
// state to the driver with no cache between (Unfiltered/Mesa): program,
// texture and its sampling, blend, depth and culling state, the matrix and
// colour uniforms, the vertex arrays and the draw. Both print their GL
// calls per frame ("gl_calls") beside the time per frame.
//
// The peer learns the GL names (programs, textures, uniform and attribute
// locations) once, from frames drawn by our path; it then does only what a
// renderer without filtering does each frame.
//
// On Mesa's software rasteriser the pixels are much of both sides' time, so
// the same pair also runs drawing into a 16 x 16 viewport (Ours/Mesa16,
// Unfiltered/Mesa16: the CPU side of the driver, next to no fill), where the
// peer also sorts its draws by program and texture each frame as our sorter
// orders its packages. Goal there: ours at most 0.5x the unfiltered peer.
// Beside them the floor (Floor/Mesa16): the same sorted draws sending only
// the state that differs from the draw before, which is the least any
// filtering can bring the peer's driver work down to.
// After the rows, both pairs again by turns in this process (best of nine
// turns of 20 frames each), with the ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_data.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/passes/render_traversal.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/material_classes.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/sorter.h"
#include "tests/gfx/device/vertex_test_helpers.h"

namespace {

using namespace Gfx;

constexpr int kMaterials = 20;
constexpr int kPerMaterial = 50;
constexpr int kTextures = 5;
constexpr int kPrograms = 4;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Counts every call that reaches the driver's table.
kwGlDispatch* gDriver = nullptr;
long long gCalls = 0;
#define KW_BENCH_COUNTING(R, name, loaded, params, args) \
  R GL_APIENTRY counting_##name params {                 \
    ++gCalls;                                            \
    return gDriver->name args;                           \
  }
KW_GL_ALL_FUNCTIONS(KW_BENCH_COUNTING)
#undef KW_BENCH_COUNTING

// Draw calls, counted apart so that both sides show they drew the same.
long long gDraws = 0;
void GL_APIENTRY countingDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++gDraws;
  counting_glDrawArrays(mode, first, count);
}
void GL_APIENTRY countingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset) {
  ++gDraws;
  counting_glDrawElements(mode, count, type, offset);
}

kwGlDispatch makeCountingTable() {
  kwGlDispatch table;
#define KW_BENCH_COUNTING_ENTRY(R, name, loaded, params, args) table.name = gDriver->name != nullptr ? &counting_##name : nullptr;
  KW_GL_ALL_FUNCTIONS(KW_BENCH_COUNTING_ENTRY)
#undef KW_BENCH_COUNTING_ENTRY
  table.glDrawArrays = &countingDrawArrays;
  table.glDrawElements = &countingDrawElements;
  return table;
}

const char* const kVertexText =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec2 v_uv;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  v_uv = kw_vertex_texcoord0;\n"
    "}\n";
const char* const kPixelTexts[kPrograms] = {
    "uniform sampler2D kw_texture_bind;\nuniform mediump vec4 kw_color_value;\nvarying mediump vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(kw_texture_bind, v_uv) * kw_color_value; }\n",
    "uniform sampler2D kw_texture_bind;\nuniform mediump vec4 kw_color_value;\nvarying mediump vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(kw_texture_bind, v_uv).bgra * kw_color_value; }\n",
    "uniform sampler2D kw_texture_bind;\nuniform mediump vec4 kw_color_value;\nvarying mediump vec2 v_uv;\n"
    "void main() { gl_FragColor = vec4(texture2D(kw_texture_bind, v_uv).rgb * 0.5, 1.0) * kw_color_value; }\n",
    "uniform sampler2D kw_texture_bind;\nuniform mediump vec4 kw_color_value;\nvarying mediump vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(kw_texture_bind, v_uv.yx) * kw_color_value; }\n",
};

template <class T>
T* make() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

kwVertexBuffer* quad(std::vector<float>& out) {
  const float corners[] = {-0.05f, -0.05f, 0, 0, 0, 0.05f, -0.05f, 0, 1, 0, 0.05f, 0.05f, 0, 1, 1,
                           -0.05f, -0.05f, 0, 0, 0, 0.05f, 0.05f,  0, 1, 1, -0.05f, 0.05f, 0, 0, 1};
  out.assign(std::begin(corners), std::end(corners));
  kwVertexFormat* format =
      Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}, {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD}});
  auto* buffer = make<kwVertexBuffer>();
  const int size = buffer->configure(6, format, KW_GFX_DRAW_TRIANGLES);
  if (format != nullptr) format->release();
  if (buffer->allocateData(size) != 0) return buffer;
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockWrite) != 0) return buffer;
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->getElements();
  for (unsigned v = 0; v < 6; ++v) {
    for (int k = 0; k < f->getElementCount(); ++k) {
      const bool position = e[k]._usage == KW_VERTEX_USAGE_POSITION;
      std::memcpy(f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]), &corners[v * 5 + (position ? 0 : 3)],
                  position ? 12 : 8);
    }
  }
  buffer->unlock(lock);
  return buffer;
}

// Texel (x, y) of checker `seed`.
void checkerTexel(int seed, int x, int y, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(40 * seed);
  out[1] = static_cast<uint8_t>(((x + y) & 1) * 255);
  out[2] = 128;
  out[3] = 255;
}

kwImage2* checker(int seed) {
  auto* image = make<kwImage2>();
  const int bytes = image->allocate(4, 4, 1, 1, 1, kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  kwImageLevel begin;
  kwImageLevel end;
  if (bytes <= 0 || image->allocateData(bytes) != 0 || image->lock(&begin, &end, true) != 0) return image;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t texel[4];
      checkerTexel(seed, x, y, texel);
      std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, texel, 4);
    }
  }
  image->unlock();
  return image;
}

// What the peer sets for one material.
struct PeerMaterial {
  GLuint program = 0;
  GLuint texture = 0;
  GLint mvp = -1, colour = -1, position = -1, uv = -1;
  bool blend = false;
  bool depthWrite = true;
};

struct Fixture {
  Eagl::EAGLLayer layer;
  kwVisualContext* device = nullptr;
  kwGlDispatch counting{};
  bool ready = false;
  std::vector<Core::kwObject*> owned;
  Sg::kwGroup* root = nullptr;
  Sg::kwCommonTraversal* traversal = nullptr;
  std::vector<float> quadData;
  std::vector<PeerMaterial> peer;
  std::vector<int> peerOrder;                 // material of each draw, in walk order
  std::vector<Math::kwMatrix44f> placements;  // model matrix of each draw
  std::vector<size_t> drawOrder;              // the peer's draws of a frame, in drawing order
  Math::kwMatrix44f projection;
  GLuint peerBuffer = 0;

  Fixture() {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    kwRegisterStartupGraphicsClasses();
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    layer.setBounds(kWidth, kHeight);
    layer.setCapturesFrames(false);
    device->setNativeWindowHandle(&layer);
    kwVideoFormat format;
    format._width = kWidth;
    format._height = kHeight;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    if (device->open(&format) != Keel::kSuccess) {
      std::fprintf(stderr, "material_draw_bench: the device did not open\n");
      return;
    }
    gDriver = kwGl;
    counting = makeCountingTable();
    build();
    ready = learnPeer() && drawsSomething();
  }

  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }

  void build() {
    std::vector<kwImage2*> images;
    for (int i = 0; i < kTextures; ++i) images.push_back(keep(checker(i)));
    std::vector<Attrs::kwVertexShaderAttr*> vertex;
    std::vector<Attrs::kwPixelShaderAttr*> pixel;
    // The uniforms each program takes from the device, and the vertex
    // inputs it finds itself.
    auto uniforms = [this](std::initializer_list<const char*> names) {
      auto* list = keep(make<kwGfxShaderConstantList>());
      for (const char* name : names) {
        auto* uniform = make<kwGfxShaderConstant>();
        uniform->setName(name);
        uniform->_parameterName = Core::kwStringRef(name);
        list->append(uniform);
        uniform->release();
      }
      return list;
    };
    kwGfxShaderConstantList* vertexUniforms = uniforms({"kw_matrix_mvp"});
    kwGfxShaderConstantList* pixelUniforms = uniforms({"kw_texture_bind", "kw_color_value"});
    for (int i = 0; i < kPrograms; ++i) {
      vertex.push_back(keep(make<Attrs::kwVertexShaderAttr>()));
      vertex.back()->_glslTextDefinition = Core::kwStringRef(kVertexText);
      Core::kwObjectAddRef(vertexUniforms);
      vertex.back()->_stateList = vertexUniforms;
      vertex.back()->_inputList = make<kwVertexDataList>();
      pixel.push_back(keep(make<Attrs::kwPixelShaderAttr>()));
      pixel.back()->_glslTextDefinition = Core::kwStringRef(kPixelTexts[i]);
      Core::kwObjectAddRef(pixelUniforms);
      pixel.back()->_stateList = pixelUniforms;
    }
    kwVertexBuffer* vertices = keep(quad(quadData));
    auto* geometry = keep(make<Attrs::kwGeometryAttr>());
    geometry->setVertexBuffer(vertices);
    root = keep(make<Sg::kwGroup>());
    for (int m = 0; m < kMaterials; ++m) {
      auto* effect = keep(make<Sg::kwEffect>());
      auto* technique = make<Sg::kwTechnique>();
      technique->setName("base");
      technique->_attrs->append(vertex[m % kPrograms]);
      technique->_attrs->append(pixel[m % kPrograms]);
      effect->_techniqueList->append(technique);
      technique->release();
      effect->userInstantiate(false);
      auto* material = keep(make<Sg::kwFxMaterial>());
      if (m % 4 == 3) material->_customMaterialBitfield |= 1u << 19;   // blending
      if (m % 5 == 4) material->_customMaterialBitfield &= ~(1u << 27);  // no depth writes
      material->_customMaterialBitfield &= ~(1u << 22);                  // no culling
      material->_effectHandle.assignObject(effect);
      material->updateInstanceAttrs();
      material->setDirty(false);
      material->createInstanceAttrs();
      auto* sampler = make<Sg::kwTechniqueSampler>();
      sampler->_minFilter = sampler->_magFilter = KW_GFX_TEXTURE_FILTER_NEAREST;
      material->createTextureAttrs(images[m % kTextures], Core::kwHandle(), sampler, material->getInstanceAttrList(0));
      sampler->release();
      auto* node = keep(make<Sg::kwFxMaterialNode>());
      node->_materialInstance.assignObject(material);
      root->appendChild(node);
      for (int g = 0; g < kPerMaterial; ++g) {
        auto* transform = keep(make<Sg::kwTransform>());
        const int index = m * kPerMaterial + g;
        transform->_m.makeTranslation(Math::kwVec3f(-0.9f + 0.06f * static_cast<float>(index % 31),
                                                    -0.9f + 0.06f * static_cast<float>(index / 31 % 31), -2.0f));
        node->appendChild(transform);
        auto* drawn = keep(make<Sg::kwGeometry>());
        drawn->_attributes->append(geometry);
        transform->appendChild(drawn);
      }
    }
    traversal = keep(static_cast<Sg::kwCommonTraversal*>(Render::kwRenderTraversal::getClassMetaSafe()->createInstance(nullptr)));
    if (traversal->_attrStackManager == nullptr) {
      traversal->_attrStackManager = make<Sg::kwAttrStackManager>();
    }
    if (traversal->_sorter == nullptr) traversal->_sorter = make<Sg::kwSorter>();
    traversal->_sorter->_addClearAttr = false;
    traversal->setVisualContext(nullptr);
    projection.makeOrthographicProjection(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    traversal->setViewMatrix(Attrs::kwAttrIdentity);
    traversal->setProjectionMatrix(projection);
  }

  // One frame of ours: the walk, the sort and the display list drawn (into
  // a viewport of width x height).
  void frame(int width = kWidth, int height = kHeight) {
    traversal->recycleInstances();
    traversal->traverse(root);
    Attrs::kwDisplayListAttr* list = traversal->finishTraversal();
    device->beginScene();
    device->setViewport(0, 0, width, height, 0.0f, 1.0f);
    device->clearRenderDestination(7);
    if (list != nullptr) list->apply(device);
    device->endScene();
    device->advanceFrame();
  }

  // The GL names our path used for each material, read after drawing it
  // alone, and the draws in walk order (the peer's order; the count of its
  // calls does not depend on it).
  bool learnPeer() {
    kwGlDispatch* gl = gDriver;
    Sg::kwNodeList* children = root->_childList;
    std::vector<Sg::kwNode*> all;
    for (int i = 0; i < children->getCount(); ++i) all.push_back(children->getAt(i));
    peer.resize(kMaterials);
    for (int m = 0; m < kMaterials; ++m) {
      root->removeAllChildren();
      root->appendChild(all[static_cast<size_t>(m)]);
      frame();
      PeerMaterial& p = peer[static_cast<size_t>(m)];
      GLint value = 0;
      gl->glGetIntegerv(GL_CURRENT_PROGRAM, &value);
      p.program = static_cast<GLuint>(value);
      if (p.program == 0) {
        std::fprintf(stderr, "material_draw_bench: material %d drew with no program\n", m);
        return false;
      }
      p.mvp = gl->glGetUniformLocation(p.program, "kw_matrix_mvp");
      p.colour = gl->glGetUniformLocation(p.program, "kw_color_value");
      p.position = gl->glGetAttribLocation(p.program, "kw_vertex_position");
      p.uv = gl->glGetAttribLocation(p.program, "kw_vertex_texcoord0");
      p.blend = m % 4 == 3;
      p.depthWrite = m % 5 != 4;
    }
    root->removeAllChildren();
    for (Sg::kwNode* n : all) root->appendChild(n);
    for (int m = 0; m < kMaterials; ++m) {
      auto* node = static_cast<Sg::kwGroup*>(all[static_cast<size_t>(m)]);
      for (int g = 0; g < node->_childList->getCount(); ++g) {
        peerOrder.push_back(m);
        placements.push_back(static_cast<Sg::kwTransform*>(node->_childList->getAt(g))->_m);
      }
    }
    // The peer's own textures, of the same texels.
    GLuint textures[kTextures] = {};
    gl->glGenTextures(kTextures, textures);
    for (int t = 0; t < kTextures; ++t) {
      uint8_t texels[4 * 4 * 4];
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) checkerTexel(t, x, y, &texels[(y * 4 + x) * 4]);
      gl->glBindTexture(GL_TEXTURE_2D, textures[t]);
      gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    for (int m = 0; m < kMaterials; ++m) peer[static_cast<size_t>(m)].texture = textures[m % kTextures];
    gl->glGenBuffers(1, &peerBuffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, peerBuffer);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadData.size() * sizeof(float)), quadData.data(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
  }

  // A frame of ours leaves pixels other than the clear colour (black), and
  // so does the peer's.
  bool drawsSomething() {
    layer.setCapturesFrames(true);
    frame();
    std::vector<uint8_t> ours = layer.frame();
    peerFrame();
    device->advanceFrame();
    std::vector<uint8_t> theirs = layer.frame();
    layer.setCapturesFrames(false);
    auto lit = [](const std::vector<uint8_t>& pixels) {
      int n = 0;
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) n += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 ? 1 : 0;
      return n;
    };
    const int a = lit(ours);
    const int b = lit(theirs);
    if (a == 0 || b == 0) std::fprintf(stderr, "material_draw_bench: %d pixels drawn by ours, %d by the peer\n", a, b);
    return a > 0 && b > 0;
  }

  // The peer's frame: every draw sets its package's whole state. With
  // sortDraws the draws are first ordered by program and texture (stable),
  // as the sorter orders our packages. With changesOnly (the floor) a draw
  // issues only the state that differs from the draw before it, the frame's
  // first draw all of it: the least a renderer drawing these packages one
  // by one sends, with no walk, sort or cache of its own to pay for.
  void peerFrame(int width = kWidth, int height = kHeight, bool sortDraws = false, bool changesOnly = false) {
    kwGlDispatch* gl = kwGl;
    gl->glViewport(0, 0, width, height);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const float white[4] = {1, 1, 1, 1};
    drawOrder.resize(peerOrder.size());
    for (size_t i = 0; i < drawOrder.size(); ++i) drawOrder[i] = i;
    if (sortDraws) {
      std::stable_sort(drawOrder.begin(), drawOrder.end(), [this](size_t a, size_t b) {
        const PeerMaterial& x = peer[static_cast<size_t>(peerOrder[a])];
        const PeerMaterial& y = peer[static_cast<size_t>(peerOrder[b])];
        return x.program != y.program ? x.program < y.program : x.texture < y.texture;
      });
    }
    const PeerMaterial* last = nullptr;
    for (size_t i : drawOrder) {
      const PeerMaterial& p = peer[static_cast<size_t>(peerOrder[i])];
      if (changesOnly && last != nullptr) {
        if (p.program != last->program) {
          gl->glUseProgram(p.program);
          gl->glUniform4fv(p.colour, 1, white);
          gl->glVertexAttribPointer(static_cast<GLuint>(p.position), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
          gl->glEnableVertexAttribArray(static_cast<GLuint>(p.position));
          gl->glVertexAttribPointer(static_cast<GLuint>(p.uv), 2, GL_FLOAT, GL_FALSE, 20,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(12)));
          gl->glEnableVertexAttribArray(static_cast<GLuint>(p.uv));
        }
        if (p.texture != last->texture) gl->glBindTexture(GL_TEXTURE_2D, p.texture);
        if (p.blend != last->blend) {
          if (p.blend) gl->glEnable(GL_BLEND);
          else gl->glDisable(GL_BLEND);
        }
        if (p.depthWrite != last->depthWrite) gl->glDepthMask(p.depthWrite ? GL_TRUE : GL_FALSE);
        Math::kwMatrix44f mvp;
        mvp.multiply(placements[i], projection);
        gl->glUniformMatrix4fv(p.mvp, 1, GL_FALSE, &mvp.m[0][0]);
        gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        last = &p;
        continue;
      }
      last = &p;
      gl->glUseProgram(p.program);
      gl->glActiveTexture(GL_TEXTURE0);
      gl->glBindTexture(GL_TEXTURE_2D, p.texture);
      gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      if (p.blend) gl->glEnable(GL_BLEND);
      else gl->glDisable(GL_BLEND);
      gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl->glEnable(GL_DEPTH_TEST);
      gl->glDepthFunc(GL_LEQUAL);
      gl->glDepthMask(p.depthWrite ? GL_TRUE : GL_FALSE);
      gl->glDisable(GL_CULL_FACE);
      gl->glDisable(GL_POLYGON_OFFSET_FILL);
      Math::kwMatrix44f mvp;
      mvp.multiply(placements[i], projection);
      gl->glUniformMatrix4fv(p.mvp, 1, GL_FALSE, &mvp.m[0][0]);
      gl->glUniform4fv(p.colour, 1, white);
      gl->glBindBuffer(GL_ARRAY_BUFFER, peerBuffer);
      gl->glVertexAttribPointer(static_cast<GLuint>(p.position), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
      gl->glEnableVertexAttribArray(static_cast<GLuint>(p.position));
      gl->glVertexAttribPointer(static_cast<GLuint>(p.uv), 2, GL_FLOAT, GL_FALSE, 20,
                                reinterpret_cast<const void*>(static_cast<uintptr_t>(12)));
      gl->glEnableVertexAttribArray(static_cast<GLuint>(p.uv));
      gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    gl->glFinish();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void Ours(benchmark::State& state) {
  state.SetLabel("peer: Unfiltered/Mesa");
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL ES driver");
    return;
  }
  kwInstallGlDispatch(&f.counting);
  gCalls = 0;
  gDraws = 0;
  long long frames = 0;
  for (auto _ : state) {
    f.frame();
    kwGl->glFinish();
    ++frames;
  }
  kwInstallGlDispatch(gDriver);
  state.counters["gl_calls"] = static_cast<double>(gCalls) / static_cast<double>(frames > 0 ? frames : 1);
  state.counters["draws"] = static_cast<double>(gDraws) / static_cast<double>(frames > 0 ? frames : 1);
  state.SetItemsProcessed(state.iterations() * kMaterials * kPerMaterial);
}

void Unfiltered(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL ES driver");
    return;
  }
  kwInstallGlDispatch(&f.counting);
  gCalls = 0;
  gDraws = 0;
  long long frames = 0;
  for (auto _ : state) {
    f.peerFrame();
    f.device->advanceFrame();  // the same present as ours
    ++frames;
  }
  kwInstallGlDispatch(gDriver);
  state.counters["gl_calls"] = static_cast<double>(gCalls) / static_cast<double>(frames > 0 ? frames : 1);
  state.counters["draws"] = static_cast<double>(gDraws) / static_cast<double>(frames > 0 ? frames : 1);
  state.SetItemsProcessed(state.iterations() * kMaterials * kPerMaterial);
}

void OursSmall(benchmark::State& state) {
  state.SetLabel("peer: Unfiltered/Mesa16");
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL ES driver");
    return;
  }
  kwInstallGlDispatch(&f.counting);
  gCalls = 0;
  long long frames = 0;
  for (auto _ : state) {
    f.frame(16, 16);
    kwGl->glFinish();
    ++frames;
  }
  kwInstallGlDispatch(gDriver);
  state.counters["gl_calls"] = static_cast<double>(gCalls) / static_cast<double>(frames > 0 ? frames : 1);
  state.SetItemsProcessed(state.iterations() * kMaterials * kPerMaterial);
}

void UnfilteredSmall(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL ES driver");
    return;
  }
  kwInstallGlDispatch(&f.counting);
  gCalls = 0;
  long long frames = 0;
  for (auto _ : state) {
    f.peerFrame(16, 16, true);
    f.device->advanceFrame();
    ++frames;
  }
  kwInstallGlDispatch(gDriver);
  state.counters["gl_calls"] = static_cast<double>(gCalls) / static_cast<double>(frames > 0 ? frames : 1);
  state.SetItemsProcessed(state.iterations() * kMaterials * kPerMaterial);
}

// The floor on the small target: the sorted draws sending only the state
// that changes between them.
void FloorSmall(benchmark::State& state) {
  state.SetLabel("floor: state changes only");
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL ES driver");
    return;
  }
  kwInstallGlDispatch(&f.counting);
  gCalls = 0;
  long long frames = 0;
  for (auto _ : state) {
    f.peerFrame(16, 16, true, true);
    f.device->advanceFrame();
    ++frames;
  }
  kwInstallGlDispatch(gDriver);
  state.counters["gl_calls"] = static_cast<double>(gCalls) / static_cast<double>(frames > 0 ? frames : 1);
  state.SetItemsProcessed(state.iterations() * kMaterials * kPerMaterial);
}

BENCHMARK(Ours)->Name("Ours/Mesa")->Unit(benchmark::kMicrosecond);
BENCHMARK(Unfiltered)->Name("Unfiltered/Mesa")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursSmall)->Name("Ours/Mesa16")->Unit(benchmark::kMicrosecond);
BENCHMARK(UnfilteredSmall)->Name("Unfiltered/Mesa16")->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorSmall)->Name("Floor/Mesa16")->Unit(benchmark::kMicrosecond);

// Both pairs by turns: 20 frames a turn, wall clock per frame.
void printSideBySide() {
  Fixture& f = fixture();
  if (!f.ready) return;
  constexpr int kTurnFrames = 20;
  auto timed = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurnFrames; ++i) run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTurnFrames;
  };
  for (const int size : {0, 16}) {
    const int w = size == 0 ? kWidth : size, h = size == 0 ? kHeight : size;
    double ours = 0, peer = 0;
    KwBench::bestOfTimedTurns(
        [&] {
          return timed([&] {
            f.frame(w, h);
            kwGl->glFinish();
          });
        },
        [&] {
          return timed([&] {
            f.peerFrame(w, h, size != 0);
            f.device->advanceFrame();
          });
        },
        ours, peer);
    KwBench::printTurns("%s%d x %d by turns: ours %.1f us, unfiltered peer%s %.1f us, ratio %.2f%s\n", size == 0 ? "\n" : "", w,
                h, ours * 1e6, size != 0 ? " (sorting)" : "", peer * 1e6, peer > 0 ? ours / peer : 0.0,
                size != 0 ? " (goal: at most 0.5)" : "");
  }
  // What no filtering can go under on the small target: the floor's frame
  // against the same sorting peer.
  double floor = 0, peer = 0;
  KwBench::bestOfTimedTurns(
      [&] {
        return timed([&] {
          f.peerFrame(16, 16, true, true);
          f.device->advanceFrame();
        });
      },
      [&] {
        return timed([&] {
          f.peerFrame(16, 16, true);
          f.device->advanceFrame();
        });
      },
      floor, peer);
  KwBench::printTurns("16 x 16 by turns: floor (state changes only) %.1f us, unfiltered peer (sorting) %.1f us, ratio %.2f\n",
              floor * 1e6, peer * 1e6, peer > 0 ? floor / peer : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  return 0;
}
