#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/meta/raw_record.h"
#include "core/object/meta/raw_swap.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr int kHeaderBytes = 8;

uint32_t loadWord(const uint8_t* p, int swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap == 1 ? kwRawSwap32(v) : v;
}

void storeWord(uint8_t* p, uint32_t v, int swap) {
  if (swap == 1) v = kwRawSwap32(v);
  std::memcpy(p, &v, 4);
}

// The class whose fields a record holds: the save meta when there is one.
kwMetaObject* writtenMeta(const kwObject* object) {
  kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return nullptr;
  if (kwMetaGetFunction saveMeta = meta->getSaveMetaFunction(); saveMeta != nullptr) {
    if (kwMetaObject* saved = saveMeta(); saved != nullptr) return saved;
  }
  return meta;
}

// A field the record does not hold: its value from the defaults, unless it
// is a reference that creates its value with the owner.
void buildFromDefault(kwObject* object, kwMetaField* field) {
  field->instantiateValue(object);
  if (!field->ownsConstruction()) field->construct(object);
}

// Kinds whose records hold their values byte for byte: they read through
// the base operations alone (a kind derived from one of them may not, so the
// class must match exactly).
bool isPlainKind(const kwMetaField* field) {
  const std::type_info& kind = typeid(*field);
  return kind == typeid(kwIntMetaField) || kind == typeid(kwIntArrayMetaField) || kind == typeid(kwFloatMetaField) ||
         kind == typeid(kwFloatArrayMetaField) || kind == typeid(kwUnsignedIntMetaField) ||
         kind == typeid(kwUnsignedIntArrayMetaField) || kind == typeid(kwShortMetaField) ||
         kind == typeid(kwShortArrayMetaField) || kind == typeid(kwUnsignedShortMetaField) ||
         kind == typeid(kwUnsignedShortArrayMetaField) || kind == typeid(kwCharMetaField) ||
         kind == typeid(kwCharArrayMetaField) || kind == typeid(kwUnsignedCharMetaField) ||
         kind == typeid(kwUnsignedCharArrayMetaField);
}

// The bytes a plain field copies, when its record form is its memory form;
// 0 otherwise.
int plainBytes(kwMetaField* field) {
  if (!isPlainKind(field)) return 0;
  const kwKindLayout* layout = field->getKindLayout();
  if (layout == nullptr || layout->raw != kwRawForm::kBytes || layout->hostSize != layout->rawBytes) return 0;
  const int bytes = layout->hostSize * field->getArrayCount();
  return bytes > 0 && bytes == field->_size ? bytes : 0;
}

// What is wrong with a class's stored-field map, if anything: an ordinal
// past the class's persistent fields (counted into *persistentCount when
// asked), or ordinals that do not ascend.
enum class MapFault { kNone, kPastTheClass, kNotAscending };
MapFault storedFieldMapFault(kwMetaObject* meta, const uint16_t* ordinals, int mapCount, int* persistentCount) {
  int persistent = 0;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (!field->getStatic() && field->isPersistent()) ++persistent;
  }
  if (persistentCount != nullptr) *persistentCount = persistent;
  if (mapCount > 0 && ordinals[mapCount - 1] >= persistent) return MapFault::kPastTheClass;
  for (int m = 1; m < mapCount; ++m) {
    if (ordinals[m] <= ordinals[m - 1]) return MapFault::kNotAscending;
  }
  return MapFault::kNone;
}

}  // namespace

int kwRawPlainBytes(kwMetaField* field) { return field != nullptr ? plainBytes(field) : 0; }

int kwObject::getRawSize() {
  kwMetaObject* meta = writtenMeta(this);
  int size = kHeaderBytes;
  if (meta == nullptr) return size;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) size += meta->getMetaField(i)->getRawSize();
  return size;
}

