/*
 * Exposes the main window's content to QML from AppState: the tab index, whether the library or
 * the phase shows, the dot colour and the phase label. AppState's phase and tab signals both end
 * in changed(). A tab change first runs followTab, which builds the library screen from the
 * factory when the library tab is chosen and drops it when the tab is left. The constructor calls
 * followTab once, so a starting library tab has its screen before the view reads it.
 */
#include "screens/root/RootScreen.h"

#include "core/AppState.h"

RootScreen::RootScreen(AppState& state, std::function<void()> onToggleRecording, std::function<void()> onOpenOutput,
                       QObject* playerBar, QObject* nowPlaying, LibraryScreenFactory makeLibraryScreen, QObject* parent)
    : QObject(parent),
      state_(state),
      recordScreen_(state, std::move(onToggleRecording), std::move(onOpenOutput)),
      playerBar_(playerBar),
      nowPlaying_(nowPlaying),
      makeLibraryScreen_(std::move(makeLibraryScreen)),
      texts_(lookUpTexts(textTable())) {
    connect(&state_, &AppState::phaseChanged, this, &RootScreen::changed);
    connect(&state_, &AppState::selectedTabChanged, this, &RootScreen::followTab);
    followTab();
}

RootScreen::~RootScreen() = default;

const ScreenTextTable& RootScreen::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("appName"), QStringLiteral("app.name")},
        {QStringLiteral("libraryTab"), QStringLiteral("tab.library")},
        {QStringLiteral("recordTab"), QStringLiteral("tab.record")},
    };
    return table;
}

// Maps AppState's tab to the view's index: record is 1, any other tab is 0.
int RootScreen::selectedTab() const { return state_.selectedTab() == AppState::MainTab::record ? 1 : 0; }

void RootScreen::setSelectedTab(int tab) {
    // Any index but 1 picks the library, so 0, 2 or -1 all select it.
    state_.setSelectedTab(tab == 1 ? AppState::MainTab::record : AppState::MainTab::library);
}

bool RootScreen::showsLibrary() const { return state_.selectedTab() == AppState::MainTab::library; }
bool RootScreen::dotGreen() const { return state_.phase() == AppState::Phase::running; }
QString RootScreen::phaseText() const { return AppState::label(state_.phase()); }

void RootScreen::followTab() {
    // With no factory, the library tab gets no screen, and only changed() is sent.
    const bool wanted = showsLibrary() && makeLibraryScreen_;
    if (wanted && !libraryScreen_) {
        // Made before the view asks for it.
        libraryScreen_ = makeLibraryScreen_();
        Q_EMIT libraryScreenChanged();
        Q_EMIT changed();
    } else if (!wanted && libraryScreen_) {
        // The view goes first, then its screen.
        Q_EMIT changed();
        // release() empties libraryScreen_ for the getter, and deleteLater frees the object only
        // after the view, told by changed(), has let go of it.
        libraryScreen_.release()->deleteLater();
        Q_EMIT libraryScreenChanged();
    } else {
        Q_EMIT changed();
    }
}
