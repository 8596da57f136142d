#pragma once

#include <QQuickView>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlEngine;

// Shows one QML view of the application's modules with the models a test made, the way the
// application's wiring hands them over (initial properties).
std::unique_ptr<QQuickView> makeView(const QString& module, const QString& type, const QVariantMap& properties,
                                     QSize size, const std::function<void(QQmlEngine&)>& prepareEngine = {});

// The view's window after it was exposed and drew its first frame.
void showAndWait(QQuickView& view);

// Waits until `window` is exposed and has swapped a frame; returns whether it did in time.
bool waitUntilDrawn(QQuickWindow& window);
