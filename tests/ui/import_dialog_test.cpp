// 文件→导入… driven as a clerk drives it: the file chosen in the file dialog, the options picked
// in the import dialog, 导入 clicked, the progress dialog's 取消 pressed. What was stored is read
// back with the sqlite3 program.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/database.h"
#include "app/demo_database.h"
#include "app/globals.h"
#include "search_sheet_fixture.h"
#include "support/command_output.h"
#include "ui/desktop.h"
#include "ui/import_dialog.h"
#include "ui/main_frame.h"
#include "ui/window_sheet.h"

namespace {

namespace fs = std::filesystem;

// Each case gets its own folder in the temp directory, named by process id and a running case
// number. The folder holds a five-record demo database, opened as the application's database
// before a main frame is made and shown. The helpers write input files into the folder, read the
// table back through the sqlite3 command-line program, and act on widgets found by object name,
// the way a person would.
class ImportDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("trq05-import-dialog-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(++s_case));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        app::DemoOptions o;
        o.records = 5;
        app::build_demo_database(db_path(), o);
        // The cases assume an open database, so a problem opening it stops the case here.
        ASSERT_EQ(app::open_database(app::sqlite_database(db_path().string())).problem, "");
        frame = std::make_unique<ui::MainFrame>();
        frame->resize(1000, 700);
        frame->show();
    }
    void TearDown() override {
        // The frame is destroyed first, so its dialogs are gone before the database is
        // disconnected and the folder removed.
        frame.reset();
        app::sqlca.disconnect();
        fs::remove_all(m_dir);
    }

    fs::path db_path() const { return m_dir / "office.sqlite"; }
    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path p = m_dir / name;
        // Opened in binary mode, so CRLF line ends and GBK bytes reach the file exactly as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // The lines sqlite3 prints for `sql` on the database.
    std::vector<std::string> sqlite(const std::string& sql) const {
        // The database path goes inside shell single quotes and the SQL inside double quotes, so
        // the SQL here uses only single quotes for its literals.
        return trq05_test::command_lines("sqlite3 '" + db_path().string() + "' \"" + sql + "\"");
    }
    std::string count() const {
        const auto lines = sqlite("SELECT count(*) FROM t_05_baseinfo_old");
        // Returns "?" when sqlite3 printed nothing, so a comparison with a real count fails.
        return lines.empty() ? std::string{"?"} : lines.front();
    }

