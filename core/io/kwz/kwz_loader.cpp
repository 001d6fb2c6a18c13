/*
 * Loads a KWZ file into an object directory with a state machine that can run blocking or in
 * steps. start() records the path, directory and resolvers; update() then opens the file, reads
 * the header, reads the fixup block and sections, waits for dependencies, decodes, and lets
 * buildOutput() fill the directory. States that issue requests alternate with states that wait in
 * waitForReads(). Both success and failure end in cleanup(). kwKWZObjectLoader wraps this for
 * callers and parks an unfinished loader in the directory, where later updateRead() calls continue
 * it.
 */
#include "core/io/kwz/kwz_loader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/io/storage_lists.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwz/kwz_object_saver.h"
#include "core/io/objects/object_directory.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/name.h"
#include "core/runtime/text/report_context.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

bool kwKWZLoader::_ignoreMetaObjectVersionMismatch = false;

void (*const kKWZIgnoreVersionMismatchStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwKWZLoader::_ignoreMetaObjectVersionMismatch, &kwKWZLoader::_classMeta, kwBoolMetaField>;

KW_REGISTER_CLASS(kwKWZLoader, KW_FIELDS_kwKWZLoader)
KW_REGISTER_CLASS(kwKWZObjectLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})

void kwRegisterKWZClasses() {
  kwKWZLoader::getClassMetaSafe();
  kwKWZObjectLoader::getClassMetaSafe();
  kwKWZObjectSaver::getClassMetaSafe();
}

void kwKWZLoader::userRelease() {
  kwObjectReleaseAndClear(_output);
  cleanup();
  // The header buffer goes after cleanup(), because a header read that cleanup() waits for may
  // still be writing into it.
  if (_header != nullptr) {
    kwFree(_header);
    _header = nullptr;
  }
  _fileName = kwStringRef();
  _memPoolSuffix = kwStringRef();
  kwObject::userRelease();
}

// Returns 1 on failure. A 0 means either finished or still waiting for reads or dependencies, so
// the caller has to look at getState() to tell them apart.
int kwKWZLoader::start(const char* path, kwObjectDirectory* directory, kwBlockingType blocking, kwMemoryPool* pool) {
  if (directory == nullptr || path == nullptr) return 1;
  directory->_sourceFileType = kKWZ;
  _fileName = kwStringRef(path);
  _state = kStateIdle;
  _loadingPool = pool;
  kwExternalReferenceSystem* references = kwExternalReferenceSystem::findInstance();
  kwReferenceResolverSet* global = references != nullptr ? references->getGlobalReferenceResolverSet() : nullptr;
  kwObjectReplaceRef(_globalReferenceResolverSet, global);
  _globalReferenceResolverSet = global;
  if (_resolverContext != nullptr) {
    kwObjectReplaceRef(_resolverContext->_rootObjects, directory->_objectList);
    _resolverContext->_rootObjects = directory->_objectList;
    // The base path: the path's characters with their terminator.
    kwMemory& base = _resolverContext->_basePath;
    base.release();
    const size_t length = std::strlen(path);
    // A failed allocation does not stop the load; the path is then simply not copied.
    if (base.allocateAligned(length + 1, 4, getMemoryPool()) == 0 && base.hasData()) {
      std::memcpy(base.getData(), path, length + 1);
    }
  }
  kwObjectReplaceRef(_objectDirectory, directory);
  _objectDirectory = directory;
  // The directory is held twice: cleanup() drops _objectDirectory at the end of a load, while
  // _output stays until userRelease().
  kwObjectReplaceRef(_output, directory);
  _output = directory;
  _dependenciesLoaded = false;
  // Every decoded object is kept in this list, which passes to the
  // directory (the objects own their storage here, so the directory must
  // hold them whether or not lifetimes are checked).
  kwObjectReleaseAndClear(_debugObjects);
  // Made in the directory's pool, not the loader's, because buildOutput() may hand the list to the
  // directory, which outlives this loader.
  _debugObjects = kwObjectList::instantiateFromPool(directory->getMemoryPool());
  if (_debugObjects == nullptr) {
    kwReportError("KWZ: cannot make the object list of the load of '%s'.", path);
    return 1;
  }
  return update(blocking);
}

