// The database import after the dialog: the facility question and the writer of facility, tree,
// structure records and test report, all in one transaction on the dialog's database link.
#include <cstdint>
#include <exception>
#include <new>
#include <set>

#include "BTL/BTL_IDS.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_LinkSupport.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_FileLogStream.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "measurements/KS6_Texts.h"
#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/MessageBox.h"

namespace {

using NodeTypes::BareName;
using NodeTypes::HasType;
using Platform::EImportFact;
using Platform::NoteImportFact;

constexpr int kNoTestsText = 15;
constexpr int kMainDistributorText = 184;
constexpr int kSubDistributorText = 185;
constexpr int kChooseCustomerText = 277;
constexpr int kUseFacilityText = 283;
constexpr int kSummaryText = 284;
constexpr int kCreatedText = 285;
constexpr int kExistingText = 286;
constexpr int kColonText = 287;
constexpr int kFacilityText = 288;
constexpr int kTreeText = 289;
constexpr int kReportText = 290;
constexpr int kNoValuesText = 291;
constexpr int kCustomerText = 292;
constexpr int kImportFailedText = 295;

// Task kinds of this category are the host's own; a work step of this value type holds a text.
constexpr int kInternalTaskKind = 1;
constexpr int kTextValueType = 3;
constexpr int kGeneralCategory = 0;

constexpr int kFacilityTableDialog = 30;
// The id a host's list gives where nothing was picked.
constexpr std::int64_t kNoRecord = 0;
constexpr int kTreePartKind = 0;
// A generous bound on the numbers tried before a search gives up.
constexpr int kNumberSearchLimit = 10000;

// Classes the host is told to read again after the commit, in this order.
constexpr int kRefreshedClasses[] = {240, 242, 251, 1, 21, 23, 262, 220, 218, 234, 224};

const UnicodeString kQuote = u"\"";

[[noreturn]] void Fail(const UnicodeString& what) { throw Sysutils::Exception(what); }

// The host gives none where a record was asked for: the import cannot go on.
template <class T>
T* Required(T* record, const char16_t* what) {
    if (!record) Fail(UnicodeString(u"the host gave no ") + what);
    return record;
}

template <class T>
T* Created(AW::CRoDatabase& database, const char16_t* what) {
    return Required(T::CreateRecord(database), what);
}

// The record of the first ancestor of the deciding type, or none; an ancestor that is neither
// of that type nor one that may be passed over ends the search.
template <class T, class PassOver>
T* FindAncestor(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree, AW::CRoDatabase& database, ENodeType type,
                PassOver passOver) {
    for (TTreeNode* up = node ? node->Parent() : nullptr; up; up = up->Parent()) {
        if (HasType(up, type)) return T::LoadRecord(database, tree->Get_K_ID(), BareName(up->Text, type));
        if (!passOver(up)) return nullptr;
    }
    return nullptr;
}

// The customer as the summary names it: by its short name, by its name where it has none, by its
// number where it has neither; a facility without one says so.
UnicodeString OwnerText(QXRO::AwCEI_Facility* facility) {
    QXRO::AwCCustomer* owner = facility->GetCustomer();
    if (!owner) return KS6::GetIDSString(KS6::TextNoCustomer);
    UnicodeString name = owner->Get_F_ACRONYM();
    if (name.IsEmpty()) name = owner->Get_F_NAME();
    if (name.IsEmpty()) return KS6::GetIDSString(KS6::TextCustomerNumber) + u": " + IntToStr(owner->Get_CUST_ID());
    return KS6::GetIDSString(kCustomerText) + u": " + kQuote + name + kQuote;
}

// Whether the database holds a customer that the host's list can give: one whose number is not 0,
// which the pick reads as none.
bool HoldsCustomerToChoose(QXRO::AwCDatabase& database) {
    AW::CRoCursor cursor(database, QXRO::eCCustomer);
    cursor.Open1(0, false);
    bool found = false;
    for (; !found && !cursor.isEof(); cursor.Next())
        if (auto* customer = QXRO::As<QXRO::AwCCustomer>(cursor.getCurRecord()))
            found = customer->Get_CUST_ID() != kNoRecord;
    cursor.Close();
    return found;
}

}  // namespace

