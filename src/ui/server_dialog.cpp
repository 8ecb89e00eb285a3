#include "ui/server_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/database.h"

namespace ui {

namespace {

// A value as libpq reads it: in single quotes, with a quote or backslash escaped.
QString quoted(const QString& v) {
    QString out = QStringLiteral("'");
    for (const QChar c : v) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('\'');
}

}  // namespace

QString conninfo_of(const ServerFields& f, bool with_password) {
    QStringList parts;
    const auto add = [&parts](const char* key, const QString& value) {
        if (!value.isEmpty()) parts << QLatin1String(key) + QLatin1Char('=') + quoted(value);
    };
    add("service", f.service);
    add("host", f.host);
    if (!f.host.isEmpty() || f.port != 5432) add("port", QString::number(f.port));
    add("dbname", f.database);
    add("user", f.user);
    if (with_password) add("password", f.password);
    return parts.join(QLatin1Char(' '));
}

ServerFields fields_of(const QString& conninfo) {
    ServerFields f;
    static const QRegularExpression pair(QStringLiteral(R"((\w+)='((?:[^'\\]|\\.)*)')"));
    for (auto it = pair.globalMatch(conninfo); it.hasNext();) {
        const auto m = it.next();
        QString value = m.captured(2);
        value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        const QString key = m.captured(1);
        if (key == QLatin1String("service")) f.service = value;
        if (key == QLatin1String("host")) f.host = value;
        if (key == QLatin1String("port")) f.port = value.toInt();
        if (key == QLatin1String("dbname")) f.database = value;
        if (key == QLatin1String("user")) f.user = value;
    }
    return f;
}

ServerDialog::ServerDialog(QWidget* parent)
    : QDialog(parent),
      m_service{new QLineEdit(this)},
      m_host{new QLineEdit(this)},
      m_port{new QSpinBox(this)},
      m_database{new QLineEdit(this)},
      m_user{new QLineEdit(this)},
      m_password{new QLineEdit(this)},
      m_outcome{new QLabel(this)} {
    setObjectName(QStringLiteral("server_dialog"));
    setWindowTitle(tr("连接服务器"));
    m_host->setObjectName(QStringLiteral("host"));
    m_port->setObjectName(QStringLiteral("port"));
    m_database->setObjectName(QStringLiteral("database"));
    m_user->setObjectName(QStringLiteral("user"));
    m_password->setObjectName(QStringLiteral("password"));
    m_service->setObjectName(QStringLiteral("service"));
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_host->setPlaceholderText(tr("本机"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("不填则使用 ~/.pgpass"));
    m_service->setPlaceholderText(tr("可不填"));
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextFormat(Qt::PlainText);

    auto* form = new QFormLayout;
    form->addRow(tr("服务器(&H)："), m_host);
    form->addRow(tr("端口(&O)："), m_port);
    form->addRow(tr("数据库(&D)："), m_database);
    form->addRow(tr("用户(&U)："), m_user);
    form->addRow(tr("密码(&W)："), m_password);
    form->addRow(tr("服务名(&S)："), m_service);
    auto* note = new QLabel(tr("程序不保存密码。"), this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* test = buttons->addButton(tr("测试连接(&T)"), QDialogButtonBox::ActionRole);
    QPushButton* ok = buttons->addButton(tr("连接(&C)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(test, &QPushButton::clicked, this, [this] { (void)test_connection(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_outcome);
    layout->addWidget(buttons);
}

void ServerDialog::set_fields(const ServerFields& f) {
    m_service->setText(f.service);
    m_host->setText(f.host);
    m_port->setValue(f.port);
    m_database->setText(f.database);
    m_user->setText(f.user);
    m_password->setText(f.password);
}

ServerFields ServerDialog::fields() const {
    return {m_service->text().trimmed(),  m_host->text().trimmed(), m_port->value(),
            m_database->text().trimmed(), m_user->text().trimmed(), m_password->text()};
}

bool ServerDialog::test_connection() {
    m_outcome->setText(tr("正在连接…"));
    QCoreApplication::processEvents();
    const std::string reason =
        check_database(postgresql_database(conninfo_of(fields()).toStdString()));
    m_outcome->setText(reason.empty() ? tr("连接成功：服务器上的数据库可以使用。")
                                      : QString::fromStdString(reason));
    return reason.empty();
}

QString ServerDialog::outcome() const {
    return m_outcome->text();
}

}  // namespace ui
