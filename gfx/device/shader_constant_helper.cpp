/*
 * Keeps named constant values, tracks which of them changed and pushes the changes to the uniforms
 * of the bound shaders. A name becomes a record through getConstantIndex; setValue or bindStorage
 * gives it a value and queues it through markChanged. bindStateList hangs a shader's uniforms on
 * the records' per-stage chains, and updateShaderConstants pops the queue and follows those
 * chains, using uploadUniform for a GL program and applyFixedFunction for a fixed-function object.
 * Sequence ids on both sides tell whether a uniform has received the latest value.
 */
#include "gfx/device/shader_constant_helper.h"

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "gfx/device/shader.h"
#include "gfx/device/visual_context.h"

namespace Gfx {

void kwShaderConstantHelper::userRelease() {
  clear();
  kwShaderConstantHelper::kwParent::userRelease();
}

int kwShaderConstantHelper::getConstantIndex(const Core::kwStringRef& name) {
  if (_constantIndexMap == nullptr || _constantList == nullptr) return -1;
  kwVCConstant* found = nullptr;
  if (_constantIndexMap->lookupWithHash(name, Core::kwHashTraits<Core::kwStringRef>::hash(name), found) &&
      found != nullptr) {
    return _constantList->indexOf(found);
  }
  kwVCConstant* record = _constantList->allocate();
  if (record == nullptr) return -1;
  // The record has no type or size yet: the first setValue picks a cell and fixes both. Until then
  // updateShaderConstants pops the record and moves on.
  record->_value = nullptr;
  record->_type = kwConstantTypeNone;
  record->_count = 0;
  record->_chains[0] = record->_chains[1] = nullptr;
  record->_name = name;
  // A new record is queued at once, without a test.
  record->_dirtyNext = _dirtyConstants != nullptr ? _dirtyConstants : terminator();
  _dirtyConstants = record;
  record->_seqId = ++_dirtySequenceId;
  _constantIndexMap->insert(name, record, Core::kwHashTraits<Core::kwStringRef>::hash(name));
  return _constantList->indexOf(record);
}

kwVCConstant* kwShaderConstantHelper::getConstant(int index) const {
  if (index < 0 || _constantList == nullptr) return nullptr;
  if (!_constantList->isElementAllocated(index)) return nullptr;
  return _constantList->get(index);
}

kwVCConstant* kwShaderConstantHelper::findConstant(const Core::kwStringRef& name) const {
  if (_constantIndexMap == nullptr) return nullptr;
  kwVCConstant* found = nullptr;
  if (!_constantIndexMap->lookupWithHash(name, Core::kwHashTraits<Core::kwStringRef>::hash(name), found)) return nullptr;
  return found;
}

// The first value decides the record's type and takes a cell from the matching pool. Later values
// are checked by size alone and the type stays: a float set on a Vec4f record replaces the first 4
// of its 16 bytes, while a matrix of 64 bytes is refused.
void kwShaderConstantHelper::setValue(kwVCConstant* record, const void* value, size_t size, uint32_t type) {
  if (record == nullptr) return;
  if (record->_value == nullptr) {
    void* cell = nullptr;
    if (type == kwConstantTypeMatrix) {
      cell = _matPool != nullptr ? static_cast<void*>(_matPool->allocate()) : nullptr;
    } else if (type == kwConstantTypeVec4f || type == kwConstantTypeVec4i) {
      cell = _vecPool != nullptr ? static_cast<void*>(_vecPool->allocate()) : nullptr;
    } else {
      cell = _intPool != nullptr ? static_cast<void*>(_intPool->allocate()) : nullptr;
    }
    if (cell == nullptr) return;
    record->_count = 1;
    record->_value = cell;
    record->_type = type;
    std::memcpy(cell, value, size);
    markChanged(record);
    return;
  }
  // A value larger than what the record holds would be written past its
  // storage: refused.
  const size_t storage = static_cast<size_t>(kwConstantElementBytes(record->_type)) *
                         (record->isBound() ? record->elementCount() : 1u);
  if (size > storage) {
    Core::kwReportWarning("ShaderConstants: %s holds %zu bytes; a value of %zu bytes is refused.",
                                    record->_name.c_str(), storage, size);
    return;
  }
  // An equal value keeps its sequence id, so setting the same constant again causes no new upload.
  if (std::memcmp(record->_value, value, size) == 0) return;
  std::memcpy(record->_value, value, size);
  markChanged(record);
}

void kwShaderConstantHelper::bindStorage(kwVCConstant* record, void* storage, uint32_t type, uint32_t count) {
  if (record == nullptr) return;
  // noteMoved reads the old address and type, so it must run before both are replaced. Rebinding
  // the same storage skips it, as it would fill words still in use with ones.
  if (record->_value != storage) noteMoved(record);
  record->_value = storage;
  record->_type = type;
  record->_count = kwConstantBoundBit | (count & ~kwConstantBoundBit);
  markChanged(record);
}

// The record may still be on the dirty list and on its chains; updateShaderConstants passes over
// it while its value is null. A later setValue gives it a cell of its own.
void kwShaderConstantHelper::releaseStorage(kwVCConstant* record) {
  if (record == nullptr) return;
  noteMoved(record);
  record->_value = nullptr;
  record->_count = 0;
}

// noteMoved turns a byte offset into a bit of one 32-bit word, so the range may span at most 32
// words of 4 bytes: a value 12 bytes in sets bit 3.
void kwShaderConstantHelper::watchStorage(void* begin, void* end, uint32_t* moved) {
  _watchBegin = static_cast<char*>(begin);
  _watchEnd = static_cast<char*>(end);
  _watchMoved = moved;
}

int kwShaderConstantHelper::getDirtyCount() const {
  int n = 0;
  for (const kwVCConstant* r = _dirtyConstants; r != nullptr && r != terminator(); r = r->_dirtyNext) ++n;
  return n;
}

// Takes each uniform off its record's chain for the stage. _cachedConstant stays set, so binding
// the list again needs no lookup by name. Must run while the records still exist, as it writes to
// their chain heads.
void kwShaderConstantHelper::unbindStateList(int stage, kwGfxShaderConstantList* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->getCount(); ++i) {
    kwGfxShaderConstant* uniform = list->getAt(i);
    if (uniform == nullptr) continue;
    kwVCConstant* record = uniform->_cachedConstant;
    if (record != nullptr) {
      // link points at the pointer that leads to the uniform, so the chain head and a middle link
      // are unlinked the same way. A uniform that is not on the chain leaves it untouched.
      kwGfxShaderConstant** link = &record->_chains[stage];
      while (*link != nullptr && *link != uniform) link = &(*link)->_next;
      if (*link == uniform) *link = uniform->_next;
    }
    uniform->_next = nullptr;
  }
}

