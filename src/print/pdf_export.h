#pragma once

// Writing a print document out page by page: to a PDF file, or (render.h) to a printer. Only
// one page is drawn at a time, so memory stays flat however many pages there are: the first
// page costs the fonts once (about 13 MB, most of it pages of the font files), and after it
// Qt's PDF writer keeps only what the file's end needs, the offset of every object and the
// number of every page, about 30 bytes a page. This header keeps Qt out of its users; the
// drawing itself is Qt's.

#include <filesystem>
#include <functional>
#include <string>

#include "print/print_document.h"

namespace print {

// Told after each page (pages done, pages in all); false stops the output (Cancel).
using Progress = std::function<bool(int done, int pages)>;

struct OutputResult {
    int pages = 0;  // pages written
    bool cancelled = false;
    std::string error;  // why it failed; empty when it did not
    explicit operator bool() const { return error.empty() && !cancelled; }
};

// Writes the document as a PDF. It is written beside `path` first and renamed when complete,
// so a cancelled or failed export leaves no file. Needs a running QGuiApplication.
[[nodiscard]] OutputResult export_pdf(const PrintDocument& doc, const std::filesystem::path& path,
                                      const Progress& progress = {});

// The same for a program without a window system (the headless runner, tests): starts an
// offscreen QGuiApplication first when the program has none.
[[nodiscard]] OutputResult export_pdf_headless(const PrintDocument& doc,
                                               const std::filesystem::path& path,
                                               const Progress& progress = {});

// Starts an offscreen QGuiApplication when the program has no Qt application yet; it lives
// until the program ends.
void ensure_gui_application();

}  // namespace print
