// The sound layer's banks (queued, opened, mounted, loaded into the sound
// memory pool and unloaded) and its start-up and shut-down.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_work_item.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace {

// Treats null as empty and cuts the text to 255 characters. The cast to unsigned char is needed
// because tolower is undefined for negative values, which a plain char can hold.
std::string lowerCase(const char* text) {
  std::string out = text != nullptr ? text : "";
  if (out.size() > 255) out.resize(255);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Every occurrence of ".wav", in any case, removed.
std::string withoutWavSuffix(const char* text) {
  std::string out = text != nullptr ? text : "";
  if (out.size() > 255) out.resize(255);
  // The bound is written as a sum because size() - 4 would wrap around for texts shorter than four
  // characters. After a removal the position stays put, so text that moves up is tested too:
  // "a.wav.wav" becomes "a.wav" and then "a".
  for (size_t at = 0; at + 4 <= out.size();) {
    if (Core::kwStricmp(out.substr(at, 4).c_str(), ".wav") == 0) {
      out.erase(at, 4);
    } else {
      ++at;
    }
  }
  return out;
}

// Closes the file through the file context and then gives back the bank's own reference. The
// pointer is passed by reference and cleared, so a second call does nothing and load sees that no
// file is open.
void closeDescriptor(Core::kwFileDescriptor*& descriptor) {
  if (descriptor == nullptr) return;
  if (Core::kwFileContext* context = Core::kwFileContext::getInstance()) {
    Core::kwObjectRelease(context->close(descriptor, true));
  }
  Core::kwObjectRelease(descriptor);
  descriptor = nullptr;
}

// Unmounts before giving up the reference, and clears the caller's pointer so that the several
// clean-up paths can all call this.
void dropArchive(Core::kwArchive*& archive) {
  if (archive == nullptr) return;
  archive->unmount();
  archive->release();
  archive = nullptr;
}

// A count of the global sound data within 0..limit; a value outside is
// refused with a report and the fallback is used.
int boundedCount(int value, int limit, int fallback, const char* name) {
  // Both ends are allowed: with a limit of 100 and a fallback of 32, 0 and 100 are kept, while -1
  // and 101 give 32.
  if (value >= 0 && value <= limit) return value;
  Core::kwReportError("CSoundSystem: the global sound data's %s %d lies outside 0..%d; %d is used.", name, value,
                      limit, fallback);
  return fallback;
}

// A table not sized yet gets room for the count (a power of two).
void sizeTable(Core::kwHashTable* table, int count) {
  // A table that already has room is left alone, so a repeated start-up does not size it again.
  if (table == nullptr || table->getCapacity() > 0) return;
  // Doubles from 4 until the count fits, and stops at 65536: 100 gives 128, 64 stays 64, and zero
  // or a negative count gives 4.
  unsigned capacity = 4;
  while (capacity < static_cast<unsigned>(count > 0 ? count : 4) && capacity < (1u << 16)) capacity *= 2;
  table->activate(capacity);
}

void unloadFile(const Core::kwStringRef& path) {
  Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::findInstance();
  if (streams != nullptr && !path.isEmpty()) streams->unloadByPath(path.c_str());
}

// The returned directory is borrowed, and null for an empty path, a missing file or a failed load.
// A caller that keeps one of its objects must add a reference, as loadDataConfig and
// loadCollisionData do.
Core::kwObjectDirectory* loadFile(const Core::kwStringRef& path, Core::kwMemoryPool* pool) {
  Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::getInstance();
  if (streams == nullptr || path.isEmpty()) return nullptr;
  // The data files are optional: without one the layer keeps its defaults.
  if (!Core::kwFileExists(path.c_str())) return nullptr;
  Core::kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = pool;
  Core::kwObjectDirectory* directory = streams->load(path.c_str(), Core::kBlocking, &parameters);
  // The stream manager keeps the directory until unloadFile.
  if (directory != nullptr) directory->release();
  return directory;
}

}  // namespace

// ---- Banks ----

void CAudioArchive::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  // A bank announces itself as soon as it is instantiated; registerBank decides whether it is
  // queued, kept as the collision bank or ignored.
  if (CSoundSystem* system = CSoundSystem::findInstance()) system->registerBank(this);
}

void CAudioArchive::userRelease() {
  CSoundSystem* system = CSoundSystem::findInstance();
  if (system != nullptr) {
    // The tables do not count their banks: a bank that goes leaves them even
    // when it was unloaded already, so that no entry outlives it.
    for (Core::kwStringInsensitiveNonRefObjectHashTable* table :
         {system->_defaultAudioArchives, system->_specificAudioArchives}) {
      if (table == nullptr) continue;
      for (int slot = 0; slot < table->getCapacity(); ++slot) {
        // Compared by address, not by name, so another bank stored under the same name keeps its
        // entry.
        if (!table->isValid(slot) || table->getValues()[slot] != this) continue;
        // The key is copied first, because the slot it comes from is emptied by the removal.
        const Core::kwStringRef key = table->getKeys()[slot];
        table->remove(key, Core::kwHashTraitsStringRefCaseInsensitive::hash(key));
      }
    }
    if (system->_soundBankLoadQueue != nullptr) {
      // The bank may go before the queue was processed; it must leave the queue so that no later
      // pass opens or loads it.
      const int queued = system->_soundBankLoadQueue->find(this);
      if (queued >= 0) system->_soundBankLoadQueue->remove(queued);
    }
    if (_loaded) unload();
  }
  // A bank whose load failed may still hold its opened file.
  dropArchive(_archive);
  closeDescriptor(_fileDescriptor);
  Core::kwObject::userRelease();
}

