/*
 * Gets source paths from a picker, copies the acceptable ones into the private store and reports
 * the outcome through the main queue. pick() drives this: the subclass's choose() supplies the
 * paths, importPicked() filters and copies them, and an empty list means the user cancelled.
 * shared() gives the installed picker, or a static Qt one when there is none.
 */
#include "FilePicker.h"

#include "PrivateFileStore.h"
#include "Scheduler.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace NimbraPro {

namespace {
FilePicker *installedPicker = nullptr;

bool matchesAny(const QString &fileName, const QStringList &patterns)
{
    if (patterns.isEmpty())
        return true;
    // QDir::match ignores case, so the pattern *.jpg also takes PHOTO.JPG.
    return QDir::match(patterns, fileName);
}
} // namespace

FilePicker::~FilePicker()
{
    // A picker that has been replaced since must not uninstall its successor.
    if (installedPicker == this)
        installedPicker = nullptr;
}

void FilePicker::pick(QWidget *parent, const PickerRequest &request, Completion completion)
{
    // All copies of the callback share this one completion. It is emptied before it runs, so a
    // second answer from choose() finds nothing to call.
    auto shared = std::make_shared<Completion>(std::move(completion));
    choose(parent, request, [request, shared](const QStringList &sources) {
        PickerResult result = sources.isEmpty() ? PickerResult { {}, true, {} } : importPicked(request, sources);
        // Never inside pick(), whatever the implementation does.
        MainQueue::async([shared, result] {
            if (*shared)
                std::exchange(*shared, nullptr)(result);
        });
    });
}

PickerResult FilePicker::importPicked(const PickerRequest &request, const QStringList &sources)
{
    PickerResult result;
    const QStringList allowed = patterns(request.nameFilters);
    // The cut comes before the filter: for a.txt and b.png with the pattern *.png, a single pick
    // refuses a.txt and never tries b.png.
    const QStringList picked = request.allowsMultiple ? sources : sources.mid(0, 1);
    for (const QString &source : picked) {
        if (!matchesAny(QFileInfo(source).fileName(), allowed)) {
            // A refusal does not end the loop, so a result can hold copies and an error together;
            // after several failures the last message stays.
            result.error = QStringLiteral("not a file of the kind asked for: %1").arg(QFileInfo(source).fileName());
            continue;
        }
        QString error;
        if (std::optional<QString> copy = PrivateFileStore::shared().importFile(source, &error))
            result.paths.append(*copy);
        else
            result.error = error;
    }
    return result;
}

QString FilePicker::standardFolder(PickerKind kind)
{
    QStandardPaths::StandardLocation location = QStandardPaths::PicturesLocation;
    if (kind == PickerKind::Video)
        location = QStandardPaths::MoviesLocation;
    else if (kind == PickerKind::Document)
        location = QStandardPaths::DownloadLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QStringList FilePicker::patterns(const QStringList &nameFilters)
{
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)"));
    QStringList result;
    for (const QString &filter : nameFilters) {
        const QRegularExpressionMatch match = inParentheses.match(filter);
        // A filter without parentheses is read as a bare pattern list.
        const QString list = match.hasMatch() ? match.captured(1) : filter;
        for (const QString &pattern : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // One catch-all pattern lifts the restriction for all filters, since matchesAny()
            // takes an empty list as any file.
            if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
                return {};
            result.append(pattern);
        }
    }
    return result;
}

FilePicker &FilePicker::shared()
{
    static QtFilePicker qtPicker;
    return installedPicker ? *installedPicker : static_cast<FilePicker &>(qtPicker);
}

void FilePicker::install(FilePicker *picker)
{
    installedPicker = picker;
}

void QtFilePicker::choose(QWidget *parent, const PickerRequest &request, std::function<void(const QStringList &)> done)
{
    // reject() emits finished at once, so the earlier request gets its empty list before the new
    // dialog is made.
    if (m_dialog)
        m_dialog->reject(); // one picker at a time; the earlier one counts as cancelled
    QString folder = request.startFolder;
    if (folder.isEmpty())
        folder = QFileInfo(defaultFolder).isDir() ? defaultFolder : standardFolder(request.kind);
    auto *dialog = new QFileDialog(parent, request.title, folder);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("filePickerDialog"));
    // The dialog is deleted after closing, so the selection is read while finished is handled.
    QObject::connect(dialog, &QDialog::finished, dialog,
        [dialog, done](int result) { done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList()); });
    m_dialog = dialog;
    dialog->open();
}

void FakeFilePicker::choose(QWidget *, const PickerRequest &request, std::function<void(const QStringList &)> done)
{
    requests.append(request);
    // Answers while pick() is still running; the queue step there delays the completion.
    done(fixtureFiles);
}

} // namespace NimbraPro
