/*
 * Turns a sound's named file into float samples in one of two ways. decodeSample reads all of it
 * into memory, splitting a bundle into sub-sounds, while openStream leaves the decoder open behind
 * a StreamReader that keeps a moving window of frames. Both open a KitFile, check its first bytes
 * and let libsndfile pull data through callbacks that see just the chosen part of the file.
 * Samples and windows sit in KitBlock, which remembers how to free itself. A failed open or decode
 * comes back as a Result, whereas damage met later in a stream is kept as a flag on its reader.
 */
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audiokit/kit_objects.h"

// Samples are PCM WAV or Ogg Vorbis, decoded by libsndfile over the kit's
// file callbacks. A sound file that starts with "AKSB" is a bundle of
// sub-sounds, laid out little-endian:
//   bytes 0..3  "AKSB"
//   bytes 4..7  sub-sound count n (at most kMaxSubSounds)
//   then n entries of 8 bytes: offset (from the bundle's first byte) and
//   length of one sub-sound file (each a WAV or Ogg file of its own).

namespace ak {

namespace {

constexpr uint32_t kMaxSubSounds = 1024;
// Decoded samples of one sound at most (64 MiB of floats): a small
// compressed file can claim or decode to far more.
constexpr uint64_t kMaxSampleValues = uint64_t{1} << 24;
constexpr int kMaxRate = 384000;

// libsndfile's virtual IO over a kit file.
sf_count_t vioLength(void* user) { return static_cast<sf_count_t>(static_cast<KitFile*>(user)->length()); }
// Positions count inside the window, not the real file. The end itself is a valid target: with a
// length of 100, SEEK_END and offset 0 give 100, while offset 1 gives -1 and leaves the position
// alone.
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<KitFile*>(user);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(file->position());
  if (whence == SEEK_END) base = static_cast<int64_t>(file->length());
  const int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > file->length()) return -1;
  if (!file->seek(static_cast<uint64_t>(target))) return -1;
  return target;
}
sf_count_t vioRead(void* ptr, sf_count_t count, void* user) {
  if (count <= 0) return 0;
  return static_cast<sf_count_t>(static_cast<KitFile*>(user)->read(ptr, static_cast<size_t>(count)));
}
sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t vioTell(void* user) { return static_cast<sf_count_t>(static_cast<KitFile*>(user)->position()); }

SF_VIRTUAL_IO gVirtualIo = {&vioLength, &vioSeek, &vioRead, &vioWrite, &vioTell};

// The formats the project stores: PCM (or float) WAV (RIFF, or RF64 for
// large files) and Ogg Vorbis.
bool isAcceptedFormat(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  const int sub = format & SF_FORMAT_SUBMASK;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) {
    return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 ||
           sub == SF_FORMAT_FLOAT;
  }
  return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
}

// Runs before these values size a buffer or index a fixed array of kMaxInputChannels floats. A
// frame count of 0 passes, since decodeWhole does not rely on it; openStream refuses it
// separately.
bool isAcceptedInfo(const SF_INFO& info) {
  return isAcceptedFormat(info.format) && info.channels >= 1 && info.channels <= kMaxInputChannels && info.samplerate >= 1 &&
         info.samplerate <= kMaxRate && info.frames >= 0;
}

// The containers the formats above come in: anything else is refused before
// libsndfile sees it (it would try every format it knows on damaged data).
bool hasAcceptedMagic(KitFile& file) {
  unsigned char magic[4] = {};
  // A file shorter than four bytes fails here. The position goes back to 0 either way, so the
  // decoder starts at the head of the window.
  const bool read = file.seek(0) && file.read(magic, sizeof magic) == sizeof magic;
  if (!file.seek(0) || !read) return false;
  return std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0 || std::memcmp(magic, "OggS", 4) == 0;
}

