/*
 * Builds the navigation tile that the navigation tests load, running the usual Recast stages from
 * triangles to polygon mesh and handing the result to Detour. Every stage reads what the one
 * before it produced, and the ok flag skips the rest after a failure. The Recast objects are freed
 * on both paths, and the caller gets its own copy of the tile bytes.
 */
#pragma once

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <vector>

// Test data of the navigation tests: one tile of navigation data built with
// Recast from a floor of two quads
// (20 x 10 units, y up), or empty when the build failed.
inline std::vector<unsigned char> buildRecastFloorMesh() {
  // The quads share the edge between vertices 1 and 2 at x = 10, so the floor is connected across
  // the middle.
  const float verts[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10, 20, 0, 0, 20, 0, 10};
  // The winding makes the normals point up. With the opposite order the slope test would reject
  // the triangles and leave no walkable area.
  const int tris[] = {0, 2, 1, 0, 3, 2, 1, 5, 4, 1, 2, 5};
  const int nverts = 6, ntris = 4;
  rcConfig cfg{};
  cfg.cs = 0.5f;
  cfg.ch = 0.2f;
  cfg.walkableSlopeAngle = 45.0f;
  // Height and climb are counted in cells of ch: 10 * 0.2 = 2.0 and 4 * 0.2 = 0.8 units, the
  // values given to Detour below.
  cfg.walkableHeight = 10;
  cfg.walkableClimb = 4;
  cfg.walkableRadius = 0;
  cfg.maxEdgeLen = 40;
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8;
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 3.0f;
  cfg.detailSampleMaxError = 0.2f;
  rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
  // A flat floor has bounds of zero height; this adds headroom above it.
  cfg.bmax[1] += 2.0f;
  // With cells of 0.5 the floor becomes a grid of 40 by 20.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcContext ctx(false);
  std::vector<unsigned char> out;
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* cset = rcAllocContourSet();
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
  // 0 marks a triangle as not walkable; the marking step raises those within the slope limit.
  std::vector<unsigned char> areas(ntris, 0);
  bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  if (ok) {
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
    ok = rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *solid, cfg.walkableClimb);
  }
  ok = ok && rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
  ok = ok && rcBuildDistanceField(&ctx, *chf);
  ok = ok && rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
  ok = ok && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
  ok = ok && rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
  ok = ok && rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
  if (ok && pmesh->npolys > 0) {
    // Recast leaves the flags at 0, and Detour's default query filter skips polygons with no flag
    // set.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.0f;
    params.walkableClimb = 0.8f;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (dtCreateNavMeshData(&params, &data, &size)) {
      // Detour allocated the buffer, so it is copied and then returned through dtFree.
      out.assign(data, data + size);
      dtFree(data);
    }
  }
  rcFreePolyMeshDetail(dmesh);
  rcFreePolyMesh(pmesh);
  rcFreeContourSet(cset);
  rcFreeCompactHeightfield(chf);
  rcFreeHeightField(solid);
  return out;
}

