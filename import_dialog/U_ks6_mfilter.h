// The data-import dialog: the installation structure of the downloaded tests as a tree with a
// check box per structure node and a type tag per node, then the hand-over of what the user kept,
// as results to the host's installation-tester module or as records in the host database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/AW_M_Tester.h"
#include "import_dialog/NodeTypes.h"
#include "measurements/CMeasure.h"
#include "platform/Export.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "record_objects/tables/QXRO_Database.h"
#include "record_objects/tables/QXRO_HostClasses.h"

namespace AWU {
class CFileLogStream;
}

// Value type of the first value without a type of its own; those after it count on.
inline constexpr std::int32_t kFirstExtraValue = 1000000;

// A test's structure texts joined by "/" and a line break; empty levels after the first are left out.
UnicodeString StructurePath(const CHeaderSaftyTest& header);

// Summary entry of a written record: its display text and whether this import created it.
struct CFinalInfo {
    UnicodeString Text;
    bool IsNew = false;
};

// One instrument used for the tests of a report.
struct CTestEquipment {
    UnicodeString Type;
    UnicodeString SerialNumber;
    UnicodeString Manufacturer;
    UnicodeString UserText;
    TDateTime CalibrationDate = 0;
};
using CTestEquipmentList = std::vector<CTestEquipment>;

// One structure node of a dialog run with the tests whose leaves hang directly below it. The
// tests are the dialog's own, read only, so nodes and their copies share them.
struct CNode {
    TTreeNode* Node = nullptr;
    std::vector<std::reference_wrapper<const CMeasure>> Tests;
    bool Included = false;  // set from the node's check image by CollectIncludeFlags
};
// In the order the nodes were made: a node's ancestors come before it.
using CNodeList = std::vector<CNode>;

// The name rule of the import dialog, for any number of lookups over one node list: the first
// entry whose text equals the given one, type tags aside. Valid while the list and its tree
// nodes' texts stand.
class CNodeNameIndex {
public:
    explicit CNodeNameIndex(const CNodeList& nodes);
    // An empty entry when the text is empty or nothing matches.
    const CNode& Find(const UnicodeString& text) const;

private:
    std::map<UnicodeString, const CNode*> fFirst;  // by bare name
    CNode fNone;
};

// The import kind that the host's module asks for; the numbers are the host's.
enum class EImportKind : int {
    Protocol = 0,  // units the module's way, extra values as lines, then the protocol fields
    Typed = 1,     // node types can be chosen; value groups named by the last structure text
    Plain = 2,     // value groups named by the structure path
};

// What the import driver hands a database import: the settings it uses and the driver's log.
struct CDatabaseImportSetup {
    UnicodeString TaskKind;
    bool AddGeneralTest = false;
    AWU::CFileLogStream* Log = nullptr;
};

class TDLG_MFilter : public TForm {
    VCL_CLASS(TDLG_MFilter, TForm)
public:
    // Check images of the structure nodes.
    static constexpr int kExcluded = 0;
    static constexpr int kIncluded = 1;

    explicit TDLG_MFilter(TComponent* owner);

    // Runs the dialog for the host's module and, after OK, hands the kept results to it. The
    // import kind is the host's number (see EImportKind).
    void ExecuteResultsImport(AW::AM_PwrInstTester* module, int importKind, std::vector<CMeasureList> tests);
    // Runs the dialog with type assignment and, after OK, hands the node list to the database writer.
    void ExecuteDatabaseImport(std::vector<CMeasureList> tests, const CDatabaseImportSetup& setup);

    // Fills the node list and the tree from the tests and runs the dialog; true after OK.
    bool BuildStructureTree(CNodeList& nodes, std::vector<CMeasureList> tests);
    // Each entry's included flag from its own node's check image.
    void CollectIncludeFlags(CNodeList& nodes);
    // Whether an included entry holds a test with values: without one an import stores nothing.
    static bool HoldsValues(const CNodeList& nodes);
    // The text without its first type tag, trimmed; unchanged when it has none.
    static UnicodeString StripTypeTag(const UnicodeString& text);
    // A copy of the first entry whose text equals the given one, type tags aside; an empty entry
    // when the text is empty or nothing matches.
    CNode FindNodeByName(const UnicodeString& text, const CNodeList& nodes);
    // Tester names and instruments of the report being written, each once.
    void AddUniqueText(const UnicodeString& text);
    void AddTestEquipment(CTestEquipment entry);
    // One standard measuring definition, looked up and inserted when missing, in its own
    // transaction on a database link of its own.
    static void EnsureStdMeasuring(int id, const UnicodeString& designation);
    // The insert of one definition; single quotes inside the texts are doubled.
    static UnicodeString MakeStdMeasuringInsert(int id, const UnicodeString& designation,
                                                const UnicodeString& groupDesignation, const UnicodeString& acronym,
                                                const UnicodeString& unit, bool custom, int valueType);

    // The form's published components; front ends and scripts reach the controls through them.
    TTreeView* fTreeView;
    TImageList* ImageList;
    TRichEdit* fRE_Info;
    TPanel* Panel1;
    TButton* fB_Cancel;
    TButton* fB_OK;
    TComboBox* fComboBox;

    // The tests the current run was handed, per marker, and the kind it runs with.
    const std::vector<CMeasureList>& Lists() const { return fLists; }
    EImportKind ImportKind() const { return fImportKind; }

private:
    friend struct TDLG_MFilterTestSeam;  // the unit tests' access to a run's state