// Builds the number byte by byte, so neither the machine's byte order nor alignment matters: the
// bytes 10 00 01 00 (hex) give 0x00010010.
uint32_t readLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Decodes the whole file window into sound->data.
Result decodeWhole(KitFile& file, Sound* sound) {
  if (!hasAcceptedMagic(file)) return kErrFormat;
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&gVirtualIo, SFM_READ, &info, &file);
  if (sf == nullptr) return kErrFormat;
  if (!isAcceptedInfo(info)) {
    sf_close(sf);
    return kErrFormat;
  }
  const auto channels = static_cast<uint64_t>(info.channels);
  // The header's frame count is only a first guess for the buffer; the
  // decode reads until the data ends, within the bound.
  uint64_t capacity = static_cast<uint64_t>(info.frames);
  // A stereo header claiming 10000000 frames would need 20000000 values, over the 16777216
  // allowed, so the first block is cut to 8388608 frames. The floor of 1024 gives the doubling
  // below a start even when the header says 0.
  if (capacity * channels > kMaxSampleValues) capacity = kMaxSampleValues / channels;
  if (capacity < 1024) capacity = 1024;
  KitBlock block;
  if (!block.allocateFloats(capacity * channels, kMemorySampleData)) {
    sf_close(sf);
    return kErrMemory;
  }
  uint64_t frames = 0;
  Result result = kOk;
  for (;;) {
    // A full block does not show that the data has ended, just that there is no room left to find
    // out. It is doubled and the loop reads on until libsndfile returns nothing.
    if (frames == capacity) {
      if ((capacity * 2) * channels > kMaxSampleValues) {
        // One more frame would pass the bound: refuse the sample unless it
        // has ended exactly here.
        float probe[kMaxInputChannels];
        if (sf_readf_float(sf, probe, 1) > 0) result = kErrMemory;
        break;
      }
      KitBlock bigger;
      if (!bigger.allocateFloats(capacity * 2 * channels, kMemorySampleData)) {
        result = kErrMemory;
        break;
      }
      std::memcpy(bigger.floats(), block.floats(), frames * channels * sizeof(float));
      capacity *= 2;
      block.reset();
      block.swapWith(bigger);
    }
    const sf_count_t got = sf_readf_float(sf, block.floats() + frames * channels, static_cast<sf_count_t>(capacity - frames));
    if (got <= 0) break;
    frames += static_cast<uint64_t>(got);
  }
  // libsndfile can take a failed file callback for the end of the data, so the file's own flag is
  // checked too; otherwise a read error would pass as a shorter sound.
  if (result == kOk && (sf_error(sf) != SF_ERR_NO_ERROR || file.failed())) result = kErrFormat;
  sf_close(sf);
  if (result != kOk) return result;
  if (frames == 0) return kErrFormat;
  sound->channels = info.channels;
  sound->rate = info.samplerate;
  sound->frames = frames;
  sound->data.swapWith(block);
  return kOk;
}

}  // namespace

// ---- Kit memory blocks ----

bool KitBlock::allocateFloats(size_t count, unsigned type) {
  // Empties the block first, so after a failure it holds nothing rather than its old content. A
  // count of 0 succeeds with no memory behind it.
  reset();
  if (count == 0) return true;
  if (count > SIZE_MAX / sizeof(float)) return false;
  FreeCallback freeWith = nullptr;
  void* block = kitAllocateWith(count * sizeof(float), type, &freeWith);
  if (block == nullptr) return false;
  std::memset(block, 0, count * sizeof(float));
  _block = block;
  _count = count;
  _type = type;
  // Kept with the block because the process-wide callbacks may be replaced while it lives: reset
  // must free with the partner of this allocation, or with std::free when this is null.
  _freeWith = freeWith;
  return true;
}

void KitBlock::reset() {
  if (_block != nullptr) {
    if (_freeWith != nullptr) {
      _freeWith(_block, _type);
    } else {
      std::free(_block);
    }
  }
  _block = nullptr;
  _count = 0;
}

// ---- Kit files ----

Result KitFile::open(const FileSystem& fs, const char* name, unsigned offset, unsigned length) {
  // Closes before the new callbacks are stored, as an old handle has to go back through the _fs it
  // came from.
  close();
  _fs = fs;
  _failed = false;
  if (name == nullptr) return kErrInvalidParam;
  unsigned size = 0;
  if (fs.open != nullptr) {
    Result r = fs.open(name, 0, &size, &_handle, &_user);
    if (r != kOk) {
      _handle = nullptr;
      return r;
    }
  } else {
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return kErrFileNotFound;
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul) {
      std::fclose(f);
      return kErrFileBad;
    }
    size = static_cast<unsigned>(end);
    _stdio = f;
  }
  // A length of 0 means up to the file's end. With a size of 1000, offset 200 and length 0 give a
  // window of 800 bytes, while offset 900 and length 200 would end at 1100 and are refused.
  if (offset > size || (length != 0 && static_cast<uint64_t>(offset) + length > size)) {
    close();
    return kErrFileBad;
  }
  _base = offset;
  _length = length != 0 ? length : size - offset;
  _position = 0;
  // Matches no real position, so the first read seeks to the window's start.
  _filePosition = UINT64_MAX;
  return kOk;
}

