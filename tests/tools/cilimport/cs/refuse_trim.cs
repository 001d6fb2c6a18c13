public static class X { public static string F(string a) { return a.Trim(); } }
