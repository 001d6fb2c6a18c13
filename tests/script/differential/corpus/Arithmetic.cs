// Integer arithmetic, bit operations, shifts, narrowing conversions and
// comparisons, signed and unsigned. No division by zero and no
// -2147483648 / -1 (the two runtimes define those differently).
//> Diff.Arith.Add 2147483647 1
//> Diff.Arith.Add -5 3
//> Diff.Arith.Sub -2147483648 1
//> Diff.Arith.Mul 65537 65537
//> Diff.Arith.Mul -7 123456
//> Diff.Arith.Div -7 2
//> Diff.Arith.Div 7 -2
//> Diff.Arith.Rem -7 2
//> Diff.Arith.Rem 7 -3
//> Diff.Arith.DivUnsigned -7 2
//> Diff.Arith.RemUnsigned -7 10
//> Diff.Arith.RemUnsigned 1000000007 97
//> Diff.Arith.Neg 5
//> Diff.Arith.Not 0
//> Diff.Arith.Bits 1515870810 -252645136
//> Diff.Arith.ShiftLeft 1 31
//> Diff.Arith.ShiftLeft 3 33
//> Diff.Arith.ShiftRight -8 1
//> Diff.Arith.ShiftRight -1 40
//> Diff.Arith.ShiftRightUnsigned -8 1
//> Diff.Arith.ShiftRightUnsigned -8 28
//> Diff.Arith.Narrow 200
//> Diff.Arith.Narrow -1
//> Diff.Arith.Narrow 70000
//> Diff.Arith.Widen 300
//> Diff.Arith.LessUnsigned -1 0
//> Diff.Arith.LessUnsigned 0 -1
//> Diff.Arith.Compare -1 0
//> Diff.Arith.Compare 5 5
//> Diff.Arith.Compare 9 2
//> Diff.Arith.Hash 0
//> Diff.Arith.Hash 12345
//> Diff.Arith.Hash -98765
//> Diff.Arith.Collatz 27
//> Diff.Arith.Gcd 1071 462
//> Diff.Arith.PowMod 3 200
//> Diff.Arith.Mix 42
namespace Diff {

public static class Arith {
  public static int Add(int a, int b) { return a + b; }
  public static int Sub(int a, int b) { return a - b; }
  public static int Mul(int a, int b) { return a * b; }
  public static int Div(int a, int b) { return a / b; }
  public static int Rem(int a, int b) { return a % b; }
  public static uint DivUnsigned(int a, int b) { return (uint)a / (uint)b; }
  public static uint RemUnsigned(int a, int b) { return (uint)a % (uint)b; }
  public static int Neg(int a) { return -a; }
  public static int Not(int a) { return ~a; }
  public static int Bits(int a, int b) { return ((a & b) ^ (a | b)) + (a ^ ~b); }
  public static int ShiftLeft(int a, int n) { return a << n; }
  public static int ShiftRight(int a, int n) { return a >> n; }
  public static uint ShiftRightUnsigned(int a, int n) { return (uint)a >> n; }
  public static int Narrow(int a) {
    sbyte s = (sbyte)a;
    byte b = (byte)a;
    short h = (short)a;
    ushort u = (ushort)a;
    return s + b * 3 + h * 5 + u * 7;
  }
  public static uint Widen(int a) {
    byte b = (byte)a;
    uint u = b;
    return u * 16777619u;
  }
  public static bool LessUnsigned(int a, int b) { return (uint)a < (uint)b; }
  public static int Compare(int a, int b) {
    int r = 0;
    if (a < b) r |= 1;
    if (a <= b) r |= 2;
    if (a > b) r |= 4;
    if (a >= b) r |= 8;
    if (a == b) r |= 16;
    if (a != b) r |= 32;
    if ((uint)a > (uint)b) r |= 64;
    if ((uint)a <= (uint)b) r |= 128;
    return r;
  }
  public static uint Hash(int seed) {
    uint h = 2166136261u;
    for (int i = 0; i < 16; i++) {
      h ^= (uint)(seed >> (i % 4 * 8)) & 0xFFu;
      h *= 16777619u;
    }
    return h;
  }
  public static int Collatz(int n) {
    int steps = 0;
    while (n != 1) {
      n = (n & 1) == 0 ? n / 2 : 3 * n + 1;
      steps++;
    }
    return steps;
  }
  public static int Gcd(int a, int b) {
    while (b != 0) {
      int t = a % b;
      a = b;
      b = t;
    }
    return a;
  }
  public static int PowMod(int b, int e) {
    int result = 1;
    int m = 1000003;
    b %= m;
    while (e > 0) {
      if ((e & 1) != 0) result = (int)((uint)(result * b) % (uint)m);
      b = b * b % m;
      e >>= 1;
    }
    return result;
  }
  public static uint Mix(int a) {
    uint x = (uint)a;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
}

}