void CSoundSystem::registerBank(CAudioArchive* bank) {
  if (bank == nullptr) return;
  if (_isLowMemoryPlatform && !bank->_isLowMemoryBank) return;
  // The collision bank is kept aside and never queued here. The test stands before the start-up
  // checks, so such a bank is accepted even while the layer is not running.
  if (bank->_isCollisionBank) {
    _collisionBank.assignObject(bank);
    return;
  }
  if (!_soundEnabled || !_initialized || _soundBankLoadQueue == nullptr) return;
  if (_soundBankLoadQueue->find(bank) >= 0) return;
  int at = 0;
  const char* name = bank->_name.isEmpty() ? "" : bank->_name.c_str();
  // Keeps the queue sorted by name, byte by byte, so the load order does not depend on the order
  // of registration. With "ambient" and "music" queued, "combat" goes between them; an equal name
  // goes behind the one already there.
  while (at < _soundBankLoadQueue->getCount()) {
    const CAudioArchive* queued = _soundBankLoadQueue->getAt(at);
    const char* other = queued != nullptr && !queued->_name.isEmpty() ? queued->_name.c_str() : "";
    if (std::strcmp(other, name) > 0) break;
    ++at;
  }
  _soundBankLoadQueue->insert(at, bank);
  // Unless the queue is being held, the bank is loaded at once.
  if (!_loadQueueEnabled) processSoundBankLoadQueue();
}

void CSoundSystem::processSoundBankLoadQueue() {
  if (!_initialized || _soundBankLoadQueue == nullptr) return;
  // The queue is held while it is worked: a bank that loads others queues
  // them behind.
  for (int i = 0; i < _soundBankLoadQueue->getCount(); ++i) openAudioArchiveFile(_soundBankLoadQueue->getAt(i));
  using CriticalFunction = void (*)();
  // Loading is a second pass, begun after the files have been opened. The callback runs after each
  // bank, whether or not it loaded.
  for (int i = 0; i < _soundBankLoadQueue->getCount(); ++i) {
    loadAudioArchive(_soundBankLoadQueue->getAt(i));
    if (_handleCriticalOperationsCallback != nullptr) {
      reinterpret_cast<CriticalFunction>(_handleCriticalOperationsCallback)();
    }
  }
  // Banks that failed leave the queue as well, so they are not tried again from here.
  _soundBankLoadQueue->removeAll();
}

bool CSoundSystem::openAudioArchiveFile(CAudioArchive* bank) {
  if (bank == nullptr) return false;
  char path[256];
  // A bank named "ui" is read from "sounds:/ui.pak", or from "sounds-lowmem:/ui.pak" on a
  // low-memory device. Longer paths are cut to the 255 characters that fit.
  std::snprintf(path, sizeof path, _isLowMemoryPlatform ? "sounds-lowmem:/%s.pak" : "sounds:/%s.pak",
                bank->_name.isEmpty() ? "(null)" : bank->_name.c_str());
  // A file still open from an earlier attempt is closed first, so that its descriptor is not lost
  // when the new one is stored.
  closeDescriptor(bank->_fileDescriptor);
  Core::kwFileContext* context = Core::kwFileContext::getInstance();
  if (context == nullptr) return false;
  Core::kwFileDescriptor* descriptor = nullptr;
  Core::kwFileWorkItem* item = context->open(path, Core::kwFile::kModeRead, &descriptor, true);
  // Success needs all three: a work item, its finished status and a descriptor.
  const bool opened = item != nullptr && item->getStatus() == Core::kFileStatusDone && descriptor != nullptr;
  Core::kwObjectRelease(item);
  if (!opened) {
    // A failed open may still have handed out a descriptor, which has to be given back.
    Core::kwObjectRelease(descriptor);
    if (_debugPrintLoad) Core::kwReportWarning("CSoundSystem: the bank archive \"%s\" did not open.", path);
    return false;
  }
  // The bank now owns the descriptor; closeDescriptor gives it back.
  bank->_fileDescriptor = descriptor;
  return true;
}

