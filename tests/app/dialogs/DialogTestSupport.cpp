/*
 * Each control helper sets the control's value first and then sends the matching event through
 * HandleWindowEvent, so the dialog's handlers see the value a user's change would leave. The
 * multiple-choice helpers go through TransferDataFromWindow, so GetSelections matches the list.
 * SaveScreenshot does nothing unless TANDOR_SCREENSHOTS names a folder; when it does, it captures
 * the window's screen area with ImageMagick's import.
 */
#include "DialogTestSupport.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/utils.h>

#include "app/GuiTestSupport.h"

namespace dialogtest {

ExpectDialog<wxMessageDialog> ExpectMessage(const std::string& message, const std::string& caption)
{
    // Message and caption are captured by value because the lambda runs later, when the box comes
    // up inside wxTEST_DIALOG, after this function has returned.
    return ExpectDialog<wxMessageDialog>([message, caption](wxMessageDialog* box) {
        EXPECT_EQ(box->GetMessage().utf8_string(), message);
        EXPECT_EQ(box->GetTitle().utf8_string(), caption);
        return wxID_OK;
    });
}

void Choose(wxChoice* choice, int row)
{
    choice->SetSelection(row);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    // The event carries the same row as the control, so a handler reading either sees one value.
    event.SetInt(row);
    choice->HandleWindowEvent(event);
}

void Slide(wxSlider* slider, int value, wxEventType type)
{
    slider->SetValue(value);
    wxScrollEvent event(type, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->HandleWindowEvent(event);
}

void Spin(wxSpinCtrl* spin, int value)
{
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    // The position is read back from the control after SetValue, so the event carries whatever
    // value the control kept within its range.
    event.SetPosition(spin->GetValue());
    spin->HandleWindowEvent(event);
}

void Tick(wxWindow* parent, int id, bool on)
{
    auto* box = Find<wxCheckBox>(parent, id);
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->HandleWindowEvent(event);
}

std::vector<std::string> Rows(const wxItemContainerImmutable* control)
{
    std::vector<std::string> rows;
    for (unsigned int i = 0; i < control->GetCount(); ++i)
        rows.push_back(control->GetString(i).utf8_string());
    return rows;
}

namespace {

// Depth-first search of the child windows, returning the first wxListBox found at any depth; null
// when there is none.
wxListBox* findList(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* list = dynamic_cast<wxListBox*>(child))
            return list;
        if (wxListBox* inner = findList(child))
            return inner;
    }
    return nullptr;
}

}  // namespace

std::vector<int> Ticked(wxMultiChoiceDialog* dialog)
{
    // TransferDataFromWindow copies the list's ticks into the dialog's stored selections, which
    // GetSelections returns.
    dialog->TransferDataFromWindow();
    const wxArrayInt rows = dialog->GetSelections();
    return std::vector<int>(rows.begin(), rows.end());
}

int TickAndConfirm(wxMultiChoiceDialog* dialog, const std::vector<int>& rows)
{
    wxArrayInt selections;
    for (int row : rows)
        selections.Add(row);
    // SetSelections ticks the list, and the transfer then stores those ticks the way the OK button
    // would.
    dialog->SetSelections(selections);
    dialog->TransferDataFromWindow();
    return wxID_OK;
}

std::vector<std::string> ListRows(wxWindow* window)
{
    wxListBox* list = findList(window);
    return list ? Rows(list) : std::vector<std::string>();
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    const char* folder = std::getenv("TANDOR_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    // The window has to be on screen and painted before the capture; the 500 ms of event pumping
    // lets it draw.
    window->Show();
    window->Raise();
    window->Update();
    PumpEvents(std::chrono::milliseconds(500));
    const wxRect area = window->GetScreenRect();
    wxArrayString output, errors;
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d %s/%s.png", area.width,
                                              area.height, area.x, area.y, wxString::FromUTF8(folder),
                                              wxString::FromUTF8(name));
    // The synchronous run waits for import to finish, so the window is hidden only after the
    // picture is taken.
    wxExecute(command, output, errors, wxEXEC_SYNC);
    window->Hide();
}

}  // namespace dialogtest
