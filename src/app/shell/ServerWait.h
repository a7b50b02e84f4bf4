// What the GUI thread does while it waits on an audio server (a bounded
// wait: see BoundedCall): the windows repaint, and nothing that could start
// a command runs until the wait is over.
//
// On GTK a yield for repaints also delivers a window's close box (the
// window manager's delete request is a "UI" event) and fires the timers.
// A close asked for meanwhile comes back once the wait is over, as if
// asked then; timers that start a command ask inside() and wait for their
// next tick. Otherwise the exit (with its save question, whose keys the
// yield holds back) would run inside the wait and replace the audio host
// under the call that waits.
#pragma once

namespace ServerWait {

// The wait hook: repaints once. GUI thread; does nothing on another.
void repaint();

// Whether the GUI thread is inside repaint(). GUI thread.
bool inside();

}  // namespace ServerWait
