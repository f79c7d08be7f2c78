#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace jotwing {

// Opens (creating when missing) a store file the way every store of ours keeps its data: a busy
// time-out, extended error codes, write-ahead logging and full sync. Before anything is written
// to the file it refuses one that opens read-only, one that is not a database, one whose
// `user_version` is above `schemaVersion`, and whatever `verify` refuses; such a file is left
// exactly as it was. Gives the connection and the file's schema version (0 for a new file), or
// nullptr and the reason.
sqlite3* openStoreFile(const std::filesystem::path& file, int extraOpenFlags, int schemaVersion, int& version,
                       std::string& error, const std::function<bool(sqlite3*, std::string&)>& verify = {});

// Runs one fixed statement to its end.
bool execSql(sqlite3* db, const char* sql, std::string& error);
// The first column of the first row of one fixed statement.
std::optional<std::int64_t> queryInt(sqlite3* db, const char* sql, std::string& error);

// The reason given for a file that a newer version of the application wrote.
std::string newerSchemaError(std::int64_t version);

} // namespace jotwing
