#include "core/io/kwb/kwb_write_plan.h"

#include <cstring>
#include <typeinfo>

#include "core/io/objects/directory.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/kind_layout.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"

namespace Core {

namespace {

constexpr uint32_t kPointerBytes = sizeof(void*);

uint32_t roundUp4(uint32_t n) { return (n + 3) & ~3u; }

// Kinds whose values the base field writes as their host bytes (no kind of
// their own overrides the raw write). The exact class is asked for: a kind
// derived from one of these may write differently.
bool writesHostBytes(const kwMetaField* field) {
  const std::type_info& type = typeid(*field);
  if (type != typeid(kwIntMetaField) && type != typeid(kwIntArrayMetaField) && type != typeid(kwUnsignedIntMetaField) &&
      type != typeid(kwUnsignedIntArrayMetaField) && type != typeid(kwFloatMetaField) &&
      type != typeid(kwFloatArrayMetaField) && type != typeid(kwShortMetaField) &&
      type != typeid(kwUnsignedShortMetaField) && type != typeid(kwCharMetaField) &&
      type != typeid(kwUnsignedCharMetaField) && type != typeid(kwBoolMetaField)) {
    return false;
  }
  const kwKindLayout* layout = field->getKindLayout();
  return layout != nullptr && layout->raw == kwRawForm::kBytes && layout->rawBytes == layout->hostSize;
}

// Reference kinds that write their objects' directory positions through
// the reference kind's own raw write.
bool writesObjectPositions(const kwMetaField* field) {
  const std::type_info& type = typeid(*field);
  return type == typeid(kwObjectRefMetaField) || type == typeid(kwObjectRefArrayMetaField) ||
         type == typeid(kwRawRefMetaField) || type == typeid(kwRawRefArrayMetaField);
}

bool writesCountedStrings(const kwMetaField* field) {
  const std::type_info& type = typeid(*field);
  return (type == typeid(kwStringMetaField) || type == typeid(kwStringArrayMetaField)) &&
         static_cast<const kwStringMetaField*>(field)->_refCounted;
}

}  // namespace

void kwKWBWritePlan::add(kwMetaField* field, uint32_t from, bool record) {
  // Without the directory services the kinds write no positions: each
  // field then writes itself.
  const bool known = kwGetDirectoryServices() != nullptr;
  const int count = field->getArrayCount();
  // A record leaves out what is not persistent (writeRawField writes
  // nothing for it); an element's kind writes its value regardless.
  if (record && !field->isPersistent() && (writesHostBytes(field) || writesObjectPositions(field) ||
                                           writesCountedStrings(field))) {
    return;
  }
  if (known && count > 0 && writesHostBytes(field)) {
    const uint32_t bytes = static_cast<uint32_t>(field->getKindLayout()->hostSize) * static_cast<uint32_t>(count);
    const uint32_t advance = record ? roundUp4(bytes) : bytes;
    // A neighbour that ends where this value starts, in memory and in the
    // file, takes it into its copy.
    if (!_steps.empty()) {
      Step& last = _steps.back();
      if (last.form == Form::kCopy && last.advance == last.bytes && last.from + last.bytes == from) {
        last.bytes += bytes;
        last.advance += advance;
        return;
      }
    }
    _steps.push_back(Step{Form::kCopy, from, bytes, advance, count, field});
    return;
  }
  if (known && count > 0 && (writesObjectPositions(field) || writesCountedStrings(field))) {
    const Form form = writesCountedStrings(field) ? Form::kString : Form::kObject;
    _steps.push_back(Step{form, from, 0, 4u * static_cast<uint32_t>(count), count, field});
    return;
  }
  _steps.push_back(Step{record ? Form::kField : Form::kMember, from, 0, 0, count, field});
}

void kwKWBWritePlan::buildRecord(kwMetaObject* meta) {
  _steps.clear();
  if (meta == nullptr) return;
  const int fields = meta->getMetaFieldCount();
  for (int i = 0; i < fields; ++i) {
    kwMetaField* field = meta->getMetaField(i);
    add(field, static_cast<uint32_t>(field->_offset), true);
  }
}

void kwKWBWritePlan::buildElement(kwMetaField* type) {
  _steps.clear();
  if (type == nullptr) return;
  // A compound writes its persistent members one after the other, each at
  // its place in the element.
  if (typeid(*type) == typeid(kwCompoundMetaField) || typeid(*type) == typeid(kwNameMetaField)) {
    auto* compound = static_cast<kwCompoundMetaField*>(type);
    const int members = compound->getMemberCount();
    for (int i = 0; i < members; ++i) {
      kwMetaField* member = compound->getMember(i);
      if (!member->isPersistent()) continue;
      add(member, static_cast<uint32_t>(member->_offset - compound->_offset), false);
    }
    return;
  }
  add(type, 0, false);
}

inline uint32_t kwKWBWritePlan::writeOne(const uint8_t* base, uint8_t* out, kwKWBWriteLookups& lookups) const {
  uint32_t position = 0;
  for (const Step& step : _steps) {
    uint8_t* to = out + position;
    const uint8_t* in = base + step.from;
    switch (step.form) {
      case Form::kCopy:
        if (step.bytes == 4) {
          std::memcpy(to, in, 4);
        } else if (step.bytes == 8) {
          std::memcpy(to, in, 8);
        } else {
          std::memcpy(to, in, step.bytes);
        }
        position += step.advance;
        break;
      case Form::kString:
        for (int i = 0; i < step.count; ++i) {
          const kwStringRef& held = *reinterpret_cast<const kwStringRef*>(in + static_cast<size_t>(i) * kPointerBytes);
          if (held.get() != nullptr && held.getPool() != kwStringPool::getExistingDefaultPool()) {
            // A text of another pool is interned by the kind itself.
            step.field->writeRawFieldMem(in, to, lookups.directory(), 0);
            break;
          }
          const int32_t at = lookups.stringPosition(held);
          std::memcpy(to + 4 * i, &at, 4);
        }
        position += step.advance;
        break;
      case Form::kObject:
        for (int i = 0; i < step.count; ++i) {
          const void* object;
          std::memcpy(&object, in + static_cast<size_t>(i) * kPointerBytes, sizeof object);
          int32_t at = -1;
          if (object != nullptr) {
            at = lookups.objectPosition(object);
            if (at < 0) {
              // Not in the directory: the kind reports it.
              step.field->writeRawFieldMem(in, to, lookups.directory(), 0);
              break;
            }
          }
          std::memcpy(to + 4 * i, &at, 4);
        }
        position += step.advance;
        break;
      case Form::kField:
        position += static_cast<uint32_t>(
            step.field->writeRawField(reinterpret_cast<const kwObject*>(base), to, lookups.directory(), 0));
        break;
      case Form::kMember:
        position += static_cast<uint32_t>(step.field->writeRawFieldMem(in, to, lookups.directory(), 0));
        break;
    }
  }
  return position;
}

int kwKWBWritePlan::write(const void* value, uint8_t* out, kwKWBWriteLookups& lookups) const {
  return static_cast<int>(writeOne(static_cast<const uint8_t*>(value), out, lookups));
}

void kwKWBWritePlan::writeElements(const void* first, int count, size_t hostSize, uint8_t* out, size_t fileSize,
                                   kwKWBWriteLookups& lookups) const {
  const auto* in = static_cast<const uint8_t*>(first);
  const kwStringPool* defaultPool = kwStringPool::getExistingDefaultPool();
  // The two element shapes of a directory's own blocks get loops of their
  // own: object lists (one reference) and name lists (a counted text and a
  // word). Any value the loop does not take goes through writeOne.
  if (_steps.size() == 1 && _steps[0].form == Form::kObject && _steps[0].count == 1) {
    const uint32_t from = _steps[0].from;
    for (int i = 0; i < count; ++i, in += hostSize, out += fileSize) {
      const void* object;
      std::memcpy(&object, in + from, sizeof object);
      const int32_t at = object != nullptr ? lookups.objectPosition(object) : -1;
      if (at < 0 && object != nullptr) {
        writeOne(in, out, lookups);
      } else {
        std::memcpy(out, &at, 4);
      }
    }
    return;
  }
  if (_steps.size() == 2 && _steps[0].form == Form::kString && _steps[0].count == 1 && _steps[1].form == Form::kCopy &&
      _steps[1].bytes == 4) {
    const uint32_t text = _steps[0].from;
    const uint32_t word = _steps[1].from;
    for (int i = 0; i < count; ++i, in += hostSize, out += fileSize) {
      const kwStringRef& held = *reinterpret_cast<const kwStringRef*>(in + text);
      if (held.get() != nullptr && held.getPool() != defaultPool) {
        writeOne(in, out, lookups);
        continue;
      }
      const int32_t at = lookups.stringPosition(held);
      std::memcpy(out, &at, 4);
      std::memcpy(out + 4, in + word, 4);
    }
    return;
  }
  for (int i = 0; i < count; ++i, in += hostSize, out += fileSize) writeOne(in, out, lookups);
}

int* kwKWBWriteLookups::slotOf(const char* text) {
  const size_t mask = _strings.size() - 1;
  size_t slot = (static_cast<size_t>(reinterpret_cast<uintptr_t>(text) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
  while (_strings[slot].second >= 0 && _strings[slot].first != text) slot = (slot + 1) & mask;
  _strings[slot].first = text;
  return &_strings[slot].second;
}

void kwKWBWriteLookups::grow() {
  std::vector<std::pair<const char*, int>> old(_strings.empty() ? 64 : 2 * _strings.size(),
                                               std::pair<const char*, int>(nullptr, -1));
  old.swap(_strings);
  for (const auto& known : old) {
    if (known.second >= 0) *slotOf(known.first) = known.second;
  }
}

int kwKWBWriteLookups::stringPosition(const kwStringRef& text) {
  kwStringRefList* table = _directory->_stringTable;
  if (table == nullptr) return _directory->addToStringTable(text);
  const char* key = text.get();
  if (key != nullptr && 2 * (_stringCount + 1) > _strings.size()) grow();
  int* slot = key != nullptr ? slotOf(key) : &_nullPosition;
  if (*slot >= 0 && *slot < table->_count && (*table)[*slot].get() == key) return *slot;
  const int at = _directory->addToStringTable(text);
  // Only a position the table confirms is kept.
  const bool confirmed = at >= 0 && at < table->_count && (*table)[at].get() == key;
  if (key != nullptr && *slot < 0 && confirmed) ++_stringCount;
  if (confirmed || key == nullptr) {
    *slot = confirmed ? at : -1;
  } else if (*slot >= 0) {
    // A slot once used stays used, so that the texts probed past it are
    // still found; the check above refuses its stale position.
    *slot = 0x7FFFFFFF;
  }
  return at;
}

int kwKWBWriteLookups::objectPosition(const void* object) { return _directory->findEntryIndex(object); }

int kwKWBWritePlan::countOf(Form form) const {
  int n = 0;
  for (const Step& step : _steps) n += step.form == form ? 1 : 0;
  return n;
}

int kwKWBWritePlan::copySteps() const { return countOf(Form::kCopy); }
int kwKWBWritePlan::fastSteps() const { return countOf(Form::kString) + countOf(Form::kObject); }
int kwKWBWritePlan::fieldSteps() const { return countOf(Form::kField) + countOf(Form::kMember); }

}  // namespace Core
