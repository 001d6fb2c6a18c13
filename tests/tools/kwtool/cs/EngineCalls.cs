// Static methods that use the engine's script value types (Vector3) and the
// shared generator (Random), as a script library compiled against the
// game's declarations runs them through "kwtool script call", and as mono
// runs them compiled with EngineStandIns.cs, plain C# that does what the
// engine documents. The calls the test makes, each compared bit for bit:
//> Probe.EngineCalls.Length 3 4
//> Probe.EngineCalls.Length -7 2
//> Probe.EngineCalls.Sum 5
//> Probe.EngineCalls.Roll 5
//> Probe.EngineCalls.Roll 0
//> Probe.EngineCalls.Roll 123456789
//> Probe.EngineCalls.SeedAfter 7
//> Probe.EngineCalls.Walk 42
namespace Probe
{
    public static class EngineCalls
    {
        // The length of twice (x, y, 0), as normalize answers it.
        public static float Length(int x, int y)
        {
            Vector3 v = new Vector3((float)x, (float)y, 0.0f);
            Vector3 w = v * 2.0f;
            return w.normalize();
        }

        public static float Sum(int a)
        {
            Vector3 v = new Vector3((float)a, 2.0f, 3.0f) + new Vector3(1.0f, 1.0f, 1.0f) * 0.5f;
            return v.X + v.Y * 10.0f + v.Z * 100.0f;
        }

        // Ten draws from the seeded generator, folded into one number.
        public static int Roll(int seed)
        {
            Random.Seed = (uint)seed;
            int total = 0;
            for (int i = 0; i < 10; ++i)
            {
                total = total * 7 + Random.getInt(0, 99);
            }
            return total;
        }

        public static uint SeedAfter(int seed)
        {
            Random.Seed = (uint)seed;
            Random.getInt(-5, 5);
            Random.getInt(3, 3);
            return Random.Seed;
        }

        // A walk of random steps: the distance from where it began.
        public static float Walk(int seed)
        {
            Random.Seed = (uint)seed;
            Vector3 at = new Vector3(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 20; ++i)
            {
                Vector3 step = new Vector3((float)Random.getInt(-10, 10), (float)Random.getInt(-10, 10), 1.0f);
                at = at + step * 0.25f;
            }
            return at.normalize();
        }
    }
}