QXRO::AwCDatabase& TDLG_MFilter::Database() {
    if (!fDatabase) fDatabase = std::make_unique<QXRO::AwCDatabase>(0);
    return *fDatabase;
}

void TDLG_MFilter::WriteDatabaseImport(CNodeList& nodes) {
    // A facility or a tree without a test is no import: nothing is written.
    CollectIncludeFlags(nodes);
    if (!HoldsValues(nodes)) {
        NoteImportFact(EImportFact::NothingToImport);
        Application->MessageBox(KS6::GetIDSString(kNoTestsText), Application->Title, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A text missing or unreadable so far stops the import before it asks where the data goes; one
    // looked up as it writes, before its commit (WriteDatabaseRecords).
    if (const UnicodeString missing = BTL::MissingTextLine(); !missing.IsEmpty()) {
        TellTextMissing(missing);
        return;
    }
    QXRO::AwCEI_Facility* facility = nullptr;
    try {
        if (Application->MessageBox(KS6::GetIDSString(kUseFacilityText), Application->Title,
                                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
            AW::CLST list(kFacilityTableDialog);
            // 0 is no facility, as at the customer pick: a new one is made, whatever record has that id.
            const std::int64_t id = list.ExecuteSelectLST();
            if (id != kNoRecord) facility = QXRO::AwCEI_Facility::GetRecord(Database(), id);
        }
    } catch (const std::bad_alloc&) {
        throw;  // the export fails for want of memory
    } catch (const std::exception& e) {
        NoteImportFact(EImportFact::Fault);
        Application->MessageBox(KS6::GetIDSString(kImportFailedText) + UnicodeString::FromUtf8(e.what()),
                                Application->Title, MB_OK | MB_ICONWARNING);
        return;
    }
    if (WriteDatabaseRecords(facility, nodes)) ShowSummary();
}

bool TDLG_MFilter::WriteDatabaseRecords(QXRO::AwCEI_Facility* facility, CNodeList& nodes) {
    fRun = CDatabaseRun();
    bool stored = false;
    CollectIncludeFlags(nodes);
    QXRO::AwCDatabase* database = nullptr;
    UnicodeString failure;
    try {
        database = &Database();
        database->ClearCaches();
        database->StartTransaction();
        if (!facility) {
            QXRO::AwCCustomer* customer = SelectCustomer();
            if (!customer && !HoldsCustomerToChoose(*database)) {
                // Nobody cancelled: there was no customer to make the facility for. Nothing is
                // written, and the user is told that the import failed, and why.
                NoteImportFact(EImportFact::NoCustomer);
                database->Rollback();
                Application->MessageBox(
                    KS6::GetIDSString(kImportFailedText) + KS6::GetIDSString(KS6::TextNoCustomerToChoose),
                    Application->Title, MB_OK | MB_ICONWARNING);
                return false;
            }
            if (!customer) {
                // The user cancelled the choice: nothing is written, and the user is told so in
                // place of the summary, which names what a write stored.
                NoteImportFact(EImportFact::Cancelled);
                database->Rollback();
                Application->MessageBox(KS6::GetIDSString(KS6::TextImportCancelled), Application->Title,
                                        MB_OK | MB_ICONINFORMATION);
                return false;
            }
            const UnicodeString number = database->GenFacilityNo(customer->Get_CUST_ID());
            facility = QXRO::AwCEI_Facility::LoadRecord(*database, customer->Get_CUST_ID(), number);
            if (!facility) {
                facility = Created<QXRO::AwCEI_Facility>(*database, u"facility");
                facility->Set_F_NO(number);
                facility->SetCustomer(customer);
                facility->Save(true);
                fRun.FacilityInfo.IsNew = true;
            }
        }
        // The summary names the facility, the one the user chose too, and its customer; a facility
        // whose customer is gone (deleted, its number kept) says that it has none.
        fRun.FacilityInfo.Text = kQuote + facility->Get_F_NO() + kQuote + u" (" + OwnerText(facility) + u")";

        QXRO::AwCEI_FacilityTree* tree = facility->GetCurTree();
        if (!tree) {
            int n = facility->Get_F_FACILITY_TREE_NO_GEN();
            UnicodeString candidate;
            for (int tries = 0;; ++tries) {
                if (tries == kNumberSearchLimit) Fail(u"no free facility tree number");
                facility->Set_F_FACILITY_TREE_NO_GEN(++n);
                facility->Save(true);
                candidate = database->GenFacilityPartNo(facility->Get_K_ID(), kTreePartKind);
                if (!FacilityTreeNoExists(candidate)) break;
            }
            // The raise that led to the free number is taken back: the field grows only by the
            // taken numbers passed over, and keeps its value when the first number was free.
            facility->Set_F_FACILITY_TREE_NO_GEN(n - 1);
            facility->Save(true);
            tree = Created<QXRO::AwCEI_FacilityTree>(*database, u"facility tree");
            tree->Set_K_FACILITY_ID(facility->Get_K_ID());
            tree->Set_F_NO(candidate);
            tree->Set_F_PROTECTED(false);
            tree->Save(true);
            fRun.TreeInfo.IsNew = true;
        }
        fRun.TreeInfo.Text = kQuote + tree->Get_F_NO() + kQuote;
        facility->SetCurTree(tree);
        facility->Save(true);

        for (const CNode& entry : nodes) {
            if (!entry.Included || !entry.Node) continue;
            if (HasType(entry.Node, ENodeType::Distributor))
                WriteDistributor(entry.Node, tree);
            else if (HasType(entry.Node, ENodeType::Rcd))
                WriteRCD(entry.Node, tree);
            else if (HasType(entry.Node, ENodeType::Circuit))
                WriteCircuit(entry.Node, tree);
            // Not "else": a node may carry the equipment tag beside another type's tag and then
            // stands for both records.
            if (HasType(entry.Node, ENodeType::Equipment)) WriteEquipment(entry.Node, tree);
        }

        WriteTestReport(facility, nodes);
        // No line given in place of a text is stored: the write is undone, then the user is told.
        if (const UnicodeString missing = BTL::MissingTextLine(); !missing.IsEmpty()) {
            database->Rollback();
            TellTextMissing(missing);
            return false;
        }
        database->Commit();
        stored = true;
    } catch (const std::bad_alloc&) {
        // The write is undone as far as it can be; the export fails for want of memory.
        try {
            if (database) database->Rollback();
        } catch (...) {
            AW::LogCaughtFailure("Rollback after a lack of memory");
        }
        throw;
    } catch (const std::exception& e) {
        failure = UnicodeString::FromUtf8(e.what());
    }
    if (!stored) {
        try {
            if (database) database->Rollback();
        } catch (const std::exception& e) {
            failure += u"\n" + UnicodeString::FromUtf8(e.what());
        }
        Application->MessageBox(KS6::GetIDSString(kImportFailedText) + failure, Application->Title,
                                MB_OK | MB_ICONWARNING);
        return false;
    }
    // The data is stored: a failed refresh only goes to the log; a lack of memory fails the export.
    try {
        RefreshHostClasses();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (AWU::CFileLogStream* log = fSetup.Log) {
            log->WriteText(
                AnsiString(u"Refresh after the database import failed: " + UnicodeString::FromUtf8(e.what())));
            log->LineEnd();
        }
    }
    return true;
}

QXRO::AwCCustomer* TDLG_MFilter::SelectCustomer() {
    Application->MessageBox(KS6::GetIDSString(kChooseCustomerText), Application->Title, MB_OK | MB_ICONINFORMATION);
    std::int64_t id = 0;
    {
        AW::CLST_Customer list(0, true);
        id = list.ExecuteSelectLST();
    }
    return id == kNoRecord ? nullptr : QXRO::AwCCustomer::GetRecord(Database(), id);
}

bool TDLG_MFilter::FacilityTreeNoExists(const UnicodeString& number) {
    return QXRO::AwCEI_FacilityTree::LoadRecord(Database(), number) != nullptr;
}

bool TDLG_MFilter::TestReportNoExists(const UnicodeString& number) {
    return QXRO::AwCEI_TestReport::LoadRecord(Database(), number) != nullptr;
}

QXRO::AwCEI_Distributor* TDLG_MFilter::FindParentDistributor(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    return FindAncestor<QXRO::AwCEI_Distributor>(node, tree, Database(), ENodeType::Distributor,
                                                 [](const TTreeNode*) { return true; });
}

QXRO::AwCEI_Circuit* TDLG_MFilter::FindParentCircuit(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    return FindAncestor<QXRO::AwCEI_Circuit>(node, tree, Database(), ENodeType::Circuit,
                                             [](const TTreeNode*) { return true; });
}

QXRO::AwCEI_RCD* TDLG_MFilter::FindParentRCD(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    return FindAncestor<QXRO::AwCEI_RCD>(node, tree, Database(), ENodeType::Rcd,
                                         [](const TTreeNode* up) { return HasType(up, ENodeType::Distributor); });
}

QXRO::AwCEI_DistributorType* TDLG_MFilter::FindDistributorType(const UnicodeString& designation) {
    if (QXRO::AwCEI_DistributorType* type = QXRO::AwCEI_DistributorType::LoadRecord(Database(), designation))
        return type;
    auto* type = Created<QXRO::AwCEI_DistributorType>(Database(), u"distributor type");
    type->Set_F_DSGN(designation);
    type->Save(true);
    return type;
}

namespace {

// The node's record of class T in the tree: found and left alone, or created, placed in the tree
// and completed by `fill` before it is saved.
template <class T, class Fill>
void WritePart(AW::CRoDatabase& database, QXRO::AwCEI_FacilityTree* tree, const UnicodeString& name, Fill fill) {
    if (T::LoadRecord(database, tree->Get_K_ID(), name)) return;
    T* record = Created<T>(database, u"structure record");
    record->Set_K_FACILITY_TREE_ID(tree->Get_K_ID());
    record->Set_F_NO(name);
    fill(*record);
    record->Save(true);
}

}  // namespace

void TDLG_MFilter::WriteDistributor(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    QXRO::AwCEI_Circuit* circuit = FindParentCircuit(node, tree);
    WritePart<QXRO::AwCEI_Distributor>(
        Database(), tree, BareName(node->Text, ENodeType::Distributor), [&](auto& board) {
            if (circuit) board.SetCircuit(circuit);
            board.SetDistributorType(
                FindDistributorType(KS6::GetIDSString(circuit ? kSubDistributorText : kMainDistributorText)));
        });
}

void TDLG_MFilter::WriteRCD(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    QXRO::AwCEI_Distributor* board = FindParentDistributor(node, tree);
    if (!board) return;
    QXRO::AwCEI_RCD* upstream = FindParentRCD(node, tree);
    WritePart<QXRO::AwCEI_RCD>(Database(), tree, BareName(node->Text, ENodeType::Rcd), [&](auto& rcd) {
        rcd.SetDistributor(board);
        rcd.SetRCD(upstream);
    });
}

void TDLG_MFilter::WriteCircuit(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    QXRO::AwCEI_Distributor* board = FindParentDistributor(node, tree);
    if (!board) return;
    QXRO::AwCEI_RCD* rcd = FindParentRCD(node, tree);
    QXRO::AwCEI_Circuit* parent = FindParentCircuit(node, tree);
    WritePart<QXRO::AwCEI_Circuit>(Database(), tree, BareName(node->Text, ENodeType::Circuit), [&](auto& circuit) {
        circuit.SetDistributor(board);
        if (rcd)
            circuit.SetRCD(rcd);
        else
            circuit.Set_K_RCD_ID(0);
        if (parent)
            circuit.SetParent(parent);
        else
            circuit.Set_K_PARENT_ID(0);
    });
}

void TDLG_MFilter::WriteEquipment(TTreeNode* node, QXRO::AwCEI_FacilityTree* tree) {
    QXRO::AwCEI_Circuit* circuit = FindParentCircuit(node, tree);
    if (!circuit) return;
    WritePart<QXRO::AwCEI_Equipment>(Database(), tree, BareName(node->Text, ENodeType::Equipment), [&](auto& item) {
        const UnicodeString unknown = u"Unbekannt";
        QXRO::AwCEI_EquipmentType* type = QXRO::AwCEI_EquipmentType::LoadRecord(Database(), unknown);
        if (!type) {
            type = Created<QXRO::AwCEI_EquipmentType>(Database(), u"equipment type");
            type->Set_F_DSGN(unknown);
            type->Save(true);
        }
        item.SetEquipmentType(type);
        item.SetCircuit(circuit);
    });
}

void TDLG_MFilter::RefreshHostClasses() {
    for (int classNo : kRefreshedClasses) Database().Refresh(classNo);
}

void TDLG_MFilter::ShowSummary() {
    auto state = [](const CFinalInfo& info) { return KS6::GetIDSString(info.IsNew ? kCreatedText : kExistingText); };
    UnicodeString text = KS6::GetIDSString(kSummaryText) + KS6::GetIDSString(kFacilityText) +
                         KS6::GetIDSString(kColonText) + fRun.FacilityInfo.Text + state(fRun.FacilityInfo) +
                         KS6::GetIDSString(kTreeText) + KS6::GetIDSString(kColonText) + fRun.TreeInfo.Text +
                         state(fRun.TreeInfo) + KS6::GetIDSString(kReportText);
    if (fRun.HasResults)
        text += KS6::GetIDSString(kColonText) + fRun.ReportInfo.Text + state(fRun.ReportInfo);
    else
        text += u": " + KS6::GetIDSString(kNoValuesText);
    Application->MessageBox(text, Application->Title, MB_OK | MB_ICONINFORMATION);
}

// ---- the test report

namespace {

constexpr int kReportPartKind = 2;
constexpr int kResultCategory = 3;
constexpr std::int32_t kTrialTest = 45;
constexpr int kTrialText = 276;

UnicodeString CommentOf(const CHeaderSaftyTest& header, const CValue& value) {
    UnicodeString comment = header.Text60;
    const bool trial = header.TestCode == kTrialTest;
    if (comment.IsEmpty() && value.ValueType >= kFirstExtraValue)
        return u"[" + value.Name + (trial ? u" - " + KS6::GetIDSString(kTrialText) : UnicodeString()) + u"]";
    if (comment.IsEmpty() && trial) return KS6::GetIDSString(kTrialText);
    if (trial) return comment + u" (" + KS6::GetIDSString(kTrialText) + u")";
    return comment;
}

}  // namespace

void TDLG_MFilter::WriteTestReport(QXRO::AwCEI_Facility* facility, CNodeList& nodes) {
    fRun.HasResults = HoldsValues(nodes);
    if (!fRun.HasResults) return;
    QXRO::AwCDatabase& database = Database();

    // The next free report number of the facility; a number of any facility counts as taken.
    const int generator = facility->Get_F_REPORT_NO_GEN();
    UnicodeString number = database.GenFacilityPartNo(facility->Get_K_ID(), kReportPartKind);
    // A host that advances the generator itself when it gives a number has done so; for one that
    // does not, the field is raised here, so that either way it has counted the number given.
    if (facility->Get_F_REPORT_NO_GEN() == generator) facility->Set_F_REPORT_NO_GEN(generator + 1);
    int n = facility->Get_F_REPORT_NO_GEN();
    for (int tries = 0; TestReportNoExists(number); ++tries) {
        if (tries == kNumberSearchLimit) Fail(u"no free test report number");
        facility->Set_F_REPORT_NO_GEN(++n);
        facility->Save(true);
        number = database.GenFacilityPartNo(facility->Get_K_ID(), kReportPartKind);
    }
    facility->Save(true);

    auto* report = Created<QXRO::AwCEI_TestReport>(database, u"test report");
    report->Set_K_FACILITY_TREE_ID(facility->Get_K_CUR_TREE_ID());
    report->Set_F_NO(number);
    report->Set_F_TASK_KIND(fSetup.TaskKind);
    report->Set_F_PROTECTED(false);
    report->Save(true);
    fRun.ReportInfo.IsNew = true;
    facility->SetTestReport(report);
    if (fSetup.AddGeneralTest) WriteGeneralTest(report);

    // The flags come out as the writer collected them, as nothing touches the tree in between;
    // the save keeps the facility's reference to the new report.
    CollectIncludeFlags(nodes);
    facility->Save(true);

    // A node's rows go to the first node of its name (type tag aside).
    const CNodeNameIndex byName(nodes);

    AW::CRoContainer* results = Required(report->GetTRI_Results(), u"result list");
    int grouping = 0;
    for (const CNode& entry : nodes) {
        if (!entry.Included || entry.Tests.empty()) continue;
        // Every test of the node hangs at the same structure record.
        QXRO::AwAEI_FacilityTreePart* part =
            FindTreePartRecord(report, byName.Find(entry.Node ? entry.Node->Text : UnicodeString()));
        for (const CMeasure& test : entry.Tests) {
            ++grouping;
            const CHeaderSaftyTest& header = test.Header;
            const UnicodeString path = StructurePath(header);
            AddUniqueText(header.TesterName);
            AddTestEquipment({header.TypeText, header.SerialNumberText, header.ManufacturerText, header.UserText,
                              header.CalibrationDate});
            const UnicodeString when = DateTimeToStr(header.TestDateTime);
            std::set<UnicodeString> seen;  // the keys of this test's rows
            for (const CValueList& list : test.Values) {
                int item = 0;
                for (const CValue& value : list) {
                    ++item;
                    const UnicodeString key =
                        value.Name + u": " + value.LimitSign + value.Value + u" " + value.Unit + when;
                    if (seen.count(key)) continue;
                    auto* row = Created<QXRO::AwCEI_TRI_Result>(database, u"result row");
                    row->Set_F_TREE_PART_NO(part ? part->Get_F_NO() : path);
                    row->SetTestReport(report);
                    row->Set_F_CATEGORY(kResultCategory);
                    row->Set_F_DSGN(value.Name);
                    row->Set_F_STD_MEASURING(value.ValueType);
                    // The sign belongs to the value: "<0.12" is not 0.12.
                    row->Set_F_VALUE(value.LimitSign + value.Value);
                    row->Set_F_UNIT(value.Unit);
                    row->Set_F_DATE(header.TestDateTime);
                    row->Set_F_TIME(header.TestDateTime);
                    row->Set_F_ITEM_NO(item);
                    row->Set_F_GROUPING_NO(grouping);
                    const UnicodeString comment = CommentOf(header, value);
                    if (!comment.IsEmpty()) row->Set_F_COMMENT(comment);
                    row->Save(true);
                    results->AddItem(row);
                    seen.insert(key);
                }
            }
        }
    }

    // The names are unique already; each is kept whole.
    UnicodeString names;
    for (const UnicodeString& name : fRun.Texts) names += (names.IsEmpty() ? u"" : u"; ") + name;
    report->Set_F_TESTER_NAME(names.IsEmpty() ? UnicodeString(u"?") : names);
    WriteTestEquipment(report);
    report->Save(true);
    fRun.ReportInfo.Text = kQuote + report->Get_F_NO() + kQuote;
}

QXRO::AwAEI_FacilityTreePart* TDLG_MFilter::FindTreePartRecord(QXRO::AwCEI_TestReport* report, const CNode& entry) {
    if (!entry.Node) return nullptr;
    const ENodeType type = NodeTypes::TypeOf(entry.Node->Text);
    const UnicodeString bare = BareName(entry.Node->Text, type);
    const std::int64_t tree = report->Get_K_FACILITY_TREE_ID();
    QXRO::AwCDatabase& database = Database();
    switch (type) {
        case ENodeType::Distributor:
            return QXRO::AwCEI_Distributor::LoadRecord(database, tree, bare);
        case ENodeType::Rcd:
            return QXRO::AwCEI_RCD::LoadRecord(database, tree, bare);
        case ENodeType::Circuit:
            return QXRO::AwCEI_Circuit::LoadRecord(database, tree, bare);
        case ENodeType::Equipment:
            return QXRO::AwCEI_Equipment::LoadRecord(database, tree, bare);
        case ENodeType::None:
            break;
    }
    return nullptr;
}

void TDLG_MFilter::WriteGeneralTest(QXRO::AwCEI_TestReport* report) {
    QXRO::AwCEI_FacilityTree* tree = report->GetFacilityTree();
    QXRO::AwCEI_Facility* facility = tree ? tree->GetFacility() : nullptr;
    QXRO::AwCEI_FacilityType* type = facility ? facility->GetFacilityType() : nullptr;
    QXRO::AwCEI_TaskList_FacilityType* tasks = type ? type->GetTaskList() : nullptr;
    if (tasks && tasks->GetCount() > 0) WriteGeneralTask(report, tasks);
}

void TDLG_MFilter::WriteGeneralTask(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TaskList_FacilityType* tasks) {
    // Only the first enabled task of the configured kind counts.
    for (int i = 0; i < tasks->GetCount(); ++i) {
        QXRO::AwCEI_TaskListItem_FacilityType* item = tasks->GetItem(i);
        if (!item || !item->Get_F_ENABLED()) continue;
        QXRO::AwCEI_Task* task = item->GetTask();
        QXRO::AwCEI_TaskTestSpecList* specs = task ? task->GetTestSpecList() : nullptr;
        if (!specs || specs->GetCount() == 0) continue;
        QXRO::AwCEI_TaskKind* kind = task->GetTaskKind();
        if (!kind || kind->Get_F_CATEGORY() == kInternalTaskKind || kind->Get_F_DSGN() != fSetup.TaskKind) continue;
        WriteTestSpecs(report, specs);
        return;
    }
}

void TDLG_MFilter::WriteTestSpecs(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TaskTestSpecList* specs) {
    for (int i = 0; i < specs->GetCount(); ++i) {
        QXRO::AwCEI_TaskTestSpecItem* item = specs->GetItem(i);
        if (!item || !item->Get_F_ENABLED()) continue;
        QXRO::AwCEI_TestSpec* testSpec = item->GetTestSpec();
        QXRO::AwCEI_TestStepGroupList* groups = testSpec ? testSpec->GetTestStepGroupList() : nullptr;
        if (groups && groups->GetCount() > 0) WriteStepGroups(report, groups);
    }
}

void TDLG_MFilter::WriteStepGroups(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TestStepGroupList* groups) {
    for (int i = 0; i < groups->GetCount(); ++i) {
        QXRO::AwCEI_TestStepGroup* group = groups->GetItem(i);
        if (!group) continue;
        UnicodeString designation = group->Get_F_DSGN();
        // A blank, not an empty text: FindReportGroup names an empty one after the product.
        if (designation.IsEmpty()) designation = u" ";
        QXRO::AwCEI_TRI_Group* reportGroup = FindReportGroup(report, designation);
        QXRO::AwCEI_TestStepList* steps = group->GetTestStepList();
        if (steps && steps->GetCount() > 0) WriteTestSteps(report, steps, reportGroup);
    }
}

QXRO::AwCEI_TRI_Group* TDLG_MFilter::FindReportGroup(QXRO::AwCEI_TestReport* report, UnicodeString designation) {
    if (designation.IsEmpty())
        if (AWU::AAddIn* addIn = AWU::GetAddIn()) designation = addIn->GetProductName();
    if (auto* group = QXRO::AwCEI_TRI_Group::LoadRecord(Database(), report->Get_K_ID(), true, designation))
        return group;
    auto* group = Created<QXRO::AwCEI_TRI_Group>(Database(), u"report group");
    group->SetTestReport(report);
    group->Set_F_GENERAL(true);
    group->Set_F_DSGN(designation);
    group->Save(true);
    Required(report->GetTRI_GroupList(), u"report group list")->AddItem(group);
    report->Save(true);
    return group;
}

void TDLG_MFilter::WriteTestSteps(QXRO::AwCEI_TestReport* report, QXRO::AwCEI_TestStepList* steps,
                                  QXRO::AwCEI_TRI_Group* group) {
    AW::CRoContainer* results = Required(report->GetTRI_Results(), u"result list");
    for (int i = 0; i < steps->GetCount(); ++i) {
        QXRO::AwCEI_TestStep* step = steps->GetItem(i);
        QXRO::AwACB_WorkStep* work = step ? step->GetWorkStep() : nullptr;
        if (!work) continue;
        auto* row = Created<QXRO::AwCEI_TRI_Result>(Database(), u"result row");
        row->SetTestReport(report);
        row->SetTRI_Group(group);
        row->Set_F_GENERAL(true);
        row->Set_F_CATEGORY(kGeneralCategory);
        row->Set_F_DSGN(work->Get_F_DSGN());
        row->Set_F_VAR_NAME(work->Get_F_VAR_NAME());
        row->Set_F_VALUE_TYPE(work->Get_F_VALUE_TYPE());
        row->Set_F_UNIT(work->Get_F_UNIT());
        row->Set_F_CUSTOM(work->Get_F_CUSTOM());
        row->Set_F_EXTRA_CHECK_BOX(work->Get_F_EXTRA_CHECK_BOX());
        row->Set_K_WORK_STEP_CID(step->Get_K_WORK_STEP_CID());
        row->Set_K_WORK_STEP_ID(step->Get_K_WORK_STEP_ID());
        row->Set_F_WBE(step->Get_F_WBE());
        row->Set_F_UPPER_LIMIT(step->Get_F_UPPER_LIMIT());
        row->Set_F_LOWER_LIMIT(step->Get_F_LOWER_LIMIT());
        row->Set_F_POSITIVE_ANSWER(step->Get_F_POSITIVE_ANSWER());
        row->Set_F_POSITIVE_ANSWER_FLAGS(step->Get_F_POSITIVE_ANSWER_FLAGS());
        row->SetWorkStep(work);
        const bool textValue = work->Get_F_VALUE_TYPE() == kTextValueType;
        if (textValue && !work->IsNullByName(u"F_DEFAULT_S")) row->Set_F_VALUE(work->Get_F_DEFAULT_S());
        if (!textValue && !work->IsNullByName(u"F_DEFAULT_I")) row->Set_F_ANSWER(work->Get_F_DEFAULT_I());
        row->Save(true);
        results->AddItem(row);
        row->Set_F_ITEM_NO(results->GetCount());
        row->Save(true);
    }
}

QXRO::AwCTestEquipmentType* TDLG_MFilter::FindTestEquipmentType(const CTestEquipment& entry) {
    if (auto* type = QXRO::AwCTestEquipmentType::LoadRecord(Database(), entry.Manufacturer, entry.Type)) return type;
    auto* type = Created<QXRO::AwCTestEquipmentType>(Database(), u"test equipment type");
    type->Set_F_MANUFACTURER(entry.Manufacturer);
    type->Set_F_TYPE(entry.Type);
    type->Save(true);
    return type;
}

void TDLG_MFilter::WriteTestEquipment(QXRO::AwCEI_TestReport* report) {
    for (const CTestEquipment& entry : fRun.TestEquipment) {
        QXRO::AwCTestEquipmentType* type = FindTestEquipmentType(entry);
        auto* equipment = QXRO::AwCTestEquipment::LoadRecord(Database(), type->Get_K_ID(), entry.SerialNumber);
        if (!equipment) {
            equipment = Created<QXRO::AwCTestEquipment>(Database(), u"test equipment");
            equipment->Set_K_TYPE_ID(type->Get_K_ID());
            equipment->Set_F_SERIAL_NO(entry.SerialNumber);
        }
        if (double(entry.CalibrationDate) != 0) equipment->Set_F_LAST_CALIBRATION(entry.CalibrationDate);
        if (entry.UserText != equipment->Get_F_USER_DEF_00(0)) equipment->Set_F_USER_DEF_00(0, entry.UserText);
        equipment->Save(true);
        LinkUsedTestEquipment(equipment, report);
    }
}

void TDLG_MFilter::LinkUsedTestEquipment(QXRO::AwCTestEquipment* equipment, QXRO::AwCEI_TestReport* report) {
    QXRO::AwCTestEquipmentType* type = Required(equipment->GetTestEquipmentType(), u"test equipment type");
    const UnicodeString manufacturer = type->Get_F_MANUFACTURER(), model = type->Get_F_TYPE();
    const UnicodeString serial = equipment->Get_F_SERIAL_NO();
    if (QXRO::AwCEI_UsedTestEquipment::LoadRecord(Database(), report->Get_K_ID(), manufacturer, model, serial)) return;
    auto* used = Created<QXRO::AwCEI_UsedTestEquipment>(Database(), u"used test equipment");
    used->SetTestReport(report);
    used->Set_F_MANUFACTURER(manufacturer);
    used->Set_F_TYPE(model);
    used->Set_F_SERIAL_NO(serial);
    used->Save(true);
    Required(report->GetUsedTestEquipments(), u"used test equipment list")->AddItem(used);
    report->Save(true);
}