namespace {

// The object a resolver set's resolver of the namespace gives for the name
// (one reference for the caller), or null.
kwObject* resolveInSet(kwReferenceResolverSet* set, const char* nameSpace, const char* name) {
  if (set == nullptr || nameSpace == nullptr || name == nullptr) return nullptr;
  const kwStringRef key(nameSpace);
  kwSmartPointer<kwObject> found;
  // The set yields plain objects, so the type is checked before the cast to a resolver below.
  if (!set->lookupWithHash(key, kwHashTraits<kwStringRef>::hash(key), found) || found.get() == nullptr ||
      !found.get()->isOfType(kwReferenceResolver::getClassMetaSafe())) {
    return nullptr;
  }
  kwObject* object = nullptr;
  static_cast<kwReferenceResolver*>(found.get())->resolveReference(object, name);
  return object;
}

// The lookup the decoder runs for EXNM names (user: the loader).
kwObject* findInDependencies(void* user, const char* nameSpace, const char* name) {
  // The decoder knows its user only as a void pointer; it has to be the kwKWZLoader that update()
  // stores in _lookupUser.
  return static_cast<kwKWZLoader*>(user)->findNamedExternal(nameSpace, name);
}

}  // namespace

// Searches the dependencies whose name matches the namespace, then the resolver set of this load,
// then the global set, and last the output directory itself. The first hit wins, so a dependency
// hides a resolver's object of the same name. Whatever the source, a found object carries one
// reference that the caller must release.
kwObject* kwKWZLoader::findNamedExternal(const char* nameSpace, const char* name) const {
  const kwName space(nameSpace != nullptr ? nameSpace : "");
  const kwName wanted(name != nullptr ? name : "");
  for (int i = 0; i < _dependencies.getCount(); ++i) {
    kwObjectDirectory* dependency = _dependencies[i];
    if (dependency == nullptr || dependency->_name.getHash() != space.getHash()) continue;
    if (kwObject* found = dependency->getObjectByName(kwName(), wanted)) {
      kwObjectAddRef(found);
      return found;
    }
  }
  if (kwObject* found = resolveInSet(_referenceResolverSet, nameSpace, name)) return found;
  if (kwObject* found = resolveInSet(_globalReferenceResolverSet, nameSpace, name)) return found;
  if (_output == nullptr) return nullptr;
  // The directory takes one combined text: "menu" and "title" become "menu.title", and a null
  // namespace gives ".title".
  std::string text = std::string(nameSpace != nullptr ? nameSpace : "") + "." + (name != nullptr ? name : "");
  bool unresolved = false;
  kwObject* found = _output->findObjectByReference(text.c_str(), false, &unresolved);
  kwObjectAddRef(found);
  return found;
}

// Needs the fixup block to be fully read, since the dependency list is taken from it. Pool,
// rooting and lifetime settings pass on to the dependencies, while the resolver set and
// _discardObjectNames do not. The first failure ends the loop, and dependencies added before it
// stay in the directory.
int kwKWZLoader::loadDependencies(bool blocking) {
  std::vector<kwKWZDependency> dependencies;
  if (kwKWZReadDependencies(static_cast<const uint8_t*>(_fixupSections), _parsed.fixupSize,
                            _parsed.fixupCount, &dependencies) != 0) {
    return 1;
  }
  kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = _loadingPool;
  parameters._rootAllObjects = _rootAllObjects;
  parameters._assertObjectLifetimes = _assertObjectLifetimes;
  for (const kwKWZDependency& dependency : dependencies) {
    // Without blocking, the returned directory may still be loading; dependencyLoading() finds
    // that out afterwards.
    kwObjectDirectory* loaded = kwKWBFile::loadDependency(dependency.path.c_str(), dependency.name.c_str(), blocking, &parameters);
    if (loaded == nullptr) {
      kwReportError("KWZ: dependency '%s' (%s) of '%s' cannot be loaded.", kwEscapedText(dependency.name.c_str()).c_str(),
                    kwEscapedText(dependency.path.c_str()).c_str(), _fileName.c_str());
      return 1;
    }
    _objectDirectory->addDependency(loaded);
    kwObjectRelease(loaded);
  }
  return 0;
}

