/*
 * Skins vertices on the CPU and keeps the list of blender objects that can do it. A blend takes
 * two passes over locked vertex data: the first copies or converts the elements that no bone
 * moves, the second walks source and destination in step and writes positions, normals, tangents
 * and binormals through the bone matrices. The registry has to be created before a class can
 * register; its callback then makes one instance per instantiable blender class and files it in
 * the list and under a handle. Release takes the handles away before it drops the list.
 */
#include "gfx/device/vertex_blender.h"

#include <cmath>
#include <cstring>

#include "core/object/handles/handle.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_format.h"

namespace Gfx {

using Math::kwMatrix44f;
using Math::kwVec4f;

namespace {

// Null until kwCreateVertexBlenders runs; kwRegisterVertexBlender and kwReleaseVertexBlenders do
// nothing while it is null.
kwVertexBlenderList* sBlenders = nullptr;

// A name of its own each time: interned names must not outlive the string pool.
Core::kwName blenderSpace() { return Core::kwName("vertexblender"); }

// The copy pass leaves these usages out because the vertex loop computes them.
bool isSkinningUsage(int usage) {
  return usage == KW_VERTEX_USAGE_POSITION || usage == KW_VERTEX_USAGE_NORMAL || usage == KW_VERTEX_USAGE_TANGENT ||
         usage == KW_VERTEX_USAGE_BINORMAL;
}

// x m[r] row 0 + y row 1 + z row 2 (+ row 3 with translate), four lanes.
kwVec4f transform(const kwMatrix44f& m, const kwVec4f& v, bool translate) {
  // The input's w is not read; translation adds row 3 whole, as if w were 1. With an identity
  // matrix whose row 3 is (10, 0, 0, 1), the vector (1, 2, 3) gives (11, 2, 3, 1) with translation
  // and (1, 2, 3, 0) without.
  kwVec4f out(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
              v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3]);
  if (translate) {
    out.x += m.m[3][0];
    out.y += m.m[3][1];
    out.z += m.m[3][2];
    out.w += m.m[3][3];
  }
  return out;
}

float lane(const kwVec4f& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : (i == 2 ? v.z : v.w)); }

// Walks an element: null data when it is absent.
struct Walk {
  kwVertexElementAccessor at;
  kwVertexElementAccessor stop;
  bool live() const { return at._data != nullptr && at._data < stop._data; }
  void next() { at._data += at._stride; }
};

// An absent element gives a walk that is never live, so the result of findElement can be passed in
// without a null test.
Walk walk(const kwVertexLock& lock, const kwVertexElement* element) {
  Walk w;
  if (element == nullptr) return w;
  w.at = lock.begin(element->_usage, element->_usageIndex);
  w.stop = lock.end(element->_usage, element->_usageIndex);
  return w;
}

// Fraction bits of a fixed-point element (the low byte of its word).
int fractionBits(const kwVertexLock& lock, const kwVertexElement* element) {
  // -1 means there are no fraction bits to read, which differs from 0, a valid fixed-point
  // setting. Callers test for a negative result before they scale or store it.
  if (element == nullptr || element->packType() != 2 || lock._packData == nullptr) return -1;
  return static_cast<int>(*kwVertexFormat::getElementPackData(lock._packData, element) & 0xFFu);
}

}  // namespace

// ---- The base and the default blender ----

Core::kwStringRef kwVertexBlender::getName() const {
  // 15 is the length of "kwVertexBlender", so the base class itself, or a missing meta object,
  // yields an empty name.
  const Core::kwMetaObject* meta = getMeta();
  const char* name = meta != nullptr ? meta->getName().c_str() : "";
  return Core::kwStringRef(std::strlen(name) > 15 ? name + 15 : "");
}

int kwVertexBlender::rateFormat(const kwVertexFormat*) const { return 0; }

int kwVertexBlender::blend(kwVertexLock&, const kwVertexLock&, const kwMatrix44f*, const kwMatrix44f*, int) const {
  return 1;
}

// Both usages are needed because blend() fails without either. A rating of 1 does not promise
// success: blend() also wants a position in both formats and both matrix arrays.
int kwVertexBlenderDefault::rateFormat(const kwVertexFormat* format) const {
  return format != nullptr && format->hasUsage(KW_VERTEX_USAGE_BLENDWEIGHTS) &&
                 format->hasUsage(KW_VERTEX_USAGE_BLENDINDICES)
             ? 1
             : 0;
}

