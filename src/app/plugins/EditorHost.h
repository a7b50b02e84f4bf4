// The child window a plug-in draws its editor into: a window with an X11
// window of its own, whose id is what effEditOpen receives. The plug-in's
// editor makes its own window inside it (usually over its own display
// connection), so the editor must be closed before this window goes.
#pragma once

#include <wx/window.h>

class EditorHost : public wxWindow {
public:
    EditorHost(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~EditorHost() override;

    // The X11 id of this window, realised and made native (also while its
    // frame is not shown yet), with the display flushed so that another
    // connection can make children of it at once; 0 when there is none (not
    // on X11). GUI thread.
    unsigned long nativeWindowId();

    // For a plug-in that has no editor: from now on the area is painted with
    // the parent's background (otherwise nothing paints it). GUI thread.
    void showEmpty();
    bool isShownEmpty() const { return empty_; }

private:
    void OnPaint(wxPaintEvent& event);

    bool empty_ = false;
};
