// The script vector classes the vector kernels use, in plain C#: the
// natives' arithmetic (single precision in their order; lengths add the
// smallest normal float before the square root), for mono.
using System;

public class Vector2 {
  public float X, Y;
  public Vector2() {}
  public Vector2(float x, float y) { X = x; Y = y; }
  public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2((float)(a.X + b.X), (float)(a.Y + b.Y)); }
  public float normalize() {
    float l = (float)Math.Sqrt((double)(float)((float)((float)(X * X) + (float)(Y * Y)) + 1.17549435e-38f));
    float r = (float)(1f / l);
    X = (float)(X * r);
    Y = (float)(Y * r);
    return l;
  }
}

public class Vector3Const {
  public float X, Y, Z;
  public Vector3Const(float x, float y, float z) { X = x; Y = y; Z = z; }
}

public class Vector3 {
  public float X, Y, Z;
  public Vector3() {}
  public void set(Vector3 v) { X = v.X; Y = v.Y; Z = v.Z; }
  // this = this x v
  public void crossWrapped(Vector3 v) {
    float x = (float)((float)(Y * v.Z) - (float)(Z * v.Y));
    float y = (float)((float)(Z * v.X) - (float)(X * v.Z));
    float z = (float)((float)(X * v.Y) - (float)(Y * v.X));
    X = x; Y = y; Z = z;
  }
  public Vector3Const zyxWrapped() { return new Vector3Const(Z, Y, X); }
  static float Column(Vector3 p, float[] m, int c) {
    return (float)((float)((float)(p.X * m[c]) + (float)(p.Y * m[4 + c])) + (float)(p.Z * m[8 + c]));
  }
  // this = a transformed by m (rows; the translation in the last row),
  // divided by w unless it is exactly 1.
  public void transformPointWrapped(Vector3 a, Matrix44 b) {
    float[] m = b.m;
    float x = (float)(Column(a, m, 0) + m[12]), y = (float)(Column(a, m, 1) + m[13]), z = (float)(Column(a, m, 2) + m[14]);
    float w = (float)(Column(a, m, 3) + m[15]);
    if (w != 1f) {
      float wd = Math.Abs(w) < 5e-7f ? 5e-7f : w;
      float inv = (float)(1f / wd);
      x = (float)(x * inv); y = (float)(y * inv); z = (float)(z * inv);
    }
    X = x; Y = y; Z = z;
  }
}

public class Matrix44 {
  public float[] m = new float[16];
  public void makeTranslationWrapped(Vector3 t) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1f : 0f;
    m[12] = t.X; m[13] = t.Y; m[14] = t.Z;
  }
}
