#pragma once

// 连接服务器: the dialog that asks for a PostgreSQL server (host, port, database, user, or a
// service of libpq's service file) and a password for this connection only. 测试连接 tries the
// server and says in words what happened; 连接 hands the connection to `connect_to`, which
// switches the program to it, and closes the dialog when that worked.

#include <functional>
#include <string>

#include <QDialog>
#include <QString>

#include "ui/server_connection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// What trying a server found: whether the program can work with it, a sentence for the clerk,
// and the server library's own text (empty when none).
struct ServerProbe {
    bool ok = false;
    QString message;
    QString detail;
};

// Connects to the server on a connection of its own (the program's connection is not
// touched) and looks for the employee-record table.
[[nodiscard]] ServerProbe probe_server(const std::string& conninfo);

class ServerDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit ServerDialog(QWidget* parent = nullptr);

    void set_connection(const ServerConnection& connection);
    [[nodiscard]] ServerConnection connection() const;
    [[nodiscard]] QString password() const;

    // 连接: makes the connection the program's; returns the reason in words when it cannot
    // ("" on success).
    std::function<QString(const ServerConnection& connection, const QString& password)> connect_to;

    // Shows a result under the fields: a sentence and, on a second line, the detail.
    void show_result(bool ok, const QString& message, const QString& detail = {});
    [[nodiscard]] QString result_text() const;

  private:
    void test_connection();
    void accept_connection();

    QLineEdit* m_service;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_dbname;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_result;
    QPushButton* m_test;
    QPushButton* m_connect;
    // Options given beyond the fields (from a remembered connection), kept as they were.
    std::vector<std::pair<std::string, std::string>> m_others;
};

}  // namespace ui
