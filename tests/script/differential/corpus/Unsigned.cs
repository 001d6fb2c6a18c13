// Unsigned values and special floats: unsigned comparisons and branches,
// in-range float to unsigned and small types, uint and
// ushort arrays and fields, negative zero and infinities.
//> Diff.Unsigned.Less -1 1
//> Diff.Unsigned.Less 1 -1
//> Diff.Unsigned.Less 5 5
//> Diff.Unsigned.Loop -16
//> Diff.Unsigned.FromFloat 300
//> Diff.Unsigned.Small 70000
//> Diff.Unsigned.Small -3
//> Diff.Unsigned.Arrays 9
//> Diff.Unsigned.DivMod -1 7
//> Diff.Unsigned.DivMod -100 -3
//> Diff.Unsigned.Max -5 3
//> Diff.Unsigned.NegativeZero 1
//> Diff.Unsigned.Infinity 1
//> Diff.Unsigned.Infinity -1
//> Diff.Unsigned.FloatBranches 3 4
//> Diff.Unsigned.FloatBranches 4 3
//> Diff.Unsigned.Bools 5
namespace Diff {

public static class Unsigned {
  public static int Less(int a, int b) {
    uint x = (uint)a, y = (uint)b;
    int r = 0;
    if (x < y) r |= 1;
    if (x <= y) r |= 2;
    if (x > y) r |= 4;
    if (x >= y) r |= 8;
    if (!(x < y)) r |= 16;
    if (!(x > y)) r |= 32;
    return r;
  }
  public static uint Loop(int start) {
    uint total = 0;
    for (uint u = (uint)start; u >= 0x80000000u; u++) total = total * 31 + u;
    return total;
  }
  public static uint FromFloat(int a) {
    float f = a * 1.5f;
    return (uint)f + (byte)(f / 4.0f) + (ushort)(f * 100.0f) + (uint)(sbyte)(f / 8.0f);
  }
  public static int Small(int a) {
    ushort u = (ushort)a;
    short s = (short)a;
    sbyte b = (sbyte)a;
    byte c = (byte)a;
    u += 1;
    s -= 1;
    return u * 7 + s * 5 + b * 3 + c;
  }
  public static uint Arrays(int n) {
    uint[] w = new uint[n];
    ushort[] h = new ushort[n];
    for (int i = 0; i < n; i++) {
      w[i] = 0xfffffff0u + (uint)i;
      h[i] = (ushort)(65530 + i);
    }
    uint total = 0;
    for (int i = 0; i < n; i++) total = total * 3 + (w[i] >> 4) + h[i];
    return total;
  }
  public static uint DivMod(int a, int b) {
    uint x = (uint)a, y = (uint)b;
    return x / y * 1000 + x % y;
  }
  public static uint Max(int a, int b) {
    uint x = (uint)a, y = (uint)b;
    return x > y ? x : y;
  }
  public static float NegativeZero(int a) {
    float z = a * 0.0f;
    return -z;
  }
  public static float Infinity(int a) {
    float zero = a - a;
    return a / zero;
  }
  public static int FloatBranches(int a, int b) {
    float x = a * 0.5f, y = b * 0.5f;
    int r = 0;
    while (x < y) {
      x += 0.125f;
      r++;
    }
    if (x >= y) r += 100;
    if (!(x <= y)) r += 1000;
    return r;
  }
  public static bool Bools(int n) {
    bool a = n > 3, b = n < 10, c = (n & 1) == 0;
    bool x = a ^ c;
    bool y = a & b | c;
    return x != y ? !c : a == b;
  }
}

}
