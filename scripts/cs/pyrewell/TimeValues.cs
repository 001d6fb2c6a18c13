// Durations and clock readings (seconds, wrap-aware).
[Native]
public class Duration
{
    public extern void set(float seconds);
    public extern float get();
    public extern Duration copy();
}

[Native]
public class Time
{
    public extern void set(float seconds);
    public extern float get();
    public extern Time copy();
}
