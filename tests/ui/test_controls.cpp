// The input controls of the wizard's pages and their initial values
#include "support/TempDir.h"
#include "ui/DriveComboBox.h"
#include "ui/FolderEdit.h"
#include "ui/FormWindow.h"
#include "ui/IntegerEdit.h"
#include "ui/SpeedBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::ui;

TEST(IntegerEdit, TypingRules)
{
    const struct
    {
        const char* start;
        int cursor;
        const char* typed;
        const char* result;
    } cases[] = {
        {"", 0, "12a3", "123"},                          // digits anywhere, letters refused
        {"", 0, "-80", "-80"},                           // a sign first
        {"12", 1, "-", "12"},                            // a sign elsewhere is refused
        {"12", 2, "+", "12"},    {"-12", 0, "-", "-12"}, // a second sign of the same kind is refused
        {"+12", 0, "-", "-+12"},                         // a sign of the other kind is still accepted first
        {"", 0, "8 0.", "80"},                           // blanks and points refused
    };
    for (const auto& c : cases) {
        IntegerEdit edit;
        edit.setText(QString::fromLatin1(c.start));
        edit.setCursorPosition(c.cursor);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.result)) << c.start << " + " << c.typed;
    }
}

TEST(IntegerEdit, FocusOutRewritesThePlainFormAndPasteDropsRefusedCharacters)
{
    QWidget window;
    auto* edit = new IntegerEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    edit->setFocus();
    edit->clear();
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));

    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("port 3128!"));
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("3128"));
    edit->setText(QStringLiteral("+0080"));
    other->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("80"));
}

