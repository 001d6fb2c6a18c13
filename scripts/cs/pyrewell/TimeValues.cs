// Durations and clock readings (seconds, wrap-aware).
[Native]
public class Duration
{
    public Duration() {}
    public extern Duration(float seconds);
    public extern Duration(Duration other);

    public extern void set(float seconds);
    public extern float get();
    public extern Duration copy();
}

[Native]
public class Time
{
    public Time() {}
    public extern Time(float seconds);
    public extern Time(Time other);

    public extern void set(float seconds);
    public extern float get();
    public extern Time copy();
}