bool CSoundSystem::loadAudioArchive(CAudioArchive* bank) {
  // Loading comes before the insertion below, because load puts the bank's name in lower case and
  // the table should be keyed with the final name.
  if (bank == nullptr || bank->_fileDescriptor == nullptr || !bank->load()) return false;
  Core::kwStringInsensitiveNonRefObjectHashTable* table = bank->_default ? _defaultAudioArchives : _specificAudioArchives;
  if (table == nullptr) return false;
  sizeTable(table, 64);
  // The table does not count its entries, so the bank has to take itself out again, which its
  // userRelease does.
  table->insert(bank->_name, bank, Core::kwHashTraitsStringRefCaseInsensitive::hash(bank->_name));
  if (_debugPrintLoad) {
    Core::kwReportNotice("CSoundSystem: the bank \"%s\" is loaded%s.", Core::kwEscapedText(bank->_name.c_str()).c_str(),
                         bank->_default ? " (a default bank)" : "");
  }
  return true;
}

// Chooses the pool for a bank's samples. If the table maps pool A to B, then A gives B, and B
// gives B because it is already a target; an unmapped pool or null gives the layer's own pool.
Core::kwMemoryPool* CSoundSystem::getSoundMemoryPool(Core::kwMemoryPool* pool) const {
  if (pool != nullptr && _soundMemoryPoolTable != nullptr && _soundMemoryPoolTable->getCapacity() > 0) {
    Core::kwMemoryPool* mapped = nullptr;
    if (_soundMemoryPoolTable->lookup(pool, mapped)) return mapped;
    for (int slot = 0; slot < _soundMemoryPoolTable->getCapacity(); ++slot) {
      if (_soundMemoryPoolTable->isValid(slot) && _soundMemoryPoolTable->getValues()[slot] == pool) return pool;
    }
  }
  return _soundMemoryPool;
}

void CSoundSystem::unloadAllAudioArchives() {
  for (Core::kwStringInsensitiveNonRefObjectHashTable* table : {_defaultAudioArchives, _specificAudioArchives}) {
    if (table == nullptr) continue;
    // The search starts at the first slot again after every removal, so it does not rely on the
    // slots staying in place while banks unload.
    for (;;) {
      int slot = 0;
      while (slot < table->getCapacity() && !table->isValid(slot)) ++slot;
      if (slot >= table->getCapacity()) break;
      auto* bank = dynamic_cast<CAudioArchive*>(table->getValues()[slot]);
      // Copied before the unload, so that the entry can still be removed afterwards whatever
      // happens to the bank.
      const Core::kwStringRef key = table->getKeys()[slot];
      if (bank != nullptr) bank->unload();
      // If the entry cannot be removed the loop has to end, since the next search would find the
      // same slot for ever.
      if (!table->remove(key, Core::kwHashTraitsStringRefCaseInsensitive::hash(key))) break;
    }
  }
}

bool CAudioArchive::load() {
  // A second load is a success without any work, so the sample counts are not raised twice.
  if (_loaded) return true;
  CSoundSystem* system = CSoundSystem::findInstance();
  if (system == nullptr || _fileDescriptor == nullptr) return false;
  Core::kwMemoryPool* pool = system->getSoundMemoryPool(getMemoryPool());
  Core::kwArchive* archive = Core::kwArchive::create(pool);
  if (archive == nullptr) return false;
  // Zero means mounted. Otherwise the new archive is taken down, the file is closed and the bank
  // stays unloaded.
  if (archive->mountDescriptor(_fileDescriptor) != 0) {
    archive->unmount();
    archive->release();
    closeDescriptor(_fileDescriptor);  // no use for the file any more
    if (CSoundSystem::_debugPrintLoad) Core::kwReportWarning("CSoundSystem: the bank \"%s\" did not mount.", _name.c_str());
    return _loaded;
  }
  const size_t before = pool != nullptr ? pool->_totalAllocated : 0;
  dropArchive(_archive);
  _archive = archive;
  // Done before the loop, so that the sounds receive the lower-case name as their bank name.
  _name.assign(lowerCase(_name.c_str()).c_str());
  if (_soundList != nullptr) {
    for (int i = 0; i < _soundList->getCount(); ++i) {
      CSound* sound = _soundList->getAt(i);
      if (sound == nullptr) continue;
      sound->_bankName = _name;
      // The bank's setting replaces the sound's own. It must come before loadSubSounds, which
      // treats streamed and loaded samples differently.
      sound->set_isStreamed(_isStreamed ? 1 : 0);
      sound->initialize(_archive);
      // Adds up the bytes of samples that were left out, as loadSubSounds reports them.
      if (sound->get_shouldLoad() != 0) _sizeCouldntLoad += sound->loadSubSounds(_archive, pool);
    }
  }
  // Samples of an ordinary bank are in memory by now, so its archive and file can go. A streamed
  // bank keeps both open, because its samples are read from them later.
  if (!_isStreamed) {
    dropArchive(_archive);
    closeDescriptor(_fileDescriptor);
  }
  const size_t after = pool != nullptr ? pool->_totalAllocated : 0;
  // The change of the pool's total across the load, not a sum of sample sizes; anything else
  // allocated or freed in that pool meanwhile counts too.
  _sizeLoaded = static_cast<uint64_t>(static_cast<int64_t>(after) - static_cast<int64_t>(before));
  _loaded = true;
  return true;
}

