#include "backoffice_import/RetaguardaPackage.h"

#include "backoffice_import/PackageArchive.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "core/TemporaryFolders.h"
#include "core/WorkerTask.h"
#include "service/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <mutex>
#include <qcorofuture.h>

namespace {

// Carries "entry i begins" from the writing thread to the caller's event loop. The caller
// detaches it when its coroutine ends, so a late notice never reaches a finished caller.
class EntryRelay {
public:
    explicit EntryRelay(std::function<void(int)> deliver)
        : m_receiver(new QObject)
        , m_deliver(std::move(deliver)) {}

    // Writing thread.
    void post(int index) {
        // Held across test and queueing, since detach() on the other thread could delete the
        // receiver in between.
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(
                m_receiver, [this, index] { m_deliver(index); }, Qt::QueuedConnection);
    }

    // Caller's thread: delivers the notices already posted.
    void flush() { QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall); }

    // Caller's thread. Deleting the receiver drops the notices not yet delivered.
    void detach() {
        std::lock_guard lock(m_mutex);
        delete m_receiver;
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    // Belongs to the thread that built the relay, so queued calls run there; null after detach().
    QObject *m_receiver;
    std::function<void(int)> m_deliver;
};

struct DetachOnExit {
    std::shared_ptr<EntryRelay> relay;
    ~DetachOnExit() { relay->detach(); }
};

} // namespace

RetaguardaPackage buildRetaguardaPackage(const QStringList &files,
                                         const std::function<void(int index)> &entryStarted) {
    // Also removes the packages of earlier runs of a program that was ended during an upload.
    const TemporaryFolderKind &kind = temporary_folders::retaguardaPackage();
    QString error;
    const QString directory = temporary_folders::create(kind, &error);
    if (directory.isEmpty())
        throw Failure::program(
            QStringLiteral("Nao foi possivel criar a pasta temporaria do pacote: %1").arg(error));

    RetaguardaPackage package;
    package.directory = QDir::toNativeSeparators(directory);
    package.path = joinLocalPath(package.directory, kind.files.constFirst());
    try {
        writePackageArchive(package.path, files, entryStarted);
    } catch (...) {
        deleteRetaguardaPackage(package);
        throw;
    }
    package.size = QFileInfo(package.path).size();
    return package;
}

QCoro::Task<RetaguardaPackage> createRetaguardaPackage(
    QStringList files, std::function<void(int index, int count, const QString &bareName)> onEntry) {
    QStringList names;
    for (const QString &file : files)
        names.append(QFileInfo(file).fileName());
    auto relay = std::make_shared<EntryRelay>([onEntry = std::move(onEntry), names](int index) {
        if (onEntry)
            onEntry(index, int(names.size()), names.at(index));
    });
    DetachOnExit detach{relay};

    QFuture<RetaguardaPackage> future = QtConcurrent::run([files, relay] {
        return buildRetaguardaPackage(files, [relay](int index) { relay->post(index); });
    });
    RetaguardaPackage package = co_await awaitWorker(std::move(future));
    relay->flush();
    co_return package;
}

void deleteRetaguardaPackage(const RetaguardaPackage &package) {
    if (!package.path.isEmpty())
        QFile::remove(package.path);
    // Only an empty directory goes: never more than what the package put there.
    if (!package.directory.isEmpty())
        QDir().rmdir(package.directory);
}
