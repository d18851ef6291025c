#pragma once

#include "ui_f_About.h"

#include <QDialog>
#include <QString>
#include <QUrl>

// The about window: the maker's banner, the executable's version block, a short description and
// the link to the maker's home page. The controls are public members (Ui::TFrmAbout).
class TFrmAbout : public QDialog, public Ui::TFrmAbout
{
    Q_OBJECT

public:
    // Without an owner the dialog opens centred on the screen.
    explicit TFrmAbout(QWidget *AOwner = nullptr);

public slots:
    void Image1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FImage1Pressed = false;
};

// The window while ShowAbout shows it, nil otherwise.
extern TFrmAbout *FrmAbout;

// Shows a fresh about window modally for the running executable; returns once it is closed and
// freed. Exceptions from reading the version block pass through after the window is freed.
void ShowAbout();

// As ShowAbout, with the version block of ExeName.
void ShowAboutFor(const QString &ExeName);

// The maker's home page as a web address and as the bare host name shown on the link.
QUrl HomePageUrl();
QString HomePageCaption();