bool kwKWZLoader::dependencyLoading() const {
  if (_objectDirectory == nullptr) return false;
  for (int i = 0; i < _objectDirectory->getDependencyCount(); ++i) {
    kwObjectDirectory* dependency = _objectDirectory->getDependency(i);
    if (dependency != nullptr && dependency->isLoading()) return true;
  }
  return false;
}

// The result reports failure and done reports completion, so 0 with done still false means that
// some request is outstanding. Calling without a _fileWorkItem is an error.
int kwKWZLoader::waitForReads(bool blocking, bool* done) {
  *done = false;
  if (_fileWorkItem == nullptr) return 1;
  // Devices without a thread of their own advance when pumped; a threaded
  // device ignores the pump.
  if (!blocking) {
    if (kwFileContext* context = kwFileContext::getExistingInstance()) context->pumpDevices();
  }
  kwFileWorkItem* pending = nullptr;
  // Statuses above kFileStatusDone are failures and any other status except Done is pending. A
  // null item counts as finished, which covers empty sections. A finished request that moved fewer
  // bytes than expected, say 4000 of 4096, fails too.
  auto look = [&](kwFileWorkItem* item, uint32_t expected, bool checkSize) -> int {
    if (item == nullptr) return 0;
    const uint8_t status = item->getStatus();
    if (status > kFileStatusDone) {
      kwReportError("KWZ: reading '%s' failed with status %u.", _fileName.c_str(), status);
      return 1;
    }
    if (status != kFileStatusDone) {
      if (pending == nullptr) pending = item;
      return 0;
    }
    if (checkSize && item->getBytesProcessed() != expected) {
      kwReportError("KWZ: '%s' gave %u of %u bytes.", _fileName.c_str(), item->getBytesProcessed(), expected);
      return 1;
    }
    return 0;
  };
  // An open request has no byte count to compare, so its size is not checked.
  const bool readState = _state != kStateOpening;
  const uint32_t fileExpected = _state == kStateReadingHeader ? static_cast<uint32_t>(kwKWZHeaderSize) : _parsed.fixupSize;
  if (look(_fileWorkItem, fileExpected, readState) != 0) return 1;
  // Both lists hold the loaded sections in the same order, so block i gives the byte count
  // expected of item i. While the file is being opened or its header read they have no entries yet
  // and the loop does nothing.
  if (_workItemSections != nullptr && _loadedData != nullptr) {
    for (int i = 0; i < _workItemSections->getCount() && i < _loadedData->getCount(); ++i) {
      const uint32_t expected = static_cast<uint32_t>((*_loadedData)[i].getSize());
      if (look(_workItemSections->getAt(i), expected, true) != 0) return 1;
    }
  }
  if (pending == nullptr) {
    *done = true;
    return 0;
  }
  // A blocking update waits for one outstanding request, then returns.
  if (blocking) {
    if (kwFileContext* context = kwFileContext::getInstance()) context->waitForWorkItem(pending);
  }
  return 0;
}