    ui::ImportDialog* open(const fs::path& file) {
        // import_file opens the dialog for a given path without going through the file dialog.
        ui::ImportDialog* d = frame->import_file(QString::fromStdString(file.string()));
        EXPECT_NE(d, nullptr);
        if (d != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        }
        return d;
    }
    template <class W>
    static W* part(QWidget* d, const char* name) {
        // Looked up by object name at any depth. A missing widget is recorded as a failure naming
        // it, and the null is returned for the caller to assert on.
        W* w = d->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        // A disabled button would take the click without doing anything, so being enabled is
        // asserted first.
        ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        // A check box takes the click on its box, at its left end.
        const bool box = qobject_cast<QCheckBox*>(b) != nullptr;
        // For a check box, the click lands 6 pixels from the left edge at mid-height. Any other
        // button takes QTest's default point, its centre.
        QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(6, b->height() / 2) : QPoint());
    }
    // Chinese text typed through the input method, as a clerk types it.
    static void type_chinese(QWidget* w, const QString& text) {
        w->setFocus();
        ui_test::type_through_input_method(w, text);
    }
    // Picks the n-th entry of a combo box with the keyboard, as a person steps through it.
    static void pick(QComboBox* combo, int n) {
        // Each arrow key moves one entry, so every entry between the start and n becomes current
        // in turn, as it would for a person. n must be a valid index, or the loop never ends.
        combo->setFocus();
        while (combo->currentIndex() < n) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > n) QTest::keyClick(combo, Qt::Key_Up);
    }
    // The preview's cell of `column` (a table column's name) in row `row`.
    static QTableWidgetItem* cell(QTableWidget* rows, int row, const QString& column) {
        // Matches columns by header caption, so the checks hold whatever order the preview gives
        // its columns. A missing header is reported and nullptr returned.
        for (int c = 0; c < rows->columnCount(); ++c) {
            if (rows->horizontalHeaderItem(c)->text() == column) return rows->item(row, c);
        }
        ADD_FAILURE() << "no column " << column.toStdString();
        return nullptr;
    }
    // Runs `act` on the next modal widget that comes up (a message box, the progress dialog).
    template <class W, class F>
    static void when_shown(const char* name, F act) {
        // The timer fires every 10 ms from the event loop. That loop keeps running while the code
        // under test waits in a modal exec(), so the test can reach a dialog whose opening call
        // does not return until the dialog closes.
        auto* timer = new QTimer;
        timer->setInterval(10);
        const QString wanted = QString::fromLatin1(name);
        // Given up after a while, so that a dialog that never came cannot be acted on in a
        // later case.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The lambda holds copies of the name, the deadline and the action. The action may itself
        // call when_shown, arming a watch for a dialog that comes up only after this one is
        // answered.
        QObject::connect(timer, &QTimer::timeout, [timer, wanted, act, until] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* found = qobject_cast<W*>(w);
                // Only a visible top-level widget of the wanted type and object name counts, so a
                // hidden dialog of the same name is passed over.
                if (found != nullptr && found->objectName() == wanted && found->isVisible()) {
                    // The timer is stopped before act runs. act may enter a nested event loop, in
                    // which the timer would otherwise fire again and act twice.
                    timer->stop();
                    timer->deleteLater();
                    act(found);
                    return;
                }
            }
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "no " << wanted.toStdString() << " came up";
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }

    // Types `name` into the next file dialog of that name, which shows the folder of the file,
    // and presses 打开.
    static void choose_in_file_dialog(const char* dialog, const char* name) {
        const QString file_name = QString::fromUtf8(name);
        when_shown<QFileDialog>(dialog, [file_name](QFileDialog* d) {
            // These object names belong to the widgets inside Qt's own widget-based file dialog.
            // If either is missing, the dialog is rejected so that its modal loop ends.
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* open_button =
                box != nullptr ? box->button(QDialogButtonBox::Open) : nullptr;
            if (edit == nullptr || open_button == nullptr) {
                ADD_FAILURE() << "the file dialog has no name field or 打开 button";
                d->reject();
                return;
            }
            // Only the bare name is typed; the dialog resolves it in the folder it shows.
            QTest::keyClicks(edit, file_name);
            // 打开 once the dialog has seen the file; a click rather than Enter, which may go
            // to the completion list the typing opened.
            if (!QTest::qWaitFor([&] { return open_button->isEnabled(); }, 5000)) {
                ADD_FAILURE() << "打开 stays off";
                d->reject();
                return;
            }
            QTest::mouseClick(open_button, Qt::LeftButton);
            // If the click did not accept, the dialog is rejected so that its exec() returns and
            // the case can go on.
            if (d->isVisible()) {
                ADD_FAILURE() << "the file dialog is still open";
                d->reject();
            }
        });
    }

    // Owned by the fixture, so TearDown can destroy it before the database is closed.
    std::unique_ptr<ui::MainFrame> frame;
    fs::path m_dir;
    // Counts cases across the whole process and only ever increases.
    static inline int s_case = 0;
};

// As Excel saves a CSV on a Chinese Windows: GBK, CRLF, dates written 1985/3/7.
std::string gbk(const std::string& utf8) {
    // Converts the text by piping it through printf and iconv, so the UTF-8 text must contain no
    // single quote. The GBK bytes come back as the command printed them.
    return trq05_test::command_output("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t GBK");
}