int kwObject::writeRawFields(void* out, kwDirectory* directory, kwMetaObjectList* classes, int swap) {
  preWrite();
  kwMetaObject* meta = writtenMeta(this);
  auto* bytes = static_cast<uint8_t*>(out);
  const int classIndex = classes != nullptr && meta != nullptr ? classes->indexOfWithAncestors(meta) : 0;
  const int size = getRawSize();
  storeWord(bytes, static_cast<uint32_t>(classIndex), swap);
  storeWord(bytes + 4, static_cast<uint32_t>(size), swap);
  int position = kHeaderBytes;
  if (meta != nullptr) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      position += meta->getMetaField(i)->writeRawField(this, bytes + position, directory, swap);
    }
  }
  return size;
}

int kwWriteRawFieldsKnown(kwObject* object, void* out, kwDirectory* directory, int classIndex, int size, int swap) {
  object->preWrite();
  kwMetaObject* meta = writtenMeta(object);
  auto* bytes = static_cast<uint8_t*>(out);
  storeWord(bytes, static_cast<uint32_t>(classIndex), swap);
  storeWord(bytes + 4, static_cast<uint32_t>(size), swap);
  int position = kHeaderBytes;
  if (meta != nullptr) {
    const int fields = meta->getMetaFieldCount();
    for (int i = 0; i < fields; ++i) position += meta->getMetaField(i)->writeRawField(object, bytes + position, directory, swap);
  }
  return size;
}

int kwObject::readRawFields(const void* record, int available, kwDirectory* directory, kwMetaObject* meta, int swap) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  if (record == nullptr || meta == nullptr || available < kHeaderBytes) {
    kwReportError("readRawFields: a record needs %d header bytes, %d given.", kHeaderBytes, available);
    if (meta != nullptr) {
      for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
        if (!meta->getMetaField(i)->getStatic()) buildFromDefault(this, meta->getMetaField(i));
      }
    }
    return -1;
  }
  const int classIndex = static_cast<int32_t>(loadWord(bytes, swap));
  const int recordSize = static_cast<int32_t>(loadWord(bytes + 4, swap));
  const uint16_t* ordinals = nullptr;
  const int mapCount = kwDirectoryGetStoredFields(directory, classIndex, &ordinals);

  // The header and the map are checked before any field is read: the size
  // lies within the input and the ordinals ascend.
  bool failed = false;
  if (recordSize < kHeaderBytes || recordSize > available) {
    kwReportError("readRawFields: record of class index %d claims %d bytes, %d available.", classIndex, recordSize,
                  available);
    failed = true;
  }
  int persistentCount = 0;
  const MapFault fault = storedFieldMapFault(meta, ordinals, mapCount, &persistentCount);
  if (!failed && fault == MapFault::kPastTheClass) {
    kwReportError("readRawFields: the stored-field map of class index %d names ordinal %d, the class has %d.", classIndex,
                  ordinals[mapCount - 1], persistentCount);
    failed = true;
  }
  if (!failed && fault == MapFault::kNotAscending) {
    kwReportError("readRawFields: the stored-field map of class index %d does not ascend.", classIndex);
    failed = true;
  }

  int position = kHeaderBytes;
  int next = 0;  // position in the map
  int ordinal = 0;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field->getStatic()) continue;
    const bool persistent = field->isPersistent();
    const bool stored = persistent && (mapCount < 0 || (next < mapCount && ordinals[next] == ordinal));
    if (persistent) ++ordinal;
    if (!stored || failed) {
      buildFromDefault(this, field);
      continue;
    }
    ++next;
    // Every field read is bounded by the record: its largest raw form must
    // fit what is left, and what it consumed must not pass the end.
    const int remaining = recordSize - position;
    if (field->getRawSize() > remaining) {
      kwReportError("readRawFields: field %s of %s needs %d bytes, %d left in the record.", field->_fieldName.c_str(),
                    meta->getName().c_str(), field->getRawSize(), remaining);
      failed = true;
      buildFromDefault(this, field);
      continue;
    }
    const int consumed = field->readRawField(this, bytes + position, directory, swap);
    if (consumed < 0 || consumed > remaining) {
      kwReportError("readRawFields: field %s of %s read past the record.", field->_fieldName.c_str(),
                    meta->getName().c_str());
      failed = true;
      continue;
    }
    // A field with a raw form that consumed nothing refused its bytes (an
    // inline string longer than the record): the record fails, and no later
    // field is read from the bytes it refused.
    if (consumed == 0 && field->getRawSize() > 0) {
      kwReportError("readRawFields: field %s of %s refused its bytes at offset %d of the record.",
                    field->_fieldName.c_str(), meta->getName().c_str(), position);
      failed = true;
      continue;
    }
    position += consumed;
  }
  if (failed) return -1;
  postRead();
  return recordSize;
}

