/*
 * Forwards directory calls to the one installed kwDirectoryServices and gives a fixed "none"
 * answer when there is no implementation or a needed pointer is null. The shared state is a single
 * atomic pointer, which kwSetDirectoryServices swaps and the forwarding calls load afresh.
 * Reference texts are the exception to the fixed answers, since they can still be resolved through
 * the handle system with nothing installed. Index checks sit in the higher-level calls,
 * kwDirectoryObjectAt and kwDirectoryGetString, because the virtual calls beneath them do none.
 */
#include "core/object/fields/directory_services.h"

#include <atomic>
#include <cstring>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/string_ref.h"

namespace Core {

namespace {
// Not owned: replacing the pointer deletes nothing, so whoever installs an implementation keeps it
// alive while calls can still reach it.
std::atomic<kwDirectoryServices*> gServices{nullptr};
}  // namespace

// The release half of the exchange publishes the fully built implementation to threads that load
// it with acquire. The returned pointer lets a caller put the former implementation back.
kwDirectoryServices* kwSetDirectoryServices(kwDirectoryServices* services) {
  return gServices.exchange(services, std::memory_order_acq_rel);
}

kwDirectoryServices* kwGetDirectoryServices() { return gServices.load(std::memory_order_acquire); }

namespace {

// The object bound to the handle name a reference text gives.
kwObject* findByHandleName(const char* text, bool hashOnly, bool* unresolved) {
  kwObject* found = nullptr;
  // Unqualified text skips the look-up and ends as unresolved, the same as a name with no bound
  // object.
  if (kwHandleName::isQualified(text)) {
    kwHandleName name(text);
    // Rebuilds the name from its two hashes, so the look-up key carries no text. The namespace
    // goes first in the constructor.
    if (hashOnly) {
      kwName space;
      kwName plain;
      space.setHash(name._namespace.getHash());
      plain.setHash(name._name.getHash());
      name = kwHandleName(space, plain);
    }
    if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) found = handles->get(name);
  }
  // The flag is raised here but never cleared, so callers set it to false beforehand and may share
  // one flag across several look-ups.
  if (found == nullptr && unresolved != nullptr) *unresolved = true;
  return found;
}

}  // namespace

// Uses the same helper as the path without services, so an implementation that does not override
// this resolves texts exactly as if none were installed.
kwObject* kwDirectoryServices::findObjectByReference(kwObjectDirectory* /*directory*/, const char* text, bool hashOnly,
                                                     bool* unresolved) {
  return findByHandleName(text, hashOnly, unresolved);
}

kwObject* kwDirectoryFindObjectByReference(kwObjectDirectory* directory, const char* text, bool hashOnly,
                                           bool* unresolved) {
  // Tested before any look-up: these two mean "no reference", which must stay distinct from a
  // reference that failed to resolve.
  if (text == nullptr || std::strcmp(text, "(null)") == 0) return nullptr;
  kwDirectoryServices* s = kwGetDirectoryServices();
  if (s != nullptr && directory != nullptr) return s->findObjectByReference(directory, text, hashOnly, unresolved);
  return findByHandleName(text, hashOnly, unresolved);
}

// The pointer is loaded once into a local, here and in the calls below, so the null test and the
// virtual call use the same implementation even if another thread swaps it in between.
kwDirEntry* kwDirectoryFindEntryForObject(kwDirectory* directory, const void* address) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->findEntryForObject(directory, address) : nullptr;
}

// The index is passed on unchecked; callers compare it with the entry count first, as
// kwDirectoryObjectAt does.
kwDirEntry* kwDirectoryGetEntry(kwDirectory* directory, int index) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->getEntry(directory, index) : nullptr;
}

int kwDirectoryGetEntryCount(kwDirectory* directory) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->getEntryCount(directory) : 0;
}

int kwDirEntryGetIndex(const kwDirEntry* entry) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && entry != nullptr ? s->getEntryIndex(entry) : -1;
}

void* kwDirEntryGetRef(const kwDirEntry* entry) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && entry != nullptr ? s->getEntryRef(entry) : nullptr;
}

int kwDirectoryAddObjectEntry(kwDirectory* directory, kwObject* object, const char* name) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr && object != nullptr ? s->addObjectEntry(directory, object, name) : -1;
}

int kwDirectoryAddMemoryEntry(kwDirectory* directory, kwMetaField* field, const kwMemory* block,
                              kwMetaField* elementKind, int alignment, const char* name, bool counted) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  // field and elementKind are not tested, since a null elementKind has a meaning of its own
  // (chars).
  if (s == nullptr || directory == nullptr || block == nullptr) return -1;
  return s->addMemoryEntry(directory, field, block, elementKind, alignment, name, counted);
}

int kwDirEntryGetSize(const kwDirEntry* entry) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && entry != nullptr ? s->getEntrySize(entry) : 0;
}

