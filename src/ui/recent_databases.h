#pragma once

// The databases used lately, newest first, as the 文件 menu lists them and the next start
// opens the first: SQLite files by path, server connections by their connection string
// without a password. Kept in the user's settings (QSettings, the organisation and application
// names of the program).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace ui {

struct RecentDatabase {
    enum class Kind { file, server };
    Kind kind = Kind::file;
    std::string location;  // the file's path, or the server's libpq connection string

    friend bool operator==(const RecentDatabase&, const RecentDatabase&) = default;
};

inline constexpr std::size_t kRecentDatabases = 8;

// The list after `used` was used: it stands first, an earlier mention of it is dropped, and
// the list keeps at most `limit` entries. A server entry loses any password first; an entry
// with an empty location leaves the list as it is.
[[nodiscard]] std::vector<RecentDatabase> note_used(std::vector<RecentDatabase> list,
                                                    RecentDatabase used,
                                                    std::size_t limit = kRecentDatabases);

// The list kept in `settings`: unreadable or empty entries are skipped, servers that name a
// password are dropped, at most kRecentDatabases.
[[nodiscard]] std::vector<RecentDatabase> load_recent(QSettings& settings);
void save_recent(QSettings& settings, const std::vector<RecentDatabase>& list);

// Gives the application the organisation name the settings are filed under when it has none.
void ensure_settings_names();

}  // namespace ui