// Passes over the section table three times: to check ranges, to allocate and record blocks, and
// to start the reads. A failure part way leaves the recorded blocks and running requests to
// cleanup().
int kwKWZLoader::readSections(bool blocking) {
  kwFileContext* context = kwFileContext::getInstance();
  const uint64_t fileSize = _file != nullptr ? _file->_size : 0;
  // Every range is checked against the file before anything is read.
  if (_parsed.fixupOffset > fileSize || _parsed.fixupSize > fileSize - _parsed.fixupOffset) {
    kwReportError("KWZ: the fixup block of '%s' (%u bytes at %u) passes the end of the file.", _fileName.c_str(),
                  _parsed.fixupSize, _parsed.fixupOffset);
    return 1;
  }
  for (int i = 0; i < _parsed.sectionCount; ++i) {
    const kwKWZSectionEntry& entry = _parsed.sections[i];
    if (kwKWZIsMetaDataSection(entry.name) || entry.isEmpty()) continue;
    // The last test caps a section at kwKWZOffsetMask + 1 bytes, so that the offset of its last
    // byte still fits the mask.
    if (entry.fileOffset > fileSize || entry.size > fileSize - entry.fileOffset || entry.size > kwKWZOffsetMask + 1u) {
      kwReportError("KWZ: section %d of '%s' (%u bytes at %u) passes the end of the file.", i, _fileName.c_str(),
                    entry.size, entry.fileOffset);
      return 1;
    }
  }
  if (_loadedData == nullptr || _loadedPointers == nullptr || _loadedPools == nullptr || _workItemSections == nullptr) {
    kwReportError("KWZ: the loader of '%s' has no section lists.", _fileName.c_str());
    return 1;
  }
  kwMemoryPool* own = getMemoryPool();
  if (own == nullptr) own = kwGetMemoryPool(kwPoolIdTemporary);
  freeFixupBlock();
  if (_parsed.fixupSize > 0) {
    // The alignment is at least 4, and a value above 256 falls back to 4: 2 becomes 4, 64 stays
    // 64, 512 becomes 4.
    const uint32_t wanted = std::max<uint32_t>(_parsed.fixupAlignment, 4);
    _fixupSections = own != nullptr ? own->allocateAligned(_parsed.fixupSize, wanted <= 256 ? wanted : 4) : nullptr;
    if (_fixupSections == nullptr) {
      kwReportError("KWZ: cannot allocate the %u-byte fixup block of '%s'.", _parsed.fixupSize, _fileName.c_str());
      return 1;
    }
  }
  kwObjectRelease(_fileWorkItem);
  // Issued even when the fixup block is empty, because waitForReads() fails without a
  // _fileWorkItem.
  _fileWorkItem = context->read(_file, _fixupSections, _parsed.fixupSize, _parsed.fixupOffset, blocking);
  if (_fileWorkItem == nullptr || _fileWorkItem->getStatus() > kFileStatusDone) return 1;

  // One block per loaded section, in the pool its name chooses; the four
  // per-section lists have room for every section of the table.
  if (_loadedData->setCapacity(kwKWZMaxSections) != 0 || _loadedPointers->setCapacity(kwKWZMaxSections) != 0 ||
      _loadedPools->setCapacity(kwKWZMaxSections, _loadedPools->getElementSize()) != 0 ||
      _workItemSections->setCapacity(kwKWZMaxSections, _workItemSections->getElementSize()) != 0) {
    kwReportError("KWZ: no room for the section lists of '%s'.", _fileName.c_str());
    return 1;
  }
  for (int i = 0; i < _parsed.sectionCount; ++i) {
    const kwKWZSectionEntry& entry = _parsed.sections[i];
    if (kwKWZIsMetaDataSection(entry.name)) continue;
    kwMemoryPool* pool = kwKWZChooseSectionPool(entry.name, _memPoolSuffix.c_str(), _loadingPool);
    kwMemory block;
    // An empty section allocates nothing but is still appended below with a null block, so that
    // list positions keep matching the order of the sections.
    if (!entry.isEmpty()) {
      // An alignment of 1 becomes 4, 16 stays 16 and 8192 becomes 4096.
      const uint32_t alignment = std::clamp<uint32_t>(entry.alignment, 4, 4096);
      if (block.allocateAligned(entry.size, alignment, pool) != 0) {
        kwReportError("KWZ: cannot allocate section %d of '%s' (%u bytes).", i, _fileName.c_str(), entry.size);
        return 1;
      }
    }
    // The list owns the block from here on (cleanup frees it).
    const int appended = _loadedData->append(block);
    // If the append failed, the block still belongs to this function and is freed here. Once it
    // succeeded, a failure of the next two appends leaves the block to the list.
    if (appended != 0) block.release();
    if (appended != 0 || _loadedPointers->append(block.getData()) != 0 || _loadedPools->append(pool) != 0) {
      kwReportError("KWZ: no room to record section %d of '%s'.", i, _fileName.c_str());
      return 1;
    }
  }
  int loaded = 0;
  for (int i = 0; i < _parsed.sectionCount; ++i) {
    const kwKWZSectionEntry& entry = _parsed.sections[i];
    if (kwKWZIsMetaDataSection(entry.name)) continue;
    // The loaded counter skips metadata sections, as the lists do. If entry 1 of three is
    // metadata, entries 0 and 2 of the table are blocks 0 and 1.
    const kwMemory& block = (*_loadedData)[loaded++];
    kwFileWorkItem* item = nullptr;
    if (block.hasData()) {
      item = context->read(_file, block.getData(), entry.size, entry.fileOffset, blocking);
      if (item == nullptr || item->getStatus() > kFileStatusDone) {
        kwObjectRelease(item);
        return 1;
      }
    }
    // An empty section appends a null item, which keeps this list in step with _loadedData for
    // waitForReads().
    const int appended = _workItemSections->append(item);
    kwObjectRelease(item);  // the list holds it
    if (appended != 0) {
      kwReportError("KWZ: no room for the read of section %d of '%s'.", i, _fileName.c_str());
      return 1;
    }
  }
  return 0;
}

