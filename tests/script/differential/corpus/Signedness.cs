// Signedness is the instruction's, not the value's: the results of and,
// or, xor, not and the unsigned operations are ordinary ints again once
// C# says so, and signed comparisons, branches, shifts, division and the
// conversion to float treat them as signed; the unsigned forms treat
// signed values as unsigned.
//> Diff.Signedness.XorLess -5
//> Diff.Signedness.XorLess 5
//> Diff.Signedness.AndShift -64
//> Diff.Signedness.OrDivide -9
//> Diff.Signedness.NotRemainder 8
//> Diff.Signedness.AndToFloat -2
//> Diff.Signedness.UnsignedThenSigned 4
//> Diff.Signedness.XorShiftBranch 1
//> Diff.Signedness.XorShiftBranch -200000
//> Diff.Signedness.Branches -3 2
//> Diff.Signedness.Branches 2 -3
//> Diff.Signedness.Branches -3 -3
//> Diff.Signedness.Compares -7 1
//> Diff.Signedness.Compares 1 -7
//> Diff.Signedness.UnsignedForms -7 3
//> Diff.Signedness.UnsignedForms 7 -3
//> Diff.Signedness.UnsignedToFloat -1
//> Diff.Signedness.UnsignedToFloat 123456789
//> Diff.Signedness.Hash 12345
//> Diff.Signedness.Hash -1
namespace Diff {

public static class Signedness {
  public static bool XorLess(int a) {
    int t = a ^ 0;
    return t < 0;
  }
  public static int AndShift(int a) {
    int t = a & -1;
    return t >> 4;
  }
  public static int OrDivide(int a) {
    int t = a | 0;
    return t / 3;
  }
  public static int NotRemainder(int a) {
    int t = ~a;
    return t % 7;
  }
  public static float AndToFloat(int a) {
    int t = a & -1;
    return (float)t;
  }
  public static bool UnsignedThenSigned(int a) {
    uint u = (uint)a / 2u;
    int i = (int)u - 10;
    return i < 0;
  }
  public static int XorShiftBranch(int n) {
    int t = n;
    t ^= t << 3;
    if (t < -1000000) t += 999979;
    return t;
  }
  // Every signed branch on values that and, or and xor made.
  public static int Branches(int a, int b) {
    int x = a & -1, y = b | 0;
    int r = 0;
    if (x < y) r |= 1;
    if (x <= y) r |= 2;
    if (x > y) r |= 4;
    if (x >= y) r |= 8;
    if (x == y) r |= 16;
    if (x != y) r |= 32;
    if (!(x < y)) r |= 64;
    if (!(x > y)) r |= 128;
    return r;
  }
  // The comparisons as values (clt, cgt) on such values.
  public static int Compares(int a, int b) {
    int x = a ^ 0, y = ~~b;
    bool lt = x < y, gt = x > y, le = x <= y, ge = x >= y;
    return (lt ? 1 : 0) + (gt ? 2 : 0) + (le ? 4 : 0) + (ge ? 8 : 0);
  }
  // The unsigned forms on plain signed values.
  public static uint UnsignedForms(int a, int b) {
    uint x = (uint)a, y = (uint)b;
    uint r = x / y + x % y + (x >> 3);
    if (x < y) r += 1000;
    if (x > y) r += 2000;
    return r;
  }
  public static float UnsignedToFloat(int a) {
    uint u = (uint)a;
    return (float)u + (float)(u >> 1);
  }
  // A mixing hash of the kind game code writes.
  public static int Hash(int seed) {
    int h = seed;
    for (int i = 0; i < 8; i++) {
      h ^= h << 13;
      h ^= h >> 17;
      h ^= h << 5;
      if (h < 0) h = -h / 3;
    }
    return h % 1000;
  }
}

}
