/*
 * Decides whether bounding boxes can be skipped, by two independent tests: against the clip volume
 * of a matrix, and against a precomputed tree of occluder planes. For the second, `isBoxOccluded`
 * picks the three box faces on the viewpoint's side and hands each to `isQuadVisible`, which clips
 * the face to the view and pushes it down the tree, splitting it where it crosses a plane. One
 * visible fragment settles the answer, while hidden needs every fragment hidden. Running out of
 * work space or steps, or meeting an index outside the lists, counts as visible. `validate` checks
 * the same references once at load.
 */
#include "render/traversal/box_culling.h"

#include <cmath>
#include <initializer_list>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

using namespace Core;

namespace Sg {

// Finds, for each of the six planes, the largest and smallest value over the box without visiting
// its eight corners. The test is conservative: a box outside the volume but not wholly beyond a
// single plane is reported as straddling.
int kwClassifyBox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& m) {
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  bool inside = true;
  // Planes w + k and w - k for k = x, y, z (columns 0 to 2; w is column 3).
  for (int column = 0; column < 3; ++column) {
    for (float sign : {1.0f, -1.0f}) {
      float largest = m.m[3][3] + sign * m.m[3][column];
      float smallest = largest;
      for (int axis = 0; axis < 3; ++axis) {
        // The sign of c tells which end of the axis gives the extreme. With the identity matrix
        // and x from 2 to 3, the plane w - x has c = -1, so its largest value is 1 - 2 = -1 and
        // the box is outside.
        const float c = m.m[axis][3] + sign * m.m[axis][column];
        largest += c * (c > 0.0f ? hi[axis] : lo[axis]);
        smallest += c * (c > 0.0f ? lo[axis] : hi[axis]);
      }
      if (largest < 0.0f) return kBoxOutside;
      // Written as a negation so that a NaN, like a box just touching the plane, counts as not
      // inside.
      if (!(smallest > 0.0f)) inside = false;
    }
  }
  return inside ? kBoxInside : kBoxStraddling;
}

namespace {

struct Point {
  float x, y, z;
};

float planeValue(const Math::kwVec4f& p, const Point& v) { return p.x * v.x + p.y * v.y + p.z * v.z + p.w; }

// The point where the edge a-b crosses the plane (values va, vb of opposite
// signs), interpolated from the endpoint nearer the plane.
Point crossing(const Point& a, float va, const Point& b, float vb) {
  // The values have opposite signs, so the divisor is not zero. For va = 1 and vb = -3 the point
  // lies a quarter of the way from a to b.
  if (std::fabs(va) <= std::fabs(vb)) {
    const float t = va / (va - vb);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  const float t = vb / (vb - va);
  return {b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t};
}

// Work space of one quad test.
constexpr int kMaxVertices = 256;
// Room for 341 waiting fragments of three words each.
constexpr int kMaxStackWords = 1024;
constexpr int kStackWordsPerEntry = 3;  // first vertex, count, reference
constexpr int kMaxSteps = 1 << 16;      // a looping tree ends as visible

struct Fragment {
  int first, count;
};

// Centre, squared radius and depth range of a fragment.
struct Extent {
  Point centre;
  float radius2, zmin, zmax;
};

// The centre is the average of the vertices and the radius reaches the farthest one, so the sphere
// encloses the fragment. The radius stays squared to avoid a square root; callers compare it with
// squared plane values, which are distances only for planes with unit normals.
Extent extentOf(const Point* v, int n, const Math::kwVec4f& depthPlane) {
  Extent e{{0.0f, 0.0f, 0.0f}, 0.0f, 1e30f, -1e30f};
  for (int i = 0; i < n; ++i) {
    e.centre.x += v[i].x;
    e.centre.y += v[i].y;
    e.centre.z += v[i].z;
  }
  const float inv = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  e.centre = {e.centre.x * inv, e.centre.y * inv, e.centre.z * inv};
  for (int i = 0; i < n; ++i) {
    const float dx = v[i].x - e.centre.x, dy = v[i].y - e.centre.y, dz = v[i].z - e.centre.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > e.radius2) e.radius2 = d2;
    const float z = planeValue(depthPlane, v[i]);
    if (z < e.zmin) e.zmin = z;
    if (z > e.zmax) e.zmax = z;
  }
  return e;
}

}  // namespace

