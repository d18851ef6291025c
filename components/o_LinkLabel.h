#pragma once

#include <QLabel>
#include <QString>

// Which address a click on a TqzLinkLabel opens.
namespace VntoLink {
Q_NAMESPACE
enum TqzLinkType : quint8 { ltURL = 0, ltMailAddress = 1 };
Q_ENUM_NS(TqzLinkType)
} // namespace VntoLink

using VntoLink::TqzLinkType;
using enum VntoLink::TqzLinkType;

// A label drawn as a hyperlink that opens its web or mail address when clicked.
// The caption (text()) is independent of the addresses.
class TqzLinkLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(QString MailAddress READ MailAddress WRITE SetMailAddress)
    Q_PROPERTY(VntoLink::TqzLinkType LinkType READ LinkType WRITE SetLinkType)

public:
    explicit TqzLinkLabel(QWidget *AOwner = nullptr);

    QString URL() const { return FUrl; }
    void SetURL(const QString &Value) { FUrl = Value; }
    QString MailAddress() const { return FMailAddress; }
    void SetMailAddress(const QString &Value) { FMailAddress = Value; }
    TqzLinkType LinkType() const { return FLinkType; }
    void SetLinkType(TqzLinkType Value) { FLinkType = Value; }

signals:
    // Emitted on a click before the address is opened.
    void Clicked();

protected:
    virtual void Click();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString FUrl;
    QString FMailAddress;
    TqzLinkType FLinkType = ltURL;
    bool FPressed = false;
};
