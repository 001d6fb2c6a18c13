// Calls of the script value declarations, compiled against the game's
// pyrewell library: what the natives answer reaches compiled C#.
public static class DeclarationCalls
{
    public static float Length(Vector3 v) { return v.lengthWrapped(); }
    public static float Dot(Vector3 a, Vector3 b) { return a.dotWrapped(b); }
    public static Vector2 Sum(Vector2 a, Vector2 b) { return a + b; }
    public static Vector3Const Reversed(Vector3 v) { return v.zyxWrapped(); }
    // Second overloads of their names ("op_Addition1", "addWrapped1").
    public static Vector3 MixedSum(Vector3Const a, Vector3 b) { return a + b; }
    public static Vector3 AddInPlace(Vector3 a, Vector3 b) { a.addWrapped(b); return a; }
    public static float W(Vector4 v) { return v.W; }
    public static float QuaternionLength(Quaternion q) { return q.lengthWrapped(); }
    // A matrix member's overloads share its name: the parameters choose.
    public static Matrix44 Transposed(Matrix44 m) { m.transposeWrapped(); return m; }
    public static Matrix44 TransposedFrom(Matrix44 m, Matrix44 a) { m.transposeWrapped(a); return m; }
    public static float Largest(Matrix44 m) { m.makeScaleWrapped(6f); return m.getMaxElementWrapped(); }
    // Colours and the math library: overloads chosen by their parameters.
    public static uint PackedRgba(Color c) { return c.packColorWrapped(1u); }
    public static Color Scaled(Color c, Vector4 v) { c.setWrapped(v); return c; }
    public static Vector4Const LaneMax(Vector4 a, Vector4 b) { return kwMath.vectorMaxWrapped(a, b); }
    public static Vector4Const PointW(Matrix44 m, Vector3 v) { return kwMath.transformPointWrapped(m, v); }
    public static bool CloseVectors(Vector3 a, Vector3 b) { return kwMath.AlmostEqualfWrapped(a, b); }
}