void kwBuildRawReadPlan(kwRawReadPlan& plan, kwMetaObject* meta, kwDirectory* directory, int classIndex) {
  plan.meta = meta;
  plan.classIndex = classIndex;
  plan.sound = false;
  plan.steps.clear();
  if (meta == nullptr) return;
  const uint16_t* ordinals = nullptr;
  const int mapCount = kwDirectoryGetStoredFields(directory, classIndex, &ordinals);
  if (storedFieldMapFault(meta, ordinals, mapCount, nullptr) != MapFault::kNone) return;  // not sound
  int next = 0;
  int ordinal = 0;
  int runStep = -1;  // the open run, if any
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field->getStatic()) continue;
    const bool persistent = field->isPersistent();
    const bool stored = persistent && (mapCount < 0 || (next < mapCount && ordinals[next] == ordinal));
    if (persistent) ++ordinal;
    kwRawReadStep step;
    step.field = field;
    if (!stored) {
      step.action = kwRawReadStep::kDefault;
      plan.steps.push_back(step);
      runStep = -1;
      continue;
    }
    ++next;
    step.rawSize = field->getRawSize();
    step.offset = field->_offset;
    const int bytes = plainBytes(field);
    if (bytes > 0 && bytes == step.rawSize) {
      // A plain value whose record form fills its raw size: it joins the
      // open run when it follows the run's last value in the object too.
      step.action = kwRawReadStep::kPlain;
      step.bytes = bytes;
      if (runStep >= 0) {
        kwRawReadStep& run = plan.steps[static_cast<size_t>(runStep)];
        if (run.offset + run.bytes == step.offset) {
          run.rawSize += step.rawSize;
          run.bytes += step.bytes;
          ++run.count;
          plan.steps.push_back(step);
          continue;
        }
      }
      kwRawReadStep run;
      run.action = kwRawReadStep::kRun;
      run.rawSize = step.rawSize;
      run.offset = step.offset;
      run.bytes = step.bytes;
      run.count = 1;
      runStep = static_cast<int>(plan.steps.size());
      plan.steps.push_back(run);
      plan.steps.push_back(step);
      continue;
    }
    runStep = -1;
    if (typeid(*field) == typeid(kwStringMetaField) && field->getArrayCount() == 1 && step.rawSize == 4) {
      step.action = kwRawReadStep::kString;
    } else if (typeid(*field) == typeid(kwObjectRefMetaField) && field->getArrayCount() == 1 && step.rawSize == 4) {
      step.action = kwRawReadStep::kRef;
    } else {
      step.action = kwRawReadStep::kRead;
    }
    plan.steps.push_back(step);
  }
  plan.sound = true;
}

void kwGetRawReadTables(kwRawReadTables& tables, kwDirectory* directory) {
  tables = kwRawReadTables();
  tables.inlineStrings = kwDirectoryIsStringRefCompatibilityMode(directory);
  if (!tables.inlineStrings) tables.strings = kwDirectoryGetStringTable(directory, &tables.stringCount);
  tables.objects = kwDirectoryGetObjectTable(directory, &tables.entries, &tables.isObject);
  if (tables.objects == nullptr) tables.entries = directory != nullptr ? kwDirectoryGetEntryCount(directory) : 0;
}

int kwReadRawFieldsPlanned(kwObject* object, const void* record, int available, kwDirectory* directory,
                           const kwRawReadPlan& plan, int swap) {
  // Anything the plan does not cover takes the generic read.
  if (!plan.sound || record == nullptr || plan.meta == nullptr || available < kHeaderBytes) {
    return object->readRawFields(record, available, directory, plan.meta, swap);
  }
  kwRawReadTables tables;
  kwGetRawReadTables(tables, directory);
  return kwReadRawFieldsPlanned(object, record, available, directory, plan, swap, tables);
}

