// The wizard's two message dialogs and the application's error box
#include "ui/Dialogs.h"

#include "core/common/Format.h"
#include "core/i18n/Translate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>

namespace kestrun::ui {

namespace {

// A Qt label breaks lines on LF only.
QString displayText(const std::string& text)
{
    return QString::fromStdString(withLineFeeds(text));
}

// Yes before No whatever the desktop's own order (some put No first)
class YesBeforeNoStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

void centreOnScreen(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}

} // namespace

bool AskConfirmation(const std::string& question)
{
    QMessageBox box(QMessageBox::Question, QString(), displayText(question), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowTitle(QString::fromStdString(Translate("WAARSCHUWING")));
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        auto* style = new YesBeforeNoStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(&box);
        buttons->setStyle(style);
    }
    centreOnScreen(box);
    return box.exec() == QMessageBox::Yes;
}

void ShowErrorMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), displayText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // a status line from the server is shown as it came, never as markup
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ShowPlainMessage(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), displayText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace kestrun::ui
