// Reference arithmetic of the script three-component vectors in plain C#:
// prints, for every case, the operation, its inputs and its results as the
// bit patterns of 32-bit floats, one case a line:
//   <native> <kind> <x> <y> <z> <vx> <vy> <vz> <s> <rx> <ry> <rz> <f>
// <kind> says how the native takes its operands (t: this alone, tv: this
// and v, ts: this and s, tsv: this, s and v, ab: the static a b, vs: v s,
// sv: s v, sab: a third vector as this with s, a, b, abs: a third vector
// as this with a, b, s, am: a third vector as this with a and the matrix
// made from b and s by Matrix below); <rx> <ry> <rz> are this afterwards or the fresh result, <f> the
// float the native answers (0 when none; angles are the platform's arc
// cosine, compared within a tolerance).
using System;

public static class Vector3Reference {
  const float Guard = 1.17549435e-38f;

  static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }
  static float FromBits(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }

  static float Mul(float a, float b) { return (float)(a * b); }
  static float Add(float a, float b) { return (float)(a + b); }
  static float Sub(float a, float b) { return (float)(a - b); }
  // Summed from zero in the order x, y, z.
  static float Dot(float[] a, float[] b) {
    float s = 0f;
    s = Add(s, Mul(a[0], b[0]));
    s = Add(s, Mul(a[1], b[1]));
    s = Add(s, Mul(a[2], b[2]));
    return s;
  }
  static float Len(float[] a) { return (float)Math.Sqrt((double)Add(Dot(a, a), Guard)); }

  static void Line(string name, string kind, float[] t, float[] v, float s, float[] r, float f) {
    Console.WriteLine("{0} {1} {2:x8} {3:x8} {4:x8} {5:x8} {6:x8} {7:x8} {8:x8} {9:x8} {10:x8} {11:x8} {12:x8}", name,
                      kind, Bits(t[0]), Bits(t[1]), Bits(t[2]), Bits(v[0]), Bits(v[1]), Bits(v[2]), Bits(s),
                      Bits(r[0]), Bits(r[1]), Bits(r[2]), Bits(f));
  }

  static float[] V(float x, float y, float z) { return new float[] {x, y, z}; }

  // Rows first; the test builds the same matrix.
  static float[,] Matrix(float[] b, float s) {
    return new float[,] {{b[0], b[1], b[2], s}, {b[2], b[0], b[1], 0f}, {b[1], b[2], b[0], 0f}, {1f, -2f, 3f, 1f}};
  }
  static float Column(float[] p, float[,] m, int c) {
    return Add(Add(Mul(p[0], m[0, c]), Mul(p[1], m[1, c])), Mul(p[2], m[2, c]));
  }
  static float[] Point(float[] p, float[,] m) {
    float x = Add(Column(p, m, 0), m[3, 0]), y = Add(Column(p, m, 1), m[3, 1]), z = Add(Column(p, m, 2), m[3, 2]);
    float w = Add(Column(p, m, 3), m[3, 3]);
    if (w != 1f) {
      float wd = Math.Abs(w) < 5e-7f ? 5e-7f : w;
      float inv = (float)(1f / wd);
      x = Mul(x, inv);
      y = Mul(y, inv);
      z = Mul(z, inv);
    }
    return V(x, y, z);
  }

  public static void Main() {
    float nan = FromBits(0x7fc00123u);
    float[][] vectors = {
      V(3f, 0f, 4f), V(0f, -0f, 0f), V(1f, 1f / 3f, -2f), V(-2.5f, 1e-30f, 7f), V(3e38f, -3e38f, 1f),
      V(nan, 1f, 2f), V(float.PositiveInfinity, 2f, -1f), V(1e-40f, -7f, 0.1f),
    };
    float[] scalars = {0f, 3f, -0.5f, 1e-39f};
    float[] zero = V(0f, 0f, 0f);
    foreach (float[] a in vectors) {
      float l = Len(a);
      float k = (float)(1f / l);
      Line("lengthWrapped_Internal", "t", a, zero, 0, a, l);
      Line("length2Wrapped_Internal", "t", a, zero, 0, a, Dot(a, a));
      Line("normalize_Internal", "t", a, zero, 0, V(Mul(a[0], k), Mul(a[1], k), Mul(a[2], k)), l);
      foreach (float s in scalars) {
        Line("scaleWrapped1_Internal", "ts", a, zero, s, V(Mul(a[0], s), Mul(a[1], s), Mul(a[2], s)), 0);
        Line("op_Multiply_Internal", "vs", a, zero, s, V(Mul(a[0], s), Mul(a[1], s), Mul(a[2], s)), 0);
        Line("op_Multiply1_Internal", "sv", a, zero, s, V(Mul(s, a[0]), Mul(s, a[1]), Mul(s, a[2])), 0);
        float q = (float)(1f / s);
        Line("op_Division_Internal", "vs", a, zero, s, V(Mul(a[0], q), Mul(a[1], q), Mul(a[2], q)), 0);
      }
      foreach (float[] b in vectors) {
        Line("addWrapped1_Internal", "tv", a, b, 0, V(Add(a[0], b[0]), Add(a[1], b[1]), Add(a[2], b[2])), 0);
        Line("subtractWrapped1_Internal", "tv", a, b, 0, V(Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2])), 0);
        Line("multiplyWrapped1_Internal", "tv", a, b, 0, V(Mul(a[0], b[0]), Mul(a[1], b[1]), Mul(a[2], b[2])), 0);
        Line("op_Addition_Internal", "ab", a, b, 0, V(Add(a[0], b[0]), Add(a[1], b[1]), Add(a[2], b[2])), 0);
        Line("op_Subtraction2_Internal", "ab", a, b, 0, V(Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2])), 0);
        Line("op_Multiply3_Internal", "ab", a, b, 0, V(Mul(a[0], b[0]), Mul(a[1], b[1]), Mul(a[2], b[2])), 0);
        Line("dotWrapped_Internal", "tv", a, b, 0, a, Dot(a, b));
        float[] d = V(Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2]));
        Line("distance_Internal", "tv", a, b, 0, a, Len(d));
        Line("distance2Wrapped_Internal", "tv", a, b, 0, a, Dot(d, d));
        Line("crossWrapped1_Internal", "tv", a, b, 0,
             V(Sub(Mul(a[1], b[2]), Mul(a[2], b[1])), Sub(Mul(a[2], b[0]), Mul(a[0], b[2])),
               Sub(Mul(a[0], b[1]), Mul(a[1], b[0]))), 0);
        float c = (float)(Dot(a, b) / Mul(Len(a), Len(b)));
        c = c > -1f ? c : -1f;
        c = c < 1f ? c : 1f;
        Line("angleWrapped_Internal", "tv", a, b, 0, a, (float)Math.Acos((double)c));
        float nv = Add(Add(Mul(a[0], b[0]), Mul(a[1], b[1])), Mul(a[2], b[2]));
        foreach (float s in scalars) {
          Line("lerpWrapped_Internal", "sab", a, b, s,
               V(Add(a[0], Mul(Sub(b[0], a[0]), s)), Add(a[1], Mul(Sub(b[1], a[1]), s)),
                 Add(a[2], Mul(Sub(b[2], a[2]), s))), 0);
          float[,] m = Matrix(b, s);
          Line("transformPointWrapped_Internal", "am", a, b, s, Point(a, m), 0);
          Line("transformVectorWrapped_Internal", "am", a, b, s, V(Column(a, m, 0), Column(a, m, 1), Column(a, m, 2)), 0);
          float k2 = Mul(nv, Add(1f, s));
          Line("reflectWrapped_Internal", "abs", a, b, s,
               nv > 0f ? b : V(Sub(b[0], Mul(a[0], k2)), Sub(b[1], Mul(a[1], k2)), Sub(b[2], Mul(a[2], k2))), 0);
          Line("addScaledWrapped1_Internal", "tsv", a, b, s,
               V(Add(a[0], Mul(b[0], s)), Add(a[1], Mul(b[1], s)), Add(a[2], Mul(b[2], s))), 0);
        }
      }
    }
  }
}
