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
}
