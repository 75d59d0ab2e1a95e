/*
 * Lets the user pick one of three letter groups and moves the installation to it. The constructor
 * reads the current group; accept() has the move checked, shows the findings in the memo, asks for
 * confirmation, writes the group and then runs the callback that ends the program. A refused move
 * leaves the dialog open and reveals the button and path with which saveMemo() writes the findings
 * to a file. A session kept to one region can look but not change.
 */
#include "letters/group_trans_form.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/group_trans_logic.h"
#include "platform/config_paths.h"
#include "platform/private_files.h"
#include "widgets/keyboard_layout.h"
#include "widgets/persian_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace letters
{

// The connection and the session are held by reference and must outlive the dialog; accept() uses
// both.
TfrmGroupTrans::TfrmGroupTrans(db::Connection& a, const foundation::Session& session,
                               std::function<void()> endProgram, QWidget* parent)
    : QDialog(parent), m_a(a), m_session(session), m_endProgram(std::move(endProgram))
{
    setObjectName(QStringLiteral("frmGroupTrans"));
    setWindowTitle(QStringLiteral("انتقال گروه ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    // Read first because the slider and the meter start from it. The call can also write: when the
    // stored value is missing or unusable it is set to group 1.
    m_current = readLetterGroup(a);

    auto* main = new QVBoxLayout(this);
    auto* about = new QLabel(
        QStringLiteral("در هر لحظه فقط مي توانيد ابلاغهاي يک گروه را بزنيد . در صورتي که نيروي "
                       "مازاد (کسر ساعت ) داشته باشيد مي توانيد ابلاغهاي گروه 3 را بزنيد . و "
                       "هنگامي مي توانيد ابلاغ کسر ساعت بزنيد که ابلاغ حق التدريس براي رشته "
                       "جنسيت مقطع نداشته باشيد"),
        this);
    about->setWordWrap(true);
    about->setStyleSheet(QStringLiteral("color: navy"));
    main->addWidget(about);

    auto* line = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("TrackBar"));
    m_slider->setRange(1, 3);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setValue(m_current);
    m_meter = new QProgressBar(this);
    // Starts at 0 although groups start at 1, so that group 1 fills a third of the bar instead of
    // leaving it empty.
    m_meter->setRange(0, 3);
    m_meter->setFormat(QStringLiteral("گروه %v"));
    m_meter->setValue(m_current);
    // Also carries the meter back when accept() resets the slider after a refusal.
    connect(m_slider, &QSlider::valueChanged, m_meter, &QProgressBar::setValue);
    line->addWidget(new QLabel(QStringLiteral("گروه ابلاغ:"), this));
    line->addWidget(m_slider, 1);
    line->addWidget(m_meter, 1);
    main->addLayout(line);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    // Stays hidden until accept() has lines to show.
    m_memo->hide();
    main->addWidget(m_memo, 1);

    auto* fileLine = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("کپي در فايل"), this);
    m_save->setObjectName(QStringLiteral("BtnSave"));
    // The button and its path field appear only after a refused move, when the memo has findings
    // to save.
    m_save->hide();
    // Where the program keeps its files; the folder is made when the file is written.
    m_file = new QLineEdit(QDir(platform::dataFolder()).filePath(QStringLiteral("grp.log")), this);
    m_file->setObjectName(QStringLiteral("EdtFile"));
    m_file->setLayoutDirection(Qt::LeftToRight);
    platform::KeyboardLayout::keepLatin(m_file);
    m_file->hide();
    fileLine->addWidget(m_save);
    fileLine->addWidget(m_file, 1);
    main->addLayout(fileLine);
    connect(m_save, &QPushButton::clicked, this, &TfrmGroupTrans::saveMemo);

    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("تاييد"), this);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TfrmGroupTrans::accept);
    connect(cancel, &QPushButton::clicked, this, &TfrmGroupTrans::reject);
    // The group is one for every region: a user kept to his region sees it and cannot move it.
    m_regionKept = foundation::dataRegionOf(a, session) != 0;
    // Disabling the two controls covers the mouse and keyboard; accept() tests the flag again
    // because it is public and can be called without the button.
    if (m_regionKept) {
        m_slider->setEnabled(false);
        m_ok->setEnabled(false);
        auto* kept = new QLabel(QStringLiteral("گروه ابلاغ براي همه نواحي يکي است و فقط مدير "
                                               "سيستم آن را تغيير مي دهد"),
                                this);
        kept->setObjectName(QStringLiteral("LblRegionKept"));
        kept->setWordWrap(true);
        // Index 0 is the explanation and 1 the slider line, so the notice lands between the slider
        // and the memo.
        main->insertWidget(2, kept);
    }
    resize(520, 200);
}

