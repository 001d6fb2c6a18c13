#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_object.h"

// Pool frames: each maps pool ids to pools. A thread's frame manager keeps a
// stack of frames; a lookup by id searches them from the top down.
//
// The frames' tables and the manager's frame list are the reflected lists
// (kwPoolHandleTable, kwStringRefList, kwMemoryPoolFrameList) held by counted
// references. The first frames may be made before the object system runs;
// the field pass and the C++ destructors release the same references,
// whichever runs first (the other then sees null).

namespace Core {

// Makes one of the memory system's own objects in the pool: through its
// meta object once the object system runs and the class is registered (so
// that the meta counts the instance its release pass will uncount and its
// constructed fields exist), else by plain construction with the arguments,
// as the first tables and frames are made before any meta object exists.
template <class T, class... Args>
T* kwCreateMemoryObject(kwMemoryPool* pool, Args&&... args) {
  if (pool == nullptr) return nullptr;
  if (kwIsObjectSystemActive() && T::_classMeta != nullptr) {
    if (kwObject* made = T::_classMeta->createInstance(pool)) return static_cast<T*>(made);
  }
  return kwCreateInPool<T>(pool, std::forward<Args>(args)...);
}

class kwMemoryPool;
class kwMemoryPoolFrame;
class kwPoolHandleTable;
class kwStringRefList;
class kwMemoryPoolFrameList;

#define KW_FIELDS_kwMemoryPoolFrame(F)                                                                  \
  F(_handleTable, kwObjectRefMetaField, kwRefersTo<kwPoolHandleTable>(), kwConstruct(), kwReconstruct()) \
  F(_aliasTable, kwObjectRefMetaField, kwRefersTo<kwStringRefList>(), kwConstruct(), kwReconstruct())

class kwMemoryPoolFrame : public kwObject {
  KW_CLASS(kwMemoryPoolFrame, kwObject, KW_FIELDS_kwMemoryPoolFrame)
 public:
  kwMemoryPoolFrame() = default;
  ~kwMemoryPoolFrame() override;

  // A frame in the given pool with both tables sized to idCount, all ids
  // unbound; one reference for the caller. Null when it cannot be made.
  static kwMemoryPoolFrame* create(kwMemoryPool* pool, int idCount);
  // A copy of this frame (bindings and names) in the given pool.
  kwMemoryPoolFrame* copyInto(kwMemoryPool* pool) const;

  // The number of ids the frame holds (the handle table's count).
  int getIdCount() const;
  // Null for an unbound id or one outside the table.
  kwMemoryPool* getPool(int id) const;
  // "" for an unnamed id or one outside the table.
  const char* getName(int id) const;
  // Binds id to pool (counted) under name; 1 when id is outside the tables.
  int bind(int id, kwMemoryPool* pool, const char* name);

  // Registered fields, in memory order.
  kwPoolHandleTable* _handleTable = nullptr;  // pool id -> pool (counted elements)
  kwStringRefList* _aliasTable = nullptr;     // pool id -> name it is bound under
};

#define KW_FIELDS_kwMemoryPoolFrameManager(F)                                                         \
  F(_frames, kwObjectRefMetaField, kwRefersTo<kwMemoryPoolFrameList>(), kwConstruct(), kwReconstruct()) \
  F(_activeFrame, kwIntMetaField, kwDefault(-1))                                                      \
  F(_maxFrames, kwIntMetaField, kwDefault(16))

class kwMemoryPoolFrameManager : public kwObject {
  KW_CLASS(kwMemoryPoolFrameManager, kwObject, KW_FIELDS_kwMemoryPoolFrameManager)
 public:
  kwMemoryPoolFrameManager() = default;
  ~kwMemoryPoolFrameManager() override;

  // A manager in the given pool whose frame list has room for _maxFrames
  // frames; one reference for the caller.
  static kwMemoryPoolFrameManager* create(kwMemoryPool* pool);
  // Copies the manager and each of its frames into the given pool, so that
  // binds and pushes on the copy leave this one alone.
  kwMemoryPoolFrameManager* copyInto(kwMemoryPool* pool) const;

  int getFrameCount() const;
  // Null outside 0 .. count-1.
  kwMemoryPoolFrame* getFrame(int i) const;
  // The frame at frameIndex, -1 meaning the top; null when there is none.
  kwMemoryPoolFrame* resolveFrame(int frameIndex) const;
  // frameIndex, or the top for -1 (and for an index above the top).
  int resolveFrameIndex(int frameIndex) const;

  // 1 when there is no frame list or the frame could not be appended.
  int push(kwMemoryPoolFrame* frame);
  // Removes the top frame; see kwMemoryContext::popMemoryPoolFrame.
  int pop();

  // Registered fields, in memory order.
  kwMemoryPoolFrameList* _frames = nullptr;  // bottom frame first
  int _activeFrame = -1;                     // index of the top frame; -1 while there is none
  int _maxFrames = 16;
};

}  // namespace Core