TEST_F(ImportDialog, TheMenuOpensAFileAndTheImportStoresItsRows) {
    // The headings are the table's own column names, except for two. 原审核金额 is matched to 曾发金额
    // through its list heading, and 备忘 matches no column. The two dates are written in two
    // different styles.
    const auto file = write("office.csv", gbk("编号,姓名,出生日期,原审核金额,备忘\r\n"
                                              "IMP1,张三,1985/3/7,1234.5,x\r\n"
                                              "IMP2,李四,1990年12月31日,0.05,\r\n"));
    const std::string before = count();

    // 文件→导入…, the file's name typed into the file dialog, which opens in the folder of the
    // last import.
    QSettings().setValue(QStringLiteral("import/folder"), QString::fromStdString(m_dir.string()));
    // Armed before the trigger, because triggering runs the file dialog modally and only the
    // polling timer can answer it.
    choose_in_file_dialog("import_file_dialog", "office.csv");
    frame->import_action()->trigger();
    // The import dialog is a child of the frame, so it is found from there once the file has been
    // chosen.
    auto* d = frame->findChild<ui::ImportDialog*>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));

    EXPECT_TRUE(part<QLabel>(d, "import_source")
                    ->text()
                    .contains(QStringLiteral("CSV，GBK 编码，以逗号分隔")))
        << part<QLabel>(d, "import_source")->text().toStdString();
    EXPECT_FALSE(part<QLineEdit>(d, "import_sheet")->isEnabled()) << "a CSV file has no sheets";
    auto* matches = part<QTableWidget>(d, "import_matches");
    // One row per heading in the file, in file order: five headings make five rows.
    ASSERT_EQ(matches->rowCount(), 5);
    EXPECT_EQ(matches->item(3, 0)->text(), QStringLiteral("原审核金额"));
    EXPECT_EQ(matches->item(3, 1)->text(), QStringLiteral("曾发金额"));
    EXPECT_EQ(matches->item(3, 2)->text(), QStringLiteral("列表标题"));
    EXPECT_EQ(matches->item(4, 1)->text(), QStringLiteral("（不导入）"));

    // The rows as they will be stored.
    auto* rows = part<QTableWidget>(d, "import_rows");
    ASSERT_EQ(rows->rowCount(), 2);
    // Preview cells show the stored form. Both date styles become yyyy-MM-dd, and amounts get two
    // decimals, so 1234.5 shows as 1234.50, while sqlite later prints it as 1234.5.
    EXPECT_EQ(cell(rows, 0, QStringLiteral("出生日期"))->text(), QStringLiteral("1985-03-07"));
    EXPECT_EQ(cell(rows, 0, QStringLiteral("曾发金额"))->text(), QStringLiteral("1234.50"));
    EXPECT_EQ(cell(rows, 1, QStringLiteral("出生日期"))->text(), QStringLiteral("1990-12-31"));

    // Read as UTF-8 the headings are not there; 自动 again finds them.
    auto* encoding = part<QComboBox>(d, "import_encoding");
    // Index 1 of the encoding combo is UTF-8 and index 2 is automatic. Each change reads the file
    // again at once, and while 编号 is missing the start button stays off.
    pick(encoding, 1);
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("没有「编号」列")))
        << d->message_text().toStdString();
    EXPECT_FALSE(part<QPushButton>(d, "import_start")->isEnabled());
    pick(encoding, 2);
    EXPECT_TRUE(part<QLabel>(d, "import_source")->text().contains(QStringLiteral("GBK")));
    EXPECT_TRUE(part<QPushButton>(d, "import_start")->isEnabled());

    click(part<QPushButton>(d, "import_start"));
    // Two new rows, none updated or deleted.
    EXPECT_EQ(d->message_text(), QStringLiteral("已存入 2 条记录：新增 2、更新 0、删除 0。"));
    // The table grows by exactly the two imported rows.
    EXPECT_EQ(count(), std::to_string(std::stoi(before) + 2));
    EXPECT_EQ(
        sqlite("SELECT 编号, 姓名, 出生日期, 曾发金额 FROM t_05_baseinfo_old WHERE 编号 LIKE "
               "'IMP%' ORDER BY 编号"),
        (std::vector<std::string>{"IMP1|张三|1985-03-07|1234.5", "IMP2|李四|1990-12-31|0.05"}));
    EXPECT_TRUE(frame->status_text().startsWith(QStringLiteral("已导入 2 条记录。")))
        << frame->status_text().toStdString();
    // Written once: a second 导入 would write the rows again.
    EXPECT_FALSE(part<QPushButton>(d, "import_start")->isEnabled());
    EXPECT_EQ(part<QPushButton>(d, "import_close")->text(), QStringLiteral("关闭"));
    click(part<QPushButton>(d, "import_close"));
}