// Leaving the switch by break goes straight on to the next state, so one call runs as far as it
// can. A return of 0 pauses the load with its state kept, and setting failed leads to the common
// exit below the loop.
int kwKWZLoader::update(kwBlockingType blockingType) {
  const bool blocking = blockingType == kBlocking;
  kwFileContext* context = kwFileContext::getInstance();
  int failed = context == nullptr ? 1 : 0;
  while (failed == 0) {
    switch (_state) {
      case kStateIdle:
        kwObjectRelease(_fileWorkItem);
        _fileWorkItem = context->open(_fileName.c_str(), kFileFlagRead, &_file, blocking);
        if (_fileWorkItem == nullptr || _fileWorkItem->getStatus() > kFileStatusDone) {
          kwReportError("KWZ: cannot open '%s'.", _fileName.c_str());
          failed = 1;
          break;
        }
        _state = kStateOpening;
        break;
      case kStateOpened:
        if (_header == nullptr) {
          kwMemoryPool* own = getMemoryPool();
          if (own == nullptr) own = kwGetMemoryPool(kwPoolIdTemporary);
          _header = static_cast<uint8_t*>(kwAllocate(kwKWZHeaderSize, own));
        }
        // The file size is available once the open has finished, so a short file is refused before
        // any read is issued.
        if (_header == nullptr || _file == nullptr || _file->_size < kwKWZHeaderSize) {
          kwReportError("KWZ: '%s' is shorter than the %zu-byte header.", _fileName.c_str(), kwKWZHeaderSize);
          failed = 1;
          break;
        }
        kwObjectRelease(_fileWorkItem);
        _fileWorkItem = context->read(_file, _header, static_cast<uint32_t>(kwKWZHeaderSize), 0, blocking);
        if (_fileWorkItem == nullptr || _fileWorkItem->getStatus() > kFileStatusDone) {
          failed = 1;
          break;
        }
        _state = kStateReadingHeader;
        break;
      case kStateReadHeader: {
        // The header's and the decoder's reports name the file through
        // the thread's context line.
        kwReportContext reading("While reading '%s'", _fileName.c_str());
        // The order matters: readSections() works from the offsets and sizes in _parsed, which the
        // two calls before it fill and check.
        if (kwKWZReadHeader(_header, &_parsed) != 0 || kwKWZCheckHeader(_parsed) != 0 || readSections(blocking) != 0) {
          failed = 1;
          break;
        }
        _state = kStateReadingSections;
        break;
      }
      case kStateReadSections: {
        kwReportContext reading("While reading '%s'", _fileName.c_str());
        // Returning here leaves the state as it is, so the next update() comes back to this case
        // and asks again.
        if (dependencyLoading()) return 0;
        if (!_dependenciesLoaded) {
          // The loads are issued once; a dependency still loading holds the
          // fixups until a later update.
          _dependenciesLoaded = true;
          if (loadDependencies(blocking) != 0) {
            failed = 1;
            break;
          }
          if (dependencyLoading()) return 0;
        }
        // The dependency directories EXNM names are looked up in.
        _dependencies.releaseAll();
        if (_objectDirectory != nullptr) _objectDirectory->collectDependencies(_dependencies);
        // The decoder's view of the loaded sections, read from the lists.
        std::vector<kwKWZSectionData> sections;
        for (int i = 0; i < _loadedData->getCount(); ++i) {
          kwKWZSectionData data;
          data.data = static_cast<const uint8_t*>((*_loadedPointers)[i]);
          data.size = static_cast<uint32_t>((*_loadedData)[i].getSize());
          data.pool = static_cast<kwMemoryPool*>(_loadedPools->getAt(i));
          sections.push_back(data);
        }
        kwKWZDecoder decoder;
        decoder._lookup = &findInDependencies;
        decoder._lookupUser = this;
        if (decoder.decode(_parsed, static_cast<const uint8_t*>(_fixupSections), _parsed.fixupSize, sections, this) != 0) {
          failed = 1;
          break;
        }
        _state = kStateFinished;
        break;
      }
      case kStateFinished: {
        // cleanup() has to come second, because it empties the root, name and object lists that
        // buildOutput() reads.
        const int result = buildOutput();
        cleanup();
        if (result != 0) {
          _state = kStateFailed;
          return 1;
        }
        // The state remains kStateFinished, which sets this 0 apart from the 0 of a load that is
        // still waiting.
        return 0;
      }
      case kStateFailed:
        // A failed load stays failed: a further update() runs the cleanup again and returns 1.
        failed = 1;
        break;
      case kStateOpening:
      case kStateReadingHeader:
      case kStateReadingSections:
      case kStateAborting: {
        bool done = false;
        if (waitForReads(blocking, &done) != 0) {
          failed = 1;
          break;
        }
        // A blocking update also leaves here after waiting for one request, so its caller has to
        // call again until the state is final.
        if (!done) return 0;
        // An aborted load lets its requests settle first and then ends through the failure exit.
        if (_state == kStateAborting) {
          failed = 1;
          break;
        }
        // The enum has to place a waiting state directly before the state that uses its result:
        // kStateOpening leads to kStateOpened, kStateReadingHeader to kStateReadHeader and
        // kStateReadingSections to kStateReadSections.
        _state = static_cast<State>(_state + 1);
        break;
      }
    }
  }
  _state = kStateFailed;
  cleanup();
  return 1;
}