kwMetaField* kwDirEntryGetElementKind(const kwDirEntry* entry) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && entry != nullptr ? s->getEntryElementKind(entry) : nullptr;
}

// With no directory the claim is refused, although the interface's default implementation grants
// it.
bool kwDirectoryClaimMemoryEntry(kwDirectory* directory, int index, const kwMetaField* elementKind) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr && s->claimMemoryEntry(directory, index, elementKind);
}

int kwDirectoryGetEntryAlignment(kwDirectory* directory, int index) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->getEntryAlignment(directory, index) : -1;
}

int kwDirectoryGetPoolIndex(kwDirectory* directory, kwMemoryPool* pool) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr && pool != nullptr ? s->getPoolIndex(directory, pool) : -1;
}

// A negative position, such as the -1 kwDirectoryGetPoolIndex gives for "none", yields null here;
// the upper end is left to the implementation.
kwMemoryPool* kwDirectoryGetPoolAt(kwDirectory* directory, int position) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr && position >= 0 ? s->getPoolAt(directory, position) : nullptr;
}

// Without a directory the text is dropped silently, and a later look-up of the hash gives null.
void kwDirectoryAddHandleString(kwDirectory* directory, uint32_t hash, const kwStringRef& text) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  if (s != nullptr && directory != nullptr) s->addHandleString(directory, hash, text);
}

const kwStringRef* kwDirectoryFindHandleString(kwDirectory* directory, uint32_t hash) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->findHandleString(directory, hash) : nullptr;
}

int kwDirectoryGetStoredFields(kwDirectory* directory, int classIndex, const uint16_t** ordinals) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  *ordinals = nullptr;
  // -1 and 0 differ: -1 means no map, so the record holds every persistent field, while 0 is a map
  // that lists none. ordinals must not be null, as it is written in every case.
  return s != nullptr && directory != nullptr ? s->getStoredFields(directory, classIndex, ordinals) : -1;
}

int kwDirectoryIndexOf(kwDirectory* directory, const void* address) {
  if (directory == nullptr || address == nullptr) return -1;
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr ? s->indexOf(directory, address) : -1;
}

void* kwDirectoryObjectAt(kwDirectory* directory, int index) {
  // The count is 0 when no services are installed, so every index fails here. With 3 entries,
  // index 2 passes and 3 gives null.
  if (directory == nullptr || index < 0 || index >= kwDirectoryGetEntryCount(directory)) return nullptr;
  // A missing entry comes back as null, which kwDirEntryGetRef turns into a null object.
  return kwDirEntryGetRef(kwDirectoryGetEntry(directory, index));
}

// Pairs with the default string count of 0; out is still overwritten so that no earlier string
// survives in it.
void kwDirectoryServices::getString(kwStringRef& out, kwDirectory*, int) { out = kwStringRef(); }

int kwDirectoryAddToStringTable(kwDirectory* directory, const kwStringRef& text) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->addToStringTable(directory, text) : -1;
}

void kwDirectoryGetString(kwStringRef& out, kwDirectory* directory, int index) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  // The null tests come first because the count is asked of the services. In a table of 5 strings,
  // 4 is read, -1 gives the empty reference quietly, and 5 or -2 gives it and is also reported.
  if (s == nullptr || directory == nullptr || index < 0 || index >= s->getStringCount(directory)) {
    out = kwStringRef();
    // -1 is the null string; any other number outside the table is refused.
    if (s != nullptr && directory != nullptr && index != -1) s->refuseStringNumber(directory, index);
    return;
  }
  s->getString(out, directory, index);
}

const kwStringRef* kwDirectoryGetStringTable(kwDirectory* directory, int* count) {
  *count = 0;
  kwDirectoryServices* s = kwGetDirectoryServices();
  // count was zeroed above, so a null table comes with a count of 0 when nothing is installed.
  return s != nullptr && directory != nullptr ? s->getStringTable(directory, count) : nullptr;
}

void* const* kwDirectoryGetObjectTable(kwDirectory* directory, int* count, const uint8_t** isObject) {
  *count = 0;
  *isObject = nullptr;
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->getObjectTable(directory, count, isObject) : nullptr;
}

int kwDirectoryGetStringCount(kwDirectory* directory) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr ? s->getStringCount(directory) : 0;
}

bool kwDirectoryIsStringRefCompatibilityMode(kwDirectory* directory) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  return s != nullptr && directory != nullptr && s->isStringRefCompatibilityMode(directory);
}

int kwDirectoryGetBytesAvailable(kwDirectory* directory, const void* source) {
  kwDirectoryServices* s = kwGetDirectoryServices();
  // -1 means the remaining length is unknown, which a reader must not confuse with 0 bytes left.
  return s != nullptr && directory != nullptr ? s->getBytesAvailable(directory, source) : -1;
}

}  // namespace Core
