#pragma once

// 文件→连接服务器…: a PostgreSQL server given by host, port, database and user. A password typed
// here is used for this connection only and never stored; without one libpq looks in the
// user's ~/.pgpass, and a service name reads the rest from the service file. 测试连接 tries
// the server and says in words what it found.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace ui {

// The fields of a server connection, as the dialog shows them.
struct ServerFields {
    QString service;
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;  // never stored
};

// The libpq connection string of the fields: only the fields given, each value quoted as libpq
// reads it. `with_password` false leaves the password out (what is remembered and shown).
[[nodiscard]] QString conninfo_of(const ServerFields& f, bool with_password = true);
// The fields of a connection string made by conninfo_of (the password is never in it).
[[nodiscard]] ServerFields fields_of(const QString& conninfo);

class ServerDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit ServerDialog(QWidget* parent = nullptr);

    void set_fields(const ServerFields& f);
    [[nodiscard]] ServerFields fields() const;

    // 测试连接: tries the server (a connection of its own; the database in use stays) and shows
    // the outcome under the fields. Returns whether the server can be used.
    bool test_connection();
    [[nodiscard]] QString outcome() const;

  private:
    QLineEdit* m_service;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_outcome;
};

}  // namespace ui
