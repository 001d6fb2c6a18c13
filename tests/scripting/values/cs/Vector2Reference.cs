// Reference arithmetic of the script two-component vectors in plain C#:
// prints, for every case, the operation, its inputs and its results as the
// bit patterns of 32-bit floats, one case a line:
//   <native> <kind> <x> <y> <vx> <vy> <s> <rx> <ry> <f>
// <kind> says how the native takes its operands (this and v, this alone,
// this s v, the static a b, v s, s v); <rx> <ry> are this afterwards or the
// fresh result, <f> the float the native answers (0 when none; angles are
// the platform's arc cosine, compared within a tolerance).
using System;

public static class Vector2Reference {
  const float Guard = 1.17549435e-38f;

  static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }
  static float FromBits(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }

  static float Sq(float a, float b) { return (float)((float)(a * a) + (float)(b * b)); }
  static float Len(float a, float b) { return (float)Math.Sqrt((double)(float)(Sq(a, b) + Guard)); }

  static void Line(string name, string kind, float x, float y, float vx, float vy, float s, float rx, float ry, float f) {
    Console.WriteLine("{0} {1} {2:x8} {3:x8} {4:x8} {5:x8} {6:x8} {7:x8} {8:x8} {9:x8}", name, kind, Bits(x), Bits(y),
                      Bits(vx), Bits(vy), Bits(s), Bits(rx), Bits(ry), Bits(f));
  }

  public static void Main() {
    float nan = FromBits(0x7fc00123u);
    float[][] vectors = {
      new float[] {3f, 4f}, new float[] {0f, -0f}, new float[] {1f, 1f / 3f}, new float[] {-2.5f, 1e-30f},
      new float[] {3e38f, -3e38f}, new float[] {nan, 1f}, new float[] {float.PositiveInfinity, 2f},
      new float[] {1e-40f, -7f},
    };
    float[] scalars = {0f, 3f, -0.5f, 1e-39f};
    foreach (float[] a in vectors) {
      float x = a[0], y = a[1];
      float l = Len(x, y);
      float r = (float)(1f / l);
      Line("length_Internal", "t", x, y, 0, 0, 0, x, y, l);
      Line("length2_Internal", "t", x, y, 0, 0, 0, x, y, Sq(x, y));
      Line("normalize_Internal", "t", x, y, 0, 0, 0, (float)(x * r), (float)(y * r), l);
      Line("negate_Internal", "t", x, y, 0, 0, 0, -x, -y, 0);
      Line("perpendicularWrapped1_Internal", "t", x, y, 0, 0, 0, -y, x, 0);
      foreach (float[] b in vectors) {
        float vx = b[0], vy = b[1];
        Line("add_Internal", "tv", x, y, vx, vy, 0, (float)(x + vx), (float)(y + vy), 0);
        Line("subtract_Internal", "tv", x, y, vx, vy, 0, (float)(x - vx), (float)(y - vy), 0);
        Line("multiply_Internal", "tv", x, y, vx, vy, 0, (float)(x * vx), (float)(y * vy), 0);
        Line("divide_Internal", "tv", x, y, vx, vy, 0, (float)(x / vx), (float)(y / vy), 0);
        Line("makeMax_Internal", "tv", x, y, vx, vy, 0, x > vx ? x : vx, y > vy ? y : vy, 0);
        Line("makeMin_Internal", "tv", x, y, vx, vy, 0, x < vx ? x : vx, y < vy ? y : vy, 0);
        Line("dot_Internal", "tv", x, y, vx, vy, 0, x, y, (float)((float)(x * vx) + (float)(y * vy)));
        float dx = (float)(x - vx), dy = (float)(y - vy);
        Line("distance_Internal", "tv", x, y, vx, vy, 0, x, y, Len(dx, dy));
        Line("distance2_Internal", "tv", x, y, vx, vy, 0, x, y, Sq(dx, dy));
        Line("op_Addition_Internal", "ab", x, y, vx, vy, 0, (float)(x + vx), (float)(y + vy), 0);
        Line("op_Subtraction1_Internal", "ab", x, y, vx, vy, 0, (float)(x - vx), (float)(y - vy), 0);
        Line("op_Multiply2_Internal", "ab", x, y, vx, vy, 0, (float)(x * vx), (float)(y * vy), 0);
        float c = (float)((float)((float)(x * vx) + (float)(y * vy)) / (float)(Len(x, y) * Len(vx, vy)));
        c = c > -1f ? c : -1f;
        c = c < 1f ? c : 1f;
        Line("angleWrapped_Internal", "tv", x, y, vx, vy, 0, x, y, (float)Math.Acos((double)c));
        Line("perpendicularWrapped_Internal", "tv", x, y, vx, vy, 0, -vy, vx, 0);
        foreach (float s in scalars) {
          Line("addScaled_Internal", "tsv", x, y, vx, vy, s, (float)(x + (float)(vx * s)), (float)(y + (float)(vy * s)), 0);
        }
      }
      foreach (float s in scalars) {
        float q = (float)(1f / s);
        Line("op_Multiply_Internal", "vs", x, y, 0, 0, s, (float)(x * s), (float)(y * s), 0);
        Line("op_Multiply1_Internal", "sv", x, y, 0, 0, s, (float)(x * s), (float)(y * s), 0);
        Line("op_Division_Internal", "vs", x, y, 0, 0, s, (float)(x * q), (float)(y * q), 0);
      }
    }
  }
}
