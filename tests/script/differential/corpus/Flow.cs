// Control flow: loops, switches, recursion, conditions and bool results.
//> Diff.Flow.Fib 20
//> Diff.Flow.Ackermann 2 3
//> Diff.Flow.Switch 0
//> Diff.Flow.Switch 3
//> Diff.Flow.Switch 7
//> Diff.Flow.Switch -1
//> Diff.Flow.Sparse 1000
//> Diff.Flow.Sparse 5
//> Diff.Flow.Nested 6
//> Diff.Flow.Prime 97
//> Diff.Flow.Prime 91
//> Diff.Flow.Logic 3 0
//> Diff.Flow.Logic 0 3
//> Diff.Flow.Logic -2 -2
//> Diff.Flow.DoWhile 10
//> Diff.Flow.Breaks 50
//> Diff.Flow.Ternary 4
//> Diff.Flow.Ternary -4
namespace Diff {

public static class Flow {
  public static int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }
  public static int Ackermann(int m, int n) {
    if (m == 0) return n + 1;
    if (n == 0) return Ackermann(m - 1, 1);
    return Ackermann(m - 1, Ackermann(m, n - 1));
  }
  public static int Switch(int a) {
    switch (a) {
      case 0: return 100;
      case 1:
      case 2: return 200;
      case 3: return 300;
      case 4: return 400;
      case 7: return 700;
      default: return -1;
    }
  }
  public static int Sparse(int a) {
    switch (a) {
      case 5: return 1;
      case 1000: return 2;
      case 100000: return 3;
      default: return 0;
    }
  }
  public static int Nested(int n) {
    int total = 0;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j <= i; j++) {
        if ((i + j) % 3 == 0) continue;
        total += i * j;
      }
    }
    return total;
  }
  public static bool Prime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; d++) {
      if (n % d == 0) return false;
    }
    return true;
  }
  public static bool Logic(int a, int b) { return (a > 0 && b == 0) || (a < 0 && b < 0 && a == b); }
  public static int DoWhile(int n) {
    int i = 0, s = 0;
    do {
      s += i * i;
      i++;
    } while (i < n);
    return s;
  }
  public static int Breaks(int n) {
    int i = 0;
    while (true) {
      i++;
      if (i * i > n) break;
    }
    return i;
  }
  public static uint Ternary(int a) { return a > 0 ? (uint)a * 3u : (uint)(-a) + 0x80000000u; }
}

}
