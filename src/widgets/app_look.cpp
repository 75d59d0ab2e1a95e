#include "widgets/app_look.h"

#include "widgets/persian_font.h"
#include "widgets/title_fit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>
#include <QTranslator>

namespace
{

// Texts of Qt's file dialogs that its Persian translation lacks (the kinds of files in the list).
class FileKindTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileSystemModel") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("پوشه")},       {"File Folder", QStringLiteral("پوشه")},
            {"Drive", QStringLiteral("درايو")},       {"File", QStringLiteral("پرونده")},
            {"%1 File", QStringLiteral("پرونده %1")}, {"Alias", QStringLiteral("ميانبر")},
            {"Shortcut", QStringLiteral("ميانبر")},   {"Unknown", QStringLiteral("نامعلوم")}};
        return texts.value(QByteArray(source));
    }
};

// The platform's style, with password edits masked by "*", and the caption of a right-to-left
// button with a picture centred with it (the platform's style puts the caption against the
// button's left edge), and the text of a right-to-left progress bar shown.
class AppStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ProgressBarLabel) {
            const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            if (bar && bar->direction == Qt::RightToLeft && (bar->state & State_Horizontal) &&
                bar->textVisible && !bar->text.isEmpty()) {
                drawRightToLeftBarLabel(*bar, painter);
                return;
            }
        }
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButtonLabel || !button || button->direction != Qt::RightToLeft ||
            button->icon.isNull() || button->text.isEmpty() ||
            button->features.testFlag(QStyleOptionButton::HasMenu)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
            flags |= Qt::TextHideMnemonic;
        QIcon::Mode mode = button->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
        if (mode == QIcon::Normal && button->state & State_HasFocus) mode = QIcon::Active;
        const QIcon::State state = button->state & State_On ? QIcon::On : QIcon::Off;
        const qreal ratio =
            widget ? widget->devicePixelRatio() : painter->device()->devicePixelRatio();
        const QPixmap pixmap = button->icon.pixmap(button->iconSize, ratio, mode, state);
        const QSize picture = pixmap.deviceIndependentSize().toSize();
        constexpr int spacing = 4;
        const QRect room = button->rect;
        const int textWidth = button->fontMetrics.boundingRect(room, flags, button->text).width();
        // the picture at the right of the pair, the caption at its left, the pair centred
        const int pairWidth = picture.width() + spacing + textWidth;
        const int pairLeft = room.x() + (room.width() - pairWidth) / 2;
        const QRect pictureRect(pairLeft + textWidth + spacing,
                                room.y() + (room.height() - picture.height()) / 2, picture.width(),
                                picture.height());
        painter->drawPixmap(pictureRect, pixmap);
        QRect textRect = room;
        textRect.setLeft(qMax(room.left(), pairLeft));
        textRect.setRight(pictureRect.left() - spacing);
        proxy()->drawItemText(painter, textRect, flags | Qt::AlignRight | Qt::AlignAbsolute,
                              button->palette, button->state & State_Enabled, button->text,
                              QPalette::ButtonText);
    }

    // The platform's style draws a right-to-left bar's text in the colours of the other side
    // of the fill (white on white): the text is drawn here in the text colour beside the fill
    // and in the highlighted text colour over it, a little in from the edges.
    static void drawRightToLeftBarLabel(const QStyleOptionProgressBar& bar, QPainter* painter)
    {
        const QRect room = bar.rect;
        const qint64 steps = qMax<qint64>(1, qint64(bar.maximum) - bar.minimum);
        const qint64 done = qBound<qint64>(0, qint64(bar.progress) - bar.minimum, steps);
        const int width = int(done * room.width() / steps);
        // a right-to-left bar fills from its right edge (from its left when inverted)
        const QRect filled =
            bar.invertedAppearance
                ? QRect(room.left(), room.top(), width, room.height())
                : QRect(room.right() - width + 1, room.top(), width, room.height());
        const int flags =
            int(QStyle::visualAlignment(Qt::RightToLeft, bar.textAlignment)) | Qt::AlignVCenter;
        const QRect text = room.adjusted(4, 0, -4, 0);
        painter->save();
        painter->setLayoutDirection(Qt::RightToLeft);
        painter->setClipRegion(QRegion(room).subtracted(filled));
        painter->setPen(bar.palette.color(QPalette::Text));
        painter->drawText(text, flags, bar.text);
        if (!filled.isEmpty()) {
            painter->setClipRect(filled);
            painter->setPen(bar.palette.color(QPalette::HighlightedText));
            painter->drawText(text, flags, bar.text);
        }
        painter->restore();
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A number or list box changes by the wheel only while it has the focus: a wheel turned over it
// on the way down a page scrolls the page and leaves the value alone.
class WheelOnlyWithFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            // The wheel does not give them the focus either.
            if (auto* box = valueBox(watched);
                box && box == watched && box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel) return false;
        QWidget* box = valueBox(watched);
        if (!box) return false;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == box || box->isAncestorOf(focus))) return false;
        // Ignored, it goes on to the widgets that hold the box.
        event->ignore();
        return true;
    }

private:
    static bool isValueBox(const QObject* o)
    {
        return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o);
    }
    // The spin box or combo box of the watched widget (it or its own line edit).
    static QWidget* valueBox(QObject* watched)
    {
        if (isValueBox(watched)) return static_cast<QWidget*>(watched);
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && isValueBox(edit->parent()))
            return edit->parentWidget();
        return nullptr;
    }
};

} // namespace

QTranslator* installQtTranslations()
{
    QCoreApplication::installTranslator(new FileKindTexts(qApp));
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void setupApplicationLook()
{
    // Qt's own dialogs (files, colours, standard buttons) speak Persian too.
    installQtTranslations();
    // Resolved once here: families that are not installed are left out, so no face or size
    // looks for them again.
    installPersianFontFallback();
    const QStringList families =
        installedFontFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                               QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(families.first());
    font.setFamilies(families);
    font.setPointSize(10);
    QApplication::setFont(font);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setStyle(new AppStyle);
    installTitleFit(qApp);
    qApp->installEventFilter(new WheelOnlyWithFocus(qApp));
}