void CAudioArchive::unload() {
  if (!_loaded) return;
  // Cleared first, so that a call arriving during the clean-up returns at once.
  _loaded = false;
  CSoundSystem* system = CSoundSystem::findInstance();
  if (_soundList != nullptr) {
    for (int i = 0; i < _soundList->getCount(); ++i) {
      CSound* sound = _soundList->getAt(i);
      if (sound == nullptr || sound->_subSoundList == nullptr) continue;
      for (int j = 0; j < sound->_subSoundList->getCount(); ++j) {
        CSubSound* sub = sound->_subSoundList->getAt(j);
        if (sub == nullptr) continue;
        // Instances playing this sample are stopped before the kit sound beneath them may be
        // released.
        if (system != nullptr) system->stopSoundBySubSound(sub);
        // Samples are counted by use: a count of 2 drops to 1 and the sample stays in memory,
        // while a count of 1 or 0 releases it.
        if (sub->_ref < 2) {
          sub->releaseKitSound();
          sub->_ref = 0;
        } else {
          --sub->_ref;
        }
      }
    }
  }
  dropArchive(_archive);
  closeDescriptor(_fileDescriptor);
}

// Gives back both kit references, the sound before its parent, and clears them. load calls this
// too, before it stores a new sound.
void CSubSound::releaseKitSound() {
  Core::kwObjectRelease(_kwSound);
  _kwSound = nullptr;
  Core::kwObjectRelease(_parentKwSound);
  _parentKwSound = nullptr;
}

void CSound::initialize(Core::kwArchive*) {
  // Runs once per sound. Loading the bank again skips the rest, so mute and solo are not reset
  // then.
  if (get_initialized() != 0) return;
  set_initialized(1);
  _name.assign(lowerCase(_name.c_str()).c_str());
  if (_subSoundList != nullptr && _subSoundList->getCount() > 0) {
    for (int i = 0; i < _subSoundList->getCount(); ++i) {
      if (CSubSound* sub = _subSoundList->getAt(i)) sub->_initialized = true;
    }
    // Reserves room ahead of play: as many playing instances as the sound allows, and one order
    // entry per sample.
    if (_currentlyPlayingSounds != nullptr) _currentlyPlayingSounds->setCapacity(_maxPlaybacks);
    if (_orderToPlayList != nullptr) _orderToPlayList->setCapacity(_subSoundList->getCount());
    // A sound with speaker volumes keeps neither of the two 3D behaviours: both become
    // eS3B_attenuation, and other behaviours stay as they are.
    if (_speakerVolumes != nullptr &&
        (get_threeDBehavior() == eS3B_3dMono || get_threeDBehavior() == eS3B_3dStereo)) {
      set_threeDBehavior(eS3B_attenuation);
    }
  }
  CSoundSystem* system = CSoundSystem::findInstance();
  // Mute and solo are cleared one at a time, and the layer is told after each change.
  set_mute(0);
  if (system != nullptr) system->updateMuteSolo(this);
  set_solo(0);
  if (system != nullptr) system->updateMuteSolo(this);
}

// Chooses which samples of the sound to load and returns the bytes that could not be loaded. A
// negative number to load, or one not below the sample count, means all of them; streamed sounds
// also take all.
uint64_t CSound::loadSubSounds(Core::kwArchive* archive, Core::kwMemoryPool* pool) {
  if (_subSoundList == nullptr) return 0;
  const int n = _subSoundList->getCount();
  int k = _numSubSoundsToLoad;
  if (CSoundSystem::_forceLessSubSounds) {
    // Loads at most half of the samples, but at least one. With 5 samples half is 2: a setting of
    // -1 or 4 gives 2, and a setting of 1 stays 1.
    const int half = n >= 2 ? n / 2 : 1;
    k = k < 1 ? half : std::min(k, half);
  }
  const bool streamed = get_isStreamed() != 0;
  std::vector<int> chosen;
  if (k < 0 || k >= n || streamed) {
    for (int i = 0; i < n; ++i) chosen.push_back(i);
  } else {
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(i);
    CSoundSystem* system = CSoundSystem::findInstance();
    // Shuffles the indices and takes the first k. If 5 samples end up as 3, 0, 4, 1, 2 and k is 2,
    // samples 3 and 0 are chosen and then sorted to 0, 3. Without a layer there are no random
    // numbers, so the first k are taken.
    if (n > 1 && system != nullptr) {
      for (int i = 0; i < n; ++i) {
        const int j = static_cast<int>(system->randomIntModulo(static_cast<uint32_t>(n)));
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      }
    }
    chosen.assign(order.begin(), order.begin() + k);
    std::sort(chosen.begin(), chosen.end());
  }
  uint64_t missing = 0;
  for (int index : chosen) {
    CSubSound* sub = _subSoundList->getAt(index);
    if (sub == nullptr) continue;
    // load opens the sample through this archive and gives up without it, so it is set first.
    sub->_archive = archive;
    if (sub->_ref != 0) {
      // Already in memory: only the use count rises, and it stays at 255 once it gets there.
      if (sub->_ref < 255) ++sub->_ref;
    } else if (!streamed) {
      missing += sub->load(this, pool);
      if (sub->_kwSound != nullptr) sub->_ref = 1;
      // The bank drops the archive after loading, so the sample must not keep a pointer to it.
      // Streamed samples keep theirs and are not loaded here.
      sub->_archive = nullptr;
    }
  }
  if (!streamed) {
    // Removes the samples that were not chosen or failed to load, so only loaded ones are left.
    // Going backwards keeps the remaining indices right. The list stays shorter: a later load of
    // the bank chooses from these alone.
    for (int i = n - 1; i >= 0; --i) {
      const CSubSound* sub = _subSoundList->getAt(i);
      if (sub == nullptr || sub->_kwSound == nullptr) _subSoundList->remove(i);
    }
  }
  return missing;
}

