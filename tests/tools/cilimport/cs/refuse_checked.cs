public static class X { public static int F(int a) { return checked(a + 1); } }
