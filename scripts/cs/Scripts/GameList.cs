namespace Sample
{
    // The sample menu's list on the game's own scrolled list: the items and
    // row binding of UiList, laid out by the game's list (one column, rows 8
    // apart, 4 visible). Logs its row spacing when it initialises ("game
    // list spacing N"), each press ("game list down N"), each click ("game
    // list click Item N") and where the scroll bar rests when a press ends
    // ("game list release bar X").
    public class GameList : Wyl3TrellisScriptedList
    {
        public KeyValuePairList items;

        public override void onInitialize()
        {
            setListContents(items);
            createDataBinding("_value", "domain_sample", "itemText");
            createLayout(1, 8, 4);
            Debug.WriteLine("game list spacing " + getSpacing());
        }

        public override void onClickDown(int index)
        {
            Debug.WriteLine("game list down " + index);
        }

        public override void onClick(int index)
        {
            Debug.WriteLine("game list click Item " + index);
        }

        public override void onRelease()
        {
            Debug.WriteLine("game list release bar " + getScrollBarPosition());
        }
    }
}
