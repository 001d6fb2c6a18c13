// Members and shapes beyond fields and methods: properties (automatic,
// virtual with a base call, static), an indexer over a fixed array field,
// out arguments of object type, recursive trees, arrays of enums walked
// with foreach, and goto out of an inner loop.
//> Diff.Members.TreeSum 6
//> Diff.Members.Properties 0
//> Diff.Members.Properties 1
//> Diff.Members.Properties 2
//> Diff.Members.Modes 1
//> Diff.Members.Modes 10
//> Diff.Members.Labels 9
//> Diff.Members.ForeachArray 10
namespace Diff {
public enum Mode { Off, Slow, Fast = 10 }
public class Tree {
  public Tree left, right;
  public int value;
  public static Tree Build(int depth, int v) {
    if (depth == 0) return null;
    Tree t = new Tree();
    t.value = v;
    t.left = Build(depth - 1, v * 2);
    t.right = Build(depth - 1, v * 2 + 1);
    return t;
  }
  public int Sum() { return value + (left == null ? 0 : left.Sum()) + (right == null ? 0 : right.Sum()); }
}
public class Props {
  public int Auto { get; set; }
  int backing;
  public virtual int Twice { get { return backing * 2; } set { backing = value; } }
  public static int Count { get; set; }
  int[] cells = new int[4];
  public int this[int i] { get { return cells[i & 3]; } set { cells[i & 3] = value; } }
  public Mode mode = Mode.Slow;
  public bool on;
}
public class MoreProps : Props { public override int Twice { get { return base.Twice + 1; } } }
public static class Members {
  static void Make(int n, out Tree t) { t = Tree.Build(n, 1); }
  public static int TreeSum(int n) { Tree t; Make(n, out t); return t.Sum(); }
  public static int Properties(int n) {
    Props p = n == 0 ? new Props() : new MoreProps();
    p.Auto = 5; p.Auto += n; p.Twice = 7; Props.Count++; Props.Count += 3;
    p[1] = 4; p[5] += 6; p[2] = p[1] * 3;
    return p.Auto * 1000000 + p.Twice * 10000 + Props.Count * 100 + p[1] + p[2] + (int)p.mode + (p.on ? 1 : 0);
  }
  public static int Modes(int n) {
    Mode[] ms = new Mode[3];
    ms[0] = Mode.Fast; ms[1] = (Mode)n;
    int r = 0;
    foreach (Mode m in ms) { if (m == Mode.Fast) r += 100; else if (m == Mode.Slow) r += 10; else r += 1; }
    return r;
  }
  public static int Labels(int n) {
    int r = 0;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        if (j > i) goto next;
        if ((i + j) % 5 == 0) continue;
        r += i * j;
      }
      next:
      r ^= i;
    }
    return r;
  }
  public static int ForeachArray(int n) { int[] a = new int[n]; for (int i = 0; i < n; i++) a[i] = i * i; int s = 0; foreach (int v in a) s += v; return s; }
}
}
