#pragma once

#include <QFile>
#include <QSettings>

// Removes the preferences file of the test's home on construction and destruction. Put it first in a
// fixture, before the members that read preferences.
struct FreshPreferences {
    FreshPreferences() { QFile::remove(QSettings().fileName()); }
    ~FreshPreferences() { QFile::remove(QSettings().fileName()); }
};
