namespace Sample
{
    // The sample menu's list: one column of 4 rows scrolled by the pixel
    // over the data items of the menu's file (items), each row's text
    // showing its item's value; logs "ui click Item N" for each click.
    public class UiList : TrellisScriptedList
    {
        public KeyValuePairList items;

        public override void onInitialize()
        {
            setListContents(items);
            createDataBinding("_value", "domain_sample", "itemText");
            setLayout(1, 8, 4);
        }

        public override void onClick(int index)
        {
            Debug.WriteLine("ui click Item " + index);
        }
    }
}
