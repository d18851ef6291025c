#include "StandardHandler.h"
#include "f_main.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The title names message boxes; no display name, so window captions stay as designed.
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    std::unique_ptr<TFrmMain> window;
    try {
        window = std::make_unique<TFrmMain>();
    } catch (...) {
        HandleCurrentException();
        return 1;
    }
    FrmMain = window.get();
    window->show();
    return QApplication::exec();
}
