// The importer's main fixture: classes, an interface, an enum, fields with
// initialisers, static fields, calls, strings and arrays.
namespace Lib {

public enum Color { Red, Green = 5, Blue }

public interface IShape {
  int Area();
}

public class Shape {
  public int id = 9;
  public virtual int Sides() { return 0; }
}

public class Rect : Shape, IShape {
  public int w = 3;
  public int h;
  public float scale = 1.5f;
  public string label = "rect";
  public bool visible = true;
  public Color color = Color.Blue;
  public Shape next = new Shape();
  public int[] cells = new int[4];

  public Rect() {}
  public Rect(int width, int height) {
    w = width;
    h = height;
  }
  public int Area() { return w * h; }
  public override int Sides() { return 4; }
}

public static class Calc {
  static int counter = 7;
  static string greeting = "hi";
  static float ratio = 0.25f;
  static bool enabled = true;
  static Shape shared;

  public static int Add(int a, int b) { return a + b; }
  public static int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }
  public static string Greet() { return "hello"; }
  public static string Empty() { return string.Empty; }
  public static int Count() { return counter; }
  public static int Make(int a, int b) {
    IShape s = new Rect(a, b);
    return s.Area();
  }
  public static int Sum(int n) {
    int[] values = new int[n];
    for (int i = 0; i < n; i++) values[i] = i;
    int total = 0;
    for (int i = 0; i < values.Length; i++) total += values[i];
    return total;
  }
  public static int Pick(int a) {
    switch (a) {
      case 0: return 10;
      case 1: return 11;
      case 2: return 12;
      default: return (int)Color.Green;
    }
  }
  public static bool IsShared() { return shared != null && enabled && ratio > 0; }
  public static Outer.Inner Nest() { return new Outer.Inner(); }
}

public class Outer {
  public class Inner {
    public int depth = 2;
  }
}

}