// Does for one sound what CAudioArchive::unload does for a bank, with the same use counts, and
// leaves archive and file alone. The result is true in every case.
bool CSound::unloadSound() {
  CSoundSystem* system = CSoundSystem::findInstance();
  if (_subSoundList == nullptr) return true;
  for (int i = 0; i < _subSoundList->getCount(); ++i) {
    CSubSound* sub = _subSoundList->getAt(i);
    if (sub == nullptr) continue;
    if (system != nullptr) system->stopSoundBySubSound(sub);
    if (sub->_ref < 2) {
      sub->releaseKitSound();
      sub->_ref = 0;
    } else {
      --sub->_ref;
    }
  }
  return true;
}

// Each text continues the sentence that reportLoadFailure begins with the sample's name, so it has
// to start with a verb and carry no full stop.
const char* CSubSound::kitFailureText(int result) {
  switch (result) {
    case ak::kErrFormat:
      return "is no sample the kit plays (PCM or float WAV, or Ogg Vorbis; 1 to 16 channels; 1 Hz to 384 kHz; at "
             "least one frame)";
    case ak::kErrMemory:
      return "finds no room in the kit's memory (more than 16,777,216 decoded values, or a pool or budget that ran "
             "short)";
    case ak::kErrFileNotFound:
    case ak::kErrFileBad:
    case ak::kErrFileEof:
      return "could not be read";
    default:
      return "was refused by the kit";
  }
}

void CSubSound::reportLoadFailure(const CSound* sound, const char* what) {
  // One report per sample: a streamed sample that fails at every play would otherwise fill the
  // log. The flag is not reset here.
  if (_loadFailureReported) return;
  _loadFailureReported = true;
  Core::kwReportWarning("CSoundSystem: the bank \"%s\", sound \"%s\": the sample \"%s\" %s.",
                        sound != nullptr && !sound->_bankName.isEmpty() ? sound->_bankName.c_str() : "(none)",
                        sound != nullptr && !sound->_name.isEmpty() ? sound->_name.c_str() : "",
                        _fileName.isEmpty() ? "" : _fileName.c_str(), what);
}

