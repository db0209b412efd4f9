/*
 * Builds the connection hint entirely in code and runs it as a modal form. The constructor creates
 * the controls, loads both pictures and leaves one of them visible; Execute then only has to show
 * the form and turn its modal result into a yes or no.
 */
#include "instrument/Ks6_hint.h"

#include "framework/user/AWU_AddIn.h"
#include "measurements/KS6_Texts.h"
#include "platform/rtl/Files.h"

TDLG_Hint* DLG_Hint = nullptr;

namespace {

int gUnitCounter = 0;

// The pictures ship beside the add-in's texts, in its Data folder. Without an add-in (or the
// file) the image stays empty: the hint's words alone still tell the user what to do.
void LoadPicture(TImage* image, const char16_t* fileName) {
    AWU::AAddIn* addIn = AWU::GetAddIn();
    if (!addIn) return;
    const UnicodeString path = addIn->GetAddInPath() + u"Data\\" + fileName;
    if (FileExists(path)) image->Picture.LoadFromFile(path);
}

}  // namespace

TDLG_Hint::TDLG_Hint(TComponent* owner) : TForm(owner) {
    SetName(u"DLG_Hint");
    SetCaption(u"Hinweis");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetClientWidth(466);
    SetClientHeight(323);

    fRE_Info = MakeControl<TRichEdit>(this, this, u"fRE_Info");
    fRE_Info->SetBounds(0, 0, 457, 89);
    fRE_Info->ReadOnly = true;
    fRE_Info->SetEnabled(false);
    fRE_Info->Font.Size = 10;
    fRE_Info->Font.Color = clBlack;
    Panel1 = MakeControl<TPanel>(this, this, u"Panel1");
    Panel1->SetBounds(0, 0, 466, 323);
    Panel1->SetAlign(alBottom);
    fB_Ok = MakeControl<TButton>(this, Panel1, u"fB_Ok");
    fB_Ok->SetBounds(188, 288, 75, 25);
    fB_Ok->SetCaption(u"Weiter");
    fB_Ok->Default = true;
    // Clicking the button, or Enter through Default, ends ShowModal with mrOk, the one result that
    // Execute reports as true.
    fB_Ok->ModalResult = mrOk;
    Image_kesta = MakeControl<TImage>(this, Panel1, u"Image_kesta");
    Image_kesta->SetBounds(96, 105, 249, 169);
    Image_kesta->Center = true;
    Image_640 = MakeControl<TImage>(this, Panel1, u"Image_640");
    Image_640->SetBounds(132, 105, 189, 169);
    Image_640->Stretch = true;
    LoadPicture(Image_kesta, u"Hint_Transfer.png");
    LoadPicture(Image_640, u"Hint_Display640.png");

    const UnicodeString hint = KS6::GetIDSString(294);
    // Both pictures share the same place in the panel, so both are hidden first and just one is
    // shown afterwards; showing the two together would lay one over the other.
    for (TImage* image : {Image_kesta, Image_640}) {
        image->SetTop(105);
        image->SetVisible(false);
    }
    fRE_Info->Lines.Clear();
    fRE_Info->Lines.Add(hint);
    Image_640->SetVisible(true);
}

bool TDLG_Hint::Execute() { return ShowModal() == mrOk; }

namespace Ks6_hint {
// The count goes down here and up in Finalize: from 0 to -1, and back to 0 after the matching
// call.
void Initialize() { --gUnitCounter; }
void Finalize() { ++gUnitCounter; }
int Counter() { return gUnitCounter; }
}  // namespace Ks6_hint