// Fragments live in one fixed pool on the stack. Vertices are only appended and `used` never goes
// back, so fragments waiting on the stack stay intact while others are split.
int kwOcclusionData::isQuadVisible(const Math::kwVec3f quad[4]) const {
  Point pool[kMaxVertices];
  Point corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = {quad[i].x, quad[i].y, quad[i].z};
  const Math::kwVec4f& depthPlane = _viewInfo[kOcclusionDepthPlane];

  // 1. The bounding sphere against the view planes.
  Extent whole = extentOf(corners, 4, depthPlane);
  float s = 1e30f;
  for (int p = 0; p < 4; ++p) {
    const float v = planeValue(_viewInfo[kOcclusionViewPlanes + p], whole.centre);
    if (v < s) s = v;
  }
  // The inner side of a view plane is positive, and s belongs to the plane the centre is farthest
  // outside of, or nearest to when inside. With s = -3 and squared radius 4 the sphere is wholly
  // outside, as 4 <= 9.
  if (s < 0.0f && whole.radius2 <= s * s) return 0;

  // 2. Clipped to the view planes when the sphere crosses one.
  int used = 0;
  Fragment polygon{0, 4};
  for (int i = 0; i < 4; ++i) pool[used++] = corners[i];
  if (whole.radius2 > s * s) {
    for (int p = 0; p < 4; ++p) {
      const Math::kwVec4f& plane = _viewInfo[kOcclusionViewPlanes + p];
      const int n = polygon.count;
      // Each edge adds at most two vertices, its start and a crossing, so 2n entries are enough
      // for one plane.
      if (used + 2 * n > kMaxVertices) return 1;
      Fragment out{used, 0};
      for (int i = 0; i < n; ++i) {
        const Point& a = pool[polygon.first + i];
        const Point& b = pool[polygon.first + (i + 1) % n];
        const float va = planeValue(plane, a), vb = planeValue(plane, b);
        if (va >= 0.0f) pool[out.first + out.count++] = a;
        if ((va >= 0.0f) != (vb >= 0.0f)) pool[out.first + out.count++] = crossing(a, va, b, vb);
      }
      used += out.count;
      // Fewer than three vertices means no area is left in view.
      if (out.count < 3) return 0;
      polygon = out;
    }
  }

  // 3. and 4. The walk down the tree, one fragment at a time.
  const int numPlanes = _numPlanes < kOcclusionMaxPlanes ? _numPlanes : kOcclusionMaxPlanes;
  const int numNodes = _numNodes < kOcclusionMaxNodes ? _numNodes : kOcclusionMaxNodes;
  int stack[kMaxStackWords];
  int depth = 0;
  Fragment fragment = polygon;
  Extent extent = extentOf(&pool[fragment.first], fragment.count, depthPlane);
  int ref = _rootNode;
  for (int steps = 0;; ++steps) {
    if (steps > kMaxSteps) return 1;
    bool hidden = false;
    if (ref < 0) {
      // Leaf k uses `_planes` entry k and its depth range. Those range lists are shorter than
      // `_planes`, hence the second limit below.
      const int k = -ref;
      // A leaf outside the lists cannot hide anything.
      if (k >= numPlanes || k >= kOcclusionMaxNodes) return 1;
      // Entirely nearer than the occluder's depth range means visible; entirely beyond it means
      // hidden.
      if (extent.zmax < _planeMinZ[k]) return 1;
      if (extent.zmin > _planeMaxZ[k]) {
        hidden = true;
      } else {
        const float e = planeValue(_planes[k], extent.centre);
        // When the sphere does not cross the plane, the side of the centre decides for the whole
        // fragment.
        if (e * e >= extent.radius2) {
          if (e >= 0.0f) return 1;
          hidden = true;
        } else {
          // For a sphere that crosses the plane, each vertex must be at least 0.3 behind it; a
          // single vertex at -0.2 makes the fragment visible.
          for (int i = 0; i < fragment.count; ++i)
            if (planeValue(_planes[k], pool[fragment.first + i]) > -0.3f) return 1;
          hidden = true;
        }
      }
    } else {
      if (ref >= numNodes) return 1;
      const kwOcclusionNode& node = _nodes[ref];
      if (node.plane < 0 || node.plane >= numPlanes) return 1;
      if (extent.zmax < _nodeMinZ[ref]) return 1;
      // Beyond the node's depth range the fragment is hidden without visiting the subtree.
      if (extent.zmin > _nodeMaxZ[ref]) {
        hidden = true;
      } else {
        const Math::kwVec4f& plane = _planes[node.plane];
        const float e = planeValue(plane, extent.centre);
        if (e * e >= extent.radius2) {
          // The fragment goes down one side unsplit, so its extent stays valid and nothing is
          // pushed.
          ref = e >= 0.0f ? node.front : node.back;
          continue;
        }
        // The fragment crosses the plane: split it.
        const int n = fragment.count;
        bool anyFront = false, anyBack = false;
        for (int i = 0; i < n; ++i) {
          const float v = planeValue(plane, pool[fragment.first + i]);
          if (v > 0.0f) anyFront = true;
          if (v < 0.0f) anyBack = true;
        }
        if (!anyFront && !anyBack) {
          hidden = true;  // the fragment lies in the plane
        } else if (!anyFront || !anyBack) {
          ref = anyFront ? node.front : node.back;
          continue;
        } else {
          // A plane cuts a convex fragment in at most two places, so both halves together need at
          // most n + 4 vertices. For n = 4 that is 8, within the 10 reserved here.
          if (used + 2 * (n + 1) > kMaxVertices || depth + kStackWordsPerEntry > kMaxStackWords) return 1;
          Fragment front{used, 0};
          for (int i = 0; i < n; ++i) {
            const Point& a = pool[fragment.first + i];
            const Point& b = pool[fragment.first + (i + 1) % n];
            const float va = planeValue(plane, a), vb = planeValue(plane, b);
            // A vertex exactly on the plane goes into both halves, and the strict signs on the
            // next line keep it from also producing a crossing.
            if (va >= 0.0f) pool[front.first + front.count++] = a;
            if ((va > 0.0f && vb < 0.0f) || (va < 0.0f && vb > 0.0f)) pool[front.first + front.count++] = crossing(a, va, b, vb);
          }
          used += front.count;
          Fragment back{used, 0};
          for (int i = 0; i < n; ++i) {
            const Point& a = pool[fragment.first + i];
            const Point& b = pool[fragment.first + (i + 1) % n];
            const float va = planeValue(plane, a), vb = planeValue(plane, b);
            if (va <= 0.0f) pool[back.first + back.count++] = a;
            if ((va > 0.0f && vb < 0.0f) || (va < 0.0f && vb > 0.0f)) pool[back.first + back.count++] = crossing(a, va, b, vb);
          }
          used += back.count;
          // The back half waits while the front half is followed. The words are popped in reverse
          // order below, and the extent is recomputed then because it is not stored.
          stack[depth++] = back.first;
          stack[depth++] = back.count;
          stack[depth++] = node.back;
          fragment = front;
          extent = extentOf(&pool[fragment.first], fragment.count, depthPlane);
          ref = node.front;
          continue;
        }
      }
    }
    if (hidden) {
      if (depth == 0) return 0;  // every fragment was hidden
      ref = stack[--depth];
      fragment.count = stack[--depth];
      fragment.first = stack[--depth];
      extent = extentOf(&pool[fragment.first], fragment.count, depthPlane);
    }
  }
}

