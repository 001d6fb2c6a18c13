// Fixed arrays within an engine instance: 16,000 floats (64,000 bytes) and
// a few handles' worth of strings.
public class Big { float[] data = new float[16000]; string[] names = new string[100]; }