// The README's example file as a clerk imports it on the desktop. With TRQ05_PICTURES set to a
// folder, the dialog's picture is written there (the README's docs/import-dialog.png).
TEST_F(ImportDialog, TheOfficesExampleFileAsTheClerkSeesIt) {
    const fs::path file = m_dir / "office-records.csv";
    // The example is copied into the case folder because the problem report is written beside the
    // imported file, under the file's name with 导入问题.csv appended.
    fs::copy_file(fs::path(TRQ05_SOURCE) / "examples/office-records.csv", file);
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(part<QLabel>(d, "import_source")
                    ->text()
                    .endsWith(QStringLiteral("\nCSV，UTF-8 编码，以逗号分隔")));
    auto* rows = part<QTableWidget>(d, "import_rows");
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(cell(rows, 1, QStringLiteral("出生日期"))->text(), QStringLiteral("1968-11-02"));
    EXPECT_EQ(cell(rows, 1, QStringLiteral("参加工作时间"))->text(), QStringLiteral("1990-07-15"));
    EXPECT_EQ(cell(rows, 1, QStringLiteral("曾发金额"))->text(), QStringLiteral("38200.50"));
    EXPECT_EQ(cell(rows, 3, QStringLiteral("联系电话"))->text(), QStringLiteral("010-6543 2100"));
    EXPECT_TRUE(
        cell(rows, 2, QStringLiteral("身份证号"))->toolTip().contains(QStringLiteral("校验位")));
    EXPECT_EQ(part<QLabel>(d, "import_rows_note")->text(), QStringLiteral("文件共有 4 行记录。"));

    click(part<QPushButton>(d, "import_start"));
    const QString said = d->message_text();
    EXPECT_TRUE(
        said.startsWith(QStringLiteral("已存入 4 条记录：新增 4、更新 0、删除 0。\n"
                                       "有 1 条提醒（记录已存入）。\n"
                                       "  第 4 行「身份证号」（110105197503070041）：")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QString::fromStdString(
        "全部问题见报告：" + (m_dir / "office-records.csv.导入问题.csv").string())));
    EXPECT_EQ(sqlite("SELECT 姓名, 出生日期 FROM t_05_baseinfo_old WHERE 编号 = '2002'"),
              std::vector<std::string>{"李秀英|1968-11-02"});

    const QByteArray pictures = qgetenv("TRQ05_PICTURES");
    if (!pictures.isEmpty()) {
        QDir().mkpath(QString::fromUtf8(pictures));
        EXPECT_TRUE(d->grab().save(
            QDir(QString::fromUtf8(pictures)).filePath(QStringLiteral("import-dialog.png"))));
    }
}

TEST_F(ImportDialog, ABadRowIsMarkedAndNothingIsWrittenUnlessItIsSkipped) {
    // 1985-02-30 is not a real date, so BAD1's row is an error. OK2's ID number gets only a
    // check-digit reminder. "1985-3-7" shows that single-digit months and days are accepted.
    const auto file = write("bad.csv",
                            "编号,姓名,出生日期,身份证号\n"
                            "OK1,张三,1985-3-7,110105198503070019\n"
                            "BAD1,李四,1985-02-30,\n"
                            "OK2,王五,,110105199012310018\n");
    const std::string before = count();
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    auto* rows = part<QTableWidget>(d, "import_rows");
    ASSERT_EQ(rows->rowCount(), 3);
    QTableWidgetItem* bad = cell(rows, 1, QStringLiteral("出生日期"));
    EXPECT_EQ(bad->text(), QStringLiteral("1985-02-30")) << "a bad cell shows what the file holds";
    EXPECT_TRUE(bad->toolTip().contains(QStringLiteral("真实的日期")))
        << bad->toolTip().toStdString();
    // The bad cell's background differs from a good cell's, and the reminder's background differs
    // from the bad cell's.
    EXPECT_NE(bad->background().color(),
              cell(rows, 0, QStringLiteral("出生日期"))->background().color());
    // A wrong check digit is a reminder: the number is stored all the same.
    QTableWidgetItem* warned = cell(rows, 2, QStringLiteral("身份证号"));
    EXPECT_EQ(warned->text(), QStringLiteral("110105199012310018"));
    EXPECT_TRUE(warned->toolTip().contains(QStringLiteral("校验位")));
    EXPECT_NE(warned->background().color(), bad->background().color());
    // The 问题 column of the bad row names the field at fault.
    EXPECT_TRUE(cell(rows, 1, QStringLiteral("问题"))->text().contains(QStringLiteral("出生日期")));
    EXPECT_TRUE(
        part<QLabel>(d, "import_rows_note")->text().contains(QStringLiteral("其中 1 行有错")));

    // With a bad row and skipping off, nothing is written at all. The report file is still made,
    // and a button to open it appears.
    click(part<QPushButton>(d, "import_start"));
    const QString said = d->message_text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("有 1 行有错，没有导入任何记录。")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("第 3 行「出生日期」（1985-02-30）：")))
        << said.toStdString();
    const fs::path report = m_dir / "bad.csv.导入问题.csv";
    EXPECT_TRUE(said.contains(QString::fromStdString(report.string()))) << said.toStdString();
    EXPECT_TRUE(fs::exists(report));
    EXPECT_TRUE(part<QPushButton>(d, "import_open_report")->isVisible());
    // The count is unchanged, and not even the good row OK1 was stored.
    EXPECT_EQ(count(), before) << "nothing is written while a row is bad";
    EXPECT_TRUE(sqlite("SELECT 编号 FROM t_05_baseinfo_old WHERE 编号 = 'OK1'").empty());
    EXPECT_TRUE(frame->status_text().isEmpty());

    // 跳过有问题的行: the good rows go in, the bad one is reported.
    click(part<QCheckBox>(d, "import_skip_bad"));
    EXPECT_TRUE(d->message_text().isEmpty()) << "a changed option shows the preview again";
    click(part<QPushButton>(d, "import_start"));
    // With skipping on, the two good rows are written, the bad one is counted apart, and the
    // reminder is still reported.
    EXPECT_TRUE(d->message_text().startsWith(QStringLiteral(
        "已存入 2 条记录：新增 2、更新 0、删除 0。\n有 1 行有错，没有存入。\n有 1 条提醒")))
        << d->message_text().toStdString();
    EXPECT_EQ(
        sqlite(
            "SELECT 编号 FROM t_05_baseinfo_old WHERE 编号 IN ('OK1','OK2','BAD1') ORDER BY 编号"),
        (std::vector<std::string>{"OK1", "OK2"}));
}