// Returns 1 only when all three faces are hidden. Faces outside the view planes count as hidden
// too, so a box out of view is also reported as occluded.
int kwOcclusionData::isBoxOccluded(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& w) const {
  // 1. The viewpoint in box space (W is rigid: transposed rotation).
  const Math::kwVec4f& vp = _viewInfo[kOcclusionViewpoint];
  const float d[3] = {vp.x - w.m[3][0], vp.y - w.m[3][1], vp.z - w.m[3][2]};
  float local[3];
  // Multiplying by the transposed rotation inverts the matrix only if it is rigid; a scaled matrix
  // would give a wrong local viewpoint.
  for (int j = 0; j < 3; ++j) local[j] = d[0] * w.m[j][0] + d[1] * w.m[j][1] + d[2] * w.m[j][2];
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  // 2. A viewpoint in or near the box sees it.
  bool inside = true;
  for (int j = 0; j < 3; ++j) {
    // The margin is a fraction of the box size: with 0.075 and a side from 0 to 10, a viewpoint up
    // to 0.75 outside still counts as near. A side of zero length gives infinity or NaN, which the
    // negated test treats as not inside.
    const float t = (local[j] - lo[j]) / (hi[j] - lo[j]);
    if (!(t >= -_boxEpsilon && t <= 1.0f + _boxEpsilon)) inside = false;
  }
  if (inside) return 0;
  // 3. to 5. The three faces turned towards the viewpoint.
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float centre = 0.5f * (lo[axis] + hi[axis]);
    // If the viewpoint lies between the two faces of an axis, neither is turned towards it;
    // testing the nearer one anyway can only make the box more visible.
    const float face = local[axis] - centre < 0.0f ? lo[axis] : hi[axis];
    // The corners run around the face in order, since `isQuadVisible` joins each to the next as an
    // edge.
    const float uv[4][2] = {{lo[u], lo[v]}, {lo[u], hi[v]}, {hi[u], hi[v]}, {hi[u], lo[v]}};
    Math::kwVec3f quad[4];
    for (int c = 0; c < 4; ++c) {
      float p[3];
      p[axis] = face;
      p[u] = uv[c][0];
      p[v] = uv[c][1];
      float world[3];
      for (int j = 0; j < 3; ++j) world[j] = p[0] * w.m[0][j] + p[1] * w.m[1][j] + p[2] * w.m[2][j] + w.m[3][j];
      quad[c] = Math::kwVec3f(world[0], world[1], world[2]);
    }
    if (isQuadVisible(quad) == 1) return 0;
  }
  return 1;
}

