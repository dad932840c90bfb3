#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace NimbraPro {

// What the user is asked to pick; the kind decides the folder the picker opens in.
enum class PickerKind {
    Image, // the pictures folder (gallery images)
    Video, // the videos folder
    Document, // the downloads folder (PDF and scans)
};

struct PickerRequest
{
    PickerKind kind = PickerKind::Image;
    // Qt name filters, e.g. "Documents (*.pdf *.png *.jpg *.jpeg *.heic)". A picked file must
    // match one of their patterns; empty: any file.
    QStringList nameFilters;
    bool allowsMultiple = false;
    QString title;
    // Empty: the standard folder of the kind.
    QString startFolder;
};

struct PickerResult
{
    QStringList paths; // copies in the PrivateFileStore, in the order picked
    bool cancelled = false;
    QString error; // set when a picked file was refused or could not be copied

    bool isEmpty() const { return paths.isEmpty(); }
};

// Lets the user pick files from the device. Whatever is picked is copied into the
// PrivateFileStore, and only those copies are handed on: the kit never reads the user's
// own files again. The completion runs once, on the main thread, never inside pick().
class FilePicker
{
public:
    using Completion = std::function<void(const PickerResult &)>;

    virtual ~FilePicker(); // uninstalls itself when installed

    void pick(QWidget *parent, const PickerRequest &request, Completion completion);

    // The standard folder of a kind (pictures, videos, downloads), or the home folder.
    static QString standardFolder(PickerKind kind);
    // The file patterns of a set of name filters ("Images (*.png *.jpg)" gives *.png, *.jpg).
    static QStringList patterns(const QStringList &nameFilters);

    // The installed picker, or the Qt one.
    static FilePicker &shared();
    // Installs a picker (not owned), for tests; nullptr restores the Qt picker.
    static void install(FilePicker *picker);

protected:
    // Lets the user choose; `done` gets the chosen source paths, empty when cancelled.
    virtual void choose(QWidget *parent, const PickerRequest &request, std::function<void(const QStringList &)> done)
        = 0;

private:
    static PickerResult importPicked(const PickerRequest &request, const QStringList &sources);
};

// A non-native QFileDialog, window-modal over the parent.
class QtFilePicker final : public FilePicker
{
public:
    // Where a request without a start folder opens; empty (the default): the kind's standard
    // folder. A folder that does not exist is not used.
    QString defaultFolder;

    // The dialog open at the moment, for tests that drive it.
    QFileDialog *openDialog() const { return m_dialog; }

protected:
    void choose(QWidget *parent, const PickerRequest &request, std::function<void(const QStringList &)> done) override;

private:
    QPointer<QFileDialog> m_dialog;
};

// Hands back fixture files as if the user had picked them (or cancels), and records the
// requests.
class FakeFilePicker final : public FilePicker
{
public:
    QStringList fixtureFiles; // what the "user" picks; empty: cancels
    QList<PickerRequest> requests;

protected:
    void choose(QWidget *parent, const PickerRequest &request, std::function<void(const QStringList &)> done) override;
};

} // namespace NimbraPro
