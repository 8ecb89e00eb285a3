#pragma once

// What the desktop tests share: Chinese typed as a clerk types it, a demo database in a scratch
// folder of the test process, and the employee search's widgets as a person sees them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTableView>
#include <QWidget>

#include "app/demo_database.h"
#include "app/globals.h"
#include "host/datagrid.h"
#include "ui/desktop.h"
#include "ui/window_sheet.h"

namespace ui_test {

// Chinese is typed through an input method, which hands the focused edit the finished
// characters.
inline void type_through_input_method(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

// A folder of this test process's own for one suite ("desktop" → trq05-desktop-test-PID).
inline std::filesystem::path scratch_folder(std::string_view suite) {
    return std::filesystem::temp_directory_path() /
           ("trq05-" + std::string{suite} + "-test-" + std::to_string(::getpid()));
}

// A demo database of `records` records, demo.sqlite in `folder` (made when missing).
inline std::filesystem::path make_demo(const std::filesystem::path& folder, std::size_t records) {
    std::filesystem::create_directories(folder);
    app::DemoOptions o;
    o.records = records;
    const std::filesystem::path db = folder / "demo.sqlite";
    app::build_demo_database(db, o);
    return db;
}

// The desktop with a search sheet open; the fixture's SetUp starts it.
class SearchSheetTest : public ::testing::Test {
  protected:
    void TearDown() override {
        desktop.reset();
        app::sqlca.disconnect();
    }

    // The sheet's widget of that name that is shown (a hidden panel has its own).
    template <class W>
    W* visible(const char* name) const {
        for (W* w : sheet->findChildren<W*>(QString::fromLatin1(name))) {
            if (w->isVisibleTo(sheet)) return w;
        }
        return nullptr;
    }
    QTableView* result_table() const {
        return sheet->findChild<QWidget*>(QStringLiteral("dw_result"))
            ->findChild<QTableView*>(QStringLiteral("table"));
    }
    host::DataGrid& result_grid() const {
        return static_cast<host::DataGrid&>(*sheet->window()->find_control("dw_result"));
    }

    std::unique_ptr<ui::Desktop> desktop;
    ui::WindowSheet* sheet = nullptr;
};

}  // namespace ui_test
