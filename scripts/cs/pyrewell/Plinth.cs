// The toy reader and its sixteen tag slots. Set Enabled, then Connect, and
// call update with the frame time once per frame: arrivals, departures and
// transfers advance only inside that call.
[Native]
public enum PlinthTagPresence
{
    kNotPresent = 0,
    kPresent = 1,
    kJustDeparted = 2,
    kJustArrived = 3,
}

[Native]
public enum PlinthTagError
{
    kNoError = 0,
    kToyRejected = 1,
    kToyNeedsReset = 2,
    kToyCanNotBeUsed = 3,
}

[Native]
public enum PlinthControllerBatteryStatus
{
    kBatteryStatusGreen = 0,
    kBatteryStatusYellow = 1,
    kBatteryStatusRed = 2,
}

// One reader slot; a tag kept across a disable keeps standing for its slot.
[Native]
public class PlinthTag
{
    public extern void activate(int index);
    public extern int Presence { get; }
    public extern bool DoneReading { get; }
    public extern bool DoneWriting { get; }
    public extern int Error { get; }
    public extern void readTagData();
    public extern void readMagicMoment();
    public extern void readData();
    public extern void write();
    public extern void reset();
    public extern void format();
    public extern void corrupt();
    public extern bool ReadingTagData { get; }
    public extern bool ReadingMagicMoment { get; }
    public extern bool ReadingData { get; }
    public extern uint SerialNumber { get; }
    public extern int ToyType { get; }
    public extern int SubType { get; }
    public extern int Experience { get; set; }
    public extern int Money { get; set; }
    public extern int PlatformUse { get; }
    public extern void registerPlatformUse();
    public extern int FrayMarchAbilitiesSlotCount { get; set; }
    public extern int FrayMarchPlinthMasterLevel { get; set; }
    public extern int getFrayMarchAbilityLevel(int ability);
    public extern void setFrayMarchAbilityLevel(int ability, int level);
}

// The engine's list of objects.
[Native]
public class kwObjectList
{
    public extern int Count { get; }
    public extern object this[int index] { get; }
}

// The sixteen tags while the controller is on.
[Native]
public class PlinthTagList : kwObjectList
{
}

[Native]
public class PlinthController
{
    public static extern bool Enabled { get; set; }
    public static extern bool Connect { get; set; }
    public static extern bool AntennaEnabled { get; set; }
    public static extern bool Verbose { get; set; }
    // The reader's colour, each component 0 to 1 (a Vector3 converts).
    public static extern Vector3Const Color { get; set; }
    public static extern bool Connected { get; }
    public static extern bool ConnectionState { get; }
    public static extern bool AntennaState { get; }
    public static extern float BatteryRemaining { get; }
    public static extern int BatteryStatus { get; }
    public static extern void update(float seconds);
    public static extern void tickle();
    public static extern PlinthTagList PlinthTags { get; }
}
