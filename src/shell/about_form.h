#pragma once

#include <QDialog>

class QLabel;

namespace shell
{

// "درباره": the product, its version (set by the opener) and its maker.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* lblProduct = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblMaker = nullptr;
    QLabel* lblAddress = nullptr;
};

} // namespace shell
