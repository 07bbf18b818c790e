// The Qt view of the wizard form
#include "ui/FormWindow.h"

#include "ui/Dialogs.h"
#include "ui/DriveComboBox.h"
#include "ui/FolderEdit.h"
#include "ui/IntegerEdit.h"
#include "ui/PopupClickThrough.h"
#include "ui/ProxyLoginDialog.h"
#include "ui/SpeedBar.h"
#include "ui/WindowFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>
#include <vector>

namespace kestrun::ui {

using wizard::ControlKind;
using wizard::kWindow;

namespace {

// Builds the wizard window from tables of window and control data and carries calls both ways
// between Qt and the wizard logic in m_form. The constructor creates the widgets, chains the focus
// order, connects the three buttons and only then starts the logic with FormCreate, which may call
// back into the view at once. Clicks and close requests go to m_form, which answers through the
// FormView overrides. Progress values are stored first; while m_busy is set they reach the bar
// only when messages are processed or the step ends.
QRect toQRect(const wizard::Rect& rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

// A width above 0 fixes the label's box and wraps the text inside it. A width of 0 places one line
// at left and top and lets the text decide the size, so the height in the data is then unused.
QLabel* makeLabel(const wizard::ControlData& data, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(data.text), parent);
    // Without this Qt guesses the format from the content, and text that resembles markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(wizard::fontRole(data.kind) == wizard::FontRole::Heading ? headingFont() : windowFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (data.kind == ControlKind::Warning) {
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(red);
    }
    if (data.rect.width > 0) {
        label->setWordWrap(true);
        label->setGeometry(toQRect(data.rect));
    } else {
        label->move(data.rect.left, data.rect.top);
        // Measures with the font set above, so it has to come after setFont.
        label->adjustSize();
    }
    return label;
}

} // namespace

// m_form receives the window while its control pointers are still null, so no FormView call may
// arrive before createControls has run.
FormWindow::FormWindow(QWidget* parent) : QWidget(parent), m_form(*this)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(kWindow.caption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWindow.clientWidth, kWindow.clientHeight);
    setFont(windowFont());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Comes before setTabOrder, which finds the controls by their object names.
    createControls();
    setTabOrder();
    // a click that closes a popup list also reaches the control it landed on, as on Windows
    new PopupClickThrough(this);
    // Centres the client area on the part of the screen that taskbars leave free. For example, a
    // 500x400 window on a free area of 1920x1040 at 0,0 has centres 249,199 and 959,519, so it
    // moves to 710,320. Without a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // a covered button takes no keyboard focus: Enter or Space acts only on the button the user sees
    btFINISH->setFocusPolicy(Qt::NoFocus);
    connect(btFINISH, &QPushButton::clicked, this, [this] { m_form.btFINISHClick(); });
    connect(btCANCEL, &QPushButton::clicked, this, [this] { m_form.btCANCELClick(); });
    connect(btNEXT, &QPushButton::clicked, this, [this] { m_form.btNEXTClick(); });
    m_form.FormCreate();
}

FormWindow::~FormWindow() = default;

wizard::TfrmMain& FormWindow::form()
{
    return m_form;
}

void FormWindow::createControls()
{
    // the bottom panel first, so it comes before the page container in the focus order
    JvSpeedBar1 = new SpeedBar(this);
    JvSpeedBar1->setObjectName(QStringLiteral("JvSpeedBar1"));
    JvSpeedBar1->setGeometry(toQRect(kWindow.panel));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(toQRect(kWindow.strip));
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->setGeometry(toQRect(kWindow.container));
    // Pages are added in index order, so a position in Notebook1 equals the wizard's page number;
    // showPage and the parent lookup below rely on that.
    for (int index = 0; index < wizard::PageCount; ++index) {
        auto* page = new QWidget(Notebook1);
        page->setObjectName(QString::fromLatin1(wizard::pageName(index)));
        Notebook1->addWidget(page);
    }
    for (const wizard::ControlData& data : wizard::formControls()) {
        QWidget* parent =
            data.page == wizard::kOnPanel ? static_cast<QWidget*>(JvSpeedBar1) : Notebook1->widget(data.page);
        createControl(data, parent)->setObjectName(QString::fromLatin1(data.name));
    }
    // findChild matches both type and name among all descendants, so the panel and the pages are
    // searched alike. A row renamed in the form data, or given another kind, leaves its pointer
    // null.
    btFINISH = findChild<QPushButton*>(QStringLiteral("btFINISH"));
    btCANCEL = findChild<QPushButton*>(QStringLiteral("btCANCEL"));
    btNEXT = findChild<QPushButton*>(QStringLiteral("btNEXT"));
    InstallDrive = findChild<DriveComboBox*>(QStringLiteral("InstallDrive"));
    PROXY_USE = findChild<QCheckBox*>(QStringLiteral("PROXY_USE"));
    PROXY_SERVER = findChild<QLineEdit*>(QStringLiteral("PROXY_SERVER"));
    PROXY_POORT = findChild<IntegerEdit*>(QStringLiteral("PROXY_POORT"));
    ProgressBar = findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    rbSERVER = findChild<QRadioButton*>(QStringLiteral("rbSERVER"));
    rbWORKSTATION = findChild<QRadioButton*>(QStringLiteral("rbWORKSTATION"));
    GegevensLocatie = findChild<FolderEdit*>(QStringLiteral("GegevensLocatie"));
}

