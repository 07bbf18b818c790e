// The wizard form: window, pages, buttons and the page flow
#include "ui/TfrmMain.h"

#include "core/i18n/Translate.h"
#include "ui/Dialogs.h"
#include "ui/DriveComboBox.h"
#include "ui/FolderEdit.h"
#include "ui/IntegerEdit.h"
#include "ui/Notebook.h"
#include "ui/SpeedBar.h"
#include "ui/WindowFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace kestrun::ui {

namespace {

constexpr int clientWidth = 535;
constexpr int clientHeight = 392;
constexpr int panelHeight = 40;
constexpr int stripWidth = 129;

// The frame's closing part: default cursor (not the one before) and Next enabled, however the step ends.
class FrameCleanup
{
public:
    explicit FrameCleanup(QPushButton* next) : m_next(next)
    {
    }
    ~FrameCleanup()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        m_next->setEnabled(true);
    }
    FrameCleanup(const FrameCleanup&) = delete;
    FrameCleanup& operator=(const FrameCleanup&) = delete;

private:
    QPushButton* m_next;
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Programma - Setup"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(clientWidth, clientHeight);
    const QFont bodyFont = windowFont();
    setFont(bodyFont);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // the bottom panel first, so it comes before the page container in the focus order
    JvSpeedBar1 = new SpeedBar(this);
    JvSpeedBar1->setObjectName(QStringLiteral("JvSpeedBar1"));
    JvSpeedBar1->setGeometry(0, clientHeight - panelHeight, clientWidth, panelHeight);
    createButtons();

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, stripWidth, clientHeight - panelHeight);

    Notebook1 = new Notebook(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->setGeometry(stripWidth, 0, clientWidth - stripWidth, clientHeight - panelHeight);
    createPages(bodyFont, headingFont());
    setTabOrder();

    connectComponents();
    m_componentInstallation = [this] { return ComponentInstallation(); };
    m_dataInstallation = [this] { return DataInstallation(); };
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createButtons()
{
    const auto makeButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, JvSpeedBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 8, 75, 25);
        button->setAutoDefault(true); // Enter activates the focused button, and no other
        return button;
    };
    // Finish first: the button made later lies in front, so Next covers Finish until Finish is raised
    btFINISH = makeButton("btFINISH", QStringLiteral("Voltooien"), 456);
    btCANCEL = makeButton("btCANCEL", QStringLiteral("&Annuleer"), 8);
    btNEXT = makeButton("btNEXT", QStringLiteral("Volgende >"), 456);
    connect(btFINISH, &QPushButton::clicked, this, &TfrmMain::btFINISHClick);
    connect(btCANCEL, &QPushButton::clicked, this, &TfrmMain::btCANCELClick);
    connect(btNEXT, &QPushButton::clicked, this, &TfrmMain::btNEXTClick);
}

void TfrmMain::createPages(const QFont& bodyFont, const QFont& headingFont)
{
    QWidget* pages[PageCount];
    for (int index = 0; index < PageCount; ++index) {
        pages[index] = new QWidget(Notebook1);
        pages[index]->setObjectName(QString::fromLatin1(pageName(index)));
        addPageTexts(pages[index], index, bodyFont, headingFont);
        Notebook1->addWidget(pages[index]);
    }

    InstallDrive = new DriveComboBox(pages[Locatie]);
    InstallDrive->setObjectName(QStringLiteral("InstallDrive"));
    InstallDrive->setGeometry(16, 96, 313, 22);

    PROXY_USE = new QCheckBox(QStringLiteral("Een proxyserver gebruiken"), pages[ProxySettings]);
    PROXY_USE->setObjectName(QStringLiteral("PROXY_USE"));
    PROXY_USE->setGeometry(16, 200, 217, 17);
    PROXY_SERVER = new QLineEdit(pages[ProxySettings]);
    PROXY_SERVER->setObjectName(QStringLiteral("PROXY_SERVER"));
    PROXY_SERVER->setGeometry(56, 232, 321, 21);
    PROXY_POORT = new IntegerEdit(pages[ProxySettings]);
    PROXY_POORT->setObjectName(QStringLiteral("PROXY_POORT"));
    PROXY_POORT->setGeometry(56, 256, 49, 21);

    ProgressBar = new QProgressBar(pages[InstallMain]);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 128, 369, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    rbSERVER = new QRadioButton(QStringLiteral("Installeer de gegevens op de PC"), pages[Data]);
    rbSERVER->setObjectName(QStringLiteral("rbSERVER"));
    rbSERVER->setGeometry(40, 48, 345, 17);
    rbSERVER->setChecked(true);
    rbWORKSTATION = new QRadioButton(QStringLiteral("Installeer GEEN gegevens."), pages[Data]);
    rbWORKSTATION->setObjectName(QStringLiteral("rbWORKSTATION"));
    rbWORKSTATION->setGeometry(40, 96, 353, 17);
    GegevensLocatie = new FolderEdit(pages[Data]);
    GegevensLocatie->setObjectName(QStringLiteral("GegevensLocatie"));
    GegevensLocatie->setGeometry(16, 288, 377, 21);
    GegevensLocatie->setText(QStringLiteral("GegevensLocatie"));
}

void TfrmMain::setTabOrder()
{
    QWidget* order[] = {btCANCEL,     btNEXT,      btFINISH, InstallDrive,  PROXY_USE,
                        PROXY_SERVER, PROXY_POORT, rbSERVER, rbWORKSTATION, GegevensLocatie->edit()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TfrmMain::setWorkSteps(WorkStep componentInstallation, WorkStep dataInstallation)
{
    m_componentInstallation = std::move(componentInstallation);
    m_dataInstallation = std::move(dataInstallation);
}

void TfrmMain::FormCreate()
{
    Notebook1->setActivePage(Start);
    InstallDrive->setDrive('C');
}

void TfrmMain::runInFrame(const WorkStep& step)
{
    btNEXT->setEnabled(false);
    Notebook1->advance();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(); // the new page is painted before the step starts
    bool endedNormally = false;
    {
        FrameCleanup cleanup(btNEXT);
        endedNormally = step();
    }
    if (endedNormally)
        Notebook1->advance(); // ignored when the step has gone to the last page
}

void TfrmMain::btNEXTClick()
{
    // nothing may cross the event loop: what a step does not catch ends here, after the frame's cleanup,
    // in the application's error box
    try {
        switch (Notebook1->activePage()) {
        case ProxySettings:
            runInFrame(m_componentInstallation);
            break;
        case Data:
            runInFrame(m_dataInstallation);
            break;
        default:
            Notebook1->advance();
            break;
        }
    } catch (const std::exception& error) {
        ShowErrorMessage(error.what());
    }
}

void TfrmMain::btCANCELClick()
{
    const std::string question = Translate("De installatie is niet voltooid.") + "\r" + Translate("Bent u zeker ?");
    if (!AskConfirmation(question))
        return;
    Notebook1->showLastPage();
    btCANCEL->hide();
    btFINISH->raise();
}

void TfrmMain::btFINISHClick()
{
    close();
}

void TfrmMain::AbortRouting(const std::string& message)
{
    Notebook1->showLastPage();
    btFINISH->raise();
    btCANCEL->hide();
    ShowErrorMessage(message);
}

} // namespace kestrun::ui
