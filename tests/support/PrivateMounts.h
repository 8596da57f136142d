#pragma once

#include <QString>

// For a test that needs to mount (a read-only folder that even root cannot write): the test runs again
// in a child process with a private mount namespace, whose mounts vanish with it.
//   if (!PrivateMounts::here()) return;  // the child ran the test; its result is this one's
// Needs root; the caller skips without it.
namespace PrivateMounts {

bool available();  // root, and unshare is there
// True in the child. In the parent: runs the current test in the child, fails when the child failed.
bool here();
// In the child: mounts `folder` on itself read-only; false with a test failure when that fails.
bool makeReadOnly(const QString& folder);

}  // namespace PrivateMounts
