#pragma once

#include "core/io/thumbnails/thumbnail_table.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// The thumbnails of an object file: a reflected object owning one thumbnail
// table, whose blocks live in the memory pool that holds the set.
//
// `_handle` is a raw reference to the table (not an owned object). The table
// is made when the set is instantiated (or on first use, for a set made
// without the meta object) and destroyed when the set is released.
//
// Object files keep `_handle` as the index of an object of the file, so a
// set read from a file may hold another object there: the set only ever
// uses and frees the table it made itself (`_ownTable`), and hides the
// field while it is written.

namespace Core {

#define KW_FIELDS_kwThumbnailSet(F) \
  F(_handle, kwRawRefMetaField)

class kwThumbnailSet : public kwObject {
  KW_CLASS(kwThumbnailSet, kwObject, KW_FIELDS_kwThumbnailSet)
 public:
  kwThumbnailSet() = default;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // The table, made when the set has none yet; null only when it cannot be
  // allocated.
  ThumbnailTable* getTable();
  const ThumbnailTable* peekTable() const { return _ownTable; }
  void preWrite() override;
  void postWrite() override;

  // The table's allocation callback: (pool, block, size) forwarded to the
  // pool's reallocate (size 0 frees).
  static void* reallocateInPool(void* pool, void* block, size_t size);

  // Registered fields.
  void* _handle = nullptr;

 private:
  ThumbnailTable* _ownTable = nullptr;  // the table this set made, or null
};

}  // namespace Core
