// The script interpreter's benchmark kernels, compiled once with mcs and run
// on the same assembly by mono (interpreter and JIT, through MonoTimer.cs)
// and, imported, by the script interpreter. Each kernel takes its size and
// returns a checksum that both sides must agree on. Only ints, floats,
// arrays, fields and calls: no base-class-library calls inside a kernel, but
// for DictionaryLookups, which times Dictionary<int,int> itself.
using System.Collections.Generic;

namespace Bench {

public interface IStep {
  int Step(int x);
}

public class AddStep : IStep {
  public int Step(int x) { return x + 3; }
}

public class XorStep : IStep {
  public int Step(int x) { return (x ^ 0x55) & 0xFFFFF; }
}

public class Particle {
  public int x;
  public int y;
  public int vx = 3;
  public int vy = -2;
  public float mass = 1.5f;
  public float energy;
}

public static class Kernels {
  static int[] data;
  static Particle particle = new Particle();
  static AddStep add = new AddStep();
  static XorStep xor = new XorStep();
  static Dictionary<int, int> table;

  // Recursive calls: fib(27) makes 832,039 calls.
  public static int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

  // A plain integer loop of n iterations.
  public static int Loop(int n) {
    int acc = 0;
    for (int i = 0; i < n; i++) {
      acc += i ^ (acc >> 3);
      acc &= 0xFFFFFF;
    }
    return acc;
  }

  // Bubble sort of n pseudo-random ints (the array is made on the first
  // call and refilled on every call).
  public static int Bubble(int n) {
    if (data == null || data.Length != n) data = new int[n];
    int[] a = data;
    uint seed = 7;
    for (int i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      a[i] = (int)(seed >> 8) & 0xFFFF;
    }
    for (int i = 0; i < n; i++) {
      for (int j = 0; j + 1 < n - i; j++) {
        if (a[j] > a[j + 1]) {
          int t = a[j];
          a[j] = a[j + 1];
          a[j + 1] = t;
        }
      }
    }
    return a[0] + a[n / 2] * 3 + a[n - 1] * 7;
  }

  // Escape iterations over a size x size grid, at most 50 per point.
  public static int Mandelbrot(int size) {
    int total = 0;
    for (int py = 0; py < size; py++) {
      for (int px = 0; px < size; px++) {
        float cr = px * 3.0f / size - 2.0f;
        float ci = py * 2.0f / size - 1.0f;
        float zr = 0.0f, zi = 0.0f;
        int n = 0;
        while (n < 50 && zr * zr + zi * zi <= 4.0f) {
          float t = zr * zr - zi * zi + cr;
          zi = 2.0f * zr * zi + ci;
          zr = t;
          n++;
        }
        total += n;
      }
    }
    return total;
  }

  // Instance field updates of one object, n steps.
  public static int Fields(int n) {
    Particle p = particle;
    p.x = 0;
    p.y = 0;
    p.vx = 3;
    p.vy = -2;
    p.energy = 0.0f;
    for (int i = 0; i < n; i++) {
      p.x += p.vx;
      p.y += p.vy;
      if (p.x > 1000 || p.x < -1000) p.vx = -p.vx;
      if (p.y > 1000 || p.y < -1000) p.vy = -p.vy;
      p.energy = p.energy * 0.5f + p.mass;
    }
    return p.x + p.y * 7 + (int)p.energy;
  }

  // Dictionary<int,int> lookups, n of them: 1,024 pairs (made on the first
  // call), keys visited in a scattered order, half of them absent.
  public static int DictionaryLookups(int n) {
    if (table == null) {
      table = new Dictionary<int, int>();
      for (int i = 0; i < 1024; i++) table.Add(i * 2, i);
    }
    Dictionary<int, int> t = table;
    int sum = 0;
    int key = 0;
    for (int i = 0; i < n; i++) {
      key = (key + 1237) & 2047;
      int value;
      if (t.TryGetValue(key, out value)) {
        sum += value;
      } else {
        sum ^= key;
      }
      sum &= 0xFFFFFF;
    }
    return sum;
  }

  // Virtual calls through an interface, 2n of them.
  public static int Virtual(int n) {
    IStep a = add;
    IStep b = xor;
    int x = 0;
    for (int i = 0; i < n; i++) {
      x = a.Step(x);
      x = b.Step(x);
    }
    return x;
  }
}

}
