// The answers of the physics system's ray probes and sweeps, and the ray
// they take. Distance is the hit fraction along the segment divided by the
// physics scale (not a length); -1 without a hit. The hit component reads
// null once it is gone.
[Native]
public class ProbeResult
{
    public extern void userInstantiateWrapped(bool loaded);
    public extern void userReleaseWrapped();
    public extern void printWrapped(int indentation);
    public extern bool HasHit { get; set; }
    public extern float Distance { get; set; }
    public extern Vector3Const Normal { get; set; }
    public extern Vector3Const WorldPos { get; set; }
    public extern Vector3Const RelativePos { get; set; }
    public extern Component HitComponent { get; set; }
}

[Native]
public class ProbeResultList : kwObjectList
{
}

// Origin, direction and length (engine units).
[Native]
public class kwRay
{
    public extern Vector3 Pos { get; set; }
    public extern Vector3 Dir { get; set; }
    public extern float Len { get; set; }
    public extern void transformWrapped(Matrix44 matrix);
    // From one point to the other.
    public extern void makeWrapped(Vector3 from, Vector3 to);
    // Writes the far end into the vector.
    public extern void getEndPointWrapped(Vector3 point);
}
