public static class X { public static T Id<T>(T a) { return a; } public static int F(int a) { return Id(a); } }
