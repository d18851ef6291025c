/*
 * Puts a real TFrmMain under a test's control. The constructor swaps the window's folder chooser,
 * its file dialog runner and the exception presenter for lambdas that note each call; the first
 * two return what the test stored, so folderAnswer and fileAnswer must be set before the step that
 * asks for them.
 */
#pragma once

// A main window whose dialogs and message box answer from the test; each window test adds the
// steps it drives.

#include "StandardHandler.h"
#include "f_main.h"
#include "ui_f_main.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

struct MainWindowHarness
{
    TFrmMain window;
    QString folderAnswer;
    QString fileAnswer;
    QStringList dialogsRun;
    QStringList messages;

    MainWindowHarness()
    {
        window.FolderChooser = [this](const QString &title) {
            dialogsRun.append(title);
            return folderAnswer;
        };
        // The dialog is not run: its object name is noted and the stored answer returned at once.
        window.FileDialogRunner = [this](QFileDialog &dialog) {
            dialogsRun.append(dialog.objectName());
            return fileAnswer;
        };
        SetExceptionPresenter([this](QWidget *, const QString &message) { messages.append(message); });
    }
    // The presenter is set outside this object while its lambda uses `this`, so it is withdrawn
    // before messages is destroyed.
    ~MainWindowHarness() { SetExceptionPresenter({}); }
    // A copy's lambdas would still point at the harness they were made in.
    MainWindowHarness(const MainWindowHarness &) = delete;
    MainWindowHarness &operator=(const MainWindowHarness &) = delete;

    Ui::TFrmMain &ui() { return window.Form(); }

    // The summary fields' texts, "Documents Found" to "Empty %".
    QStringList summary()
    {
        QStringList texts;
        for (QLineEdit *field : {ui().edtDocumentsFound, ui().edtProjectName, ui().edtTotalLineCount,
                                 ui().edtNormalLineCount, ui().edtEmptyLineCount, ui().edtCommentLineCount,
                                 ui().edtMixedLineCount, ui().edtNormalLinePercent, ui().edtMixedLinePercent,
                                 ui().edtCommentLinePercent, ui().edtEmptyLinePercent})
            texts.append(field->text());
        return texts;
    }
};
