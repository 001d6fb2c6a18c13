// Dictionary lookups made again and again from the same call instructions:
// each helper below holds one call of TryGetValue, the indexer, ContainsKey
// or Count, and the dictionaries it is given change between its calls
// (pairs added, removed, overwritten, the table grown and cleared), are
// other dictionaries of the same type, or have other key types (a generic
// helper's one call instruction sees int, uint, short, string and object
// keys). Every answer must be the table's present one.
using System.Collections.Generic;
public static class SiteLookups {
  static int Get(Dictionary<int, int> d, int key) {
    int value;
    return d.TryGetValue(key, out value) ? value : -1;
  }
  static int Item(Dictionary<int, int> d, int key) { return d[key]; }
  static bool Has(Dictionary<int, int> d, int key) { return d.ContainsKey(key); }
  static int Count(Dictionary<int, int> d) { return d.Count; }
  static int FoundUInt(Dictionary<uint, int> d, uint key) {
    int value;
    return d.TryGetValue(key, out value) ? value : -1;
  }
  static int FoundShort(Dictionary<short, int> d, short key) {
    int value;
    return d.TryGetValue(key, out value) ? value : -1;
  }
  static int FoundText(Dictionary<string, int> d, string key) {
    int value;
    return d.TryGetValue(key, out value) ? value : -1;
  }
  static int FoundObject(Dictionary<object, int> d, object key) {
    int value;
    return d.TryGetValue(key, out value) ? value : -1;
  }

  // Hits, misses, then the same keys after removals, overwrites, growth
  // past many doublings and a clear: a digest of every answer in turn.
  public static int Mutated(int n) {
    Dictionary<int, int> d = new Dictionary<int, int>();
    int digest = 0;
    for (int i = 0; i < n; ++i) {
      d[i * 3] = i + 1;
      digest = digest * 31 + Get(d, i * 3) + Get(d, i * 3 + 1) * 7 + (Has(d, i) ? 5 : 0) + Count(d);
      digest &= 0xFFFFFFF;
    }
    for (int i = 0; i < n; i += 2) d.Remove(i * 3);
    for (int i = 0; i < n; ++i) {
      digest = digest * 31 + Get(d, i * 3) + (Has(d, i * 3) ? 11 : 0) + Count(d);
      digest &= 0xFFFFFFF;
    }
    for (int i = 1; i < n; i += 2) d[i * 3] = -i;
    for (int i = 0; i < n; ++i) {
      digest = digest * 31 + Get(d, i * 3) + (Has(d, i * 3) ? Item(d, i * 3) : 3);
      digest &= 0xFFFFFFF;
    }
    d.Clear();
    digest = digest * 31 + Get(d, 3) + (Has(d, 3) ? 1 : 0) + Count(d);
    d[3] = 42;
    return (digest & 0xFFFFFFF) + Get(d, 3) * 1000;
  }

  // Two dictionaries of the same type in turn at the same calls: one's
  // answers are never the other's.
  public static int TwoTables(int n) {
    Dictionary<int, int> a = new Dictionary<int, int>();
    Dictionary<int, int> b = new Dictionary<int, int>();
    for (int i = 0; i < n; ++i) {
      a[i] = i;
      if (i % 3 == 0) b[i] = 100 + i;
    }
    int sum = 0;
    for (int i = 0; i < n + 2; ++i) {
      sum += Get(a, i) + 3 * Get(b, i) + (Has(b, i) ? 1000 : 0) + (Has(a, i) ? 10000 : 0);
      if (Has(b, i)) sum += Item(b, i);
    }
    return sum * 100 + Count(a) - Count(b);
  }

  // Tables of different key types in one loop: int 7, uint 7 and short 7
  // are each their own table's key only; an object table holds boxed ints
  // and a text.
  public static int KeyTypes(int n) {
    Dictionary<int, int> ints = new Dictionary<int, int>();
    Dictionary<uint, int> uints = new Dictionary<uint, int>();
    Dictionary<short, int> shorts = new Dictionary<short, int>();
    Dictionary<string, int> texts = new Dictionary<string, int>();
    Dictionary<object, int> objects = new Dictionary<object, int>();
    for (int i = 0; i < n; ++i) {
      ints[i] = i;
      uints[(uint)i * 2u] = 2 * i;
      shorts[(short)(i - 7)] = 3 * i;
      texts["k" + i] = 4 * i;
      if (i % 2 == 0) objects[i] = 5 * i;
    }
    objects["k1"] = 99;
    int sum = 0;
    for (int i = 0; i < n + 1; ++i) {
      sum = sum * 7 + Get(ints, i) + FoundUInt(uints, (uint)i) + FoundShort(shorts, (short)(i - 7)) +
            FoundShort(shorts, (short)(i + 7));
      sum = sum * 7 + FoundText(texts, "k" + i) + FoundObject(objects, i) + FoundObject(objects, "k" + i);
      sum += (Has(ints, i) ? 1 : 0) + (uints.ContainsKey((uint)i) ? 2 : 0) + (texts.ContainsKey("k" + i) ? 4 : 0) +
             (objects.ContainsKey(i) ? 8 : 0);
      sum &= 0xFFFFFF;
    }
    return sum;
  }
}

//> SiteLookups.Mutated 0
//> SiteLookups.Mutated 1
//> SiteLookups.Mutated 9
//> SiteLookups.Mutated 300
//> SiteLookups.TwoTables 40
//> SiteLookups.KeyTypes 1
//> SiteLookups.KeyTypes 30
