public static class X {
  public static int F(int n) {
    int total = 0;
    if (n > 0) {
      int[] t = { 1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
      total = t[n % 20];
    }
    return total;
  }
  static int Count(params string[] items) { return items.Length; }
  public static int G() { return Count(); }
}
