#pragma once

#include "app/MainWindowHandle.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class QQmlEngine;

// The application's one main window: 1060 by 660 at first, never smaller than 900 by 620, its size kept
// between launches and always centred on its screen; on a screen too small for that (a scaled display),
// as large as the screen holds with the window manager's frame. Its content is made by the closure it is
// given, and made again when the UI language changes. Closing it only hides it; it lives as long as the
// process.
class MainWindowController : public QObject, public MainWindowHandle {
    Q_OBJECT

public:
    // The window's content model (RootView's) and the menu model; both made anew on every call.
    using ContentFactory = std::function<std::unique_ptr<QObject>()>;

    MainWindowController(QQmlEngine& engine, ContentFactory makeContent, QObject* menu, QObject* parent = nullptr);
    ~MainWindowController() override;

    void show() override;
    void hide() override;
    bool isVisible() const override;
    QQuickWindow* window() const { return window_; }

    static constexpr QSize contentSize{1060, 660};
    static constexpr QSize minimumContentSize{900, 620};
    static constexpr const char* autosaveName = "TundraMusicMainWindow";

    // Where the window opens: the saved size (else the first one), no smaller than the minimum and,
    // with the window manager's frame around it, no larger than the screen's free area; the frame
    // centred in that area.
    static QRect placement(const QSize& saved, const QRect& available, const QMargins& frame = {});
    // The minimum, made smaller where the screen's free area cannot hold it with its frame.
    static QSize minimumFor(const QRect& available, const QMargins& frame = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void remakeContent();
    void saveGeometry();
    void fitFrame();

    QQmlEngine& engine_;
    ContentFactory makeContent_;
    QPointer<QObject> menu_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<QObject> content_;
    QString contentLanguage_;
    QSize openingSize_;  // the size asked for when the window was built
    bool frameFitted_ = false;
    QTimer saveTimer_;
};
