import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Playback
import Tundra.Screens

// The record screen: the receiver's controls on the left, the track being recorded with its cover and
// live lyrics on the right. It scrolls when the window is shorter than its content.
Item {
    id: view
    required property RecordScreen screen

    // A coloured notice: an image and a wrapping caption on a faint background.
    component Notice: Rectangle {
        id: notice
        property string text
        property color tint
        property string icon
        Layout.fillWidth: true
        implicitHeight: noticeRow.implicitHeight + 16
        radius: 6
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: notice.icon
                color: notice.tint
                size: Theme.caption.pixelSize + 2
                implicitWidth: size
                implicitHeight: size
            }
            Text {
                Layout.fillWidth: true
                text: notice.text
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    // One label and value row of the status group.
    component StatusRow: RowLayout {
        property string label
        property string value
        property bool digits: false
        Layout.fillWidth: true
        Text { text: parent.label; font: Theme.callout; color: Theme.secondary }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: parent.value
            font: parent.digits ? Theme.digits(Theme.callout) : Theme.callout
            color: Theme.primary
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }

    component RemoteButton: Button {
        property string symbol
        property int command
        Layout.fillWidth: true
        enabled: view.screen.remoteEnabled
        onClicked: view.screen.sendRemote(command)
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            SymbolIcon {
                symbol: parent.parent.symbol
                color: parent.parent.enabled ? Theme.primary : Theme.secondary
                size: 13
                implicitWidth: 13
                implicitHeight: 13
            }
            Text {
                text: parent.parent.text
                font: Theme.body
                color: parent.parent.enabled ? Theme.primary : Theme.secondary
            }
            Item { Layout.fillWidth: true }
        }
    }

    ScrollView {
        id: scroll
        objectName: "recordScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // The page and its margins of 18 on every side: the last line of the hint can be scrolled to.
        contentHeight: page.height + 36
        // Shown whenever the page is taller than the window, not only while it moves: the user sees
        // that there is more below.
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        clip: true

        RowLayout {
            id: page
            width: scroll.availableWidth - 36
            x: 18
            y: 18
            spacing: 16
            // At least the visible area, taller when the content needs it. Applied once the layout has
            // settled: the wrapped texts' heights follow the widths the layout gives them, so a height
            // taken from the layout's own implicit height while it lays out would feed back into it.
            Binding on height {
                value: Math.max(page.implicitHeight, scroll.availableHeight - 36)
                delayed: true
            }

            // The left column: the receiver's controls.
            ColumnLayout {
                id: controls
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        objectName: "recordDot"
                        width: 10; height: 10; radius: 5
                        color: view.screen.dotGreen ? "#34c759" : Theme.secondary
                    }
                    Text { text: view.screen.texts.title; font: Theme.system(Theme.title3.pixelSize, Font.DemiBold); color: Theme.primary }
                    Item { Layout.fillWidth: true }
                    Text { text: view.screen.phaseText; font: Theme.callout; color: Theme.secondary }
                }

                Notice {
                    objectName: "errorNotice"
                    visible: view.screen.hasError
                    text: view.screen.errorText
                    tint: "#ff3b30"
                    icon: "xmark.octagon.fill"
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: view.screen.texts.status
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        StatusRow { label: view.screen.texts.track; value: view.screen.trackRowText }
                        StatusRow { label: view.screen.texts.progress; value: view.screen.progressText; digits: true }
                        Rectangle {
                            objectName: "trackProgressBar"
                            Layout.fillWidth: true
                            height: 6
                            radius: 3
                            color: Theme.separator
                            Rectangle {
                                width: parent.width * Math.max(0, Math.min(1, view.screen.progress))
                                height: parent.height
                                radius: 3
                                color: Theme.accent
                            }
                        }
                        StatusRow { label: view.screen.texts.duration; value: view.screen.recordedTimeText; digits: true }
                        StatusRow { objectName: "savedRow"; label: view.screen.texts.saved; value: view.screen.savedText; digits: true }
                    }
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: view.screen.texts.remoteControl
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            RemoteButton { objectName: "remotePrevious"; text: view.screen.texts.previous; symbol: "backward.end.fill"; command: 0 }
                            RemoteButton { objectName: "remotePlayPause"; text: view.screen.texts.playPause; symbol: "playpause.fill"; command: 1 }
                            RemoteButton { objectName: "remoteNext"; text: view.screen.texts.next; symbol: "forward.end.fill"; command: 2 }
                        }
                        Text { text: view.screen.remoteStatusText; font: Theme.caption; color: Theme.secondary }
                    }
                }

                GroupBox {
                    Layout.fillWidth: true
                    title: view.screen.texts.option
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        RowLayout {
                            spacing: 6
                            CheckboxToggleStyle {
                                objectName: "monitorSwitch"
                                checked: view.screen.monitorPlayback
                                onToggled: view.screen.monitorPlayback = checked
                            }
                            Text {
                                text: view.screen.texts.playLocal
                                font: Theme.body
                                color: Theme.primary
                                MouseArea { anchors.fill: parent; onClicked: view.screen.monitorPlayback = !view.screen.monitorPlayback }
                            }
                        }
                        RowLayout {
                            spacing: 8
                            Text { text: view.screen.texts.monitorVolume; font: Theme.body; color: Theme.secondary }
                            SymbolIcon { symbol: "speaker.wave.2.fill"; color: Theme.secondary; size: 13; implicitWidth: 13; implicitHeight: 13 }
                            Slider {
                                objectName: "monitorVolumeSlider"
                                Layout.maximumWidth: 180
                                Layout.preferredWidth: 180
                                from: 0; to: 1
                                enabled: view.screen.volumeEnabled
                                value: view.screen.monitorVolume
                                onPressedChanged: pressed ? view.screen.beginVolumeDrag() : view.screen.endVolumeDrag()
                                onMoved: view.screen.moveVolume(value)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Text { text: view.screen.texts.outputDir; font: Theme.callout; color: Theme.secondary }
                            Item { Layout.fillWidth: true }
                            Text {
                                Layout.maximumWidth: controls.width * 0.6
                                text: view.screen.outputDir
                                font: Theme.callout
                                color: Theme.secondary
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                            Button { objectName: "openOutput"; text: view.screen.texts.openButton; onClicked: view.screen.openOutput() }
                        }
                    }
                }

                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    text: view.screen.message
                    font: Theme.callout
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }

                Item { Layout.fillHeight: true }

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        id: toggleButton
                        objectName: "toggleButton"
                        text: view.screen.toggleTitle
                        enabled: view.screen.toggleEnabled
                        highlighted: true
                        onClicked: view.screen.toggle()
                    }
                    Item { Layout.fillWidth: true }
                }

                Text {
                    objectName: "hintStream"
                    Layout.fillWidth: true
                    text: view.screen.texts.hintStream
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
            }

            // The right column: the track being recorded.
            GroupBox {
                Layout.fillHeight: true
                Layout.minimumWidth: 280
                Layout.preferredWidth: 340
                Layout.maximumWidth: 420
                Layout.alignment: Qt.AlignTop
                title: view.screen.texts.playing
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ArtworkView {
                            objectName: "recordArtwork"
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 96
                            Layout.preferredHeight: 96
                            source: view.screen.artwork
                            cornerRadius: 8
                            symbolSize: 32
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 4
                            Text {
                                objectName: "recordTitle"
                                Layout.fillWidth: true
                                text: view.screen.titleText
                                font: Theme.headline
                                color: Theme.primary
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: view.screen.artistText
                                font: Theme.subheadline
                                color: Theme.secondary
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: view.screen.albumText !== ""
                                text: view.screen.albumText
                                font: Theme.caption
                                color: Theme.secondary
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                    LyricsFlowView {
                        objectName: "recordLyrics"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 200
                        model: view.screen.lyrics
                    }
                }
            }
        }
    }

    // Return acts as the start/stop button while it is enabled.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: toggleButton.enabled
        onActivated: view.screen.toggle()
    }
}
