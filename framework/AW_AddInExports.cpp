// The "AAddIn" exports: each takes the add-in object first and calls one of its operations.
#include <cstdint>

#include "framework/AW_AddIn.h"
#include "framework/AW_ExportGuard.h"
#include "framework/KW_FunctionExportMap.h"

namespace AW {

namespace {

using A = AAddIn;

// Calls `op` on a non-null add-in inside the export guard; `failure` otherwise.
template <class R, class Op>
R Forward(const char* key, A* addIn, R failure, Op op) {
    // The null test runs inside the guard, so a null add-in and a throwing operation both end in
    // the failure value, but only the exception is reported. R is deduced from that value unless
    // the caller names it, and the operation's result is converted to R.
    return GuardExport(key, failure, [&]() -> R { return addIn ? op(*addIn) : failure; });
}
template <class Op>
void ForwardVoid(const char* key, A* addIn, Op op) {
    // With no result to return, a null add-in is passed over silently, while an exception is
    // reported under the key and goes no further.
    GuardExportVoid(key, [&] {
        if (addIn) op(*addIn);
    });
}
// String exports hand out the add-in's kept result text.
template <class Op>
const char16_t* ForwardText(const char* key, A* addIn, Op op) {
    // The text that op returns is a temporary, so it is stored in the add-in first and the pointer
    // into that stored text goes out. The caller must copy it before the next string export on the
    // same add-in: after GetCaption and then GetVersionText only the version text is kept. A null
    // add-in or an exception gives the empty literal, not a null pointer.
    return Forward<const char16_t*>(key, addIn, u"", [&](A& a) { return a.KeepResultText(op(a)); });
}

void AW_STDCALL Init(A* a) {
    GuardExportVoid("AAddIn.Init", [&] {
        // RunInit instead of the virtual Init: it also has the meta modules create their modules
        // first and deals with the collected form classes afterwards. Calling Init alone would
        // leave both undone.
        if (a) AAddIn::RunInit(a);
    });
}
void AW_STDCALL AfterInit(A* a) {
    ForwardVoid("AAddIn.AfterInit", a, [](A& x) { x.AfterInit(); });
}
// Runs the hook only; the add-in object is not deleted here.
void AW_STDCALL BeforeDelete(A* a) {
    ForwardVoid("AAddIn.BeforeDelete", a, [](A& x) { x.BeforeDelete(); });
}
const char16_t* AW_STDCALL GetAddInName(A* a) {
    return ForwardText("AAddIn.GetAddInName", a, [](A& x) { return x.GetAddInName(); });
}
const char16_t* AW_STDCALL GetGroupName(A* a) {
    return ForwardText("AAddIn.GetGroupName", a, [](A& x) { return x.GetGroupName(); });
}
const char16_t* AW_STDCALL GetCaption(A* a) {
    return ForwardText("AAddIn.GetCaption", a, [](A& x) { return x.GetCaption(); });
}
// R is named because a plain 0 would make it int and cut the result to 32 bits: version 5000000000
// would arrive as 705032704.
std::int64_t AW_STDCALL GetVersionNo(A* a) {
    return Forward<std::int64_t>("AAddIn.GetVersionNo", a, 0, [](A& x) { return x.GetVersionNo(); });
}
const char16_t* AW_STDCALL GetVersionText(A* a) {
    return ForwardText("AAddIn.GetVersionText", a, [](A& x) { return x.GetVersionText(); });
}
const char16_t* AW_STDCALL GetCopyrightText(A* a) {
    return ForwardText("AAddIn.GetCopyrightText", a, [](A& x) { return x.GetCopyrightText(); });
}
// 0 is the failure value and also what the base class answers, so the result alone does not tell a
// null add-in or an exception from a command nobody handled.
int AW_STDCALL DoCommandLine(A* a, int v) {
    return Forward("AAddIn.DoCommandLine", a, 0, [&](A& x) { return x.DoCommandLine(v); });
}
// With a null add-in the operation is not run, so nothing is written through out and the caller's
// variable keeps its old value.
int AW_STDCALL DoCommandLine64(A* a, int v, std::int64_t* out) {
    return Forward("AAddIn.DoCommandLine64", a, 0, [&](A& x) { return x.DoCommandLine64(v, out); });
}
int AW_STDCALL DoCommandLineEx(A* a, int v1, int v2) {
    return Forward("AAddIn.DoCommandLineEx", a, 0, [&](A& x) { return x.DoCommandLineEx(v1, v2); });
}
// AAddIn has no such operation, so the add-in is not looked at and the answer is 0 for every call.
// The function still fills its place, the 13th of 30, in the export table.
int AW_STDCALL DoJSONCommand(A*, int, int) { return 0; }
int AW_STDCALL DoXMLCommand(A* a, int v1, int v2) {
    return Forward("AAddIn.DoXMLCommand", a, 0, [&](A& x) { return x.DoXMLCommand(v1, v2); });
}
bool AW_STDCALL HasHelp(A* a) {
    return Forward("AAddIn.HasHelp", a, false, [](A& x) { return x.HasHelp(); });
}
// HasHelp is not asked here; the call goes through whatever it would answer. The same holds for
// ExecuteOptionsDialog and HasOptionsDialog.
void AW_STDCALL ExecuteHelp(A* a, int v) {
    ForwardVoid("AAddIn.ExecuteHelp", a, [&](A& x) { x.ExecuteHelp(v); });
}
bool AW_STDCALL HasOptionsDialog(A* a) {
    return Forward("AAddIn.HasOptionsDialog", a, false, [](A& x) { return x.HasOptionsDialog(); });
}
void AW_STDCALL ExecuteOptionsDialog(A* a) {
    ForwardVoid("AAddIn.ExecuteOptionsDialog", a, [](A& x) { x.ExecuteOptionsDialog(); });
}
// A null add-in or an exception answers false, although an add-in that does not override the
// operation answers true.
bool AW_STDCALL HasTesterDetection(A* a) {
    return Forward("AAddIn.HasTesterDetection", a, false, [](A& x) { return x.HasTesterDetection(); });
}
int AW_STDCALL ExecuteTableAddInDialog(A* a, int v1, int v2, int v3, int v4) {
    return Forward("AAddIn.ExecuteTableAddInDialog", a, 0,
                   [&](A& x) { return x.ExecuteTableAddInDialog(v1, v2, v3, v4); });
}
int AW_STDCALL ExecuteRecordAddInDialog(A* a, int v1, int v2, int v3, int v4) {
    return Forward("AAddIn.ExecuteRecordAddInDialog", a, 0,
                   [&](A& x) { return x.ExecuteRecordAddInDialog(v1, v2, v3, v4); });
}
void AW_STDCALL OnOpenDB(A* a) {
    ForwardVoid("AAddIn.OnOpenDB", a, [](A& x) { x.OnOpenDB(); });
}
void AW_STDCALL OnCloseDB(A* a) {
    ForwardVoid("AAddIn.OnCloseDB", a, [](A& x) { x.OnCloseDB(); });
}
void AW_STDCALL OnOpenDialog(A* a, int v) {
    ForwardVoid("AAddIn.OnOpenDialog", a, [&](A& x) { x.OnOpenDialog(v); });
}
// Only the flag's low byte is passed on.
void AW_STDCALL OnShowStartDialog(A* a, int flag) {
    // The mask keeps whatever stands in the upper bytes from turning the flag on: 0x100 gives
    // false, 0x101 gives true.
    ForwardVoid("AAddIn.OnShowStartDialog", a, [&](A& x) { x.OnShowStartDialog((flag & 0xFF) != 0); });
}
void AW_STDCALL OnCloseDialog(A* a, int v) {
    ForwardVoid("AAddIn.OnCloseDialog", a, [&](A& x) { x.OnCloseDialog(v); });
}
void AW_STDCALL OnDialogEvent(A* a, int v1, int v2, int v3, int v4) {
    ForwardVoid("AAddIn.OnDialogEvent", a, [&](A& x) { x.OnDialogEvent(v1, v2, v3, v4); });
}
// The command pointer is handed on as it came; only the add-in is tested for null.
int AW_STDCALL OnReceiveFrom(A* a, int v1, const UnicodeString* command, int v3) {
    return Forward("AAddIn.OnReceiveFrom", a, 0, [&](A& x) { return x.OnReceiveFrom(v1, command, v3); });
}
int AW_STDCALL OnReceiveFromModule(A* a, int v1, int v2, int v3, int v4) {
    return Forward("AAddIn.OnReceiveFromModule", a, 0, [&](A& x) { return x.OnReceiveFromModule(v1, v2, v3, v4); });
}
int AW_STDCALL OnReceiveFromPrintModule(A* a, int v1, int v2, int v3) {
    return Forward("AAddIn.OnReceiveFromPrintModule", a, 0,
                   [&](A& x) { return x.OnReceiveFromPrintModule(v1, v2, v3); });
}

// One row of the export table, its fields in the order in which Register takes them around the
// class name.
struct Export {
    void* function;
    const char* name;
};

// Erases the signature so that functions of different types fit one table. Nothing checks the
// types after this, so a changed parameter list or calling convention must be matched by the
// host's side.
template <class F>
void* Address(F* function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

// The functions above have internal linkage, so the host can reach them only by the names
// registered here, through the export lookup in the link's export table.
void RegisterAddInExports() {
    // A new export needs its row here as well as its function. The array may be local, since
    // Register is given only function addresses and string literals, which outlive it.
    const Export exports[] = {
        {Address(&Init), "Init"},
        {Address(&AfterInit), "AfterInit"},
        {Address(&BeforeDelete), "BeforeDelete"},
        {Address(&GetAddInName), "GetAddInName"},
        {Address(&GetGroupName), "GetGroupName"},
        {Address(&GetCaption), "GetCaption"},
        {Address(&GetVersionNo), "GetVersionNo"},
        {Address(&GetVersionText), "GetVersionText"},
        {Address(&GetCopyrightText), "GetCopyrightText"},
        {Address(&DoCommandLine), "DoCommandLine"},
        {Address(&DoCommandLine64), "DoCommandLine64"},
        {Address(&DoCommandLineEx), "DoCommandLineEx"},
        {Address(&DoJSONCommand), "DoJSONCommand"},
        {Address(&DoXMLCommand), "DoXMLCommand"},
        {Address(&HasHelp), "HasHelp"},
        {Address(&ExecuteHelp), "ExecuteHelp"},
        {Address(&HasOptionsDialog), "HasOptionsDialog"},
        {Address(&ExecuteOptionsDialog), "ExecuteOptionsDialog"},
        {Address(&HasTesterDetection), "HasTesterDetection"},
        {Address(&ExecuteTableAddInDialog), "ExecuteTableAddInDialog"},
        {Address(&ExecuteRecordAddInDialog), "ExecuteRecordAddInDialog"},
        {Address(&OnOpenDB), "OnOpenDB"},
        {Address(&OnCloseDB), "OnCloseDB"},
        {Address(&OnOpenDialog), "OnOpenDialog"},
        {Address(&OnShowStartDialog), "OnShowStartDialog"},
        {Address(&OnCloseDialog), "OnCloseDialog"},
        {Address(&OnDialogEvent), "OnDialogEvent"},
        {Address(&OnReceiveFrom), "OnReceiveFrom"},
        {Address(&OnReceiveFromModule), "OnReceiveFromModule"},
        {Address(&OnReceiveFromPrintModule), "OnReceiveFromPrintModule"},
    };
    for (const Export& e : exports) KW::CFunctionExportMap::Register(e.function, "AAddIn", e.name);
}

}  // namespace AW
