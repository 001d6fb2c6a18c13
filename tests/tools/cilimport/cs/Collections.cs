// Closed generic collections: locals, fields, parameters, nested type
// arguments and their members, foreach over a dictionary.
using System.Collections.Generic;
namespace Lib {
  public class Store {
    public List<int> items;
    public Dictionary<string, List<Store>> groups;
    public int Fill(int n) {
      items = new List<int>();
      groups = new Dictionary<string, List<Store>>();
      for (int i = 0; i < n; ++i) items.Add(i);
      List<Store> mine = new List<Store>();
      mine.Add(this);
      groups["me"] = mine;
      List<Store> found;
      return groups.TryGetValue("me", out found) ? found.Count + items[n - 1] : items.IndexOf(n);
    }
    public static bool Has(Dictionary<int, string> d, int k) { return d.ContainsKey(k) && d.Remove(k); }
    public static int Sum(Dictionary<int, int> d) {
      int s = 0;
      foreach (KeyValuePair<int, int> p in d) s += p.Key + p.Value;
      return s;
    }
  }
}
