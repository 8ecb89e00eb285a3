/*
 * Keeps the record edit window's unsaved changes through a termination signal and offers them back
 * at the next start. on_termination installs SIGTERM and SIGHUP handlers once; each handler writes
 * one byte into a socket pair, and a QSocketNotifier on the other end runs the stored action on
 * the event loop, where real work is allowed. keep_draft has the desktop hand over typed text,
 * then writes the edit window's changes, record number and database name as JSON. offer_draft
 * reads that file back and, by the answer, reopens the record, removes the file, or leaves it. The
 * two functions share only the path and the JSON layout: "database", "record", and "fields" as
 * [column, text] pairs.
 */
#include "ui/drafts.h"

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "app/app_windows.h"
#include "host/frontend.h"
#include "ui/control_view.h"
#include "ui/desktop.h"

namespace ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The write end of the pipe the signal handler writes one byte into; the notifier on the read
// end turns that into a call on the event loop (a handler may do nothing more than write).
int g_signal_pipe[2] = {-1, -1};
// A function-local static, so the action exists on first use whatever the order of static
// initialisation; each on_termination call replaces it.
std::function<void()>& termination_action() {
    static std::function<void()> action;
    return action;
}

// The result of write is ignored: a handler cannot report it, and one byte already waiting is
// enough to wake the notifier.
extern "C" void note_termination(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

// AppDataLocation is derived from the application's name, so this is called after QApplication is
// named, as main does.
QString default_draft_path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/unsaved-edit.json");
}

// Handing over first matters: text typed into an input that was never left reaches the field
// controls only then, and wf_changes would miss it. With no edit window or no changes it returns
// false before the file is touched.
bool keep_draft(const Desktop& desktop, const QString& path, const QString& database) {
    desktop.hand_over_edits();
    const app::w_05_zginfo_edit_new* edit = app::global::w_05_zginfo_edit_new.get();
    if (edit == nullptr) return false;
    const auto changes = edit->wf_changes();
    if (changes.empty()) return false;
    QJsonArray fields;
    // Each change becomes a two-element array [column, text], in the order wf_changes gives.
    for (const auto& [column, text] : changes) fields.append(QJsonArray{qs(column), qs(text)});
    const QJsonObject draft{{QStringLiteral("database"), database},
                            {QStringLiteral("record"), qs(edit->record_number())},
                            {QStringLiteral("fields"), fields}};
    // The data folder may not exist yet on a first run.
    QDir{}.mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(draft).toJson());
    // QSaveFile replaces `path` only on commit, so a failed write leaves any earlier draft whole;
    // the commit's result is returned.
    return file.commit();
}

bool offer_draft(const QString& path, const QString& database) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject draft = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QString record = draft.value(QStringLiteral("record")).toString();
    const QJsonArray fields = draft.value(QStringLiteral("fields")).toArray();
    // A missing or malformed document parses to an empty object, so its record is empty and the
    // file is deleted.
    if (record.isEmpty() || fields.isEmpty()) {
        QFile::remove(path);  // unreadable: nothing to offer
        return false;
    }
    // A draft of another database stays on disk, untouched, for a start on that database.
    if (draft.value(QStringLiteral("database")).toString() != database) return false;
    std::vector<std::pair<std::string, std::string>> changes;
    QStringList names;
    for (const auto& f : fields) {
        const QJsonArray pair = f.toArray();
        changes.emplace_back(pair.at(0).toString().toStdString(),
                             pair.at(1).toString().toStdString());
        names << pair.at(0).toString();
    }
    // For record 1002 with fields 姓名 and 电话, the text reads "编号 1002 … （姓名、电话）".
    const QString text =
        QObject::tr(
            "上次程序结束时，编号 %1 的记录有未保存的修改（%2）。是否恢复这些修改？\n"
            "恢复后记录在编辑窗口中打开，修改尚未保存。")
            .arg(record, names.join(QStringLiteral("、")));
    const host::Answer answer =
        host::frontend().ask(QObject::tr("恢复未保存的修改").toStdString(), text.toStdString(),
                             QObject::tr("恢复").toStdString(), QObject::tr("放弃").toStdString(),
                             QObject::tr("以后再说").toStdString());
    // 以后再说 (cancel) keeps the file for the next start.
    if (answer == host::Answer::cancel) return false;
    // Removed before reopening for both 恢复 and 放弃, so a restore that fails below is not offered
    // again.
    QFile::remove(path);
    if (answer == host::Answer::no) return false;
    app::w_05_zginfo_edit_new* reopened = nullptr;
    act([&] { reopened = app::reopen_with_changes(record.toStdString(), changes); });
    // A null result means the record could not be reopened with the changes; the person is told,
    // and the draft is already gone.
    if (reopened == nullptr) {
        host::frontend().message(
            QObject::tr("恢复未保存的修改").toStdString(),
            QObject::tr("无法恢复编号 %1 的记录的修改：这条记录已不存在，或修改不能再填入。")
                .arg(record)
                .toStdString());
    }
    return reopened != nullptr;
}

void on_termination(std::function<void()> then) {
    termination_action() = std::move(then);
    // Once the read end is open, the handlers are already installed; only the action is replaced.
    if (g_signal_pipe[0] >= 0) return;
    // SOCK_CLOEXEC keeps the descriptors out of child processes. If creation fails, no handler is
    // installed and the signals keep their default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
    // Parented to the application instance, so this must be called after QApplication exists.
    auto* notifier =
        new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // One byte is read per activation; bytes from further signals keep the notifier active,
        // and the action runs again for each.
        [[maybe_unused]] const ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
        if (termination_action()) termination_action()();
    });
    struct sigaction sa {};
    sa.sa_handler = note_termination;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace ui
