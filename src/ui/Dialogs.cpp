// The wizard's two message dialogs and the application's error box
#include "ui/Dialogs.h"

#include "core/common/Format.h"
#include "core/i18n/Translate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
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

// A modal box of the wizard's questions under the looked-up caption "WAARSCHUWING", its accepting button before its
// rejecting one whatever the desktop's own order, centred on the screen.
void prepareQuestion(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QString::fromStdString(Translate("WAARSCHUWING")));
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        auto* style = new YesBeforeNoStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(&box);
        buttons->setStyle(style);
    }
    centreOnScreen(box);
}

bool askYesNo(const std::string& question, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, QString(), displayText(question), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    prepareQuestion(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool AskConfirmation(const std::string& question)
{
    return askYesNo(question, QMessageBox::Yes);
}

bool AskDataReplacement(const std::string& question)
{
    return askYesNo(question, QMessageBox::No);
}

bool AskFilesInUse(const std::string& held)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    displayText(held + "\r\r" + Translate("Sluit deze programma's en kies Opnieuw.")),
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* retry = box.addButton(QString::fromStdString(Translate("Opnieuw")), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QString::fromStdString(Translate("Annuleren")), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    prepareQuestion(box);
    box.exec();
    return box.clickedButton() == retry;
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
