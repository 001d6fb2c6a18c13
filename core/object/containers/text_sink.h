#pragma once

// Where the container item texts go: a function that appends one piece of
// text. bufferContainerItems writes into a string buffer through
// kwStringBufSink; tests and tools can collect the pieces elsewhere.

namespace Core {

class kwStringBuf;

struct kwTextSink {
  void (*append)(void* user, const char* text);
  void* user;

  void operator()(const char* text) const {
    if (append != nullptr && text != nullptr) append(user, text);
  }
};

// A sink appending to a string buffer (null buffer: a sink that drops).
kwTextSink kwStringBufSink(kwStringBuf* buffer);

}  // namespace Core
