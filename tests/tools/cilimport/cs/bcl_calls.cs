// Calls of base-library members that the script runtime's natives serve;
// each method answers 1 when the runtime's result is the expected one.
public delegate void Note(int a);
public class Acc { public int total; public void Add(int a) { total += a; } }

public static class B {
  static int last;
  static void Keep(int a) { last = a; }
  // An instance entry and a static one; the equal entry is not added twice.
  public static int Delegates(int a) {
    Acc acc = new Acc();
    Note n = acc.Add;
    n += acc.Add;
    n += Keep;
    n(a);
    Note rest = n - new Note(acc.Add);
    last = 0;
    rest(a + 1);
    return acc.total == a && last == a + 1 && (rest - new Note(Keep)) == null ? 1 : 0;
  }
  public static int ConcatObjects(int a) { return ("x" + a) == "x5" ? 1 : 0; }
  public static int ConcatStrings() { string a = "a", b = "b", c = "c"; return string.Concat(a, b, c) == "abc" ? 1 : 0; }
  public static int Format(int a) { return string.Format("{0}-{1}", a, "z") == "7-z" ? 1 : 0; }
  public static int IntText(int a) { return a.ToString() == "-42" && a.ToString("D5") == "-00042" ? 1 : 0; }
  public static int UIntParse() { return uint.Parse("4000000000") == 4000000000u ? 1 : 0; }
  public static int FloatText(float f) { return f.ToString("F2") == "0.12" ? 1 : 0; }
  public static int Length() { return "h\u00e9llo".Length == 5 ? 1 : 0; }
  public static int Substring() { return "abcdef".Substring(2, 3).IndexOf("e") == 2 ? 1 : 0; }
  public static int Compare() { return string.Compare("a", "B", true) < 0 ? 1 : 0; }
  public static int BoolText(int a) { bool b = a > 0; return b.ToString() == "true" ? 1 : 0; }
  public static int IsNaN(float f) { return float.IsNaN(f) ? 1 : 0; }
  public static int Equal() { return "ab".Equals("AB", System.StringComparison.CurrentCultureIgnoreCase) ? 1 : 0; }
}