// Adds the objects that root themselves, then the listed roots with their names, and finally hands
// over the list that keeps decoded objects alive. A result of 1 can leave objects already added in
// the directory.
int kwKWZLoader::buildOutput() {
  kwObjectDirectory* directory = _output;
  if (directory == nullptr || _debugObjects == nullptr) return 1;
  const int rootCount = _root != nullptr ? _root->getCount() : 0;
  // A missing or short list gives an empty text rather than an error: with three roots and two
  // names, root 2 gets "". Discarding names has the same effect for both lists.
  auto textAt = [&](kwNameList* list, int i) -> const char* {
    if (list == nullptr || i >= list->getCount() || _discardObjectNames) return "";
    const char* text = (*list)[i].getText();
    return text != nullptr ? text : "";
  };
  // Objects whose class roots all its instances, or every object with
  // _rootAllObjects, join the directory first (position order).
  for (int i = 0; i < _debugObjects->getCount(); ++i) {
    kwObject* object = _debugObjects->getAt(i);
    // The root, name and namespace lists are decoded objects as well, but they describe the
    // content and do not join the directory.
    if (object == _root || object == _names || object == _namespaces) continue;
    if (_rootAllObjects || object->rootAllInstances()) {
      if (directory->addObjectWithGeneratedName(directory->getObjectCount(), object, true) != 0) return 1;
    }
  }
  const bool named = _names != nullptr && _names->getCount() > 0;
  const bool spaced = _namespaces != nullptr && _namespaces->getCount() > 0;
  // Where each listed object stands, so that a root is looked up without a
  // search of the list (a root either keeps its place or joins at the end).
  std::unordered_map<const kwObject*, int> listedAt;
  // Built after the loop above, so it also covers the objects just added. The emplace calls keep
  // the first place of an object that is listed twice.
  if (directory->_objectList != nullptr) {
    listedAt.reserve(static_cast<size_t>(directory->_objectList->getCount() + rootCount));
    for (int i = 0; i < directory->_objectList->getCount(); ++i) listedAt.emplace(directory->_objectList->getAt(i), i);
  }
  auto placeOf = [&](const kwObject* object) {
    const auto found = listedAt.find(object);
    return found != listedAt.end() ? found->second : -1;
  };
  for (int i = 0; i < rootCount; ++i) {
    kwObject* root = _root->getAt(i);
    if (root == nullptr) continue;
    const int existing = placeOf(root);
    if (!named && !spaced) {
      // Without names there is nothing to change on a listed root. This also skips a root that
      // appears twice in _root, since its first visit recorded it in listedAt.
      if (existing >= 0) continue;
      const int at = directory->getObjectCount();
      if (directory->addObjectWithGeneratedName(at, root, true) != 0) return 1;
      listedAt.emplace(root, at);
      continue;
    }
    const char* name = named ? textAt(_names, i) : "";
    const char* nameSpace = spaced ? textAt(_namespaces, i) : "";
    // An object already listed takes its name in place.
    int index = directory->getObjectCount();
    if (existing >= 0) {
      index = existing;
      // The extra reference keeps the root alive between removal and insertion, when the directory
      // may have held the last one. Going back in at the same index leaves the other places in
      // listedAt valid: root 2 of five is taken out, four remain, and it returns to 2.
      kwObjectAddRef(root);
      directory->removeObject(root);
      const int rc = directory->insertObject(index, root, nameSpace, name);
      kwObjectRelease(root);
      if (rc != 0) return 1;
    } else if (directory->insertObject(index, root, nameSpace, name) != 0) {
      return 1;
    } else {
      listedAt.emplace(root, index);
    }
  }
  // The directory keeps every decoded object until its reset: they own
  // their storage here, and objects held only by uncounted references would
  // otherwise go with the loader's references. The loader's list passes to
  // a directory that has none.
  if (directory->_debugObjects == nullptr) {
    directory->_debugObjects = _debugObjects;  // takes the loader's reference
    // Cleared because cleanup() empties _debugObjects, which would otherwise strip the list that
    // the directory now owns.
    _debugObjects = nullptr;
  } else if (directory->_debugObjects->concatenate(_debugObjects) != 0) {
    return 1;
  }
  return 0;
}

