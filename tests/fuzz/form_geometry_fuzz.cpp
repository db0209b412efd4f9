// Form-geometry files: restored into a sizeable form with a draw grid, then saved again.
#include "BTL/BTL_FormIni.h"
#include "platform/vcl/Grids.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

struct GeometryForm : TForm {
    explicit GeometryForm() : TForm(nullptr) {
        SetName(u"fFuzz");
        SetBounds(100, 50, 400, 300);
        auto* grid = new TDrawGrid(this);
        grid->SetName(u"fGrid");
        grid->SetParent(this);
        grid->SetColCount(3);
    }
};

}  // namespace

KS6_FUZZ_TARGET(form_geometry) {
    fuzz::Scratch::Get();
    GeometryForm form;
    BTL::CFormIni geometry(&form, true);
    fuzz::Scratch::Write(geometry.GetFileName(), data, size);
    try {
        geometry.Load();
        geometry.Save();
    } catch (const Sysutils::Exception&) {
    }
    return 0;
}
