#include "framework/systems_level/ai_system.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>
#include <RecastAlloc.h>

#include <cstring>
#include <new>

#include "components/navigation/navigation_mesh_info.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/level/level.h"

static_assert(sizeof(dtQueryFilter) == kAiNavFilterSize && alignof(dtQueryFilter) <= kAiNavFilterAlignment,
              "the inline filter holds the navigation library's query filter");

KW_REGISTER_CLASS(AISystem, KW_FIELDS_AISystem)
KW_REGISTER_CLASS(kwCollaborativeDiffusionMap, KW_FIELDS_kwCollaborativeDiffusionMap)

Math::kwVec3f AISystem::_polyPickExt(2.0f, 4.0f, 2.0f);

namespace {

// The framework pool that navigation memory comes from.
constexpr int kNavigationPoolId = 44;

void* detourAlloc(size_t size, dtAllocHint hint) { return AISystem::navigationAlloc(size, static_cast<int>(hint)); }
void* recastAlloc(size_t size, rcAllocHint hint) { return AISystem::navigationAlloc(size, static_cast<int>(hint)); }

const dtQueryFilter* filterOf(const unsigned char* bytes) {
  return std::launder(reinterpret_cast<const dtQueryFilter*>(bytes));
}

// The largest coordinate magnitude of sound data (engine units).
constexpr float kMaxCoordinate = 1.0e7f;
// The smallest width and depth of a sound tile (engine units).
constexpr float kMinTileExtent = 0.5f;

// Whether the data is one whole tile of this library's mesh format whose
// parts all lie inside the data and refer only to one another. Detour itself
// trusts the data it is given, so nothing else reaches it.
bool isSoundTile(const unsigned char* data, size_t size) {
  if (data == nullptr || size < sizeof(dtMeshHeader)) return false;
  if (reinterpret_cast<uintptr_t>(data) % alignof(dtMeshHeader) != 0) return false;
  const auto* header = reinterpret_cast<const dtMeshHeader*>(data);
  if (header->magic != DT_NAVMESH_MAGIC || header->version != DT_NAVMESH_VERSION) return false;
  const int counts[] = {header->polyCount,       header->vertCount,       header->maxLinkCount,
                        header->detailMeshCount, header->detailVertCount, header->detailTriCount,
                        header->bvNodeCount,     header->offMeshConCount, header->offMeshBase};
  for (int count : counts) {
    if (count < 0) return false;
  }
  auto align4 = [](uint64_t n) { return (n + 3) & ~uint64_t{3}; };
  const uint64_t headerSize = align4(sizeof(dtMeshHeader));
  const uint64_t vertsSize = align4(sizeof(float) * 3 * uint64_t(header->vertCount));
  const uint64_t polysSize = align4(sizeof(dtPoly) * uint64_t(header->polyCount));
  const uint64_t linksSize = align4(sizeof(dtLink) * uint64_t(header->maxLinkCount));
  const uint64_t detailMeshesSize = align4(sizeof(dtPolyDetail) * uint64_t(header->detailMeshCount));
  const uint64_t detailVertsSize = align4(sizeof(float) * 3 * uint64_t(header->detailVertCount));
  const uint64_t detailTrisSize = align4(4 * uint64_t(header->detailTriCount));
  const uint64_t bvTreeSize = align4(sizeof(dtBVNode) * uint64_t(header->bvNodeCount));
  const uint64_t offMeshSize = align4(sizeof(dtOffMeshConnection) * uint64_t(header->offMeshConCount));
  const uint64_t total = headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize +
                         detailTrisSize + bvTreeSize + offMeshSize;
  if (total > size) return false;
  if (header->offMeshBase > header->polyCount || header->detailMeshCount > header->polyCount) return false;
  if (uint64_t(header->offMeshBase) + uint64_t(header->offMeshConCount) > uint64_t(header->polyCount)) return false;

  const unsigned char* at = data + headerSize + vertsSize;
  const auto* polys = reinterpret_cast<const dtPoly*>(at);
  at += polysSize + linksSize;
  const auto* details = reinterpret_cast<const dtPolyDetail*>(at);
  at += detailMeshesSize + detailVertsSize;
  const unsigned char* detailTris = at;
  at += detailTrisSize;
  const auto* nodes = reinterpret_cast<const dtBVNode*>(at);
  at += bvTreeSize;
  const auto* offMesh = reinterpret_cast<const dtOffMeshConnection*>(at);

  // Coordinates the library computes with: finite, and small enough that
  // squared distances between them stay finite (a NaN or infinite distance
  // leaves its closest-point searches without a point).
  auto coordinatesSound = [](const float* v, uint64_t count) {
    for (uint64_t k = 0; k < count; ++k) {
      if (!(v[k] >= -kMaxCoordinate && v[k] <= kMaxCoordinate)) return false;
    }
    return true;
  };
  const float headerFloats[] = {header->walkableHeight, header->walkableRadius, header->walkableClimb,
                                header->bmin[0],       header->bmin[1],        header->bmin[2],
                                header->bmax[0],       header->bmax[1],        header->bmax[2]};
  if (!coordinatesSound(headerFloats, 9)) return false;
  if (!(header->bvQuantFactor >= 0.0f && header->bvQuantFactor <= kMaxCoordinate)) return false;
  for (int k = 0; k < 3; ++k) {
    if (header->bmin[k] > header->bmax[k]) return false;
  }
  // The tile's width and depth are the library's grid step: a query visits
  // every grid cell its box covers, so a tiny tile makes every query endless.
  if (header->bmax[0] - header->bmin[0] < kMinTileExtent || header->bmax[2] - header->bmin[2] < kMinTileExtent) {
    return false;
  }
  const auto* verts = reinterpret_cast<const float*>(data + headerSize);
  if (!coordinatesSound(verts, 3 * uint64_t(header->vertCount))) return false;

  for (int i = 0; i < header->polyCount; ++i) {
    const dtPoly& poly = polys[i];
    const bool offMeshPoly = poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
    if (poly.vertCount > DT_VERTS_PER_POLYGON || poly.vertCount < (offMeshPoly ? 2 : 3)) return false;
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= header->vertCount) return false;
      const unsigned short nei = poly.neis[j];
      if (nei != 0 && (nei & DT_EXT_LINK) == 0 && nei > header->polyCount) return false;
    }
    if (offMeshPoly != (i >= header->offMeshBase)) return false;
    if (!offMeshPoly && i >= header->detailMeshCount) return false;
  }
  const auto* detailVerts = reinterpret_cast<const float*>(data + headerSize + vertsSize + polysSize + linksSize +
                                                           detailMeshesSize);
  if (!coordinatesSound(detailVerts, 3 * uint64_t(header->detailVertCount))) return false;
  for (int i = 0; i < header->detailMeshCount; ++i) {
    const dtPolyDetail& detail = details[i];
    // Every ground polygon has triangles: the library's height and edge
    // searches read one.
    if (detail.triCount == 0) return false;
    if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(header->detailVertCount)) return false;
    if (uint64_t(detail.triBase) + detail.triCount > uint64_t(header->detailTriCount)) return false;
    const int corners = polys[i].vertCount + detail.vertCount;
    // The closest point outside a polygon lies on a boundary edge of its
    // triangles: the library needs one.
    bool boundary = false;
    for (unsigned t = 0; t < detail.triCount; ++t) {
      const unsigned char* tri = detailTris + 4 * (uint64_t(detail.triBase) + t);
      if (tri[0] >= corners || tri[1] >= corners || tri[2] >= corners) return false;
      for (int edge = 0; edge < 3; ++edge) boundary = boundary || (dtGetDetailTriEdgeFlags(tri[3], edge) & DT_DETAIL_EDGE_BOUNDARY) != 0;
    }
    if (!boundary) return false;
  }
  for (int i = 0; i < header->bvNodeCount; ++i) {
    // A leaf names a polygon; an inner node the count of nodes to skip.
    const int64_t index = nodes[i].i;
    if (index >= 0 ? index >= header->polyCount : -index > header->bvNodeCount) return false;
  }
  for (int i = 0; i < header->offMeshConCount; ++i) {
    if (offMesh[i].poly != header->offMeshBase + i) return false;
    if (!coordinatesSound(offMesh[i].pos, 6) || !coordinatesSound(&offMesh[i].rad, 1) || offMesh[i].rad < 0.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace

AISystem::AISystem(Core::kwMemoryPool* pool) : GameSystem(pool) { ::new (static_cast<void*>(_filter)) dtQueryFilter(); }

AISystem::~AISystem() { clearNavigationMesh(); }

void AISystem::userRelease() {
  dtFreeNavMeshQuery(_navQuery);
  dtFreeNavMesh(_navMesh);
  _navQuery = nullptr;
  _navMesh = nullptr;
  GameSystem::userRelease();
}

void* AISystem::navigationAlloc(size_t size, int) {
  return Core::kwGetMemoryPool(kNavigationPoolId)->allocate(size);
}

void AISystem::navigationFree(void* block) {
  if (block == nullptr) return;
  Core::kwMemoryPool* owner = Core::kwFindPoolForAddress(block);
  (owner != nullptr ? owner : Core::kwGetMemoryPool(kNavigationPoolId))->free(block);
}

void AISystem::initialize() {
  trace("initialize");
  rcAllocSetCustom(&recastAlloc, &navigationFree);
  dtAllocSetCustom(&detourAlloc, &navigationFree);
  // The area costs start at the filter's own defaults.
  dtQueryFilter* filter = ::new (static_cast<void*>(_filter)) dtQueryFilter();
  filter->setIncludeFlags(0xFFFF);
  filter->setExcludeFlags(0);
}

void AISystem::deinitialize() {
  trace("deinitialize");
  clearNavigationMesh();
}

void AISystem::update(float step, ELiveEditState) { trace("update", step); }

void AISystem::clearNavigationMesh() {
  if (_navQuery != nullptr) {
    dtFreeNavMeshQuery(_navQuery);
    _navQuery = nullptr;
  }
  if (_navMesh != nullptr) {
    dtFreeNavMesh(_navMesh);
    _navMesh = nullptr;
  }
}

uint32_t AISystem::setNavigationMesh(NavigationMeshInfo* info) {
  clearNavigationMesh();
  if (info == nullptr || info->_navDataSize <= 0) return DT_FAILURE | DT_INVALID_PARAM;
  auto* data = static_cast<unsigned char*>(info->_navData.getData());
  const size_t size = static_cast<size_t>(info->_navDataSize);
  if (data == nullptr || size > info->_navData.getSize()) return DT_FAILURE | DT_INVALID_PARAM;
  if (size >= sizeof(dtMeshHeader) && reinterpret_cast<uintptr_t>(data) % alignof(dtMeshHeader) == 0) {
    const auto* header = reinterpret_cast<const dtMeshHeader*>(data);
    if (header->magic != DT_NAVMESH_MAGIC) return DT_FAILURE | DT_WRONG_MAGIC;
    if (header->version != DT_NAVMESH_VERSION) return DT_FAILURE | DT_WRONG_VERSION;
  }
  if (!isSoundTile(data, size)) return DT_FAILURE | DT_INVALID_PARAM;

  // The mesh is built on a copy of its own: the navigation library writes
  // its links into the data it is given, and the info's block may go with
  // its file (or feed another mesh) while this mesh lives. The mesh frees
  // the copy with itself.
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
  if (copy == nullptr) return DT_FAILURE | DT_OUT_OF_MEMORY;
  std::memcpy(copy, data, size);
  _navMesh = dtAllocNavMesh();
  if (_navMesh == nullptr) {
    dtFree(copy);
    return DT_FAILURE | DT_OUT_OF_MEMORY;
  }
  const dtStatus meshStatus = _navMesh->init(copy, static_cast<int>(size), DT_TILE_FREE_DATA);
  if (dtStatusFailed(meshStatus)) {
    // A failed initialisation adds no tile: the copy is still ours.
    dtFree(copy);
    dtFreeNavMesh(_navMesh);
    _navMesh = nullptr;
    return meshStatus;
  }
  _navQuery = dtAllocNavMeshQuery();
  if (_navQuery == nullptr) return DT_FAILURE | DT_OUT_OF_MEMORY;
  const dtStatus queryStatus = _navQuery->init(_navMesh, kQueryNodes);
  if (dtStatusFailed(queryStatus)) {
    dtFreeNavMeshQuery(_navQuery);
    _navQuery = nullptr;
  }
  return queryStatus;
}

uint16_t AISystem::getIncludeFlags() const { return filterOf(_filter)->getIncludeFlags(); }
uint16_t AISystem::getExcludeFlags() const { return filterOf(_filter)->getExcludeFlags(); }

void kwCollaborativeDiffusionMap::userRelease() {
  Core::kwObjectReleaseAndClear(_visualizationImage);
  Core::kwNamedObject::userRelease();
}
