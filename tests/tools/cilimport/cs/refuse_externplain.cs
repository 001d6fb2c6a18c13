public static class X { public static extern int F(); }
