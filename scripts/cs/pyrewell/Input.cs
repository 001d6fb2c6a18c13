// The engine's input for scripts. Input answers by input id (the five
// families share the ids: a key, a mouse button, a controller signal or a
// touch control) or by the name of an axis or input the input manager
// holds; the forms ending in "1" (or "Wrapped3" for getInput by id) take
// the player, the others ask every player. Unknown names, ids and players
// answer 0 or false.
// The positions come as fresh vector values: the mouse's and a touch's in
// window pixels, a device's four components by device name and index. The
// input manager's own position queries answer engine vector values, which
// scripts read through these.
[Native]
public static class Input
{
    public static extern bool getMouseInput(int id);
    public static extern bool getMouseInput1(int id, int player);
    public static extern bool getKeyboardInput(int id);
    public static extern bool getKeyboardInput1(int id, int player);
    public static extern bool getControllerInput(int id);
    public static extern bool getControllerInput1(int id, int player);
    public static extern bool getTouchInput(int id);
    public static extern bool getTouchInput1(int id, int player);
    public static extern bool getInputWrapped2(int id);
    public static extern bool getInputWrapped3(int id, int player);

    public static extern float getMouseInputRaw(int id);
    public static extern float getMouseInputRaw1(int id, int player);
    public static extern float getKeyboardInputRaw(int id);
    public static extern float getKeyboardInputRaw1(int id, int player);
    public static extern float getControllerInputRaw(int id);
    public static extern float getControllerInputRaw1(int id, int player);
    public static extern float getTouchInputRaw(int id);
    public static extern float getTouchInputRaw1(int id, int player);
    public static extern float getInputRawWrapped2(int id);
    public static extern float getInputRawWrapped3(int id, int player);

    public static extern bool getMouseInputDown(int id);
    public static extern bool getMouseInputDown1(int id, int player);
    public static extern bool getKeyboardInputDown(int id);
    public static extern bool getKeyboardInputDown1(int id, int player);
    public static extern bool getControllerInputDown(int id);
    public static extern bool getControllerInputDown1(int id, int player);
    public static extern bool getTouchInputDown(int id);
    public static extern bool getTouchInputDown1(int id, int player);
    public static extern bool getInputDownWrapped2(int id);
    public static extern bool getInputDownWrapped3(int id, int player);

    public static extern bool getMouseInputUp(int id);
    public static extern bool getMouseInputUp1(int id, int player);
    public static extern bool getKeyboardInputUp(int id);
    public static extern bool getKeyboardInputUp1(int id, int player);
    public static extern bool getControllerInputUp(int id);
    public static extern bool getControllerInputUp1(int id, int player);
    public static extern bool getTouchInputUp(int id);
    public static extern bool getTouchInputUp1(int id, int player);
    public static extern bool getInputUpWrapped2(int id);
    public static extern bool getInputUpWrapped3(int id, int player);

    public static extern bool getInputWrapped(string name);
    public static extern bool getInputWrapped1(string name, int player);
    public static extern float getInputRawWrapped(string name);
    public static extern float getInputRawWrapped1(string name, int player);
    public static extern bool getInputDownWrapped(string name);
    public static extern bool getInputDownWrapped1(string name, int player);
    public static extern bool getInputUpWrapped(string name);
    public static extern bool getInputUpWrapped1(string name, int player);

    public static extern float getAxisWrapped(string name);
    public static extern float getAxisWrapped1(string name, int player);
    public static extern float getAxisRawWrapped(string name);
    public static extern float getAxisRawWrapped1(string name, int player);
    public static extern bool getButtonWrapped(string name);
    public static extern bool getButtonWrapped1(string name, int player);
    public static extern bool getButtonDownWrapped(string name);
    public static extern bool getButtonDownWrapped1(string name, int player);
    public static extern bool getButtonUpWrapped(string name);
    public static extern bool getButtonUpWrapped1(string name, int player);

    public static extern object getInputResolverWrapped(string name);
    public static extern Vector2Const getMousePositionWrapped();
    public static extern Vector2Const getTouchPositionWrapped(int touch);
    public static extern Vector4Const getDevicePositionWrapped(string device, int index);
    // The axes read 0 for the next update.
    public static extern void ResetInputAxesWrapped();
}

// The input manager the program loaded (system:/inputmanager.kwz); player
// -1 asks every player.
[Native]
public class InputManager
{
    public static extern InputManager Instance { get; }
    public extern float getAxis(string name, int player);
    public extern float getAxisRaw(string name, int player);
    public extern bool getButton(string name, int player);
    public extern bool getButtonDown(string name, int player);
    public extern bool getButtonUp(string name, int player);
    // The value and whether it changed this update, by input name or id;
    // an unknown one gives 0 and false.
    public extern void getKey(string name, int player, ref float value, ref bool changed);
    public extern void getKey1(int id, int player, ref float value, ref bool changed);
    public extern object getInputResolver(string name);
    public extern void registerInput(string name, int id, int data0, object resolver);
    public extern void registerInput1(string name, int id, int data0, int data1, object resolver);
    public extern void registerInputResolver(string name, object resolver);
}
