#include "app/MainWindowController.h"

#include "core/LanguageManager.h"
#include "core/Log.h"
#include "core/LogTexts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

#include <cmath>

MainWindowController::MainWindowController(QQmlEngine& engine, ContentFactory makeContent, QObject* menu,
                                           QObject* parent)
    : QObject(parent), engine_(engine), makeContent_(std::move(makeContent)), menu_(menu) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(500);
    connect(&saveTimer_, &QTimer::timeout, this, &MainWindowController::saveGeometry);
    // The content is made again only when the language really changed, so its state survives a choice
    // that resolves to the same language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (window_ && LanguageManager::shared().currentLanguageCode() != contentLanguage_) remakeContent();
    });
}

MainWindowController::~MainWindowController() {
    if (window_) {
        saveGeometry();
        // A window being destroyed still sends events; by then it is no longer a QQuickWindow.
        QQuickWindow* window = window_.data();
        window->removeEventFilter(this);
        delete window;
    }
}

QSize MainWindowController::minimumFor(const QRect& available, const QMargins& frame) {
    if (!available.isValid()) return minimumContentSize;
    return minimumContentSize.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

QRect MainWindowController::placement(const QSize& saved, const QRect& available, const QMargins& frame) {
    const QSize minimum = minimumFor(available, frame);
    QSize size = (saved.isValid() ? saved : contentSize).expandedTo(minimum);
    if (!available.isValid()) return QRect(QPoint(0, 0), size);
    size = size.boundedTo(available.size().shrunkBy(frame)).expandedTo(minimum);
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(available.center());
    return outer.marginsRemoved(frame);
}

void MainWindowController::show() {
    if (!window_) buildWindow();
    if (!window_) return;
    // A minimised window (also hidden with Ctrl+H) comes back as it was, maximised or not.
    if (window_->windowStates() & Qt::WindowMinimized)
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void MainWindowController::hide() {
    if (!window_) return;
    saveGeometry();
    window_->hide();
}

bool MainWindowController::isVisible() const {
    return window_ && window_->isVisible() && !(window_->windowStates() & Qt::WindowMinimized);
}

void MainWindowController::buildWindow() {
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Tundra/App/MainWindow.qml")));
    if (!component.isReady()) {
        Log::error(QStringLiteral("主窗口无法创建: ") + component.errorString());
        return;
    }
    content_ = makeContent_();
    contentLanguage_ = LanguageManager::shared().currentLanguageCode();
    QObject* object =
        component.createWithInitialProperties({{QStringLiteral("content"), QVariant::fromValue(content_.get())},
                                               {QStringLiteral("mainMenu"), QVariant::fromValue(menu_.data())}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        Log::error(QStringLiteral("主窗口无法创建: ") + component.errorString());
        delete object;
        return;
    }
    window->setTitle(QString());
    openingSize_ = QSettings().value(QLatin1String(autosaveName)).toSize();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The frame is not known before the window manager has framed the window: fitFrame() corrects.
    window->setMinimumSize(minimumFor(available));
    window->setGeometry(placement(openingSize_, available));
    window->installEventFilter(this);
    connect(window, &QWindow::widthChanged, &saveTimer_, qOverload<>(&QTimer::start));
    connect(window, &QWindow::heightChanged, &saveTimer_, qOverload<>(&QTimer::start));
    window_ = window;
    Log::info(LogText::mainWindowCreated);
}

void MainWindowController::remakeContent() {
    std::unique_ptr<QObject> old = std::move(content_);
    content_ = makeContent_();
    contentLanguage_ = LanguageManager::shared().currentLanguageCode();
    window_->setProperty("content", QVariant::fromValue(content_.get()));  // the view lets go of the old first
    if (old) old.release()->deleteLater();
}

// Once the window manager has framed the window, the frame too has to fit the screen's free area: the
// window is made smaller (and its minimum with it) where it does not.
void MainWindowController::fitFrame() {
    const QMargins frame = window_->frameMargins();
    if (frameFitted_ || frame.isNull() || !window_->screen()) return;
    frameFitted_ = true;
    QRect available = window_->screen()->availableGeometry();
    // At a fractional scale the area, the frame and the window each round to whole device pixels on
    // their own: a pixel to spare on each side keeps the frame's edges on the screen.
    const qreal scale = window_->devicePixelRatio();
    if (scale != std::floor(scale)) available.adjust(1, 1, -1, -1);
    window_->setMinimumSize(minimumFor(available, frame));
    if (!available.contains(window_->geometry().marginsAdded(frame)))
        window_->setGeometry(placement(openingSize_, available, frame));
}

void MainWindowController::saveGeometry() {
    if (!window_) return;
    QSettings settings;
    settings.setValue(QLatin1String(autosaveName), window_->size());
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == window_ && window_->isExposed()) fitFrame();
    if (event->type() == QEvent::Close && watched == window_) {
        // Closing hides: the window and everything it shows stay for the next show().
        event->ignore();
        hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
