#ifndef SCREENFIT_H
#define SCREENFIT_H

class QDialog;

// The dialogs' fit to the screen they open on. A form is laid out for a roomy screen; on a small
// or a scaled one (1920 x 1080 at a scale of 1.5 leaves 1280 x 720, less a panel) it may be
// taller than the screen's available area, and its buttons then lie under the panel, out of a
// mouse's reach.
namespace screenfit {

// Each time the dialog is shown, its frame is kept within the available area of its screen:
// it is made smaller where it is larger, and moved into the area. A dialog whose layout cannot
// be that small gets its controls in a scrolling area once, its button row (the layout's last
// row, when it holds buttons) left below it, always in view.
void keepOnScreen(QDialog *dialog);

} // namespace screenfit

#endif // SCREENFIT_H