// Range checks come first because the loop search indexes `state` and `_nodes` with the references
// unchecked. Every listed node is checked, even one the root does not reach.
const char* kwOcclusionData::validate() const {
  if (_numPlanes < 0 || _numPlanes > kOcclusionMaxPlanes) return "the plane count is outside 0 to 706";
  if (_numNodes < 0 || _numNodes > kOcclusionMaxNodes) return "the node count is outside 0 to 700";
  auto refOk = [this](int ref) {
    if (ref >= 0) return ref < _numNodes;
    // Leaf references start at -1, as 0 already means node 0, so plane 0 cannot be a leaf.
    return -ref >= 1 && -ref < _numPlanes && -ref < kOcclusionMaxNodes;
  };
  if (!refOk(_rootNode)) return "the root refers outside the nodes or planes";
  for (int i = 0; i < _numNodes; ++i) {
    const kwOcclusionNode& n = _nodes[i];
    if (n.plane < 0 || n.plane >= _numPlanes) return "a node's plane index is outside the planes";
    if (!refOk(n.front) || !refOk(n.back)) return "a node refers outside the nodes or planes";
  }
  // A loop: a node reached again on the path down to it (depth-first, with
  // an explicit stack; shared subtrees are allowed).
  if (_rootNode < 0) return "";
  uint8_t state[kOcclusionMaxNodes] = {};  // 0 new, 1 on the path, 2 done
  // A node joins the path only when its state is 0, so it enters at most once and the path cannot
  // outgrow these arrays.
  int16_t path[kOcclusionMaxNodes];
  uint8_t side[kOcclusionMaxNodes];
  int top = 0;
  path[0] = _rootNode;
  side[0] = 0;
  state[_rootNode] = 1;
  while (top >= 0) {
    const int node = path[top];
    // `side` counts the children already taken: 0 means front is next, 1 back, and 2 that the node
    // is finished.
    if (side[top] == 2) {
      state[node] = 2;
      --top;
      continue;
    }
    const int child = side[top] == 0 ? _nodes[node].front : _nodes[node].back;
    ++side[top];
    if (child < 0 || state[child] == 2) continue;
    // The child is still open above this node, for example when node 0 has front 1 and node 1 has
    // back 0.
    if (state[child] == 1) return "the tree loops";
    state[child] = 1;
    ++top;
    path[top] = static_cast<int16_t>(child);
    side[top] = 0;
  }
  return "";
}

void kwOcclusionData::onFileLoaded() {
  kwObject::onFileLoaded();
  const char* fault = validate();
  if (*fault != '\0') {
    Core::kwReportWarning("kwOcclusionData: %s; occlusion culling stays off for this data.", fault);
    // Neither query reads `_enabled`, so clearing it affects only callers that test it.
    _enabled = false;
  }
}

KW_REGISTER_CLASS(kwOcclusionData, KW_FIELDS_kwOcclusionData)

}  // namespace Sg
