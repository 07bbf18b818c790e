// The proxy login dialog of the Qt window: user name and masked password for a proxy that asks for them
#pragma once

#include "wizard/FormView.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace kestrun::ui {

// A small modal dialog in the wizard's style: what the proxy asks (and, after a refusal, that the last login was
// not right), the user name (filled with the last one given), the password shown masked, OK and Annuleer.
class ProxyLoginDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyLoginDialog(const wizard::ProxyLoginQuestion& question, QWidget* parent = nullptr);

    // The login typed; the password field is emptied, its undo steps dropped and the text it held overwritten.
    wizard::ProxyCredentials takeLogin();

    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Asks in the dialog; nullopt when the user cancelled or closed it. The arrow cursor shows over the dialog while a
// work step keeps the hourglass over the window.
std::optional<wizard::ProxyCredentials> AskProxyLogin(const wizard::ProxyLoginQuestion& question);

} // namespace kestrun::ui
