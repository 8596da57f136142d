#pragma once

#include "screens/library/LibraryFilter.h"
#include "screens/shared/ScreenTexts.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The library header's toolbar: which of its controls show for the screen's state, in their order and
// with their texts, and what a press on one does. The screen tells it its state and lends it its actions.
class LibraryToolbar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantList controls READ controls NOTIFY controlsChanged)
    // The controls with the selection's actions shown: the header lays out for it, so choosing songs
    // never moves the list under the pointer.
    Q_PROPERTY(QVariantList widestControls READ widestControls NOTIFY controlsChanged)

public:
    // One control; `text` and `help` name entries of the text table (empty: none).
    struct Control {
        QString name;
        QString text;
        QString symbol;
        QString help;
    };

    // What the controls follow.
    struct State {
        std::optional<LibraryFilter> filter;
        bool recordingsPresent = false;  // anywhere in the library, not only among the listed songs
        bool selection = false;
        bool exportRunning = false;
        friend bool operator==(const State&, const State&) = default;
    };

    struct Actions {
        std::function<void()> addSongs;
        std::function<void()> moveToLocal;
        std::function<void()> deleteSongs;
        std::function<void()> exportSongs;
        std::function<void(bool withLyrics)> share;
        std::function<void()> importSongs;
        std::function<void()> rescan;
    };

    explicit LibraryToolbar(Actions actions, QObject* parent = nullptr);

    static const QList<Control>& table();
    static const ScreenTextTable& textTable();

    void setState(const State& state);

    bool showAddSongs() const;
    bool showMoveToLocal() const;
    bool showSelectionActions() const { return state_.selection; }
    bool exportEnabled() const { return !state_.exportRunning; }
    bool showImport() const;

    // The controls shown now, in order, each a map of name, text, symbol, help and enabled.
    const QVariantList& controls() const { return controls_; }
    const QVariantList& widestControls() const { return widestControls_; }

    // A control was pressed; `at` is the screen position where a menu it opens goes.
    Q_INVOKABLE void trigger(const QString& name, QPointF at);

Q_SIGNALS:
    void controlsChanged();

private:
    QVariantList shown(bool withSelectionActions) const;

    Actions actions_;
    State state_;
    QVariantMap texts_;
    QVariantList controls_;
    QVariantList widestControls_;
};
