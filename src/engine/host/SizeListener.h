// Receives a drummer's request for a new editor size. Implemented by the
// main window; the engine holds a plain pointer and never deletes it.
#pragma once

class SizeListener {
public:
    // The plug-in in drummer slot `slot` asked for a new editor size. Called
    // on whatever thread the plug-in called the host from; must not block.
    virtual void sizeWindow(int slot) = 0;

protected:
    ~SizeListener() = default;
};
