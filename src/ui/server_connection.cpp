/*
 * Translates between ServerConnection and libpq connection strings. Reading goes through
 * PQconninfoParse, which takes key=value strings and URIs, with the returned option array owned by
 * a unique_ptr whose deleter calls PQconninfoFree; writing builds key=value pairs quoted by
 * quote_conninfo_value. A password is dropped when parsing and skipped when writing, and only
 * conninfo_with_password adds one back. names_password and with_connect_timeout work on the
 * caller's string directly.
 */
#include "ui/server_connection.h"

#include <memory>

#include <libpq-fe.h>

namespace ui {

namespace {

bool needs_quotes(std::string_view value) {
    // An empty value must be quoted, since a bare empty value would leave nothing after the equals
    // sign.
    if (value.empty()) return true;
    for (const char c : value) {
        if (c == '\'' || c == '\\' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
            c == '\f' || c == '\v') {
            return true;
        }
    }
    return false;
}

void append(std::string& out, std::string_view key, std::string_view value) {
    // A single space separates pairs; the first pair gets none.
    if (!out.empty()) out += ' ';
    out += key;
    out += '=';
    out += quote_conninfo_value(value);
}

// Frees libpq's option array when the owning unique_ptr goes.
struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

std::string quote_conninfo_value(std::string_view value) {
    if (!needs_quotes(value)) return std::string{value};
    std::string out{"'"};
    for (const char c : value) {
        // E.g. O'Brien becomes 'O\'Brien', and a value with only a space becomes ' ' with no
        // escapes.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

std::string conninfo(const ServerConnection& connection) {
    std::string out;
    // Named fields come out in this fixed order, followed by the others in their stored order.
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"service", &connection.service}, {"host", &connection.host}, {"port", &connection.port},
        {"dbname", &connection.dbname},   {"user", &connection.user},
    };
    for (const auto& [key, value] : fields) {
        if (!value->empty()) append(out, key, *value);
    }
    for (const auto& [key, value] : connection.others) {
        // The password key is skipped here too, so one held in others is never written.
        if (key != "password") append(out, key, value);
    }
    return out;
}

std::string conninfo_with_password(const ServerConnection& connection, std::string_view password) {
    std::string out = conninfo(connection);
    if (!password.empty()) append(out, "password", password);
    return out;
}

std::optional<ServerConnection> parse_conninfo(const std::string& text, std::string* error) {
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> options{
        PQconninfoParse(text.c_str(), &message)};
    if (!options) {
        if (error != nullptr) {
            *error = message != nullptr ? message : "out of memory";
            while (!error->empty() && error->back() == '\n') error->pop_back();
        }
        PQfreemem(message);
        return std::nullopt;
    }
    ServerConnection c;
    // The array lists every option libpq knows and ends at a null keyword; options not given have
    // a null value.
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        const std::string_view key{o->keyword};
        std::string value{o->val};
        if (key == "password") continue;
        if (key == "host") {
            c.host = std::move(value);
        } else if (key == "port") {
            c.port = std::move(value);
        } else if (key == "dbname") {
            c.dbname = std::move(value);
        } else if (key == "user") {
            c.user = std::move(value);
        } else if (key == "service") {
            c.service = std::move(value);
        } else {
            // Options without a named field keep libpq's order, so the same options always give
            // the same others.
            c.others.emplace_back(key, std::move(value));
        }
    }
    return c;
}

std::string describe(const ServerConnection& connection) {
    // With none of the four shown fields set, only the service, or localhost when there is none,
    // identifies the connection.
    if (connection.host.empty() && connection.port.empty() && connection.dbname.empty() &&
        connection.user.empty()) {
        return connection.service.empty() ? std::string{"localhost"}
                                          : "service=" + connection.service;
    }
    // E.g. user hr, no host, port 5433 and dbname staff give hr@localhost:5433/staff.
    std::string out;
    if (!connection.user.empty()) out += connection.user + "@";
    out += connection.host.empty() ? std::string{"localhost"} : connection.host;
    if (!connection.port.empty()) out += ":" + connection.port;
    if (!connection.dbname.empty()) out += "/" + connection.dbname;
    return out;
}

std::string with_connect_timeout(const std::string& conninfo) {
    if (const auto parsed = parse_conninfo(conninfo)) {
        // connect_timeout has no named field, so it is looked for among the others; a string libpq
        // cannot read skips this check and still gets a timeout added.
        for (const auto& [key, value] : parsed->others) {
            if (key == "connect_timeout") return conninfo;
        }
    }
    // A URI takes it as a query parameter, a key=value string as one more pair.
    if (conninfo.starts_with("postgresql://") || conninfo.starts_with("postgres://")) {
        return conninfo + (conninfo.find('?') == std::string::npos ? "?" : "&") +
               "connect_timeout=10";
    }
    return conninfo + " connect_timeout=10";
}

bool names_password(const std::string& conninfo) {
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> options{
        PQconninfoParse(conninfo.c_str(), &message)};
    // The message is freed at once; a string libpq cannot read counts as not naming a password.
    PQfreemem(message);
    if (!options) return false;
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (std::string_view{o->keyword} == "password" && o->val != nullptr) return true;
    }
    return false;
}

}  // namespace ui