void KitFile::close() {
  if (_handle != nullptr && _fs.close != nullptr) _fs.close(_handle, _user);
  if (_stdio != nullptr) std::fclose(static_cast<FILE*>(_stdio));
  _handle = nullptr;
  _user = nullptr;
  _stdio = nullptr;
}

// Moves just the logical position. The real file is moved by the next read, and only if it stands
// somewhere else.
bool KitFile::seek(uint64_t position) {
  if (position > _length) return false;
  _position = position;
  return true;
}

size_t KitFile::read(void* buffer, size_t size) {
  if (_position >= _length) return 0;
  if (size > _length - _position) size = static_cast<size_t>(_length - _position);
  if (size == 0) return 0;
  const uint64_t at = _base + _position;
  size_t got = 0;
  if (_stdio != nullptr) {
    FILE* f = static_cast<FILE*>(_stdio);
    if (_filePosition != at && std::fseek(f, static_cast<long>(at), SEEK_SET) != 0) {
      _failed = true;
      return 0;
    }
    got = std::fread(buffer, 1, size, f);
  } else if (_handle != nullptr && _fs.read != nullptr) {
    if (_filePosition != at) {
      if (_fs.seek == nullptr || _fs.seek(_handle, static_cast<unsigned>(at), _user) != kOk) {
        _failed = true;
        return 0;
      }
    }
    unsigned n = 0;
    const Result r = _fs.read(_handle, buffer, static_cast<unsigned>(size), &n, _user);
    // An end-of-file result is an ordinary short read; other errors set the flag that decodeWhole
    // looks at. The count is then cut to the size asked for, so the position cannot pass the end
    // of the window.
    if (r != kOk && r != kErrFileEof) _failed = true;
    got = n <= size ? n : size;
  }
  _position += got;
  _filePosition = at + got;
  return got;
}

// ---- Streams ----

StreamReader::~StreamReader() {
  // The decoder reads through the file member, so it is closed while that still exists. The budget
  // gets its bytes back after the window is freed, not while the memory is still held.
  if (sndfile != nullptr) sf_close(static_cast<SNDFILE*>(sndfile));
  window.reset();
  if (budget != nullptr) budget->giveStream(reserved);
}

// Before the limits, 200 ms at 44100 Hz is 8820 frames, and 65536 bytes of stereo floats is 65536
// / 8 = 8192 frames. The stream's own length is applied last, so a short sound may get less than
// the least window.
uint64_t streamWindowFrames(const StreamWindowRule& rule, uint64_t frames, int rate, int channels) {
  uint64_t wanted = 0;
  if (rule.bufferUnit == kTimeUnitMs) {
    wanted = uint64_t{rule.bufferSize} * static_cast<uint64_t>(rate > 0 ? rate : 0) / 1000;
  } else if (rule.bufferUnit == kTimeUnitPcm) {
    wanted = rule.bufferSize;
  } else {
    wanted = rule.bufferSize / (sizeof(float) * static_cast<uint64_t>(channels > 0 ? channels : 1));
  }
  wanted = std::clamp(wanted, kLeastStreamWindowFrames, kMaxStreamWindowFrames);
  return std::min(wanted, frames);
}

// The result points into the window, so the next call may overwrite it. The decoder stands at
// windowStart + windowLength: going on from there needs no seek, while another frame outside the
// window does.
const float* StreamReader::frame(uint64_t i) {
  if (i >= frames || damaged) return nullptr;
  const auto ch = static_cast<uint64_t>(channels);
  if (i >= windowStart && i < windowStart + windowLength) return window.floats() + (i - windowStart) * ch;
  auto* sf = static_cast<SNDFILE*>(sndfile);
  if (i != windowStart + windowLength) {
    if (sf_seek(sf, static_cast<sf_count_t>(i), SEEK_SET) < 0) {
      damaged = true;
      return nullptr;
    }
  }
  // Refill the window from frame i on.
  windowStart = i;
  windowLength = 0;
  const uint64_t want = frames - i < windowFrames ? frames - i : windowFrames;
  while (windowLength < want) {
    const sf_count_t got =
        sf_readf_float(sf, window.floats() + windowLength * ch, static_cast<sf_count_t>(want - windowLength));
    if (got <= 0) break;
    windowLength += static_cast<uint64_t>(got);
  }
  if (windowLength == 0) {
    // The header promised more than the data holds.
    damaged = true;
    return nullptr;
  }
  return window.floats();
}

