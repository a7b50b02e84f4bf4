// Reference-counted handles of file-system entries. A node box is made with
// count 0 and handed out with count 1; its holder gives the reference up
// with ReleaseNode. Operations take a node by handle and never keep it.
#pragma once

class GFSRefCounted {
public:
    virtual ~GFSRefCounted() = default;

    int refCount = 0;
};

// One entry of a GFileSystem; the file system's own subclass says which.
class GFSNodeBox : public GFSRefCounted {
public:
    ~GFSNodeBox() override = default;
};

// Takes one more reference and gives the node back (null stays null).
GFSNodeBox* RetainNode(GFSNodeBox* node);

// Gives up the reference held through `node`, deleting the box when no
// reference is left, and clears the handle.
void ReleaseNode(GFSNodeBox*& node);
