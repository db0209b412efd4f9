// The geometry of one form kept in its own ini file in the user's FormIni folder: window
// state and bounds in section "Form", and the column widths of its draw grids.
#pragma once

#include "BTL/WIN_IniFileW.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

namespace BTL {

class CFormIni : public WIN::CIniFileW {
public:
    // The form is not owned. Column widths are kept only with storeColumns (or after LoadGrids).
    CFormIni(TForm* form, bool storeColumns);
    virtual ~CFormIni() = default;

    // Sets the column flag and restores the widths of every draw grid of the form.
    virtual void LoadGrids();
    // Column widths of a draw grid (or a descendant); other components are ignored.
    virtual void LoadComponent(TComponent* component);
    virtual void SaveComponent(TComponent* component);

    // Restores state and bounds (sizeable forms only, when the file exists), then the grids.
    void Load();
    // Writes state and bounds whatever the border style, then the grids.
    void Save();
    void LoadColWidths(TCustomGrid* grid);
    void SaveColWidths(TCustomGrid* grid);

    // FormIni folder + [prefix "_"] + (override or the form's Name) + ".ini".
    UnicodeString GetFileName() const;
    void SetFilePrefix(const UnicodeString& prefix) { fPrefix = prefix; }
    void SetFileNameOverride(const UnicodeString& name) { fFileName = name; }

private:
    TForm* fForm;
    bool fColumns;
    UnicodeString fPrefix;
    UnicodeString fFileName;
};

}  // namespace BTL

// Brings a form that lies wholly outside the desktop back onto the nearest monitor; a form that
// overlaps the desktop at all stays where it is.
void EnsureFormVisible(TForm* form);