void kwKWZLoader::emptyDecodedLists() {
  // Objects first: their fields may still point at texts of the string
  // list.
  kwObjectReleaseAndClear(_root);
  kwObjectReleaseAndClear(_names);
  kwObjectReleaseAndClear(_namespaces);
  if (_debugObjects != nullptr) _debugObjects->removeAll();
  if (_namedExternalList != nullptr) _namedExternalList->removeAll();
  _externalList.removeAll();
  releaseMemoryHandles();
  if (_vtableList != nullptr) _vtableList->setCount(0);
  if (_stringList != nullptr) _stringList->setCount(0);
}

void kwKWZLoader::releaseMemoryHandles() {
  if (_memoryHandleList == nullptr) return;
  kwMemoryHandleContext* handles = kwMemoryHandleContext::getInstance();
  for (int i = 0; i < _memoryHandleList->getCount(); ++i) {
    // The record is copied out so that its slot can be cleared before the release; the list then
    // holds no record that has been given back.
    kwMemoryHandle::Record* record = (*_memoryHandleList)[i];
    (*_memoryHandleList)[i] = nullptr;
    if (record != nullptr && handles != nullptr) handles->releaseRecord(record);
  }
  _memoryHandleList->setCount(0);
}

// readSections() calls this as well before it allocates, so a loader that is started again does
// not keep its previous block.
void kwKWZLoader::freeFixupBlock() {
  _typeNames = nullptr;  // lies inside the block
  kwFree(_fixupSections);
  _fixupSections = nullptr;
}

