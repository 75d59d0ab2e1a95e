/*
 * Opens a modal editor for one memo text or one picture and gives the new value back only on OK.
 * Both work on a copy, the memo widget's text or a local byte array, so cancelling leaves the
 * caller's variable as it was. When the value may not be changed, OK and the changing controls are
 * locked, while reading, saving to a file and copying still work. A picture is held as encoded
 * file bytes; QImage serves only for display and the clipboard.
 */
#include "widgets/grid_popup_editor.h"

#include "platform/config_paths.h"
#include "platform/private_files.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace
{

QDialogButtonBox* okCancel(QDialog* dlg, bool canChange)
{
    auto* buttons = new QDialogButtonBox(dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("تاييد"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    // With OK disabled the dialog cannot be accepted, so a read-only value never reaches the
    // assignment after exec.
    ok->setEnabled(canChange);
    buttons->addButton(QStringLiteral("انصراف"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

} // namespace

bool editMemoPopup(QWidget* parent, const QString& fieldName, QString& text, bool canChange)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(fieldName);
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.resize(420, 300);
    auto* memo = new QPlainTextEdit(&dlg);
    memo->setObjectName(QStringLiteral("memo"));
    // Persian text starts at the right, whatever its first letter
    QTextOption option = memo->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    // AlignAbsolute makes this the physical right edge, not one mirrored by the text direction.
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    memo->document()->setDefaultTextOption(option);
    memo->setPlainText(text);
    memo->setReadOnly(!canChange);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(memo);
    layout->addWidget(okCancel(&dlg, canChange));
    if (dlg.exec() != QDialog::Accepted) return false;
    text = memo->toPlainText();
    return true;
}

bool editPicturePopup(QWidget* parent, const QString& fieldName, QByteArray& picture,
                      bool canChange)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(fieldName);
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.resize(420, 360);
    QByteArray data = picture;
    auto* view = new QLabel(&dlg);
    view->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(&dlg);
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    // Reads data by reference, so each call shows the bytes as they are now. Empty or undecodable
    // bytes give a null image, which blanks the view.
    auto show = [&] {
        QImage image;
        image.loadFromData(data);
        view->setPixmap(QPixmap::fromImage(image));
    };
    show();

    auto* panel = new QHBoxLayout;
    auto button = [&](const QString& caption, const QString& name, bool changes) {
        auto* b = new QPushButton(caption, &dlg);
        b->setObjectName(name);
        // For a read-only picture, open, paste and clear (changes true) are disabled, while save
        // and copy (changes false) stay enabled.
        b->setEnabled(canChange || !changes);
        panel->addWidget(b);
        return b;
    };
    QObject::connect(button(QStringLiteral("باز کردن"), QStringLiteral("open"), true),
                     &QPushButton::clicked, &dlg, [&] {
                         const QString path = QFileDialog::getOpenFileName(
                             &dlg, QString(), platform::dialogStartPath(),
                             QStringLiteral("*.jpg *.jpeg *.bmp *.png"));
                         QFile f(path);
                         // The file's bytes are taken as they are, without encoding them again. A
                         // cancelled dialog gives an empty path and keeps the present picture.
                         if (!path.isEmpty() && f.open(QIODevice::ReadOnly)) data = f.readAll();
                         show();
                     });
    QObject::connect(button(QStringLiteral("ذخيره"), QStringLiteral("save"), false),
                     &QPushButton::clicked, &dlg, [&] {
                         const QString path = QFileDialog::getSaveFileName(
                             &dlg, QString(), platform::dialogStartPath());
                         QFile f(path);
                         // makePrivateFile has to succeed before the file is opened and any byte
                         // is written. The stored bytes go out unchanged, so the extension the
                         // user types does not convert the format.
                         if (!path.isEmpty() && platform::makePrivateFile(path) &&
                             f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                             f.write(data);
                     });
    QObject::connect(button(QStringLiteral("Copy"), QStringLiteral("copy"), false),
                     &QPushButton::clicked, &dlg, [&] {
                         QImage image;
                         // Bytes that do not decode leave the clipboard's present content in
                         // place.
                         if (image.loadFromData(data)) QApplication::clipboard()->setImage(image);
                     });
    QObject::connect(button(QStringLiteral("چسباندن"), QStringLiteral("paste"), true),
                     &QPushButton::clicked, &dlg, [&] {
                         const QImage image = QApplication::clipboard()->image();
                         // Tested before data is cleared, so pasting without an image on the
                         // clipboard does not lose the picture.
                         if (image.isNull()) return;
                         QBuffer buffer(&data);
                         // The array is emptied before the buffer opens on it, as a QBuffer's
                         // array must not be changed from outside while open. The pasted image is
                         // then encoded as JPEG, which is lossy and drops transparency.
                         data.clear();
                         buffer.open(QIODevice::WriteOnly);
                         image.save(&buffer, "JPG");
                         show();
                     });
    QObject::connect(button(QStringLiteral("پاک کردن"), QStringLiteral("clear"), true),
                     &QPushButton::clicked, &dlg, [&] {
                         // Only the local copy is emptied; OK then returns an empty array as the
                         // new picture.
                         data.clear();
                         show();
                     });

    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(scroll);
    layout->addLayout(panel);
    layout->addWidget(okCancel(&dlg, canChange));
    // The click handlers hold locals by reference, which is valid because exec does not return
    // until the dialog is done.
    if (dlg.exec() != QDialog::Accepted) return false;
    picture = data;
    return true;
}
