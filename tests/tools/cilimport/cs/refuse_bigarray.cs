public class C { float[] data = new float[65535]; }
