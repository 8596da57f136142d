/*
 * Builds and shows QML views for tests. makeView prepares the engine with the application's
 * ui::prepareEngine and then with the test's own hook, loads a module's type from its qrc path,
 * and turns each QML error into a non-fatal test failure. The three waits watch frames rather than
 * the clock, through waitUntil.
 */
#include "support/ViewHarness.h"

#include "support/XServer.h"
#include "ui/UiSetup.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

std::unique_ptr<QQuickView> makeView(const QString& module, const QString& type, const QVariantMap& properties,
                                     QSize size, const std::function<void(QQmlEngine&)>& prepareEngine) {
    auto view = std::make_unique<QQuickView>();
    ui::prepareEngine(*view->engine());
    if (prepareEngine) prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties have to be given before setSource, so that the root object is created
    // with them already set.
    view->setInitialProperties(properties);
    QString path = module;
    // For example, module "Tundra.Ui" and type "Lyrics" give qrc:/qt/qml/Tundra/Ui/Lyrics.qml.
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/%1/%2.qml").arg(path, type)));
    const auto errors = view->errors();
    for (const auto& error : errors) ADD_FAILURE() << error.toString().toStdString();
    view->resize(size);
    return view;
}

bool waitUntilDrawn(QQuickWindow& window) {
    // The render thread emits frameSwapped; the queued calls it posts are still delivered after the
    // disconnect, so the flag they set lives as long as the slot, never on this stack frame.
    const auto drawn = std::make_shared<bool>(false);
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [drawn] { *drawn = true; });
    window.update();
    const bool shown = waitUntil([&] { return window.isExposed() && *drawn; });
    QObject::disconnect(connection);
    return shown;
}

bool waitUntilStill(QQuickWindow& window) {
    QImage previous;
    const bool still = waitUntil([&] {
        QImage frame = window.grabWindow();
        // The first grab is compared with a null image and never counts, so at least two grabs are
        // taken; a null grab never counts either.
        const bool same = !frame.isNull() && frame == previous;
        previous = std::move(frame);
        return same;
    });
    // Two equal grabs do not prove a frame was swapped after them, so a fresh swap is waited for
    // as well.
    return still && waitUntilDrawn(window);
}

void showAndWait(QQuickView& view) {
    view.show();
    EXPECT_TRUE(waitUntilDrawn(view)) << "the view was never drawn";
}
