using System.Collections.Generic;
public class X { public Dictionary<int, int>.Enumerator e; }
