// Calls and objects beyond the basics: many arguments and locals, base
// calls, casts and "as", null and reference tests, compound updates of
// fields, statics and elements, recursion a few hundred calls deep, and
// overrides of an overload that another of its name follows.
//> Diff.Calls.Many 1 2 3 4 5 6 7
//> Diff.Calls.Many -9 8 -7 6 -5 4 -3
//> Diff.Calls.Locals 9
//> Diff.Calls.StoreArgument 5
//> Diff.Calls.BaseCall 0
//> Diff.Calls.BaseCall 1
//> Diff.Calls.Cast 3
//> Diff.Calls.As 0
//> Diff.Calls.As 1
//> Diff.Calls.Same 0
//> Diff.Calls.Same 1
//> Diff.Calls.Nulls 4
//> Diff.Calls.Compound 6
//> Diff.Calls.StaticCompound 5
//> Diff.Calls.ElementCompound 7
//> Diff.Calls.Deep 400
//> Diff.Calls.Mutual 301
//> Diff.Calls.Instance 12
//> Diff.Calls.Chain 5
//> Diff.Calls.Overloads 0
//> Diff.Calls.Overloads 1
//> Diff.Calls.InterfaceOverloads 0
//> Diff.Calls.InterfaceOverloads 1
namespace Diff {

public class Animal {
  public int legs;
  public Animal(int legs) { this.legs = legs; }
  public virtual int Noise() { return legs * 10; }
}

public class Dog : Animal {
  public int volume;
  public Dog(int volume) : base(4) { this.volume = volume; }
  public override int Noise() { return base.Noise() + volume; }
}

public class Counter {
  public int hits;
  public short small;
  public uint wide;
  public float level;
  public bool flag;
  public Counter next;
  public Counter Add(int n) {
    hits += n;
    return this;
  }
  public int Walk(int depth) { return depth == 0 ? hits : hits + (next == null ? 0 : next.Walk(depth - 1)); }
}

public class Scale {
  public virtual int Apply(int a) { return a; }
  public int Apply(float a) { return (int)(a * 10.0f); }
  public int Apply(int a, int b) { return a * b; }
}

public class Double : Scale {
  public override int Apply(int a) { return a * 2; }
}

public interface IMeasure {
  int Measure(int a);
  int Measure(float a);
}

public class Ruler : IMeasure {
  public int Measure(int a) { return a + 1; }
  public virtual int Measure(float a) { return (int)a + 50; }
}

public class LongRuler : Ruler {
  public override int Measure(float a) { return (int)a + 500; }
}

public static class Calls {
  static int shared;
  static float sharedLevel = 1.0f;
  static short sharedSmall;

  static int Seven(int a, int b, int c, int d, int e, int f, int g) {
    return a - b * 2 + c * 3 - d * 4 + e * 5 - f * 6 + g * 7;
  }
  public static int Many(int a, int b, int c, int d, int e, int f, int g) {
    return Seven(g, f, e, d, c, b, a) * 1000 + Seven(a, b, c, d, e, f, g);
  }
  public static int Locals(int n) {
    int a = n, b = a + 1, c = b * 2, d = c - 3, e = d * d, f = e % 7, g = f + a, h = g ^ e;
    int i = h | 5, j = i & 0xff, k = j << 2, l = k >> 1;
    return a + b + c + d + e + f + g + h + i + j + k + l;
  }
  public static int StoreArgument(int n) {
    int total = 0;
    while (n > 0) {
      total += n;
      n -= 2;
    }
    n = total * 3;
    return n;
  }
  public static int BaseCall(int kind) {
    Animal a = kind == 0 ? new Animal(2) : new Dog(7);
    return a.Noise();
  }
  public static int Cast(int v) {
    object o = new Dog(v);
    Animal a = (Animal)o;
    Dog d = (Dog)a;
    return d.volume + a.legs;
  }
  public static int As(int kind) {
    Animal a = kind == 0 ? new Animal(3) : new Dog(5);
    Dog d = a as Dog;
    return d == null ? -1 : d.volume;
  }
  public static bool Same(int kind) {
    Counter x = new Counter();
    Counter y = kind == 0 ? new Counter() : x;
    return x == y;
  }
  public static int Nulls(int n) {
    Counter[] list = new Counter[n];
    for (int i = 0; i < n; i += 2) list[i] = new Counter().Add(i + 1);
    int total = 0;
    for (int i = 0; i < n; i++) {
      if (list[i] != null) total += list[i].hits;
      else total += 100;
    }
    return total;
  }
  public static float Compound(int n) {
    Counter c = new Counter();
    for (int i = 0; i < n; i++) {
      c.hits++;
      c.small += 3000;
      c.wide -= 7;
      c.level += 0.25f;
      c.flag = !c.flag;
    }
    return c.hits + c.small + (int)(c.wide >> 20) + c.level + (c.flag ? 1000 : 0);
  }
  public static float StaticCompound(int n) {
    for (int i = 0; i < n; i++) {
      shared += i;
      shared *= 3;
      sharedLevel *= 1.5f;
      sharedSmall -= 10000;
    }
    return shared + sharedLevel + sharedSmall;
  }
  public static int ElementCompound(int n) {
    int[] ints = new int[n];
    byte[] bytes = new byte[n];
    float[] floats = new float[n];
    short[] shorts = new short[n];
    for (int round = 0; round < 40; round++) {
      for (int i = 0; i < n; i++) {
        ints[i] += i * round;
        bytes[i] += (byte)(i + 9);
        floats[i] *= 0.5f;
        floats[i] += i;
        shorts[i] -= 1234;
      }
    }
    int total = 0;
    for (int i = 0; i < n; i++) total = total * 5 + ints[i] + bytes[i] + (int)floats[i] + shorts[i];
    return total;
  }
  static int Down(int n) { return n == 0 ? 0 : 1 + Down(n - 1); }
  public static int Deep(int n) { return Down(n); }
  static bool Even(int n) { return n == 0 || Odd(n - 1); }
  static bool Odd(int n) { return n != 0 && Even(n - 1); }
  public static bool Mutual(int n) { return Odd(n); }
  public static int Instance(int n) {
    Counter head = new Counter();
    Counter p = head;
    for (int i = 1; i < n; i++) {
      p.next = new Counter().Add(i);
      p = p.next;
    }
    return head.Add(1000).Walk(n);
  }
  public static int Chain(int n) { return new Counter().Add(n).Add(n * 2).Add(n * 3).hits; }
  public static int Overloads(int kind) {
    Scale s = kind == 0 ? new Scale() : new Double();
    return s.Apply(kind + 5) * 10000 + s.Apply(1.5f) * 100 + s.Apply(3, 4);
  }
  public static int InterfaceOverloads(int kind) {
    IMeasure m = kind == 0 ? new Ruler() : new LongRuler();
    return m.Measure(kind + 7) * 1000 + m.Measure(2.0f);
  }
}

}
