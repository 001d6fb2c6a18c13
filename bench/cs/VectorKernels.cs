// Script vector kernels, compiled twice with mcs: against the game's
// pyrewell library (imported, the script interpreter runs them on the
// engine's natives) and against ReferenceVectors.cs (the same classes in
// plain C#, run by mono). Each takes its size and returns a checksum both
// sides must agree on. Vectors start as zeros and get their components
// through their properties.
namespace Bench {

public static class Kernels {
  // n additions and normalisations of two-component vectors.
  public static int Vector2Kernel(int n) {
    Vector2 step = new Vector2();
    step.X = 0.5f;
    step.Y = 0.25f;
    Vector2 acc = new Vector2();
    acc.X = 1f;
    acc.Y = 1f;
    float total = 0f;
    for (int i = 0; i < n; i++) {
      acc = acc + step;
      total = total + acc.normalize();
    }
    return (int)(acc.X * 1000000f) + (int)(acc.Y * 1000f) + (int)total;
  }

  // n point transforms, cross products and swizzles of three-component
  // vectors.
  public static int Vector3Kernel(int n) {
    Vector3 p = new Vector3();
    p.X = 1f;
    p.Y = 2f;
    p.Z = 3f;
    Vector3 q = new Vector3();
    Vector3 axis = new Vector3();
    axis.X = 0.25f;
    axis.Y = -0.5f;
    axis.Z = 1f;
    Vector3 offset = new Vector3();
    offset.X = 0.001f;
    offset.Y = 0.002f;
    offset.Z = -0.001f;
    Matrix44 m = new Matrix44();
    m.makeTranslationWrapped(offset);
    float acc = 0f;
    for (int i = 0; i < n; i++) {
      p.transformPointWrapped(p, m);
      q.set(p);
      q.crossWrapped(axis);
      Vector3Const s = q.zyxWrapped();
      acc = acc + s.X * 0.001f;
    }
    return (int)(acc * 1000f) + (int)(p.X * 1000f) + (int)(p.Z * 10f);
  }
}

}
