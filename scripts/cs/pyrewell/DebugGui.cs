// The debug GUI for scripts: ask the context for a menu entry, check box,
// radio item, value entry, button, slider or popup by path (parts split at
// '/' and '\'; the widget is made on first use and lives while it is asked
// for every frame) and read its result in the same frame; or queue texts,
// boxes and images for the frame. Colours are bytes (0 to 255). A path that
// holds a widget of another class gives that widget.
[Native]
public class kwGuiContext
{
    public static extern kwGuiContext Instance { get; }
    public extern kwGuiMenuOptionWidget menu(string path);
    public extern kwGuiMenuCheckboxWidget menuCheckbox(string path, bool initialState);
    public extern kwGuiMenuRadioWidget menuRadio(string path, bool initialState);
    public extern kwGuiMenuSliderWidget menuSlider(string path, float initialValue, float step, float minValue,
                                                   float maxValue);
    // Message and button labels (split at commas, blanks and tabs).
    public extern kwGuiPopupWidget popup(string path, string message, string buttonList);
    public extern kwGuiButtonWidget button(string path);
    public extern kwGuiSliderWidget slider(string path);
    public extern void drawText(float x, float y, string text, int red, int green, int blue, int alpha);
    public extern void drawBox(float minX, float minY, float maxX, float maxY, int red, int green, int blue,
                               int alpha);
    public extern void drawBox(float minX, float minY, float maxX, float maxY, kwImage2 image);
    // A box at least one text cell large around the text.
    public extern void drawTextBox(float x, float y, string text, int red, int green, int blue, int alpha,
                                   float minimumWidth, float minimumHeight);
}

// An image the debug GUI can draw.
[Native]
public class kwImage2
{
}

[Native]
public class kwGuiButtonWidget
{
    public extern bool Clicked { get; }
}

// A menu entry: Clicked in the frame of a tap (the open menus then close).
[Native]
public class kwGuiMenuOptionWidget
{
    public extern bool Clicked { get; }
}

// A check box: true in the frame of a tap, which flips state.
[Native]
public class kwGuiMenuCheckboxWidget
{
    public extern bool getClicked(ref bool state);
}

[Native]
public class kwGuiMenuRadioWidget
{
    public extern bool Clicked { get; }
}

// A value entry with arrows: true when an arrow was tapped; value is the
// entry's value.
[Native]
public class kwGuiMenuSliderWidget
{
    public extern bool getClicked(ref float value);
}

[Native]
public class kwGuiBoxWidget
{
}

// A popup keeps itself alive (AutoFreshen) until a button is chosen, it is
// closed or its lifetime (above 0) runs out.
[Native]
public class kwGuiPopupWidget : kwGuiBoxWidget
{
    public extern bool AutoFreshen { set; }
    public extern float LifetimeInSeconds { set; }
    public extern void setMin(float x, float y);
    public extern void setMax(float x, float y);
    public extern bool Closed { get; }
    public extern string ButtonClicked { get; }
    public extern bool buttonClicked(string label);
}

[Native]
public class kwGuiSliderWidget
{
    public extern float MinValue { set; }
    public extern float MaxValue { set; }
    public extern float Value { get; set; }
    public extern bool ValueUpdated { get; }
    public extern bool Vertical { set; }
    public extern bool AllowInput { set; }
    public extern string DrawText { set; }
    public extern void setMin(float x, float y);
    public extern void setMax(float x, float y);
}

[Native]
public class kwGuiSpriteWidget
{
}

[Native]
public class kwGuiTextWidget
{
}
