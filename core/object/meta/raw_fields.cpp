#include <cstdint>
#include <cstring>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/directory_services.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/meta/raw_record.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr int kHeaderBytes = 8;

uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

uint32_t loadWord(const uint8_t* p, int swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap == 1 ? swap32(v) : v;
}

void storeWord(uint8_t* p, uint32_t v, int swap) {
  if (swap == 1) v = swap32(v);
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

}  // namespace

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
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (!field->getStatic() && field->isPersistent()) ++persistentCount;
  }
  if (!failed && mapCount > 0 && ordinals[mapCount - 1] >= persistentCount) {
    kwReportError("readRawFields: the stored-field map of class index %d names ordinal %d, the class has %d.", classIndex,
                  ordinals[mapCount - 1], persistentCount);
    failed = true;
  }
  for (int m = 1; !failed && m < mapCount; ++m) {
    if (ordinals[m] <= ordinals[m - 1]) {
      kwReportError("readRawFields: the stored-field map of class index %d does not ascend.", classIndex);
      failed = true;
    }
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

}  // namespace Core
