public static class X { public static object F(char c) { return (object)c; } }
