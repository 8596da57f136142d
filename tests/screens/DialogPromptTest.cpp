/*
 * Tests DialogPrompt's modal text and confirm dialogs by answering them as a user would. whenShown
 * arms a timer before the blocking call; once a visible modal dialog exists, the timer runs the
 * answer, which finds the field and buttons by object name. The tests check the result for ok,
 * cancel, typing, Return and Escape. They also check that the field opens focused with the default
 * text and that the own buttons follow the current language.
 */
#include "support/QtPrinting.h"
#include "screens/library/dialogs/DialogPrompt.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Once the dialog is up, `answer` acts on it as a user would.
void whenShown(std::function<void(QWidget*)> answer) {
    // The timer must run before the dialog call, because that call blocks in its own event loop,
    // inside which the timer fires every 20 ms. Until a visible modal dialog exists, it does
    // nothing.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) return;
        // Stopped and released before answering, so it cannot fire again on the next case's
        // dialog. It has no parent, so deleteLater frees it.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// Returns null when the dialog has no button of that object name.
QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); }

TEST(DialogPromptTest, TextReturnsTheFieldOnOkOnly) {
    DialogPrompt prompt;
    struct Case {
        const char* what;
        std::function<void(QWidget*)> answer;
        std::optional<QString> result;
    } cases[] = {
        {"ok with the default", [](QWidget* d) { button(d, DialogPrompt::acceptName)->click(); }, QString("Calm")},
        {"typed over", [](QWidget* d) {
             auto* field = d->findChild<QLineEdit*>(DialogPrompt::fieldName);
             field->selectAll();
             // After selectAll the typed text replaces the default. Leading and trailing spaces
             // are expected back unchanged, so text() does not trim.
             QTest::keyClicks(field, "  New name ");
             QTest::keyClick(field, Qt::Key_Return);
         }, QString("  New name ")},
        {"cleared", [](QWidget* d) {
             // An empty field accepted gives an empty string, which stays distinct from nullopt
             // for a cancel.
             d->findChild<QLineEdit*>(DialogPrompt::fieldName)->clear();
             button(d, DialogPrompt::acceptName)->click();
         }, QString("")},
        {"cancel", [](QWidget* d) { button(d, DialogPrompt::rejectName)->click(); }, std::nullopt},
        {"escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        QString focusedField;
        QSize fieldSize;
        // Field size and focus are read before answering, because the dialog is gone once the
        // answer closes it.
        whenShown([&, answer = c.answer](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>(DialogPrompt::fieldName);
            fieldSize = field->size();
            focusedField = dialog->focusWidget() == field ? field->text() : QStringLiteral("(not focused)");
            answer(dialog);
        });
        // Blocks until the timer's answer closes the dialog; the default text is "Calm".
        const std::optional<QString> result = prompt.text("Rename", "", "Calm");
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(focusedField, "Calm") << c.what;
        // The field has a fixed size of 220 × 24 in every case.
        EXPECT_EQ(fieldSize, QSize(220, 24));
    }
}

TEST(DialogPromptTest, ConfirmIsTrueOnlyForTheConfirmButton) {
    DialogPrompt prompt;
    struct Case {
        std::function<void(QWidget*)> answer;
        bool result;
    } cases[] = {
        {[](QWidget* d) { button(d, DialogPrompt::acceptName)->click(); }, true},
        {[](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, true},  // the confirm button is the default
        {[](QWidget* d) { button(d, DialogPrompt::rejectName)->click(); }, false},
        {[](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        QString confirmText;
        whenShown([&, answer = c.answer](QWidget* dialog) {
            confirmText = button(dialog, DialogPrompt::acceptName)->text();
            // The confirm dialog is a QMessageBox with the warning icon.
            EXPECT_EQ(static_cast<QMessageBox*>(dialog)->icon(), QMessageBox::Warning);
            answer(dialog);
        });
        EXPECT_EQ(prompt.confirm("Delete?", "It goes to the Trash.", "Delete it"), c.result);
        EXPECT_EQ(confirmText, "Delete it");
    }
}

TEST(DialogPromptTest, OwnButtonsFollowTheLanguageOfTheMoment) {
    DialogPrompt prompt;
    LanguageManager& languages = LanguageManager::shared();
    // The shared language setting outlives this test, so it is saved here and restored at the end.
    const auto before = languages.preferredLanguage();
    QStringList seen;
    for (auto language : {LanguageManager::AppLanguage::english, LanguageManager::AppLanguage::german}) {
        languages.setPreferredLanguage(language);
        whenShown([&](QWidget* dialog) {
            seen << button(dialog, DialogPrompt::rejectName)->text();
            button(dialog, DialogPrompt::rejectName)->click();
        });
        prompt.text("Title", "Message", "");
        // localized reads the language in force now, so the cancel label must match it.
        EXPECT_EQ(seen.last(), localized("common.cancel"));
    }
    languages.setPreferredLanguage(before);
    // Both dialogs come from the one prompt built before the loop, so different labels show that
    // the text is taken when each dialog is shown.
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
