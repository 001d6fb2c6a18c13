// Reference arithmetic of the script four-component vectors in plain C#:
// prints, for every case, the operation, its inputs and its results as the
// bit patterns of 32-bit floats, one case a line:
//   <native> <kind> <x> <y> <z> <w> <vx> <vy> <vz> <vw> <s> <rx> <ry> <rz> <rw> <f>
// <kind>: t this alone, tv this and v, ts this and s, tsv this, s and v,
// sab a third vector as this with s, a, b, abs a third vector as this with
// a, b, s, am a third vector as this with a and the matrix made from b and
// s by Matrix below.
// The estimates are those of the engine: the correctly rounded reciprocal
// (or reciprocal square root) with its mantissa cut to 12 bits, refined by
// one Newton-Raphson step; an infinite estimate stays infinite.
using System;

public static class Vector4Reference {
  const float Guard = 1.17549435e-38f;

  static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }
  static float FromBits(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }

  static float Mul(float a, float b) { return (float)(a * b); }
  static float Add(float a, float b) { return (float)(a + b); }
  static float Sub(float a, float b) { return (float)(a - b); }
  static float Cut(float v) { return FromBits(Bits(v) & 0xFFFFF000u); }
  static float Rcp(float d) {
    float e = Cut((float)(1f / d));
    if (float.IsInfinity(e)) return e;
    return Mul(e, Sub(2f, Mul(d, e)));
  }
  static float Rsqrt(float d) {
    float e = Cut((float)(1f / (float)Math.Sqrt((double)d)));
    return Mul(e, Sub(1.5f, Mul(Mul(Mul(0.5f, d), e), e)));
  }
  // Three components, the w lane zeroed before the pairwise sums.
  static float Dot3(float[] a, float[] b) {
    return Add(Add(Mul(a[0], b[0]), Mul(a[1], b[1])), Add(Mul(a[2], b[2]), 0f));
  }
  static float Dot4(float[] a) { return Add(Add(Mul(a[0], a[0]), Mul(a[1], a[1])), Add(Mul(a[2], a[2]), Mul(a[3], a[3]))); }
  static float Len(float[] a) { return (float)Math.Sqrt((double)Add(Dot3(a, a), Guard)); }

  static void Line(string name, string kind, float[] t, float[] v, float s, float[] r, float f) {
    Console.WriteLine(
        "{0} {1} {2:x8} {3:x8} {4:x8} {5:x8} {6:x8} {7:x8} {8:x8} {9:x8} {10:x8} {11:x8} {12:x8} {13:x8} {14:x8} {15:x8}",
        name, kind, Bits(t[0]), Bits(t[1]), Bits(t[2]), Bits(t[3]), Bits(v[0]), Bits(v[1]), Bits(v[2]), Bits(v[3]),
        Bits(s), Bits(r[0]), Bits(r[1]), Bits(r[2]), Bits(r[3]), Bits(f));
  }

  static float[] V(float x, float y, float z, float w) { return new float[] {x, y, z, w}; }

  // Rows first; the test builds the same matrix.
  static float[,] Matrix(float[] b, float s) {
    return new float[,] {{b[0], b[1], b[2], s}, {b[3], b[0], b[1], b[2]}, {b[1], s, b[0], 0f}, {1f, -2f, 3f, b[3]}};
  }
  static float Column3(float[] p, float[,] m, int c) {
    return Add(Add(Mul(p[0], m[0, c]), Mul(p[1], m[1, c])), Mul(p[2], m[2, c]));
  }

  public static void Main() {
    float nan = FromBits(0x7fc00123u);
    float[][] vectors = {
      V(3f, 0f, 4f, 9f), V(0f, -0f, 0f, 5f), V(1f, 1f / 3f, -2f, -0f), V(-2.5f, 1e-30f, 7f, 1e30f),
      V(3e38f, -3e38f, 1f, 2f), V(nan, 1f, 2f, 3f), V(float.PositiveInfinity, 2f, -1f, 0.5f), V(1e-40f, -7f, 0.1f, -3f),
    };
    float[] scalars = {0f, 3f, -0.5f, 1e-39f};
    float[] zero = V(0f, 0f, 0f, 0f);
    foreach (float[] a in vectors) {
      float r3 = Rsqrt(Add(Dot3(a, a), Guard));
      Line("normalizeWrapped_Internal", "t", a, zero, 0, V(Mul(a[0], r3), Mul(a[1], r3), Mul(a[2], r3), a[3]), Rcp(r3));
      float r4 = Rsqrt(Add(Dot4(a), Guard));
      Line("normalize4Wrapped_Internal", "t", a, zero, 0,
           V(Mul(a[0], r4), Mul(a[1], r4), Mul(a[2], r4), Mul(a[3], r4)), Rcp(r4));
      Line("invertWrapped1_Internal", "t", a, zero, 0, V(Rcp(a[0]), Rcp(a[1]), Rcp(a[2]), Rcp(a[3])), 0);
      Line("lengthWrapped_Internal", "t", a, zero, 0, a, Len(a));
      Line("length2Wrapped_Internal", "t", a, zero, 0, a, Dot3(a, a));
      foreach (float s in scalars) {
        Line("scaleWrapped1_Internal", "ts", a, zero, s, V(Mul(s, a[0]), Mul(s, a[1]), Mul(s, a[2]), Mul(s, a[3])), 0);
      }
      foreach (float[] b in vectors) {
        Line("divideWrapped1_Internal", "tv", a, b, 0,
             V(Mul(a[0], Rcp(b[0])), Mul(a[1], Rcp(b[1])), Mul(a[2], Rcp(b[2])), Mul(a[3], Rcp(b[3]))), 0);
        Line("addWrapped1_Internal", "tv", a, b, 0, V(Add(a[0], b[0]), Add(a[1], b[1]), Add(a[2], b[2]), Add(a[3], b[3])), 0);
        Line("multiplyWrapped1_Internal", "tv", a, b, 0,
             V(Mul(a[0], b[0]), Mul(a[1], b[1]), Mul(a[2], b[2]), Mul(a[3], b[3])), 0);
        Line("dotWrapped_Internal", "tv", a, b, 0, a, Dot3(a, b));
        float[] d = V(Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2]), Sub(a[3], b[3]));
        Line("distanceWrapped_Internal", "tv", a, b, 0, a, Len(d));
        Line("distance2Wrapped_Internal", "tv", a, b, 0, a, Dot3(d, d));
        Line("crossWrapped1_Internal", "tv", a, b, 0,
             V(Sub(Mul(a[1], b[2]), Mul(a[2], b[1])), Sub(Mul(a[2], b[0]), Mul(a[0], b[2])),
               Sub(Mul(a[0], b[1]), Mul(a[1], b[0])), 1f), 0);
        float c = (float)(Dot3(a, b) / Mul(Len(a), Len(b)));
        c = c > -1f ? c : -1f;
        c = c < 1f ? c : 1f;
        Line("angleWrapped_Internal", "tv", a, b, 0, a, (float)Math.Acos((double)c));
        float nv = Add(Add(Mul(a[0], b[0]), Mul(a[1], b[1])), Mul(a[2], b[2]));
        foreach (float s in scalars) {
          Line("lerpWrapped_Internal", "sab", a, b, s,
               V(Add(a[0], Mul(Sub(b[0], a[0]), s)), Add(a[1], Mul(Sub(b[1], a[1]), s)),
                 Add(a[2], Mul(Sub(b[2], a[2]), s)), Add(a[3], Mul(Sub(b[3], a[3]), s))), 0);
          float[,] m = Matrix(b, s);
          float[] tp = new float[4];
          for (int c4 = 0; c4 < 4; ++c4) tp[c4] = Add(Column3(a, m, c4), Mul(a[3], m[3, c4]));
          Line("transformPointWrapped_Internal", "am", a, b, s, tp, 0);
          Line("transformVectorWrapped_Internal", "am", a, b, s,
               V(Column3(a, m, 0), Column3(a, m, 1), Column3(a, m, 2), a[3]), 0);
          float k2 = Mul(nv, Add(1f, s));
          Line("reflectWrapped_Internal", "abs", a, b, s,
               nv > 0f ? b
                       : V(Sub(b[0], Mul(a[0], k2)), Sub(b[1], Mul(a[1], k2)), Sub(b[2], Mul(a[2], k2)),
                           Sub(b[3], Mul(a[3], k2))), 0);
          Line("addScaledWrapped2_Internal", "tsv", a, b, s,
               V(Add(a[0], Mul(b[0], s)), Add(a[1], Mul(b[1], s)), Add(a[2], Mul(b[2], s)), Add(a[3], Mul(b[3], s))), 0);
        }
      }
    }
  }
}