// A return of 1 can come after part of the destination has been written, so its contents are
// usable only when the result is 0.
int kwVertexBlenderDefault::blend(kwVertexLock& destination, const kwVertexLock& source, const kwMatrix44f* matrices,
                                  const kwMatrix44f* normalMatrices, int matrixCount) const {
  const kwVertexFormat* from = source._format;
  kwVertexFormat* to = destination._format;
  if (from == nullptr || to == nullptr) return 1;
  const kwVertexElement* weights = from->findElement(KW_VERTEX_USAGE_BLENDWEIGHTS);
  const kwVertexElement* indices = from->findElement(KW_VERTEX_USAGE_BLENDINDICES);
  const kwVertexElement* position = from->findElement(KW_VERTEX_USAGE_POSITION);
  const kwVertexElement* normal = from->findElement(KW_VERTEX_USAGE_NORMAL);
  const kwVertexElement* tangent = from->findElement(KW_VERTEX_USAGE_TANGENT);
  const kwVertexElement* binormal = from->findElement(KW_VERTEX_USAGE_BINORMAL);
  const kwVertexElement* toPosition = to->findElement(KW_VERTEX_USAGE_POSITION);
  // Normal, tangent and binormal are optional and are simply passed over when absent.
  if (weights == nullptr || indices == nullptr || position == nullptr || toPosition == nullptr || matrices == nullptr ||
      normalMatrices == nullptr) {
    return 1;
  }
  // Fraction bits, then the copies of everything that is not skinned.
  const kwVertexElement* elements = to->getElements();
  const int count = to->getElementCount();
  for (int i = 0; i < count; ++i) {
    const kwVertexElement& e = elements[i];
    const kwVertexElement* s = from->findElement(e._usage, e._usageIndex);
    if (e.packType() != 0) {
      const int f = fractionBits(source, s);
      // Runs ahead of the skinning test below, so skinned elements get their word too. A source
      // without fraction bits stores 0.
      if (uint32_t* word = e.packType() == 2 ? kwVertexFormat::getElementPackData(destination._packData, &e) : nullptr) {
        *word = static_cast<uint32_t>(f < 0 ? 0 : f);
      }
    }
    if (isSkinningUsage(e._usage) || s == nullptr) continue;
    Walk out = walk(destination, &e);
    Walk in = walk(source, s);
    const bool same = e._type == s->_type;
    for (; out.live() && in.live(); out.next(), in.next()) {
      if (same) {
        // Equal types are copied byte for byte; different types go through a four-float vector,
        // and the element is left unwritten if either converter is missing.
        std::memcpy(out.at._data, in.at._data, out.at._size);
      } else if (in.at._unpack != nullptr && out.at._pack != nullptr) {
        kwVec4f v;
        in.at._unpack(v, in.at._data);
        out.at._pack(v, out.at._data);
      }
      // A zero stride would never advance the walk, so one element is handled and the loop ends.
      if (out.at._stride == 0 || in.at._stride == 0) break;
    }
  }
  Walk w = walk(source, weights);
  Walk idx = walk(source, indices);
  Walk p = walk(source, position);
  Walk n = walk(source, normal);
  Walk t = walk(source, tangent);
  Walk b = walk(source, binormal);
  Walk outP = walk(destination, toPosition);
  Walk outN = walk(destination, to->findElement(KW_VERTEX_USAGE_NORMAL));
  Walk outT = walk(destination, to->findElement(KW_VERTEX_USAGE_TANGENT));
  Walk outB = walk(destination, to->findElement(KW_VERTEX_USAGE_BINORMAL));
  // The position scale: fixed point stays fixed point with the same bits.
  float a = 1.0f;
  float outScale = 1.0f;
  if (position->packType() != 0) {
    const int f = fractionBits(source, from->findElement(KW_VERTEX_USAGE_POSITION, 0));
    if (f >= 0) {
      // Positions must be in real units before the matrices are applied, since the translation row
      // is not scaled. With 8 fraction bits the factor is 1/256, so an unpacked 512 becomes 2.0.
      a = std::ldexp(1.0f, -f);
      if (uint32_t* word = kwVertexFormat::getElementPackData(destination._packData,
                                                              to->findElement(KW_VERTEX_USAGE_POSITION, 0))) {
        if (to->findElement(KW_VERTEX_USAGE_POSITION, 0)->packType() == 2) *word = static_cast<uint32_t>(f);
      }
    }
    outScale = kwVertexReciprocal(f >= 0 ? f : 0);
  }
  const int bones = indices->_count < 4 ? indices->_count : 4;
  // The vertex loop calls these three converters without testing them. Indices need none, as their
  // bytes are read directly.
  if (w.at._unpack == nullptr || p.at._unpack == nullptr || outP.at._pack == nullptr) return 1;
  for (; outP.live() && p.live() && w.live() && idx.live(); outP.next(), p.next(), w.next(), idx.next()) {
    kwVec4f pos;
    p.at._unpack(pos, p.at._data);
    pos = kwVec4f(pos.x * a, pos.y * a, pos.z * a, pos.w * a);
    kwVec4f weight;
    w.at._unpack(weight, w.at._data);
    uint32_t word = 0;
    // At most four bytes are read, and the word starts at zero, so shorter index data leaves the
    // remaining bones at 0.
    std::memcpy(&word, idx.at._data, idx.at._size < 4 ? idx.at._size : 4);
    int bone[4];
    // The lowest byte is the first bone: the word 0x00000905 gives bones 5, 9, 0 and 0.
    for (int j = 0; j < 4; ++j) bone[j] = static_cast<int>((word >> (8 * j)) & 0xFFu);
    // A bone beyond the matrices fails the blend.
    for (int j = 0; j < (bones > 1 ? bones : 1); ++j) {
      // The first bone is checked even when the element count is 0, because the normal and the
      // position use its matrix regardless. The mask above rules out negative indices.
      if (bone[j] >= matrixCount) return 1;
    }
    // The normal follows the first bone alone, unweighted and through the normal matrices, and
    // keeps its source w.
    if (n.live() && n.at._unpack != nullptr) {
      kwVec4f v;
      n.at._unpack(v, n.at._data);
      const kwVec4f r = transform(normalMatrices[bone[0]], v, false);
      if (outN.live() && outN.at._pack != nullptr) outN.at._pack(kwVec4f(r.x, r.y, r.z, v.w), outN.at._data);
    }
    // Tangents and binormals are a weighted sum over the bones, using the blend matrices without
    // translation. Their w is the source w times the sum of the weights, so it is unchanged when
    // the weights add up to 1.
    auto blendDirection = [&](Walk& in, Walk& out) {
      if (!in.live() || in.at._unpack == nullptr) return;
      kwVec4f v;
      in.at._unpack(v, in.at._data);
      kwVec4f sum(0.0f, 0.0f, 0.0f, 0.0f);
      for (int j = 0; j < bones; ++j) {
        const float wj = lane(weight, j);
        const kwVec4f r = transform(matrices[bone[j]], v, false);
        sum = kwVec4f(sum.x + wj * r.x, sum.y + wj * r.y, sum.z + wj * r.z, sum.w + wj * v.w);
      }
      if (out.live() && out.at._pack != nullptr) out.at._pack(sum, out.at._data);
    };
    blendDirection(t, outT);
    blendDirection(b, outB);
    kwVec4f q = transform(matrices[bone[0]], pos, true);
    // Weights are used as stored, not normalised. If two bones place x at 4 and 8 with weights
    // 0.75 and 0.25, the result is 3 + 2 = 5.
    q = kwVec4f(q.x * weight.x, q.y * weight.x, q.z * weight.x, q.w * weight.x);
    for (int j = 1; j < bones; ++j) {
      const float wj = lane(weight, j);
      const kwVec4f r = transform(matrices[bone[j]], pos, true);
      q = kwVec4f(q.x + wj * r.x, q.y + wj * r.y, q.z + wj * r.z, q.w + wj * r.w);
    }
    outP.at._pack(kwVec4f(q.x * outScale, q.y * outScale, q.z * outScale, q.w * outScale), outP.at._data);
    // The loop header advances only the four required walks; the optional ones must move here to
    // stay on the same vertex. Absent ones keep their null pointer.
    for (Walk* each : {&n, &t, &b, &outN, &outT, &outB}) {
      if (each->at._data != nullptr) each->next();
    }
    if (outP.at._stride == 0) break;
  }
  return 0;
}

