using System.Collections.Generic;
public static class X { public static int F(List<int> l) { int s = 0; foreach (int v in l) s += v; return s; } }
