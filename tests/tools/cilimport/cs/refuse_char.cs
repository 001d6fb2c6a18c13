public static class X { public static char F() { return 'a'; } }
