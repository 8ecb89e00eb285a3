// trq05: the program. With no arguments it opens the desktop on the demo database; the headless
// commands (--script, demo) run without a display.
//   trq05 [--db FILE | FILE | --pg CONNINFO] [--open jbxx|pojbxx]
//   trq05 --screenshot FILE [--script S] [--db FILE | --pg CONNINFO] [--open jbxx|pojbxx]
//   trq05 --script FILE [--db FILE | --pg CONNINFO]
//   trq05 demo (--db FILE | --pg CONNINFO) [--records N] [--seed S] [--replace]

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTimer>

#include "app/database.h"
#include "app/globals.h"
#include "cli/command.h"
#include "cli/script_file.h"
#include "cli/session.h"
#include "ui/database.h"
#include "ui/database_menu.h"
#include "ui/desktop.h"
#include "ui/drafts.h"
#include "ui/fonts.h"
#include "ui/main_frame.h"
#include "ui/scale.h"
#include "ui/translations.h"

namespace {

constexpr const char* k_usage =
    "usage: trq05 [--db FILE | FILE | --pg CONNINFO] [--open jbxx|pojbxx]\n"
    "       trq05 --screenshot FILE [--script S] [--db FILE | --pg CONNINFO] [--open "
    "jbxx|pojbxx]\n";

// What a machine without a display is shown: the employee search after a Find for 张.
constexpr const char* k_sample_session =
    "open w_05_search_jbxx\n"
    "click cbx_like\n"
    "type sle_value 张\n"
    "click cb_find\n";
constexpr const char* k_sample_picture = "trq05-desktop.png";
constexpr const char* k_frame_geometry = "frame/geometry";

struct Options {
    std::optional<std::string> db;
    std::optional<std::string> pg;
    std::optional<std::string> screenshot;
    std::optional<std::string> script;
    std::optional<std::string> open;
};

std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A file alone, as a file manager opens a database with the program.
        if (!a.empty() && a.front() != '-' && !o.db) {
            o.db = a;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "unknown argument \"" + a + "\" or a value missing after it";
            return std::nullopt;
        }
        const std::string& v = args[++i];
        if (a == "--db") {
            o.db = v;
        } else if (a == "--pg") {
            o.pg = v;
        } else if (a == "--screenshot") {
            o.screenshot = v;
        } else if (a == "--script") {
            o.script = v;
        } else if (a == "--open" && (v == "jbxx" || v == "pojbxx")) {
            o.open = v;
        } else {
            error = "unknown argument \"" + a + " " + v + "\"";
            return std::nullopt;
        }
    }
    if (o.db && o.pg) {
        error = "give either --db or --pg, not both";
        return std::nullopt;
    }
    return o;
}