Result openStream(const FileSystem& fs, Sound* sound, const StreamWindowRule& rule) {
  auto* reader = new (std::nothrow) StreamReader;
  if (reader == nullptr) return kErrMemory;
  Result r = reader->file.open(fs, sound->name.c_str(), sound->offset, sound->length);
  if (r != kOk) {
    delete reader;
    return r;
  }
  if (!hasAcceptedMagic(reader->file)) {
    delete reader;
    return kErrFormat;
  }
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&gVirtualIo, SFM_READ, &info, &reader->file);
  if (sf == nullptr) {
    delete reader;
    return kErrFormat;
  }
  // From here the reader owns the decoder, so deleting it on a later failure closes both.
  reader->sndfile = sf;
  if (!isAcceptedInfo(info) || info.frames <= 0 ||
      static_cast<uint64_t>(info.frames) > (uint64_t{1} << 40)) {
    delete reader;
    return kErrFormat;
  }
  reader->channels = info.channels;
  reader->frames = static_cast<uint64_t>(info.frames);
  // The window: what the setting asks, never more than the stream holds,
  // and what the budget has room for (a smaller window only reads more
  // often).
  const auto frameBytes = static_cast<uint64_t>(sizeof(float)) * static_cast<uint64_t>(info.channels);
  uint64_t windowFrames = streamWindowFrames(rule, reader->frames, info.samplerate, info.channels);
  if (rule.budget != nullptr) {
    const uint64_t least = std::min(windowFrames, kLeastStreamWindowFrames);
    windowFrames = rule.budget->reserveStreamFrames(least, windowFrames, frameBytes);
    if (windowFrames == 0) {
      delete reader;
      return kErrMemory;
    }
    // Set only once the reservation has succeeded, since the destructor gives back the reserved
    // bytes whenever a budget is set.
    reader->budget = rule.budget;
    reader->reserved = windowFrames * frameBytes;
  }
  if (!reader->window.allocateFloats(windowFrames * static_cast<uint64_t>(info.channels), kMemoryStreamDecode)) {
    delete reader;
    return kErrMemory;
  }
  reader->windowFrames = windowFrames;
  // Fills the window and proves that the data decodes, so a header with no samples behind it fails
  // at open and not in the mixer.
  const float* first = reader->frame(0);
  if (first == nullptr) {
    delete reader;
    return kErrFormat;
  }
  std::memcpy(reader->firstFrame, first, sizeof(float) * static_cast<size_t>(info.channels));
  sound->channels = info.channels;
  sound->rate = info.samplerate;
  sound->frames = reader->frames;
  sound->reader = reader;
  return kOk;
}

Result decodeSample(const FileSystem& fs, Sound* sound) {
  KitFile file;
  Result r = file.open(fs, sound->name.c_str(), sound->offset, sound->length);
  if (r != kOk) return r;
  unsigned char head[8] = {};
  const size_t got = file.read(head, sizeof head);
  if (got >= 4 && std::memcmp(head, "AKSB", 4) == 0) {
    if (got < 8) return kErrFormat;
    const uint32_t count = readLe32(head + 4);
    // The table must fit the file before memory is taken for it: 3 sub-sounds need 8 + 3 * 8 = 32
    // bytes.
    if (count == 0 || count > kMaxSubSounds || 8 + uint64_t{count} * 8 > file.length()) return kErrFormat;
    std::vector<unsigned char> table(count * 8u);
    if (file.read(table.data(), table.size()) != table.size()) return kErrFormat;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = readLe32(&table[i * 8u]);
      const uint32_t length = readLe32(&table[i * 8u + 4]);
      if (length == 0 || uint64_t{offset} + length > file.length()) return kErrFormat;
      auto* sub = new (std::nothrow) Sound;
      if (sub == nullptr) return kErrMemory;
      sub->system = sound->system;
      sub->name = sound->name;
      sub->mode = sound->mode;
      // Entries count from the bundle's start, but a sub-sound is opened from the start of the
      // real file: a bundle at 4096 with entry offset 32 gives 4128.
      sub->offset = sound->offset + offset;
      sub->length = length;
      sub->parent = sound;
      sub->group = sound->group;
      sound->subSounds.push_back(sub);
      KitFile subFile;
      r = subFile.open(fs, sub->name.c_str(), sub->offset, sub->length);
      if (r == kOk) r = decodeWhole(subFile, sub);
      if (r != kOk) return r;  // the caller frees the sub-sounds made so far
    }
    // The bundle holds no samples of its own, and playSound refuses a sound of 0 frames; its
    // sub-sounds are what can be played.
    sound->channels = 0;
    sound->frames = 0;
    sound->rate = sound->subSounds[0]->rate;
    return kOk;
  }
  if (!file.seek(0)) return kErrFormat;
  return decodeWhole(file, sound);
}

}  // namespace ak