TEST(Controls, InitialValuesAndPlaces)
{
    FormWindow form;
    EXPECT_FALSE(form.PROXY_USE->isChecked());
    EXPECT_EQ(form.PROXY_SERVER->text(), QString());
    EXPECT_EQ(form.PROXY_POORT->text(), QStringLiteral("0"));
    EXPECT_TRUE(form.rbSERVER->isChecked());
    EXPECT_FALSE(form.rbWORKSTATION->isChecked());
    EXPECT_EQ(form.GegevensLocatie->text(), QStringLiteral("GegevensLocatie"));
    EXPECT_EQ(form.ProgressBar->maximum(), 100);
    EXPECT_EQ(form.ProgressBar->value(), 0);
    EXPECT_EQ(form.Notebook1->geometry(), QRect(129, 0, 406, 352));
    EXPECT_EQ(form.JvSpeedBar1->geometry(), QRect(0, 352, 535, 40));
    EXPECT_EQ(form.InstallDrive->geometry(), QRect(16, 96, 313, 22));
    EXPECT_EQ(form.GegevensLocatie->geometry(), QRect(16, 288, 377, 21));

    // the page texts are fixed, blanks and accents as written
    const auto text = [&](const char* name) { return form.findChild<QLabel*>(QLatin1String(name))->text(); };
    EXPECT_EQ(text("Label2"), QStringLiteral("Welkom bij het installatie programma "));
    EXPECT_EQ(text("Label23"), QStringLiteral("Het installatie programma vereist hiervoor toegang tot het internet .  "
                                              "Schakel eventueel uw firewall programma uit."));
    EXPECT_EQ(text("Label10"), QStringLiteral("De gegevens zijn aanwezig of  staan op een andere PC/Server"));
    EXPECT_EQ(text("Label26"), QString::fromUtf8("De gegevens worden geïnstalleerd"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label23"))->palette().color(QPalette::WindowText),
              QColor(Qt::red));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Label17"))->font().bold());
}

TEST(Controls, TabGoesThroughTheBottomPanelThenThePage)
{
    FormWindow form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto tabOrder = [&](int page) {
        form.Notebook1->setCurrentIndex(page);
        form.btCANCEL->setFocus();
        QList<QWidget*> order;
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return order;
    };
    // Finish lies behind Next and takes no focus while it is covered
    EXPECT_EQ(tabOrder(wizard::Locatie), (QList<QWidget*>{form.btCANCEL, form.btNEXT, form.InstallDrive, form.btCANCEL,
                                                          form.btNEXT, form.InstallDrive}));
    EXPECT_EQ(tabOrder(wizard::ProxySettings), (QList<QWidget*>{form.btCANCEL, form.btNEXT, form.PROXY_USE,
                                                                form.PROXY_SERVER, form.PROXY_POORT, form.btCANCEL}));
    form.PROXY_SERVER->setFocus(); // a focused button is the one Enter activates; no other is the default
    EXPECT_FALSE(form.btNEXT->isDefault());
    EXPECT_FALSE(form.btFINISH->isDefault());
}

TEST(Controls, CheckingOrSwitchingEnablesOrDisablesNothing)
{
    FormWindow form;
    form.PROXY_USE->setChecked(true);
    form.rbWORKSTATION->setChecked(true);
    EXPECT_TRUE(form.PROXY_SERVER->isEnabled());
    EXPECT_TRUE(form.PROXY_POORT->isEnabled());
    EXPECT_TRUE(form.GegevensLocatie->isEnabled());
    EXPECT_FALSE(form.rbSERVER->isChecked());
}

namespace {

// Makes a Wine prefix whose dosdevices hold the given drive letters, each a folder of its own.
void makePrefix(const test::TempDir& dir, const std::string& letters)
{
    fs::create_directories(dir / "prefix/dosdevices");
    for (char letter : letters) {
        fs::create_directories(dir / std::string("drive_") + letter);
        fs::create_directory_symlink(dir / std::string("drive_") + letter,
                                     dir / (std::string("prefix/dosdevices/") + letter + ":"));
    }
}

} // namespace

TEST(InstallDrive, PreselectsCThenTheCurrentFolderDriveThenTheFirst)
{
    const struct
    {
        const char* letters;
        char currentFolderDrive;
        char expected;
    } cases[] = {{"cdz", 'd', 'C'}, {"dez", 'e', 'E'}, {"de", 0, 'D'}};
    const auto old = fs::current_path();
    for (const auto& c : cases) {
        test::TempDir dir;
        makePrefix(dir, c.letters);
        test::ScopedEnv prefix("WINEPREFIX", (dir / "prefix").c_str());
        fs::current_path(c.currentFolderDrive ? dir / (std::string("drive_") + c.currentFolderDrive) : dir.path());
        FormWindow form;
        fs::current_path(old);
        EXPECT_EQ(form.InstallDrive->Drive(), c.expected) << c.letters;
        EXPECT_EQ(form.InstallDrive->count(), int(std::string(c.letters).size()));
    }
}

TEST(FolderEdit, BrowsePreselectsAnExistingFolderAndCancelKeepsTheText)
{
    test::TempDir dir;
    FolderEdit edit;
    QString startSeen = QStringLiteral("unset");
    QString answer;
    edit.browseDialog = [&](QWidget*, const QString& start) {
        startSeen = start;
        return answer;
    };
    edit.setText(QString::fromStdString(dir.path()));
    edit.browseButton()->click();
    EXPECT_EQ(startSeen, QString::fromStdString(dir.path()));
    EXPECT_EQ(edit.text(), QString::fromStdString(dir.path())); // cancelled

    edit.setText(QStringLiteral("/no/such/folder"));
    answer = QString::fromStdString(dir / "chosen");
    edit.browseButton()->click();
    EXPECT_EQ(startSeen, QString());
    EXPECT_EQ(edit.text(), QString::fromStdString(dir / "chosen"));
}

TEST(FolderEdit, SuggestsExistingFoldersForDriveFormText)
{
    test::TempDir dir;
    makePrefix(dir, "c");
    fs::create_directories(dir / "drive_c/VELOR07");
    test::ScopedEnv prefix("WINEPREFIX", (dir / "prefix").c_str());
    FolderEdit edit;
    QCompleter* completer = edit.edit()->completer();
    completer->setCompletionPrefix(QStringLiteral("C:\\VEL"));
    auto* folders = qobject_cast<QFileSystemModel*>(completer->model());
    ASSERT_NE(folders, nullptr);
    for (int wait = 0; wait < 500 && completer->completionCount() == 0; ++wait) {
        folders->index(QString::fromStdString(dir / "drive_c")); // as typing the path would, level by level
        QTest::qWait(10);                                        // the folder model reads the disk in the background
        completer->setCompletionPrefix(QStringLiteral("C:\\VEL"));
    }
    ASSERT_GT(completer->completionCount(), 0);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("C:\\VELOR07"));
}