void kwShaderConstantHelper::bindStateList(int stage, kwGfxShaderConstantList* list) {
  kwGfxShaderConstantList*& held = stage == 0 ? _vertexShaderStateList : _pixelShaderStateList;
  if (list == held) return;
  // A uniform has a single _next, so the old list must leave the chains before the new one is
  // linked.
  unbindStateList(stage, held);
  if (list != nullptr) {
    for (int i = 0; i < list->getCount(); ++i) {
      kwGfxShaderConstant* uniform = list->getAt(i);
      if (uniform == nullptr) continue;
      // A name not seen before gets an empty record here, so a shader can be bound before its
      // constants are set.
      if (uniform->_cachedConstant == nullptr) uniform->_cachedConstant = getConstant(getConstantIndex(uniform->_name));
      kwVCConstant* record = uniform->_cachedConstant;
      if (record == nullptr) continue;
      // A uniform behind its record gets the record queued again.
      if (!isQueued(record) && record->_seqId != uniform->_seqId) {
        // The record keeps its sequence id, since its value did not change: with the record at 9
        // and the uniform at 6, the next update uploads the value and brings the uniform to 9.
        record->_dirtyNext = _dirtyConstants != nullptr ? _dirtyConstants : terminator();
        _dirtyConstants = record;
      }
      uniform->_next = record->_chains[stage];
      record->_chains[stage] = uniform;
    }
  }
  Core::kwObjectReplaceRef(held, list);
  held = list;
}

