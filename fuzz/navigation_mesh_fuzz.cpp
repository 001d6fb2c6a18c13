// libFuzzer target: any bytes as the data of a navigation-mesh info handed
// to a level's AI system; what the system accepts is then queried: the
// nearest polygon of two points and a path between them, the straight path
// and a raycast along it.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

#include <cstring>

#include "components/navigation/navigation_mesh_info.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/systems_level/ai_system.h"
#include "fuzz/framework_files_fuzz.h"

namespace {

AISystem* gSystem = nullptr;

void query(dtNavMeshQuery* query) {
  dtQueryFilter filter;
  const float extents[3] = {50.0f, 50.0f, 50.0f};
  const float start[3] = {1.0f, 0.0f, 1.0f};
  const float end[3] = {18.0f, 0.0f, 8.0f};
  dtPolyRef from = 0, to = 0;
  float a[3] = {}, b[3] = {};
  if (dtStatusFailed(query->findNearestPoly(start, extents, &filter, &from, a)) || from == 0) return;
  if (dtStatusFailed(query->findNearestPoly(end, extents, &filter, &to, b)) || to == 0) return;
  dtPolyRef path[64];
  int count = 0;
  if (dtStatusFailed(query->findPath(from, to, a, b, &filter, path, &count, 64)) || count == 0) return;
  float straight[64 * 3];
  unsigned char flags[64];
  dtPolyRef refs[64];
  int points = 0;
  query->findStraightPath(a, b, path, count, straight, flags, refs, &points, 64);
  float t = 0.0f, normal[3];
  dtPolyRef hit[64];
  int hits = 0;
  query->raycast(from, a, b, &filter, &t, normal, hit, &hits, 64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  gSystem = AISystem::instantiateFromPool(nullptr);
  if (gSystem != nullptr) gSystem->initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gSystem == nullptr) return 0;
  NavigationMeshInfo* info = NavigationMeshInfo::instantiateFromPool(nullptr);
  if (info == nullptr) return 0;
  if (info->_navData.allocateAligned(size > 0 ? size : 1, 16, Core::kwGetMemoryPool(Core::kwPoolIdDefault)) == 0) {
    if (size > 0) std::memcpy(info->_navData.getData(), data, size);
    info->_navDataSize = static_cast<int32_t>(size);
    // The bytes go while the mesh stays: it must not need them.
    const uint32_t status = gSystem->setNavigationMesh(info);
    Core::kwObjectRelease(info);
    info = nullptr;
    if (dtStatusSucceed(status) && gSystem->_navQuery != nullptr) query(gSystem->_navQuery);
    gSystem->clearNavigationMesh();
  }
  Core::kwObjectRelease(info);
  return 0;
}
