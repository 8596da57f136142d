#include "support/ViewHarness.h"

#include "support/XServer.h"
#include "ui/UiSetup.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

std::unique_ptr<QQuickView> makeView(const QString& module, const QString& type, const QVariantMap& properties,
                                     QSize size, const std::function<void(QQmlEngine&)>& prepareEngine) {
    auto view = std::make_unique<QQuickView>();
    ui::prepareEngine(*view->engine());
    if (prepareEngine) prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties(properties);
    QString path = module;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/%1/%2.qml").arg(path, type)));
    const auto errors = view->errors();
    for (const auto& error : errors) ADD_FAILURE() << error.toString().toStdString();
    view->resize(size);
    return view;
}

void showAndWait(QQuickView& view) {
    bool drawn = false;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&drawn] { drawn = true; });
    view.show();
    EXPECT_TRUE(xserver::waitUntil([&] { return view.isExposed() && drawn; })) << "the view was never drawn";
    QObject::disconnect(connection);
}