// ---- The registry ----

kwVertexBlenderList* kwGetVertexBlenders() { return sBlenders; }

void kwCreateVertexBlenders() {
  if (sBlenders != nullptr) return;
  sBlenders = static_cast<kwVertexBlenderList*>(
      kwVertexBlenderList::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (sBlenders == nullptr) return;
  sBlenders->setCapacity(10, static_cast<int>(sizeof(Core::kwObject*)));
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    handles->addSystemNamespace(Core::kwStringRef("vertexblender"));
  }
  // Added last, because the callback ignores classes while the list is null.
  Core::kwAddMetaObjectCallback(&kwRegisterVertexBlender);
}

void kwRegisterVertexBlender(Core::kwMetaObject* meta) {
  Core::kwMetaObject* base = kwVertexBlender::getClassMetaBase();
  // The callback can be handed classes that are not blenders or cannot be instantiated; they are
  // dropped here.
  if (sBlenders == nullptr || meta == nullptr || base == nullptr || !meta->isOfType(base) || !meta->isInstantiable()) {
    return;
  }
  for (int i = 0; i < sBlenders->getCount(); ++i) {
    // A class seen twice keeps its first instance, so the list holds no duplicates.
    if (sBlenders->getAt(i) != nullptr && sBlenders->getAt(i)->getMeta() == meta) return;
  }
  auto* blender = static_cast<kwVertexBlender*>(meta->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (blender == nullptr) return;
  sBlenders->append(blender);
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    Core::kwHandle handle;
    handles->add(handle, blender, Core::kwHandleName(blenderSpace(), Core::kwName(blender->getName().c_str())), false);
    // The bit is set only if the manager really issued a handle.
    if (!handle.isNull()) blender->setCountBits(Core::kwObjectHasHandleBit);
  }
  // Drops the creating reference only after the list and the handle manager have received the
  // blender; an earlier release could destroy it midway.
  blender->release();
}

void kwReleaseVertexBlenders() {
  if (sBlenders == nullptr) return;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (handles != nullptr) {
    // The handles are found through the list, so this has to run before the list is released. The
    // namespace goes last, once its handles are removed.
    for (int i = 0; i < sBlenders->getCount(); ++i) {
      if (kwVertexBlender* blender = sBlenders->getAt(i)) handles->removeObject(blender);
    }
  }
  Core::kwObjectReleaseAndClear(sBlenders);
  if (handles != nullptr) handles->removeSystemNamespace(Core::kwStringRef("vertexblender"));
}

}  // namespace Gfx
