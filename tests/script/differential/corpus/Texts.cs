// Strings and string formatting.
public static class Texts {
  public static string Concat2() { string a = "ab", b = "cd"; return a + b; }
  public static string Concat3() { string a = "a", b = "b", c = "c"; return a + b + c; }
  public static string ConcatInt(int x) { return "n=" + x; }
  public static string ConcatObjects(int x, int y) { return string.Concat((object)x, (object)"-", (object)y); }
  public static int Length() { return "h\u00e9llo".Length; }
  public static string Substring(int start, int length) { return "abcdefgh".Substring(start, length); }
  public static string SubstringFrom(int start) { return "abcdefgh".Substring(start); }
  public static int IndexOf() { return "hello world".IndexOf("o w"); }
  public static int IndexOfMissing() { return "hello".IndexOf("z"); }
  public static bool Contains() { return "hello".Contains("ell"); }
  public static bool StartsWith() { return "hello".StartsWith("he"); }
  public static bool EndsWith() { return "hello".EndsWith("lo"); }
  public static string Upper() { return "Hello, World 1".ToUpper(); }
  public static string Lower() { return "Hello, World 1".ToLower(); }
  public static string PadLeft(int width) { return "ab".PadLeft(width); }
  public static string PadRight(int width) { return "ab".PadRight(width) + "|"; }
  public static string Remove(int start) { return "abcdef".Remove(start); }
  public static string RemoveRun(int start, int count) { return "abcdef".Remove(start, count); }
  public static string Replace() { return "a-b-c".Replace("-", "+="); }
  public static bool Equality() { string a = "ab"; return a == "a" + "b"; }
  public static bool IsNullOrEmpty(int which) { return string.IsNullOrEmpty(which == 0 ? null : which == 1 ? "" : "x"); }
  public static bool IsNullOrWhiteSpace(int which) { return string.IsNullOrWhiteSpace(which == 0 ? " \t" : " x "); }
  public static int CompareIgnoringCase() { return string.Compare("abc", "ABC", true); }
  public static string Format1(int x) { return string.Format("[{0}]", x); }
  public static string Format2(int x) { return string.Format("{1}:{0}", x, "k"); }
  public static string Format3() { return string.Format("{0}{1}{2}", 1, 2u, "3"); }
  public static string FormatArray() { return string.Format("{0}-{1}-{2}-{3}", new object[] {1, 2, 3, 4}); }
  public static string FormatSpecifier(int x) { return string.Format("{0:D4}|{0:D}", x); }
  public static string FormatBraces() { return string.Format("{{{0}}}", 5); }
  public static string FormatWidth(int x) { return string.Format("[{0,4}]", x); }
  public static string FormatBlankWidth(int x) { return string.Format("[{0, 4}]", x); }
  public static string FormatHex(int x) { return x.ToString("X"); }
  public static string FormatCurrency(int x) { return string.Format("{0:C}", x); }
  public static string UpperAccent() { return "\u00e9a".ToUpper(); }
  public static int CompareCase() { return string.Compare("a", "B") < 0 ? -1 : 1; }
  public static bool HashCode() { string a = "ab"; return (a + "c").GetHashCode() == "abc".GetHashCode(); }
  public static string ObjectText() { return new Texts2().ToString(); }
  // Concatenations of many parts, texts and numbers mixed.
  public static string ConcatMany(int a) { return "a" + a + "b" + (a + 1) + "c" + (a * 2); }
  public static bool EqualsText(int a) { string s = "x" + a; return s.Equals("x5"); }
  // Characters are 16-bit numbers: literals, arithmetic, a padding character.
  public static int CharArithmetic(int a) { char c = 'a'; c = (char)(c + a); return c - 'A'; }
  public static string PadWith(int width) { return "ab".PadLeft(width, '*') + "ab".PadRight(width, '.'); }
}
public class Texts2 {}

//> Texts.Concat2
//> Texts.Concat3
//> Texts.ConcatInt -7
//> Texts.ConcatObjects 7 -8
//> Texts.Length
//> Texts.Substring 2 3
//> Texts.SubstringFrom 5
//> Texts.IndexOf
//> Texts.IndexOfMissing
//> Texts.Contains
//> Texts.StartsWith
//> Texts.EndsWith
//> Texts.Upper
//> Texts.Lower
//> Texts.PadLeft 5
//> Texts.PadRight 4
//> Texts.Remove 2
//> Texts.RemoveRun 1 2
//> Texts.Replace
//> Texts.Equality
//> Texts.IsNullOrEmpty 0
//> Texts.IsNullOrWhiteSpace 0
//> Texts.CompareIgnoringCase
//> Texts.Format1 -1
//> Texts.Format2 9
//> Texts.Format3
//> Texts.FormatArray
//> Texts.FormatSpecifier 42
//> Texts.FormatBraces
//> Texts.FormatWidth 42
//> Texts.IsNullOrEmpty 1
//> Texts.IsNullOrEmpty 2
//> Texts.IsNullOrWhiteSpace 1
//> Texts.PadLeft 1
//> Texts.ConcatMany 4
//> Texts.EqualsText 5
//> Texts.EqualsText 6
//> Texts.CharArithmetic 3
//> Texts.PadWith 5

// Where the runtime differs from mono on purpose: "//~ call => our result".
// "{0, 4}" with a blank before the width gives the empty text (mono pads).
//~ Texts.FormatBlankWidth 3 => s:[]
// The specifiers C, E, G, N, P, R and X give the empty text.
//~ Texts.FormatHex 3 => s:
// The specifiers C, E, G, N, P, R and X give the empty text.
//~ Texts.FormatCurrency 3 => s:
// Case mapping changes ASCII letters only.
//~ Texts.UpperAccent => s:\xc3\xa9A
// Comparisons are in byte order ("a" after "B").
//~ Texts.CompareCase => 0x00000001
// An object's text is its handle name.
//~ Texts.ObjectText => s:temp.object0
// Hash codes are the runtime's own: a text's comes from its storage, so two
// equal texts made apart hash differently.
//~ Texts.HashCode => 0x00000000
