/*
 * Keeps the recent-database list as a QSettings array of kind and location pairs. note_used puts a
 * new entry first and trims to the limit; load_recent reads the array back, dropping unreadable,
 * duplicate or password-bearing entries; save_recent rewrites the whole array. Server strings pass
 * through storable on the way in and out, so what is kept is what conninfo re-emits after libpq
 * has parsed it, and conninfo never writes a password.
 */
#include "ui/recent_databases.h"

#include <algorithm>

#include <QCoreApplication>
#include <QSettings>

#include "ui/server_connection.h"

namespace ui {

namespace {
const char* const kGroup = "recent_databases";
const char* const kKind = "kind";
const char* const kLocation = "location";

// A server's connection string as it may be kept: read by libpq and written again without a
// password. Empty when libpq cannot read it.
std::string storable(const std::string& server) {
    // Re-emitting also rewrites the form: a URI comes back as key=value pairs in conninfo's fixed
    // order.
    const auto parsed = parse_conninfo(server);
    return parsed ? conninfo(*parsed) : std::string{};
}
}  // namespace

std::vector<RecentDatabase> note_used(std::vector<RecentDatabase> list, RecentDatabase used,
                                      std::size_t limit) {
    // A server string libpq cannot read becomes empty here and then takes the early return below.
    if (used.kind == RecentDatabase::Kind::server) used.location = storable(used.location);
    if (used.location.empty()) return list;
    // A list built anew rather than an insert at the front, which GCC 12 at -O3 takes for a
    // possible null dereference.
    std::vector<RecentDatabase> out;
    // A limit of zero gives an empty list even for a valid entry.
    if (limit == 0) return out;
    out.reserve(std::min(list.size() + 1, limit));
    out.push_back(std::move(used));
    for (RecentDatabase& entry : list) {
        // Checked before each push so at most limit entries remain; e.g. limit 8 with 8 old
        // entries keeps the new one and the first 7 others that differ from it.
        if (out.size() == limit) break;
        // The defaulted == compares kind and location, so only an entry equal in both is dropped.
        if (entry != out.front()) out.push_back(std::move(entry));
    }
    return out;
}

std::vector<RecentDatabase> load_recent(QSettings& settings) {
    std::vector<RecentDatabase> list;
    const int n = settings.beginReadArray(QString::fromLatin1(kGroup));
    // The cap counts kept entries, so skipped ones do not use up places.
    for (int i = 0; i < n && list.size() < kRecentDatabases; ++i) {
        settings.setArrayIndex(i);
        const QString kind = settings.value(QString::fromLatin1(kKind)).toString();
        RecentDatabase entry;
        entry.location = settings.value(QString::fromLatin1(kLocation)).toString().toStdString();
        if (entry.location.empty()) continue;
        if (kind == QLatin1String("server")) {
            entry.kind = RecentDatabase::Kind::server;
            // The location is kept as read; only its readability and the absence of a password are
            // checked.
            if (names_password(entry.location) || storable(entry.location).empty()) continue;
        } else if (kind != QLatin1String("file")) {
            continue;
        }
        // A duplicate keeps its first, newest position.
        if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
    }
    settings.endArray();
    return list;
}

void save_recent(QSettings& settings, const std::vector<RecentDatabase>& list) {
    // Removed first so a shorter list leaves no stale entries at higher indices.
    settings.remove(QString::fromLatin1(kGroup));
    settings.beginWriteArray(QString::fromLatin1(kGroup));
    int i = 0;
    for (const RecentDatabase& entry : list) {
        // Only what note_used lets through is written: never a password.
        const std::string location =
            entry.kind == RecentDatabase::Kind::server ? storable(entry.location) : entry.location;
        if (location.empty()) continue;
        // The index counts only written entries, so skipped ones leave no gaps.
        settings.setArrayIndex(i++);
        settings.setValue(QString::fromLatin1(kKind), entry.kind == RecentDatabase::Kind::server
                                                          ? QStringLiteral("server")
                                                          : QStringLiteral("file"));
        settings.setValue(QString::fromLatin1(kLocation), QString::fromStdString(location));
    }
    settings.endArray();
    settings.sync();
}

void ensure_settings_names() {
    // Default-constructed QSettings are filed under these names, so this must run before any is
    // made; names the application already set are kept.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("trq05"));
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("trq05"));
}

}  // namespace ui
