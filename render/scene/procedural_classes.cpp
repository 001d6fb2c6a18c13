#include "render/scene/procedural_classes.h"

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gfx_enums.h"

using namespace Core;

namespace Sg {

namespace {

// The flag table: the element of each component, in bit order.
struct Component {
  uint8_t type;
  uint8_t usage;
  uint8_t usageIndex;
};
constexpr Component kComponents[kProcComponentCount] = {
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_POSITION, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_NORMAL, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_TANGENT, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_BINORMAL, 0},
    {Gfx::KW_VERTEX_TYPE_UBYTE4N_COLOR, Gfx::KW_VERTEX_USAGE_COLOR, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 0},
    {Gfx::KW_VERTEX_TYPE_HALF2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 1},
    {Gfx::KW_VERTEX_TYPE_HALF2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 1},
};

void installVCBuilder() {
  kwProcGeometryBuilder::getClassMetaSafe()->setInstantiateFunction(&kwVCProcGeometryBuilder::getClassMetaSafe);
}

}  // namespace

int kwProcGeometryBuilder::setVertexFormat(int primitiveType, uint32_t componentFlags) {
  uint32_t flags = componentFlags | kProcComponentPosition;
  // Of each texture coordinate's two forms the float one wins.
  if ((flags & 0x20u) != 0) flags &= ~0x40u;
  if ((flags & 0x80u) != 0) flags &= ~0x100u;
  Gfx::kwVertexElement elements[kProcComponentCount + 1];
  int n = 0;
  for (int k = 0; k < kProcComponentCount; ++k) {
    if ((flags & (1u << k)) == 0) continue;
    elements[n]._type = kComponents[k].type;
    elements[n]._usage = kComponents[k].usage;
    elements[n]._usageIndex = kComponents[k].usageIndex;
    ++n;
  }
  if (_vertexFormat == nullptr || _vertexFormat->setElements(elements) != Keel::kSuccess ||
      _vertexFormat->setPlatform(Gfx::kwGetGfxPlatform()) != Keel::kSuccess) {
    kwReportError("Procedural geometry: no vertex format for the components 0x%x", componentFlags);
    return 1;
  }
  // (flags as laid out: a texture coordinate given in both forms counts
  // once, so the iterator table matches the format)
  _componentFlags = flags;
  _primitiveType = primitiveType;
  int index = 0;
  for (int k = 0; k < kProcComponentCount; ++k) {
    _iteratorIndex[k] = (_componentFlags & (1u << k)) != 0 ? index++ : -1;
  }
  return 0;
}

void kwVCProcGeometryBuilder::swapPools() {
  if (_geometryAttrPool1 != nullptr) _geometryAttrPool1->deallocateAll();
  Attrs::kwGeometryAttrPool* previous = _geometryAttrPool0;
  _geometryAttrPool0 = _geometryAttrPool1;
  _geometryAttrPool1 = previous;
}

int kwVCProcGeometryBuilder::configure(int primitiveType, uint32_t componentFlags, int capacity) {
  if (capacity < 0) capacity = 0;
  if (setVertexFormat(primitiveType, componentFlags) != 0) return 1;
  if (_vertexLockTable != nullptr) _vertexLockTable->activate(static_cast<unsigned>(2 * capacity));
  for (Attrs::kwGeometryAttrPool* pool : {_geometryAttrPool0, _geometryAttrPool1}) {
    if (pool != nullptr) pool->setCapacity(capacity);
  }
  return 0;
}

void kwVCProcGeometryBuilder::setPoolsFixed(bool fixed) {
  for (Attrs::kwGeometryAttrPool* pool : {_geometryAttrPool0, _geometryAttrPool1}) {
    if (pool != nullptr) pool->_fixed = fixed;
  }
}

int kwVCProcGeometryBuilder::beginGeometry(int /*vertexCount*/, Attrs::kwGeometryAttr** out,
                                           kwProcGeometryHelper* /*helper*/) {
  if (out != nullptr) *out = nullptr;
  return 1;
}

int kwVCProcGeometryBuilder::endGeometry(Attrs::kwGeometryAttr* /*attr*/, kwProcGeometryHelper* /*helper*/) {
  return 1;
}

KW_REGISTER_CLASS(kwProcGeometryHelperPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwProcGeometryHelperList, KW_NO_FIELDS,
                  kwClassStep{&kwScenePointerListElements<kwProcGeometryHelperList>})
KW_REGISTER_CLASS(kwProcGeometryBuilder, KW_FIELDS_kwProcGeometryBuilder, kwAbstract{})
KW_REGISTER_CLASS(kwGeometryAttrVertexLockHashTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwGeometryAttrVertexLockHashTable>})
KW_REGISTER_CLASS(kwUnsignedIntProcGeometryBuilderTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwUnsignedIntProcGeometryBuilderTable>})
KW_REGISTER_CLASS(kwVCProcGeometryBuilder, KW_FIELDS_kwVCProcGeometryBuilder, kwPostRegistration{&installVCBuilder})

}  // namespace Sg
