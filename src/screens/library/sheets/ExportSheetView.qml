import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The export sheet: the progress while the export runs, then its summary.
SheetFrame {
    id: popup
    property ExportSheet sheet

    objectName: "exportSheet"
    shown: popup.sheet !== null
    width: 420
    padding: 20

    // Return acts as Close once the result shows, wherever the focus is (a Cancel button that had it is
    // gone by then); while the export runs no key is bound.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: popup.opened && popup.sheet !== null && popup.sheet.hasSummary
        onActivated: popup.sheet.close()
    }

    contentItem: ColumnLayout {
        spacing: 14

        Text {
            objectName: "exportTitle"
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.title : ""
            wrapMode: Text.Wrap
            font: Theme.headline
            color: Theme.primary
        }
        // Running.
        ProgressBar {
            objectName: "exportProgress"
            visible: popup.sheet !== null && popup.sheet.isRunning
            Layout.fillWidth: true
            from: 0
            to: 1
            value: popup.sheet ? popup.sheet.progress : 0
        }
        Text {
            visible: popup.sheet !== null && popup.sheet.isRunning
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.statusText : ""
            font: Theme.caption
            color: Theme.secondary
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        RowLayout {
            visible: popup.sheet !== null && popup.sheet.isRunning
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: popup.sheet ? popup.sheet.texts.cancel : ""
                onClicked: popup.sheet.cancel()
            }
        }
        // Result.
        Text {
            objectName: "exportDoneMessage"
            visible: popup.sheet !== null && popup.sheet.hasSummary
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.doneMessage : ""
            font: Theme.callout
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        Text {
            visible: popup.sheet !== null && popup.sheet.hasSummary && popup.sheet.wasCancelled
            text: popup.sheet ? popup.sheet.texts.cancelled : ""
            font: Theme.caption
            color: Theme.secondary
        }
        Text {
            objectName: "exportFolderLine"
            visible: popup.sheet !== null && popup.sheet.folderLine !== ""
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.folderLine : ""
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "exportSkippedNote"
            visible: popup.sheet !== null && popup.sheet.skippedNote !== ""
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.skippedNote : ""
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "exportFolderNote"
            visible: popup.sheet !== null && popup.sheet.folderNote !== ""
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.folderNote : ""
            font: Theme.caption
            color: "orange"
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "exportLyricsNote"
            visible: popup.sheet !== null && popup.sheet.lyricsNote !== ""
            Layout.fillWidth: true
            text: popup.sheet ? popup.sheet.lyricsNote : ""
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
        Text {
            visible: popup.sheet !== null && popup.sheet.hasSummary && popup.sheet.failureLines.length > 0
            text: popup.sheet ? popup.sheet.texts.failedList : ""
            font: Theme.caption
            color: Theme.secondary
        }
        ScrollView {
            visible: popup.sheet !== null && popup.sheet.hasSummary && popup.sheet.failureLines.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(failures.implicitHeight, 140)
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            Column {
                id: failures
                width: 360
                spacing: 4
                Repeater {
                    model: popup.sheet ? popup.sheet.failureLines : []
                    delegate: Text {
                        required property string modelData
                        width: failures.width
                        text: modelData
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        RowLayout {
            visible: popup.sheet !== null && popup.sheet.hasSummary
            Layout.fillWidth: true
            Button {
                objectName: "exportChooseFolder"
                visible: popup.sheet !== null && popup.sheet.canChooseFolder
                text: popup.sheet ? popup.sheet.texts.openSettings : ""
                onClicked: popup.sheet.openSettings()
            }
            Button {
                objectName: "exportShowFolder"
                visible: popup.sheet !== null && popup.sheet.canShowFolder
                text: popup.sheet ? popup.sheet.texts.showFolder : ""
                onClicked: popup.sheet.showFolder()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "exportClose"
                text: popup.sheet ? popup.sheet.texts.close : ""
                highlighted: true
                onClicked: popup.sheet.close()
            }
        }
    }
}
