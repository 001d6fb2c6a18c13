// Answers that once came out wrong without a word: integer keys and items
// made by the bit and division operators (typed unsigned on the stack),
// Object's virtual methods overridden in script, the results of
// value-returning delegates and closures, and comparisons with NaN.
//> Diff.Answers.MixedKeys 100
//> Diff.Answers.MixedKeys 5
//> Diff.Answers.MixedItems 5
//> Diff.Answers.MixedItems 0
//> Diff.Answers.ShiftedKeys 40
//> Diff.Answers.NarrowKeys 9
//> Diff.Answers.Overrides 3
//> Diff.Answers.ObjectFallback 3
//> Diff.Answers.OverrideText 4
//> Diff.Answers.DelegateResult 6
//> Diff.Answers.DelegateText 2
//> Diff.Answers.ChainResult 5
//> Diff.Answers.Closure 7
//> Diff.Answers.Unordered 0
//> Diff.Answers.Unordered 1
//> Diff.Answers.UnorderedBranches 0
//> Diff.Answers.UnorderedBranches 1
//> Diff.Answers.Ordinary 1 2
//> Diff.Answers.Ordinary 2 1
//> Diff.Answers.Ordinary 2 2
using System.Collections.Generic;

namespace Diff {

public delegate int Calc(int a);
public delegate string Label(int a);

public class Named {
  int id;
  public Named(int id) { this.id = id; }
  public override string ToString() { return "named" + id; }
  public override bool Equals(object other) {
    Named n = other as Named;
    return n != null && n.id % 10 == id % 10;
  }
  public override int GetHashCode() { return id % 10 + 1000; }
}

public class Plain {
  public int id;
}

public class Adder {
  public int bias;
  public int Add(int a) { return a + bias; }
}

public static class Answers {
  public static int MixedKeys(int n) {
    Dictionary<int, int> d = new Dictionary<int, int>();
    for (int i = 0; i < n; ++i) {
      d[i & 7] = 1;
      d[i % 8] = 2;
    }
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
      int v;
      if (d.TryGetValue(i, out v)) sum += v;
    }
    bool removed = d.Remove(3 | 0);
    return d.Count * 1000 + sum * 10 + (removed ? 1 : 0) + (d.ContainsKey(5 ^ 0) ? 100 : 0);
  }
  public static int MixedItems(int a) {
    List<int> l = new List<int>();
    for (int i = 0; i < 8; ++i) l.Add(i);
    int at = l.IndexOf(a & 6);
    bool has = l.Contains(~~a);
    bool gone = l.Remove(a / 1);
    return at * 100 + (has ? 10 : 0) + (gone ? 1 : 0) + l.Count * 1000;
  }
  public static int ShiftedKeys(int n) {
    Dictionary<uint, int> d = new Dictionary<uint, int>();
    for (int i = 0; i < n; ++i) {
      uint u = (uint)i;
      d[u >> 2] = i;
      d[u / 4] = i + 1;
    }
    return d.Count * 1000 + d[3];
  }
  public static int NarrowKeys(int n) {
    Dictionary<short, int> d = new Dictionary<short, int>();
    for (int i = 0; i < n; ++i) d[(short)(i & 3)] = i;
    short k = 2;
    return d.Count * 100 + d[k];
  }
  public static string Overrides(int a) {
    object o = new Named(a);
    object p = new Named(a + 10);
    return string.Format("{0}|{1}|{2}", o.ToString(), o.Equals(p) ? "eq" : "ne", o.GetHashCode());
  }
  public static int ObjectFallback(int a) {
    object o = new Plain();
    object q = new Plain();
    int self = o.Equals(o) ? 1 : 0;
    int other = o.Equals(q) ? 10 : 0;
    object n = a;
    return self + other + (n.Equals(a) ? 100 : 0);
  }
  public static string OverrideText(int a) {
    List<object> l = new List<object>();
    l.Add(new Named(a));
    return string.Format("{0}", l[0].ToString()) + ":" + new Named(a + 1);
  }
  public static int DelegateResult(int a) {
    Adder adder = new Adder();
    adder.bias = 100;
    Calc c = adder.Add;
    Calc twice = Twice;
    return c(a) * 1000 + twice(a);
  }
  static int Twice(int a) { return a * 2; }
  static int Square(int a) { return a * a; }
  static string Say(int a) { return "n" + a; }
  public static string DelegateText(int a) {
    Label l = Say;
    return l(a) + l(a + 1);
  }
  public static int ChainResult(int a) {
    Calc c = Twice;
    c += Square;
    return c(a);
  }
  public static int Closure(int a) {
    int k = 3;
    Calc c = x => x * k + a;
    k = 4;
    return c(10);
  }
  public static int Unordered(int flip) {
    float zero = 0f;
    float nan = zero / zero;
    float x = flip == 0 ? 1f : -1f;
    int r = 0;
    if (nan > x) r |= 1;
    if (nan >= x) r |= 2;
    if (x > nan) r |= 4;
    if (x >= nan) r |= 8;
    if (nan < x) r |= 16;
    if (nan <= x) r |= 32;
    if (x < nan) r |= 64;
    if (x <= nan) r |= 128;
    if (nan == nan) r |= 256;
    if (nan != nan) r |= 512;
    bool gt = nan > x, lt = nan < x, ge = !(nan < x), le = !(nan > x);
    return r + (gt ? 1024 : 0) + (lt ? 2048 : 0) + (ge ? 4096 : 0) + (le ? 8192 : 0);
  }
  // Loops whose conditions the compiler turns into branches of either sense.
  public static int UnorderedBranches(int flip) {
    float zero = 0f;
    float nan = zero / zero;
    float x = flip == 0 ? 2f : nan;
    int count = 0;
    for (float f = 0f; f < x; f += 1f) ++count;
    for (float f = 0f; !(f >= x); f += 1f) { ++count; if (count > 50) break; }
    float g = 0f;
    while (g <= x) { g += 1f; ++count; }
    return count;
  }
  public static int Ordinary(int a, int b) {
    float x = a, y = b;
    int r = 0;
    if (x > y) r |= 1;
    if (x >= y) r |= 2;
    if (!(x < y)) r |= 4;
    if (!(x <= y)) r |= 8;
    return r;
  }
}

}
