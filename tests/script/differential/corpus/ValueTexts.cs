// ToString called on values held in fields, returned by properties and kept
// in locals: a number's receiver is its own value, never an object.
namespace Diff {
public enum Shade { Dark, Light }
public class Holder {
  public Shade shade = Shade.Light;
  public float speed = 30f;
  public int count = -7;
  public float Speed { get { return speed; } }
  public int Count { get { return count; } }
}
public static class ValueTexts {
  static float staticSpeed = 2.25f;
  public static string FloatField() { Holder h = new Holder(); return h.speed.ToString(); }
  public static string FloatProperty() { Holder h = new Holder(); return h.Speed.ToString(); }
  public static string FloatStaticField() { return staticSpeed.ToString(); }
  public static string FloatLocal(int n) { float f = n * 0.5f; return f.ToString(); }
  public static string IntField() { Holder h = new Holder(); return h.count.ToString(); }
  public static string IntProperty() { Holder h = new Holder(); return h.Count.ToString(); }
  public static string IntLocal(int n) { int i = n * 3; return i.ToString(); }
  public static string FloatBoxed() { Holder h = new Holder(); object o = h.speed; return o.ToString(); }
  public static string EnumField() { Holder h = new Holder(); return h.shade.ToString(); }
  public static string EnumLocal() { Shade s = Shade.Dark; return s.ToString(); }
  public static string Joined() { Holder h = new Holder(); return h.count.ToString() + "|" + h.Count.ToString(); }
}
}

//> Diff.ValueTexts.IntField
//> Diff.ValueTexts.IntProperty
//> Diff.ValueTexts.IntLocal 14
//> Diff.ValueTexts.Joined

// A float's text without a format has eight places (mono gives the shortest,
// "30").
//~ Diff.ValueTexts.FloatField => s:30.00000000
//~ Diff.ValueTexts.FloatProperty => s:30.00000000
//~ Diff.ValueTexts.FloatStaticField => s:2.25000000
//~ Diff.ValueTexts.FloatLocal 3 => s:1.50000000
//~ Diff.ValueTexts.FloatBoxed => s:30.00000000
// An enum's text is its number (mono gives the name).
//~ Diff.ValueTexts.EnumLocal => s:0
//~ Diff.ValueTexts.EnumField => s:1
