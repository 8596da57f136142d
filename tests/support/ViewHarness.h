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

// Asks `window` for a frame and waits until it is exposed and has swapped one: what changed before the
// call is drawn. Returns whether it did in time.
bool waitUntilDrawn(QQuickWindow& window);

// Waits until `window` stands still and shows it: two frames rendered one after the other are the same
// (no animation, layout or late binding is under way), and one has been drawn since. For a pointer that
// has to meet an item where it stays, and for a screenshot of what the test just did.
bool waitUntilStill(QQuickWindow& window);
