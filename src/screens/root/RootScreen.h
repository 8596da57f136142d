#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "screens/record/RecordScreen.h"
#include "screens/shared/ScreenTexts.h"

#include <functional>
#include <memory>

class AppState;

// The whole content of the main window: the top bar (name, tab picker, the receiver's phase on the
// record tab), the chosen screen, and the player bar under the library screen only. The chosen tab
// lives in AppState. The library screen is made each time its tab is chosen and dropped when it is
// left, so its filter, selection and search start afresh.
class RootScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY changed)
    Q_PROPERTY(bool showsLibrary READ showsLibrary NOTIFY changed)
    Q_PROPERTY(bool showsPlayerBar READ showsLibrary NOTIFY changed)
    Q_PROPERTY(bool showsPhase READ showsPhase NOTIFY changed)
    Q_PROPERTY(bool dotGreen READ dotGreen NOTIFY changed)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY changed)
    Q_PROPERTY(QObject* libraryScreen READ libraryScreen NOTIFY libraryScreenChanged)
    Q_PROPERTY(RecordScreen* recordScreen READ recordScreen CONSTANT)
    Q_PROPERTY(QObject* playerBar READ playerBar CONSTANT)
    Q_PROPERTY(QObject* nowPlaying READ nowPlaying CONSTANT)

public:
    using LibraryScreenFactory = std::function<std::unique_ptr<QObject>()>;

    // `playerBar` and `nowPlaying` (the panel beside the song list) are kept by the caller and outlive
    // this; the two actions are the record screen's.
    RootScreen(AppState& state, std::function<void()> onToggleRecording, std::function<void()> onOpenOutput,
               QObject* playerBar, QObject* nowPlaying, LibraryScreenFactory makeLibraryScreen,
               QObject* parent = nullptr);
    ~RootScreen() override;

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }
    int selectedTab() const;  // 0 library, 1 record
    void setSelectedTab(int tab);
    bool showsLibrary() const;
    bool showsPhase() const { return !showsLibrary(); }
    bool dotGreen() const;  // only while running
    QString phaseText() const;
    QObject* libraryScreen() const { return libraryScreen_.get(); }  // none while the record tab is chosen
    RecordScreen* recordScreen() { return &recordScreen_; }
    QObject* playerBar() const { return playerBar_; }
    QObject* nowPlaying() const { return nowPlaying_; }

Q_SIGNALS:
    void changed();
    void libraryScreenChanged();

private:
    void followTab();

    AppState& state_;
    RecordScreen recordScreen_;
    QObject* playerBar_;
    QObject* nowPlaying_;
    LibraryScreenFactory makeLibraryScreen_;
    std::unique_ptr<QObject> libraryScreen_;
    QVariantMap texts_;
};
