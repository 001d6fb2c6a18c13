#include "core/object/containers/text_sink.h"

#include "core/runtime/text/string_buf.h"

namespace Core {

namespace {
void appendToBuffer(void* user, const char* text) { static_cast<kwStringBuf*>(user)->append(text); }
}  // namespace

kwTextSink kwStringBufSink(kwStringBuf* buffer) {
  return buffer != nullptr ? kwTextSink{&appendToBuffer, buffer} : kwTextSink{nullptr, nullptr};
}

}  // namespace Core
