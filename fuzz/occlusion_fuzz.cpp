// libFuzzer target: occlusion data asked about boxes and quads. Input that
// starts with '<' is an object file (KWX text) whose kwOcclusionData
// objects are loaded (and checked as a load checks them); any other input
// fills one occlusion data directly: counts and root, the view record,
// planes with their depth ranges and tree nodes, raw from the bytes (so
// indices outside the lists and looping trees are reached), then the rest
// of the bytes are boxes, world matrices and quads to ask about. Data that
// fails its checks is asked too: the queries must stay in bounds and end.
//
// Input: the bytes described above.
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
#include "render/traversal/box_culling.h"

namespace {

int quietReports(int, const char*) { return 0; }

bool startEngine() {
  static const bool started = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Sg::kwOcclusionData::getClassMetaSafe();
    return true;
  }();
  return started;
}

// Bytes read in order; zeros once they run out.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  template <class T>
  T take() {
    T value{};
    if (at + sizeof(T) <= size) std::memcpy(&value, data + at, sizeof(T));
    at += sizeof(T);
    return value;
  }
  bool more() const { return at < size; }
};

Math::kwVec3f point(Reader& in) {
  const float x = in.take<float>(), y = in.take<float>(), z = in.take<float>();
  return Math::kwVec3f(x, y, z);
}

// Boxes (with a world matrix of a turn and a translation) and quads.
void ask(const Sg::kwOcclusionData& data, Reader& in) {
  for (int q = 0; q < 64 && in.more(); ++q) {
    if ((in.take<uint8_t>() & 1) == 0) {
      const Math::kwVec3f a = point(in), b = point(in);
      Math::kwMatrix44f w;
      w.makeRotation(in.take<float>(), Math::kwVec3f(0.0f, 1.0f, 0.0f));
      const Math::kwVec3f t = point(in);
      w.m[3][0] = t.x;
      w.m[3][1] = t.y;
      w.m[3][2] = t.z;
      (void)data.isBoxOccluded(a, b, w);
    } else {
      Math::kwVec3f quad[4];
      for (auto& p : quad) p = point(in);
      (void)data.isQuadVisible(quad);
    }
  }
}

void fill(Sg::kwOcclusionData& d, Reader& in) {
  d._numPlanes = in.take<int16_t>();
  d._numNodes = in.take<int16_t>();
  d._rootNode = in.take<int16_t>();
  d._boxEpsilon = in.take<float>();
  for (auto& v : d._viewInfo) v = Math::kwVec4f(in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>());
  // The first planes and nodes come from the input; the rest stay zero.
  const int planes = in.take<uint8_t>() % 40;
  for (int i = 0; i < planes; ++i) {
    d._planes[i] = Math::kwVec4f(in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>());
    d._planeMinZ[i] = in.take<float>();
    d._planeMaxZ[i] = in.take<float>();
  }
  const int nodes = in.take<uint8_t>() % 40;
  for (int i = 0; i < nodes; ++i) {
    d._nodes[i] = {in.take<int16_t>(), in.take<int16_t>(), in.take<int16_t>()};
    d._nodeMinZ[i] = in.take<float>();
    d._nodeMaxZ[i] = in.take<float>();
  }
  d._enabled = true;
  d.onFileLoaded();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!startEngine() || size > (1u << 20)) return 0;
  if (size > 0 && data[0] == '<') {
    const char* path = "ram:/fuzz_input.kwx";
    Core::kwFileContext* files = Core::kwFileContext::getInstance();
    if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0)
      return 0;
    auto* directory =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
      for (int i = 0; i < directory->getObjectCount(); ++i) {
        Core::kwObject* object = directory->getObject(i);
        if (object == nullptr || !object->getMeta()->isOfType(Sg::kwOcclusionData::getClassMetaSafe())) continue;
        // Boxes and quads from the file's own bytes.
        Reader in{data, size};
        ask(*static_cast<Sg::kwOcclusionData*>(object), in);
      }
    }
    Core::kwObjectRelease(directory);
    files->removeMemoryFile(path);
    return 0;
  }
  auto* d = static_cast<Sg::kwOcclusionData*>(Sg::kwOcclusionData::getClassMetaSafe()->createInstance(nullptr));
  if (d == nullptr) return 0;
  Reader in{data, size};
  fill(*d, in);
  ask(*d, in);
  d->release();
  return 0;
}