TEST_F(ImportDialog, ARecordAlreadyStoredIsShownForTheModeChosen) {
    // The first stored key is taken, so the file repeats a record that is already in the table.
    const auto keys = sqlite("SELECT 编号 FROM t_05_baseinfo_old ORDER BY 编号 LIMIT 1");
    ASSERT_EQ(keys.size(), 1u);
    const std::string old_key = keys[0];
    const auto file = write("again.csv", "编号,姓名\n" + old_key + ",改过的名字\nNEW1,新人\n");
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    auto* rows = part<QTableWidget>(d, "import_rows");
    ASSERT_EQ(rows->rowCount(), 2);
    // 追加: the stored one cannot be appended.
    EXPECT_EQ(cell(rows, 0, QStringLiteral("存入"))->text(), QStringLiteral("已有"));
    EXPECT_EQ(cell(rows, 1, QStringLiteral("存入"))->text(), QStringLiteral("新增"));
    // In append mode, the repeated key's tooltip points the clerk to the update mode.
    EXPECT_TRUE(
        cell(rows, 0, QStringLiteral("编号"))->toolTip().contains(QStringLiteral("“更新”方式")))
        << cell(rows, 0, QStringLiteral("编号"))->toolTip().toStdString();
    // In append mode, the repeated record counts as a row with an error.
    EXPECT_TRUE(
        part<QLabel>(d, "import_rows_note")->text().contains(QStringLiteral("其中 1 行有错")));

    pick(part<QComboBox>(d, "import_mode"), 1);  // 更新
    // The mode change rebuilds the preview at once: the row becomes an update, its tooltip warning
    // is gone, and it shows the new name.
    EXPECT_EQ(cell(rows, 0, QStringLiteral("存入"))->text(), QStringLiteral("更新"));
    EXPECT_TRUE(cell(rows, 0, QStringLiteral("编号"))->toolTip().isEmpty());
    EXPECT_EQ(cell(rows, 0, QStringLiteral("姓名"))->text(), QStringLiteral("改过的名字"));
    click(part<QPushButton>(d, "import_start"));
    // One new row and one updated row.
    EXPECT_EQ(d->message_text(), QStringLiteral("已存入 2 条记录：新增 1、更新 1、删除 0。"));
    EXPECT_EQ(sqlite("SELECT 姓名 FROM t_05_baseinfo_old WHERE 编号 = '" + old_key + "'"),
              std::vector<std::string>{"改过的名字"});
}

