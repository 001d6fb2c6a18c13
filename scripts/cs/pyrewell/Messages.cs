// The base of messages written in script: an entity offers one to the
// handlers "on" + the message class's name of its components.
[Native]
public class DotNetMessage
{
    // The entity that sent the message (null when none was set).
    public extern Entity MessageSender { get; set; }
}