// Returns the sample's size when it does not fit, is too large or, unless streamed, finds no audio
// context. Other failures, such as a missing or empty sample or a refusal by the kit, return 0, so
// they do not count as missing bytes.
uint64_t CSubSound::load(CSound* sound, Core::kwMemoryPool* pool) {
  if (_archive == nullptr || sound == nullptr) return 0;
  const std::string member = withoutWavSuffix(_fileName.c_str());
  std::string path = member;
  // A name with a colon already carries its device and is used as it is. Otherwise the archive's
  // name goes in front: "Click.wav" is looked up as the archive's name followed by "/Click".
  if (path.find(':') == std::string::npos) {
    path = std::string(_archive->getName()) + "/" + member;
  }
  const bool streamed = sound->get_isStreamed() != 0;
  // A streamed sample stays in the sound (its plays fail); any other leaves.
  const std::string outcome = streamed ? "; it does not play" : "; it is left out";
  uint64_t size = 0;
  {
    // Opened only to learn the size and to tell a missing sample from an empty one. It is closed
    // again before createSound, which gets the path.
    Core::kwFile file;
    if (file.open(path.c_str(), Core::kwFile::kModeRead) != 0) {
      reportLoadFailure(sound, ("is not in its archive (\"" + member + "\")" + outcome).c_str());
      return 0;
    }
    size = file.getSize();
    file.close();
  }
  CSoundSystem* system = CSoundSystem::findInstance();
  if (size == 0) {
    reportLoadFailure(sound, ("is empty" + outcome).c_str());
    return 0;
  }
  if (!streamed) {
    Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
    const bool systemPool = system != nullptr && pool == system->getSoundMemoryPool(nullptr);
    // Asks for the sample plus spare room: a sample of 100000 bytes needs 132768, or 2590368 in
    // the layer's own pool when volatile memory is not in use.
    const uint64_t needed = size + (systemPool && context != nullptr && !context->_useVolatileMemory ? 2490368u : 32768u);
    bool fits = false;
    // The upper bound of 1 TiB rules out absurd sizes before the request is converted and made.
    if (pool != nullptr && size > 0 && needed < (uint64_t{1} << 40)) {
      const bool report = pool->_reportOnFailure;
      // A failed trial is an expected answer, so the pool's own report is switched off for it and
      // restored directly afterwards; the report below names the sample instead.
      pool->_reportOnFailure = false;
      void* trial = pool->allocate(static_cast<size_t>(needed));
      pool->_reportOnFailure = report;
      if (trial != nullptr) {
        // The block is returned at once. The trial shows that one piece of this size is available
        // but reserves nothing.
        pool->free(trial);
        fits = true;
      }
    }
    if (!fits) {
      const std::string where = Audio::kwAudioContext::describePool(pool);
      char what[512];
      std::snprintf(what, sizeof what, "(%llu bytes) does not fit %s; it is left out",
                    static_cast<unsigned long long>(size), where.c_str());
      reportLoadFailure(sound, what);
      return size;
    }
  }
  // createSound takes the size as an unsigned int, so a larger value would be cut off by the cast
  // below.
  if (size > 0xFFFFFFFFull) {
    reportLoadFailure(sound, ("is larger than 4 GiB" + outcome).c_str());
    return size;
  }
  Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
  if (context == nullptr) return streamed ? 0 : size;
  Core::kwMemoryContext* memory = Core::kwMemoryContext::get();
  Core::kwMemoryPoolFrame* frame = system != nullptr ? system->_memoryPoolFrame : nullptr;
  // While the frame is pushed, the audio pool id stands for the pool chosen for this sample. If
  // there is no frame or the push fails, the sound is created with the pools already in force.
  const bool pushed = memory != nullptr && frame != nullptr && memory->pushMemoryPoolFrame(frame) == 0;
  if (pushed) frame->bind(Core::kwPoolIdAudio, pool, "Audio");
  unsigned flags = streamed ? Audio::kSoundCreateStream : Audio::kSoundCreateCompressed;
  if (sound->get_looping() != 0) flags |= Audio::kSoundCreateLoop;
  Audio::kwSound* created = nullptr;
  context->createSound(created, path.c_str(), 0, static_cast<unsigned>(size), flags, 0);
  if (pushed) {
    // Undone in reverse order, and only if the push worked: the binding is removed before the
    // frame is popped.
    frame->bind(Core::kwPoolIdAudio, nullptr, "");
    memory->popMemoryPoolFrame();
  }
  if (created != nullptr) {
    // The old kit sound goes only once the new one exists, so a failed attempt leaves an earlier
    // sound in place.
    releaseKitSound();
    _kwSound = created;
    _ref = 1;
  } else {
    reportLoadFailure(sound, (kitFailureText(context->lastKitResult()) + outcome).c_str());
  }
  return 0;
}

// ---- Start-up and shut-down ----

void CSoundSystem::loadDataConfig() {
  CSoundSystemDataConfig* found = nullptr;
  if (Core::kwObjectDirectory* directory = loadFile(_globalSoundDataPath, _soundMemoryPool)) {
    // The first matching object of the file wins.
    for (int i = 0; i < directory->getObjectCount() && found == nullptr; ++i) {
      found = dynamic_cast<CSoundSystemDataConfig*>(directory->getObject(i));
    }
  }
  if (found == nullptr) {
    // Without a configuration in the file, a new object with the class's defaults takes its place.
    // Either way exactly one reference is held: the new object brings its own, and a found one
    // gets one added.
    found = static_cast<CSoundSystemDataConfig*>(
        CSoundSystemDataConfig::getClassMetaSafe()->createInstance(_soundMemoryPool));
  } else {
    Core::kwObjectAddRef(found);
  }
  // Released only after the new object has its reference, so the same object found again survives
  // the exchange.
  Core::kwObjectRelease(_dataConfig);
  _dataConfig = found;
}

void CSoundSystem::loadCollisionData() {
  Core::kwObjectDirectory* directory = loadFile(_collisionDataPath, _soundMemoryPool);
  if (directory == nullptr) return;
  CSoundCollisionData* last = nullptr;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    // Unlike loadDataConfig, this takes the last matching object. If the file or the object is
    // missing, the collision data already held stays.
    if (auto* data = dynamic_cast<CSoundCollisionData*>(directory->getObject(i))) last = data;
  }
  if (last == nullptr) return;
  Core::kwObjectAddRef(last);
  Core::kwObjectRelease(_collisionData);
  _collisionData = last;
}