bool has_display() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Draws the frame (or the print preview the script opened) into a PNG file after the session script
// (its output goes to standard output, as the headless runner prints it). The script drives the
// same windows the desktop draws.
int write_picture(ui::Desktop& desktop, const std::string& file, const std::string& script) {
    std::istringstream in{script};
    bool ok = true;
    {
        cli::Session session{std::cout};
        ok = session.run(in);
        desktop.sync_sheets();
        desktop.sync_print_preview();
        desktop.show_row_count();
        QApplication::processEvents();
        // The print preview, when the script opened it, stands in front of the frame.
        QWidget* shown = desktop.print_preview() != nullptr
                             ? static_cast<QWidget*>(desktop.print_preview())
                             : static_cast<QWidget*>(&desktop.frame());
        if (!shown->grab().save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "trq05: cannot write %s\n", file.c_str());
            return 1;
        }
        // The session closes its windows as it ends: the sheets go first.
        for (QMdiSubWindow* s : desktop.frame().workspace()->subWindowList()) delete s;
    }
    std::fprintf(stderr, "trq05: wrote %s\n", file.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << k_usage << cli::command_usage();
        return 0;
    }
    if (cli::is_headless_command(args)) return cli::run_command(args);

    std::string error;
    auto options = parse(args, error);
    if (!options) {
        std::fprintf(stderr, "trq05: %s\n%s%s", error.c_str(), k_usage, cli::command_usage());
        return 2;
    }
    std::string script;
    if (!has_display()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!options->screenshot) {
            std::fprintf(stderr,
                         "trq05: there is no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                         "writing a picture of a sample search to %s instead\n",
                         k_sample_picture);
            options->screenshot = k_sample_picture;
            if (!options->script) script = k_sample_session;
        }
    }
    if (options->script) {
        std::string why;
        auto text = cli::read_script_file(*options->script, why);
        if (!text) {
            std::fprintf(stderr, "trq05: %s\n", why.c_str());
            return 2;
        }
        script = std::move(*text);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trq05"));
    QApplication::setApplicationVersion(QStringLiteral(TRQ05_VERSION));
    ui::ensure_settings_names();
    // The installed desktop entry and icon (share/applications/trq05.desktop, the hicolor theme).
    QGuiApplication::setDesktopFileName(QStringLiteral("trq05"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("trq05")));
    // The windows drawn from the runtime use the document font (宋体 or its stand-in) control by
    // control; dialogs, menus and the status bar keep the desktop's own font, in which an
    // underscore in a file or table name is drawn (the stand-in's small sizes lose it).
    (void)ui::install_translations();

    ui::Desktop desktop;
    ui::MainFrame& frame = desktop.frame();
    const ui::Scale scale;
    frame.resize(scale.to_px(3662) + 40, scale.to_px(2140) + 110);
    // A person's desktop remembers where the frame stood (and, in the recent list below, the
    // database last used); a picture is always made the same way.
    const bool remembering = !options->screenshot;
    QSettings settings;
    if (remembering) frame.restoreGeometry(settings.value(k_frame_geometry).toByteArray());
    // Within the screen a person sees; a picture keeps the designed size (the off-screen
    // platform's screen is only nominal).
    if (remembering) frame.fit_within_screen();

    // 连接服务器… and 最近打开 in the 文件 menu; a picture never touches the user's list.
    std::optional<ui::DatabaseMenu> databases;
    if (!options->screenshot) databases.emplace(frame);

    ui::DatabaseChoice choice;
    std::string reason;
    // Told no database, the program opens the one used last, and the demo database when that
    // cannot be opened.
    QString last_failed;
    if (databases && !options->pg && !options->db) {
        if (auto last = databases->last_used()) {
            std::string why;
            try {
                why = ui::connect_database(*last);
            } catch (const std::exception& e) {
                why = e.what();
            }
            if (why.empty()) {
                choice = std::move(*last);
            } else {
                std::fprintf(stderr, "trq05: cannot open the database used last (%s): %s\n",
                             last->display_name.c_str(), why.c_str());
                last_failed = QString::fromStdString(last->display_name);
            }
        }
    }
    if (choice.display_name.empty()) {
        try {
            choice = options->pg   ? ui::postgresql_database(*options->pg)
                     : options->db ? ui::sqlite_database(*options->db)
                                   : ui::demo_database();
            reason = ui::connect_database(choice);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (databases && reason.empty() && (options->pg || options->db)) {
            databases->note_used(
                {options->pg ? ui::RecentDatabase::Kind::server : ui::RecentDatabase::Kind::file,
                 options->pg ? *options->pg
                             : QFileInfo(QString::fromStdString(*options->db))
                                   .absoluteFilePath()
                                   .toStdString()});
        }
    }
    frame.set_database_name(reason.empty() ? QString::fromStdString(choice.display_name)
                                           : QString{});
    frame.show();
    // The connection's own warning (a superuser's session) is shown, as the runner prints it.
    if (reason.empty() && !app::sqlca.notice().empty()) {
        if (options->screenshot) {
            std::fprintf(stderr, "trq05: warning: %s\n", app::sqlca.notice().c_str());
        } else {
            frame.report_database_notice(QString::fromStdString(app::sqlca.notice()));
        }
    }
    if (!last_failed.isEmpty() && reason.empty()) {
        frame.show_status(
            QCoreApplication::translate("trq05", "上次使用的数据库 %1 无法打开，已改用演示数据库。")
                .arg(last_failed));
    }
    if (!reason.empty()) {
        const std::string what =
            choice.display_name.empty() ? std::string{"the demo database"} : choice.display_name;
        if (options->screenshot) {
            std::fprintf(stderr, "trq05: cannot open the database %s: %s\n", what.c_str(),
                         reason.c_str());
        } else {
            frame.report_database_error(QString::fromStdString(what),
                                        QString::fromStdString(reason));
        }
    }
    if (options->open) {
        desktop.open_search(*options->open == "jbxx" ? QStringLiteral("w_05_search_jbxx")
                                                     : QStringLiteral("w_05_search_pojbxx"));
    }
    if (options->screenshot) return write_picture(desktop, *options->screenshot, script);

    // The session ending (SIGTERM) cannot wait for an answer: unsaved changes of the edit
    // window are kept as a draft, which the next start on the same database offers back.
    const QString draft = ui::default_draft_path();
    ui::on_termination([&desktop, &frame, draft] {
        (void)ui::keep_draft(desktop, draft, frame.database_name());
        QApplication::exit(0);
    });
    if (reason.empty()) {
        QTimer::singleShot(
            0, &frame, [&frame, draft] { (void)ui::offer_draft(draft, frame.database_name()); });
    }
    const int code = QApplication::exec();
    settings.setValue(k_frame_geometry, frame.saveGeometry());
    return code;
}
