// Platform vertex formats (the registry, the running platform's format)
// and the conversion of vertex data between formats.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/object/handles/handle.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/device_support.h"
#include "gfx/device/gl/gl_api.h"
#include "gfx/device/vertex_format.h"

namespace Gfx {

using Math::kwVec4f;

namespace {

// One entry per KW_GFX_PLATFORM below KW_GFX_PLATFORM_MAX (raw pointers,
// valid while the meta objects' `_format` references live).
kwVertexFormatPlatform* sPlatforms[KW_GFX_PLATFORM_MAX] = {};

// A name of its own each time: interned names must not outlive the string pool.
Core::kwName vertexFormatSpace() { return Core::kwName("vertexformat"); }

// 2^-f for the fraction bits f (the low byte of a pack-data word).
float fractionScale(uint32_t word) { return std::ldexp(1.0f, -static_cast<int>(word & 0xFFu)); }

}  // namespace

// ---- The registry ----

kwVertexFormatPlatform* kwGetVertexFormatPlatform(int platform) {
  // The table is filled when the vertex formats register.
  if (kwVertexFormat::getClassMetaBase() == nullptr) kwVertexFormat::getClassMetaSafe();
  return platform >= 0 && platform < KW_GFX_PLATFORM_MAX ? sPlatforms[platform] : nullptr;
}

size_t kwGetPlatformVertexAlignment(int platform) {
  kwVertexFormatPlatform* format = kwGetVertexFormatPlatform(platform);
  return format != nullptr ? format->getAlignment() : 4;
}

void kwRegisterVertexFormatPlatform(Core::kwMetaObject* meta) {
  Core::kwMetaObject* base = kwVertexFormatPlatform::getClassMetaBase();
  if (meta == nullptr || base == nullptr || !meta->isOfType(base) || !meta->isInstantiable()) return;
  auto* holder = dynamic_cast<kwVertexFormatPlatformMetaObject*>(meta);
  if (holder == nullptr || holder->_format != nullptr) return;
  auto* format = static_cast<kwVertexFormatPlatform*>(meta->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (format == nullptr) return;
  const int platform = format->getPlatform();
  if (format->isDefaultPlatformFormat() && platform >= 0 && platform < KW_GFX_PLATFORM_MAX) sPlatforms[platform] = format;
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    Core::kwHandle handle;
    handles->add(handle, format, Core::kwHandleName(vertexFormatSpace(), Core::kwName(meta->getName().c_str())), false);
    if (!handle.isNull()) format->setCountBits(Core::kwObjectHasHandleBit);
  }
  kwAssignRef(holder->_format, static_cast<Core::kwObject*>(format));
  format->release();
}

void kwReleaseVertexFormatPlatforms() {
  for (kwVertexFormatPlatform*& entry : sPlatforms) entry = nullptr;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (Core::kwMetaObject* base = kwVertexFormatPlatform::getClassMetaBase()) {
    const int count = base->getHierarchySize();
    for (int i = 0; i < count; ++i) {
      Core::kwMetaObject* meta = base->getDerivedByIndex(i);
      if (meta == nullptr) continue;
      if (handles != nullptr) {
        handles->removeName(Core::kwHandleName(vertexFormatSpace(), Core::kwName(meta->getName().c_str())));
      }
      if (auto* holder = dynamic_cast<kwVertexFormatPlatformMetaObject*>(meta)) {
        Core::kwObjectReleaseAndClear(holder->_format);
      }
    }
  }
  if (handles != nullptr) handles->removeSystemNamespace(Core::kwStringRef("vertexformat"));
}

// ---- The platform format base ----

size_t kwVertexFormatPlatform::getDataSize(const kwVertexFormat* format, const unsigned* counts, unsigned stripCount,
                                           KW_GFX_DRAW) const {
  uint64_t total = 0;
  for (unsigned i = 0; counts != nullptr && i < stripCount; ++i) total += counts[i];
  const int tables = format->getStreamTableCount();
  if (tables == 0) return static_cast<size_t>(total * format->_vertexSize);
  const size_t alignment = getAlignment();
  size_t size = 0;
  for (int s = 0; s < tables; ++s) size += kwRoundUp(static_cast<size_t>(total) * format->getStreamSize(s), alignment);
  return size;
}

uint8_t* kwVertexFormatPlatform::getElementPointer(const kwVertexFormat* format, const kwVertexElement* element,
                                                   unsigned vertex, void* base) const {
  return static_cast<uint8_t*>(base) + element->_offset +
         static_cast<size_t>(vertex) * format->getStreamSize(element->_stream);
}

void kwVertexFormatPlatform::computeFractionBits(const kwVertexElement* element, kwVertexLock& destination,
                                                 const kwVertexLock& source) {
  kwComputeFractionBits(element, destination, source);
}

// ---- The running platform's format ----

int kwVertexFormatQuern::createPlatformData(kwVertexFormat* format, bool) {
  const int count = format->getElementCount();
  format->_platformData.release();
  if (format->_platformData.allocateArrayAligned(static_cast<size_t>(count + 1), sizeof(kwVertexAttributeRecord), 16,
                                                 format->getMemoryPool()) != 0) {
    return 1;
  }
  kwVertexAttributeRecord* records = format->getAttributeRecords();
  const kwVertexElement* e = format->getElements();
  int result = 0;
  for (int i = 0; i < count; ++i) {
    kwVertexAttributeRecord& r = records[i];
    r._unpack.makeIdentity();
    switch (e[i]._type) {
      case KW_VERTEX_TYPE_FLOAT1:
      case KW_VERTEX_TYPE_FLOAT2:
      case KW_VERTEX_TYPE_FLOAT3:
      case KW_VERTEX_TYPE_FLOAT4:
        r._glType = GL_FLOAT;
        r._count = kwGetVertexComponentCount(e[i]._type);
        break;
      case KW_VERTEX_TYPE_UBYTE4N_COLOR:
      case KW_VERTEX_TYPE_UBYTE4:
      case KW_VERTEX_TYPE_UBYTE4N:
        r._glType = GL_UNSIGNED_BYTE;
        r._count = 4;
        break;
      case KW_VERTEX_TYPE_BYTE4:
      case KW_VERTEX_TYPE_BYTE4N:
        r._glType = GL_BYTE;
        r._count = 4;
        break;
      case KW_VERTEX_TYPE_SHORT2:
      case KW_VERTEX_TYPE_SHORT3:
      case KW_VERTEX_TYPE_SHORT4:
      case KW_VERTEX_TYPE_SHORT2N:
      case KW_VERTEX_TYPE_SHORT3N:
      case KW_VERTEX_TYPE_SHORT4N:
        r._glType = GL_SHORT;
        r._count = kwGetVertexComponentCount(e[i]._type);
        break;
      default:
        result = 1;
        break;
    }
    if (e[i].packType() != 0 && e[i]._usage != KW_VERTEX_USAGE_POSITION && e[i]._usage != KW_VERTEX_USAGE_TEXCOORD) {
      result = 1;
    }
  }
  records[count]._unpack.makeIdentity();
  return result;
}

int kwVertexFormatQuern::prepareData(kwVertexFormat*, kwVertexLock& lock) {
  updateUnpackMatrices(lock);
  return 0;
}

void kwVertexFormatQuern::buildSoftwareBlendedFormat(kwVertexFormat* format) {
  if (!format->hasUsage(KW_VERTEX_USAGE_BLENDINDICES) && !format->hasUsage(KW_VERTEX_USAGE_BLENDWEIGHTS)) return;
  const int count = format->getElementCount();
  const kwVertexElement* e = format->getElements();
  kwVertexElement scratch[256];
  int position[256];  // index of each kept element in the twin, -1 when dropped
  int n = 0;
  for (int i = 0; i < count && i < 255; ++i) {
    position[i] = -1;
    if (e[i]._usage == KW_VERTEX_USAGE_BLENDINDICES || e[i]._usage == KW_VERTEX_USAGE_BLENDWEIGHTS) continue;
    position[i] = n;
    scratch[n++] = e[i];
  }
  // Shared storage keeps naming the same element in the shorter list (or
  // none when that one was dropped).
  for (int i = 0; i < n; ++i) {
    const int shared = scratch[i]._mapToElement - 1;
    const int moved = shared >= 0 && shared < count && shared < 255 ? position[shared] : -1;
    scratch[i]._mapToElement = static_cast<uint8_t>(moved >= 0 ? moved + 1 : 0);
  }
  scratch[n] = kwVertexElement{};
  auto* twin = static_cast<kwVertexFormat*>(kwVertexFormat::getClassMetaSafe()->createInstance(format->getMemoryPool()));
  if (twin == nullptr) return;
  if (twin->setElements(scratch) == Keel::kSuccess) twin->setPlatformFormat(format->_platformFormat);
  kwAssignRef(format->_softwareBlendedFormat, twin);
  twin->release();
}

void kwVertexFormatQuern::updateUnpackMatrices(kwVertexLock& lock) {
  kwVertexFormat* format = lock._format;
  if (format == nullptr) return;
  kwVertexAttributeRecord* records = format->getAttributeRecords();
  const int count = format->getElementCount();
  const size_t available = format->_platformData.getSize() / sizeof(kwVertexAttributeRecord);
  const kwVertexElement* e = format->getElements();
  for (int i = 0; i < count && static_cast<size_t>(i) < available; ++i) {
    if (e[i].packType() == 0) continue;
    float s = 1.0f;
    if (e[i].packType() == 2 && lock._packData != nullptr) {
      s = fractionScale(*kwVertexFormat::getElementPackData(lock._packData, &e[i]));
    }
    records[i]._unpack.makeScale(Math::kwVec3f(s, s, s));
  }
}

// ---- Fraction bits and bounds ----

void kwComputeElementBounds(int usage, unsigned usageIndex, const kwVertexLock& lock, kwVec4f& minimum,
                            kwVec4f& maximum) {
  minimum = kwVec4f(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  maximum = kwVec4f(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
  float scale = 1.0f;
  if (lock._format != nullptr) {
    const kwVertexElement* e = lock._format->findElement(usage, usageIndex);
    if (e != nullptr && e->packType() == 2 && lock._packData != nullptr) {
      scale = fractionScale(*kwVertexFormat::getElementPackData(lock._packData, e));
    }
  }
  kwVertexElementAccessor at = lock.begin(usage, usageIndex);
  const kwVertexElementAccessor stop = lock.end(usage, usageIndex);
  if (at._data == nullptr || at._unpack == nullptr) return;
  for (; at._data < stop._data; at._data += at._stride) {
    kwVec4f v;
    at._unpack(v, at._data);
    v = kwVec4f(v.x * scale, v.y * scale, v.z * scale, v.w * scale);
    minimum = kwVec4f(std::fmin(minimum.x, v.x), std::fmin(minimum.y, v.y), std::fmin(minimum.z, v.z),
                      std::fmin(minimum.w, v.w));
    maximum = kwVec4f(std::fmax(maximum.x, v.x), std::fmax(maximum.y, v.y), std::fmax(maximum.z, v.z),
                      std::fmax(maximum.w, v.w));
    if (at._stride == 0) break;
  }
}

void kwComputeFractionBits(const kwVertexElement* element, kwVertexLock& destination, const kwVertexLock& source) {
  if (element == nullptr || element->packType() != 2) return;
  const int bits = 8 * static_cast<int>(kwGetVertexComponentSize(element->_type));
  const int sign = kwIsVertexTypeSigned(element->_type) ? 1 : 0;
  int integerBits = 1;
  if (element->_usage != KW_VERTEX_USAGE_NORMAL) {
    kwVec4f low;
    kwVec4f high;
    kwComputeElementBounds(element->_usage, element->_usageIndex, source, low, high);
    const int lanes = static_cast<int>(kwGetVertexComponentCount(element->_type));
    const float lows[4] = {low.x, low.y, low.z, low.w};
    const float highs[4] = {high.x, high.y, high.z, high.w};
    float smallest = FLT_MAX;
    float largest = -FLT_MAX;
    for (int i = 0; i < lanes && i < 4; ++i) {
      smallest = std::fmin(smallest, lows[i]);
      largest = std::fmax(largest, highs[i]);
    }
    const float m = std::fmax(std::fabs(smallest), std::fabs(largest));
    if (std::fabs(m - FLT_MAX) <= 5e-7f || m <= 1.0f) {
      integerBits = 1;
    } else if (!std::isfinite(m)) {
      integerBits = 129;  // beyond every float: no fraction bits are left
    } else {
      integerBits = 1 + std::ilogb(std::trunc(m));
    }
    if (element->_usage == KW_VERTEX_USAGE_POSITION) {
      const int hint = element->integerBitHint() != 0 ? element->integerBitHint() : 5;
      if (integerBits < hint) integerBits = hint;
    }
  }
  if (uint32_t* word = kwVertexFormat::getElementPackData(destination._packData, element)) {
    *word = static_cast<uint32_t>(bits - sign - integerBits);
  }
}

// ---- Conversion between formats ----

namespace {

// How one destination element is made from its source element.
struct ElementPlan {
  kwVertexElementAccessor in;   // the source element's first vertex
  kwVertexElementAccessor out;  // the destination element's first vertex
  size_t count = 0;             // vertices to convert
  float scale[4];
  float bias[4];
  const kwVertexRunFunctions* inRun = nullptr;   // null: one call per vertex
  const kwVertexRunFunctions* outRun = nullptr;
  bool unitScale = false;       // every lane scaled by 1
  int floats = 0;               // 1 to 4: the destination is FLOAT1 to FLOAT4 (runs only)
  bool renormalise = false;     // blend weights that must sum to the maximum
  unsigned component = 0;       // their component size
  int weightCount = 0;          // the stored weights (at most the components)
};

// Makes the stored weights of one vertex sum to the type's maximum: the
// first largest of the first t components takes the difference (modulo
// the component's range).
void renormaliseWeights(uint8_t* at, unsigned component, int t) {
  const uint64_t mask = component == 4 ? 0xFFFFFFFFull : (1ull << (8 * component)) - 1;
  uint64_t values[4] = {};
  uint64_t sum = 0;
  int largest = 0;
  for (int c = 0; c < (t > 0 ? t : 1); ++c) {
    uint32_t word = 0;
    std::memcpy(&word, at + c * component, component);
    values[c] = word;
    if (c < t) sum += word;
    if (values[c] > values[largest]) largest = c;
  }
  const uint32_t word = static_cast<uint32_t>((values[largest] + (mask - (sum & mask))) & mask);
  std::memcpy(at + largest * component, &word, component);
}

// The plan of destination element e (false when it is skipped). Fraction
// bits of a packed element are computed here, from the source's data.
bool planElement(const kwVertexElement& e, kwVertexLock& destination, const kwVertexLock& source, ElementPlan& plan) {
  kwVertexFormat* to = destination._format;
  const kwVertexElement* f = source._format->findElement(e._usage, e._usageIndex);
  if (f == nullptr) return false;
  for (int lane = 0; lane < 4; ++lane) {
    plan.scale[lane] = 1.0f;
    plan.bias[lane] = 0.0f;
  }
  if (f->packType() == 2 && source._packData != nullptr) {
    const float a = fractionScale(*kwVertexFormat::getElementPackData(source._packData, f));
    for (float& s : plan.scale) s = a;
  }
  if (e.packType() != 0) {
    if (kwVertexFormatPlatform* platform = to->getPlatformFormat()) {
      platform->computeFractionBits(&e, destination, source);
    } else {
      kwComputeFractionBits(&e, destination, source);
    }
    float r = kwVertexReciprocal(0);
    if (e.packType() == 2 && destination._packData != nullptr) {
      r = kwVertexReciprocal(static_cast<int>(*kwVertexFormat::getElementPackData(destination._packData, &e) & 0xFFu));
    }
    for (float& s : plan.scale) s *= r;
  }
  const bool weights = e._usage == KW_VERTEX_USAGE_BLENDWEIGHTS;
  if (weights && e._count < 4) {
    for (int lane = e._count; lane < 4; ++lane) plan.scale[lane] = plan.bias[lane] = 0.0f;
  }
  plan.unitScale = plan.scale[0] == 1.0f && plan.scale[1] == 1.0f && plan.scale[2] == 1.0f && plan.scale[3] == 1.0f;
  plan.in = source.begin(f->_usage, f->_usageIndex);
  const kwVertexElementAccessor inEnd = source.end(f->_usage, f->_usageIndex);
  plan.out = destination.begin(e._usage, e._usageIndex);
  const kwVertexElementAccessor outEnd = destination.end(e._usage, e._usageIndex);
  if (plan.in._data == nullptr || plan.out._data == nullptr || plan.in._unpack == nullptr || plan.out._pack == nullptr) {
    return false;
  }
  // Walked together, stopping at the first end.
  auto vertices = [](const kwVertexElementAccessor& at, const kwVertexElementAccessor& end) -> size_t {
    if (end._data <= at._data) return 0;
    return at._stride == 0 ? 1 : (static_cast<size_t>(end._data - at._data) + at._stride - 1) / at._stride;
  };
  const size_t inCount = vertices(plan.in, inEnd);
  const size_t outCount = vertices(plan.out, outEnd);
  plan.count = inCount < outCount ? inCount : outCount;
  plan.component = kwGetVertexComponentSize(e._type);
  plan.renormalise = weights && kwIsVertexTypeNormalized(e._type) &&
                     (plan.component == 1 || plan.component == 2 || plan.component == 4);
  const int components = static_cast<int>(kwGetVertexComponentCount(e._type));
  plan.weightCount = e._count < components ? e._count : components;
  // Runs of vertices where both converters are the type's own (the same
  // rules without an indirect call per vertex).
  const kwVertexRunFunctions* inRun = kwGetVertexRunFunctions(f->_type);
  const kwVertexRunFunctions* outRun = kwGetVertexRunFunctions(e._type);
  if (inRun != nullptr && outRun != nullptr && inRun->unpack == plan.in._unpack && outRun->pack == plan.out._pack &&
      plan.in._stride != 0 && plan.out._stride != 0) {
    plan.inRun = inRun;
    plan.outRun = outRun;
    if (e._type >= KW_VERTEX_TYPE_FLOAT1 && e._type <= KW_VERTEX_TYPE_FLOAT4 && !plan.renormalise) {
      plan.floats = e._type - KW_VERTEX_TYPE_FLOAT1 + 1;
    }
  }
  return true;
}

constexpr size_t kRun = 64;

// Converts vertices [start, start + n) of an element.
void convertRun(ElementPlan& plan, size_t start, size_t n, kwVec4f* values) {
  uint8_t* in = plan.in._data + start * plan.in._stride;
  uint8_t* out = plan.out._data + start * plan.out._stride;
  const float* scale = plan.scale;
  const float* bias = plan.bias;
  // x 1 changes no value: the unit runs only add the bias (which still
  // turns a negative zero into zero, as the product and sum would).
  if (plan.inRun != nullptr && plan.floats > 0) {
    // Into floats in one pass (the pack of FLOAT1 to FLOAT4 copies lanes).
    const int f = plan.floats - 1;
    (plan.unitScale ? plan.inRun->toFloatsUnit[f] : plan.inRun->toFloats[f])(out, plan.out._stride, in, plan.in._stride,
                                                                             n, scale, bias);
    return;
  }
  if (plan.inRun != nullptr) {
    (plan.unitScale ? plan.inRun->unpackUnitRun : plan.inRun->unpackRun)(values, in, plan.in._stride, n, scale, bias);
  } else {
    for (size_t i = 0; i < n; ++i) {
      kwVec4f v;
      plan.in._unpack(v, in + i * plan.in._stride);
      values[i] = kwVec4f(v.x * scale[0] + bias[0], v.y * scale[1] + bias[1], v.z * scale[2] + bias[2],
                          v.w * scale[3] + bias[3]);
    }
  }
  if (plan.outRun != nullptr) {
    plan.outRun->packRun(values, out, plan.out._stride, n);
  } else {
    for (size_t i = 0; i < n; ++i) plan.out._pack(values[i], out + i * plan.out._stride);
  }
  if (plan.renormalise) {
    for (size_t i = 0; i < n; ++i) renormaliseWeights(out + i * plan.out._stride, plan.component, plan.weightCount);
  }
}

}  // namespace

// Each destination element takes its source element's values, unpacked,
// scaled and packed. The elements are planned in list order (fraction bits
// included) and then converted a run of vertices at a time, every element
// of a group over the same run, so that the data of a run is read and
// written while it is in the cache: the result is that of converting each
// element over all vertices in turn.
Keel::kwResult kwConvertVertexData(kwVertexLock& destination, const kwVertexLock& source) {
  kwVertexFormat* to = destination._format;
  if (to == nullptr || source._format == nullptr) return Keel::kSuccess;
  const kwVertexElement* elements = to->getElements();
  const int count = to->getElementCount();
  constexpr int kGroup = 16;
  ElementPlan plans[kGroup];
  kwVec4f values[kRun];
  for (int first = 0; first < count; first += kGroup) {
    int planned = 0;
    size_t longest = 0;
    for (int i = first; i < count && i < first + kGroup; ++i) {
      if (!planElement(elements[i], destination, source, plans[planned])) continue;
      if (plans[planned].count > longest) longest = plans[planned].count;
      ++planned;
    }
    for (size_t start = 0; start < longest; start += kRun) {
      for (int p = 0; p < planned; ++p) {
        if (start >= plans[p].count) continue;
        const size_t left = plans[p].count - start;
        convertRun(plans[p], start, left < kRun ? left : kRun, values);
        // The first element of the next run writes a part of every line
        // of it: those lines are asked for while the other elements of
        // this run are converted, instead of one miss after another then.
        if (p == 0 && left > kRun) {
          const size_t stride = plans[0].out._stride;
          const size_t ahead = left - kRun < kRun ? left - kRun : kRun;
          const uint8_t* next = plans[0].out._data + (start + kRun) * stride;
          for (size_t at = 0; at < ahead * stride; at += 64) __builtin_prefetch(next + at, 1, 3);
        }
      }
    }
  }
  if (kwVertexFormatPlatform* platform = to->getPlatformFormat()) platform->finishDataConversion(to, destination);
  return Keel::kSuccess;
}

}  // namespace Gfx
