/*
 * Provides the server connection dialog and the probe it runs. The form's fields map onto
 * ServerConnection one to one; options the form has no field for ride along in m_others from
 * set_connection to connection(). Test builds a connection string with the typed password and
 * calls probe_server, which parses it, opens a PostgreSQL connection with a timeout and checks for
 * the base-info table; Connect hands the fields and password to the connect_to callback and closes
 * only when it returns an empty reason. Results appear in a label that stays hidden until first
 * used.
 */
#include "ui/server_dialog.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/demo_database.h"
#include "app/schema.h"
#include "host/db/connection.h"

namespace ui {

namespace {

QString trimmed(const QString& text) {
    return text.trimmed();
}

}  // namespace

ServerProbe probe_server(const std::string& conninfo) {
    std::string error;
    // Parsing first reports libpq's own reason for a malformed string instead of a failed
    // connection attempt.
    if (!parse_conninfo(conninfo, &error)) {
        return {false, QCoreApplication::translate("ui::ServerDialog", "连接参数有误。"),
                QString::fromStdString(error)};
    }
    try {
        // The timeout makes a server that does not answer fail after 10 seconds rather than hold
        // the dialog indefinitely.
        const auto connection = host::db::open_postgresql(with_connect_timeout(conninfo));
        // A reachable server without the table is still a failure, with the table's name in the
        // message and no detail.
        if (!app::holds_baseinfo_table(*connection)) {
            return {false,
                    QCoreApplication::translate(
                        "ui::ServerDialog", "已连接到服务器，但这个数据库中没有职工基本信息表 %1。")
                        .arg(QString::fromUtf8(app::baseinfo_table.data(),
                                               static_cast<qsizetype>(app::baseinfo_table.size()))),
                    {}};
        }
    } catch (const std::exception& e) {
        // The exception's text becomes the detail line, trimmed of surrounding whitespace and
        // newlines.
        QString detail = QString::fromStdString(e.what()).trimmed();
        return {false, QCoreApplication::translate("ui::ServerDialog", "无法连接服务器。"), detail};
    }
    return {
        true, QCoreApplication::translate("ui::ServerDialog", "连接成功：服务器可以使用。"), {}};
}

ServerDialog::ServerDialog(QWidget* parent)
    : QDialog(parent),
      m_service{new QLineEdit(this)},
      m_host{new QLineEdit(this)},
      m_port{new QLineEdit(this)},
      m_dbname{new QLineEdit(this)},
      m_user{new QLineEdit(this)},
      m_password{new QLineEdit(this)},
      m_result{new QLabel(this)},
      m_test{new QPushButton(tr("测试连接(&T)"), this)},
      m_connect{new QPushButton(tr("连接(&C)"), this)} {
    setObjectName(QStringLiteral("server_dialog"));
    setWindowTitle(tr("连接服务器"));
    m_service->setObjectName(QStringLiteral("server_service"));
    m_host->setObjectName(QStringLiteral("server_host"));
    m_port->setObjectName(QStringLiteral("server_port"));
    m_dbname->setObjectName(QStringLiteral("server_dbname"));
    m_user->setObjectName(QStringLiteral("server_user"));
    m_password->setObjectName(QStringLiteral("server_password"));
    m_result->setObjectName(QStringLiteral("server_result"));
    m_test->setObjectName(QStringLiteral("server_test"));
    m_connect->setObjectName(QStringLiteral("server_connect"));

    m_service->setPlaceholderText(tr("可不填：pg_service.conf 中的服务名"));
    m_host->setPlaceholderText(QStringLiteral("localhost"));
    m_port->setPlaceholderText(QStringLiteral("5432"));
    // The validator checks typed text against 1 to 65535; an empty field leaves the port out of
    // the connection string.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("不填时使用 ~/.pgpass"));
    m_password->setToolTip(tr("密码只用于这次连接，程序不保存它。"));
    m_result->setWordWrap(true);
    // Selectable so an error text can be copied.
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(tr("服务(&V)："), m_service);
    form->addRow(tr("主机(&H)："), m_host);
    form->addRow(tr("端口(&P)："), m_port);
    form->addRow(tr("数据库(&D)："), m_dbname);
    form->addRow(tr("用户(&U)："), m_user);
    form->addRow(tr("密码(&W)："), m_password);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_test, QDialogButtonBox::ActionRole);
    // Accept role places the button, but its click goes to accept_connection, which alone decides
    // whether the dialog closes.
    buttons->addButton(m_connect, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("server_cancel"));
    // Enter in any field presses Connect.
    m_connect->setDefault(true);
    connect(m_test, &QPushButton::clicked, this, [this] { test_connection(); });
    connect(m_connect, &QPushButton::clicked, this, [this] { accept_connection(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_result);
    layout->addWidget(buttons);
    // Hidden until the first result, so result_text returns empty before any test or failed
    // connect.
    m_result->hide();
    // Wide enough for a host name and the placeholders.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void ServerDialog::set_connection(const ServerConnection& connection) {
    m_service->setText(QString::fromStdString(connection.service));
    m_host->setText(QString::fromStdString(connection.host));
    m_port->setText(QString::fromStdString(connection.port));
    m_dbname->setText(QString::fromStdString(connection.dbname));
    m_user->setText(QString::fromStdString(connection.user));
    // Options the form cannot show are kept so connection() returns them unchanged; the password
    // field is left alone.
    m_others = connection.others;
}

ServerConnection ServerDialog::connection() const {
    ServerConnection c;
    // Trimmed so stray spaces do not turn into quoted values in the connection string.
    c.service = trimmed(m_service->text()).toStdString();
    c.host = trimmed(m_host->text()).toStdString();
    c.port = trimmed(m_port->text()).toStdString();
    c.dbname = trimmed(m_dbname->text()).toStdString();
    c.user = trimmed(m_user->text()).toStdString();
    c.others = m_others;
    return c;
}

QString ServerDialog::password() const {
    // Returned as typed, spaces included, unlike the other fields.
    return m_password->text();
}

void ServerDialog::show_result(bool ok, const QString& message, const QString& detail) {
    // The detail, when there is one, goes on a second line below the message.
    m_result->setText(detail.isEmpty() ? message : message + QLatin1Char('\n') + detail);
    m_result->setStyleSheet(ok ? QStringLiteral("color: #006000;")
                               : QStringLiteral("color: #a00000;"));
    m_result->show();
    // The dialog grows to show the whole text, detail included.
    layout()->activate();
    // Only the height grows; a shorter text never shrinks the dialog.
    resize(width(), std::max(height(), sizeHint().height()));
}

QString ServerDialog::result_text() const {
    return m_result->isHidden() ? QString{} : m_result->text();
}

void ServerDialog::test_connection() {
    // Shown first and painted by processEvents below, so the user sees the attempt before the
    // blocking probe starts.
    show_result(true, tr("正在连接服务器…"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    const ServerProbe probe =
        probe_server(conninfo_with_password(connection(), password().toStdString()));
    QApplication::restoreOverrideCursor();
    show_result(probe.ok, probe.message, probe.detail);
}

void ServerDialog::accept_connection() {
    // Without a callback the Connect button does nothing and the dialog stays open.
    if (!connect_to) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty reason means the connection was made.
    const QString reason = connect_to(connection(), password());
    QApplication::restoreOverrideCursor();
    if (reason.isEmpty()) {
        // Cleared before closing so the password does not stay in the widget.
        m_password->clear();
        accept();
        return;
    }
    // On failure the dialog stays open with the callback's reason as detail.
    show_result(false, tr("没有连接：程序仍使用原来的数据库。"), reason);
}

}  // namespace ui