// Labels return early because makeLabel places them itself; the other kinds share the setGeometry
// at the end. A new kind needs its own case, since control would otherwise still be null there.
QWidget* FormWindow::createControl(const wizard::ControlData& data, QWidget* parent)
{
    const QString text = QString::fromUtf8(data.text);
    QWidget* control = nullptr;
    switch (data.kind) {
    case ControlKind::Heading:
    case ControlKind::Body:
    case ControlKind::Warning:
        return makeLabel(data, parent);
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(true); // Enter activates the focused button, and no other
        control = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        box->setChecked(data.checked);
        control = box;
        break;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, parent);
        // Radio buttons with the same parent exclude each other, so checking one clears its
        // neighbours on that page.
        radio->setChecked(data.checked);
        control = radio;
        break;
    }
    case ControlKind::Edit:
        control = new QLineEdit(text, parent);
        break;
    case ControlKind::IntegerEdit: {
        auto* edit = new IntegerEdit(parent);
        // Text set from code does not emit textEdited, so the field's filter for user input does
        // not run on it.
        edit->setText(text);
        control = edit;
        break;
    }
    case ControlKind::DriveList:
        control = new DriveComboBox(parent);
        break;
    case ControlKind::FolderEdit: {
        auto* edit = new FolderEdit(parent);
        edit->setText(text);
        control = edit;
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        // Matches the starting values of m_barMaximum and m_barPosition.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        control = bar;
        break;
    }
    }
    control->setGeometry(toQRect(data.rect));
    return control;
}