// The framework calls this again while the layer has not started, so each step must stand being
// repeated.
void CSoundSystem::initialize() {
  installDefaultCallbacks();
  if (_soundMemoryPool == nullptr) _soundMemoryPool = Core::kwGetMemoryPool(Core::kwPoolIdAudio);
  const bool queueWasEnabled = _loadQueueEnabled;
  // Held for the whole start-up, so that banks registering while the files below load are
  // collected and handled together at the end.
  _loadQueueEnabled = true;
  loadDataConfig();
  CSoundSystemDataConfig defaults;
  // Refers to the loaded configuration or to the local defaults. It must not be used after the
  // shutdown call below, which releases _dataConfig.
  const CSoundSystemDataConfig& c = _dataConfig != nullptr ? *_dataConfig : defaults;
  if (_soundMemoryPoolTable != nullptr) sizeTable(_soundMemoryPoolTable, 32);
  // Created once and kept until shutdown; CSubSound::load pushes it to steer where a sample's
  // memory comes from.
  if (_memoryPoolFrame == nullptr && _soundMemoryPool != nullptr) {
    _memoryPoolFrame = Core::kwMemoryPoolFrame::create(_soundMemoryPool, Core::kwPoolIdBuiltinCount);
  }
  for (Core::kwFloatList* list : {_duckedVolumes, _targetDuckingVolumes, _duckedVolumesPreviousChange}) {
    if (list == nullptr) continue;
    list->setCount(0);
    list->setCapacity(64);
  }
  // The three lists run in parallel, and entry 0 is given to each: volume 1, target 1 and no
  // previous change.
  if (_duckedVolumes != nullptr) _duckedVolumes->append(1.0f);
  if (_targetDuckingVolumes != nullptr) _targetDuckingVolumes->append(1.0f);
  if (_duckedVolumesPreviousChange != nullptr) _duckedVolumesPreviousChange->append(0.0f);
  if (_bankLoadContextList != nullptr) {
    _bankLoadContextList->setCount(0);
    _bankLoadContextList->append(Core::kwStringRef(""));
    _bankLoadContextList->append(Core::kwStringRef(""));
  }
  const int defaultArchives = boundedCount(c._defaultAudioArchiveCount, kMaxArchiveCount, 32, "default archive count");
  const int specificArchives =
      boundedCount(c._specificAudioArchiveCount, kMaxArchiveCount, 128, "specific archive count");
  // Twice the count, so a table holding the expected number of banks is at most half full: the
  // fallbacks 32 and 128 give 64 and 256 slots.
  sizeTable(_defaultAudioArchives, 2 * defaultArchives);
  sizeTable(_specificAudioArchives, 2 * specificArchives);
  if (_soundInstances != nullptr) {
    _soundInstances->kwDataList::setCapacity(
        boundedCount(c._soundInstanceCount, kMaxInstanceCount, 128, "sound instance count"),
        static_cast<int>(sizeof(Core::kwObject*)));
  }
  sizeTable(_channelGroups, boundedCount(c._channelGroupCount, kMaxGroupCount, 128, "channel group count"));
  sizeTable(_soundGroups, boundedCount(c._soundGroupCount, kMaxGroupCount, 128, "sound group count"));
  if (_soundBankLoadQueue != nullptr) {
    // Room for the banks of both kinds at once, 160 with the fallback counts.
    _soundBankLoadQueue->kwDataList::setCapacity(defaultArchives + specificArchives, static_cast<int>(sizeof(Core::kwObject*)));
  }
  if (_collisionSoundDebounceList != nullptr) {
    const int materials = boundedCount(_materialCount, kMaxMaterialCount, 64, "material count");
    _collisionSoundDebounceList->setCount(0);
    _collisionSoundDebounceList->setCount(materials);
    for (Math::kwVec3f& entry : *_collisionSoundDebounceList) entry = Math::kwVec3f{0.0f, 0.0f, 0.0f};
  }
  Audio::kwAudioContext* context = Audio::kwAudioContext::getInstance();
  const int channels = boundedCount(c._channelCount, kMaxChannelCount, 128, "channel count");
  // Seconds to milliseconds, clamped first (NaN gives 0).
  const double ms = static_cast<double>(c._streamBufferLength) * 1000.0;
  // Converting a double beyond the int range is undefined, hence the clamp. 0.4 seconds gives 400,
  // while 0.0005 gives 0 and is refused below.
  const int bufferMs = ms > 0.0 ? (ms < 2147483647.0 ? static_cast<int>(ms) : 2147483647) : 0;
  // Settings no kit can start with (one damaged data section gives them):
  // the layer stays off for good, and says so once.
  const bool noChannels = channels < 1;
  // A channel count of 0 passes boundedCount but is refused here; a negative one has already been
  // replaced by the fallback.
  if (noChannels || bufferMs < 1) {
    if (!_startRefused) {
      Core::kwReportError("CSoundSystem: the global sound data's %s is %g, which the audio context cannot start with; the "
                          "sound layer stays off.",
                          noChannels ? "_channelCount" : "_streamBufferLength",
                          noChannels ? static_cast<double>(c._channelCount) : static_cast<double>(c._streamBufferLength));
    }
    // Ends the framework's retries, because SoundSystem::isInitialized answers true for a refused
    // start.
    _startRefused = true;
  } else if (context != nullptr) {
    // The context's settings have to be in place before its initialize call.
    context->_maxChannels = channels;
    context->_streamBufferUnits = Audio::kUnitsMs;
    context->_streamBufferSize = bufferMs;
    context->_useRightHanded = true;
    context->_maxInputChannels = 10;
    context->_usePrologic = _usePrologic;
    if (context->initialize() == 0) {
      _initialized = true;
      // Start-up worked, so a later failure may be reported again.
      _startFailureReported = false;
      context->set3DSettings(1.0f, 1.0f, 1.0f);
      context->set3DListenerCount(1);
    } else if (context->lastKitResult() == ak::kErrMemory) {
      // The mixer's own blocks do not fit the volatile budget: no later
      // frame fits them either.
      Core::kwReportError("CSoundSystem: the audio kit's mixer blocks do not fit %s; the sound layer stays off.",
                          Audio::kwAudioContext::describePool(context->poolForId(Core::kwPoolIdAudioVolatile)).c_str());
      _startRefused = true;
      _startFailureReported = true;
    }
  }
  if (_initialized) {
    // These loads run with _initialized already true, which registerBank requires before it queues
    // a bank that arrives meanwhile.
    loadChannelGroups();
    loadSoundGroups();
    loadCollisionData();
    if (_dsp != nullptr) Audio::kwAudioContext::releaseDsp(_dsp);
    _dsp = nullptr;
    createOutputMeter();
    Core::kwObjectRelease(_interpolator);
    _interpolator =
        static_cast<CSoundInterpolator*>(CSoundInterpolator::getClassMetaSafe()->createInstance(_soundMemoryPool));
  } else {
    // Reported once: the framework tries again each frame.
    if (!_startRefused && !_startFailureReported) {
      Core::kwReportError("CSoundSystem: the audio context did not start; the sound layer stays off.");
    }
    _startFailureReported = true;
    // Takes back whatever this attempt set up, the memory pool included, so the next attempt
    // begins from the same state as the first.
    shutdown();
  }
  // Worked off while the queue still counts as held, so a bank that registers meanwhile joins the
  // queue instead of starting a second pass inside this one. After a failed start the call does
  // nothing.
  if (!queueWasEnabled) processSoundBankLoadQueue();
  _loadQueueEnabled = queueWasEnabled;
}

