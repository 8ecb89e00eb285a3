#pragma once

// The frame's database entries beside 打开数据库…: 连接服务器… (a PostgreSQL server through
// ServerDialog) and 最近打开 (the databases used lately, newest first). Every database the
// program switches to through the frame is noted there; a failed switch leaves the program on
// the database it had.

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/database.h"
#include "ui/recent_databases.h"
#include "ui/server_connection.h"

class QAction;
class QMenu;
class QSettings;

namespace ui {

class MainFrame;
class ServerDialog;

class DatabaseMenu final : public QObject {
    Q_OBJECT

  public:
    // Adds the entries to the frame's 文件 menu. The frame's open_database hook, when set, is
    // kept and the files it opens are noted. `settings_file` names an INI file for the list;
    // empty: the program's settings in their usual place.
    explicit DatabaseMenu(MainFrame& frame, QString settings_file = {});

    [[nodiscard]] QMenu* recent_menu() const { return m_recent; }
    [[nodiscard]] QAction* server_action() const { return m_server; }

    // 连接服务器…: opens the dialog (filled with `fill` when given) and returns it.
    ServerDialog* ask_for_server(const std::optional<ServerConnection>& fill = std::nullopt);
    // Switches the program to the server; returns the reason in words when it cannot ("" on
    // success), and then the program stays on the database it had.
    QString connect_server(const ServerConnection& connection, const QString& password);
    // Opens a database of the list; a server that cannot be reached opens the dialog, filled.
    bool open_recent(const RecentDatabase& entry);

    [[nodiscard]] std::vector<RecentDatabase> recent() const;
    void note_used(const RecentDatabase& entry);

    // What the program opens at its start when it is told no database: the one used last.
    [[nodiscard]] std::optional<DatabaseChoice> last_used() const;
    // The choice that opens an entry of the list (a server without a password).
    [[nodiscard]] static DatabaseChoice choice_of(const RecentDatabase& entry);

  private:
    [[nodiscard]] std::unique_ptr<QSettings> settings() const;
    void fill_recent_menu();

    MainFrame& m_frame;
    QString m_settings_file;
    QAction* m_server;
    QMenu* m_recent;
    QPointer<ServerDialog> m_dialog;
};

}  // namespace ui
