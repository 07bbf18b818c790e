// The proxy login dialog of the Qt window
#include "ui/ProxyLoginDialog.h"

#include "core/i18n/Translate.h"
#include "ui/WindowFont.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrun::ui {

namespace {

QString looked(const char* id)
{
    return QString::fromStdString(Translate(id));
}

QLabel* textLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // the proxy's name as written, never as markup
    label->setWordWrap(true);
    return label;
}

} // namespace

ProxyLoginDialog::ProxyLoginDialog(const wizard::ProxyLoginQuestion& question, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProxyLogin"));
    setWindowTitle(looked("Aanmelden bij de proxyserver"));
    setFont(windowFont());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel(looked("De proxyserver vraagt een gebruikersnaam en een wachtwoord:") + " " +
                                    QString::fromStdString(question.proxy),
                                this));
    if (question.refused) {
        QLabel* refused = textLabel(looked("De gebruikersnaam of het wachtwoord is niet juist."), this);
        refused->setObjectName(QStringLiteral("refused"));
        QPalette red = refused->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        refused->setPalette(red);
        layout->addWidget(refused);
    }
    auto* fields = new QGridLayout;
    user = new QLineEdit(QString::fromStdString(question.user), this);
    password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    fields->addWidget(new QLabel(looked("Gebruikersnaam:"), this), 0, 0);
    fields->addWidget(user, 0, 1);
    fields->addWidget(new QLabel(looked("Wachtwoord:"), this), 1, 0);
    fields->addWidget(password, 1, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(looked("OK"), this);
    cancel = new QPushButton(looked("Annuleer"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumWidth(360);
    // the name given last is kept: after a refusal the user types the password again
    (question.user.empty() ? user : password)->setFocus(Qt::OtherFocusReason);
}

wizard::ProxyCredentials ProxyLoginDialog::takeLogin()
{
    wizard::ProxyCredentials login{user->text().toStdString(), SecretText()};
    // typed shares the field's buffer; once the field lets go of it (setText, which also drops the undo steps that
    // hold every typed character, where clear() would add to them) typed is its only holder and is wiped in place
    QString typed = password->text();
    password->setText(QString());
    QByteArray utf8 = typed.toUtf8();
    login.password.append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    utf8.fill('\0');
    typed.fill(QChar(u'\0'));
    return login;
}

std::optional<wizard::ProxyCredentials> AskProxyLogin(const wizard::ProxyLoginQuestion& question)
{
    ProxyLoginDialog dialog(question, QApplication::activeWindow());
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = dialog.exec();
    QApplication::restoreOverrideCursor();
    if (answer != QDialog::Accepted)
        return std::nullopt;
    return dialog.takeLogin();
}

} // namespace kestrun::ui