TEST_F(ImportDialog, AMappingFileNamesTheOldSystemsHeadings) {
    const auto file = write("old.csv", "职工号,名字,身份证\nM1,甲,110105198503070019\n");
    // Each mapping line reads "old heading = column", and the '#' line does not upset it. The
    // wrong map points 职工号 at 工号, which is not a column.
    write("old-map.txt", "# 旧系统的标题\n职工号 = 编号\n名字 = 姓名\n");
    write("wrong-map.txt", "职工号 = 工号\n");
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("没有「编号」列")));

    // Armed before the click, because the map button opens a modal file dialog named
    // import_map_dialog.
    choose_in_file_dialog("import_map_dialog", "wrong-map.txt");
    click(part<QPushButton>(d, "import_choose_map"));
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("「工号」不是表中的列")))
        << d->message_text().toStdString();
    EXPECT_FALSE(part<QPushButton>(d, "import_start")->isEnabled());

    choose_in_file_dialog("import_map_dialog", "old-map.txt");
    click(part<QPushButton>(d, "import_choose_map"));
    // An empty message means the mapped headings now supply every required column.
    EXPECT_TRUE(d->message_text().isEmpty()) << d->message_text().toStdString();
    auto* matches = part<QTableWidget>(d, "import_matches");
    // Three headings. 身份证 has no entry in the map and is not imported, while the mapped rows give
    // 对照文件 as the reason they matched.
    ASSERT_EQ(matches->rowCount(), 3);
    EXPECT_EQ(matches->item(0, 1)->text(), QStringLiteral("编号"));
    EXPECT_EQ(matches->item(0, 2)->text(), QStringLiteral("对照文件"));
    EXPECT_EQ(matches->item(2, 1)->text(), QStringLiteral("（不导入）"));
    click(part<QPushButton>(d, "import_start"));
    EXPECT_EQ(d->message_text(), QStringLiteral("已存入 1 条记录：新增 1、更新 0、删除 0。"));
    EXPECT_EQ(sqlite("SELECT 编号, 姓名 FROM t_05_baseinfo_old WHERE 编号 = 'M1'"),
              std::vector<std::string>{"M1|甲"});

    // 不用: back to the headings alone.
    click(part<QPushButton>(d, "import_clear_map"));
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("没有「编号」列")));
}

