/*
 * Runs a file dialog tuned for opening or saving and returns the one chosen path, or an empty
 * string if the user cancels.
 */
#include "shell/path_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

namespace shell
{

QString chooseMaintenanceFile(QWidget* parent, const QString& caption, const QString& start,
                              bool save)
{
    QFileDialog dialog(parent, caption, start);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet, while opening requires an existing one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    for (const char* name : {"lookInCombo", "fileNameEdit"})
        if (QWidget* box = dialog.findChild<QWidget*>(QLatin1String(name)))
            box->setLayoutDirection(Qt::LeftToRight);
    // The size is cut to the free screen area less a margin: with 800x600 free, 1000x540 becomes
    // 760x540. The splitter below then gets 140 and 620.
    QSize size(1000, 540);
    if (const QScreen* screen = parent ? parent->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    dialog.resize(size);
    // The places beside the list show their names and icons whole, and the list each column:
    // the name takes the room the others leave.
    if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        split->setSizes({140, size.width() - 140});
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* head = list->header();
        // A stretched last column would ignore its fit to contents, so that is turned off before
        // the modes are set.
        head->setStretchLastSection(false);
        for (int i = 1; i < head->count(); ++i)
            head->setSectionResizeMode(i, QHeaderView::ResizeToContents);
        head->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

} // namespace shell
