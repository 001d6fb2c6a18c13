// Objects: fields with initialisers, constructors, virtual and interface
// calls, static fields, arrays of numbers, flags and objects, enums. Type
// tests name classes only: the runtime's type test follows the class chain,
// not the interfaces a class implements.
//> Diff.Objects.Counter 5
//> Diff.Objects.Shapes 3
//> Diff.Objects.Virtual 0
//> Diff.Objects.Virtual 1
//> Diff.Objects.Defaults 0
//> Diff.Objects.Statics 4
//> Diff.Objects.Bubble 50
//> Diff.Objects.Bytes 300
//> Diff.Objects.Flags 12
//> Diff.Objects.Floats 6
//> Diff.Objects.List 10
//> Diff.Objects.Colors 2
//> Diff.Objects.IsShape 1
//> Diff.Objects.IsShape 0
//> Diff.Objects.Nested 7
namespace Diff {

public enum Color { Red = 1, Green = 2, Blue = 4 }

public interface IShape {
  int Area();
  int Sides();
}

public abstract class Shape : IShape {
  public int id = 7;
  public abstract int Area();
  public virtual int Sides() { return 0; }
  public int Describe() { return Area() * 10 + Sides(); }
}

public class Square : Shape {
  int side;
  public Square(int s) { side = s; }
  public override int Area() { return side * side; }
  public override int Sides() { return 4; }
}

public class Triangle : Shape {
  int b, h;
  public Triangle(int b, int h) { this.b = b; this.h = h; }
  public override int Area() { return b * h / 2; }
  public override int Sides() { return 3; }
}

public class Circle : Shape {
  int r;
  public Circle(int r) { this.r = r; }
  public override int Area() { return 3 * r * r; }
}

public class Tally {
  public int count;
  public int step = 2;
  public float weight = 0.5f;
  public bool on = true;
  public Color color = Color.Green;
  public void Bump() { count += step; }
}

public class Node {
  public int value;
  public Node next;
  public Node(int v, Node n) { value = v; next = n; }
}

public class Outer {
  public class Inner {
    public int depth = 3;
  }
}

public static class Objects {
  static int calls = 10;
  static float ratio = 0.25f;

  public static int Counter(int n) {
    Tally t = new Tally();
    for (int i = 0; i < n; i++) t.Bump();
    return t.count;
  }
  public static int Shapes(int n) {
    IShape[] shapes = new IShape[3];
    shapes[0] = new Square(n);
    shapes[1] = new Triangle(n, n + 1);
    shapes[2] = new Circle(n);
    int total = 0;
    for (int i = 0; i < shapes.Length; i++) total += shapes[i].Area() * 100 + shapes[i].Sides();
    return total;
  }
  public static int Virtual(int kind) {
    Shape s = kind == 0 ? (Shape)new Square(5) : new Circle(2);
    return s.Describe() + s.id;
  }
  public static float Defaults(int unused) {
    Tally t = new Tally();
    return t.step + t.weight + (t.on ? 100 : 0) + (int)t.color * 1000;
  }
  public static int Statics(int n) {
    for (int i = 0; i < n; i++) calls += i;
    return calls + (int)(ratio * 100);
  }
  public static int Bubble(int n) {
    int[] a = new int[n];
    uint seed = 12345;
    for (int i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      a[i] = (int)(seed >> 16) % 1000;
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
    int check = 0;
    for (int i = 0; i < n; i++) check = check * 31 + a[i];
    return check;
  }
  public static int Bytes(int n) {
    byte[] b = new byte[8];
    sbyte[] s = new sbyte[8];
    short[] h = new short[8];
    for (int i = 0; i < 8; i++) {
      b[i] = (byte)(n * (i + 1));
      s[i] = (sbyte)(n * (i + 1));
      h[i] = (short)(n * (i + 1) * 100);
    }
    int total = 0;
    for (int i = 0; i < 8; i++) total += b[i] + s[i] * 3 + h[i];
    return total;
  }
  public static int Flags(int n) {
    bool[] f = new bool[n];
    for (int i = 2; i < n; i++) f[i] = true;
    for (int i = 2; i * i < n; i++) {
      if (!f[i]) continue;
      for (int j = i * i; j < n; j += i) f[j] = false;
    }
    int count = 0;
    for (int i = 0; i < n; i++) if (f[i]) count++;
    return count;
  }
  public static float Floats(int n) {
    float[] v = new float[n];
    for (int i = 0; i < n; i++) v[i] = i * 0.75f;
    float s = 0;
    for (int i = 0; i < n; i++) s += v[i] * v[i];
    return s;
  }
  public static int List(int n) {
    Node head = null;
    for (int i = 0; i < n; i++) head = new Node(i * i, head);
    int total = 0;
    for (Node p = head; p != null; p = p.next) total = total * 3 + p.value;
    return total;
  }
  public static int Colors(int c) {
    Color color = (Color)c;
    switch (color) {
      case Color.Red: return 10;
      case Color.Green: return 20;
      default: return (int)(Color.Blue | Color.Red);
    }
  }
  public static bool IsShape(int kind) {
    object o = kind == 1 ? (object)new Square(1) : new Node(1, null);
    return o is Shape;
  }
  public static int Nested(int n) {
    Outer.Inner inner = new Outer.Inner();
    return inner.depth * n;
  }
}

}
