#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// A view's fixed texts: each is read in QML as `texts.<name>` and is the looked-up text of its key.
// They change only with the UI language, and the window's content is made anew for a new language,
// so a screen hands them out as one constant map, read once by the view that shows them. A table per
// screen lets a test list what each view shows and check it against the language tables.
struct ScreenText {
    QString name;
    QString key;
};

using ScreenTextTable = QList<ScreenText>;

// The texts of `table` in the current language, by name.
QVariantMap lookUpTexts(const ScreenTextTable& table);
