#pragma once

#include <QString>

// The install tree the running program belongs to (its prefix, holding bin/tundra-music), and how a
// new tree replaces it: unpacked into a folder beside it, then swapped in with one rename.
class InstallTree {
public:
    explicit InstallTree(QString root);

    // The tree of the program in `programDir` (its bin folder).
    static InstallTree ofProgramDir(const QString& programDir);

    const QString& root() const { return root_; }
    static QString programIn(const QString& treeRoot);  // treeRoot + "/bin/tundra-music"

    // The user may replace the tree: both it and the folder holding it are writable.
    bool isWritable() const;

    // A new, empty folder beside the tree, on its file system. Throws UpdateError::unpackFailed.
    QString makeStagingDir() const;

    // Throws UpdateError::unpackFailed unless `staged` holds the program, executable.
    static void checkStaged(const QString& staged);

    // Puts `staged` in the tree's place in one atomic exchange and removes the old tree after. Throws
    // UpdateError::installFailed; the tree is then as it was.
    void swapIn(const QString& staged) const;

private:
    QString root_;
};
