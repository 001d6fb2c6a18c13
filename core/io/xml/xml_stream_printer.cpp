/*
 * Gathers printed characters in a fixed buffer, passes them to a write function, and remembers a
 * failure until finish() returns it.
 */
#include "core/io/xml/xml_stream_printer.h"

#include <cstdlib>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

kwXmlStreamPrinter::kwXmlStreamPrinter(kwXmlWriteFunction write, void* user) : _write(write), _user(user) {
  _pool = kwGetMemoryPool(kwPoolIdTemporary);
  _buffer = static_cast<char*>(_pool != nullptr ? _pool->allocate(kwXmlDocument::kOutputBufferSize)
                                                : std::malloc(kwXmlDocument::kOutputBufferSize));
  _failed = _buffer == nullptr || _write == nullptr;
}

kwXmlStreamPrinter::~kwXmlStreamPrinter() {
  if (_buffer == nullptr) return;
  if (_pool != nullptr) {
    _pool->free(_buffer);
  } else {
    std::free(_buffer);
  }
}

void kwXmlStreamPrinter::flush() {
  // _failed is tested first, so a missing buffer or write function is never used. Once set, it
  // stays set, and later flushes only discard.
  if (!_failed && _used > 0 && _write(_user, _buffer, _used) != _used) _failed = true;
  _used = 0;
}

int kwXmlStreamPrinter::finish() {
  flush();
  return _failed ? 1 : 0;
}

}  // namespace Core