// Runs at the end of a load and again from userRelease(). Pointers are cleared and lists emptied
// on the way, so the second run finds nothing left to free.
void kwKWZLoader::cleanup() {
  // A read still in flight writes into its block: wait for every one before
  // the blocks and the file go.
  kwFileContext* context = kwFileContext::getExistingInstance();
  auto settle = [context](kwFileWorkItem* item) {
    if (item != nullptr && !item->isFinal() && context != nullptr) context->waitForWorkItem(item);
  };
  settle(_fileWorkItem);
  kwObjectReleaseAndClear(_fileWorkItem);
  if (_workItemSections != nullptr) {
    for (int i = 0; i < _workItemSections->getCount(); ++i) settle(_workItemSections->getAt(i));
    _workItemSections->removeAll();
  }
  if (_file != nullptr) {
    if (context != nullptr && _file->hasHandle()) kwObjectRelease(context->close(_file, true));
    kwObjectReleaseAndClear(_file);
  }
  // The decoded objects and lists go while the fixup and section blocks still exist.
  emptyDecodedLists();
  freeFixupBlock();
  if (_loadedData != nullptr) _loadedData->setCount(0);  // frees the section blocks
  if (_loadedPointers != nullptr) _loadedPointers->setCount(0);
  if (_loadedPools != nullptr) _loadedPools->removeAll();
  _dependencies.releaseAll();
  kwObjectReleaseAndClear(_objectDirectory);
}

// The loader lives in the temporary pool and belongs to this call unless the load is still running
// at the end. A null path is turned down by start().
int kwKWZObjectLoader::read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
                            const kwObjectLoadParameters* parameters) {
  if (directory == nullptr) return 1;
  kwKWZLoader* loader = kwKWZLoader::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
  if (loader == nullptr) return 1;
  kwMemoryPool* pool = nullptr;
  if (parameters != nullptr) {
    loader->_rootAllObjects = parameters->_rootAllObjects;
    kwObjectReplaceRef(loader->_referenceResolverSet, parameters->_referenceResolverSet);
    loader->_referenceResolverSet = parameters->_referenceResolverSet;
    loader->_assertObjectLifetimes = parameters->_assertObjectLifetimes;
    loader->_discardObjectNames = parameters->_discardObjectNames;
    pool = parameters->_targetMemoryPool;
  }
  const int result = loader->start(path, directory, blocking, pool);
  const kwKWZLoader::State state = loader->getState();
  // Parking the loader is what lets updateRead() go on with it; a load that finished or failed at
  // once leaves the directory's loader fields alone.
  if (result == 0 && state != kwKWZLoader::kStateFinished && state != kwKWZLoader::kStateFailed) {
    kwObjectReplaceRef(directory->_loaderData, loader);
    directory->_loaderData = loader;
    kwObjectReplaceRef(directory->_loader, this);
    directory->_loader = this;
  }
  // Drops the reference from instantiation. A parked loader lives on through the directory, any
  // other one is given up here.
  loader->release();
  return result;
}

int kwKWZObjectLoader::updateRead(kwObjectDirectory* directory, kwBlockingType blocking) {
  if (directory == nullptr || directory->_loaderData == nullptr ||
      !directory->_loaderData->isOfType(kwKWZLoader::getClassMetaSafe())) {
    return 1;
  }
  auto* loader = static_cast<kwKWZLoader*>(directory->_loaderData);
  // The directory's reference may be released below, so this one keeps the loader valid until the
  // end of the function.
  kwObjectAddRef(loader);
  const int result = loader->update(blocking);
  const kwKWZLoader::State state = loader->getState();
  if (result == 1 || state == kwKWZLoader::kStateFinished || state == kwKWZLoader::kStateFailed) {
    kwObject* data = directory->_loaderData;
    kwObjectLoader* self = directory->_loader;
    // The fields are cleared before the releases, so neither the releases nor resolveExternals()
    // find a loader on the directory. This happens after a failed load too.
    directory->_loaderData = nullptr;
    directory->_loader = nullptr;
    kwObjectRelease(data);
    // This may drop the last reference to this very object, so the code after it must not use its
    // members.
    kwObjectRelease(self);
    directory->resolveExternals();
  }
  kwObjectRelease(loader);
  return result;
}

}  // namespace Core
