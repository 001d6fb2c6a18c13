// Reference arithmetic of the script quaternion in plain C#: prints, for
// every case, the operation, its inputs and its results as the bit
// patterns of 32-bit floats, one case a line:
//   <native> <kind> <q x y z w> <a x y z w> <v x y z> <s> <r x y z w> <f>
// <kind> says how the native takes its operands (t: q as this alone, ta: q
// as this and a, tab: a fresh quaternion as this with q and a, tsab: a
// fresh quaternion as this with s, q and a, tvv: q as this, v in and a
// fresh vector out); <r> is this afterwards or the out vector (w 0), <f>
// the float the native answers (0 when none).
using System;

public static class QuaternionReference {
  const float Guard = 1.17549435e-38f;

  static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }
  static float FromBits(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }

  static float Mul(float a, float b) { return (float)(a * b); }
  static float Add(float a, float b) { return (float)(a + b); }
  static float Sub(float a, float b) { return (float)(a - b); }

  static float[] Q(float x, float y, float z, float w) { return new float[] {x, y, z, w}; }

  // x y z w summed in that order.
  static float Dot(float[] a, float[] b) {
    return Add(Add(Add(Mul(a[0], b[0]), Mul(a[1], b[1])), Mul(a[2], b[2])), Mul(a[3], b[3]));
  }
  // The Hamilton product p q.
  static float[] Product(float[] p, float[] q) {
    return Q(Sub(Add(Add(Mul(p[3], q[0]), Mul(p[0], q[3])), Mul(p[1], q[2])), Mul(p[2], q[1])),
             Add(Add(Sub(Mul(p[3], q[1]), Mul(p[0], q[2])), Mul(p[1], q[3])), Mul(p[2], q[0])),
             Add(Sub(Add(Mul(p[3], q[2]), Mul(p[0], q[1])), Mul(p[1], q[0])), Mul(p[2], q[3])),
             Sub(Sub(Sub(Mul(p[3], q[3]), Mul(p[0], q[0])), Mul(p[1], q[1])), Mul(p[2], q[2])));
  }
  // The vector part of conj(q) (v, 0) q.
  static float[] Rotate(float[] q, float[] v) {
    float[] r = Product(Product(Q(-q[0], -q[1], -q[2], q[3]), Q(v[0], v[1], v[2], 0f)), q);
    return Q(r[0], r[1], r[2], 0f);
  }

  static void Line(string name, string kind, float[] q, float[] a, float[] v, float s, float[] r, float f) {
    Console.WriteLine(
        "{0} {1} {2:x8} {3:x8} {4:x8} {5:x8} {6:x8} {7:x8} {8:x8} {9:x8} {10:x8} {11:x8} {12:x8} {13:x8} {14:x8} {15:x8} {16:x8} {17:x8} {18:x8}",
        name, kind, Bits(q[0]), Bits(q[1]), Bits(q[2]), Bits(q[3]), Bits(a[0]), Bits(a[1]), Bits(a[2]), Bits(a[3]),
        Bits(v[0]), Bits(v[1]), Bits(v[2]), Bits(s), Bits(r[0]), Bits(r[1]), Bits(r[2]), Bits(r[3]), Bits(f));
  }

  public static void Main() {
    float nan = FromBits(0x7fc00123u);
    float[][] quaternions = {
      Q(0f, 0f, 0f, 1f), Q(0f, 0f, -0.70710677f, 0.70710677f), Q(0.5f, -0.5f, 0.5f, 0.5f), Q(1f, 2f, 3f, 4f),
      Q(0f, -0f, 0f, 0f), Q(-2.5f, 1e-30f, 7f, -1f), Q(3e38f, -3e38f, 1f, 1f), Q(nan, 1f, 2f, 3f),
      Q(float.PositiveInfinity, 2f, -1f, 0.5f), Q(1e-40f, -7f, 0.1f, 1e-39f),
    };
    float[][] vectors = {Q(1f, 0f, 0f, 0f), Q(0.25f, -3f, 1e-20f, 0f), Q(-0f, 5e37f, 2f, 0f)};
    float[] scalars = {0f, 0.5f, -0.25f, 1f, 3f};
    float[] zero = Q(0f, 0f, 0f, 0f);
    foreach (float[] q in quaternions) {
      float d = Dot(q, q);
      Line("length2Wrapped_Internal", "t", q, zero, zero, 0f, q, d);
      Line("lengthWrapped_Internal", "t", q, zero, zero, 0f, q, (float)Math.Sqrt((double)Add(d, Guard)));
      foreach (float[] v in vectors) {
        float[] r = Rotate(q, v);
        Line("transformVectorWrapped_Internal", "tvv", q, zero, v, 0f, r, 0f);
        float k = (float)(1f / (float)Math.Sqrt((double)Add(d, Guard)));
        Line("transformVectorScaleWrapped_Internal", "tvv", q, zero, v, 0f, Q(Mul(r[0], k), Mul(r[1], k), Mul(r[2], k), 0f), 0f);
      }
      foreach (float[] a in quaternions) {
        Line("conjugateWrapped_Internal", "ta", q, a, zero, 0f, Q(-a[0], -a[1], -a[2], a[3]), 0f);
        float inv = (float)(1f / Dot(a, a));
        Line("invertWrapped_Internal", "ta", q, a, zero, 0f, Q(Mul(-a[0], inv), Mul(-a[1], inv), Mul(-a[2], inv), Mul(a[3], inv)), 0f);
        Line("multiplyWrapped_Internal", "tab", q, a, zero, 0f, Product(q, a), 0f);
        foreach (float s in scalars) {
          Line("fastInterpolationWrapped_Internal", "tsab", q, a, zero, s,
               Q(Add(q[0], Mul(Sub(a[0], q[0]), s)), Add(q[1], Mul(Sub(a[1], q[1]), s)),
                 Add(q[2], Mul(Sub(a[2], q[2]), s)), Add(q[3], Mul(Sub(a[3], q[3]), s))), 0f);
        }
      }
    }
  }
}
