// For mono: the engine's script value types that EngineCalls.cs uses, in
// plain C#, doing what the engine documents, and the harness that runs the
// calls named on standard input ("Namespace.Type.Method [int ...]"), printing
// each result as "kwtool script call" does (the payload word: an int as it
// stands, a float's bits).
using System;
using System.Reflection;

// Three floats; every operation in single precision. normalize divides by
// the length (the square root of the sum of the squares plus the smallest
// normal float) and answers the length.
public class Vector3
{
    float x, y, z;
    public Vector3(float a, float b, float c) { x = a; y = b; z = c; }
    public float X { get { return x; } }
    public float Y { get { return y; } }
    public float Z { get { return z; } }
    public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    public static Vector3 operator *(Vector3 a, float s) { return new Vector3(a.x * s, a.y * s, a.z * s); }
    public float normalize()
    {
        float dot = 0f;
        dot = (float)(dot + (float)(x * x));
        dot = (float)(dot + (float)(y * y));
        dot = (float)(dot + (float)(z * z));
        float length = (float)Math.Sqrt((double)(float)(dot + 1.17549435e-38f));
        float k = (float)(1f / length);
        x = (float)(x * k);
        y = (float)(y * k);
        z = (float)(z * k);
        return length;
    }
}

// The one shared generator: each step multiplies the seed by 16807 (modulo
// 2^32); setting the seed stores it (1 for 0) and steps once; getInt(min,
// max) steps, then answers min plus the seed rotated right by 12 bits
// modulo (max - min + 1), or min when max <= min without a step.
public static class Random
{
    static uint seed = 1;
    public static uint Seed
    {
        get { return seed; }
        set { seed = value != 0 ? value : 1u; seed = unchecked(seed * 16807u); }
    }
    public static int getInt(int min, int max)
    {
        long range = (long)max - (long)min;
        if (range < 1) return min;
        seed = unchecked(seed * 16807u);
        ulong r = (seed >> 12) | (seed << 20);
        return (int)((long)min + (long)(r % ((ulong)range + 1)));
    }
}

public static class EngineCallsHarness
{
    public static int Main()
    {
        string line;
        while ((line = Console.ReadLine()) != null)
        {
            string[] words = line.Trim().Split(' ');
            int dot = words[0].LastIndexOf('.');
            Type type = Type.GetType(words[0].Substring(0, dot));
            object[] arguments = new object[words.Length - 1];
            for (int i = 1; i < words.Length; ++i) arguments[i - 1] = int.Parse(words[i]);
            object result = type.GetMethod(words[0].Substring(dot + 1)).Invoke(null, arguments);
            uint word;
            if (result is float) word = BitConverter.ToUInt32(BitConverter.GetBytes((float)result), 0);
            else if (result is uint) word = (uint)result;
            else word = unchecked((uint)(int)result);
            Console.WriteLine("0x{0:x8}", word);
        }
        return 0;
    }
}
