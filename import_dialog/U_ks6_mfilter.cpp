#include "import_dialog/U_ks6_mfilter.h"

#include "platform/rtl/SysUtils.h"

TDLG_MFilter* DLG_MFilter = nullptr;

namespace {

UnicodeString ValueText(const CValue& value) {
    UnicodeString text = value.Name + u" = " + value.LimitSign + value.Value;
    if (!value.Unit.IsEmpty()) text += u" " + value.Unit;
    return text;
}

// The child of parent with this text, made when there is none yet.
TTreeNode* Level(TTreeNodes& nodes, TTreeNode* parent, const UnicodeString& text) {
    for (TTreeNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->Text == text) return child;
    return nodes.AddChild(parent, text);
}

}  // namespace

TDLG_MFilter::TDLG_MFilter(TComponent* owner) : TForm(owner) {
    SetCaption(u"Datenimport");
    BorderStyle = bsSizeable;
    Position = poScreenCenter;
    SetClientWidth(600);
    SetClientHeight(450);
    fTV_Structure = MakeControl<TTreeView>(this, this, u"fTV_Structure");
    fTV_Structure->SetBounds(8, 8, 584, 396);
    fTV_Structure->ReadOnly = true;
    fBtn_Ok = MakeControl<TButton>(this, this, u"fBtn_Ok");
    fBtn_Ok->SetBounds(424, 416, 75, 25);
    fBtn_Ok->SetCaption(u"Importieren");
    fBtn_Ok->Default = true;
    fBtn_Ok->ModalResult = mrOk;
    fBtn_Cancel = MakeControl<TButton>(this, this, u"fBtn_Cancel");
    fBtn_Cancel->SetBounds(512, 416, 75, 25);
    fBtn_Cancel->SetCaption(u"Abbrechen");
    fBtn_Cancel->Cancel = true;
    fBtn_Cancel->ModalResult = mrCancel;
}

bool TDLG_MFilter::ExecuteDatabaseImport(std::vector<CMeasureList> lists) {
    fKind = -1;
    return Run(std::move(lists));
}

bool TDLG_MFilter::ExecuteResultsImport(AW::AM_PwrInstTester*, int kind, std::vector<CMeasureList> lists) {
    fKind = kind;
    return Run(std::move(lists));
}

bool TDLG_MFilter::Run(std::vector<CMeasureList> lists) {
    fLists = std::move(lists);
    FillTree();
    return ShowModal() == mrOk;
}

void TDLG_MFilter::FillTree() {
    TTreeNodes& nodes = fTV_Structure->Items;
    nodes.BeginUpdate();
    nodes.Clear();
    for (std::size_t i = 0; i < fLists.size(); ++i) {
        TTreeNode* marker = nodes.Add(nullptr, u"Marker " + IntToStr(int(i) + 1));
        for (const CMeasure& test : fLists[i]) {
            TTreeNode* parent = marker;
            for (const UnicodeString& text : test.Header.StructureText)
                if (!text.IsEmpty()) parent = Level(nodes, parent, text);
            TTreeNode* node = nodes.AddChild(parent, test.Name);
            for (const CValueList& values : test.Values)
                for (const CValue& value : values) nodes.AddChild(node, ValueText(value));
        }
    }
    nodes.EndUpdate();
    fTV_Structure->FullExpand();
}
