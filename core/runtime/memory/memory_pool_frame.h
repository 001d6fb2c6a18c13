#pragma once

#include "core/object/meta/object.h"
#include "core/runtime/memory/pool_pointer_list.h"
#include "core/object/registration/class_registration_macros.h"

// Pool frames: each maps pool ids to pools. A thread's frame manager keeps a
// stack of frames; a lookup by id searches them from the top down.

namespace Core {

class kwMemoryPool;
class kwMemoryPoolFrame;

// The frames' own tables stay plain (frames are made before the object
// system runs, see pool_pointer_list.h); kwPoolHandleTable
// (memory_pool_lists.h) is the reflected pool table of the same meaning.
using kwPoolIdTable = kwPoolPointerList<kwMemoryPool, true>;
using kwPoolFrameArray = kwPoolPointerList<kwMemoryPoolFrame, true>;

// The names under which the ids of a frame are bound, indexed by pool id.
// First form of the string-reference list: each name is a copy kept in the
// list's pool (interned strings take their place); an unbound id has none and
// reads as the empty text.
class kwPoolFrameNameList {
 public:
  kwPoolFrameNameList() = default;
  ~kwPoolFrameNameList() { release(); }
  kwPoolFrameNameList(const kwPoolFrameNameList&) = delete;
  kwPoolFrameNameList& operator=(const kwPoolFrameNameList&) = delete;

  int create(kwMemoryPool* pool, int count);
  void release();
  int count() const { return _names.count(); }
  // "" for an empty entry or an index outside the list.
  const char* get(int i) const;
  // Null or "" clears the entry; 1 when the copy could not be made.
  int set(int i, const char* name);

 private:
  kwPoolPointerList<char, false> _names;
};

class kwMemoryPoolFrame : public kwObject {
  KW_CLASS(kwMemoryPoolFrame, kwObject, KW_NO_FIELDS)
 public:
  kwMemoryPoolFrame() = default;
  ~kwMemoryPoolFrame() override;

  // A frame in the given pool with both tables sized to idCount, all ids
  // unbound; one reference for the caller. Null when it cannot be made.
  static kwMemoryPoolFrame* create(kwMemoryPool* pool, int idCount);
  // A copy of this frame (bindings and names) in the given pool.
  kwMemoryPoolFrame* copyInto(kwMemoryPool* pool) const;

  int getIdCount() const { return _handleTable.count(); }
  // Null for an unbound id or one at or above the table size.
  kwMemoryPool* getPool(int id) const { return _handleTable.get(id); }
  const char* getName(int id) const { return _aliasTable.get(id); }
  // Binds id to pool (counted) under name; 1 when id is outside the tables.
  int bind(int id, kwMemoryPool* pool, const char* name);

  kwPoolIdTable _handleTable;  // pool id -> pool (counted)
  kwPoolFrameNameList _aliasTable;     // pool id -> name it is bound under
};

class kwMemoryPoolFrameManager : public kwObject {
  KW_CLASS(kwMemoryPoolFrameManager, kwObject, KW_NO_FIELDS)
 public:
  kwMemoryPoolFrameManager() = default;
  ~kwMemoryPoolFrameManager() override;

  // A manager in the given pool whose frame list has room for _maxFrames
  // frames; one reference for the caller.
  static kwMemoryPoolFrameManager* create(kwMemoryPool* pool);
  // Copies the manager and each of its frames into the given pool, so that
  // binds and pushes on the copy leave this one alone.
  kwMemoryPoolFrameManager* copyInto(kwMemoryPool* pool) const;

  int getFrameCount() const { return _frames.count(); }
  kwMemoryPoolFrame* getFrame(int i) const { return _frames.get(i); }
  // The frame at frameIndex, -1 meaning the top; null when there is none.
  kwMemoryPoolFrame* resolveFrame(int frameIndex) const;
  // frameIndex, or the top for -1 (and for an index above the top).
  int resolveFrameIndex(int frameIndex) const;

  int push(kwMemoryPoolFrame* frame);
  // Removes the top frame; see kwMemoryContext::popMemoryPoolFrame.
  int pop();

  kwPoolFrameArray _frames;  // bottom frame first
  int _activeFrame = -1;          // index of the top frame; -1 while there is none
  int _maxFrames = 16;
};

}  // namespace Core
