#include <QMessageBox>

// The runner's messages are for the developer: the plain box.
void showRunnerMessage(const QString& message, bool leftToRight)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
    if (leftToRight) box.setLayoutDirection(Qt::LeftToRight);
    box.exec();
}
