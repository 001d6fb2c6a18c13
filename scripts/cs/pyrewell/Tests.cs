// The bases of smoke-test actions, unit tests and level validators written
// in script. An action's update answers true when it has finished (the
// base finishes at once); a validator answers a SmokeTestResult value (0
// success, 1 warning, 2 failure; the base passes).
[Native]
public class DotNetSmokeTestAction
{
    // The action's outcome (0 success, 1 warning, 2 failure).
    public extern int Result { get; set; }

    public virtual extern bool update();
    public virtual extern void render();
    public virtual extern void printReport();
}

[Native]
public class SmokeTestDotNetAction
{
    public virtual extern bool update();
    public virtual extern void render();
    public virtual extern void printReport();
}

[Native]
public class DotNetUnitTest
{
    // Records one named check: a failure keeps the message
    // "[Failed] - Test: <name>.".
    public extern void check(string name, bool passed);

    public virtual extern void initialize();
    public virtual extern void deinitialize();
    public virtual extern void runTests();
}

[Native]
public class DotNetTestLevelValidator
{
    public virtual extern int preRunValidate(Level level);
    public virtual extern int postRunValidate(Level level);
}
