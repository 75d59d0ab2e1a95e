#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace foundation
{
struct Session;
}

namespace exchange
{

class TWebConnectionEx;

// The quality shown for a test that took the given time: (8 − t) × 14.28 with t in units of
// 0.0000115 day, at most 100 and at least 10, rounded.
int connectionQuality(qint64 elapsedMs);

// Tests one site endpoint: the central base's name, the connection file and the number of
// active users, with a quality bar.
class TfrmSiteTester : public QDialog
{
    Q_OBJECT
public:
    using ConnectionFactory = std::function<std::unique_ptr<TWebConnectionEx>(quint8 endpointKind)>;
    TfrmSiteTester(const foundation::Session& session, ConnectionFactory factory = {},
                   QWidget* parent = nullptr);
    ~TfrmSiteTester() override;

    QRadioButton* rbDataCenter = nullptr;
    QRadioButton* rbSetad = nullptr;
    QRadioButton* rbState = nullptr;
    QPushButton* btnTest = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLabel* lblQuality = nullptr;
    QProgressBar* pbQuality = nullptr;
    QLabel* imgSuccess = nullptr;

    void btnTestClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endpointEntered();
    bool m_testing = false; // focus leaving the disabled button is not a choice
    const foundation::Session& s_;
    ConnectionFactory factory_;
};

} // namespace exchange