// Links the controls in pairs by ascending tabOrder and leaves out negative ones: orders 0, 2 and
// 5 give the links 0 to 2 and 2 to 5.
void FormWindow::setTabOrder()
{
    // Holds addresses of the form data's rows, so formControls() must refer to storage that
    // outlives this call.
    std::vector<const wizard::ControlData*> focusable;
    for (const wizard::ControlData& data : wizard::formControls())
        if (data.tabOrder >= 0)
            focusable.push_back(&data);
    // Tab orders should be unique, because std::sort promises no order between equal ones.
    std::sort(focusable.begin(), focusable.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    QWidget* previous = nullptr;
    for (const wizard::ControlData* data : focusable) {
        QWidget* widget = findChild<QWidget*>(QString::fromLatin1(data->name));
        // The inner edit of a folder field takes its place in the chain, not the widget around it.
        if (auto* folder = qobject_cast<FolderEdit*>(widget))
            widget = folder->edit();
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// Next is handled after the switch, so any value other than Cancel and Finish ends there too.
QPushButton* FormWindow::button(wizard::Button which) const
{
    switch (which) {
    case wizard::Button::Cancel:
        return btCANCEL;
    case wizard::Button::Finish:
        return btFINISH;
    case wizard::Button::Next:
        break;
    }
    return btNEXT;
}

void FormWindow::showPage(wizard::Page page)
{
    Notebook1->setCurrentIndex(page);
}

void FormWindow::setButtonEnabled(wizard::Button which, bool enabled)
{
    // Must precede the focus change below, because a disabled widget cannot take the focus.
    button(which)->setEnabled(enabled);
    // Next is enabled again only when a step is over: the focus goes to the button in front, whatever had it before,
    // so that Enter never reaches a covered Next (on Einde it would lead to the Abort page). In a window that is not
    // active, Qt gives it the focus when it is active again.
    if (enabled && which == wizard::Button::Next)
        button(m_form.buttonInFront())->setFocus(Qt::OtherFocusReason);
}

// Next and Finish share one place, and raising one covers the other. The focus policies are
// swapped along with the stacking, so Tab reaches only the visible one of the two.
void FormWindow::bringToFront(wizard::Button which)
{
    QPushButton* front = button(which);
    QPushButton* covered = which == wizard::Button::Finish ? btNEXT : btFINISH;
    front->raise();
    front->setFocusPolicy(Qt::StrongFocus);
    covered->setFocusPolicy(Qt::NoFocus);
    // Setting NoFocus does not take the focus away from a widget that already has it, so it is
    // handed over here.
    if (covered->hasFocus())
        front->setFocus(Qt::OtherFocusReason);
}

void FormWindow::hideButton(wizard::Button which)
{
    button(which)->hide();
}

// Each true puts one more cursor on Qt's override stack, while a single false empties it: two
// calls with true need only one with false.
void FormWindow::setBusyCursor(bool busy)
{
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    // m_busy is already false here; this shows the last values that setBar stored during the step.
    showBar();
    // the default cursor, not whatever was in force before the step
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FormWindow::setBar(int maximum, int position)
{
    m_barMaximum = maximum;
    m_barPosition = position;
    // QProgressBar repaints at once on every visible change: during a step the bar is brought up to date when
    // pending messages run, which is when the window shows anything anyway
    if (!m_busy)
        showBar();
}

void FormWindow::showBar()
{
    // The maximum goes first because QProgressBar ignores a value outside its range: going from
    // 100 to a maximum of 5000 at position 3000, the reverse order would lose the 3000.
    ProgressBar->setMaximum(m_barMaximum);
    ProgressBar->setValue(m_barPosition);
}

void FormWindow::selectDrive(char letter)
{
    InstallDrive->setDrive(letter);
}

wizard::FormFields FormWindow::readFields()
{
    wizard::FormFields fields;
    fields.drive = InstallDrive->Drive();
    fields.proxyUse = PROXY_USE->isChecked();
    fields.proxyServer = PROXY_SERVER->text().toStdString();
    // Passes the port as raw text, not as value(), so the wizard sees exactly what the field
    // shows.
    fields.proxyPortText = PROXY_POORT->text().toStdString();
    fields.installData = rbSERVER->isChecked();
    fields.dataFolder = GegevensLocatie->text().toStdString();
    return fields;
}

void FormWindow::setDataFolder(const std::string& folder)
{
    GegevensLocatie->setText(QString::fromStdString(folder));
}

bool FormWindow::askConfirmation(const std::string& question)
{
    return AskConfirmation(question);
}

void FormWindow::showErrorMessage(const std::string& text)
{
    ShowErrorMessage(text);
}

void FormWindow::showOutcome(const std::string& text)
{
    ShowPlainMessage(kWindow.applicationTitle, text);
}

bool FormWindow::askDataReplacement(const std::string& question)
{
    return AskDataReplacement(question);
}

bool FormWindow::askFilesInUse(const std::string& held, bool)
{
    return AskFilesInUse(held);
}

void FormWindow::processMessages()
{
    // Stored values go to the bar before the events run, so the repaint shows them. Clicks and
    // close requests are delivered here too, so m_form can be entered again in the middle of a
    // step.
    showBar();
    QCoreApplication::processEvents();
}

void FormWindow::closeWindow()
{
    close();
}

void FormWindow::setProxyFields(const std::string& server, const std::string& portText)
{
    // Ticks the box as well, so the next readFields reports the proxy as in use.
    PROXY_USE->setChecked(true);
    PROXY_SERVER->setText(QString::fromStdString(server));
    PROXY_POORT->setText(QString::fromStdString(portText));
}

std::optional<wizard::ProxyCredentials> FormWindow::askProxyLogin(const wizard::ProxyLoginQuestion& question)
{
    return AskProxyLogin(question);
}

// Reached from the title bar and from closeWindow alike, since close() also sends this event;
// ignoring it keeps the window open.
void FormWindow::closeEvent(QCloseEvent* event)
{
    // during a work step the step is stopped first; the wizard closes the window once it has returned
    if (m_form.FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace kestrun::ui
