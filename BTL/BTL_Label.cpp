/*
 * Draws a label's caption as markup on the label's own canvas. Paint reports whether it drew, and
 * a change of the flag invalidates the label so that it is painted the other way.
 */
#include "BTL/BTL_Label.h"

#include "BTL/BTL_DrawText.h"

namespace BTL {

bool CLabelExtension::Paint() {
    if (!fTextHasAttributes) return false;
    TCanvas& canvas = fLabel->Canvas;
    if (!fLabel->Transparent) {
        canvas.Brush.Color = fLabel->Color;
        canvas.Brush.Style = bsSolid;
    } else if (fLabel->Parent()) {
        canvas.Brush.Color = fLabel->Parent()->Brush.Color;
        // Set after the colour, because in the VCL a new colour turns a clear brush solid.
        canvas.Brush.Style = bsClear;
    }
    canvas.Font = fLabel->Font;
    DrawMarkupText(&canvas, fLabel->ClientRect(), fLabel->Caption(), fLabel->Transparent, fLabel->Alignment);
    return true;
}

void CLabelExtension::SetTextHasAttributes(bool value) {
    if (value == fTextHasAttributes) return;
    fTextHasAttributes = value;
    fLabel->Invalidate();
}

}  // namespace BTL
