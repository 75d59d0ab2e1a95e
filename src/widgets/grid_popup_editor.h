#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The grid's popup editors for memo and long-text cells and for pictures, titled with the
// column's field name. OK ("تاييد") is enabled only when the value may be changed; both return
// true when the user pressed it, with the new value in `text` or `picture`.
bool editMemoPopup(QWidget* parent, const QString& fieldName, QString& text, bool canChange);
bool editPicturePopup(QWidget* parent, const QString& fieldName, QByteArray& picture,
                      bool canChange);
