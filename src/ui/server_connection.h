#pragma once

// A PostgreSQL server connection as the desktop shows and remembers it: host, port, database,
// user (or a service of libpq's service file) and any further libpq options, but never a
// password. A password is typed for one connection only; libpq finds stored ones itself in the
// user's ~/.pgpass.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

struct ServerConnection {
    std::string host;
    std::string port;
    std::string dbname;
    std::string user;
    std::string service;  // a section of pg_service.conf; its settings fill the rest
    // Further libpq options kept as they were given (sslmode, options, application_name…).
    std::vector<std::pair<std::string, std::string>> others;

    friend bool operator==(const ServerConnection&, const ServerConnection&) = default;
};

// A value as a libpq connection string writes it: bare when it needs nothing, else in single
// quotes with ' and \ escaped by a backslash; the empty value is ''.
[[nodiscard]] std::string quote_conninfo_value(std::string_view value);

// The libpq connection string of a connection: its non-empty fields, quoted where needed, and
// no password.
[[nodiscard]] std::string conninfo(const ServerConnection& connection);
// The same with a password for this one connection (none when empty).
[[nodiscard]] std::string conninfo_with_password(const ServerConnection& connection,
                                                 std::string_view password);

// Reads a libpq connection string or URI (postgresql://…) through libpq itself. A password in
// it is dropped. Nothing, with libpq's reason in `error`, when libpq cannot read it.
[[nodiscard]] std::optional<ServerConnection> parse_conninfo(const std::string& text,
                                                             std::string* error = nullptr);

// What a person reads for the connection: "user@host:port/dbname", or the service's name.
[[nodiscard]] std::string describe(const ServerConnection& connection);

// The connection string with a limit on waiting for a server that does not answer (10 s),
// unless it sets one itself.
[[nodiscard]] std::string with_connect_timeout(const std::string& conninfo);

// Whether the connection string names a password: such a string is never stored.
[[nodiscard]] bool names_password(const std::string& conninfo);

}  // namespace ui
