// Reference arithmetic of the script 4x4 matrix in plain C#: prints, for
// every case, the operation, its inputs and its results as the bit patterns
// of 32-bit floats, one case a line:
//   <native> <kind> <a: 16> <b: 16> <v: 4> <r: 16> <f>
// matrices rows first. <kind> says how the native takes its operands (t: a
// as this alone, ta: a as this and b, tab: a fresh matrix as this with a
// and b, tv: a as this and the Vector3 v, t3: a as this, v as a Vector3 in
// and a fresh Vector3 out, t4: the same with Vector4s, tbox: a as this and
// the box from (v.x, v.y, v.z) to (b00, b01, b02)); <r> is this afterwards,
// or the out vector in its first elements, or the box's corners in
// elements 0 to 2 and 4 to 6; <f> the float the native answers (0 when
// none).
using System;
using System.Text;

public static class Matrix44Reference {
  static uint Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0); }
  static float FromBits(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }

  static float Mul(float a, float b) { return (float)(a * b); }
  static float Add(float a, float b) { return (float)(a + b); }
  static float Sub(float a, float b) { return (float)(a - b); }
  static float Div(float a, float b) { return (float)(a / b); }

  static void Line(string name, string kind, float[] a, float[] b, float[] v, float[] r, float f) {
    StringBuilder s = new StringBuilder();
    s.Append(name).Append(' ').Append(kind);
    foreach (float[] part in new float[][] {a, b, v, r}) {
      foreach (float x in part) s.Append(' ').Append(Bits(x).ToString("x8"));
    }
    s.Append(' ').Append(Bits(f).ToString("x8"));
    Console.WriteLine(s.ToString());
  }

  static float[] Copy(float[] m) { return (float[])m.Clone(); }

  // ((a_i0 b0 + a_i1 b1) + a_i2 b2) + a_i3 b3, lane by lane.
  static float[] Product(float[] a, float[] b) {
    float[] r = new float[16];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        r[4 * i + j] = Add(Add(Add(Mul(a[4 * i], b[j]), Mul(a[4 * i + 1], b[4 + j])), Mul(a[4 * i + 2], b[8 + j])),
                           Mul(a[4 * i + 3], b[12 + j]));
      }
    }
    return r;
  }
  static float[] Each(float[] a, float[] b, bool add) {
    float[] r = new float[16];
    for (int i = 0; i < 16; ++i) r[i] = add ? Add(a[i], b[i]) : Sub(a[i], b[i]);
    return r;
  }
  static float Column3(float[] m, float[] p, int j) {
    return Add(Add(Mul(p[0], m[j]), Mul(p[1], m[4 + j])), Mul(p[2], m[8 + j]));
  }

  public static void Main() {
    float nan = FromBits(0x7fc00123u);
    float inf = float.PositiveInfinity;
    float[][] matrices = {
      new float[] {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      new float[] {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1},
      new float[] {2, 0.5f, -1, 0.25f, 1f / 3f, 3, 0, -0.5f, 7, -0f, 4, 2, 1e-30f, 6, -8, 0.5f},
      new float[] {3e38f, -3e38f, 1, 0, 1e-40f, 2, -7, 1e-39f, 0.1f, 0.2f, 0.3f, 0, -1, -2, -3, 2},
      new float[] {nan, 1, 2, 0, inf, -1, 0, 0, 0, 0, -0f, 1, 4, 5, 6, 0},
      new float[] {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-38f},
    };
    float[][] vectors = {
      new float[] {1, 2, 3, 1}, new float[] {-0.5f, 0, 1e-20f, 0}, new float[] {3e37f, -4, 0.75f, 2},
      new float[] {-0f, nan, 1, -1},
    };
    float[] none = new float[16];
    foreach (float[] a in matrices) {
      float best = 0f;
      foreach (float x in a) {
        float y = Math.Abs(x);
        if (y > best) best = y;
      }
      Line("getMaxElementWrapped_Internal", "t", a, none, vectors[0], a, best);
      float[] t = new float[16];
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) t[4 * i + j] = a[4 * j + i];
      }
      Line("transposeWrapped1_Internal", "t", a, none, vectors[0], t, 0f);
      foreach (float[] b in matrices) {
        Line("multiplyWrapped_Internal", "tab", a, b, vectors[0], Product(a, b), 0f);
        Line("preMultiplyWrapped_Internal", "ta", a, b, vectors[0], Product(b, a), 0f);
        Line("postMultiplyWrapped_Internal", "ta", a, b, vectors[0], Product(a, b), 0f);
        Line("addWrapped_Internal", "tab", a, b, vectors[0], Each(a, b, true), 0f);
        Line("subtractWrapped1_Internal", "ta", a, b, vectors[0], Each(a, b, false), 0f);
        Line("transposeWrapped_Internal", "ta", a, b, vectors[0], Transposed(b), 0f);
        foreach (float[] v in vectors) {
          float[] lo = {v[0], v[1], v[2]};
          float[] hi = {b[0], b[1], b[2]};
          float[] box = new float[16];
          for (int j = 0; j < 3; ++j) {
            float nlo = a[12 + j], nhi = a[12 + j];
            for (int i = 0; i < 3; ++i) {
              float e = Mul(a[4 * i + j], lo[i]), g = Mul(a[4 * i + j], hi[i]);
              nlo = Add(nlo, g < e ? g : e);
              nhi = Add(nhi, e < g ? g : e);
            }
            box[j] = nlo;
            box[4 + j] = nhi;
          }
          Line("transformAABoxWrapped_Internal", "tbox", a, b, v, box, 0f);
        }
      }
      foreach (float[] v in vectors) {
        float[] r = Copy(a);
        for (int j = 0; j < 4; ++j) {
          r[12 + j] = Add(r[12 + j], Add(Add(Mul(v[0], a[j]), Mul(v[1], a[4 + j])), Mul(v[2], a[8 + j])));
        }
        Line("preTranslationWrapped_Internal", "tv", a, none, v, r, 0f);
        r = Copy(a);
        for (int i = 0; i < 4; ++i) {
          float w = a[4 * i + 3];
          for (int j = 0; j < 3; ++j) r[4 * i + j] = Add(r[4 * i + j], Mul(v[j], w));
        }
        Line("postTranslationWrapped_Internal", "tv", a, none, v, r, 0f);
        r = Copy(a);
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 4; ++j) r[4 * i + j] = Mul(r[4 * i + j], v[i]);
        }
        Line("preScaleWrapped_Internal", "tv", a, none, v, r, 0f);
        r = Copy(a);
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 3; ++j) r[4 * i + j] = Mul(r[4 * i + j], v[j]);
        }
        Line("postScaleWrapped_Internal", "tv", a, none, v, r, 0f);

        float[] o = new float[16];
        for (int j = 0; j < 3; ++j) o[j] = Column3(a, v, j);
        Line("transformVectorWrapped_Internal", "t3", a, none, v, o, 0f);
        float[] p = new float[4];
        for (int j = 0; j < 4; ++j) p[j] = Add(Column3(a, v, j), a[12 + j]);
        o = new float[16];
        if (p[3] != 1f) {
          float w = Math.Abs(p[3]) < 5e-7f ? 5e-7f : p[3];
          for (int j = 0; j < 3; ++j) o[j] = Div(p[j], w);
        } else {
          for (int j = 0; j < 3; ++j) o[j] = p[j];
        }
        Line("transformPointWrapped_Internal", "t3", a, none, v, o, 0f);
        o = new float[16];
        for (int j = 0; j < 3; ++j) o[j] = Column3(a, v, j);
        o[3] = v[3];
        Line("transformVectorWrapped1_Internal", "t4", a, none, v, o, 0f);
        o = new float[16];
        for (int j = 0; j < 4; ++j) o[j] = Add(Column3(a, v, j), Mul(v[3], a[12 + j]));
        Line("transformPointWrapped1_Internal", "t4", a, none, v, o, 0f);
      }
    }
  }

  static float[] Transposed(float[] b) {
    float[] t = new float[16];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) t[4 * i + j] = b[4 * j + i];
    }
    return t;
  }
}