void kwShaderConstantHelper::reserve() {
  if (_constantList != nullptr && _constantList->_capacity < 128) {
    if (_constantList->_capacity == 0) {
      _constantList->setCapacity(128);
    } else {
      // grow takes the number of elements to add, not the new total: from a capacity of 48 it is
      // asked for 80.
      _constantList->grow(_constantList->_elementSize, _constantList->_elementAlignment,
                          static_cast<int>(128 - _constantList->_capacity));
    }
  }
  auto reserveCells = [](Core::kwPool* pool) {
    if (pool == nullptr || pool->_capacity >= 256) return;
    if (pool->_capacity == 0) {
      pool->setCapacity(pool->_elementSize, pool->_elementAlignment, 256, nullptr);
    } else {
      pool->grow(pool->_elementSize, pool->_elementAlignment, static_cast<int>(256 - pool->_capacity));
    }
  };
  reserveCells(_intPool);
  reserveCells(_vecPool);
  reserveCells(_matPool);
  if (_constantIndexMap != nullptr && _constantList != nullptr) {
    // Read after the record pool has grown: 128 records ask for a table of 256.
    const unsigned wanted = 2u * _constantList->_capacity;
    if (static_cast<unsigned>(_constantIndexMap->getCapacity()) < wanted) _constantIndexMap->activate(wanted);
  }
}

// Indices and record pointers held by callers are void afterwards. The sequence counter is not
// reset, and the watch on the storage stays in force.
void kwShaderConstantHelper::clear() {
  // Unlinking needs both the lists and the records, so it comes before either is let go.
  unbindStateList(0, _vertexShaderStateList);
  unbindStateList(1, _pixelShaderStateList);
  Core::kwObjectReleaseAndClear(_vertexShaderStateList);
  Core::kwObjectReleaseAndClear(_pixelShaderStateList);
  Core::kwObjectReleaseAndClear(_vertexShaderInputList);
  if (_constantList != nullptr) {
    for (unsigned i = 0; i < _constantList->_capacity; ++i) {
      if (!_constantList->isElementAllocated(static_cast<int>(i))) continue;
      kwVCConstant* record = _constantList->get(static_cast<int>(i));
      record->_chains[0] = record->_chains[1] = nullptr;
      record->_name.clear();
    }
    _constantList->deallocateAll();
  }
  // Every watched word lost its record.
  if (_watchMoved != nullptr) {
    *_watchMoved = ~0u;
    std::memset(_watchBegin, 0xFF, static_cast<size_t>(_watchEnd - _watchBegin));
  }
  if (_intPool != nullptr) _intPool->deallocateAll();
  if (_vecPool != nullptr) _vecPool->deallocateAll();
  if (_matPool != nullptr) _matPool->deallocateAll();
  // The records are gone: the map and the dirty list must not name them.
  if (_constantIndexMap != nullptr) _constantIndexMap->clear();
  _dirtyConstants = nullptr;
}

namespace {

// Writes a constant into a fixed-function shader object (the uniform's
// kind in `_baseRegister`, the object's field index in `_reserved`).
void applyFixedFunction(kwOglVisualContext* context, kwOglShader* object, kwGfxShaderConstant* uniform,
                        const kwVCConstant* record) {
  const uint32_t kind = uniform->_baseRegister;
  const uint8_t* value = static_cast<const uint8_t*>(record->_value);
  // An own cell holds one element, so the element index counts only for bound storage: index 2 of
  // a Vec4f array starts 32 bytes in.
  if (record->isBound()) value += static_cast<size_t>(kwConstantElementBytes(record->_type)) * uniform->_elementIndex;
  auto field = [&]() -> Core::kwMetaField* {
    Core::kwMetaObject* meta = object->getMeta();
    const int index = static_cast<int>(uniform->_reserved);
    return meta != nullptr && index < meta->getMetaFieldCount() ? meta->getMetaField(index) : nullptr;
  };
  auto write = [&](size_t bytes) {
    Core::kwMetaField* f = field();
    if (f != nullptr && static_cast<size_t>(f->getTypeSize()) >= bytes) {
      std::memcpy(reinterpret_cast<uint8_t*>(object) + f->_offset, value, bytes);
    }
    object->_dirty = true;
  };
  float floats[4];
  switch (kind) {
    case 0:
    case 1:
      if (record->_type != kwConstantTypeVec4f) break;
      std::memcpy(floats, value, sizeof floats);
      context->setTextureEnv(static_cast<int>(kind), Es1::TEXTURE_ENV_COLOR, floats);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      if (record->_type != kwConstantTypeVec4f) break;
      std::memcpy(floats, value, sizeof floats);
      // Kinds 2 and 3 set the RGB scale, 4 and 5 the alpha scale, each pair with index 0 or 1:
      // kind 5 gives 5 - 4 = 1. Only the first of the four floats is used.
      context->setTextureEnv(static_cast<int>(kind < 4 ? kind - 2 : kind - 4), kind < 4 ? Es1::RGB_SCALE : Es1::ALPHA_SCALE,
                             floats[0]);
      break;
    case 6:
      object->_dirty = true;
      break;
    case 7:
      if (record->_type != kwConstantTypeBool) break;
      {
        Core::kwMetaField* f = field();
        if (f != nullptr) {
          uint32_t word = 0;
          std::memcpy(&word, value, 4);
          *(reinterpret_cast<uint8_t*>(object) + f->_offset) = word != 0 ? 1 : 0;
        }
        object->_dirty = true;
      }
      break;
    case 8:
      if (record->_type == kwConstantTypeInt) write(4);
      break;
    case 9:
      if (record->_type == kwConstantTypeFloat) write(4);
      break;
    case 10:
      if (record->_type == kwConstantTypeVec4f) write(16);
      break;
    case 11:
      if (record->_type == kwConstantTypeVec4f) {
        Core::kwMetaField* f = field();
        if (f != nullptr) {
          const size_t fieldCount = static_cast<size_t>(f->getTypeSize()) / 16;
          const size_t available = record->isBound() ? record->elementCount() - uniform->_elementIndex : 1;
          // Copies as many vectors as both sides have: a 96-byte field takes 6, a bound record of
          // 8 elements read from index 5 offers 3, so 3 * 16 = 48 bytes are copied.
          const size_t n = fieldCount < available ? fieldCount : available;
          std::memcpy(reinterpret_cast<uint8_t*>(object) + f->_offset, value, n * 16);
        }
        object->_dirty = true;
      }
      break;
    case 12:
      if (record->_type == kwConstantTypeMatrix) write(64);
      break;
    default:
      break;
  }
  // Also set when the type did not match and nothing was written, so a new bind does not queue the
  // record for this uniform until the constant changes.
  uniform->_seqId = record->_seqId;
}

}  // namespace