// Also serves a start-up that failed half-way, so every part is allowed to be missing.
void CSoundSystem::shutdown() {
  Core::kwObjectRelease(_interpolator);
  _interpolator = nullptr;
  _collisionBank.release();
  Core::kwObjectRelease(_collisionData);
  _collisionData = nullptr;
  unloadFile(_collisionDataPath);
  // The instances go before the banks that hold their samples, and start
  // no next sounds on their way out.
  for (CSoundInstanceList* list : {_soundInstances, _soundInstancesOutOfRange}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->getCount(); ++i) {
      if (CSoundInstance* instance = list->getAt(i)) instance->_nextSound.release();
    }
  }
  stopAllSounds();
  unloadAllAudioArchives();
  // Each group table is emptied before its file is unloaded, so that it does not go on holding
  // objects of that file.
  if (_soundGroups != nullptr) _soundGroups->clear();
  unloadFile(_soundGroupsPath);
  if (_channelGroups != nullptr) _channelGroups->clear();
  unloadFile(_channelGroupsPath);
  Core::kwObjectRelease(_dataConfig);
  _dataConfig = nullptr;
  unloadFile(_globalSoundDataPath);
  if (_dsp != nullptr) Audio::kwAudioContext::releaseDsp(_dsp);
  _dsp = nullptr;
  // Comes after the instances, the samples and the dsp have been given back, since they belong to
  // the running context.
  if (Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance()) context->shutdown();
  if (_soundBankLoadQueue != nullptr) _soundBankLoadQueue->removeAll();
  for (Core::kwStringInsensitiveNonRefObjectHashTable* table : {_defaultAudioArchives, _specificAudioArchives}) {
    // Catches entries that unloadAllAudioArchives left behind when a removal failed.
    if (table != nullptr) table->clear();
  }
  for (CSoundInstanceList* list :
       {_soundInstances, _soundInstancesToRemove, _soundInstancesOutOfRange, _soundInstancesOutOfRangeToRemove}) {
    if (list != nullptr) list->removeAll();
  }
  if (_bankLoadContextList != nullptr) _bankLoadContextList->setCount(0);
  if (_collisionSoundDebounceList != nullptr) _collisionSoundDebounceList->setCount(0);
  for (Core::kwFloatList* list : {_duckedVolumes, _targetDuckingVolumes, _duckedVolumesPreviousChange}) {
    if (list != nullptr) list->setCount(0);
  }
  // Released after the banks, because loading a sample needs this frame.
  Core::kwObjectRelease(_memoryPoolFrame);
  _memoryPoolFrame = nullptr;
  // A new start has to set the pool again, as loadSoundData does; otherwise initialize takes the
  // general audio pool.
  _soundMemoryPool = nullptr;
  if (_soundMemoryPoolTable != nullptr) _soundMemoryPoolTable->clear();
  // From here on ordinary banks are no longer queued or processed until a start succeeds.
  _initialized = false;
}
