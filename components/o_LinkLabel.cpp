#include "o_LinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

TqzLinkLabel::TqzLinkLabel(QWidget *AOwner)
    : QLabel(AOwner)
{
    // Palette and font carry only the roles set here, so everything else (family, bold, italic,
    // background) keeps following the parent, also when the parent changes later.
    QPalette linkPalette;
    linkPalette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    setPalette(linkPalette);
    QFont linkFont;
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
}

void TqzLinkLabel::Click()
{
    emit Clicked();

    // A blank address has nothing to open; the desktop would only show an error or a blank page.
    if (FLinkType == ltURL) {
        const QString address = FUrl.trimmed();
        if (!address.isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(address));
    } else if (FLinkType == ltMailAddress) {
        const QString address = FMailAddress.trimmed();
        if (!address.isEmpty())
            QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address, QUrl::TolerantMode));
    }
}

void TqzLinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TqzLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && FPressed) {
        FPressed = false;
        event->accept();
        // Dragging off the label before letting go cancels the click, as with buttons.
        if (rect().contains(event->position().toPoint()))
            Click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TqzLinkLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click is no click of its own: the first one already opened
    // the address. QWidget would hand it to mousePressEvent and open it again on release.
    if (event->button() == Qt::LeftButton) {
        FPressed = false;
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}