TEST(FolderEdit, ADroppedFolderGivesItsPathAndADroppedFileItsFolder)
{
    test::TempDir dir;
    test::writeFile(dir / "shop/GLOBAL/WINKEL.DAT", "x");
    struct DropTarget : FolderEdit
    {
        using FolderEdit::dropEvent; // as the file manager's drop would reach it
    } edit;
    const auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        edit.dropEvent(&event);
        return edit.text();
    };
    EXPECT_EQ(drop(dir / "shop"), QString::fromStdString(dir / "shop"));
    EXPECT_EQ(drop(dir / "shop/GLOBAL/WINKEL.DAT"), QString::fromStdString(dir / "shop/GLOBAL"));
}

TEST(Controls, TheBarMirrorsTheWizardsProgress)
{
    FormWindow window;
    QProgressBar* bar = window.ProgressBar;
    wizard::TfrmMain& form = window.form();
    const auto read = net::TWorkMode::wmRead;
    form.IdHTTPWorkBegin(form.IdHTTP, read, 5000);
    form.IdHTTPWork(form.IdHTTP, read, 1200);
    EXPECT_EQ(bar->maximum(), 5000);
    EXPECT_EQ(bar->value(), 1200);
    form.IdHTTPWork(form.IdHTTP, read, 7000); // past the maximum: shown full
    EXPECT_EQ(bar->value(), 5000);
    form.ZipMasterTotalProgress(form.ZipMaster, 0, 101); // an unpacking shows its percentage
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
}

// The Proxy page opens with the system's proxy checked and filled in; the user may still change it.
TEST(ProxyPage, OpensWithTheSystemsProxy)
{
    FormWindow window;
    window.form().SystemProxyLookup = [](const std::string&) {
        return net::SystemProxy{"proxy.lan", 3128, "the environment variable http_proxy"};
    };
    window.show();
    window.btNEXT->click();
    EXPECT_FALSE(window.PROXY_USE->isChecked());
    window.btNEXT->click();
    EXPECT_TRUE(window.PROXY_USE->isChecked());
    EXPECT_EQ(window.PROXY_SERVER->text(), QStringLiteral("proxy.lan"));
    EXPECT_EQ(window.PROXY_POORT->text(), QStringLiteral("3128"));
    window.PROXY_USE->setChecked(false);
    EXPECT_FALSE(window.readFields().proxyUse);
}

// Every text lies inside the window, and a text that wraps shows all its lines in its box: the Abort page's last
// sentence too, which runs past the window's edge on one line.
TEST(PageTexts, EveryTextFitsInsideTheWindow)
{
    FormWindow window;
    window.show();
    const QRect page = window.Notebook1->rect();
    for (const wizard::ControlData& data : wizard::formControls()) {
        if (data.kind != wizard::ControlKind::Body && data.kind != wizard::ControlKind::Heading &&
            data.kind != wizard::ControlKind::Warning)
            continue;
        SCOPED_TRACE(data.name);
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(data.name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(page.contains(label->geometry())) << label->geometry().right() << " > " << page.right();
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
    }
    const auto* last = window.findChild<QLabel*>(QStringLiteral("Label29"));
    EXPECT_TRUE(last->wordWrap());
}