    // What one database write fills; every write starts with a fresh one.
    struct CDatabaseRun {
        std::vector<UnicodeString> Texts;  // tester names, in the order first met
        CTestEquipmentList TestEquipment;
        CFinalInfo FacilityInfo;
        CFinalInfo TreeInfo;
        CFinalInfo ReportInfo;
        bool HasResults = false;  // the report received results
    };

    // Event handlers, reached only through the components.
    void TreeViewOnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void OnCollapsed(TObject* sender, TTreeNode* node);
    void OnExpanded(TObject* sender, TTreeNode* node);
    void fComboBoxChange(TObject* sender);
    void fComboBoxDropDown(TObject* sender);
    void fB_OKClick(TObject* sender);
    void fComboBoxOnCloseUp(TObject* sender);
    void OnCustomDrawItem(TObject* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw);

    // ---- the tree
    // Structure nodes (with a check image) that carry no type tag.
    int CountUntypedNodes();
    struct StructureIndex;
    // Makes the node a child of parent (top level for none) unless the node list has it there.
    void AddStructureNode(CNodeList& nodes, StructureIndex& index, TTreeNode* parent, const UnicodeString& text);
    static void NumberEqualNodeTexts(CNodeList& nodes);
    void PropagateImage(TTreeNode* node);
    void ShowTypeChoice(TTreeNode* node);

    // ---- results to the module
    // Every value of the included nodes' tests to fModule, in the order the host expects; one
    // hand-over per import kind.
    void HandOverResults(CNodeList& nodes);
    void HandOverProtocolResults(const CNodeList& nodes);
    void HandOverGroupedResults(const CNodeList& nodes);
    // The seven standard measuring definitions, each in its own transaction.
    void EnsureStdMeasurings();

    // ---- the database import
    // After OK in database mode: the facility question and the database writer.
    void WriteDatabaseImport(CNodeList& nodes);
    // Facility, facility tree, structure records and test report in one transaction on the form's
    // database link. True when the summary follows, after the commit. When no customer was chosen
    // (the user cancelled, or the database held none to choose), or on any failure, everything is
    // rolled back and the user is told that nothing was stored, and why.
    bool WriteDatabaseRecords(QXRO::AwCEI_Facility* facility, CNodeList& nodes);
    // The host's customer selection; none when the user chose nothing.
    QXRO::AwCCustomer* SelectCustomer();
    // Whether any facility tree, or any test report, carries the number.
    bool FacilityTreeNoExists(const UnicodeString& number);
    bool TestReportNoExists(const UnicodeString& number);
    void WriteDistributor(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    void WriteRCD(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    void WriteCircuit(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    void WriteEquipment(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    QXRO::AwCEI_Distributor* FindParentDistributor(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    QXRO::AwCEI_RCD* FindParentRCD(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    QXRO::AwCEI_Circuit* FindParentCircuit(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree);
    QXRO::AwCEI_DistributorType* FindDistributorType(const UnicodeString& designation);
    void RefreshHostClasses();
    // The summary of what the import stored.
    void ShowSummary();

    // ---- the test report
    // The test report of the included nodes' tests, with result rows, tester names and the
    // instruments used; nothing when no included node holds a value.
    void WriteTestReport(QXRO::AwCEI_Facility* facility, CNodeList& nodes);
    QXRO::AwAEI_FacilityTreePart* FindTreePartRecord(QXRO::AwCEI_TestReport* report, const CNode& entry);
    // The general test of the facility type's task of the configured kind: one result row per
    // test step, in report groups named like the step groups.
    void WriteGeneralTest(QXRO::AwCEI_TestReport* report);
    void WriteGeneralTask(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TaskList_FacilityType* tasks);
    void WriteTestSpecs(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TaskTestSpecList* specs);
    void WriteStepGroups(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TestStepGroupList* groups);
    void WriteTestSteps(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TestStepList* steps, QXRO::AwCEI_TRI_Group* group);
    // The report's general item group of that designation, found or created.
    QXRO::AwCEI_TRI_Group* FindReportGroup(QXRO::AwCEI_TestReport* report, UnicodeString designation);
    void WriteTestEquipment(QXRO::AwCEI_TestReport* report);
    // The instrument's type record, found or created.
    QXRO::AwCTestEquipmentType* FindTestEquipmentType(const CTestEquipment& entry);
    // The report's used-test-equipment record of the instrument, once per report.
    void LinkUsedTestEquipment(QXRO::AwCTestEquipment* equipment, QXRO::AwCEI_TestReport* report);

    // The database link of the import, made on first use.
    QXRO::AwCDatabase& Database();

    TTreeNode* fCurrentNode = nullptr;
    AW::AM_PwrInstTester* fModule = nullptr;
    int fResultsHanded = 0;  // results the module took in this hand-over
    EImportKind fImportKind = EImportKind::Protocol;
    bool fToggled = false;
    bool fResultsMode = false;
    CDatabaseImportSetup fSetup;
    CDatabaseRun fRun;
    // The node list refers to these tests.
    std::vector<CMeasureList> fLists;
    std::unique_ptr<QXRO::AwCDatabase> fDatabase;
};

// Exported form variable; the add-in never fills it.
extern KS6_EXPORT TDLG_MFilter* DLG_MFilter;

namespace U_ks6_mfilter {
// Unit entries: count calls; the unit's text tables are built in, so nothing else is to do.
KS6_EXPORT void Initialize();
KS6_EXPORT void Finalize();
int Counter();
}  // namespace U_ks6_mfilter
