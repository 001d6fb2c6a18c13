// Arrays made from constant data, params calls with and without
// arguments, and the library's generic delegates.
using System;
using System.Collections.Generic;

public enum Suit { Hearts, Spades = 5, Clubs = -3 }

public class Tally {
  public int total;
  public int Add(params int[] items) { for (int i = 0; i < items.Length; i++) total += items[i]; return items.Length; }
}

public static class Initialisers {
  static int Sum(params int[] items) { int s = 0; for (int i = 0; i < items.Length; i++) s = s * 3 + items[i]; return s; }
  static int Count(params string[] items) { return items.Length; }
  static string Join(params string[] items) { string s = "["; for (int i = 0; i < items.Length; i++) s += items[i]; return s + "]"; }

  public static int Ints(int i) { int[] a = { 7, -1, 0, 0, 2147483647, -2147483648, 300, 0 }; return a[i] + a.Length; }
  public static uint Words(int i) { uint[] a = { 4294967295u, 0u, 65536u, 3u }; return a[i]; }
  public static int Bytes() { byte[] a = { 255, 0, 128, 7, 1 }; return a[0] * 1000000 + a[2] * 1000 + a[3] * 10 + a[4] + a.Length; }
  public static int SignedBytes() { sbyte[] a = { -128, 127, -1, 0, 5 }; return a[0] * 10000 + a[1] * 100 + a[2] + a[4]; }
  public static int Shorts() { short[] a = { -32768, 32767, -2, 0, 9 }; ushort[] b = { 65535, 1, 0 }; return a[0] + a[1] * 3 + a[2] + a[4] + b[0] + b[1]; }
  public static float Floats(int i) { float[] a = { 1.5f, -0.0f, 0.0f, 3.25e10f, -7.125f }; return a[i]; }
  public static int Flags() { bool[] a = { true, false, true, true, false, true }; int n = 0; for (int i = 0; i < a.Length; i++) n = n * 2 + (a[i] ? 1 : 0); return n; }
  public static int Suits() { Suit[] a = { Suit.Spades, Suit.Hearts, Suit.Clubs, Suit.Spades }; return (int)a[0] * 100 + (int)a[1] * 10 + (int)a[2] + a.Length; }

  // Branches across the initialiser: a loop back over it, a branch past it
  // that a long initialiser takes beyond a short branch's reach, and a switch.
  public static int InLoop(int n) {
    int total = 0;
    for (int k = 0; k < n; k++) {
      int[] w = { 3, 1, 4, 1, 5, 9, 2, 6 };
      total += w[k % w.Length];
    }
    return total;
  }
  public static int Skipped(int n) {
    int total = 1;
    if (n > 0) {
      int[] w = { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                  31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50 };
      total = w[n % 40];
    }
    return total * 2;
  }
  public static int Switched(int n) {
    switch (n) {
      case 0: { int[] a = { 5, 6, 7 }; return a[2]; }
      case 1: return 10;
      case 2: { int[] b = { 8, 9, 10, 11 }; return b[1] + b[3]; }
      default: return -1;
    }
  }
  // The foreach block that ends a dictionary walk after an initialiser.
  public static int WithForeach() {
    int[] w = { 2, 3, 5, 7 };
    Dictionary<int, int> d = new Dictionary<int, int>();
    d[1] = 0;
    d[2] = 3;
    int s = 0;
    foreach (KeyValuePair<int, int> kv in d) s += kv.Key * w[kv.Value];
    int[] v = { 100, 200, 300 };
    return s + v[2];
  }

  public static int ParamsNone() { return Sum(); }
  public static int ParamsSome() { return Sum(1, 2, 3) * 100 + Sum(4); }
  public static int ParamsTexts() { return Count() * 10 + Count("a", "b"); }
  public static string ParamsJoin() { return Join() + Join("x", "y", "z"); }
  public static int ParamsInstance() { Tally t = new Tally(); int none = t.Add(); int some = t.Add(5, 6, 7); return none * 1000 + some * 100 + t.total; }

  // Action<T> and Func<T, TResult>.
  static int seen;
  static void Note(int a) { seen = seen * 10 + a; }
  static int Twice(int a) { return 2 * a; }
  static int Apply(Func<int, int> f, int x) { return f(f(x)); }

  public static int FuncLambda(int x) { Func<int, int> f = y => y * y + 1; return f(x); }
  public static int FuncMethod(int x) { Func<int, int> f = Twice; return Apply(f, x); }
  public static int FuncClosure(int x) { int k = x + 1; Func<int, int> f = y => y * k; k += 2; return f(10); }
  public static bool FuncTest(int x) { Func<int, bool> even = y => y % 2 == 0; return even(x); }
  public static string FuncText(int x) { Func<int, string> describe = y => "n" + y; return describe(x) + describe(x + 1); }
  public static float FuncFloat(int x) { Func<int, float> half = y => y * 0.5f; return half(x); }
  public static int ActionOne(int a) { seen = 0; Action<int> act = Note; act(a); return seen; }
  public static int ActionChain(int a) { seen = 0; Action<int> act = Note; act += y => seen = seen * 10 + y + 1; act(a); return seen; }
  public static int ActionCapture(int a) { int sum = 0; Action<int> add = y => sum += y; add(a); add(a * 2); return sum; }
  public static int ActionRemove(int a) { seen = 0; Action<int> other = y => seen = seen * 10 + 9; Action<int> act = Note; act += other; act(a); act -= other; act(a); return seen; }
}

//> Initialisers.Ints 0
//> Initialisers.Ints 1
//> Initialisers.Ints 3
//> Initialisers.Ints 4
//> Initialisers.Ints 5
//> Initialisers.Ints 6
//> Initialisers.Words 0
//> Initialisers.Words 2
//> Initialisers.Bytes
//> Initialisers.SignedBytes
//> Initialisers.Shorts
//> Initialisers.Floats 0
//> Initialisers.Floats 1
//> Initialisers.Floats 3
//> Initialisers.Floats 4
//> Initialisers.Flags
//> Initialisers.Suits
//> Initialisers.InLoop 20
//> Initialisers.Skipped 0
//> Initialisers.Skipped 39
//> Initialisers.Skipped 45
//> Initialisers.Switched 0
//> Initialisers.Switched 1
//> Initialisers.Switched 2
//> Initialisers.Switched 3
//> Initialisers.WithForeach
//> Initialisers.ParamsNone
//> Initialisers.ParamsSome
//> Initialisers.ParamsTexts
//> Initialisers.ParamsJoin
//> Initialisers.ParamsInstance
//> Initialisers.FuncLambda 7
//> Initialisers.FuncMethod 5
//> Initialisers.FuncClosure 4
//> Initialisers.FuncTest 6
//> Initialisers.FuncTest 7
//> Initialisers.FuncText 12
//> Initialisers.FuncFloat 7
//> Initialisers.ActionOne 4
//> Initialisers.ActionChain 4
//> Initialisers.ActionCapture 5
//> Initialisers.ActionRemove 4
