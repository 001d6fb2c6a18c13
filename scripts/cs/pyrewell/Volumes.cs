// Bounding volumes: the natives of the engine's volume classes (the
// virtual operations and the type dispatch of every volume, and the
// axis-aligned box's own tests, corners and bounds). Names carry their
// overload numbers. Containment answers 0 (none), 1 (partial) or 2 (all).
[Native]
public class kwVolume
{
    public static extern void registerClassWrapped(object meta);
    public static extern object getRegisteredVolumesCopyWrapped();
    public static extern object getRegisteredVolumesCopyWrapped1(object pool);
    public extern void transformWrapped(Matrix44 m);
    public extern void emptyWrapped();
    public extern bool isEmptyWrapped();
    public extern bool hasNonzeroVolumeWrapped();
    public extern void getCenterWrapped(Vector3 center);
    public extern int containsWrapped(kwVolume other);
    public extern int containsWrapped1(kwRay ray);
    public extern int containsWrapped2(Vector3 point);
    public extern bool intersectWrapped(kwVolume other);
    public extern bool intersectWrapped1(kwRay ray);
    public extern void extendByWrapped(kwVolume other);
    public extern void extendByWrapped1(kwRay ray);
    // The first count points of the array (nothing for a shorter array).
    public extern void extendByWrapped2(Vector3[] points, int count);
    public extern void extendByWrapped3(Vector3 point);
    public extern bool kwVolumeIntersectVolumeWrapped(kwVolume other);
    public extern bool kwVolumeIntersectRayWrapped(kwRay ray);
    public extern int kwVolumeContainsVolumeWrapped(kwVolume other);
    public extern int kwVolumeContainsRayWrapped(kwRay ray);
    public extern int kwVolumeContainsVecWrapped(Vector3 point);
    public extern void kwVolumeExtendByVolumeWrapped(kwVolume other);
    public extern void kwVolumeExtendByRayWrapped(kwRay ray);
    public extern void kwVolumeExtendByVecWrapped(Vector3 point);
}

[Native]
public class kwAABox : kwVolume
{
    // The eight corners into an array of at least eight vectors, the
    // minimum corner first (bit 2 of the index takes max x, bit 1 max y,
    // bit 0 max z).
    public extern void getCornersWrapped(Vector3[] corners);
    // Corner 7 - index of that order (0 the maximum); (0, 0, 0) outside 0-7.
    public extern void getCornerWrapped(int index, Vector3 corner);
    public extern bool kwAABoxIntersectAABoxWrapped(kwAABox other);
    public extern bool kwAABoxIntersectBoxWrapped(kwBox other);
    public extern bool kwAABoxIntersectPlaneWrapped(kwPlane plane);
    public extern bool kwAABoxIntersectSphereWrapped(kwSphere sphere);
    public extern bool kwAABoxIntersectHullWrapped(kwHull hull);
    public extern bool kwAABoxIntersectRayWrapped(kwRay ray);
    public extern int kwAABoxContainsPlaneWrapped(kwPlane plane);
    public extern int kwAABoxContainsAABoxWrapped(kwAABox other);
    public extern int kwAABoxContainsBoxWrapped(kwBox other);
    public extern int kwAABoxContainsSphereWrapped(kwSphere sphere);
    public extern int kwAABoxContainsRayWrapped(kwRay ray);
    public extern int kwAABoxContainsVecWrapped(Vector3 point);
    public extern void kwAABoxExtendByRayWrapped(kwRay ray);
    public extern void kwAABoxExtendByAABoxWrapped(kwAABox other);
    public extern void kwAABoxExtendByBoxWrapped(kwBox other);
    public extern void kwAABoxExtendBySphereWrapped(kwSphere sphere);
    public extern void kwAABoxExtendByVecWrapped(Vector3 point);
    public extern Vector3Const getMinWrapped();
    public extern void setMinWrapped(float value);
    public extern void setMaxWrapped(float value);
    public extern Vector3Const getMaxWrapped();
}

[Native]
public class kwSphere : kwVolume
{
}

[Native]
public class kwBox : kwVolume
{
}

[Native]
public class kwHull : kwVolume
{
}
