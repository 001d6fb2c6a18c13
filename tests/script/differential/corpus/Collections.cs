// Lists and dictionaries of the base library: growth, reads and writes
// by index, search, removal, keys of numbers and texts, and fields of
// closed generic types.
using System.Collections.Generic;
public class Bag {
  public List<int> items;
  public Dictionary<string, int> counts;
  public void Open() { items = new List<int>(); counts = new Dictionary<string, int>(); }
  public void Put(string name) {
    items.Add(name.Length);
    int seen;
    counts[name] = counts.TryGetValue(name, out seen) ? seen + 1 : 1;
  }
}
public static class Collections {
  public static int Grow(int n) {
    List<int> list = new List<int>();
    for (int i = 0; i < n; ++i) list.Add(i * 3);
    int sum = 0;
    for (int i = 0; i < list.Count; ++i) sum += list[i];
    return sum * 10000 + list.Count;
  }
  public static int Edit(int a) {
    List<int> list = new List<int>();
    list.Add(1); list.Add(2); list.Add(3); list.Add(2);
    list[0] = a;
    list.Insert(1, 7);
    list.RemoveAt(3);
    bool removed = list.Remove(2);
    return (list.IndexOf(a) + 1) * 100000 + list.IndexOf(99) * -10000 + list.Count * 1000 + (removed ? 100 : 0) + list[list.Count - 1];
  }
  public static bool Contains(int a) {
    List<int> list = new List<int>();
    list.Add(4); list.Add(5);
    return list.Contains(a);
  }
  public static string Texts() {
    string a = "q";
    List<string> list = new List<string>();
    list.Add(a); list.Add("b"); list.Add(a + a);
    list.Remove("b");
    return string.Format("{0}|{1}|{2}", list[0], list[1], list.Count);
  }
  public static int Clear(int n) {
    List<int> list = new List<int>();
    for (int i = 0; i < n; ++i) list.Add(i);
    list.Clear();
    list.Add(n);
    return list.Count * 100 + list[0];
  }
  public static int IntKeys(int n) {
    Dictionary<int, int> d = new Dictionary<int, int>();
    for (int i = 0; i < n; ++i) d[i * 7] = i;
    for (int i = 0; i < n; i += 2) d.Remove(i * 7);
    int found = 0;
    for (int i = 0; i < n; ++i) if (d.ContainsKey(i * 7)) found += d[i * 7];
    return found * 1000 + d.Count;
  }
  public static string TextKeys() {
    string a = "k";
    Dictionary<string, string> d = new Dictionary<string, string>();
    d.Add(a, "first");
    d.Add("", "empty");
    d[a] = "second";
    string value;
    bool hit = d.TryGetValue("", out value);
    bool miss = d.TryGetValue("zz" + a, out value);
    int flags = (hit ? 100 : 0) + (miss ? 10 : 0) + (d.ContainsValue("empty") ? 1 : 0);
    return string.Format("{0}|{1}|{2}", d[a], flags, d.Count);
  }
  public static int RemoveResult(int a) {
    Dictionary<int, string> d = new Dictionary<int, string>();
    d[a] = "x";
    bool once = d.Remove(a);
    bool twice = d.Remove(a);
    return (once ? 10 : 0) + (twice ? 1 : 0) + d.Count * 100;
  }
  public static int Reuse(int n) {
    Dictionary<int, int> d = new Dictionary<int, int>();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < n; ++i) d[i + round * 1000] = i;
      for (int i = 0; i < n; ++i) d.Remove(i + round * 1000);
    }
    d[5] = 6;
    return d.Count * 100 + d[5];
  }
  public static int Nested(int n) {
    Dictionary<int, List<int>> groups = new Dictionary<int, List<int>>();
    for (int i = 0; i < n; ++i) {
      List<int> group;
      if (!groups.TryGetValue(i % 3, out group)) { group = new List<int>(); groups[i % 3] = group; }
      group.Add(i);
    }
    return groups.Count * 1000 + groups[0].Count * 100 + groups[2][1];
  }
  public static int Objects(int n) {
    List<Bag> bags = new List<Bag>();
    Bag first = new Bag();
    for (int i = 0; i < n; ++i) bags.Add(i == 1 ? first : new Bag());
    Dictionary<Bag, int> marks = new Dictionary<Bag, int>();
    marks[first] = 5;
    marks[bags[0]] = 7;
    return bags.IndexOf(first) * 1000 + (bags.Contains(null) ? 100 : 0) + marks[first] * 10 + marks.Count;
  }
  public static int Boxed(int a) {
    List<object> list = new List<object>();
    list.Add((uint)a);
    list.Add("t");
    return (list.Contains(a) ? 100 : 0) + (list.Contains((uint)a) ? 10 : 0) + list.IndexOf("t");
  }
  public static string ContainsText(int a) {
    List<int> list = new List<int>();
    list.Add(a);
    return list.Contains(a).ToString();
  }
  public static int Fields(int n) {
    Bag bag = new Bag();
    bag.Open();
    for (int i = 0; i < n; ++i) bag.Put(i % 3 == 0 ? "ab" : "cde");
    int total = 0;
    for (int i = 0; i < bag.items.Count; ++i) total += bag.items[i];
    return total * 10000 + bag.counts["ab"] * 100 + bag.counts.Count;
  }
}

//> Collections.Nested 6
//> Collections.Objects 4
//> Collections.Boxed 7
//> Collections.Grow 0
//> Collections.Grow 5
//> Collections.Grow 2048
//> Collections.Grow 3072
//> Collections.Edit 9
//> Collections.Contains 5
//> Collections.Contains 6
//> Collections.Texts
//> Collections.Clear 40
//> Collections.IntKeys 4
//> Collections.IntKeys 9
//> Collections.IntKeys 100
//> Collections.RemoveResult 3
//> Collections.Reuse 20
//> Collections.Fields 7
//> Collections.TextKeys

// Where the runtime differs from mono on purpose: "//~ call => our result".
// Boolean texts are lower case.
//~ Collections.ContainsText 3 => s:true
