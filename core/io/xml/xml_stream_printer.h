#pragma once

#include <cstddef>

#include "core/io/xml/xml_document.h"

// The output side of kwXmlDocument::writeTo and save: the printer's
// characters gather in a buffer of kwXmlDocument::kOutputBufferSize bytes
// (from "Temporary", else the system heap), which goes to the write
// function whenever it is full and once more at the end.
//
// A write that moves fewer bytes than given makes the printer fail: it stops
// writing, drops what follows, and finish() returns 1.

namespace Core {

class kwMemoryPool;

class kwXmlStreamPrinter {
 public:
  // The output iterator handed to the printer. Copies share the printer.
  class iterator {
   public:
    explicit iterator(kwXmlStreamPrinter* printer) : _printer(printer) {}
    iterator& operator*() { return *this; }
    iterator& operator++() { return *this; }
    iterator operator++(int) { return *this; }
    iterator& operator=(char c) {
      _printer->put(c);
      return *this;
    }

   private:
    kwXmlStreamPrinter* _printer;
  };

  kwXmlStreamPrinter(kwXmlWriteFunction write, void* user);
  ~kwXmlStreamPrinter();
  kwXmlStreamPrinter(const kwXmlStreamPrinter&) = delete;
  kwXmlStreamPrinter& operator=(const kwXmlStreamPrinter&) = delete;

  // False when the buffer could not be had.
  bool isReady() const { return _buffer != nullptr; }
  iterator begin() { return iterator(this); }
  void put(char c) {
    if (_used == kwXmlDocument::kOutputBufferSize) flush();
    if (!_failed) _buffer[_used++] = c;
  }
  // Writes what is left; 0 when every byte was written.
  int finish();
  bool hasFailed() const { return _failed; }

 private:
  void flush();

  kwXmlWriteFunction _write;
  void* _user;
  kwMemoryPool* _pool = nullptr;
  char* _buffer = nullptr;
  size_t _used = 0;
  bool _failed = false;
};

}  // namespace Core