TEST_F(ImportDialog, CancelDuringTheImportWritesNothing) {
    // Three thousand rows, each with its own key, feed the replace-mode import.
    std::string text = "编号,姓名\n";
    for (int i = 0; i < 3000; ++i) text.append("C").append(std::to_string(i)).append(",某人\n");
    const auto file = write("many.csv", text);
    const std::string before = count();
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    pick(part<QComboBox>(d, "import_mode"), 2);  // 替换: the old records would go too
    // The import waits on its thread until 取消 is pressed, so that it is stopped midway.
    d->before_import = [](const std::atomic<bool>& cancel) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cancel.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool progress_seen = false;
    // The watches are nested. The progress watch is armed only once the confirm box appears; then
    // 是 is clicked, which starts the import and brings up its progress dialog.
    when_shown<QMessageBox>("import_confirm_replace", [&](QMessageBox* box) {
        when_shown<QProgressDialog>("import_progress", [&](QProgressDialog* progress) {
            progress_seen = true;
            // Application-modal, so the clerk can do nothing else in the program while rows are
            // being written.
            EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        click(box->findChild<QPushButton*>(QStringLiteral("import_replace_yes")));
    });
    // This click returns only after the confirm box, the import and the cancel have all run inside
    // the nested event loops.
    click(part<QPushButton>(d, "import_start"));
    EXPECT_TRUE(progress_seen);
    EXPECT_EQ(d->message_text(), QStringLiteral("导入已取消，没有写入任何记录。"));
    EXPECT_EQ(count(), before) << "the old records stay";
    EXPECT_TRUE(part<QPushButton>(d, "import_start")->isEnabled()) << "it may be run again";
}

// A long file: the progress dialog counts the rows as they are read, and 取消 part way through
// takes back what was written so far.
TEST_F(ImportDialog, TheProgressCountsTheRowsAndCancelPartWayWritesNothing) {
    // 300000 rows give the import time to report a rate before it ends. The preview shows only the
    // first 20 rows.
    std::string text = "编号,姓名,出生日期,核定面积\n";
    for (int i = 0; i < 300000; ++i)
        text.append("P").append(std::to_string(i)).append(",某人,1985/3/7,75.5\n");
    const auto file = write("long.csv", text);
    const std::string before = count();
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(part<QLabel>(d, "import_rows_note")
                    ->text()
                    .startsWith(QStringLiteral("显示文件的前 20 行")));
    QString seen;
    when_shown<QProgressDialog>("import_progress", [&](QProgressDialog* progress) {
        // The poll timer is a child of the progress dialog, so it goes away with that dialog. It
        // captures seen by reference, which stays valid because the click below returns only after
        // the dialog has closed.
        auto* poll = new QTimer(progress);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, progress, [&seen, progress, poll] {
            auto* label = progress->findChild<QLabel*>();
            // The label's first texts may not show a rate yet, so polling continues until 每秒
            // appears; only then is 取消 pressed.
            if (label == nullptr || !label->text().contains(QStringLiteral("每秒"))) return;
            poll->stop();
            seen = label->text();
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        poll->start();
    });
    click(part<QPushButton>(d, "import_start"));
    // When the import finishes before its first count is shown, there is nothing to check, so the
    // case is skipped rather than failed.
    if (seen.isEmpty()) GTEST_SKIP() << "the import ended before its first count was shown";
    // A text such as "已读 12000 行，每秒 40000 行，约剩 1 分 5 秒" matches. The remaining-time part is
    // optional, and so are the minutes within it.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^已读 \\d+ 行，每秒 \\d+ 行(，约剩 (\\d+ 分 )?\\d+ 秒)?$"))
                    .match(seen)
                    .hasMatch())
        << seen.toStdString();
    EXPECT_EQ(d->message_text(), QStringLiteral("导入已取消，没有写入任何记录。"));
    EXPECT_EQ(count(), before);
}

TEST_F(ImportDialog, ReplaceAsksFirst) {
    const auto file = write("new.csv", "编号,姓名\nR1,甲\nR2,乙\n");
    const std::string before = count();
    // Replace mode needs some stored records, so that their deletion shows in the count.
    ASSERT_NE(before, "0");
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    pick(part<QComboBox>(d, "import_mode"), 2);
    when_shown<QMessageBox>("import_confirm_replace", [](QMessageBox* box) {
        EXPECT_TRUE(box->text().contains(QStringLiteral("删除表中现有的全部记录")));
        click(box->findChild<QPushButton*>(QStringLiteral("import_replace_no")));
    });
    click(part<QPushButton>(d, "import_start"));
    // Answering 否 leaves result() empty, because the import never ran.
    EXPECT_FALSE(d->result().has_value()) << "not answered yes: nothing ran";
    EXPECT_EQ(count(), before);

    when_shown<QMessageBox>("import_confirm_replace", [](QMessageBox* box) {
        click(box->findChild<QPushButton*>(QStringLiteral("import_replace_yes")));
    });
    click(part<QPushButton>(d, "import_start"));
    // Replace deletes every old record, so the deleted count equals the count before: with N
    // stored, the message says 删除 N.
    EXPECT_EQ(d->message_text(), QStringLiteral("已存入 2 条记录：新增 2、更新 0、删除 %1。")
                                     .arg(QString::fromStdString(before)));
    EXPECT_EQ(sqlite("SELECT 编号 FROM t_05_baseinfo_old ORDER BY 编号"),
              (std::vector<std::string>{"R1", "R2"}));
}

TEST_F(ImportDialog, AWorkbooksSheetIsNamedByTheClerk) {
    const auto file = m_dir / "office.xlsx";
    // The first sheet, 说明, holds no records. The second, 职工, has one area as a number and one as
    // text, and a typed sheet name chooses which sheet is read.
    const std::string script =
        "import openpyxl, sys\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.title = '说明'; "
        "ws.append(['这一页不是记录'])\n"
        "ws = wb.create_sheet('职工'); ws.append(['编号', '姓名', '核定面积'])\n"
        "ws.append(['X1', '甲', 75.3]); ws.append(['X2', '乙', '88.1234'])\n"
        "wb.save(sys.argv[1])\n";
    // python3 with openpyxl builds the workbook. The script is passed inside double quotes, so it
    // must contain none of its own.
    const std::string cmd = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto* d = open(file);
    ASSERT_NE(d, nullptr);
    // Encoding does not apply to a workbook, so its combo is off.
    EXPECT_FALSE(part<QComboBox>(d, "import_encoding")->isEnabled());
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("没有「编号」列"))) << "the first sheet";
    auto* sheet = part<QLineEdit>(d, "import_sheet");
    // A sheet name the workbook lacks makes the message list the sheets it does have.
    type_chinese(sheet, QStringLiteral("人员"));
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(d->message_text().contains(QStringLiteral("「说明」、「职工」")))
        << d->message_text().toStdString();
    // Selecting the old text first makes the new name replace it instead of being appended.
    sheet->selectAll();
    type_chinese(sheet, QStringLiteral("职工"));
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(d->message_text().isEmpty()) << d->message_text().toStdString();
    EXPECT_TRUE(part<QLabel>(d, "import_source")
                    ->text()
                    .contains(QStringLiteral("XLSX 工作簿，工作表「职工」")));
    auto* rows = part<QTableWidget>(d, "import_rows");
    ASSERT_EQ(rows->rowCount(), 2);
    click(part<QPushButton>(d, "import_start"));
    EXPECT_EQ(d->message_text(), QStringLiteral("已存入 2 条记录：新增 2、更新 0、删除 0。"));
    EXPECT_EQ(
        sqlite("SELECT 编号, 核定面积 FROM t_05_baseinfo_old WHERE 编号 LIKE 'X%' ORDER BY 编号"),
        (std::vector<std::string>{"X1|75.3", "X2|88.1234"}));
}

