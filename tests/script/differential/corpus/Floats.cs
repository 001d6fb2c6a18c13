// Single-precision arithmetic, conversions in range and comparisons of
// ordered values (no NaN, no out-of-range conversion).
//> Diff.Floats.Scale 7
//> Diff.Floats.Scale -3
//> Diff.Floats.Harmonic 100
//> Diff.Floats.Harmonic 1000
//> Diff.Floats.Truncate 17
//> Diff.Floats.Truncate -17
//> Diff.Floats.Remainder 17
//> Diff.Floats.Negate 3
//> Diff.Floats.Ordered 1 2
//> Diff.Floats.Ordered 2 1
//> Diff.Floats.Ordered 3 3
//> Diff.Floats.Mandelbrot 0 0
//> Diff.Floats.Mandelbrot -20 10
//> Diff.Floats.Mandelbrot 3 3
//> Diff.Floats.Sqrt 2
//> Diff.Floats.Sqrt 1000000
//> Diff.Floats.Polynomial 5
//> Diff.Floats.ToInt 123
namespace Diff {

public static class Floats {
  public static float Scale(int a) { return a * 0.1f + 1.0f / 3.0f; }
  public static float Harmonic(int n) {
    float s = 0.0f;
    for (int i = 1; i <= n; i++) s += 1.0f / i;
    return s;
  }
  public static int Truncate(int a) { return (int)(a / 4.0f); }
  public static float Remainder(int a) { return a % 2.5f; }
  public static float Negate(int a) { float f = a * 0.5f; return -f; }
  public static int Ordered(int a, int b) {
    float x = a * 1.5f, y = b * 1.5f;
    int r = 0;
    if (x < y) r |= 1;
    if (x <= y) r |= 2;
    if (x > y) r |= 4;
    if (x >= y) r |= 8;
    if (x == y) r |= 16;
    if (x != y) r |= 32;
    return r;
  }
  // Iterations until the point (a/10, b/10) leaves the radius-2 disc.
  public static int Mandelbrot(int a, int b) {
    float cr = a / 10.0f, ci = b / 10.0f, zr = 0.0f, zi = 0.0f;
    int n = 0;
    while (n < 200 && zr * zr + zi * zi <= 4.0f) {
      float t = zr * zr - zi * zi + cr;
      zi = 2.0f * zr * zi + ci;
      zr = t;
      n++;
    }
    return n;
  }
  public static float Sqrt(int a) {
    float x = a;
    float g = x / 2.0f + 1.0f;
    for (int i = 0; i < 30; i++) g = (g + x / g) * 0.5f;
    return g;
  }
  public static float Polynomial(int a) {
    float x = a * 0.25f;
    return ((0.5f * x - 1.25f) * x + 3.0f) * x - 7.5f;
  }
  public static int ToInt(int a) {
    float f = a;
    f = f * 1.75f;
    return (int)f + (int)(-f);
  }
}

}
