/*
 * Turns stream calls into blocking work items of the file context and keeps the position itself,
 * passing an explicit offset with each read or write. A successful open supplies the descriptor
 * that transfer and close need. Each returned item is asked for its status before it is released.
 */
#include "core/io/file.h"

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"

namespace Core {

namespace {
constexpr uint64_t kLargestItem = 0x80000000u;  // bytes per work item
}

kwFile::~kwFile() {
  if (_file != nullptr) close();
}

void kwFile::userRelease() {
  // close clears _file, so the destructor finds nothing left to close afterwards.
  if (_file != nullptr) close();
  kwStorageObject::userRelease();
}

int kwFile::open(const char* path, int mode) {
  if (_file != nullptr) close();
  _mode = mode;
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return 1;
  kwFileWorkItem* item = context->open(path, mode & 3, &_file, true);
  _lastStatus = item != nullptr ? item->getStatus() : static_cast<int>(kFileStatusNoDevice);
  kwObjectRelease(item);
  if (_lastStatus != kFileStatusDone) {
    // Whatever descriptor a failed open left in _file is let go, so isOpen reports false.
    kwObjectRelease(_file);
    _file = nullptr;
    return 1;
  }
  _offset = 0;
  return 0;
}

void kwFile::attachDescriptor(kwFileDescriptor* file, int mode) {
  // Taking the new reference first keeps the descriptor alive when the same one is attached again.
  kwObjectAddRef(file);
  kwObjectRelease(_file);
  _file = file;
  _mode = mode;
  _offset = file != nullptr ? 0 : -1;
}

int kwFile::close() {
  _offset = -1;
  if (_file == nullptr) return 1;
  kwFileContext* context = kwFileContext::getInstance();
  kwFileWorkItem* item = context != nullptr ? context->close(_file, true) : nullptr;
  _lastStatus = item != nullptr ? item->getStatus() : static_cast<int>(kFileStatusNoDevice);
  kwObjectRelease(item);
  // The descriptor goes even when closing failed, so a second close returns 1 without a work item.
  kwObjectRelease(_file);
  _file = nullptr;
  return _lastStatus == kFileStatusDone ? 0 : 1;
}

uint64_t kwFile::transfer(void* buffer, uint64_t size, bool writing) {
  if (_file == nullptr || _offset < 0) return 0;
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return 0;
  uint64_t total = 0;
  while (total < size) {
    const uint64_t left = size - total;
    // A 5 GiB request becomes pieces of 2, 2 and 1 GiB; the limit also keeps the cast to 32 bits
    // lossless.
    const uint32_t piece = static_cast<uint32_t>(left < kLargestItem ? left : kLargestItem);
    char* at = static_cast<char*>(buffer) + total;
    const uint64_t offset = static_cast<uint64_t>(_offset);
    kwFileWorkItem* item = writing ? context->write(_file, at, piece, offset, true)
                                   : context->read(_file, at, piece, offset, true);
    if (item == nullptr) {
      _lastStatus = kFileStatusNoDevice;
      break;
    }
    _lastStatus = item->getStatus();
    // A failed item moved nothing the caller may count on.
    const uint32_t moved = _lastStatus == kFileStatusDone ? item->getBytesProcessed() : 0;
    item->release();
    total += moved;
    _offset += static_cast<int64_t>(moved);
    // A short piece means the end of the file or a failure, so the loop stops; a failed item
    // counts as 0 and leaves _offset in place.
    if (moved < piece) break;
  }
  return total;
}

uint64_t kwFile::read(void* buffer, uint64_t size) { return transfer(buffer, size, false); }

uint64_t kwFile::write(const void* buffer, uint64_t size) {
  return transfer(const_cast<void*>(buffer), size, true);
}

int kwFile::seek(int64_t offset, int origin) {
  if (_file == nullptr) return 1;
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = _offset; break;
    case 2: base = static_cast<int64_t>(_file->_size); break;
    default: return 1;
  }
  // With a size of 100, offset -10 from origin 2 gives 90 and +10 gives 110: a position beyond the
  // end is accepted.
  const int64_t result = base + offset;
  if (result < 0) return 1;
  _offset = result;
  return 0;
}

uint64_t kwFile::getSize() const { return _file != nullptr ? _file->_size : 0; }

const char* kwFile::getPath() const { return _file != nullptr ? _file->_path.c_str() : ""; }

}  // namespace Core
