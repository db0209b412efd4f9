// The data-import form. For now it shows what a download brought: per marker its tests, each
// under its installation structure texts, with its values; the transfer into the host follows.
#pragma once

#include <vector>

#include "framework/AW_M_Tester.h"
#include "measurements/CMeasure.h"
#include "platform/Export.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TDLG_MFilter : public TForm {
    VCL_CLASS(TDLG_MFilter, TForm)
public:
    explicit TDLG_MFilter(TComponent* owner);

    // Both fill the tree and run the form; true when the user confirms.
    bool ExecuteDatabaseImport(std::vector<CMeasureList> lists);
    bool ExecuteResultsImport(AW::AM_PwrInstTester* module, int kind, std::vector<CMeasureList> lists);

    // One top node per marker list; below it the structure texts of each test, level by level
    // (empty levels left out), then the test's name with one child per value:
    // "name = value unit".
    TTreeView* fTV_Structure;
    TButton* fBtn_Ok;
    TButton* fBtn_Cancel;

    // What the last run was handed.
    const std::vector<CMeasureList>& Lists() const { return fLists; }
    int ImportKind() const { return fKind; }

private:
    bool Run(std::vector<CMeasureList> lists);
    void FillTree();

    std::vector<CMeasureList> fLists;
    int fKind = -1;
};

// Exported form variable; the add-in never fills it.
extern KS6_EXPORT TDLG_MFilter* DLG_MFilter;
