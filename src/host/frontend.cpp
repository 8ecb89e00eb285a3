/*
 * Supplies the base front end's fallback answers: messages and script errors go to standard error,
 * questions get cancel, save dialogs are declined and retrieves are never stopped. It also keeps
 * the front end in use as an unowned pointer.
 */
#include "host/frontend.h"

#include <iostream>

namespace host {

namespace {

Frontend& default_frontend() {
    static Frontend f;
    return f;
}

// Not owned; null means the local default answers.
Frontend* current = nullptr;

}  // namespace

void Frontend::message(std::string_view title, std::string_view text) {
    std::cerr << "trq05: " << title << ": " << text << '\n';
}

void Frontend::script_error(std::string_view text) {
    std::cerr << "trq05: script error: " << text << '\n';
}

Answer Frontend::ask(std::string_view, std::string_view, std::string_view, std::string_view,
                     std::string_view) {
    return Answer::cancel;
}

std::optional<SaveChoice> Frontend::ask_save_file(const Control&) {
    return std::nullopt;
}

void Frontend::query_sent(const Control&, std::string_view) {}

bool Frontend::rows_arriving(const Control&, long) {
    return true;
}

void Frontend::rows_retrieved(const Control&, long, bool) {}

void Frontend::rows_saved(const Control&, const std::filesystem::path&, long) {}

Frontend& frontend() {
    // The default is built on first use, so it exists before any caller needs it.
    return current != nullptr ? *current : default_frontend();
}

void set_frontend(Frontend* f) {
    current = f;
}

}  // namespace host
