// Number texts and parses.
public static class NumberTexts {
  public static string Int(int x) { return x.ToString(); }
  public static string IntD(int x) { return x.ToString("D5"); }
  public static string UInt(int x) { return ((uint)x).ToString(); }
  public static string UIntLarge() { uint u = uint.Parse("4294967294"); return u.ToString() + "|" + u.ToString("D12"); }
  public static string Short() { short s = -1234; return s.ToString(); }
  public static string UShort() { ushort s = 65535; return s.ToString(); }
  public static string FloatF0() { float f = 2.5f; return f.ToString("F0"); }
  public static string FloatF2() { float f = 0.375f; return f.ToString("F2"); }
  public static string FloatF2Half() { float f = 0.125f; return f.ToString("F2"); }
  public static string FloatF3() { float f = -1.5f; return f.ToString("F3"); }
  public static string FloatText() { float f = 0.5f; return f.ToString(); }
  public static string Bool(int x) { bool b = x != 0; return b.ToString(); }
  public static int ParseInt() { return int.Parse("-12345"); }
  public static uint ParseUInt() { return uint.Parse("4000000000"); }
  public static float ParseFloat() { return float.Parse("1.25"); }
  public static int ParseShort() { return short.Parse("-300"); }
  public static bool ParseBool() { return bool.Parse("True"); }
  public static bool IsNaN() { float z = 0f; return float.IsNaN(z / z); }
  public static int ParseLenient() { return int.Parse(" 12abc"); }
  public static string UIntFormat(int x) { return string.Format("{0}|{1}", (uint)x, (ushort)x); }
  public static string UIntD(int x) { return ((uint)x).ToString("D11"); }
  public static string UShortOf(int x) { return ((ushort)x).ToString() + "|" + ((ushort)x).ToString("D6"); }
  public static string UIntConcat(int x) { return "u=" + (uint)x; }
  public static string BoolArg(bool b) { return b.ToString(); }
  public static bool IsInfinity() { float z = 0f; return float.IsInfinity(1f / z); }
}

//> NumberTexts.Int -42
//> NumberTexts.IntD -42
//> NumberTexts.Short
//> NumberTexts.UShort
//> NumberTexts.FloatF2
//> NumberTexts.FloatF3
//> NumberTexts.ParseInt
//> NumberTexts.ParseUInt
//> NumberTexts.ParseFloat
//> NumberTexts.ParseShort
//> NumberTexts.IsNaN
//> NumberTexts.IsInfinity
//> NumberTexts.Int 2147483647
//> NumberTexts.UInt 3
//> NumberTexts.UIntLarge
//> NumberTexts.IntD 123456
//> NumberTexts.UInt -1
//> NumberTexts.UInt -2147483648
//> NumberTexts.UIntFormat -1
//> NumberTexts.UIntFormat -70000
//> NumberTexts.UIntD -2
//> NumberTexts.UShortOf -1
//> NumberTexts.UShortOf 70000
//> NumberTexts.UIntConcat -5

// Where the runtime differs from mono on purpose: "//~ call => our result".
// F of a float rounds its exact binary value (2.5 under F0: 2; 0.125 under F2:
// 0.12).
//~ NumberTexts.FloatF0 => s:2
//~ NumberTexts.FloatF2Half => s:0.12
// A float's text without a format is the "%f" text.
//~ NumberTexts.FloatText => s:0.50000000
// Boolean texts are lower case.
//~ NumberTexts.Bool 3 => s:true
//~ NumberTexts.BoolArg 1 => s:true
//~ NumberTexts.BoolArg 0 => s:false
// Only "true" parses as true.
//~ NumberTexts.ParseBool => 0x00000000
// Parses take the leading number and ignore the rest (mono throws).
//~ NumberTexts.ParseLenient => 0x0000000c