TEST_F(ImportDialog, WhatStopsAnImportIsSaidAndNothingIsWritten) {
    const std::string before = count();
    // A file name and its bytes, with a phrase the dialog's message must contain for that file.
    struct Case {
        const char* name;
        const char* bytes;
        const char* said;
    };
    const Case cases[] = {
        {"no_name.csv", "编号,名字\nA1,甲\n", "没有「姓名」列"},
        {"broken.xlsx", "not a workbook", "无法读取 XLSX 文件"},
        {"empty.csv", "", "没有任何内容"},
    };
    // Each file opens its own dialog. The dialog must say why the import cannot go ahead and keep
    // 导入 off, and it is closed before the next file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open(write(c.name, c.bytes));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->message_text().contains(QString::fromUtf8(c.said)))
            << d->message_text().toStdString();
        EXPECT_TRUE(d->message_text().contains(QStringLiteral("没有写入任何记录")));
        EXPECT_FALSE(part<QPushButton>(d, "import_start")->isEnabled());
        click(part<QPushButton>(d, "import_close"));
    }
    EXPECT_EQ(count(), before);

    // No database open: the menu entry is off, and the dialog says why it cannot import.
    app::sqlca.disconnect();
    QMenu* file_menu = frame->menuBar()->actions().front()->menu();
    // The File menu is opened and the entry's state read while it shows, as a clerk would see it.
    file_menu->popup(frame->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(frame->import_action()->isEnabled());
    file_menu->hide();
    auto* d = open(write("ok.csv", "编号,姓名\nN1,甲\n"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message_text().startsWith(QStringLiteral("未打开数据库")))
        << d->message_text().toStdString();
    EXPECT_FALSE(part<QPushButton>(d, "import_start")->isEnabled());
    EXPECT_EQ(part<QTableWidget>(d, "import_rows")->rowCount(), 1)
        << "the preview shows all the same";
}

// An office's first day on the desktop: the search open, the records imported, the list
// read again.
TEST_F(ImportDialog, AfterAnImportASearchShowsTheNewRecords) {
    // The fixture's frame is dropped. The Desktop makes its own frame, which also holds the search
    // sheets.
    frame.reset();
    ui::Desktop desktop;
    desktop.frame().resize(1200, 800);
    desktop.frame().show();
    ASSERT_NE(desktop.open_search(QStringLiteral("w_05_search_jbxx")), nullptr);
    ui::WindowSheet* sheet = desktop.active_sheet();
    ASSERT_NE(sheet, nullptr);
    // Only a button shown within the sheet is returned, since the sheet may hold several buttons
    // of the same name.
    auto visible_button = [sheet](const char* name) -> QPushButton* {
        for (auto* b : sheet->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(sheet)) return b;
        return nullptr;
    };
    // dw_result holds a table view named "table", and its model's row count is what the list
    // shows.
    QTableView* table = sheet->findChild<QWidget*>(QStringLiteral("dw_result"))
                            ->findChild<QTableView*>(QStringLiteral("table"));
    ASSERT_NE(table, nullptr);

    click(visible_button("cb_refresh"));
    const int before = table->model()->rowCount();
    // After a refresh, the list holds every stored record, the same number sqlite counts.
    ASSERT_EQ(std::to_string(before), count());

    const fs::path file = m_dir / "office-records.csv";
    fs::copy_file(fs::path(TRQ05_SOURCE) / "examples/office-records.csv", file);
    auto* d = desktop.frame().import_file(QString::fromStdString(file.string()));
    ASSERT_NE(d, nullptr);
    click(part<QPushButton>(d, "import_start"));
    EXPECT_TRUE(d->message_text().startsWith(QStringLiteral("已存入 4 条记录")));
    EXPECT_TRUE(desktop.frame().status_text().startsWith(QStringLiteral("已导入 4 条记录。")));
    EXPECT_EQ(table->model()->rowCount(), before) << "read again once the dialog is closed";
    click(part<QPushButton>(d, "import_close"));
    // The open list runs its query again.
    EXPECT_EQ(table->model()->rowCount(), before + 4);
    EXPECT_EQ(desktop.frame().status_text(),
              QStringLiteral("已导入 4 条记录，已打开的查询已重新检索。"));
    // The status bar's row count follows the list once it has been read again.
    EXPECT_EQ(desktop.frame().row_count_text(), QStringLiteral("行数：%1").arg(before + 4));
}

}  // namespace