// Every early return before the final steps leaves the stored group as it was. Only the first of
// them closes the dialog; the others keep it open so that the user can read, choose again or
// cancel.
void TfrmGroupTrans::accept()
{
    const int wanted = m_slider->value();
    // Nothing to move: closes through the base class, with no check, no write and no end of the
    // program.
    if (wanted == m_current || m_regionKept) {
        QDialog::accept();
        return;
    }
    GroupMove move;
    try {
        // Checks against the session's region and year. An exception here means the move was not
        // judged, so it is not carried out.
        move = checkGroupMove(m_a, m_current, wanted, m_session.RegionId, m_session.YearId);
    } catch (const std::exception& e) {
        ShowMessageWithDetails(QStringLiteral("بررسي انتقال گروه ابلاغ انجام نشد"),
                               QString::fromUtf8(e.what()));
        return;
    }
    // An allowed move to group 3 still brings one empty line. The list is then not empty, but its
    // joined text is blank, so the memo stays hidden; a refused move with lines shows them.
    if (!move.lines.isEmpty() &&
        !(move.allowed && move.lines.join(QString()).trimmed().isEmpty())) {
        m_memo->setPlainText(move.lines.join(QLatin1Char('\n')));
        m_memo->show();
        // Makes room for the memo without shrinking a window the user has already made taller.
        resize(width(), qMax(height(), 420));
    }
    if (!move.allowed) {
        ShowPersianMessage(
            QStringLiteral("تغيير گروه ابلاغ امکان پذير نيست . به پيام هاي سيستم توجه فرماييد"));
        // Back to the current group, so that pressing OK again closes the dialog instead of
        // repeating the check.
        m_slider->setValue(m_current);
        m_save->show();
        m_file->show();
        return;
    }
    if (PersianMessageDlg(QStringLiteral("با تغيير گروه ابلاغ ، تمام کاربران سيستم در شبکه با "
                                         "گروه جديد کار خواهند کرد و صدور ابلاغ در گروه قبل وجود "
                                         "ندارد . آيا مطمئن هستيد؟"),
                          MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::No)
        return;
    try {
        // The group is written before the restart message; when the write fails, the callback is
        // not reached and the program goes on.
        writeLetterGroup(m_a, wanted);
    } catch (const std::exception& e) {
        ShowMessageWithDetails(QStringLiteral("تغيير گروه ابلاغ ذخيره نشد"),
                               QString::fromUtf8(e.what()));
        return;
    }
    ShowPersianMessage(QStringLiteral("براي اعمال تغييرات سيستم بايد دوباره اجرا شود"));
    QDialog::accept();
    // Runs last, after the dialog has closed with its result. An empty callback is allowed and
    // leaves the program running.
    if (m_endProgram) m_endProgram();
}

void TfrmGroupTrans::saveMemo()
{
    const QString path = m_file->text().trimmed();
    // persons' codes and names: the file is the user's alone
    platform::PrivateSaveFile file(path);
    // The tests run from left to right and stop at the first failure: an empty path is not opened,
    // and commit() is reached only after the write succeeded. Any failure gives the same message,
    // while success shows none.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(m_memo->toPlainText().toUtf8() + '\n') < 0 || !file.commit()) {
        ShowPersianMessage(QStringLiteral("فايل ") + path + QStringLiteral(" نوشته نشد"));
        return;
    }
}

} // namespace letters
