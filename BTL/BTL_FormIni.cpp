/*
 * Keeps a form's window state, bounds and draw-grid column widths in an ini file. Load and Save
 * handle the form's own section first, then pass its windowed components to LoadComponent or
 * SaveComponent, which act on draw grids only. Each grid reopens the same file with its own name
 * as the section, so the form's values must be read or written before the grids.
 */
#include "BTL/BTL_FormIni.h"

#include "BTL/BTL_Components.h"
#include "BTL/BTL_Folders.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

namespace BTL {

namespace {

const char16_t kFormSection[] = u"Form";
const char16_t kColWidths[] = u"ColWidths";

bool IsDrawGrid(TComponent* component) { return component->InheritsFrom(TDrawGrid::StaticClass()); }

// Only forms the user can resize get their stored size back.
bool IsSizeable(const TForm* form) { return form->BorderStyle == bsSizeable || form->BorderStyle == bsSizeToolWin; }

// A stored state outside the enumeration keeps the form's own.
TWindowState ToWindowState(int value, TWindowState current) {
    // The states run from 0 to 2, so a stored 3 or -1 yields current.
    return value >= wsNormal && value <= wsMaximized ? TWindowState(value) : current;
}

}  // namespace

CFormIni::CFormIni(TForm* form, bool storeColumns) : fForm(form), fColumns(storeColumns) {}

UnicodeString CFormIni::GetFileName() const {
    UnicodeString name = fFileName.IsEmpty() ? fForm->Name() : fFileName;
    // Prefix "A" on a form named "Main" gives "A_Main.ini".
    if (!fPrefix.IsEmpty()) name = fPrefix + u"_" + name;
    return GetFormIniDir() + name + u".ini";
}

void CFormIni::Load() {
    const UnicodeString fileName = GetFileName();
    if (FileExists(fileName) && IsSizeable(fForm)) {
        OpenFile(kFormSection, fileName);
        fForm->WindowState = ToWindowState(ReadInteger(u"WindowState", fForm->WindowState), fForm->WindowState);
        // Save writes the bounds the form has in its current state, so they are applied only to a
        // normal window.
        if (fForm->WindowState == wsNormal) {
            const int left = ReadInteger(u"Left", fForm->Left());
            const int top = ReadInteger(u"Top", fForm->Top());
            const int width = ReadInteger(u"Width", fForm->Width());
            const int height = ReadInteger(u"Height", fForm->Height());
            // Any other position setting, such as centred on the screen, could move the form again
            // when it is shown.
            fForm->Position = poDesigned;
            fForm->SetBounds(left, top, width, height);
        }
        // The desktop may have shrunk or lost a monitor since the bounds were saved.
        EnsureFormVisible(fForm);
    }
    // Runs for fixed-size forms too; a grid without stored widths keeps its own.
    const CComponents components(fForm, TWinControl::StaticClass());
    for (std::uint32_t i = 0; i < components.Size(); ++i) LoadComponent(components[i]);
}

void CFormIni::Save() {
    OpenFile(kFormSection, GetFileName());
    WriteInteger(u"Version", 0);
    WriteInteger(u"WindowState", fForm->WindowState);
    WriteInteger(u"Left", fForm->Left());
    WriteInteger(u"Top", fForm->Top());
    WriteInteger(u"Height", fForm->Height());
    WriteInteger(u"Width", fForm->Width());
    const CComponents components(fForm, TWinControl::StaticClass());
    for (std::uint32_t i = 0; i < components.Size(); ++i) SaveComponent(components[i]);
}

void CFormIni::LoadGrids() {
    // The flag stays set, so a later Save on this object writes widths as well.
    fColumns = true;
    const CComponents components(fForm, TWinControl::StaticClass());
    for (std::uint32_t i = 0; i < components.Size(); ++i)
        if (IsDrawGrid(components[i])) LoadColWidths(static_cast<TCustomGrid*>(components[i]));
}

void CFormIni::LoadComponent(TComponent* component) {
    if (IsDrawGrid(component)) LoadColWidths(static_cast<TCustomGrid*>(component));
}

void CFormIni::SaveComponent(TComponent* component) {
    if (IsDrawGrid(component)) SaveColWidths(static_cast<TCustomGrid*>(component));
}

void CFormIni::LoadColWidths(TCustomGrid* grid) {
    if (!fColumns) return;
    OpenFile(grid->Name(), GetFileName());
    const UnicodeString text = ReadBracketedString(kColWidths, UnicodeString());
    if (text.IsEmpty()) return;
    TStringList widths;
    widths.SetCommaText(text);
    // Widths written for another set of columns do not fit this grid.
    if (widths.Count() != grid->ColCount()) return;
    // An entry that is no number keeps that column's width: "80,x,120" changes columns 0 and 2
    // only.
    for (int i = 0; i < widths.Count(); ++i) grid->SetColWidths(i, StrToIntDef(widths[i], grid->ColWidths(i)));
}

void CFormIni::SaveColWidths(TCustomGrid* grid) {
    if (!fColumns) return;
    OpenFile(grid->Name(), GetFileName());
    UnicodeString text;
    // Every column is written, because LoadColWidths rejects a list whose count differs from
    // ColCount.
    for (int i = 0; i < grid->ColCount(); ++i) {
        if (i > 0) text += u",";
        text += IntToStr(grid->ColWidths(i));
    }
    WriteBracketedString(kColWidths, text);
}

}  // namespace BTL

void EnsureFormVisible(TForm* form) {
    const TRect bounds = form->BoundsRect();
    const TRect desktop = Screen->DesktopRect();
    // Right and bottom edges are exclusive: on a desktop ending at 1920, a form with Left 1920 is
    // moved, one with Left 1919 stays.
    if (bounds.Bottom <= desktop.Top || bounds.Left >= desktop.Right || bounds.Top >= desktop.Bottom ||
        bounds.Right <= desktop.Left)
        form->MakeFullyVisible();
}
