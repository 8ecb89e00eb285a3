#include "ui/database_menu.h"

#include <memory>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "app/globals.h"
#include "ui/main_frame.h"
#include "ui/server_dialog.h"

namespace ui {

namespace {

QString server_name(const ServerConnection& connection) {
    return QStringLiteral("PostgreSQL ") + QString::fromStdString(describe(connection));
}

// A menu entry's text: "&1 …", with the ampersands of the name shown as written.
QString entry_text(std::size_t index, const QString& name) {
    QString shown = name;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(shown) : shown;
}

}  // namespace

DatabaseMenu::DatabaseMenu(MainFrame& frame, QString settings_file)
    : QObject(&frame),
      m_frame{frame},
      m_settings_file{std::move(settings_file)},
      m_server{new QAction(tr("连接服务器(&S)…"), this)},
      m_recent{new QMenu(tr("最近打开(&R)"), &frame)} {
    m_server->setObjectName(QStringLiteral("action_connect_server"));
    m_recent->setObjectName(QStringLiteral("menu_recent_databases"));
    connect(m_server, &QAction::triggered, this, [this] { (void)ask_for_server(); });

    // The frame's first menu is 文件; the entries go after 打开数据库…, before its first
    // separator.
    const QList<QAction*> menus = frame.menuBar()->actions();
    QMenu* file = menus.isEmpty() ? nullptr : menus.front()->menu();
    if (file != nullptr) {
        QAction* before = nullptr;
        for (QAction* a : file->actions()) {
            if (a->isSeparator()) {
                before = a;
                break;
            }
        }
        file->insertAction(before, m_server);
        file->insertMenu(before, m_recent);
    }
    fill_recent_menu();

    // Files opened through 打开数据库… are noted too.
    auto open = frame.open_database;
    frame.open_database = [this, open](const QString& path) {
        const QString reason =
            open ? open(path)
                 : QString::fromStdString(connect_database(sqlite_database(path.toStdString())));
        if (reason.isEmpty()) note_used({RecentDatabase::Kind::file, path.toStdString()});
        return reason;
    };
}

std::unique_ptr<QSettings> DatabaseMenu::settings() const {
    if (m_settings_file.isEmpty()) return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_settings_file, QSettings::IniFormat);
}

std::vector<RecentDatabase> DatabaseMenu::recent() const {
    return load_recent(*settings());
}

void DatabaseMenu::note_used(const RecentDatabase& entry) {
    const auto s = settings();
    save_recent(*s, ui::note_used(load_recent(*s), entry));
    fill_recent_menu();
}

void DatabaseMenu::fill_recent_menu() {
    // The entry being triggered may be the one that asks for this: the old entries leave the
    // menu now and are deleted once the event that triggered them is over.
    for (QAction* a : m_recent->actions()) {
        m_recent->removeAction(a);
        a->deleteLater();
    }
    const auto list = recent();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RecentDatabase& entry = list[i];
        QString name = QString::fromStdString(entry.location);
        if (entry.kind == RecentDatabase::Kind::server) {
            if (const auto parsed = parse_conninfo(entry.location)) name = server_name(*parsed);
        }
        QAction* a = m_recent->addAction(entry_text(i, name));
        a->setToolTip(QString::fromStdString(entry.location));
        connect(a, &QAction::triggered, this, [this, entry] { (void)open_recent(entry); });
    }
    if (!list.empty()) {
        m_recent->addSeparator();
        QAction* clear = m_recent->addAction(tr("清除列表(&C)"));
        clear->setObjectName(QStringLiteral("action_clear_recent"));
        connect(clear, &QAction::triggered, this, [this] {
            save_recent(*settings(), {});
            fill_recent_menu();
        });
    }
    m_recent->setEnabled(!list.empty());
}

ServerDialog* DatabaseMenu::ask_for_server(const std::optional<ServerConnection>& fill) {
    if (!m_dialog) {
        // Set up through the new pointer itself: GCC at -O3 cannot see that the QPointer holds it.
        auto* dialog = new ServerDialog(&m_frame);
        m_dialog = dialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->connect_to = [this](const ServerConnection& c, const QString& password) {
            return connect_server(c, password);
        };
        if (!fill) {
            const auto list = recent();
            for (const RecentDatabase& entry : list) {
                if (entry.kind != RecentDatabase::Kind::server) continue;
                if (const auto parsed = parse_conninfo(entry.location))
                    m_dialog->set_connection(*parsed);
                break;
            }
        }
    }
    if (fill) m_dialog->set_connection(*fill);
    m_dialog->open();
    m_dialog->raise();
    return m_dialog;
}

QString DatabaseMenu::connect_server(const ServerConnection& connection, const QString& password) {
    const std::string full = conninfo_with_password(connection, password.toStdString());
    // The server is tried on a connection of its own first, so that one that cannot be used
    // never costs the program the database it has.
    const ServerProbe probe = probe_server(full);
    if (!probe.ok) {
        return probe.detail.isEmpty() ? probe.message
                                      : probe.message + QLatin1Char('\n') + probe.detail;
    }
    const host::ConnectParams before = app::sqlca.params;
    const bool had = app::sqlca.connected();
    DatabaseChoice choice = postgresql_database(with_connect_timeout(full));
    choice.display_name = server_name(connection).toStdString();
    const std::string reason = connect_database(choice);
    if (!reason.empty()) {
        if (had) (void)connect_database({before, {}});
        return tr("无法连接服务器。") + QLatin1Char('\n') + QString::fromStdString(reason);
    }
    m_frame.set_database_name(QString::fromStdString(choice.display_name));
    // Connected as a superuser: said here too, not only at the program's start.
    m_frame.report_database_notice(QString::fromStdString(app::sqlca.notice()));
    note_used({RecentDatabase::Kind::server, conninfo(connection)});
    return {};
}

bool DatabaseMenu::open_recent(const RecentDatabase& entry) {
    if (entry.kind == RecentDatabase::Kind::file) {
        return m_frame.open_database_file(QString::fromStdString(entry.location));
    }
    std::string error;
    const auto parsed = parse_conninfo(entry.location, &error);
    if (!parsed) return false;
    const QString reason = connect_server(*parsed, {});
    if (reason.isEmpty()) return true;
    // Perhaps a password is wanted: the dialog comes filled, with the reason.
    ServerDialog* dialog = ask_for_server(*parsed);
    dialog->show_result(false, tr("没有连接：程序仍使用原来的数据库。"), reason);
    return false;
}

std::optional<DatabaseChoice> DatabaseMenu::last_used() const {
    const auto list = recent();
    if (list.empty()) return std::nullopt;
    return choice_of(list.front());
}

DatabaseChoice DatabaseMenu::choice_of(const RecentDatabase& entry) {
    if (entry.kind == RecentDatabase::Kind::file) return sqlite_database(entry.location);
    DatabaseChoice choice = postgresql_database(with_connect_timeout(entry.location));
    if (const auto parsed = parse_conninfo(entry.location))
        choice.display_name = server_name(*parsed).toStdString();
    return choice;
}

}  // namespace ui
