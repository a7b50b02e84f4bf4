// Small helpers for the dialog tests: acting on controls as a user's change
// would (the control changes, then its event goes through the dialog's
// event table), and pictures of a dialog for looking at it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace dialogtest {

// A modal step of dialog type T, answered by `act` (which may look at and
// change the dialog) instead of being shown: for wxTEST_DIALOG.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act_) : act(std::move(act_)) {}

protected:
    int OnInvoked(T* dialog) const override { return act(dialog); }

private:
    std::function<int(T*)> act;
};

// A message box with exactly this text and caption, answered with OK.
ExpectDialog<wxMessageDialog> ExpectMessage(const std::string& message, const std::string& caption);

// The control with `id` inside `parent`, of type T; null when none is.
template <class T>
T* Find(wxWindow* parent, int id)
{
    return dynamic_cast<T*>(parent->FindWindow(id));
}

// Selects row `row` and sends the choice event.
void Choose(wxChoice* choice, int row);
// Sets the slider and sends one scroll event of `type`.
void Slide(wxSlider* slider, int value, wxEventType type);
// Sets the spin control and sends its value-changed event.
void Spin(wxSpinCtrl* spin, int value);
// Ticks or clears a check box and sends its click event.
void Tick(wxWindow* parent, int id, bool on);

// The rows of a choice control.
std::vector<std::string> Rows(const wxItemContainerImmutable* control);

// What a multiple-choice dialog shows ticked (read from its list, as its OK
// button reads it).
std::vector<int> Ticked(wxMultiChoiceDialog* dialog);
// Ticks exactly `rows` and answers as its OK button would (the dialog keeps
// the ticked rows for GetSelections); wxID_OK.
int TickAndConfirm(wxMultiChoiceDialog* dialog, const std::vector<int>& rows);

// The rows of the first list box inside `window` (a choice dialog's list);
// empty when there is none.
std::vector<std::string> ListRows(wxWindow* window);

// With TANDOR_SCREENSHOTS set to a folder: shows the window, lets it paint
// and saves the screen area it covers as <folder>/<name>.png.
void SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace dialogtest
