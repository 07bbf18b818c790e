// A folder field with completion, drop and a browse button
#include "ui/FolderEdit.h"

#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"

#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>

namespace kestrun::ui {

namespace {

// Suggests existing folders for text in the wizard's form ("C:\VELOR07\...") as well as for native paths:
// the typed text is looked up where it lies on the native file system, and a suggestion is shown in the form
// the user typed.
class FolderCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    QStringList splitPath(const QString& path) const override
    {
        m_driveForm = path.size() >= 2 && path.at(1) == QLatin1Char(':');
        return QCompleter::splitPath(QString::fromStdString(platform::toNative(path.toStdString())));
    }
    QString pathFromIndex(const QModelIndex& index) const override
    {
        const QString native = QCompleter::pathFromIndex(index);
        return m_driveForm ? QString::fromStdString(platform::toWindowsForm(native.toStdString())) : native;
    }

private:
    mutable bool m_driveForm = false;
};

} // namespace

FolderEdit::FolderEdit(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_browse(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_browse);
    m_browse->setText(QStringLiteral("..."));
    m_browse->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    setAcceptDrops(true);
    m_edit->setAcceptDrops(false); // drops go to the whole field, which turns files into their folder

    auto* folders = new QFileSystemModel(this);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto* completer = new FolderCompleter(folders, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_edit->setCompleter(completer);

    browseDialog = [](QWidget* owner, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, QString(), start,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    connect(m_browse, &QToolButton::clicked, this, &FolderEdit::browse);
}

QString FolderEdit::text() const
{
    return m_edit->text();
}

void FolderEdit::setText(const QString& text)
{
    m_edit->setText(text);
}

QLineEdit* FolderEdit::edit() const
{
    return m_edit;
}

QToolButton* FolderEdit::browseButton() const
{
    return m_browse;
}

void FolderEdit::browse()
{
    const std::string current = text().toStdString();
    QString start;
    if (!current.empty() && platform::directoryExists(current))
        start = QString::fromStdString(platform::toNative(current));
    const QString chosen = browseDialog(window(), start);
    if (!chosen.isEmpty())
        takeNativeFolder(chosen);
}

void FolderEdit::takeNativeFolder(const QString& nativeFolder)
{
    m_edit->setText(QString::fromStdString(platform::toWindowsForm(QDir::cleanPath(nativeFolder).toStdString())));
}

void FolderEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void FolderEdit::dropEvent(QDropEvent* event)
{
    const QFileInfo dropped(event->mimeData()->urls().first().toLocalFile());
    takeNativeFolder(dropped.isDir() ? dropped.absoluteFilePath() : dropped.absolutePath());
    event->acceptProposedAction();
}

} // namespace kestrun::ui
