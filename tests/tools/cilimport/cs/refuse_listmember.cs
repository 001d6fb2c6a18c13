using System.Collections.Generic;
public static class X { public static int F(int a) { List<int> l = new List<int>(); l.Add(a); l.Sort(); return l[0]; } }
