// foreach over dictionaries: pairs of numbers and texts, break and return
// inside the loop, nested loops, pairs kept past the loop, an enumerator
// used by hand. The runtime's dictionaries enumerate in slot order and
// mono's in insertion order, so every result here is one that does not
// depend on the order.
using System.Collections.Generic;
public static class Foreach {
  static Dictionary<int, int> Squares(int n) {
    Dictionary<int, int> d = new Dictionary<int, int>();
    for (int i = 0; i < n; ++i) d[i * 7] = i * i;
    return d;
  }
  public static int Pairs(int n) {
    int sum = 0, count = 0;
    foreach (KeyValuePair<int, int> p in Squares(n)) { sum += p.Key * 1000 + p.Value; ++count; }
    return sum * 100 + count;
  }
  public static int AfterRemovals(int n) {
    Dictionary<int, int> d = Squares(n);
    for (int i = 0; i < n; i += 2) d.Remove(i * 7);
    int sum = 0;
    foreach (KeyValuePair<int, int> p in d) sum += p.Key + p.Value;
    d[1] = 1000;
    foreach (KeyValuePair<int, int> p in d) sum += p.Value;
    return sum;
  }
  public static string Texts(int n) {
    Dictionary<string, int> d = new Dictionary<string, int>();
    string key = "";
    for (int i = 0; i < n; ++i) { d[key] = i; key += "ab"; }
    int weight = 0, empty = -1;
    foreach (KeyValuePair<string, int> p in d) {
      weight += p.Key.Length * p.Value;
      if (p.Key.Length == 0) empty = p.Value;
    }
    return string.Format("{0}|{1}|{2}", weight, empty, d.Count);
  }
  public static int Search(int n) {
    int found = -1;
    foreach (KeyValuePair<int, int> p in Squares(n)) {
      if (p.Value == 9) { found = p.Key; break; }
    }
    return found;
  }
  public static int ReturnInside(int n) {
    foreach (KeyValuePair<int, int> p in Squares(n)) {
      if (p.Value == 16) return p.Key;
    }
    return -1;
  }
  public static int Nested(int n) {
    Dictionary<int, int> d = Squares(n);
    Dictionary<string, int> marks = new Dictionary<string, int>();
    marks["x"] = 2;
    marks["yy"] = 3;
    int sum = 0, inner = 0;
    foreach (KeyValuePair<int, int> a in d) {
      foreach (KeyValuePair<int, int> b in d) {
        if (a.Key == b.Key) continue;
        sum += a.Value * b.Key;
        ++inner;
      }
      foreach (KeyValuePair<string, int> m in marks) sum += m.Value * m.Key.Length * a.Value;
    }
    return sum * 1000 + inner;
  }
  public static int KeptPairs(int n) {
    List<KeyValuePair<int, int>> kept = new List<KeyValuePair<int, int>>();
    foreach (KeyValuePair<int, int> p in Squares(n)) kept.Add(p);
    int sum = 0;
    for (int i = 0; i < kept.Count; ++i) sum += kept[i].Key * 100 + kept[i].Value;
    return sum;
  }
  public static int Lists(int n) {
    Dictionary<int, List<int>> groups = new Dictionary<int, List<int>>();
    for (int i = 0; i < n; ++i) {
      List<int> group;
      if (!groups.TryGetValue(i % 4, out group)) { group = new List<int>(); groups[i % 4] = group; }
      group.Add(i);
    }
    int sum = 0;
    foreach (KeyValuePair<int, List<int>> g in groups) {
      for (int i = 0; i < g.Value.Count; ++i) sum += g.Key * g.Value[i];
    }
    return sum;
  }
  public static int ByHand(int n) {
    int sum = 0;
    using (Dictionary<int, int>.Enumerator e = Squares(n).GetEnumerator()) {
      while (e.MoveNext()) sum += e.Current.Value;
    }
    return sum;
  }
}

//> Foreach.Pairs 0
//> Foreach.Pairs 3
//> Foreach.Pairs 40
//> Foreach.AfterRemovals 9
//> Foreach.Texts 1
//> Foreach.Texts 6
//> Foreach.Search 10
//> Foreach.Search 2
//> Foreach.ReturnInside 10
//> Foreach.ReturnInside 3
//> Foreach.Nested 5
//> Foreach.KeptPairs 20
//> Foreach.Lists 11
//> Foreach.ByHand 6
