using System.Collections.Generic;
public static class X {
  public static bool F(Dictionary<int, int> d) {
    Dictionary<int, int>.Enumerator e = d.GetEnumerator();
    Dictionary<int, int>.Enumerator f = e;
    return e.MoveNext() && f.MoveNext();
  }
}
