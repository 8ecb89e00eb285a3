#pragma once

// The event boundary. Every event script runs through raise_event: an exception it throws is
// reported through the script error handler and goes no further, so the program keeps working.
// Events nest (a script's action may raise further events); work that must wait until no script
// is running any more, such as destroying a window closed from inside its own event, is queued
// with after_events and done when the outermost event returns.

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace host {

// Where run-time errors of event scripts go (default: the front end's script_error, which the
// desktop shows in a message box and the default front end writes to standard error).
using ScriptErrorHandler = std::function<void(const std::string& message)>;
void set_script_error_handler(ScriptErrorHandler handler);
void report_script_error(const std::string& message);

// Marks the time an event (or a person's whole action) is under way. When the outermost scope
// ends, the work queued with after_events runs.
class EventScope {
  public:
    EventScope();
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

// True while an event or an action is under way.
[[nodiscard]] bool in_event();
// Runs `work` when the outermost event returns; at once when no event is under way.
void after_events(std::function<void()> work);

// Runs one event script at the event boundary with the event's arguments and returns its
// result; R{} when the slot is empty or the script failed.
template <class R, class... Params, class... Args>
R raise_event(const std::function<R(Params...)>& slot, Args&&... args) {
    if (!slot) return R();
    EventScope scope;
    try {
        return slot(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        report_script_error(e.what());
    } catch (...) {
        report_script_error("unknown error in an event script");
    }
    return R();
}

}  // namespace host
