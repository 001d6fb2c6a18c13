using System.Collections.Generic;
public static class X { public static int F(Dictionary<int, int> d) { int s = 0; foreach (int k in d.Keys) s += k; return s; } }
