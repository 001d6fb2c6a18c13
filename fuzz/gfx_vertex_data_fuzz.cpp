// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding vertex formats, vertex
// buffers, index buffers and index formats. The file is loaded, and every
// object of those classes that came out is used: locked and walked element
// by element, moved to the running platform, re-formatted, converted and
// byte-swapped.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/visual_context.h"

namespace {

using namespace Gfx;

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

bool started() {
  static const bool ready = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    kwRegisterStartupGraphicsClasses();
    kwIndexFormat::getClassMetaSafe();
    kwVertexFormat::getClassMetaSafe();
    return true;
  }();
  return ready;
}

// Every element of every vertex, unpacked.
unsigned walk(const kwVertexLock& lock) {
  unsigned sum = 0;
  if (lock._format == nullptr) return sum;
  const kwVertexElement* e = lock._format->getElements();
  for (int i = 0; i < lock._format->getElementCount(); ++i) {
    kwVertexElementAccessor at = lock.begin(e[i]._usage, e[i]._usageIndex);
    const kwVertexElementAccessor stop = lock.end(e[i]._usage, e[i]._usageIndex);
    for (; at._data != nullptr && at._data < stop._data; at._data += at._stride) {
      Math::kwVec4f v;
      at._unpack(v, at._data);
      sum += v.x == v.x ? 1u : 0u;
      if (at._stride == 0) break;
    }
  }
  return sum;
}

kwVertexFormat* floats() {
  static kwVertexFormat* format = [] {
    kwVertexElement e[4];
    e[0]._type = KW_VERTEX_TYPE_FLOAT4;
    e[0]._usage = KW_VERTEX_USAGE_POSITION;
    e[1]._type = KW_VERTEX_TYPE_SHORT2;
    e[1]._usage = KW_VERTEX_USAGE_TEXCOORD;
    e[1]._packTypeAndFracHint = 2;
    e[2]._type = KW_VERTEX_TYPE_UBYTE4N;
    e[2]._usage = KW_VERTEX_USAGE_BLENDWEIGHTS;
    e[2]._count = 3;
    auto* f = static_cast<kwVertexFormat*>(kwVertexFormat::getClassMetaSafe()->createInstance(nullptr));
    f->setElements(e);
    return f;
  }();
  return format;
}

void useVertexBuffer(kwVertexBuffer* buffer) {
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockRead) == 0) {
    walk(lock);
    buffer->unlock(lock);
  }
  buffer->swapByteOrder();
  buffer->setPlatformFormat(kwGetVertexFormatPlatform(KW_GFX_PLATFORM_QUERN));
  buffer->convertToFormat(floats());
  if (buffer->lock(lock, kwVertexLock::kLockRead) == 0) {
    walk(lock);
    buffer->unlock(lock);
  }
}

void useIndexBuffer(kwIndexBuffer* buffer) {
  kwIndexArrayLock lock;
  if (buffer->lock(lock, 0) == 0) {
    unsigned sum = 0;
    for (const uint8_t* p = lock._start; p < lock._end; ++p) sum += *p;
    (void)sum;
    buffer->unlock(lock);
  }
  buffer->swapIndexBytes();
  buffer->setPlatform(KW_GFX_PLATFORM_QUERN);
  buffer->convertFormat(kwIndexFormat::findByName("i8"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started() || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (auto* format = dynamic_cast<kwVertexFormat*>(object)) {
        format->setPlatformFormat(kwGetVertexFormatPlatform(KW_GFX_PLATFORM_QUERN));
      } else if (auto* vertices = dynamic_cast<kwVertexBuffer*>(object)) {
        useVertexBuffer(vertices);
      } else if (auto* indices = dynamic_cast<kwIndexBuffer*>(object)) {
        useIndexBuffer(indices);
      }
    }
  }
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  return 0;
}
