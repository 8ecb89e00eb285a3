// trq05-desktop: the desktop program.
//   trq05-desktop [--db FILE | --pg CONNINFO] [--open jbxx|pojbxx] [--screenshot FILE]
// With neither --db nor --pg it opens the demo database in the user's data folder, made on
// first start. --screenshot draws the frame into a PNG file and ends; on a machine without a
// display it draws off screen.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "criteria/containers.h"
#include "ui/control_view.h"
#include "ui/database.h"
#include "ui/fonts.h"
#include "ui/model_host.h"
#include "ui/scale.h"
#include "ui/w_main.h"

namespace {

constexpr const char* kUsage =
    "usage: trq05-desktop [--db FILE | --pg CONNINFO] [--open jbxx|pojbxx] [--screenshot FILE]\n"
    "With neither --db nor --pg, the demo database in your data folder is used (made on first "
    "start).\n";

struct Options {
    std::optional<std::string> db;
    std::optional<std::string> pg;
    std::optional<std::string> screenshot;
    std::optional<std::string> open;
};

std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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

// Until the search windows are drawn, a search sheet shows its criterion container with the
// 姓名 panel, where the window places it.
QWidget* criteria_sheet(std::unique_ptr<criteria::criterion_container> model,
                        const QString& title) {
    const ui::Scale scale;
    model->move(795, 92);
    model->resize(722, 568);
    host::run_constructors(*model);
    model->panel(static_cast<long>(model->control_count())).set_visible(true);
    auto* sheet = new ui::ModelHost(std::move(model), scale);
    sheet->setWindowTitle(title);
    sheet->setFixedSize(scale.to_px(3662), scale.to_px(2140));
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "trq05-desktop: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (!has_display()) {
        if (!options->screenshot) {
            std::fprintf(stderr,
                         "trq05-desktop: there is no display (DISPLAY and WAYLAND_DISPLAY are "
                         "unset); give --screenshot FILE to draw the program into a picture\n");
            return 3;
        }
        std::fprintf(stderr, "trq05-desktop: there is no display; drawing off screen\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trq05"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setFont(ui::document_font());

    ui::w_main frame;
    const ui::Scale scale;
    frame.resize(scale.to_px(3662) + 40, scale.to_px(2140) + 110);
    frame.set_search_maker(ui::w_main::Search::employee, [] {
        return criteria_sheet(std::make_unique<criteria::uo_05_search_jbxx_all>(),
                              QStringLiteral("职工基本信息查询"));
    });
    frame.set_search_maker(ui::w_main::Search::spouse, [] {
        return criteria_sheet(std::make_unique<criteria::uo_05_search_jbxx_all_po>(),
                              QStringLiteral("配偶基本信息查询"));
    });
    frame.open_database = [](const QString& file) {
        return QString::fromStdString(
            ui::connect_database(ui::sqlite_database(file.toStdString())));
    };

    ui::DatabaseChoice choice;
    std::string reason;
    try {
        choice = options->pg   ? ui::postgresql_database(*options->pg)
                 : options->db ? ui::sqlite_database(*options->db)
                               : ui::demo_database();
        reason = ui::connect_database(choice);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    frame.set_database_name(reason.empty() ? QString::fromStdString(choice.display_name)
                                           : QString{});
    frame.show();
    if (!reason.empty()) {
        const QString what = QString::fromStdString(
            choice.display_name.empty() ? std::string{"the demo database"} : choice.display_name);
        if (options->screenshot) {
            std::fprintf(stderr, "trq05-desktop: cannot open the database %s: %s\n",
                         what.toStdString().c_str(), reason.c_str());
        } else {
            frame.report_database_error(what, QString::fromStdString(reason));
        }
    }
    if (options->open) {
        frame.open_search(*options->open == "jbxx" ? ui::w_main::Search::employee
                                                   : ui::w_main::Search::spouse);
    }

    if (options->screenshot) {
        QApplication::processEvents();
        const QString file = QString::fromStdString(*options->screenshot);
        if (!frame.grab().save(file, "PNG")) {
            std::fprintf(stderr, "trq05-desktop: cannot write %s\n", options->screenshot->c_str());
            return 1;
        }
        return 0;
    }
    return QApplication::exec();
}
