using System.Collections.Generic;
public static class X { public static int F(int a) { Queue<int> q = new Queue<int>(); q.Enqueue(a); return q.Count; } }