void kwOglShaderConstantHelper::updateShaderConstants() {
  kwOglVisualContext* context = kwBaseVisualContext::getCurrentOgl();
  if (context == nullptr) return;
  kwShader* vertex = context->getShader(context->_currentVertexShaderHandle);
  kwShader* pixel = context->getShader(context->_currentPixelShaderHandle);
  // Returning before anything is popped keeps the changes queued for the next call.
  if (vertex == nullptr && pixel == nullptr) return;
  kwOglShader* fixed[2] = {vertex != nullptr ? vertex->_fixedFunctionShader : nullptr,
                           pixel != nullptr ? pixel->_fixedFunctionShader : nullptr};
  while (kwVCConstant* record = popDirty()) {
    if (record->_value == nullptr) continue;
    for (int stage = 0; stage < 2; ++stage) {
      for (kwGfxShaderConstant* uniform = record->_chains[stage]; uniform != nullptr; uniform = uniform->_next) {
        // The choice is made per stage. In this branch _baseRegister is a kind and _reserved a
        // field index; further down the same two fields are the uniform's register and GL type.
        if (fixed[stage] != nullptr) {
          applyFixedFunction(context, fixed[stage], uniform, record);
          continue;
        }
        const uint32_t* data = static_cast<const uint32_t*>(record->_value);
        // The words the record holds; a uniform never reads past them.
        size_t words = static_cast<size_t>(kwConstantElementBytes(record->_type)) / 4 *
                       (record->isBound() ? record->elementCount() : 1u);
        if (record->isBound()) {
          const size_t skip = static_cast<size_t>(uniform->_elementSize) * uniform->_elementIndex;
          if (skip >= words) continue;
          data += skip;
          words -= skip;
        }
        // Matrix uniforms read whole stored 4x4 elements.
        const bool matrix = uniform->_reserved == GL_FLOAT_MAT2 || uniform->_reserved == GL_FLOAT_MAT3 ||
                            uniform->_reserved == GL_FLOAT_MAT4;
        const size_t perElement = matrix ? 16u : (uniform->_elementSize > 0 ? uniform->_elementSize : 1u);
        size_t count = uniform->_elementCount;
        // A bound record of 8 Vec4f elements holds 32 words. A 4-word uniform starting at element
        // 3 skips 12 and has 20 left, so a count of 10 is cut to 20 / 4 = 5.
        if (count * perElement > words) count = words / perElement;
        if (count == 0) continue;
        context->uploadUniform(uniform->_reserved, static_cast<int>(uniform->_baseRegister), static_cast<int>(count), data);
        uniform->_seqId = record->_seqId;
      }
    }
  }
  _dirtyConstants = nullptr;
}

}  // namespace Gfx