int kwReadRawFieldsPlanned(kwObject* object, const void* record, int available, kwDirectory* directory,
                           const kwRawReadPlan& plan, int swap, const kwRawReadTables& tables) {
  kwMetaObject* meta = plan.meta;
  const auto* bytes = static_cast<const uint8_t*>(record);
  // Anything the plan does not cover takes the generic read, which reports
  // it: a short or unsound header, a record of another class, a bad map.
  if (!plan.sound || record == nullptr || meta == nullptr || available < kHeaderBytes) {
    return object->readRawFields(record, available, directory, meta, swap);
  }
  const int classIndex = static_cast<int32_t>(loadWord(bytes, swap));
  const int recordSize = static_cast<int32_t>(loadWord(bytes + 4, swap));
  if (classIndex != plan.classIndex || recordSize < kHeaderBytes || recordSize > available) {
    return object->readRawFields(record, available, directory, meta, swap);
  }
  // Strings are read from the table unless the file holds them inline;
  // references are resolved through the object table.
  const int tableCount = tables.stringCount;
  const kwStringRef* table = tables.strings;
  const bool inlineStrings = tables.inlineStrings;
  auto* target = reinterpret_cast<uint8_t*>(object);
  const kwRawReadStep* steps = plan.steps.data();
  const int stepCount = static_cast<int>(plan.steps.size());
  int position = kHeaderBytes;
  bool failed = false;
  for (int s = 0; s < stepCount; ++s) {
    const kwRawReadStep& step = steps[s];
    kwMetaField* field = step.field;
    switch (step.action) {
      case kwRawReadStep::kDefault:
        buildFromDefault(object, field);
        continue;
      case kwRawReadStep::kRun:
        // A run that fits is copied at once; otherwise its values are read
        // one by one, so the one that does not fit is reported.
        if (swap == 0 && step.rawSize <= recordSize - position) {
          std::memcpy(target + step.offset, bytes + position, static_cast<size_t>(step.bytes));
          position += step.rawSize;
          s += step.count;
        }
        continue;
      case kwRawReadStep::kString:
        if (!inlineStrings) {
          if (step.rawSize > recordSize - position) break;  // reported below
          static_cast<kwStringMetaField*>(field)->readOneFromTable(field->valueIn(object), bytes + position, directory,
                                                                   swap, table, tableCount);
          position += 4;
          continue;
        }
        break;
      case kwRawReadStep::kRef: {
        if (step.rawSize > recordSize - position) break;  // reported below
        const kwMetaObject* passed = nullptr;
        static_cast<kwObjectRefMetaField*>(field)->readRawFieldMemCounted(field->valueIn(object), bytes + position,
                                                                          directory, swap, tables.entries,
                                                                          tables.objects, tables.isObject, &passed);
        position += 4;
        continue;
      }
      default:
        break;
    }
    // The generic read of one field, bounded by the record as in
    // readRawFields.
    const int remaining = recordSize - position;
    if (step.rawSize > remaining) {
      kwReportError("readRawFields: field %s of %s needs %d bytes, %d left in the record.", field->_fieldName.c_str(),
                    meta->getName().c_str(), step.rawSize, remaining);
      buildFromDefault(object, field);
      failed = true;
    } else {
      const int consumed = field->readRawField(object, bytes + position, directory, swap);
      if (consumed < 0 || consumed > remaining) {
        kwReportError("readRawFields: field %s of %s read past the record.", field->_fieldName.c_str(),
                      meta->getName().c_str());
        failed = true;
      } else if (consumed == 0 && step.rawSize > 0) {
        kwReportError("readRawFields: field %s of %s refused its bytes at offset %d of the record.",
                      field->_fieldName.c_str(), meta->getName().c_str(), position);
        failed = true;
      } else {
        position += consumed;
      }
    }
    if (failed) {
      // No later field is read: each is built from its default.
      for (int k = s + 1; k < stepCount; ++k) {
        if (steps[k].action != kwRawReadStep::kRun) buildFromDefault(object, steps[k].field);
      }
      return -1;
    }
  }
  object->postRead();
  return recordSize;
}

}  // namespace Core
