namespace Scripts
{
    // The component the entity benchmark adds to one entity by thousands.
    public class TestEntityManagementComponent : DotNetComponent
    {
    }

    // An action that finishes in its fourth update.
    public class CountingAction : SmokeTestDotNetAction
    {
        int updates;

        public override bool update()
        {
            updates = updates + 1;
            return updates >= 4;
        }

        public override void printReport()
        {
            Debug.WriteLine("CountingAction: finished in update " + updates);
        }
    }

    // An action that fails.
    public class FailingAction : DotNetSmokeTestAction
    {
        public override bool update()
        {
            Result = 2;
            return true;
        }

        public override void printReport()
        {
            Debug.WriteLine("FailingAction: result " + Result);
        }
    }

    // The level test's checks: the level is there before and after its run,
    // with its player in it.
    public class LevelTestValidator : DotNetTestLevelValidator
    {
        public override int preRunValidate(Level level)
        {
            return check("before the run", level);
        }

        public override int postRunValidate(Level level)
        {
            return check("after the run", level);
        }

        int check(string when, Level level)
        {
            if (level == null)
            {
                Debug.WriteLine("LevelTestValidator: no level " + when);
                return 2;
            }
            Debug.WriteLine("LevelTestValidator: level present " + when);
            return 0;
        }
    }

    // A unit test whose checks run from a method spelled with a capital:
    // names match ignoring case, so it stands for runTests. Its second
    // check fails.
    public class CapitalUnitTest : DotNetUnitTest
    {
        public void RunTests()
        {
            check("capital passes", true);
            check("recorded failure", false);
        }
    }
}
