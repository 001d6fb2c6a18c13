// Colours of four 8-bit channels (red, green, blue, alpha) beside their
// read-only twin: the natives of the engine's Color and ColorConst classes.
// Channel arguments keep their low 8 bits; formats are the engine's packed
// colour formats (0 ABGR, 1 RGBA, 2 ARGB, 3 BGR, 4 RGB, 5 HSV, 6 BGRA).
// Overloads of one name bind in the order they are declared here.
[Native]
public class Color
{
    public extern Color(int r, int g, int b, int a);
    public extern Color(Color other);
    public extern int R { get; set; }
    public extern int G { get; set; }
    public extern int B { get; set; }
    public extern int A { get; set; }
    public override extern string ToString();
    public static extern bool operator ==(Color a, Color b);
    public static bool operator !=(Color a, Color b) { return !(a == b); }
    public override bool Equals(object other) { return this == (other as Color); }
    public override int GetHashCode() { return (int)packColorWrapped(); }
    public static extern implicit operator ColorConst(Color a);
    public extern Color copy();
    public extern void setWrapped(int r, int g, int b, int a);
    public extern void setWrapped(Vector4 channels);
    public extern uint packColorWrapped();
    public extern uint packColorWrapped(uint format);
    public extern void unpackColorWrapped(uint format, uint word);
    public extern void unpackColorWrapped(uint format, uint word, int alpha);
    public extern void convertColorWrapped(uint from, uint to);
    public extern uint platformPackColorWrapped();
    public extern void modulateWrapped(Color other);
}

[Native]
public class ColorConst
{
    public extern int R { get; }
    public extern int G { get; }
    public extern int B { get; }
    public extern int A { get; }
    public override extern string ToString();
    public static extern implicit operator Color(ColorConst a);
    public static extern bool operator ==(ColorConst a, ColorConst b);
    public static bool operator !=(ColorConst a, ColorConst b) { return !(a == b); }
    public override bool Equals(object other) { return this == (other as ColorConst); }
    public override int GetHashCode() { return (int)packColorWrapped(); }
    public extern Color copy();
    public extern uint packColorWrapped();
    public extern uint packColorWrapped(uint format);
    public extern uint platformPackColorWrapped();
}
